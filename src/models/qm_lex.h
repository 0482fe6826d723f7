// Private to the QM reader (and its tests): the white-space tokens of a text, and the "%d" and
// "%f" conversions of one token. The token scan and the short-decimal conversion are inline:
// the reader calls them once per token of a file of millions.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qm {

// The white space of `blocks` whole 64-byte blocks from p: bit i of out[b] is set when byte
// 64 b + i is blank, tab, new line, carriage return, vertical tab or form feed.
using SpaceBitsFn = void (*)(const char* p, size_t blocks, uint64_t* out);

// The reference, with SSE2 (part of every x86-64).
void SpaceBitsPlain(const char* p, size_t blocks, uint64_t* out);

// A block to a register with AVX-512 (foundation, byte and word); null without them.
SpaceBitsFn SpaceBitsAvx512();

// The tokens of a text in order, as the "%s" conversion reads them: maximal runs of bytes
// other than blank, tab, new line, carriage return, vertical tab and form feed. The white
// space of 2 KB of text is classified at a time into one bit per byte, and a token is found
// from those bits alone: its start is the lowest start bit left in its 64-byte block, its
// length the distance to the next white-space bit.
class TokenScan {
 public:
  static constexpr size_t kBlock = 64;
  static constexpr size_t kBlocks = 32;  // blocks classified at a time

  explicit TokenScan(std::string_view text);

  // The next token; false at the end of the text. Tokens of any length are given whole.
  bool Next(std::string_view* token) {
    while (starts_ == 0)
      if (!NextBlock()) return false;
    const unsigned at = static_cast<unsigned>(__builtin_ctzll(starts_));
    starts_ &= starts_ - 1;
    // The white space of the 64 bytes from the token's start: the lowest bit is its end.
    const uint64_t after = (space_ >> at) | (nextSpace_ << 1 << (63 - at));
    const char* const p = text_ + block_ + at;
    *token = std::string_view(
        p, after != 0 ? static_cast<size_t>(__builtin_ctzll(after)) : LongLength(p));
    return true;
  }

  // The white space of the 128 bytes from p, one bit per byte (bit i of bits[i / 64] for
  // p[i]); false when fewer than 128 bytes of text remain from p.
  bool SpaceBits128(const char* p, uint64_t bits[2]) const;

  // Goes on after p, which is the end of a token (or of the text): the next token given is the
  // first to start after p.
  void ResumeAfter(const char* p);

 private:
  bool NextBlock();
  void Classify(size_t chunk);
  size_t LongLength(const char* p) const;

  SpaceBitsFn spaceBits_;
  const char* text_;
  size_t size_;
  size_t block_ = 0;        // offset of the current block
  size_t chunk_ = 0;        // offset of spaces_[0]'s block
  uint64_t starts_ = 0;     // the current block's token starts not yet given
  uint64_t space_ = 0;      // its white space; bytes past the end count as white space
  uint64_t nextSpace_ = 0;  // the next block's
  uint64_t spaces_[kBlocks + 1];
};

// "%d": optional sign and decimal digits (leading zeros allowed); the whole token, within 32
// bits.
bool ParseInt(std::string_view token, int32_t* out);

// "%f": decimal with optional fraction and exponent (also inf and nan); the whole token. The
// float is the one strtof gives.
bool ParseReal(std::string_view token, float* out);

// ---- The quick path for plain decimals -------------------------------------------------------

// With at most 15 digits m is an exact double. m * 10^-f is within 2 ulps of the exact value
// (one rounding in the table, one in the product), so rounding it to float gives the correctly
// rounded result unless it lies within a few ulps of a halfway point between two floats; then
// m / 10^f (one rounding, exact unless it sits on the halfway point itself) decides; what is
// still undecided, and the subnormal range, are left to the general conversion (false).
bool DecimalToFloatSlow(uint64_t m, int fraction, bool negative, float* out);

inline bool DecimalToFloat(uint64_t m, int fraction, bool negative, float* out) {
  static constexpr double kInvPow10[] = {1e0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                         1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
  const double d = static_cast<double>(m) * kInvPow10[fraction];
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // The 29 bits a float drops, against the halfway pattern; and the subnormal floats.
  const uint64_t dropped = (bits & 0x1FFFFFFFu) - (0x10000000u - 4);
  if (dropped <= 8 || d < 1.1754943508222875e-38) [[unlikely]]
    return DecimalToFloatSlow(m, fraction, negative, out);
  // The sign goes in as a bit: a branch on it would be mispredicted half the time.
  const float f = static_cast<float>(d);
  uint32_t fbits;
  std::memcpy(&fbits, &f, sizeof fbits);
  fbits |= static_cast<uint32_t>(negative) << 31;
  std::memcpy(out, &fbits, sizeof fbits);
  return true;
}

// The value of the first n (0 to 8) bytes of a word of digit characters, eight at a time; the
// bytes after them are shifted out.
inline uint64_t DigitsValue(uint64_t word, int n) {
  if (n == 0) return 0;
  uint64_t v = (word - 0x3030303030303030u) << (8 * (8 - n));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
      32;
  return v;
}

inline uint64_t Load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// "[sign] digits [. digits]" with at most 7 digits on either side of the dot, converted as
// ParseReal would; false for anything else, and for a token within 24 bytes of `textEnd` (the
// digits are read in wide loads). Bit for bit ParseReal's float when true.
inline bool ParseShortDecimal(std::string_view token, const char* textEnd, float* out) {
  const char* const p = token.data();
  const size_t length = token.size();
  if (length > 16 || textEnd - p < 24) return false;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const uint32_t digitBits = static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit)));
  const uint32_t dotBits =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
  const uint32_t all = (1u << length) - 1;
  const uint32_t sign = *p == '-' || *p == '+';
  const uint32_t dots = dotBits & all;
  const uint32_t digits = all & ~sign & ~dots;
  if ((digitBits & all) != digits || digits == 0 || (dots & (dots - 1)) != 0) return false;
  const int dotAt = dots != 0 ? __builtin_ctz(dots) : static_cast<int>(length);
  const int intDigits = dotAt - static_cast<int>(sign);
  const int fraction = dots != 0 ? static_cast<int>(length) - dotAt - 1 : 0;
  if (intDigits > 7 || fraction > 7) return false;
  static constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  uint64_t m;
  if (intDigits + fraction <= 8) {
    // Both parts in one word, the dot taken out: one conversion of up to eight digits.
    const uint64_t intBytes = Load8(p + sign) & ((1ull << (8 * intDigits)) - 1);
    m = DigitsValue(intBytes | (Load8(p + dotAt + 1) << (8 * intDigits)), intDigits + fraction);
  } else {
    m = DigitsValue(Load8(p + sign), intDigits) * kPow10[fraction] +
        DigitsValue(Load8(p + dotAt + 1), fraction);
  }
  return DecimalToFloat(m, fraction, *p == '-', out);
}

}  // namespace qm

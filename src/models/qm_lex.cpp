// The QM reader's tokens and number conversions: white space classified 64 bytes at a time
// with SSE2 (part of every x86-64), and the general "%d" and "%f" conversions.
#include "models/qm_lex.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "models/qm_reader.h"

namespace qm {
namespace {

constexpr std::array<bool, 256> kIsSpace = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'}) table[c] = true;
  return table;
}();

// One bit per byte of the 16 at p: set for white space.
uint64_t SpaceBits16(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i control = _mm_sub_epi8(v, _mm_set1_epi8(9));  // tab to carriage return: 0..4
  const __m128i isControl = _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8(4)), control);
  const __m128i isBlank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(isControl, isBlank)));
}

}  // namespace

void SpaceBitsPlain(const char* p, size_t blocks, uint64_t* out) {
  for (size_t b = 0; b < blocks; ++b, p += 64)
    out[b] = SpaceBits16(p) | SpaceBits16(p + 16) << 16 | SpaceBits16(p + 32) << 32 |
             SpaceBits16(p + 48) << 48;
}

TokenScan::TokenScan(std::string_view text)
    : spaceBits_([] {
        const SpaceBitsFn wide = SpaceBitsAvx512();
        return wide != nullptr ? wide : SpaceBitsPlain;
      }()),
      text_(text.data()),
      size_(text.size()) {
  Classify(0);
  space_ = spaces_[0];
  nextSpace_ = spaces_[1];
  starts_ = ~space_ & ~(~space_ << 1);  // the text starts after white space
}

// The white space of the kBlocks blocks from `chunk` and of the block after them. A block
// that the text ends inside is classified from a copy filled out with blanks, and one past
// the end is all white space: nothing is read beyond the text.
void TokenScan::Classify(size_t chunk) {
  chunk_ = chunk;
  const size_t whole = chunk < size_ ? std::min(kBlocks + 1, (size_ - chunk) / kBlock) : 0;
  spaceBits_(text_ + chunk, whole, spaces_);
  for (size_t i = whole; i <= kBlocks; ++i) {
    const size_t at = chunk + i * kBlock;
    if (at < size_) {
      char copy[kBlock];
      std::memset(copy, ' ', sizeof copy);
      std::memcpy(copy, text_ + at, size_ - at);
      spaceBits_(copy, 1, &spaces_[i]);
    } else {
      spaces_[i] = ~uint64_t{0};
    }
  }
}

// Moves to the next block; false when the text ends before it.
bool TokenScan::NextBlock() {
  if (size_ - block_ <= kBlock) return false;
  const uint64_t carry = ~space_ >> 63;  // a token running on from the block before
  block_ += kBlock;
  size_t index = (block_ - chunk_) / kBlock;
  if (index == kBlocks) {
    Classify(block_);
    index = 0;
  }
  space_ = spaces_[index];
  nextSpace_ = spaces_[index + 1];
  starts_ = ~space_ & ~(~space_ << 1 | carry);
  return true;
}

bool TokenScan::SpaceBits128(const char* p, uint64_t bits[2]) const {
  const size_t offset = static_cast<size_t>(p - text_);
  if (size_ < 2 * kBlock || offset > size_ - 2 * kBlock) return false;
  // From the classified stretch when it holds the three blocks the bytes touch.
  if (offset >= chunk_ && offset + 2 * kBlock < chunk_ + (kBlocks + 1) * kBlock) {
    const size_t index = (offset - chunk_) / kBlock;
    const unsigned shift = static_cast<unsigned>(offset % kBlock);
    const uint64_t* const s = spaces_ + index;
    bits[0] = (s[0] >> shift) | (s[1] << 1 << (63 - shift));
    bits[1] = (s[1] >> shift) | (s[2] << 1 << (63 - shift));
    return true;
  }
  spaceBits_(p, 2, bits);
  return true;
}

void TokenScan::ResumeAfter(const char* p) {
  const size_t offset = static_cast<size_t>(p - text_);
  const size_t block = offset - offset % kBlock;
  if (block < chunk_ || block >= chunk_ + kBlocks * kBlock) Classify(block);
  const size_t index = (block - chunk_) / kBlock;
  block_ = block;
  space_ = spaces_[index];
  nextSpace_ = spaces_[index + 1];
  // Byte p itself is white space (or past the end), so the start bits from p on need nothing
  // from the block before.
  starts_ = ~space_ & ~(~space_ << 1) & (~uint64_t{0} << (offset - block));
}

// A token of 64 characters or more, measured a byte at a time.
size_t TokenScan::LongLength(const char* p) const {
  const char* const end = text_ + size_;
  const char* q = p;
  while (q != end && !kIsSpace[static_cast<unsigned char>(*q)]) ++q;
  return static_cast<size_t>(q - p);
}

bool ParseInt(std::string_view token, int32_t* out) {
  const char* b = token.data();
  const char* const e = b + token.size();
  const bool negative = b != e && *b == '-';
  if (b != e && (*b == '-' || *b == '+')) ++b;
  if (b == e) return false;
  uint64_t v = 0;
  for (; b != e; ++b) {
    const unsigned digit = static_cast<unsigned>(*b - '0');
    if (digit > 9) return false;
    v = v * 10 + digit;
    if (v > 0x80000000u) return false;
  }
  if (!negative && v > 0x7FFFFFFFu) return false;
  *out = static_cast<int32_t>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
  return true;
}

bool DecimalToFloatSlow(uint64_t m, int fraction, bool negative, float* out) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (m == 0) {
    *out = negative ? -0.0f : 0.0f;
    return true;
  }
  const double d = static_cast<double>(m) / kPow10[fraction];
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  if ((bits & 0x1FFFFFFFu) == 0x10000000u || d < 1.1754943508222875e-38) return false;
  const float f = static_cast<float>(d);
  *out = negative ? -f : f;
  return true;
}

namespace {

// Plain decimals of up to 15 digits in all, without the general conversion.
bool ParseDecimal(const char* b, const char* const e, float* out) {
  bool negative = false;
  if (b != e && (*b == '-' || *b == '+')) negative = *b++ == '-';
  uint64_t m = 0;
  int digits = 0, fraction = 0;
  for (; b != e && static_cast<unsigned>(*b - '0') < 10; ++b, ++digits) m = m * 10 + (*b - '0');
  if (b != e && *b == '.') {
    for (++b; b != e && static_cast<unsigned>(*b - '0') < 10; ++b, ++digits, ++fraction)
      m = m * 10 + (*b - '0');
  }
  if (b != e || digits == 0 || digits > 15) return false;
  return DecimalToFloat(m, fraction, negative, out);
}

}  // namespace

bool ParseReal(std::string_view token, float* out) {
  const char* b = token.data();
  const char* const e = b + token.size();
  if (ParseDecimal(b, e, out)) return true;
  if (b != e && *b == '+') {
    ++b;
    if (b != e && *b == '-') return false;
  }
  const auto [ptr, ec] = std::from_chars(b, e, *out, std::chars_format::general);
  if (ptr != e) return false;
  if (ec == std::errc()) return true;
  if (ec != std::errc::result_out_of_range) return false;
  // Too large or too small for a float: what the C library makes of it (infinity or zero).
  if (token.size() > kMaxToken) return false;
  char copy[kMaxToken + 1];
  std::memcpy(copy, token.data(), token.size());
  copy[token.size()] = '\0';
  *out = std::strtof(copy, nullptr);
  return true;
}

}  // namespace qm

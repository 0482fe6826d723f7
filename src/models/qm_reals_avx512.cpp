// Real operands eight at a time with AVX-512: one 64-bit lane per token, holding the last eight
// bytes of the token and, in a second register, the eight before them. A lane converts a
// plain decimal of at most 10 characters and 8 digits, at most 7 of them after the dot; any
// other token, and one whose float needs the careful rounding of DecimalToFloatSlow, is left
// to the caller. Each step mirrors ParseShortDecimal: the digits with the dot taken out read
// as an integer m, m times 10^-fraction in double precision, rounded once to float.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "models/qm_reals.h"

// GCC 12 reports the undefined source operand inside its own AVX-512 shift and minimum
// intrinsics as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace qm {
namespace {

constexpr uint64_t kFirstBytes = 0x0101010101010101u;  // byte 0 of each lane
constexpr uint64_t kLastBytes = 0x8080808080808080u;   // byte 7 of each lane, high bit

// Which lanes hold a byte of a byte mask.
__attribute__((target("avx512f,avx512bw"))) inline uint32_t LanesOf(uint64_t bytes) {
  const __m512i v = _mm512_movm_epi8(bytes);
  return _mm512_test_epi64_mask(v, v);
}

// The white-space bytes: blank, and tab to carriage return.
__attribute__((target("avx512f,avx512bw"))) inline uint64_t Spaces(__m512i v) {
  const __m512i control = _mm512_sub_epi8(v, _mm512_set1_epi8(9));
  return _mm512_cmplt_epu8_mask(control, _mm512_set1_epi8(5)) |
         _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' '));
}

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512cd,bmi2"))) uint32_t ConvertEight(
    const std::string_view* tokens, int n, const char* textBegin, const char* /*textEnd*/,
    float* out) {
  // Lane i holds the 16 bytes of text that end with token i; a lane without a token, or whose
  // token ends less than 16 bytes into the text, reads blanks instead and is not converted.
  static const char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                   ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const char* from[kMaxBatch];
  uint32_t lanes = 0;
  for (int i = 0; i < kMaxBatch; ++i) {
    const bool use = i < n && tokens[i].data() + tokens[i].size() - textBegin >= 16;
    from[i] = use ? tokens[i].data() + tokens[i].size() - 16 : kBlanks;
    lanes |= static_cast<uint32_t>(use) << i;
  }
  if (lanes == 0) return 0;
  // Even tokens in one register, odd ones in another, sixteen bytes each; interleaving their
  // halves gives the tokens' last eight bytes (lo) and the eight before them (hi) by lane.
  auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  __m512i even = _mm512_castsi128_si512(load(from[0]));
  __m512i odd = _mm512_castsi128_si512(load(from[1]));
  even = _mm512_inserti64x2(even, load(from[2]), 1);
  odd = _mm512_inserti64x2(odd, load(from[3]), 1);
  even = _mm512_inserti64x2(even, load(from[4]), 2);
  odd = _mm512_inserti64x2(odd, load(from[5]), 2);
  even = _mm512_inserti64x2(even, load(from[6]), 3);
  odd = _mm512_inserti64x2(odd, load(from[7]), 3);
  const __m512i lo = _mm512_unpackhi_epi64(even, odd);
  const __m512i hi = _mm512_unpacklo_epi64(even, odd);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i ones = _mm512_set1_epi64(-1);

  // Byte classes, one mask bit per byte of the eight lanes.
  const __m512i loX = _mm512_xor_si512(lo, _mm512_set1_epi8('0'));
  const __m512i hiX = _mm512_xor_si512(hi, _mm512_set1_epi8('0'));
  const uint64_t digitLo = _mm512_cmplt_epu8_mask(loX, _mm512_set1_epi8(10));
  const uint64_t digitHi = _mm512_cmplt_epu8_mask(hiX, _mm512_set1_epi8(10));
  const uint64_t dotLo = _mm512_cmpeq_epi8_mask(lo, _mm512_set1_epi8('.'));
  const uint64_t minusLo = _mm512_cmpeq_epi8_mask(lo, _mm512_set1_epi8('-'));
  const uint64_t minusHi = _mm512_cmpeq_epi8_mask(hi, _mm512_set1_epi8('-'));
  const uint64_t signLo = minusLo | _mm512_cmpeq_epi8_mask(lo, _mm512_set1_epi8('+'));
  const uint64_t signHi = minusHi | _mm512_cmpeq_epi8_mask(hi, _mm512_set1_epi8('+'));

  // The token's bytes: those after the last white space of the sixteen. In the low word, the
  // bytes above its last white-space byte (all of them when it has none); in the high word,
  // the same when the low word has none.
  const __m512i spaceLo = _mm512_movm_epi8(Spaces(lo));
  const __m512i spaceHi = _mm512_movm_epi8(Spaces(hi));
  const __m512i eight = _mm512_set1_epi64(8);
  const __m512i loLead = _mm512_lzcnt_epi64(spaceLo);  // 8 x the token's bytes in lo, or 64
  const __m512i tokenLoBytes =
      _mm512_sllv_epi64(ones, _mm512_sub_epi64(_mm512_set1_epi64(64), loLead));
  const __mmask8 loFull = _mm512_cmpeq_epi64_mask(loLead, _mm512_set1_epi64(64));
  const __m512i tokenHiBytes = _mm512_maskz_sllv_epi64(
      loFull, ones, _mm512_sub_epi64(_mm512_set1_epi64(64), _mm512_lzcnt_epi64(spaceHi)));
  const uint64_t tokenLo = _mm512_test_epi8_mask(tokenLoBytes, tokenLoBytes);
  const uint64_t tokenHi = _mm512_test_epi8_mask(tokenHiBytes, tokenHiBytes);
  // The token's length, and a token that fills all sixteen is longer than a lane takes.
  const __m512i len =
      _mm512_srli_epi64(_mm512_add_epi64(loLead, _mm512_maskz_lzcnt_epi64(loFull, spaceHi)), 3);
  const uint32_t tooLong = _mm512_cmpgt_epu64_mask(len, _mm512_set1_epi64(10));
  // Its first byte: the lowest of them, the high word's last byte standing before the low
  // word's first.
  const uint64_t firstHi = tokenHi & ~((tokenHi << 1) & ~kFirstBytes);
  const uint64_t firstLo =
      tokenLo & ~(((tokenLo << 1) & ~kFirstBytes) | ((tokenHi >> 7) & kFirstBytes));

  // Allowed: digits, one dot in the low word, the sign first, and a digit in the high word's
  // last byte that the dot's removal brings into the low word.
  const uint64_t dots = tokenLo & dotLo;
  const uint32_t dotLanes = LanesOf(dots);
  const uint64_t okLo = digitLo | dotLo | (firstLo & signLo);
  const uint64_t okHi = (digitHi & kLastBytes) | (firstHi & signHi);
  const __m512i dotBit = _mm512_and_si512(_mm512_movm_epi8(dots), _mm512_set1_epi64(kFirstBytes));
  const uint32_t twoDots = _mm512_test_epi64_mask(
      dotBit, _mm512_and_si512(dotBit, _mm512_sub_epi64(dotBit, _mm512_set1_epi64(1))));
  const uint32_t bad = LanesOf((tokenLo & ~okLo) | (tokenHi & ~okHi)) | twoDots |
                       (_pext_u64(tokenHi & digitHi & kLastBytes, kLastBytes) & ~dotLanes);
  const uint32_t hasDigits = LanesOf((tokenLo & digitLo) | (tokenHi & digitHi));

  // The dot at byte q of the low word leaves 7 - q fraction digits; the bytes up to q take the
  // byte before them, which closes the gap.
  const __mmask8 dotted = static_cast<__mmask8>(dotLanes);
  const __m512i q8 = _mm512_sub_epi64(_mm512_set1_epi64(63), _mm512_lzcnt_epi64(dotBit));  // 8 q
  const __m512i fraction =
      _mm512_maskz_sub_epi64(dotted, _mm512_set1_epi64(7), _mm512_srli_epi64(q8, 3));
  const __m512i closeBytes = _mm512_maskz_srlv_epi64(
      dotted, ones, _mm512_sub_epi64(_mm512_set1_epi64(56), q8));  // bytes 0..q
  const __m512i shifted = _mm512_or_si512(_mm512_slli_epi64(lo, 8), _mm512_srli_epi64(hi, 56));
  const __m512i closed = _mm512_ternarylogic_epi64(closeBytes, shifted, lo, 0xCA);  // a ? b : c
  // The digits now end the word; what stands before the token (and the sign) is cleared.
  const __m512i dotCount = _mm512_maskz_mov_epi64(dotted, _mm512_set1_epi64(1));
  const __m512i regionFrom =
      _mm512_max_epi64(_mm512_sub_epi64(eight, _mm512_sub_epi64(len, dotCount)), zero);
  const __m512i region = _mm512_sllv_epi64(ones, _mm512_slli_epi64(regionFrom, 3));
  const __m512i closedX = _mm512_xor_si512(closed, _mm512_set1_epi8('0'));
  const __m512i digits = _mm512_maskz_mov_epi8(
      _mm512_cmplt_epu8_mask(closedX, _mm512_set1_epi8(10)) & _mm512_test_epi8_mask(region, region),
      closedX);
  // Eight digits, the most significant in the lowest byte: pairs, fours, then the eight.
  const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
  const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
  const __m512i m = _mm512_add_epi64(_mm512_mul_epu32(fours, _mm512_set1_epi64(10000)),
                                     _mm512_srli_epi64(fours, 32));

  const __m512d kInvPow10 = _mm512_set_pd(1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0);
  __m512d d = _mm512_mul_pd(_mm512_cvtepi64_pd(m), _mm512_permutexvar_pd(fraction, kInvPow10));
  // Within a few ulps of a halfway point between two floats: the caller's careful path.
  const __m512i dropped =
      _mm512_sub_epi64(_mm512_and_si512(_mm512_castpd_si512(d), _mm512_set1_epi64(0x1FFFFFFF)),
                       _mm512_set1_epi64(0x10000000 - 4));
  const uint32_t nearHalfway = _mm512_cmple_epu64_mask(dropped, eight);
  const __mmask8 negative =
      static_cast<__mmask8>(LanesOf((firstLo & minusLo) | (firstHi & minusHi)));
  d = _mm512_mask_xor_pd(d, negative, d, _mm512_set1_pd(-0.0));
  const uint32_t done = lanes & hasDigits & ~bad & ~tooLong & ~nearHalfway;
  _mm256_mask_storeu_ps(out, static_cast<__mmask8>(done), _mm512_cvtpd_ps(d));
  return done;
}

}  // namespace

ConvertRealsFn ConvertRealsAvx512() {
  __builtin_cpu_init();
  const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("bmi2");
  return has ? ConvertEight : nullptr;
}

}  // namespace qm

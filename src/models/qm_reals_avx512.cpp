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
#include "platform/win32/cpu.h"

// GCC 12 reports the undefined source operand inside its own AVX-512 shift, minimum and
// widening intrinsics as uninitialised.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace qm {
namespace {

// How many bytes of each lane a byte mask holds.
__attribute__((target("avx512f,avx512bw"))) inline __m512i CountPerLane(uint64_t bytes) {
  const __m512i ones = _mm512_maskz_mov_epi8(bytes, _mm512_set1_epi8(1));
  return _mm512_sad_epu8(ones, _mm512_setzero_si512());
}

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512cd"))) uint32_t ConvertEight(
    const char* base, uint64_t starts, uint64_t ends, int n, const char* textBegin,
    const char* /*textEnd*/, float* out) {
  const __m512i ones = _mm512_set1_epi64(-1);
  const __m512i eight = _mm512_set1_epi64(8);
  const __m512i start = _mm512_cvtepu8_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(starts)));
  const __m512i end = _mm512_cvtepu8_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(ends)));
  const __m512i len = _mm512_sub_epi64(end, start);
  // The lanes: tokens of 1 to 10 characters with 16 bytes of text up to their end.
  const __m512i room = _mm512_set1_epi64(base - textBegin);
  const __mmask8 use =
      static_cast<__mmask8>((1u << n) - 1) &
      _mm512_cmple_epu64_mask(_mm512_sub_epi64(len, _mm512_set1_epi64(1)), _mm512_set1_epi64(9)) &
      _mm512_cmpge_epi64_mask(_mm512_add_epi64(end, room), _mm512_set1_epi64(16));
  if (use == 0) return 0;
  // Even tokens' last sixteen bytes in one register, odd ones' in another; interleaving their
  // halves gives each token's last eight bytes (lo) and the eight before them (hi) by lane. A
  // lane not converted reads blanks.
  static const char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                   ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  auto at = [&](int i) {
    const char* const p = base + (ends >> 8 * i & 0xFF) - 16;
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(use >> i & 1 ? p : kBlanks));
  };
  __m512i even = _mm512_castsi128_si512(at(0));
  __m512i odd = _mm512_castsi128_si512(at(1));
  even = _mm512_inserti64x2(even, at(2), 1);
  odd = _mm512_inserti64x2(odd, at(3), 1);
  even = _mm512_inserti64x2(even, at(4), 2);
  odd = _mm512_inserti64x2(odd, at(5), 2);
  even = _mm512_inserti64x2(even, at(6), 3);
  odd = _mm512_inserti64x2(odd, at(7), 3);
  const __m512i lo = _mm512_unpackhi_epi64(even, odd);
  const __m512i hi = _mm512_unpacklo_epi64(even, odd);

  // The token's bytes: in the low word from byte 8 - length on (all of it from 8 characters
  // up), in the high word from byte 16 - length on (none of it up to 8 characters).
  const __m512i loFrom =
      _mm512_slli_epi64(_mm512_sub_epi64(eight, _mm512_min_epu64(len, eight)), 3);
  const __m512i hiFrom = _mm512_slli_epi64(_mm512_sub_epi64(_mm512_set1_epi64(16), len), 3);
  const uint64_t tokenLo = _mm512_test_epi8_mask(_mm512_sllv_epi64(ones, loFrom), ones);
  const uint64_t tokenHi = _mm512_test_epi8_mask(_mm512_sllv_epi64(ones, hiFrom), ones);
  const __m512i loX = _mm512_xor_si512(lo, _mm512_set1_epi8('0'));
  const __m512i hiX = _mm512_xor_si512(hi, _mm512_set1_epi8('0'));
  const uint64_t digitLo = _mm512_mask_cmplt_epu8_mask(tokenLo, loX, _mm512_set1_epi8(10));
  const uint64_t digitHi = _mm512_mask_cmplt_epu8_mask(tokenHi, hiX, _mm512_set1_epi8(10));
  const __m512i dotLo =
      _mm512_movm_epi8(_mm512_mask_cmpeq_epi8_mask(tokenLo, lo, _mm512_set1_epi8('.')));
  // The first character, for the sign.
  const __m512i first =
      _mm512_and_si512(_mm512_mask_srlv_epi64(_mm512_srlv_epi64(lo, loFrom),
                                              _mm512_cmpgt_epu64_mask(len, eight), hi, hiFrom),
                       _mm512_set1_epi64(0xFF));
  const __mmask8 negative = _mm512_cmpeq_epi64_mask(first, _mm512_set1_epi64('-'));
  const __mmask8 sign = negative | _mm512_cmpeq_epi64_mask(first, _mm512_set1_epi64('+'));
  const __mmask8 dotted = _mm512_test_epi64_mask(dotLo, dotLo);
  // Plain: every character a digit but the sign and one dot in the low word, and 1 to 8 digits.
  const __m512i digits = _mm512_add_epi64(CountPerLane(digitLo), CountPerLane(digitHi));
  const __m512i others = _mm512_add_epi64(_mm512_maskz_mov_epi64(sign, _mm512_set1_epi64(1)),
                                          _mm512_maskz_mov_epi64(dotted, _mm512_set1_epi64(1)));
  const __mmask8 plain =
      _mm512_cmpeq_epi64_mask(_mm512_add_epi64(digits, others), len) &
      _mm512_cmple_epu64_mask(_mm512_sub_epi64(digits, _mm512_set1_epi64(1)), _mm512_set1_epi64(7));

  // The dot at byte q of the low word leaves 7 - q fraction digits (lzcnt 8 (7 - q); none: 64,
  // and 0); the bytes up to q take the byte before them, which closes the gap. Signs, dots and
  // what stands before the token are cleared first.
  const __m512i lead = _mm512_lzcnt_epi64(dotLo);
  const __m512i fraction = _mm512_and_si512(_mm512_srli_epi64(lead, 3), _mm512_set1_epi64(7));
  const __m512i closeBytes = _mm512_srlv_epi64(ones, lead);
  const __m512i dLo = _mm512_maskz_mov_epi8(digitLo, loX);
  const __m512i dHi = _mm512_maskz_mov_epi8(digitHi, hiX);
  const __m512i shifted = _mm512_or_si512(_mm512_slli_epi64(dLo, 8), _mm512_srli_epi64(dHi, 56));
  const __m512i closed = _mm512_ternarylogic_epi64(closeBytes, shifted, dLo, 0xCA);  // a ? b : c
  // Eight digits, the most significant in the lowest byte: pairs, fours, then the eight.
  const __m512i pairs = _mm512_maddubs_epi16(closed, _mm512_set1_epi16(0x010A));
  const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
  const __m512i m = _mm512_add_epi64(_mm512_mul_epu32(fours, _mm512_set1_epi64(10000)),
                                     _mm512_srli_epi64(fours, 32));

  const __m512d kInvPow10 = _mm512_set_pd(1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0);
  __m512d d = _mm512_mul_pd(_mm512_cvtepi64_pd(m), _mm512_permutexvar_pd(fraction, kInvPow10));
  // Within a few ulps of a halfway point between two floats: the caller's careful path.
  const __m512i dropped =
      _mm512_sub_epi64(_mm512_and_si512(_mm512_castpd_si512(d), _mm512_set1_epi64(0x1FFFFFFF)),
                       _mm512_set1_epi64(0x10000000 - 4));
  const __mmask8 nearHalfway = _mm512_cmple_epu64_mask(dropped, eight);
  d = _mm512_mask_xor_pd(d, negative, d, _mm512_set1_pd(-0.0));
  const __mmask8 done = use & plain & ~nearHalfway;
  _mm256_mask_storeu_ps(out, done, _mm512_cvtpd_ps(d));
  return done;
}

}  // namespace

ConvertRealsFn ConvertRealsAvx512() {
  return zplatform::IsaUsable(zplatform::Isa::kAvx512) ? ConvertEight : nullptr;
}

}  // namespace qm

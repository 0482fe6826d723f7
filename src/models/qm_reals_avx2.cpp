// Real operands four at a time with AVX2, the same steps as the AVX-512 lanes (see
// qm_reals_avx512.cpp) with vector compares in place of mask registers: one 64-bit lane per
// token, holding its last eight bytes and, in a second register, the eight before them. A lane
// converts a plain decimal of at most 10 characters and 8 digits, at most 7 after the dot.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "models/qm_reals.h"
#include "platform/win32/cpu.h"

namespace qm {
namespace {

__attribute__((target("avx2"))) inline __m256i Count(__m256i byteMask) {
  return _mm256_sad_epu8(_mm256_and_si256(byteMask, _mm256_set1_epi8(1)), _mm256_setzero_si256());
}

// Tokens i..i+3 of the batch (those in `lanes`); returns the lanes converted.
__attribute__((target("avx2"))) uint32_t ConvertFour(const char* base, uint32_t starts,
                                                     uint32_t ends, uint32_t lanes, int64_t room,
                                                     float* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi64x(-1);
  const __m256i eight = _mm256_set1_epi64x(8);
  const __m256i start = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>(starts)));
  const __m256i end = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>(ends)));
  const __m256i len = _mm256_sub_epi64(end, start);
  // The lanes: tokens of 1 to 10 characters with 16 bytes of text up to their end.
  const __m256i usable = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpgt_epi64(len, zero),
                       _mm256_cmpgt_epi64(_mm256_set1_epi64x(11), len)),
      _mm256_cmpgt_epi64(_mm256_add_epi64(end, _mm256_set1_epi64x(room)), _mm256_set1_epi64x(15)));
  const uint32_t use =
      lanes & static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(usable)));
  if (use == 0) return 0;
  static const char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                   ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  auto at = [&](int i) {
    const char* const p = base + (ends >> 8 * i & 0xFF) - 16;
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(use >> i & 1 ? p : kBlanks));
  };
  const __m256i even = _mm256_set_m128i(at(2), at(0));
  const __m256i odd = _mm256_set_m128i(at(3), at(1));
  const __m256i lo = _mm256_unpackhi_epi64(even, odd);
  const __m256i hi = _mm256_unpacklo_epi64(even, odd);

  // The token's bytes: in the low word from byte 8 - length on, in the high word from byte
  // 16 - length on.
  const __m256i long8 = _mm256_cmpgt_epi64(len, eight);
  const __m256i loFrom =
      _mm256_slli_epi64(_mm256_sub_epi64(eight, _mm256_blendv_epi8(len, eight, long8)), 3);
  const __m256i hiFrom = _mm256_slli_epi64(_mm256_sub_epi64(_mm256_set1_epi64x(16), len), 3);
  const __m256i tokenLo = _mm256_sllv_epi64(ones, loFrom);
  const __m256i tokenHi = _mm256_sllv_epi64(ones, hiFrom);
  const __m256i loX = _mm256_xor_si256(lo, _mm256_set1_epi8('0'));
  const __m256i hiX = _mm256_xor_si256(hi, _mm256_set1_epi8('0'));
  const __m256i nine = _mm256_set1_epi8(9);
  const __m256i digitLo =
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(loX, nine), loX), tokenLo);
  const __m256i digitHi =
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(hiX, nine), hiX), tokenHi);
  const __m256i dotLo = _mm256_and_si256(_mm256_cmpeq_epi8(lo, _mm256_set1_epi8('.')), tokenLo);
  // The first character, for the sign.
  const __m256i first = _mm256_and_si256(
      _mm256_blendv_epi8(_mm256_srlv_epi64(lo, loFrom), _mm256_srlv_epi64(hi, hiFrom), long8),
      _mm256_set1_epi64x(0xFF));
  const __m256i negative = _mm256_cmpeq_epi64(first, _mm256_set1_epi64x('-'));
  const __m256i sign =
      _mm256_or_si256(negative, _mm256_cmpeq_epi64(first, _mm256_set1_epi64x('+')));
  const __m256i dotted = _mm256_xor_si256(_mm256_cmpeq_epi64(dotLo, zero), ones);
  // Plain: every character a digit but the sign and one dot in the low word, and 1 to 8 digits.
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i digits = _mm256_add_epi64(Count(digitLo), Count(digitHi));
  const __m256i others =
      _mm256_add_epi64(_mm256_and_si256(sign, one), _mm256_and_si256(dotted, one));
  const __m256i plain =
      _mm256_and_si256(_mm256_cmpeq_epi64(_mm256_add_epi64(digits, others), len),
                       _mm256_and_si256(_mm256_cmpgt_epi64(digits, zero),
                                        _mm256_cmpgt_epi64(_mm256_set1_epi64x(9), digits)));

  // The dot's byte q (the sum of the byte numbers it covers) leaves 7 - q fraction digits; the
  // bytes up to q take the byte before them, which closes the gap.
  const __m256i byteNumbers = _mm256_set1_epi64x(0x0706050403020100);
  const __m256i q = _mm256_sad_epu8(_mm256_and_si256(dotLo, byteNumbers), zero);
  // (Kept within the table for lanes that are no plain decimal, whatever their dots.)
  const __m256i fraction = _mm256_and_si256(
      _mm256_and_si256(dotted, _mm256_sub_epi64(_mm256_set1_epi64x(7), q)), _mm256_set1_epi64x(7));
  const __m256i closeBytes = _mm256_and_si256(
      dotted,
      _mm256_srlv_epi64(ones, _mm256_sub_epi64(_mm256_set1_epi64x(56), _mm256_slli_epi64(q, 3))));
  const __m256i dLo = _mm256_and_si256(loX, digitLo);
  const __m256i dHi = _mm256_and_si256(hiX, digitHi);
  const __m256i shifted = _mm256_or_si256(_mm256_slli_epi64(dLo, 8), _mm256_srli_epi64(dHi, 56));
  const __m256i closed = _mm256_blendv_epi8(dLo, shifted, closeBytes);
  // Eight digits, the most significant in the lowest byte: pairs, fours, then the eight.
  const __m256i pairs = _mm256_maddubs_epi16(closed, _mm256_set1_epi16(0x010A));
  const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
  const __m256i m = _mm256_add_epi64(_mm256_mul_epu32(fours, _mm256_set1_epi64x(10000)),
                                     _mm256_srli_epi64(fours, 32));
  // Under 10^8: the low half of each lane is the whole of m.
  const __m128i m32 = _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(m, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
  static const double kInvPow10[8] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
  __m256d d = _mm256_mul_pd(_mm256_cvtepi32_pd(m32), _mm256_i64gather_pd(kInvPow10, fraction, 8));
  // Within a few ulps of a halfway point between two floats: the caller's careful path.
  const __m256i dropped =
      _mm256_sub_epi64(_mm256_and_si256(_mm256_castpd_si256(d), _mm256_set1_epi64x(0x1FFFFFFF)),
                       _mm256_set1_epi64x(0x10000000 - 4));
  const __m256i nearHalfway = _mm256_and_si256(_mm256_cmpgt_epi64(dropped, ones),
                                               _mm256_cmpgt_epi64(_mm256_set1_epi64x(9), dropped));
  d = _mm256_xor_pd(d, _mm256_and_pd(_mm256_castsi256_pd(negative), _mm256_set1_pd(-0.0)));
  const uint32_t done = use & static_cast<uint32_t>(_mm256_movemask_pd(
                                  _mm256_castsi256_pd(_mm256_andnot_si256(nearHalfway, plain))));
  const __m128i store = _mm_cmpgt_epi32(
      _mm_and_si128(_mm_set1_epi32(static_cast<int>(done)), _mm_setr_epi32(1, 2, 4, 8)),
      _mm_setzero_si128());
  _mm_maskstore_ps(out, store, _mm256_cvtpd_ps(d));
  return done;
}

__attribute__((target("avx2"))) uint32_t ConvertEight(const char* base, uint64_t starts,
                                                      uint64_t ends, int n, const char* textBegin,
                                                      const char* /*textEnd*/, float* out) {
  const uint32_t lanes = (1u << n) - 1;
  const int64_t room = base - textBegin;
  return ConvertFour(base, static_cast<uint32_t>(starts), static_cast<uint32_t>(ends), lanes & 0xF,
                     room, out) |
         ConvertFour(base, static_cast<uint32_t>(starts >> 32), static_cast<uint32_t>(ends >> 32),
                     lanes >> 4, room, out + 4)
             << 4;
}

}  // namespace

ConvertRealsFn ConvertRealsAvx2() {
  return zplatform::IsaUsable(zplatform::Isa::kAvx2) ? ConvertEight : nullptr;
}

}  // namespace qm

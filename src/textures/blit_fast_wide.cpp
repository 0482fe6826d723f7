// Wider variants of the direct row conversions, for processors that have the instructions
// (checked at run time): SSSE3 byte shuffles for R8G8B8 rows and AVX2 for the R5G6B5 rows.
// Each computes exactly what its SSE2 or plain counterpart in blit_fast.cpp computes.
#include <immintrin.h>

#include <cstring>

#include "textures/blit.h"
#include "textures/blit_fast.h"

namespace {

template <uint32_t kTop>
__attribute__((target("ssse3"))) void Rgb24To32Ssse3(const BYTE* src, BYTE* dst, UINT width, UINT y,
                                                     UINT z) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i top = _mm_set1_epi32(static_cast<int>(kTop));
  UINT x = 0;
  // 16 pixels (48 bytes) per step, read as three whole 16-byte loads.
  for (; x + 16 <= width; x += 16) {
    const BYTE* s = src + 3 * x;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i p0 = a;
    const __m128i p1 = _mm_alignr_epi8(b, a, 12);
    const __m128i p2 = _mm_alignr_epi8(c, b, 8);
    const __m128i p3 = _mm_srli_si128(c, 4);
    __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * x);
    _mm_storeu_si128(d, _mm_or_si128(_mm_shuffle_epi8(p0, spread), top));
    _mm_storeu_si128(d + 1, _mm_or_si128(_mm_shuffle_epi8(p1, spread), top));
    _mm_storeu_si128(d + 2, _mm_or_si128(_mm_shuffle_epi8(p2, spread), top));
    _mm_storeu_si128(d + 3, _mm_or_si128(_mm_shuffle_epi8(p3, spread), top));
  }
  if (x < width) BaselineFastRow(kTop ? 1 : 0)(src + 3 * x, dst + 4 * x, width - x, y, z);
}

template <bool kOrdered>
__attribute__((target("avx2"))) void Rgb32To565Avx2(const BYTE* src, BYTE* dst, UINT width, UINT y,
                                                    UINT z) {
  alignas(32) uint16_t five[16], six[16];
  RowBiases565(kOrdered, y, z, five, six);
  const __m256i e5 = _mm256_load_si256(reinterpret_cast<const __m256i*>(five));
  const __m256i e6 = _mm256_load_si256(reinterpret_cast<const __m256i*>(six));
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i a5 = _mm256_set1_epi16(249), a6 = _mm256_set1_epi16(253);
  const __m256i redMask = _mm256_set1_epi16(static_cast<short>(0xF800));
  const __m256i greenMask = _mm256_set1_epi16(0x07E0);
  UINT x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
    const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x + 32));
    // packs works within 128-bit halves: pixels come out as 0-3, 8-11, 4-7, 12-15, which
    // the final permute puts back in order (the biases repeat every 4 pixels).
    const __m256i b = _mm256_packs_epi32(_mm256_and_si256(p0, byte), _mm256_and_si256(p1, byte));
    const __m256i g = _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(p0, 8), byte),
                                         _mm256_and_si256(_mm256_srli_epi32(p1, 8), byte));
    const __m256i r = _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(p0, 16), byte),
                                         _mm256_and_si256(_mm256_srli_epi32(p1, 16), byte));
    const __m256i r5 = _mm256_and_si256(_mm256_add_epi16(_mm256_mullo_epi16(r, a5), e5), redMask);
    const __m256i g6 = _mm256_and_si256(
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(g, a6), e6), 5), greenMask);
    const __m256i b5 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(b, a5), e5), 11);
    const __m256i packed = _mm256_or_si256(_mm256_or_si256(r5, g6), b5);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x),
                        _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  if (x < width) BaselineFastRow(kOrdered ? 3 : 2)(src + 4 * x, dst + 2 * x, width - x, y, z + x);
}

}  // namespace

FastRowFn WideFastRow(int which) {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  static const bool avx2 = __builtin_cpu_supports("avx2");
  switch (which) {
    case 0:
      return ssse3 ? Rgb24To32Ssse3<0> : nullptr;
    case 1:
      return ssse3 ? Rgb24To32Ssse3<0xFF000000> : nullptr;
    case 2:
      return avx2 ? Rgb32To565Avx2<false> : nullptr;
    case 3:
      return avx2 ? Rgb32To565Avx2<true> : nullptr;
  }
  return nullptr;
}

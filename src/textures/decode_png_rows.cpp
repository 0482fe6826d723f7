// Row shuffles of the PNG decoder, plain and SSSE3 (checked at run time).
#include "textures/decode_png_rows.h"

#include <immintrin.h>

namespace {

void RgbToBgrxPlain(const BYTE* src, BYTE* dst, UINT width) {
  for (UINT x = 0; x < width; ++x, src += 3, dst += 4) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = 255;
  }
}

void RgbaToBgraPlain(const BYTE* src, BYTE* dst, UINT width) {
  for (UINT x = 0; x < width; ++x, src += 4, dst += 4) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = src[3];
  }
}

__attribute__((target("ssse3"))) void RgbToBgrxSsse3(const BYTE* src, BYTE* dst, UINT width) {
  const __m128i spread = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i filler = _mm_set1_epi32(static_cast<int>(0xFF000000));
  UINT x = 0;
  // 16 pixels (48 bytes) a step, read as three whole 16-byte loads.
  for (; x + 16 <= width; x += 16) {
    const BYTE* s = src + 3 * x;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i p1 = _mm_alignr_epi8(b, a, 12);
    const __m128i p2 = _mm_alignr_epi8(c, b, 8);
    const __m128i p3 = _mm_srli_si128(c, 4);
    __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * x);
    _mm_storeu_si128(d, _mm_or_si128(_mm_shuffle_epi8(a, spread), filler));
    _mm_storeu_si128(d + 1, _mm_or_si128(_mm_shuffle_epi8(p1, spread), filler));
    _mm_storeu_si128(d + 2, _mm_or_si128(_mm_shuffle_epi8(p2, spread), filler));
    _mm_storeu_si128(d + 3, _mm_or_si128(_mm_shuffle_epi8(p3, spread), filler));
  }
  RgbToBgrxPlain(src + 3 * x, dst + 4 * x, width - x);
}

__attribute__((target("ssse3"))) void RgbaToBgraSsse3(const BYTE* src, BYTE* dst, UINT width) {
  const __m128i swap = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  UINT x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_shuffle_epi8(v, swap));
  }
  RgbaToBgraPlain(src + 4 * x, dst + 4 * x, width - x);
}

}  // namespace

const PngRowVariants kPngRgbToBgrx = {RgbToBgrxPlain, RgbToBgrxSsse3};
const PngRowVariants kPngRgbaToBgra = {RgbaToBgraPlain, RgbaToBgraSsse3};

PngRowFn ChoosePngRow(const PngRowVariants& variants) {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3 ? variants.ssse3 : variants.plain;
}

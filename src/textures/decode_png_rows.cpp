// The PNG decoder's row shuffle for colour with alpha, plain and SSSE3 (checked at run time).
#include "textures/decode_png_rows.h"

#include <immintrin.h>

#include "platform/win32/cpu.h"

namespace ztex {

namespace {

// Swaps bytes 0 and 2 of each 4-byte pixel; the two trailing row and slice arguments are ignored.
void RgbaToBgraPlain(const BYTE* src, BYTE* dst, UINT width, UINT, UINT) {
  for (UINT x = 0; x < width; ++x, src += 4, dst += 4) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = src[3];
  }
}

__attribute__((target("ssse3"))) void RgbaToBgraSsse3(const BYTE* src, BYTE* dst, UINT width, UINT,
                                                      UINT) {
  // Output byte i takes input byte swap[i], so each 16-byte vector turns four R,G,B,A pixels into
  // B,G,R,A.
  const __m128i swap = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  UINT x = 0;
  // Four pixels per step: with width 10, two steps cover pixels 0 to 7.
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_shuffle_epi8(v, swap));
  }
  // The plain loop finishes the 0 to 3 pixels left, pixels 8 and 9 for width 10, and writes none
  // when width is a multiple of 4.
  RgbaToBgraPlain(src + 4 * x, dst + 4 * x, width - x, 0, 0);
}

}  // namespace

const PngRowVariants kPngRgbaToBgra = {RgbaToBgraPlain, RgbaToBgraSsse3};

FastRowFn ChoosePngRow(const PngRowVariants& variants) {
  return zplatform::IsaUsable(zplatform::Isa::kSsse3) ? variants.ssse3 : variants.plain;
}

}  // namespace ztex

// SSE2 variants of the 2:1 box routines for the 32-bit formats: the same sum of four plus 2,
// shifted right by 2, in 16-bit lanes, four destination pixels per step.
#include <emmintrin.h>

#include "textures/blit.h"

namespace ztex {

namespace {

// With kClearTop the top byte of every output pixel is written as zero (X8R8G8B8); otherwise all
// four channels are averaged. Each row holds 2 * width source pixels.
template <bool kClearTop>
void BoxRow32Sse2(const BYTE* row0, const BYTE* row1, BYTE* out, UINT width) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i two = _mm_set1_epi16(2);
  const __m128i keep = _mm_set1_epi32(kClearTop ? 0x00FFFFFF : -1);
  UINT x = 0;
  // Each step reads eight source pixels (32 bytes) from both rows and writes four destination
  // pixels. For example, width 10 takes two steps and leaves 2 pixels.
  for (; x + 4 <= width; x += 4) {
    // Unaligned loads, because rows may sit at any byte alignment.
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 8 * x));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 8 * x + 16));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 8 * x));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 8 * x + 16));
    // Vertical sums of source pixels 0-1, 2-3, 4-5, 6-7 (two pixels per register).
    const __m128i s01 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));
    const __m128i s23 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));
    const __m128i s45 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
    const __m128i s67 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
    // Horizontal pairs: (0 + 1, 2 + 3) and (4 + 5, 6 + 7).
    const __m128i h0 = _mm_add_epi16(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
    const __m128i h1 = _mm_add_epi16(_mm_unpacklo_epi64(s45, s67), _mm_unpackhi_epi64(s45, s67));
    // A lane sum is at most 4 * 255 + 2 = 1022, well within 16 bits, so (sum + 2) >> 2 matches
    // Box32 exactly.
    const __m128i r0 = _mm_srli_epi16(_mm_add_epi16(h0, two), 2);
    const __m128i r1 = _mm_srli_epi16(_mm_add_epi16(h1, two), 2);
    // Every value is already at most 255, so the saturating pack only narrows the lanes back to
    // bytes.
    const __m128i packed = _mm_and_si128(_mm_packus_epi16(r0, r1), keep);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), packed);
  }
  // The 1 to 3 remaining pixels go through the plain routine of the matching format, which gives
  // the same results.
  if (x < width) {
    PlainBoxRow(kClearTop ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8)(row0 + 8 * x, row1 + 8 * x,
                                                               out + 4 * x, width - x);
  }
}

}  // namespace

void BoxRowArgbSse2(const BYTE* row0, const BYTE* row1, BYTE* out, UINT width) {
  BoxRow32Sse2<false>(row0, row1, out, width);
}

void BoxRowXrgbSse2(const BYTE* row0, const BYTE* row1, BYTE* out, UINT width) {
  BoxRow32Sse2<true>(row0, row1, out, width);
}

}  // namespace ztex

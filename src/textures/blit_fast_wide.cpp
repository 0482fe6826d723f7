// Wider variants of the direct row conversions, for processors that have the instructions
// (checked at run time): SSSE3 byte shuffles for three-byte rows and AVX2 for the R5G6B5 and
// four-byte copy rows. Each computes exactly what its SSE2 or plain counterpart in
// blit_fast.cpp computes.
#include <immintrin.h>

#include <cstring>

#include "platform/win32/cpu.h"
#include "textures/blit.h"
#include "textures/blit_fast.h"

namespace ztex {

namespace {

// Three-byte pixels to four bytes: bytes 0, 1, 2 of each pixel in place (R8G8B8) or
// reversed (red, green, blue in the PPM order), then the top byte set.
template <uint32_t kTop, bool kReversed>
__attribute__((target("ssse3"))) void Rgb24To32Ssse3(const BYTE* src, BYTE* dst, UINT width, UINT y,
                                                     UINT z) {
  // pshufb fills each four-byte output lane from three source bytes and zeroes the fourth through
  // the -1 index. The reversed table swaps bytes 0 and 2 within each pixel. Each shuffle reads
  // only input bytes 0-11, so each of p0-p3 below must begin on a pixel boundary.
  const __m128i spread = kReversed
                             ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                             : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  // ORed into byte 3, which the shuffle left zero. With kTop 0 the top byte stays 0.
  const __m128i top = _mm_set1_epi32(static_cast<int>(kTop));
  UINT x = 0;
  // 16 pixels (48 bytes) per step, read as three whole 16-byte loads.
  for (; x + 16 <= width; x += 16) {
    const BYTE* s = src + 3 * x;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    // The 48 bytes hold pixels 0-3 at bytes 0-11, 4-7 at 12-23, 8-11 at 24-35 and 12-15 at 36-47.
    // alignr(b, a, 12) starts at byte 12, alignr(c, b, 8) at byte 24 and the 4-byte shift of c at
    // byte 36.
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
  // The baseline row computing the same conversion as this instantiation, for the 0-15 pixels left
  // over; the reversed form is registered only with the 255 top byte.
  const int rest = kReversed ? kRowRgbBytesToXrgb : (kTop ? kRowRgb24ToArgb : kRowRgb24ToXrgb);
  // y and z are passed as received.
  if (x < width) BaselineFastRow(rest)(src + 3 * x, dst + 4 * x, width - x, y, z);
}

// Registered as (0x00FFFFFF, 0xFF000000), which forces the top byte to 255, and (0x00FFFFFF, 0),
// which clears it; kOr picks the matching baseline row for the tail.
template <uint32_t kAnd, uint32_t kOr>
__attribute__((target("avx2"))) void Rgb32To32Avx2(const BYTE* src, BYTE* dst, UINT width, UINT y,
                                                   UINT z) {
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(kAnd));
  const __m256i set = _mm256_set1_epi32(static_cast<int>(kOr));
  UINT x = 0;
  // Eight four-byte pixels per 256-bit vector.
  for (; x + 8 <= width; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x),
                        _mm256_or_si256(_mm256_and_si256(p, keep), set));
  }
  const int rest = kOr ? kRowXrgbToArgb : kRowArgbToXrgb;
  if (x < width) BaselineFastRow(rest)(src + 4 * x, dst + 4 * x, width - x, y, z);
}

template <bool kOrdered>
__attribute__((target("avx2"))) void Rgb32To565Avx2(const BYTE* src, BYTE* dst, UINT width, UINT y,
                                                    UINT z) {
  // Lanes 0-15 of the table, starting at dither column z. Because the biases repeat every four
  // lanes and x advances by 16, the same e5 and e6 serve every step. The packs reordering moves
  // whole groups of four pixels, so each pixel still meets its own column's bias.
  const Biases565& biases = RowBiases565(kOrdered, y, z);
  const __m256i e5 = _mm256_load_si256(reinterpret_cast<const __m256i*>(biases.five));
  const __m256i e6 = _mm256_load_si256(reinterpret_cast<const __m256i*>(biases.six));
  // Isolating one channel per 32-bit lane keeps values within 0-255, so the signed saturation of
  // packs_epi32 never clips them.
  const __m256i byte = _mm256_set1_epi32(0xFF);
  // The empty asm hides the constant from the optimiser, which therefore cannot rewrite the
  // multiply.
  __m256i a5 = _mm256_set1_epi16(249), a6 = _mm256_set1_epi16(253);
  asm("" : "+x"(a5));  // kept as multiplies, as in the SSE2 row
  asm("" : "+x"(a6));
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
    // The 5-bit field lands in bits 11-15: before the bias, r = 255 gives 255 * 249 = 0xF807,
    // masked to 0xF800 (field 31), and r = 128 gives 0x7C80 (field 15).
    const __m256i r5 = _mm256_and_si256(_mm256_add_epi16(_mm256_mullo_epi16(r, a5), e5), redMask);
    // g = 255 gives 255 * 253 = 0xFC03, shifted right by 5 to 0x07E0 (field 63). The mask drops
    // the bits above bit 10.
    const __m256i g6 = _mm256_and_si256(
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(g, a6), e6), 5), greenMask);
    // The shift by 11 leaves only five bits in the 16-bit lane, so blue needs no mask; b = 255
    // gives 31.
    const __m256i b5 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(b, a5), e5), 11);
    const __m256i packed = _mm256_or_si256(_mm256_or_si256(r5, g6), b5);
    // _MM_SHUFFLE(3, 1, 2, 0) takes 64-bit quarters 0, 2, 1, 3, swapping the middle two.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x),
                        _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  // z + x continues the dither columns where the vector loop stopped: for width 20 and z 1, the
  // four-pixel tail starts at column (1 + 16) mod 4 = 1, as a single pass would.
  if (x < width)
    BaselineFastRow(kOrdered ? kRowArgbTo565Ordered : kRowArgbTo565)(src + 4 * x, dst + 2 * x,
                                                                     width - x, y, z + x);
}

}  // namespace

// which must be in 0 to kFastRowKinds - 1; the tables are indexed unchecked. Processor support is
// queried on every call.
FastRowFn WideFastRow(int which) {
  const bool ssse3 = zplatform::IsaUsable(zplatform::Isa::kSsse3);
  const bool avx2 = zplatform::IsaUsable(zplatform::Isa::kAvx2);
  static constexpr FastRowFn kSsse3[kFastRowKinds] = {Rgb24To32Ssse3<0, false>,
                                                      Rgb24To32Ssse3<0xFF000000, false>,
                                                      nullptr,
                                                      nullptr,
                                                      nullptr,
                                                      nullptr,
                                                      Rgb24To32Ssse3<0xFF000000, true>};
  static constexpr FastRowFn kAvx2[kFastRowKinds] = {nullptr,
                                                     nullptr,
                                                     Rgb32To565Avx2<false>,
                                                     Rgb32To565Avx2<true>,
                                                     Rgb32To32Avx2<0x00FFFFFF, 0xFF000000>,
                                                     Rgb32To32Avx2<0x00FFFFFF, 0>,
                                                     nullptr};
  // An AVX2 entry wins where one exists and AVX2 is usable.
  if (avx2 && kAvx2[which]) return kAvx2[which];
  // Otherwise the SSSE3 entry, which is null for the R5G6B5 and four-byte rows, so those have no
  // wide variant without AVX2.
  return ssse3 ? kSsse3[which] : nullptr;
}

}  // namespace ztex

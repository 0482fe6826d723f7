// Direct row conversions for the common format pairs. Each gives exactly what decoding to
// colours and encoding gives: for an 8-bit channel v into n bits (max m) with dither offset
// o = (2k + 1) / 32, trunc(v / 255 * m + o) equals (v * m + floor(255 * o)) / 255 for every
// v and k (the tests compare every pair against the colour path).
#include <emmintrin.h>

#include <cstring>

#include "textures/blit.h"

namespace {

inline uint32_t Load24(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// 8-bit channels re-encode to themselves whatever the dither offset (every offset is below
// 1), so R8G8B8 gains its fourth byte and nothing else changes.
template <uint32_t kTop>
void Rgb24To32(const BYTE* src, BYTE* dst, UINT width, UINT, UINT) {
  uint32_t* out = reinterpret_cast<uint32_t*>(dst);
  UINT x = 0;
  for (; x + 4 <= width; x += 4) {
    uint32_t w0, w1, w2;
    std::memcpy(&w0, src + 3 * x, 4);
    std::memcpy(&w1, src + 3 * x + 4, 4);
    std::memcpy(&w2, src + 3 * x + 8, 4);
    out[x] = (w0 & 0xFFFFFF) | kTop;
    out[x + 1] = ((w0 >> 24) | (w1 << 8)) & 0xFFFFFF;
    out[x + 1] |= kTop;
    out[x + 2] = ((w1 >> 16) | (w2 << 16)) & 0xFFFFFF;
    out[x + 2] |= kTop;
    out[x + 3] = (w2 >> 8) | kTop;
  }
  for (; x < width; ++x) out[x] = Load24(src + 3 * x) | kTop;
}

template <uint32_t kAnd, uint32_t kOr>
void Rgb32To32(const BYTE* src, BYTE* dst, UINT width, UINT, UINT) {
  const uint32_t* in = reinterpret_cast<const uint32_t*>(src);
  uint32_t* out = reinterpret_cast<uint32_t*>(dst);
  for (UINT x = 0; x < width; ++x) out[x] = (in[x] & kAnd) | kOr;
}

// floor(255 * offset) for each dither offset; the plain table's 0.5 gives 127.
inline uint16_t Bias(float offset) {
  return static_cast<uint16_t>((255 * static_cast<int>(offset * 32.0f)) / 32);
}

inline uint32_t Scale8(uint32_t v, uint32_t max, uint32_t bias) { return (v * max + bias) / 255; }

template <bool kOrdered>
void Rgb32To565(const BYTE* src, BYTE* dst, UINT width, UINT y, UINT z) {
  const DitherTable& table = kOrdered ? kOrderedDither : kPlainDither;
  alignas(16) uint16_t bias[8];
  for (int i = 0; i < 8; ++i) bias[i] = Bias(table[y & 3][(i + z) & 3]);
  const uint32_t* in = reinterpret_cast<const uint32_t*>(src);
  uint16_t* out = reinterpret_cast<uint16_t*>(dst);
  const __m128i e = _mm_load_si128(reinterpret_cast<const __m128i*>(bias));
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128i div255 = _mm_set1_epi16(static_cast<short>(0x8081));  // x / 255 = x * 0x8081 >> 23
  const __m128i m31 = _mm_set1_epi16(31), m63 = _mm_set1_epi16(63);
  UINT x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 4));
    const __m128i b = _mm_packs_epi32(_mm_and_si128(p0, byte), _mm_and_si128(p1, byte));
    const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), byte),
                                      _mm_and_si128(_mm_srli_epi32(p1, 8), byte));
    const __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), byte),
                                      _mm_and_si128(_mm_srli_epi32(p1, 16), byte));
    auto scale = [&](__m128i v, __m128i max) {
      return _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(v, max), e), div255), 7);
    };
    const __m128i packed = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi16(scale(r, m31), 11), _mm_slli_epi16(scale(g, m63), 5)),
        scale(b, m31));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
  }
  for (; x < width; ++x) {
    const uint32_t p = in[x], k = bias[x & 7];
    out[x] = static_cast<uint16_t>((Scale8((p >> 16) & 0xFF, 31, k) << 11) |
                                   (Scale8((p >> 8) & 0xFF, 63, k) << 5) | Scale8(p & 0xFF, 31, k));
  }
}

struct FastEntry {
  D3DFORMAT source, dest;
  FastRowFn plain, ordered;
};

constexpr FastEntry kFastRows[] = {
    {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, Rgb24To32<0>, Rgb24To32<0>},
    {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, Rgb24To32<0xFF000000>, Rgb24To32<0xFF000000>},
    {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, Rgb32To32<0x00FFFFFF, 0xFF000000>,
     Rgb32To32<0x00FFFFFF, 0xFF000000>},
    {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, Rgb32To32<0x00FFFFFF, 0>, Rgb32To32<0x00FFFFFF, 0>},
    {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, Rgb32To565<false>, Rgb32To565<true>},
    {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, Rgb32To565<false>, Rgb32To565<true>},
};

}  // namespace

FastRowFn FindFastRow(D3DFORMAT source, D3DFORMAT dest, bool ordered) {
  for (const FastEntry& e : kFastRows) {
    if (e.source == source && e.dest == dest) return ordered ? e.ordered : e.plain;
  }
  return nullptr;
}

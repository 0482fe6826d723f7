// Direct row conversions for the common format pairs. Each gives exactly what decoding to
// colours and encoding gives: for an 8-bit channel v into n bits (max m) with dither offset
// o = (2k + 1) / 32, trunc(v / 255 * m + o) equals (v * m + floor(255 * o)) / 255 for every
// v and k (the tests compare every pair against the colour path). The SIMD rows compute the
// same quotients with multiplications that stay within 16 bits.
#include "textures/blit_fast.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "textures/blit.h"

namespace ztex {

namespace {

inline uint32_t Load24(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// Rows come from callers' memory at any byte alignment: whole pixels move through memcpy,
// which compiles to plain moves.
inline uint32_t Load32(const BYTE* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(BYTE* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Store16(BYTE* p, uint16_t v) { std::memcpy(p, &v, 2); }

// 8-bit channels re-encode to themselves whatever the dither offset (every offset is below
// 1), so R8G8B8 gains its fourth byte and nothing else changes.
template <uint32_t kTop>
void Rgb24To32(const BYTE* src, BYTE* dst, UINT width, UINT, UINT) {
  UINT x = 0;
  for (; x + 4 <= width; x += 4) {
    const uint32_t w0 = Load32(src + 3 * x), w1 = Load32(src + 3 * x + 4),
                   w2 = Load32(src + 3 * x + 8);
    BYTE* out = dst + 4 * x;
    Store32(out, (w0 & 0xFFFFFF) | kTop);
    Store32(out + 4, (((w0 >> 24) | (w1 << 8)) & 0xFFFFFF) | kTop);
    Store32(out + 8, (((w1 >> 16) | (w2 << 16)) & 0xFFFFFF) | kTop);
    Store32(out + 12, (w2 >> 8) | kTop);
  }
  for (; x < width; ++x) Store32(dst + 4 * x, Load24(src + 3 * x) | kTop);
}

template <uint32_t kAnd, uint32_t kOr>
void Rgb32To32(const BYTE* src, BYTE* dst, UINT width, UINT, UINT) {
  for (UINT x = 0; x < width; ++x) Store32(dst + 4 * x, (Load32(src + 4 * x) & kAnd) | kOr);
}

// floor(255 * offset) for each dither offset; the plain table's 0.5 gives 127.
inline uint16_t Bias(float offset) {
  return static_cast<uint16_t>((255 * static_cast<int>(offset * 32.0f)) / 32);
}

inline uint32_t Scale8(uint32_t v, uint32_t max, uint32_t bias) { return (v * max + bias) / 255; }

// (v * m + e) / 255 for v in 0 to 255 equals (v * a + b) >> s with a and s fixed per channel
// width (249 and 11 for 5 bits, 253 and 10 for 6 bits) and b found from e: the smallest b
// that satisfies every v (one exists for every bias the dither tables give).
struct ScaleBiases {
  uint16_t five[256], six[256];
};

uint16_t FindBias(uint32_t max, uint32_t a, uint32_t shift, uint32_t e) {
  int64_t low = 0;
  for (int64_t v = 0; v < 256; ++v) {
    const int64_t q = (v * max + e) / 255;
    low = std::max(low, (q << shift) - v * a);
  }
  return static_cast<uint16_t>(low);
}

const ScaleBiases& Biases() {
  static const ScaleBiases biases = [] {
    ScaleBiases b;
    for (uint32_t e = 0; e < 256; ++e) {
      b.five[e] = FindBias(31, 249, 11, e);
      b.six[e] = FindBias(63, 253, 10, e);
    }
    return b;
  }();
  return biases;
}

template <bool kOrdered>
void Rgb32To565(const BYTE* src, BYTE* dst, UINT width, UINT y, UINT z) {
  const Biases565& biases = RowBiases565(kOrdered, y, z);
  const DitherTable& table = kOrdered ? kOrderedDither : kPlainDither;
  uint16_t bias[4];
  for (int i = 0; i < 4; ++i) bias[i] = Bias(table[y & 3][(i + z) & 3]);
  const __m128i e5 = _mm_load_si128(reinterpret_cast<const __m128i*>(biases.five));
  const __m128i e6 = _mm_load_si128(reinterpret_cast<const __m128i*>(biases.six));
  const __m128i byte = _mm_set1_epi32(0xFF);
  __m128i a5 = _mm_set1_epi16(249), a6 = _mm_set1_epi16(253);
  // Left as constants, each multiplication becomes four shifts and adds, more work than the
  // one multiply: the empty statements hide the values from the compiler.
  asm("" : "+x"(a5));
  asm("" : "+x"(a6));
  const __m128i redMask = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i greenMask = _mm_set1_epi16(0x07E0);
  UINT x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x + 16));
    const __m128i b = _mm_packs_epi32(_mm_and_si128(p0, byte), _mm_and_si128(p1, byte));
    const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), byte),
                                      _mm_and_si128(_mm_srli_epi32(p1, 8), byte));
    const __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), byte),
                                      _mm_and_si128(_mm_srli_epi32(p1, 16), byte));
    const __m128i r5 = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(r, a5), e5), redMask);
    const __m128i g6 =
        _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(g, a6), e6), 5), greenMask);
    const __m128i b5 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(b, a5), e5), 11);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x),
                     _mm_or_si128(_mm_or_si128(r5, g6), b5));
  }
  for (; x < width; ++x) {
    const uint32_t p = Load32(src + 4 * x), k = bias[x & 3];
    Store16(dst + 2 * x,
            static_cast<uint16_t>((Scale8((p >> 16) & 0xFF, 31, k) << 11) |
                                  (Scale8((p >> 8) & 0xFF, 63, k) << 5) | Scale8(p & 0xFF, 31, k)));
  }
}

// The PPM order: a little-endian load of red, green, blue and the next byte, byte-swapped
// and shifted, is the X8R8G8B8 value; the last pixel is done alone so no read passes the row.
void RgbBytesToXrgb(const BYTE* src, BYTE* dst, UINT width, UINT, UINT) {
  if (width == 0) return;
  UINT x = 0;
  for (; x + 1 < width; ++x) {
    Store32(dst + 4 * x, (__builtin_bswap32(Load32(src + 3 * x)) >> 8) | 0xFF000000u);
  }
  const BYTE* p = src + 3 * x;
  Store32(dst + 4 * x, 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2]);
}

struct FastEntry {
  D3DFORMAT source, dest;
  int plain, ordered;  // row numbers (the dither cannot change 8-bit channels)
};

constexpr FastRowFn kBaselineRows[kFastRowKinds] = {Rgb24To32<0>,
                                                    Rgb24To32<0xFF000000>,
                                                    Rgb32To565<false>,
                                                    Rgb32To565<true>,
                                                    Rgb32To32<0x00FFFFFF, 0xFF000000>,
                                                    Rgb32To32<0x00FFFFFF, 0>,
                                                    RgbBytesToXrgb};

constexpr FastEntry kFastRows[] = {
    {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, kRowRgb24ToXrgb, kRowRgb24ToXrgb},
    {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, kRowRgb24ToArgb, kRowRgb24ToArgb},
    {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, kRowArgbTo565, kRowArgbTo565Ordered},
    {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, kRowArgbTo565, kRowArgbTo565Ordered},
    {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, kRowXrgbToArgb, kRowXrgbToArgb},
    {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, kRowArgbToXrgb, kRowArgbToXrgb},
};

// The widest variant of a row that the processor has and the platform's cap allows.
FastRowFn PickRow(int which) {
  FastRowFn row = Avx512FastRow(which);
  if (!row) row = WideFastRow(which);
  return row ? row : kBaselineRows[which];
}

}  // namespace

FastRowFn BaselineFastRow(int which) { return kBaselineRows[which]; }

const Biases565& RowBiases565(bool ordered, UINT y, UINT z) {
  // Every combination of table, row and column phase, worked out once.
  struct Table {
    Biases565 rows[2][4][4];
  };
  static const Table table = [] {
    Table t;
    const ScaleBiases& biases = Biases();
    for (int o = 0; o < 2; ++o) {
      const DitherTable& dither = o ? kOrderedDither : kPlainDither;
      for (int row = 0; row < 4; ++row) {
        for (int phase = 0; phase < 4; ++phase) {
          Biases565& b = t.rows[o][row][phase];
          for (int i = 0; i < 32; ++i) {
            const uint16_t e = Bias(dither[row][(i + phase) & 3]);
            b.five[i] = biases.five[e];
            b.six[i] = biases.six[e];
          }
        }
      }
    }
    return t;
  }();
  return table.rows[ordered ? 1 : 0][y & 3][z & 3];
}

FastRowFn FindFastRow(D3DFORMAT source, D3DFORMAT dest, bool ordered) {
  for (const FastEntry& e : kFastRows) {
    if (e.source == source && e.dest == dest) return PickRow(ordered ? e.ordered : e.plain);
  }
  return nullptr;
}

FastRowFn FindRgbBytesRow() { return PickRow(kRowRgbBytesToXrgb); }

}  // namespace ztex

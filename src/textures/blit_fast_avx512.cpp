// AVX-512 variants of the direct row conversions (BW and VBMI, checked at run time): rows go
// in 64-byte vectors with the stores aligned to 64 bytes where whole pixels reach such an
// address, and the pixels before and after through masked loads and stores, which never touch
// memory outside the row. Each computes exactly what its counterpart in blit_fast.cpp
// computes.
#include <immintrin.h>

#include <cstdint>

#include "platform/win32/cpu.h"
#include "textures/blit.h"
#include "textures/blit_fast.h"

namespace ztex {

namespace {

// Byte indices for the byte permutes, built at compile time.
struct ByteIndex {
  alignas(64) BYTE v[64];
};

// Pixel i of three-byte pixels to lane i of four-byte ones, bytes in place or reversed.
constexpr ByteIndex Spread(bool reversed) {
  ByteIndex index{};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c)
      index.v[4 * i + c] = static_cast<BYTE>(3 * i + (reversed ? 2 - c : c));
  }
  return index;
}

// Byte c of four-byte pixel i (of the 32 in two vectors) to 16-bit lane i.
constexpr ByteIndex Gather(int c) {
  ByteIndex index{};
  for (int i = 0; i < 32; ++i) index.v[2 * i] = static_cast<BYTE>(4 * i + c);
  return index;
}

constexpr ByteIndex kSpread = Spread(false), kSpreadReversed = Spread(true);
constexpr ByteIndex kGatherBlue = Gather(0), kGatherGreen = Gather(1), kGatherRed = Gather(2);
constexpr __mmask64 kEvenBytes = 0x5555555555555555ull;
constexpr __mmask64 kColourBytes = 0x7777777777777777ull;  // the top byte of each pixel clear

// Pixels before the first destination address aligned to 64 bytes (destination pixels of
// `bytes` bytes); none when whole pixels never reach such an address.
UINT HeadPixels(const BYTE* dst, UINT bytes, UINT width) {
  const UINT offset = static_cast<UINT>(reinterpret_cast<uintptr_t>(dst) & 63);
  if (offset % bytes) return 0;
  const UINT head = ((64 - offset) & 63) / bytes;
  return head < width ? head : width;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void Rgb24To32Part(const BYTE* src,
                                                                                 BYTE* dst, UINT n,
                                                                                 __m512i spread,
                                                                                 __m512i top) {
  const __m512i p = _mm512_maskz_loadu_epi8((1ull << (3 * n)) - 1, src);
  _mm512_mask_storeu_epi32(
      dst, static_cast<__mmask16>((1u << n) - 1),
      _mm512_or_si512(_mm512_maskz_permutexvar_epi8(kColourBytes, spread, p), top));
}

// Sixteen whole pixels.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i Spread16(const BYTE* src,
                                                                               __m512i spread,
                                                                               __m512i top) {
  const __m512i p = _mm512_maskz_loadu_epi8(0xFFFFFFFFFFFFull, src);
  return _mm512_or_si512(_mm512_maskz_permutexvar_epi8(kColourBytes, spread, p), top);
}

template <uint32_t kTop, bool kReversed>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Rgb24To32Avx512(const BYTE* src,
                                                                            BYTE* dst, UINT width,
                                                                            UINT, UINT) {
  const __m512i spread = _mm512_load_si512(kReversed ? kSpreadReversed.v : kSpread.v);
  const __m512i top = _mm512_set1_epi32(static_cast<int>(kTop));
  UINT x = HeadPixels(dst, 4, width);
  if (x) Rgb24To32Part(src, dst, x, spread, top);
  for (; x + 64 <= width; x += 64) {
    const __m512i v0 = Spread16(src + 3 * x, spread, top),
                  v1 = Spread16(src + 3 * x + 48, spread, top),
                  v2 = Spread16(src + 3 * x + 96, spread, top),
                  v3 = Spread16(src + 3 * x + 144, spread, top);
    _mm512_storeu_si512(dst + 4 * x, v0);
    _mm512_storeu_si512(dst + 4 * x + 64, v1);
    _mm512_storeu_si512(dst + 4 * x + 128, v2);
    _mm512_storeu_si512(dst + 4 * x + 192, v3);
  }
  for (; x + 16 <= width; x += 16)
    _mm512_storeu_si512(dst + 4 * x, Spread16(src + 3 * x, spread, top));
  if (x < width) Rgb24To32Part(src + 3 * x, dst + 4 * x, width - x, spread, top);
}

// (p AND keep) OR set in one ternary-logic instruction (function 0xEA: (a AND b) OR c).
template <uint32_t kAnd, uint32_t kOr>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Rgb32To32Avx512(const BYTE* src,
                                                                            BYTE* dst, UINT width,
                                                                            UINT, UINT) {
  const __m512i keep = _mm512_set1_epi32(static_cast<int>(kAnd));
  const __m512i set = _mm512_set1_epi32(static_cast<int>(kOr));
  UINT x = HeadPixels(dst, 4, width);
  auto mask = [](UINT n) { return static_cast<__mmask16>((1u << n) - 1); };
  if (x) {
    const __m512i p = _mm512_maskz_loadu_epi32(mask(x), src);
    _mm512_mask_storeu_epi32(dst, mask(x), _mm512_ternarylogic_epi32(p, keep, set, 0xEA));
  }
  for (; x + 64 <= width; x += 64) {
    const __m512i p0 = _mm512_loadu_si512(src + 4 * x);
    const __m512i p1 = _mm512_loadu_si512(src + 4 * x + 64);
    const __m512i p2 = _mm512_loadu_si512(src + 4 * x + 128);
    const __m512i p3 = _mm512_loadu_si512(src + 4 * x + 192);
    _mm512_storeu_si512(dst + 4 * x, _mm512_ternarylogic_epi32(p0, keep, set, 0xEA));
    _mm512_storeu_si512(dst + 4 * x + 64, _mm512_ternarylogic_epi32(p1, keep, set, 0xEA));
    _mm512_storeu_si512(dst + 4 * x + 128, _mm512_ternarylogic_epi32(p2, keep, set, 0xEA));
    _mm512_storeu_si512(dst + 4 * x + 192, _mm512_ternarylogic_epi32(p3, keep, set, 0xEA));
  }
  for (; x + 16 <= width; x += 16) {
    const __m512i p = _mm512_loadu_si512(src + 4 * x);
    _mm512_storeu_si512(dst + 4 * x, _mm512_ternarylogic_epi32(p, keep, set, 0xEA));
  }
  if (x < width) {
    const __m512i p = _mm512_maskz_loadu_epi32(mask(width - x), src + 4 * x);
    _mm512_mask_storeu_epi32(dst + 4 * x, mask(width - x),
                             _mm512_ternarylogic_epi32(p, keep, set, 0xEA));
  }
}

// The R5G6B5 scaling of blit_fast.cpp on 32 pixels: each channel gathered into 16-bit lanes
// by one two-source byte permute, then (v * a + e) >> s as in the SSE2 row, and the three
// fields merged by two bit selects (function 0xCA: a ? b : c, bit by bit).
struct Scale565 {
  __m512i gatherBlue, gatherGreen, gatherRed;
  __m512i a5, a6;  // the multipliers 249 and 253
  __m512i e5, e6;
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i Convert565(const Scale565& s,
                                                                                 __m512i p0,
                                                                                 __m512i p1) {
  const __m512i b = _mm512_maskz_permutex2var_epi8(kEvenBytes, p0, s.gatherBlue, p1);
  const __m512i g = _mm512_maskz_permutex2var_epi8(kEvenBytes, p0, s.gatherGreen, p1);
  const __m512i r = _mm512_maskz_permutex2var_epi8(kEvenBytes, p0, s.gatherRed, p1);
  const __m512i r5 = _mm512_add_epi16(_mm512_mullo_epi16(r, s.a5), s.e5);
  const __m512i g6 = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(g, s.a6), s.e6), 5);
  const __m512i b5 = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(b, s.a5), s.e5), 11);
  const __m512i rg =
      _mm512_ternarylogic_epi32(_mm512_set1_epi16(static_cast<short>(0xF800)), r5, g6, 0xCA);
  return _mm512_ternarylogic_epi32(_mm512_set1_epi16(0x001F), b5, rg, 0xCA);
}

// Biases for lanes 0-31 starting at dither column z (they repeat every four lanes).
template <bool kOrdered>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void LoadBiases(UINT y, UINT z,
                                                                              Scale565* s) {
  const Biases565& biases = RowBiases565(kOrdered, y, z);
  s->e5 = _mm512_load_si512(biases.five);
  s->e6 = _mm512_load_si512(biases.six);
}

// Up to 32 pixels through masks.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void Convert565Part(const Scale565& s,
                                                                                  const BYTE* src,
                                                                                  BYTE* dst,
                                                                                  UINT n) {
  const __mmask16 low = static_cast<__mmask16>(n >= 16 ? 0xFFFF : (1u << n) - 1);
  const __mmask16 high = static_cast<__mmask16>(n > 16 ? (1u << (n - 16)) - 1 : 0);
  const __m512i p0 = _mm512_maskz_loadu_epi32(low, src);
  const __m512i p1 = _mm512_maskz_loadu_epi32(high, src + 64);
  const __mmask32 out = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
  _mm512_mask_storeu_epi16(dst, out, Convert565(s, p0, p1));
}

template <bool kOrdered>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Rgb32To565Avx512(const BYTE* src,
                                                                             BYTE* dst, UINT width,
                                                                             UINT y, UINT z) {
  Scale565 s;
  s.gatherBlue = _mm512_load_si512(kGatherBlue.v);
  s.gatherGreen = _mm512_load_si512(kGatherGreen.v);
  s.gatherRed = _mm512_load_si512(kGatherRed.v);
  s.a5 = _mm512_set1_epi16(249);
  s.a6 = _mm512_set1_epi16(253);
  // Kept as multiplies, as in the SSE2 row: with few 512-bit ports the shifts and adds a
  // compiler would use instead cost more.
  asm("" : "+v"(s.a5));
  asm("" : "+v"(s.a6));
  UINT x = HeadPixels(dst, 2, width);
  if (x) {
    LoadBiases<kOrdered>(y, z, &s);
    Convert565Part(s, src, dst, x);
  }
  LoadBiases<kOrdered>(y, z + x, &s);  // every later step starts x plus a multiple of 32 in
  for (; x + 32 <= width; x += 32) {
    const __m512i p0 = _mm512_loadu_si512(src + 4 * x);
    const __m512i p1 = _mm512_loadu_si512(src + 4 * x + 64);
    _mm512_storeu_si512(dst + 2 * x, Convert565(s, p0, p1));
  }
  if (x < width) Convert565Part(s, src + 4 * x, dst + 2 * x, width - x);
}

}  // namespace

FastRowFn Avx512FastRow(int which) {
  // VBMI beyond the platform's AVX-512 level, which the processor reports alongside.
  static const bool vbmi = __builtin_cpu_supports("avx512vbmi");
  const bool avx512 = vbmi && zplatform::IsaUsable(zplatform::Isa::kAvx512);
  static constexpr FastRowFn kRows[kFastRowKinds] = {Rgb24To32Avx512<0, false>,
                                                     Rgb24To32Avx512<0xFF000000, false>,
                                                     Rgb32To565Avx512<false>,
                                                     Rgb32To565Avx512<true>,
                                                     Rgb32To32Avx512<0x00FFFFFF, 0xFF000000>,
                                                     Rgb32To32Avx512<0x00FFFFFF, 0>,
                                                     Rgb24To32Avx512<0xFF000000, true>};
  return avx512 ? kRows[which] : nullptr;
}

}  // namespace ztex

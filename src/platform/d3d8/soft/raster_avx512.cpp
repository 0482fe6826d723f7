// Sixteen-pixel spans (AVX-512) of the rasteriser, taken instead of the eight-pixel ones when
// the processor has AVX-512: the same cases and, lane by lane, the same operations in the
// same order, so the pixels are identical. Only these functions are built for AVX-512, and
// contraction is off for the rasteriser, so no multiply and add is fused.
#if defined(__GNUC__) && !defined(__clang__)
// GCC's own AVX-512 intrinsics start many results from a deliberately undefined vector,
// which its flow analysis then reports as maybe uninitialised once they are inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/d3d8/soft/pixel_ops.h"
#include "platform/d3d8/soft/raster.h"
#include "platform/win32/cpu.h"

namespace zd3d8 {
namespace {

// Everything from here to the matching pop is built for AVX-512 (F, BW, DQ and VL).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")
#endif

struct Avx512Lanes {
  using I = __m512i;
  using F = __m512;
  static constexpr int kWidth = 16;
  static constexpr uint64_t kAllLanes = ~0ull;  // MoveMask of a vector of all ones

  static F Steps() { return _mm512_set_ps(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0); }
  static F Set1(float v) { return _mm512_set1_ps(v); }
  static F ZeroF() { return _mm512_setzero_ps(); }
  static F Add(F a, F b) { return _mm512_add_ps(a, b); }
  static F Mul(F a, F b) { return _mm512_mul_ps(a, b); }
  static F Div(F a, F b) { return _mm512_div_ps(a, b); }
  static F Min(F a, F b) { return _mm512_min_ps(a, b); }
  static F Max(F a, F b) { return _mm512_max_ps(a, b); }
  static I Cvtt(F f) { return _mm512_cvttps_epi32(f); }
  // FloorToInt, lane by lane: clamped, truncated, one less where that went up.
  static I Floor(F f) {
    f = _mm512_min_ps(_mm512_max_ps(f, _mm512_set1_ps(-1.0e9f)), _mm512_set1_ps(1.0e9f));
    const __m512i i = _mm512_cvttps_epi32(f);
    const __mmask16 up = _mm512_cmp_ps_mask(f, _mm512_cvtepi32_ps(i), _CMP_LT_OQ);
    return _mm512_mask_sub_epi32(i, up, i, _mm512_set1_epi32(1));
  }

  static I Set1I(int v) { return _mm512_set1_epi32(v); }
  static I ZeroI() { return _mm512_setzero_si512(); }
  static I And(I a, I b) { return _mm512_and_si512(a, b); }
  static I Or(I a, I b) { return _mm512_or_si512(a, b); }
  static I AndNot(I a, I b) { return _mm512_andnot_si512(a, b); }
  static I Xor(I a, I b) { return _mm512_xor_si512(a, b); }
  static I CmpEq(I a, I b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
  static I CmpGt(I a, I b) { return _mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a, b)); }
  static I Add32(I a, I b) { return _mm512_add_epi32(a, b); }
  static I Sll32(I a, int n) { return _mm512_sll_epi32(a, _mm_cvtsi32_si128(n)); }
  static I Slli32(I a, int n) { return _mm512_slli_epi32(a, unsigned(n)); }
  static I Srli32(I a, int n) { return _mm512_srli_epi32(a, unsigned(n)); }
  static I Srai32(I a, int n) { return _mm512_srai_epi32(a, unsigned(n)); }
  static I Madd16(I a, I b) { return _mm512_madd_epi16(a, b); }
  static I Unpacklo8(I a, I b) { return _mm512_unpacklo_epi8(a, b); }
  static I Unpackhi8(I a, I b) { return _mm512_unpackhi_epi8(a, b); }
  static I PackUs16(I a, I b) { return _mm512_packus_epi16(a, b); }
  static I Set1_16(short v) { return _mm512_set1_epi16(v); }
  static I Add16(I a, I b) { return _mm512_add_epi16(a, b); }
  static I Sub16(I a, I b) { return _mm512_sub_epi16(a, b); }
  static I Mullo16(I a, I b) { return _mm512_mullo_epi16(a, b); }
  static I MulhiU16(I a, I b) { return _mm512_mulhi_epu16(a, b); }
  static I Srli16(I a, int n) { return _mm512_srli_epi16(a, unsigned(n)); }
  static I AddsU8(I a, I b) { return _mm512_adds_epu8(a, b); }
  // Each pixel's alpha word in all four of its words.
  static I AlphaWords(I s) { return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(s, 0xff), 0xff); }
  static uint64_t MoveMask(I a) { return _mm512_movepi8_mask(a); }

  static void Store(int32_t* p, I a) { _mm512_storeu_si512(p, a); }
  static I Load(const int32_t* p) { return _mm512_loadu_si512(p); }
  static I LoadColor(const uint32_t* p) { return _mm512_loadu_si512(p); }
  static void StoreColor(uint32_t* p, I a) { _mm512_storeu_si512(p, a); }
  static I Gather(const uint32_t* texels, I index) {
    return _mm512_i32gather_epi32(index, texels, 4);
  }
  static I LoadDepth16(const uint16_t* p) {
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  // Values 0..65535: each lane's low word.
  static void StoreDepth16(uint16_t* p, I d) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtepi32_epi16(d));
  }
};

#include "platform/d3d8/soft/vector_span.h"

constexpr int kNarrow = 16;

template <typename DepthT, bool kPerspective, bool kTextured, bool kFlat>
void HexSpanOf(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int y, int x0,
               int x1) {
  // Short spans (small triangles, the ends of rows) would leave most of sixteen lanes idle
  // and go through the copies of a partial vector: eight lanes draw them.
  if (x1 - x0 < kNarrow) {
    static const SpanFn narrow =
        EightLaneSpan(std::is_void_v<DepthT> ? 0 : 2,
                      (kPerspective ? 4 : 0) | (kTextured ? 2 : 0) | (kFlat ? 1 : 0));
    narrow(t, r, target, y, x0, x1);
    return;
  }
  VectorSpan<Avx512Lanes, DepthT, kPerspective, kTextured, kFlat>(t, r, target, y, x0, x1);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

}  // namespace

SpanFn HexSpan(int depthBytes, int pick) {
  if (!zplatform::IsaUsable(zplatform::Isa::kAvx512)) return nullptr;
  static constexpr SpanFn kD16[8] = {
      HexSpanOf<uint16_t, false, false, false>, HexSpanOf<uint16_t, false, false, true>,
      HexSpanOf<uint16_t, false, true, false>,  HexSpanOf<uint16_t, false, true, true>,
      HexSpanOf<uint16_t, true, false, false>,  HexSpanOf<uint16_t, true, false, true>,
      HexSpanOf<uint16_t, true, true, false>,   HexSpanOf<uint16_t, true, true, true>};
  static constexpr SpanFn kNoDepth[8] = {
      HexSpanOf<void, false, false, false>, HexSpanOf<void, false, false, true>,
      HexSpanOf<void, false, true, false>,  HexSpanOf<void, false, true, true>,
      HexSpanOf<void, true, false, false>,  HexSpanOf<void, true, false, true>,
      HexSpanOf<void, true, true, false>,   HexSpanOf<void, true, true, true>};
  return depthBytes == 2 ? kD16[pick] : kNoDepth[pick];
}

}  // namespace zd3d8

// Eight-pixel spans (AVX2) of the rasteriser, taken instead of the four-pixel ones when the
// processor has AVX2: the same cases and, lane by lane, the same operations in the same
// order, so the pixels are identical. Only these functions are built for AVX2; FMA stays off so
// that no multiply and add is fused (which would round differently).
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

__attribute__((target("avx2"))) inline __m256i CompareMask8(uint32_t func, __m256i value,
                                                            __m256i ref) {
  const __m256i ones = _mm256_set1_epi32(-1);
  switch (func) {
    case D3DCMP_NEVER:
      return _mm256_setzero_si256();
    case D3DCMP_LESS:
      return _mm256_cmpgt_epi32(ref, value);
    case D3DCMP_EQUAL:
      return _mm256_cmpeq_epi32(value, ref);
    case D3DCMP_LESSEQUAL:
      return _mm256_xor_si256(_mm256_cmpgt_epi32(value, ref), ones);
    case D3DCMP_GREATER:
      return _mm256_cmpgt_epi32(value, ref);
    case D3DCMP_NOTEQUAL:
      return _mm256_xor_si256(_mm256_cmpeq_epi32(value, ref), ones);
    case D3DCMP_GREATEREQUAL:
      return _mm256_xor_si256(_mm256_cmpgt_epi32(ref, value), ones);
    default:
      return ones;
  }
}

// a * b / 255 rounded, per 16-bit lane (Mul255).
__attribute__((target("avx2"))) inline __m256i Mul255x16(__m256i a, __m256i b) {
  __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

__attribute__((target("avx2"))) inline __m256i FloorToInt8(__m256 f) {
  f = _mm256_min_ps(_mm256_max_ps(f, _mm256_set1_ps(-1.0e9f)), _mm256_set1_ps(1.0e9f));
  __m256i i = _mm256_cvttps_epi32(f);
  return _mm256_add_epi32(i,
                          _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_cvtepi32_ps(i), _CMP_LT_OQ)));
}

// The source-alpha blend of the vector span (BlendLanes) with its constants held by the
// caller, and the division by 255 as a multiply:
// (x * 0x8081) >> 23 is floor(x / 255) for every 16-bit x.
struct BlendConstants {
  __m256i k255, k127, kDivide;
};

__attribute__((target("avx2"))) inline __m256i BlendHalfWith(__m256i s, __m256i d,
                                                             const BlendConstants& k) {
  __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);
  __m256i ia = _mm256_sub_epi16(k.k255, a);
  __m256i sum = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, ia)), k.k127);
  return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, k.kDivide), 7);
}

// ---- Eight pixels at a time: the vector span over AVX2 lanes ----------------------------
// Everything from here to the matching pop is built for AVX2 (without FMA).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

struct Avx2Lanes {
  using I = __m256i;
  using F = __m256;
  static constexpr int kWidth = 8;
  static constexpr int kAllLanes = -1;  // MoveMask of a vector of all ones

  static F Steps() { return _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0); }
  static F Set1(float v) { return _mm256_set1_ps(v); }
  static F ZeroF() { return _mm256_setzero_ps(); }
  static F Add(F a, F b) { return _mm256_add_ps(a, b); }
  static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F Div(F a, F b) { return _mm256_div_ps(a, b); }
  static F Min(F a, F b) { return _mm256_min_ps(a, b); }
  static F Max(F a, F b) { return _mm256_max_ps(a, b); }
  static I Cvtt(F f) { return _mm256_cvttps_epi32(f); }
  static I Floor(F f) { return FloorToInt8(f); }

  static I Set1I(int v) { return _mm256_set1_epi32(v); }
  static I ZeroI() { return _mm256_setzero_si256(); }
  static I And(I a, I b) { return _mm256_and_si256(a, b); }
  static I Or(I a, I b) { return _mm256_or_si256(a, b); }
  static I AndNot(I a, I b) { return _mm256_andnot_si256(a, b); }
  static I Xor(I a, I b) { return _mm256_xor_si256(a, b); }
  static I CmpEq(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
  static I CmpGt(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
  static I Add32(I a, I b) { return _mm256_add_epi32(a, b); }
  static I Sll32(I a, int n) { return _mm256_sll_epi32(a, _mm_cvtsi32_si128(n)); }
  static I Slli32(I a, int n) { return _mm256_slli_epi32(a, n); }
  static I Srli32(I a, int n) { return _mm256_srli_epi32(a, n); }
  static I Srai32(I a, int n) { return _mm256_srai_epi32(a, n); }
  static I Madd16(I a, I b) { return _mm256_madd_epi16(a, b); }
  static I Unpacklo8(I a, I b) { return _mm256_unpacklo_epi8(a, b); }
  static I Unpackhi8(I a, I b) { return _mm256_unpackhi_epi8(a, b); }
  static I PackUs16(I a, I b) { return _mm256_packus_epi16(a, b); }
  static I Set1_16(short v) { return _mm256_set1_epi16(v); }
  static I Add16(I a, I b) { return _mm256_add_epi16(a, b); }
  static I Sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
  static I Mullo16(I a, I b) { return _mm256_mullo_epi16(a, b); }
  static I MulhiU16(I a, I b) { return _mm256_mulhi_epu16(a, b); }
  static I Srli16(I a, int n) { return _mm256_srli_epi16(a, n); }
  static I AddsU8(I a, I b) { return _mm256_adds_epu8(a, b); }
  // Each pixel's alpha word in all four of its words.
  static I AlphaWords(I s) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff); }
  static int MoveMask(I a) { return _mm256_movemask_epi8(a); }

  static void Store(int32_t* p, I a) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), a); }
  static I Load(const int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  static I LoadColor(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void StoreColor(uint32_t* p, I a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a);
  }
  static I Gather(const uint32_t* texels, I index) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), index, 4);
  }
  static I LoadDepth16(const uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  // Values 0..65535: pack within each half, then join the two halves' words.
  static void StoreDepth16(uint16_t* p, I d) {
    d = _mm256_permute4x64_epi64(_mm256_packus_epi32(d, d), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(d));
  }
};

#include "platform/d3d8/soft/vector_span.h"

template <typename DepthT, bool kPerspective, bool kTextured, bool kFlat>
void WideSpan(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int y, int x0,
              int x1) {
  VectorSpan<Avx2Lanes, DepthT, kPerspective, kTextured, kFlat>(t, r, target, y, x0, x1);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// A flat-coloured affine quad drawn texel for pixel (text): pixel x of row y reads texel
// (x + cu, y + cv), so the texels of a span are one run of a texture row and are loaded as
// they lie, without coordinates. No depth test. Stage 0, the alpha test and the blend are
// WideSpan's, lane for lane. A span reaching outside the texture goes through WideSpan.
__attribute__((target("avx2"))) void AlignedSpan(const Triangle& t, const PixelRecipe& r,
                                                 const RenderTarget& target, int y, int x0,
                                                 int x1) {
  const StageRecipe& st = r.stages[0];
  const TextureLevel& lv = st.levels[t.level[0]];
  const Plane &pu = t.tex[st.texCoord][0], &pv = t.tex[st.texCoord][1];
  // The texel of the first pixel, by the spans' own arithmetic (exact for aligned quads).
  const int ix = FloorToInt((pu.Row(float(y)) + pu.dx * float(x0)) * float(lv.width));
  const int iy = FloorToInt(pv.Row(float(y)) * float(lv.height));
  if (ix < 0 || iy < 0 || iy >= lv.height || x1 - x0 > lv.width - ix) {
    WideSpan<void, false, true, true>(t, r, target, y, x0, x1);
    return;
  }
  const uint32_t* texels = lv.texels + size_t(iy) * size_t(lv.width) + size_t(ix);
  uint32_t* color = target.color + size_t(y) * target.colorPitch + x0;
  const int count = x1 - x0;
  // The next row of the quad is drawn next: start bringing its texels and pixels in.
  for (int i = 0; i < count; i += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(texels + lv.width + i), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(color + target.colorPitch + i), _MM_HINT_T0);
  }
  // The recipe's choices, read once: the stores below may alias nothing the compiler knows.
  const Source fastColor = r.fastColor, fastAlpha = r.fastAlpha;
  const BlendKind fastBlend = r.fastBlend;
  const bool alphaTest = r.alphaTest;
  const uint8_t alphaFunc = r.alphaFunc;
  const uint32_t forcedAlpha = target.colorHasAlpha ? 0u : 0xff000000u;

  const __m256i zero = _mm256_setzero_si256();
  const __m256i diffuse = _mm256_set1_epi32(int(t.color32));
  const __m256i diffuse16 = _mm256_unpacklo_epi8(diffuse, zero);
  const __m256i colorBytes = _mm256_set1_epi32(0x00ffffff);
  const __m256i alphaBytes = _mm256_set1_epi32(-16777216);
  const __m256i forced = _mm256_set1_epi32(int(forcedAlpha));
  const __m256i alphaRef = _mm256_set1_epi32(r.alphaRef);
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const bool whiteDiffuse = t.color32 == 0xffffffffu;
  const BlendConstants k{_mm256_set1_epi16(255), _mm256_set1_epi16(127),
                         _mm256_set1_epi16(short(0x8081))};
  for (int i = 0; i < count; i += 8) {
    // The last pixels (fewer than eight) are read and written through lane masks, so that
    // nothing past the span is touched.
    const bool partial = count - i < 8;
    const __m256i inSpan = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
    const auto* tp = reinterpret_cast<const int*>(texels + i);
    const __m256i tex = partial ? _mm256_maskload_epi32(tp, inSpan)
                                : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tp));
    __m256i modulated = tex;
    if (!whiteDiffuse)
      modulated = _mm256_packus_epi16(Mul255x16(_mm256_unpacklo_epi8(tex, zero), diffuse16),
                                      Mul255x16(_mm256_unpackhi_epi8(tex, zero), diffuse16));
    const __m256i colorSource =
        fastColor == kTexDiffuse ? modulated : (fastColor == kTex ? tex : diffuse);
    const __m256i alphaSource =
        fastAlpha == kTexDiffuse ? modulated : (fastAlpha == kTex ? tex : diffuse);
    const __m256i src = _mm256_or_si256(_mm256_and_si256(colorSource, colorBytes),
                                        _mm256_and_si256(alphaSource, alphaBytes));
    __m256i mask = inSpan;
    if (alphaTest)
      mask = _mm256_and_si256(mask, CompareMask8(alphaFunc, _mm256_srli_epi32(src, 24), alphaRef));
    if (_mm256_movemask_epi8(mask) == 0) continue;
    auto* cp = reinterpret_cast<int*>(color + i);
    const __m256i old = partial ? _mm256_maskload_epi32(cp, inSpan)
                                : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cp));
    const __m256i dst = _mm256_or_si256(old, forced);
    __m256i out = src;
    if (fastBlend == kAdditive) {
      out = _mm256_adds_epu8(src, dst);
    } else if (fastBlend == kSrcAlpha) {
      // Transparent source pixels blend to the destination exactly, opaque ones to
      // themselves: most texels of text are one or the other.
      if (_mm256_testz_si256(src, alphaBytes)) {
        if (forcedAlpha == 0) continue;
        out = dst;
      } else if (_mm256_movemask_epi8(
                     _mm256_cmpeq_epi32(_mm256_and_si256(src, alphaBytes), alphaBytes)) != -1) {
        out = _mm256_packus_epi16(
            BlendHalfWith(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(dst, zero), k),
            BlendHalfWith(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(dst, zero), k));
      }
    }
    out = _mm256_or_si256(out, forced);
    if (partial || alphaTest)
      _mm256_maskstore_epi32(cp, mask, out);
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(cp), out);
  }
}

// AlignedSpan for the usual text: white modulating the texel (so the source is the texel
// itself), blended over the target by its alpha. Transparent texels leave the target as it
// is (bar the alpha byte an X8R8G8B8 target forces) or fail the alpha test, opaque ones
// replace it.
__attribute__((target("avx2"))) void AlignedWhiteRows(const Triangle& t, const PixelRecipe& r,
                                                      const RenderTarget& target, int y0, int y1,
                                                      int x0, int x1) {
  const StageRecipe& st = r.stages[0];
  const TextureLevel& lv = st.levels[t.level[0]];
  const Plane &pu = t.tex[st.texCoord][0], &pv = t.tex[st.texCoord][1];
  const int count = x1 - x0;
  const bool forcing = !target.colorHasAlpha;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaBytes = _mm256_set1_epi32(-16777216);
  const __m256i forced = forcing ? alphaBytes : zero;
  const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i alphaRef = _mm256_set1_epi32(r.alphaRef);
  const bool alphaTest = r.alphaTest;
  const uint8_t alphaFunc = r.alphaFunc;
  const BlendConstants k{_mm256_set1_epi16(255), _mm256_set1_epi16(127),
                         _mm256_set1_epi16(short(0x8081))};
  for (int y = y0; y < y1; ++y) {
    const int ix = FloorToInt((pu.Row(float(y)) + pu.dx * float(x0)) * float(lv.width));
    const int iy = FloorToInt(pv.Row(float(y)) * float(lv.height));
    if (ix < 0 || iy < 0 || iy >= lv.height || count > lv.width - ix) {
      WideSpan<void, false, true, true>(t, r, target, y, x0, x1);
      continue;
    }
    const uint32_t* texels = lv.texels + size_t(iy) * size_t(lv.width) + size_t(ix);
    uint32_t* color = target.color + size_t(y) * target.colorPitch + x0;
    for (int i = 0; i < count; i += 8) {
      const bool partial = count - i < 8;
      const __m256i inSpan = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
      const auto* tp = reinterpret_cast<const int*>(texels + i);
      const __m256i src = partial ? _mm256_maskload_epi32(tp, inSpan)
                                  : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tp));
      __m256i mask = inSpan;
      if (alphaTest) {
        mask =
            _mm256_and_si256(mask, CompareMask8(alphaFunc, _mm256_srli_epi32(src, 24), alphaRef));
        if (_mm256_testz_si256(mask, mask)) continue;
      }
      const bool masked = partial || alphaTest;
      auto* cp = reinterpret_cast<int*>(color + i);
      // Without a test, transparent texels leave the pixels as they are (bar the alpha byte
      // an X8R8G8B8 target forces).
      const bool transparent = !alphaTest && _mm256_testz_si256(src, alphaBytes);
      if (transparent && !forcing) continue;
      const __m256i old = masked ? _mm256_maskload_epi32(cp, mask)
                                 : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cp));
      const __m256i dst = _mm256_or_si256(old, forced);
      if (transparent) {
        // Lanes outside the mask read as zero: only the written lanes decide.
        if (_mm256_testc_si256(old, _mm256_and_si256(forced, mask))) continue;
        if (masked)
          _mm256_maskstore_epi32(cp, mask, dst);
        else
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(cp), dst);
        continue;
      }
      // The blend gives the destination for transparent texels and the texel for opaque
      // ones, so every mix of them takes the same instructions.
      const __m256i out = _mm256_or_si256(
          _mm256_packus_epi16(
              BlendHalfWith(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(dst, zero), k),
              BlendHalfWith(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(dst, zero), k)),
          forced);
      if (masked)
        _mm256_maskstore_epi32(cp, mask, out);
      else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cp), out);
    }
  }
}

__attribute__((target("avx2"))) void AlignedWhiteSpan(const Triangle& t, const PixelRecipe& r,
                                                      const RenderTarget& target, int y, int x0,
                                                      int x1) {
  AlignedWhiteRows(t, r, target, y, y + 1, x0, x1);
}

bool HasAvx2() { return zplatform::IsaUsable(zplatform::Isa::kAvx2); }

}  // namespace

SpanFn AlignedTextSpan(const PixelRecipe& r, const Triangle& t) {
  if (!HasAvx2()) return nullptr;
  const bool sourceIsTexel = t.color32 == 0xffffffffu &&
                             (r.fastColor == kTexDiffuse || r.fastColor == kTex) &&
                             (r.fastAlpha == kTexDiffuse || r.fastAlpha == kTex);
  return sourceIsTexel && r.fastBlend == kSrcAlpha ? AlignedWhiteSpan : AlignedSpan;
}

RowsFn RectangleRows(SpanFn span) { return span == AlignedWhiteSpan ? AlignedWhiteRows : nullptr; }

SpanFn OctSpan(int depthBytes, int pick) {
  return HasAvx2() ? EightLaneSpan(depthBytes, pick) : nullptr;
}

SpanFn EightLaneSpan(int depthBytes, int pick) {
  static constexpr SpanFn kD16[8] = {
      WideSpan<uint16_t, false, false, false>, WideSpan<uint16_t, false, false, true>,
      WideSpan<uint16_t, false, true, false>,  WideSpan<uint16_t, false, true, true>,
      WideSpan<uint16_t, true, false, false>,  WideSpan<uint16_t, true, false, true>,
      WideSpan<uint16_t, true, true, false>,   WideSpan<uint16_t, true, true, true>};
  static constexpr SpanFn kNoDepth[8] = {
      WideSpan<void, false, false, false>, WideSpan<void, false, false, true>,
      WideSpan<void, false, true, false>,  WideSpan<void, false, true, true>,
      WideSpan<void, true, false, false>,  WideSpan<void, true, false, true>,
      WideSpan<void, true, true, false>,   WideSpan<void, true, true, true>};
  return depthBytes == 2 ? kD16[pick] : kNoDepth[pick];
}

}  // namespace zd3d8

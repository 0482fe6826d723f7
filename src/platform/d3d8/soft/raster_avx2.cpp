// Eight-pixel spans (AVX2) of the rasteriser, taken instead of the four-pixel ones when the
// processor has AVX2: the same cases and, lane by lane, the same operations in the same
// order, so the pixels are identical. Only these functions are built for AVX2; FMA stays off so
// that no multiply and add is fused (which would round differently).
#include <immintrin.h>

#include <algorithm>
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

// max(i, 0), then min(i, size - 1), as AddressClamp.
__attribute__((target("avx2"))) inline __m256i Clamp8(__m256i i, int size) {
  i = _mm256_andnot_si256(_mm256_srai_epi32(i, 31), i);
  __m256i last = _mm256_set1_epi32(size - 1), over = _mm256_cmpgt_epi32(i, last);
  return _mm256_or_si256(_mm256_and_si256(over, last), _mm256_andnot_si256(over, i));
}

// Source-alpha blend of eight 16-bit channels: floor((s * a + d * (255 - a) + 127) / 255).
__attribute__((target("avx2"))) inline __m256i BlendHalf(__m256i s, __m256i d) {
  __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);
  __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  __m256i sum =
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, ia)),
                       _mm256_set1_epi16(127));
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(1)), _mm256_srli_epi16(sum, 8)), 8);
}

// BlendHalf with its constants held by the caller, and the division by 255 as a multiply:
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

template <typename DepthT, bool kPerspective, bool kTextured, bool kFlat>
__attribute__((target("avx2"))) void WideSpan(const Triangle& t, const PixelRecipe& r,
                                              const RenderTarget& target, int y, int x0, int x1) {
  const int set = r.stages[0].texCoord;
  const float fy = float(y);
  const float bz = t.z.Row(fy), bq = t.q.Row(fy);
  float bcol[4];
  for (int k = 0; k < 4; ++k) bcol[k] = t.color[k].Row(fy);
  const float bu = t.tex[set][0].Row(fy), bv = t.tex[set][1].Row(fy);
  const TextureLevel* lv = nullptr;
  int widthShift = 0;
  const bool clampAddress = kTextured && r.stages[0].addressU == D3DTADDRESS_CLAMP;
  bool pow2 = true;
  if constexpr (kTextured) {
    lv = &r.stages[0].levels[t.level[0]];
    while ((1 << widthShift) < lv->width) ++widthShift;
    pow2 = (lv->width & (lv->width - 1)) == 0 && (lv->height & (lv->height - 1)) == 0;
  }
  uint32_t* color = target.color + size_t(y) * target.colorPitch;
  DepthT* depth = nullptr;
  if constexpr (!std::is_void_v<DepthT>)
    depth = static_cast<DepthT*>(target.depth) + size_t(y) * target.depthPitch;
  const uint32_t forcedAlpha = target.colorHasAlpha ? 0u : 0xff000000u;

  const __m256 steps = _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i diffuse16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(t.color32)), zero);
  const __m256i colorBytes = _mm256_set1_epi32(0x00ffffff);
  const __m256i alphaBytes = _mm256_set1_epi32(-16777216);
  const __m256i forced = _mm256_set1_epi32(int(forcedAlpha));
  const __m256i alphaRef = _mm256_set1_epi32(r.alphaRef);
  const bool whiteDiffuse = kFlat && t.color32 == 0xffffffffu;
  // The last pixels (fewer than eight) go through copies of their colours and depths, so
  // that the block reads and writes nothing past the span.
  alignas(32) uint32_t tailColor[8] = {};
  alignas(16) std::conditional_t<std::is_void_v<DepthT>, uint16_t, DepthT> tailDepth[8] = {};
  for (int x = x0; x < x1; x += 8) {
    const int n = std::min(8, x1 - x);
    uint32_t* cp = color + x;
    DepthT* dp = nullptr;
    if constexpr (!std::is_void_v<DepthT>) dp = depth + x;
    if (n < 8) {
      std::memcpy(tailColor, cp, size_t(n) * sizeof(uint32_t));
      cp = tailColor;
      if constexpr (!std::is_void_v<DepthT>) {
        std::memcpy(tailDepth, dp, size_t(n) * sizeof(DepthT));
        dp = tailDepth;
      }
    }
    do {
      const __m256 fx = _mm256_add_ps(_mm256_set1_ps(float(x)), steps);
      __m256i mask = _mm256_set1_epi32(-1), zq = zero, oldDepth = zero;
      if constexpr (!std::is_void_v<DepthT>) {
        if (r.depthTest) {
          __m256 z = _mm256_add_ps(_mm256_set1_ps(bz), _mm256_mul_ps(_mm256_set1_ps(t.z.dx), fx));
          z = _mm256_min_ps(_mm256_max_ps(z, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
          zq = _mm256_cvttps_epi32(
              _mm256_add_ps(_mm256_mul_ps(z, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f)));
          oldDepth = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dp)));
          mask = CompareMask8(r.depthFunc, zq, oldDepth);
          if (_mm256_movemask_epi8(mask) == 0) break;
        }
      }
      __m256i tex = _mm256_set1_epi32(-1);
      __m256 w = _mm256_set1_ps(1.0f);
      if constexpr (kPerspective && (kTextured || !kFlat))
        w = _mm256_div_ps(
            _mm256_set1_ps(1.0f),
            _mm256_add_ps(_mm256_set1_ps(bq), _mm256_mul_ps(_mm256_set1_ps(t.q.dx), fx)));
      if constexpr (kTextured) {
        __m256 u = _mm256_mul_ps(
            _mm256_add_ps(_mm256_set1_ps(bu), _mm256_mul_ps(_mm256_set1_ps(t.tex[set][0].dx), fx)),
            w);
        __m256 v = _mm256_mul_ps(
            _mm256_add_ps(_mm256_set1_ps(bv), _mm256_mul_ps(_mm256_set1_ps(t.tex[set][1].dx), fx)),
            w);
        __m256i ix = FloorToInt8(_mm256_mul_ps(u, _mm256_set1_ps(float(lv->width))));
        __m256i iy = FloorToInt8(_mm256_mul_ps(v, _mm256_set1_ps(float(lv->height))));
        __m256i index;
        if (clampAddress) {
          ix = Clamp8(ix, lv->width);
          iy = Clamp8(iy, lv->height);
          index = _mm256_add_epi32(_mm256_madd_epi16(iy, _mm256_set1_epi32(lv->width)), ix);
        } else if (pow2) {
          ix = _mm256_and_si256(ix, _mm256_set1_epi32(lv->width - 1));
          iy = _mm256_and_si256(iy, _mm256_set1_epi32(lv->height - 1));
          index = _mm256_add_epi32(_mm256_sll_epi32(iy, _mm_cvtsi32_si128(widthShift)), ix);
        } else {
          // Remainders only for lanes outside the texture, as in the four-pixel span.
          __m256i outside = _mm256_or_si256(
              _mm256_or_si256(_mm256_cmpgt_epi32(zero, ix),
                              _mm256_cmpgt_epi32(ix, _mm256_set1_epi32(lv->width - 1))),
              _mm256_or_si256(_mm256_cmpgt_epi32(zero, iy),
                              _mm256_cmpgt_epi32(iy, _mm256_set1_epi32(lv->height - 1))));
          if (_mm256_movemask_epi8(outside) != 0) {
            alignas(32) int32_t lx[8], ly[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(lx), ix);
            _mm256_store_si256(reinterpret_cast<__m256i*>(ly), iy);
            for (int k = 0; k < 8; ++k) {
              lx[k] = AddressWrap()(lx[k], lv->width);
              ly[k] = AddressWrap()(ly[k], lv->height);
            }
            ix = _mm256_load_si256(reinterpret_cast<const __m256i*>(lx));
            iy = _mm256_load_si256(reinterpret_cast<const __m256i*>(ly));
          }
          index = _mm256_add_epi32(_mm256_madd_epi16(iy, _mm256_set1_epi32(lv->width)), ix);
        }
        tex = _mm256_i32gather_epi32(reinterpret_cast<const int*>(lv->texels), index, 4);
      }
      __m256i diffuse = _mm256_set1_epi32(int(t.color32)), diffuseLo = diffuse16,
              diffuseHi = diffuse16;
      if constexpr (!kFlat) {
        diffuse = zero;
        for (int k = 0; k < 4; ++k) {
          __m256 c = _mm256_add_ps(
              _mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(bcol[k]),
                                          _mm256_mul_ps(_mm256_set1_ps(t.color[k].dx), fx)),
                            w),
              _mm256_set1_ps(0.5f));
          c = _mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
          diffuse = _mm256_or_si256(diffuse, _mm256_slli_epi32(_mm256_cvttps_epi32(c), 8 * k));
        }
        diffuseLo = _mm256_unpacklo_epi8(diffuse, zero);
        diffuseHi = _mm256_unpackhi_epi8(diffuse, zero);
      }
      __m256i modulated = tex;
      if (!whiteDiffuse)
        modulated = _mm256_packus_epi16(Mul255x16(_mm256_unpacklo_epi8(tex, zero), diffuseLo),
                                        Mul255x16(_mm256_unpackhi_epi8(tex, zero), diffuseHi));
      const __m256i colorSource =
          r.fastColor == kTexDiffuse ? modulated : (r.fastColor == kTex ? tex : diffuse);
      const __m256i alphaSource =
          r.fastAlpha == kTexDiffuse ? modulated : (r.fastAlpha == kTex ? tex : diffuse);
      __m256i src = _mm256_or_si256(_mm256_and_si256(colorSource, colorBytes),
                                    _mm256_and_si256(alphaSource, alphaBytes));
      if (r.alphaTest)
        mask =
            _mm256_and_si256(mask, CompareMask8(r.alphaFunc, _mm256_srli_epi32(src, 24), alphaRef));
      if (_mm256_movemask_epi8(mask) == 0) break;
      if constexpr (!std::is_void_v<DepthT>) {
        if (r.depthWrite) {
          __m256i d =
              _mm256_or_si256(_mm256_and_si256(mask, zq), _mm256_andnot_si256(mask, oldDepth));
          // Values are 0..65535: pack within each half, then join the two halves' words.
          d = _mm256_permute4x64_epi64(_mm256_packus_epi32(d, d), 0x08);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), _mm256_castsi256_si128(d));
        }
      }
      __m256i* at = reinterpret_cast<__m256i*>(cp);
      const __m256i old = _mm256_loadu_si256(at);
      const __m256i dst = _mm256_or_si256(old, forced);
      __m256i out = src;
      if (r.fastBlend == kAdditive) {
        out = _mm256_adds_epu8(src, dst);
      } else if (r.fastBlend == kSrcAlpha &&
                 _mm256_movemask_epi8(
                     _mm256_cmpeq_epi32(_mm256_and_si256(src, alphaBytes), alphaBytes)) != -1) {
        out = _mm256_packus_epi16(
            BlendHalf(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(dst, zero)),
            BlendHalf(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(dst, zero)));
      }
      out = _mm256_or_si256(out, forced);
      _mm256_storeu_si256(
          at, _mm256_or_si256(_mm256_and_si256(mask, out), _mm256_andnot_si256(mask, old)));
    } while (false);
    if (n < 8) {
      std::memcpy(color + x, tailColor, size_t(n) * sizeof(uint32_t));
      if constexpr (!std::is_void_v<DepthT>)
        std::memcpy(depth + x, tailDepth, size_t(n) * sizeof(DepthT));
    }
  }
}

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
  if (!HasAvx2()) return nullptr;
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

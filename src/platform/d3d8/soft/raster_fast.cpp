// Fast spans of the rasteriser for the states the program draws with: at most one texture
// stage that modulates or selects the texture and the diffuse colour, point or bilinear
// sampling with wrap or clamp, and source-alpha, additive or no blending. They compute
// exactly what the plain span computes, with the per-pixel choices made once per triangle.
#include <emmintrin.h>

#include <cmath>
#include <type_traits>

#include "platform/d3d8/device_config.h"
#include "platform/d3d8/soft/pixel_ops.h"

namespace zd3d8 {
namespace {

bool gFastSpans = true;

enum TexMode { kNoTexture = 0, kPoint = 1, kLinear = 2 };

// What one stage-0 operation yields from texture T and diffuse D, or kNone when the fast
// spans do not cover it.
Source Classify(uint8_t op, uint8_t arg1, uint8_t arg2) {
  auto source = [](uint8_t arg) -> int {
    if (arg & ~D3DTA_SELECTMASK) return -1;  // complement or replicate
    if (arg == D3DTA_TEXTURE) return 1;
    if (arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT) return 0;
    return -1;
  };
  int a = source(arg1), b = source(arg2);
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a < 0 ? kNone : (a ? kTex : kDiffuse);
    case D3DTOP_SELECTARG2:
      return b < 0 ? kNone : (b ? kTex : kDiffuse);
    case D3DTOP_MODULATE:
      return (a >= 0 && b >= 0 && a != b) ? kTexDiffuse : kNone;
    default:
      return kNone;
  }
}

// The texture fetch of a fast span: wrap (by mask for powers of two) or clamp on both axes.
template <int kMode, bool kWrap>
[[gnu::always_inline]] inline uint32_t Fetch(const TextureLevel& lv, float u, float v) {
  auto fetch = [&](auto address) {
    return kMode == kPoint ? SamplePoint(lv, address, address, u, v, 0)
                           : SampleLinear(lv, address, address, u, v, 0);
  };
  if constexpr (kWrap) {
    if ((lv.width & (lv.width - 1)) == 0 && (lv.height & (lv.height - 1)) == 0)
      return fetch(AddressWrapPow2());
    return fetch(AddressWrap());
  } else {
    return fetch(AddressClamp());
  }
}

// One pixel of a fast span, at x of the row whose bases are given.
struct RowBases {
  float z, q, col[4], u, v;
};

template <typename DepthT, bool kPerspective, int kTexMode, bool kWrap, bool kFlat>
[[gnu::always_inline]] inline void FastPixel(const Triangle& t, const PixelRecipe& r,
                                             const RowBases& b, const TextureLevel* lv, int set,
                                             uint32_t* color, DepthT* depth, uint32_t forcedAlpha,
                                             int x) {
  const float fx = float(x);
  // The plain span's order: depth test, stages, alpha test, depth write, blend, write.
  uint32_t zq = 0;
  if constexpr (!std::is_void_v<DepthT>) {
    if (r.depthTest) {
      zq = QuantiseDepthInline(b.z + t.z.dx * fx, sizeof(DepthT));
      if (!Compare(r.depthFunc, zq, depth[x])) return;
    }
  }
  float w = kPerspective ? 1.0f / (b.q + t.q.dx * fx) : 1.0f;
  uint32_t diffuse;
  if constexpr (kFlat) {
    diffuse = t.color32;
  } else {
    diffuse = 0;
    for (int k = 0; k < 4; ++k) {
      float v = (b.col[k] + t.color[k].dx * fx) * w + 0.5f;
      diffuse |= (v <= 0.0f ? 0u : (v >= 255.0f ? 255u : uint32_t(v))) << (8 * k);
    }
  }
  uint32_t tex = 0xffffffffu;
  if constexpr (kTexMode != kNoTexture)
    tex = Fetch<kTexMode, kWrap>(*lv, (b.u + t.tex[set][0].dx * fx) * w,
                                 (b.v + t.tex[set][1].dx * fx) * w);
  uint32_t src;
  if (r.fastColor == kTexDiffuse)
    src = Mul255(tex & 0xff, diffuse & 0xff) |
          (Mul255((tex >> 8) & 0xff, (diffuse >> 8) & 0xff) << 8) |
          (Mul255((tex >> 16) & 0xff, (diffuse >> 16) & 0xff) << 16);
  else
    src = (r.fastColor == kTex ? tex : diffuse) & 0x00ffffffu;
  uint32_t alpha = r.fastAlpha == kTexDiffuse ? Mul255(tex >> 24, diffuse >> 24)
                                              : (r.fastAlpha == kTex ? tex : diffuse) >> 24;
  src |= alpha << 24;
  if (r.alphaTest && !Compare(r.alphaFunc, alpha, r.alphaRef)) return;
  if constexpr (!std::is_void_v<DepthT>)
    if (r.depthWrite) depth[x] = DepthT(zq);
  uint32_t dst = color[x] | forcedAlpha, out;
  switch (r.fastBlend) {
    case kNoBlend:
      out = src;
      break;
    case kSrcAlpha: {
      uint32_t ia = 255 - alpha;
      out = 0;
      for (int k = 0; k < 32; k += 8)
        out |= ((((src >> k) & 0xff) * alpha + ((dst >> k) & 0xff) * ia + 127) / 255) << k;
      break;
    }
    case kAdditive: {
      out = 0;
      for (int k = 0; k < 32; k += 8)
        out |= std::min(255u, ((src >> k) & 0xff) + ((dst >> k) & 0xff)) << k;
      break;
    }
    default:
      out = Blend(r, src, dst);
      break;
  }
  color[x] = out | forcedAlpha;
}

template <typename DepthT>
DepthT* DepthRow(const RenderTarget& target, int y) {
  if constexpr (std::is_void_v<DepthT>)
    return nullptr;
  else
    return static_cast<DepthT*>(target.depth) + size_t(y) * target.depthPitch;
}

RowBases Bases(const Triangle& t, int set, float fy) {
  RowBases b;
  b.z = t.z.Row(fy);
  b.q = t.q.Row(fy);
  for (int k = 0; k < 4; ++k) b.col[k] = t.color[k].Row(fy);
  b.u = t.tex[set][0].Row(fy);
  b.v = t.tex[set][1].Row(fy);
  return b;
}

template <typename DepthT, bool kPerspective, int kTexMode, bool kWrap, bool kFlat>
void FastSpanImpl(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int y,
                  int x0, int x1) {
  const int set = r.stages[0].texCoord;
  const RowBases b = Bases(t, set, float(y));
  const TextureLevel* lv = nullptr;
  if constexpr (kTexMode != kNoTexture) lv = &r.stages[0].levels[t.level[0]];
  uint32_t* color = target.color + size_t(y) * target.colorPitch;
  DepthT* depth = DepthRow<DepthT>(target, y);
  const uint32_t forcedAlpha = target.colorHasAlpha ? 0u : 0xff000000u;
  for (int x = x0; x < x1; ++x)
    FastPixel<DepthT, kPerspective, kTexMode, kWrap, kFlat>(t, r, b, lv, set, color, depth,
                                                            forcedAlpha, x);
}

// ---- Four pixels at a time (SSE2, the x86-64 baseline) ----------------------------------
// For flat-coloured or interpolated triangles, point sampled with wrapping or clamping or
// untextured, and
// 16-bit or no depth: the backdrop, the overlay and most of a frame. Every lane computes
// what FastPixel computes, in the same order of operations.

inline __m128i CompareMask(uint32_t func, __m128i value, __m128i ref) {
  const __m128i ones = _mm_set1_epi32(-1);
  switch (func) {
    case D3DCMP_NEVER:
      return _mm_setzero_si128();
    case D3DCMP_LESS:
      return _mm_cmplt_epi32(value, ref);
    case D3DCMP_EQUAL:
      return _mm_cmpeq_epi32(value, ref);
    case D3DCMP_LESSEQUAL:
      return _mm_xor_si128(_mm_cmpgt_epi32(value, ref), ones);
    case D3DCMP_GREATER:
      return _mm_cmpgt_epi32(value, ref);
    case D3DCMP_NOTEQUAL:
      return _mm_xor_si128(_mm_cmpeq_epi32(value, ref), ones);
    case D3DCMP_GREATEREQUAL:
      return _mm_xor_si128(_mm_cmplt_epi32(value, ref), ones);
    default:
      return ones;
  }
}

// a * b / 255 rounded, per 16-bit lane (Mul255).
inline __m128i Mul255x8(__m128i a, __m128i b) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

inline __m128i FloorToInt4(__m128 f) {
  f = _mm_min_ps(_mm_max_ps(f, _mm_set1_ps(-1.0e9f)), _mm_set1_ps(1.0e9f));
  __m128i i = _mm_cvttps_epi32(f);
  return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
}

template <typename DepthT, bool kPerspective, bool kTextured, bool kFlat>
void SimdSpan(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int y, int x0,
              int x1) {
  const int set = r.stages[0].texCoord;
  const RowBases b = Bases(t, set, float(y));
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
  DepthT* depth = DepthRow<DepthT>(target, y);
  const uint32_t forcedAlpha = target.colorHasAlpha ? 0u : 0xff000000u;

  const __m128 steps = _mm_set_ps(3, 2, 1, 0);
  const __m128i zero = _mm_setzero_si128();
  const __m128i diffuse16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(t.color32)), zero);
  const __m128i colorBytes = _mm_set1_epi32(0x00ffffff), alphaBytes = _mm_set1_epi32(-16777216);
  const __m128i forced = _mm_set1_epi32(int(forcedAlpha));
  const __m128i alphaRef = _mm_set1_epi32(r.alphaRef);
  const bool whiteDiffuse = kFlat && t.color32 == 0xffffffffu;
  int x = x0;
  for (; x + 4 <= x1; x += 4) {
    const __m128 fx = _mm_add_ps(_mm_set1_ps(float(x)), steps);
    __m128i mask = _mm_set1_epi32(-1), zq = zero, oldDepth = zero;
    if constexpr (!std::is_void_v<DepthT>) {
      if (r.depthTest) {
        __m128 z = _mm_add_ps(_mm_set1_ps(b.z), _mm_mul_ps(_mm_set1_ps(t.z.dx), fx));
        z = _mm_min_ps(_mm_max_ps(z, _mm_setzero_ps()), _mm_set1_ps(1.0f));
        zq = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f)));
        oldDepth =
            _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(depth + x)), zero);
        mask = CompareMask(r.depthFunc, zq, oldDepth);
        if (_mm_movemask_epi8(mask) == 0) continue;
      }
    }
    __m128i tex = _mm_set1_epi32(-1);
    __m128 w = _mm_set1_ps(1.0f);
    if constexpr (kPerspective && (kTextured || !kFlat))
      w = _mm_div_ps(_mm_set1_ps(1.0f),
                     _mm_add_ps(_mm_set1_ps(b.q), _mm_mul_ps(_mm_set1_ps(t.q.dx), fx)));
    if constexpr (kTextured) {
      __m128 u = _mm_mul_ps(
          _mm_add_ps(_mm_set1_ps(b.u), _mm_mul_ps(_mm_set1_ps(t.tex[set][0].dx), fx)), w);
      __m128 v = _mm_mul_ps(
          _mm_add_ps(_mm_set1_ps(b.v), _mm_mul_ps(_mm_set1_ps(t.tex[set][1].dx), fx)), w);
      __m128i ix = FloorToInt4(_mm_mul_ps(u, _mm_set1_ps(float(lv->width))));
      __m128i iy = FloorToInt4(_mm_mul_ps(v, _mm_set1_ps(float(lv->height))));
      alignas(16) int32_t index[4];
      if (clampAddress) {
        // max(i, 0), then min(i, size - 1), as AddressClamp; the row times the width by
        // 16-bit multiplies (sizes stay below 32768).
        auto clamp = [&](__m128i i, int size) {
          i = _mm_andnot_si128(_mm_srai_epi32(i, 31), i);
          __m128i last = _mm_set1_epi32(size - 1), over = _mm_cmpgt_epi32(i, last);
          return _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, i));
        };
        ix = clamp(ix, lv->width);
        iy = clamp(iy, lv->height);
        _mm_store_si128(reinterpret_cast<__m128i*>(index),
                        _mm_add_epi32(_mm_madd_epi16(iy, _mm_set1_epi32(lv->width)), ix));
      } else if (pow2) {
        ix = _mm_and_si128(ix, _mm_set1_epi32(lv->width - 1));
        iy = _mm_and_si128(iy, _mm_set1_epi32(lv->height - 1));
        _mm_store_si128(reinterpret_cast<__m128i*>(index),
                        _mm_add_epi32(_mm_sll_epi32(iy, _mm_cvtsi32_si128(widthShift)), ix));
      } else {
        // Other sizes wrap by remainder; coordinates already inside the texture (a picture
        // mapped once, as the cockpit is) need none, so only lanes outside take it.
        __m128i outside =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(ix, zero),
                                      _mm_cmpgt_epi32(ix, _mm_set1_epi32(lv->width - 1))),
                         _mm_or_si128(_mm_cmplt_epi32(iy, zero),
                                      _mm_cmpgt_epi32(iy, _mm_set1_epi32(lv->height - 1))));
        if (_mm_movemask_epi8(outside) != 0) {
          alignas(16) int32_t lx[4], ly[4];
          _mm_store_si128(reinterpret_cast<__m128i*>(lx), ix);
          _mm_store_si128(reinterpret_cast<__m128i*>(ly), iy);
          for (int k = 0; k < 4; ++k) {
            lx[k] = AddressWrap()(lx[k], lv->width);
            ly[k] = AddressWrap()(ly[k], lv->height);
          }
          ix = _mm_load_si128(reinterpret_cast<const __m128i*>(lx));
          iy = _mm_load_si128(reinterpret_cast<const __m128i*>(ly));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(index),
                        _mm_add_epi32(_mm_madd_epi16(iy, _mm_set1_epi32(lv->width)), ix));
      }
      tex = _mm_set_epi32(int(lv->texels[index[3]]), int(lv->texels[index[2]]),
                          int(lv->texels[index[1]]), int(lv->texels[index[0]]));
    }
    // Stage 0 from the texels and the diffuse colour (flat, or interpolated as FastPixel does).
    __m128i diffuse = _mm_set1_epi32(int(t.color32)), diffuseLo = diffuse16, diffuseHi = diffuse16;
    if constexpr (!kFlat) {
      diffuse = zero;
      for (int k = 0; k < 4; ++k) {
        __m128 c = _mm_add_ps(
            _mm_mul_ps(
                _mm_add_ps(_mm_set1_ps(b.col[k]), _mm_mul_ps(_mm_set1_ps(t.color[k].dx), fx)), w),
            _mm_set1_ps(0.5f));
        c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(255.0f));
        diffuse = _mm_or_si128(diffuse, _mm_slli_epi32(_mm_cvttps_epi32(c), 8 * k));
      }
      diffuseLo = _mm_unpacklo_epi8(diffuse, zero);
      diffuseHi = _mm_unpackhi_epi8(diffuse, zero);
    }
    // Modulating by opaque white changes nothing (Mul255(x, 255) == x): skip the arithmetic.
    __m128i modulated = tex;
    if (!whiteDiffuse)
      modulated = _mm_packus_epi16(Mul255x8(_mm_unpacklo_epi8(tex, zero), diffuseLo),
                                   Mul255x8(_mm_unpackhi_epi8(tex, zero), diffuseHi));
    auto pick = [&](uint8_t mode) {
      return mode == kTexDiffuse ? modulated : (mode == kTex ? tex : diffuse);
    };
    __m128i src = _mm_or_si128(_mm_and_si128(pick(r.fastColor), colorBytes),
                               _mm_and_si128(pick(r.fastAlpha), alphaBytes));
    if (r.alphaTest)
      mask = _mm_and_si128(mask, CompareMask(r.alphaFunc, _mm_srli_epi32(src, 24), alphaRef));
    if (_mm_movemask_epi8(mask) == 0) continue;
    if constexpr (!std::is_void_v<DepthT>) {
      if (r.depthWrite) {
        __m128i d = _mm_or_si128(_mm_and_si128(mask, zq), _mm_andnot_si128(mask, oldDepth));
        const __m128i bias = _mm_set1_epi32(32768);
        d = _mm_packs_epi32(_mm_sub_epi32(d, bias), zero);
        d = _mm_xor_si128(d, _mm_set1_epi16(-32768));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(depth + x), d);
      }
    }
    __m128i* at = reinterpret_cast<__m128i*>(color + x);
    const __m128i old = _mm_loadu_si128(at);
    const __m128i dst = _mm_or_si128(old, forced);
    __m128i out = src;
    if (r.fastBlend == kAdditive) {
      out = _mm_adds_epu8(src, dst);
    } else if (r.fastBlend == kSrcAlpha &&
               _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(src, alphaBytes), alphaBytes)) !=
                   0xffff) {
      // (Opaque source pixels blend to themselves exactly, so four of them skip this.)
      auto blendHalf = [&](__m128i s, __m128i d) {
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
        __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
        __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, ia)),
                                    _mm_set1_epi16(127));
        // Exact floor(sum / 255) for sums below 65535.
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(sum, _mm_set1_epi16(1)), _mm_srli_epi16(sum, 8)), 8);
      };
      out = _mm_packus_epi16(blendHalf(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero)),
                             blendHalf(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero)));
    }
    out = _mm_or_si128(out, forced);
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(mask, out), _mm_andnot_si128(mask, old)));
  }
  for (; x < x1; ++x) {
    if (clampAddress)
      FastPixel<DepthT, kPerspective, kTextured ? kPoint : kNoTexture, false, kFlat>(
          t, r, b, lv, set, color, depth, forcedAlpha, x);
    else
      FastPixel<DepthT, kPerspective, kTextured ? kPoint : kNoTexture, true, kFlat>(
          t, r, b, lv, set, color, depth, forcedAlpha, x);
  }
}

template <typename DepthT, bool kPerspective, int kTexMode, bool kWrap>
SpanFn PickFlat(bool flat) {
  return flat ? FastSpanImpl<DepthT, kPerspective, kTexMode, kWrap, true>
              : FastSpanImpl<DepthT, kPerspective, kTexMode, kWrap, false>;
}

template <typename DepthT, bool kPerspective>
SpanFn PickTexture(int mode, bool wrap, bool flat) {
  switch (mode) {
    case kPoint:
      return wrap ? PickFlat<DepthT, kPerspective, kPoint, true>(flat)
                  : PickFlat<DepthT, kPerspective, kPoint, false>(flat);
    case kLinear:
      return wrap ? PickFlat<DepthT, kPerspective, kLinear, true>(flat)
                  : PickFlat<DepthT, kPerspective, kLinear, false>(flat);
    default:
      return PickFlat<DepthT, kPerspective, kNoTexture, false>(flat);
  }
}

template <typename DepthT>
SpanFn PickPerspective(bool perspective, int mode, bool wrap, bool flat) {
  return perspective ? PickTexture<DepthT, true>(mode, wrap, flat)
                     : PickTexture<DepthT, false>(mode, wrap, flat);
}

}  // namespace

void SetFastSpans(bool on) { gFastSpans = on; }

void PrepareFastSpans(PixelRecipe& r) {
  r.fast = false;
  if (!gFastSpans || r.stageCount > 1 || r.writeMask != 0xffffffffu) return;
  if (r.stageCount == 0) {
    r.fastColor = r.fastAlpha = kDiffuse;
  } else {
    const StageRecipe& st = r.stages[0];
    r.fastColor = Classify(st.colorOp, st.colorArg1, st.colorArg2);
    r.fastAlpha =
        st.alphaOp == D3DTOP_DISABLE ? kDiffuse : Classify(st.alphaOp, st.alphaArg1, st.alphaArg2);
    if (r.fastColor == kNone || r.fastAlpha == kNone) return;
    bool wrapU = st.addressU == D3DTADDRESS_WRAP, wrapV = st.addressV == D3DTADDRESS_WRAP;
    bool clampU = st.addressU == D3DTADDRESS_CLAMP, clampV = st.addressV == D3DTADDRESS_CLAMP;
    if (!st.levels.empty() && !((wrapU && wrapV) || (clampU && clampV))) return;
  }
  if (!r.blend ||
      (r.blendOp == D3DBLENDOP_ADD && r.srcBlend == D3DBLEND_ONE && r.destBlend == D3DBLEND_ZERO))
    r.fastBlend = kNoBlend;
  else if (r.blendOp == D3DBLENDOP_ADD && r.srcBlend == D3DBLEND_SRCALPHA &&
           r.destBlend == D3DBLEND_INVSRCALPHA)
    r.fastBlend = kSrcAlpha;
  else if (r.blendOp == D3DBLENDOP_ADD && r.srcBlend == D3DBLEND_ONE && r.destBlend == D3DBLEND_ONE)
    r.fastBlend = kAdditive;
  else
    r.fastBlend = kOtherBlend;
  r.fast = true;
}

// Whether every pixel centre of an affine triangle maps exactly onto a texel centre (text
// drawn texel for pixel): one texel per pixel along x and y, centres aligned, and values
// small enough for every step of the coordinate arithmetic to be exact.
bool TexelAligned(const Triangle& t, int set, const TextureLevel& lv) {
  const Plane &pu = t.tex[set][0], &pv = t.tex[set][1];
  const float w = float(lv.width), h = float(lv.height);
  if (t.perspective || (lv.width & (lv.width - 1)) || (lv.height & (lv.height - 1))) return false;
  if (pu.dx * w != 1.0f || pu.dy != 0.0f || pv.dx != 0.0f || pv.dy * h != 1.0f) return false;
  float cu = pu.c * w - 0.5f, cv = pv.c * h - 0.5f;
  return cu == std::floor(cu) && cv == std::floor(cv) && std::fabs(cu) < 65536.0f &&
         std::fabs(cv) < 65536.0f && lv.width <= 16384 && lv.height <= 16384;
}

SpanFn FastSpan(const PixelRecipe& r, const Triangle& t, int depthBytes) {
  if (!r.fast) return nullptr;
  int mode = kNoTexture;
  bool wrap = false;
  bool usesTexture = r.stageCount == 1 && (r.fastColor != kDiffuse || r.fastAlpha != kDiffuse);
  if (usesTexture && !r.stages[0].levels.empty()) {
    const StageRecipe& st = r.stages[0];
    mode = (t.minify[0] ? st.minLinear : st.magLinear) ? kLinear : kPoint;
    wrap = st.addressU == D3DTADDRESS_WRAP;
  }
  bool simdTexture = false, aligned = false;
  if (mode != kNoTexture) {
    const StageRecipe& st = r.stages[0];
    const TextureLevel& lv = st.levels[t.level[0]];
    bool pow2 = (lv.width & (lv.width - 1)) == 0 && (lv.height & (lv.height - 1)) == 0;
    bool clamp = st.addressU == D3DTADDRESS_CLAMP && st.addressV == D3DTADDRESS_CLAMP;
    // Bilinear sampling of pixel centres that sit exactly on texel centres is point sampling.
    aligned = TexelAligned(t, st.texCoord, lv);
    if (mode == kLinear && aligned) mode = kPoint;
    // Rows are found by 16-bit multiplies for sizes other than powers of two.
    bool small = lv.width < 32768 && lv.height < 32768;
    simdTexture = mode == kPoint && ((wrap && (pow2 || small)) || (clamp && small));
  }
  if (aligned && simdTexture && t.flatColor && !r.depthTest && r.fastBlend != kOtherBlend)
    if (SpanFn text = AlignedTextSpan(r, t)) return text;
  if (r.fastBlend != kOtherBlend && (mode == kNoTexture || simdTexture) &&
      (depthBytes == 2 || depthBytes == 0)) {
    int pick = (t.perspective ? 4 : 0) | (mode != kNoTexture ? 2 : 0) | (t.flatColor ? 1 : 0);
    if (SpanFn wide = OctSpan(depthBytes, pick)) return wide;
    return QuadSpan(depthBytes, pick);
  }
  switch (depthBytes) {
    case 2:
      return PickPerspective<uint16_t>(t.perspective, mode, wrap, t.flatColor);
    case 4:
      return PickPerspective<uint32_t>(t.perspective, mode, wrap, t.flatColor);
    default:
      return PickPerspective<void>(t.perspective, mode, wrap, t.flatColor);
  }
}

SpanFn QuadSpan(int depthBytes, int pick) {
  static constexpr SpanFn kD16[8] = {
      SimdSpan<uint16_t, false, false, false>, SimdSpan<uint16_t, false, false, true>,
      SimdSpan<uint16_t, false, true, false>,  SimdSpan<uint16_t, false, true, true>,
      SimdSpan<uint16_t, true, false, false>,  SimdSpan<uint16_t, true, false, true>,
      SimdSpan<uint16_t, true, true, false>,   SimdSpan<uint16_t, true, true, true>};
  static constexpr SpanFn kNoDepth[8] = {
      SimdSpan<void, false, false, false>, SimdSpan<void, false, false, true>,
      SimdSpan<void, false, true, false>,  SimdSpan<void, false, true, true>,
      SimdSpan<void, true, false, false>,  SimdSpan<void, true, false, true>,
      SimdSpan<void, true, true, false>,   SimdSpan<void, true, true, true>};
  return depthBytes == 2 ? kD16[pick] : kNoDepth[pick];
}

}  // namespace zd3d8

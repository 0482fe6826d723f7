// Fast spans of the rasteriser for the states the program draws with: at most one texture
// stage that modulates or selects the texture and the diffuse colour, point or bilinear
// sampling with wrap or clamp, and source-alpha, additive or no blending. They compute
// exactly what the plain span computes, with the per-pixel choices made once per triangle.
#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/d3d8/device_config.h"
#include "platform/d3d8/soft/pixel_ops.h"

namespace zd3d8 {
namespace {

// Read only by PrepareFastSpans: while it is false, every recipe prepared gets r.fast false, so
// FastSpan returns nullptr for it.
bool gFastSpans = true;

// These values are the kTexMode template argument of the scalar fast span and are chosen per
// triangle in FastSpan.
enum TexMode { kNoTexture = 0, kPoint = 1, kLinear = 2 };

// What one stage-0 operation yields from texture T and diffuse D, or kNone when the fast
// spans do not cover it.
Source Classify(uint8_t op, uint8_t arg1, uint8_t arg2) {
  // Maps an argument to 1 for the texture, 0 for the diffuse colour, or -1 for anything not
  // covered. Current counts as diffuse because only stage 0 is classified. Any modifier bit
  // outside D3DTA_SELECTMASK rejects the argument.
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
      // Modulate is covered only as texture times diffuse, in either order. Texture with diffuse
      // gives kTexDiffuse, but diffuse with current has a == b == 0 and gives kNone.
      return (a >= 0 && b >= 0 && a != b) ? kTexDiffuse : kNone;
    default:
      return kNone;
  }
}

// The texture fetch of a fast span: wrap (by mask for powers of two) or clamp on both axes.
template <int kMode, bool kWrap>
[[gnu::always_inline]] inline uint32_t Fetch(const TextureLevel& lv, float u, float v) {
  // The same addressing object serves both axes, which is why PrepareFastSpans admits only wrap on
  // both or clamp on both.
  auto fetch = [&](auto address) {
    return kMode == kPoint ? SamplePoint(lv, address, address, u, v, 0)
                           : SampleLinear(lv, address, address, u, v, 0);
  };
  if constexpr (kWrap) {
    // A power of two has no bits in common with one less than itself: 256 & 255 is 0, but 320 &
    // 319 is 256, so a 320-wide level takes the general wrap.
    if ((lv.width & (lv.width - 1)) == 0 && (lv.height & (lv.height - 1)) == 0)
      return fetch(AddressWrapPow2());
    return fetch(AddressWrap());
  } else {
    return fetch(AddressClamp());
  }
}

// One pixel of a fast span, at x of the row whose bases are given.
struct RowBases {
  // Each plane evaluated at x = 0 of the current row; a pixel adds its plane's dx times x.
  float z, q, col[4], u, v;
};

// The template arguments settle the per-triangle choices at compile time. The recipe's tests,
// sources and blend are still read per pixel.
template <typename DepthT, bool kPerspective, int kTexMode, bool kWrap, bool kFlat>
[[gnu::always_inline]] inline void FastPixel(const Triangle& t, const PixelRecipe& r,
                                             const RowBases& b, const TextureLevel* lv, int set,
                                             uint32_t* color, DepthT* depth, uint32_t forcedAlpha,
                                             int x) {
  const float fx = float(x);
  // The plain span's order: depth test, stages, alpha test, depth write, blend, write.
  uint32_t zq = 0;
  // A pixel that fails the depth test returns before anything is written. zq is kept for the depth
  // write further down.
  if constexpr (!std::is_void_v<DepthT>) {
    if (r.depthTest) {
      zq = QuantiseDepthInline(b.z + t.z.dx * fx, sizeof(DepthT));
      if (!Compare(r.depthFunc, zq, depth[x])) return;
    }
  }
  // Colour and texture coordinates are multiplied by this reciprocal of the interpolated q. Affine
  // triangles use 1.
  float w = kPerspective ? 1.0f / (b.q + t.q.dx * fx) : 1.0f;
  uint32_t diffuse;
  if constexpr (kFlat) {
    diffuse = t.color32;
  } else {
    diffuse = 0;
    for (int k = 0; k < 4; ++k) {
      // Adding 0.5 before truncation rounds to nearest, so 127.6 becomes 128. The result is
      // clamped to 0..255, and channel k lands in bits 8k..8k+7.
      float v = (b.col[k] + t.color[k].dx * fx) * w + 0.5f;
      diffuse |= (v <= 0.0f ? 0u : (v >= 255.0f ? 255u : uint32_t(v))) << (8 * k);
    }
  }
  // With no texture sampled, tex stays opaque white, so any texture argument reads 255 in every
  // channel.
  uint32_t tex = 0xffffffffu;
  if constexpr (kTexMode != kNoTexture)
    tex = Fetch<kTexMode, kWrap>(*lv, (b.u + t.tex[set][0].dx * fx) * w,
                                 (b.v + t.tex[set][1].dx * fx) * w);
  uint32_t src;
  // Only the three colour bytes are modulated here. Alpha is worked out separately, because its
  // source can differ from the colour's.
  if (r.fastColor == kTexDiffuse)
    src = Mul255(tex & 0xff, diffuse & 0xff) |
          (Mul255((tex >> 8) & 0xff, (diffuse >> 8) & 0xff) << 8) |
          (Mul255((tex >> 16) & 0xff, (diffuse >> 16) & 0xff) << 16);
  else
    src = (r.fastColor == kTex ? tex : diffuse) & 0x00ffffffu;
  // Alpha comes from the top byte of whichever source fastAlpha names, or the product of both.
  uint32_t alpha = r.fastAlpha == kTexDiffuse ? Mul255(tex >> 24, diffuse >> 24)
                                              : (r.fastAlpha == kTex ? tex : diffuse) >> 24;
  src |= alpha << 24;
  // The alpha test runs after alpha is known and before the depth write, so a rejected pixel
  // leaves depth untouched.
  if (r.alphaTest && !Compare(r.alphaFunc, alpha, r.alphaRef)) return;
  if constexpr (!std::is_void_v<DepthT>)
    if (r.depthWrite) depth[x] = DepthT(zq);
  // On a target without alpha, forcedAlpha makes the destination read as opaque, and the pixel is
  // written back opaque.
  uint32_t dst = color[x] | forcedAlpha, out;
  switch (r.fastBlend) {
    case kNoBlend:
      out = src;
      break;
    // Per byte, alpha included: (s*a + d*(255-a) + 127) / 255. For s=200, d=100, a=128: 25600 +
    // 12700 + 127 = 38427, divided by 255 gives 150.
    case kSrcAlpha: {
      uint32_t ia = 255 - alpha;
      out = 0;
      for (int k = 0; k < 32; k += 8)
        out |= ((((src >> k) & 0xff) * alpha + ((dst >> k) & 0xff) * ia + 127) / 255) << k;
      break;
    }
    // Each byte saturates at 255: 200 + 100 gives 255.
    case kAdditive: {
      out = 0;
      for (int k = 0; k < 32; k += 8)
        out |= std::min(255u, ((src >> k) & 0xff) + ((dst >> k) & 0xff)) << k;
      break;
    }
    default:
      // kOtherBlend reaches this scalar span only, since FastSpan never sends it to the vector
      // spans.
      out = Blend(r, src, dst);
      break;
  }
  color[x] = out | forcedAlpha;
}

// depthPitch is added to a DepthT pointer, so it counts elements, not bytes. colorPitch likewise
// counts uint32_t.
template <typename DepthT>
DepthT* DepthRow(const RenderTarget& target, int y) {
  if constexpr (std::is_void_v<DepthT>)
    return nullptr;
  else
    return static_cast<DepthT*>(target.depth) + size_t(y) * target.depthPitch;
}

// Row evaluates each plane at row fy once, so that the per-pixel work is a single multiply-add per
// value.
RowBases Bases(const Triangle& t, int set, float fy) {
  RowBases b;
  b.z = t.z.Row(fy);
  b.q = t.q.Row(fy);
  for (int k = 0; k < 4; ++k) b.col[k] = t.color[k].Row(fy);
  b.u = t.tex[set][0].Row(fy);
  b.v = t.tex[set][1].Row(fy);
  return b;
}

// One row from x0 up to but not including x1, pixel by pixel. Nothing is drawn when x1 <= x0.
template <typename DepthT, bool kPerspective, int kTexMode, bool kWrap, bool kFlat>
void FastSpanImpl(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int y,
                  int x0, int x1) {
  const int set = r.stages[0].texCoord;
  const RowBases b = Bases(t, set, float(y));
  const TextureLevel* lv = nullptr;
  // The level is chosen per triangle by t.level[0] and is only looked up when a texture is
  // sampled.
  if constexpr (kTexMode != kNoTexture) lv = &r.stages[0].levels[t.level[0]];
  uint32_t* color = target.color + size_t(y) * target.colorPitch;
  DepthT* depth = DepthRow<DepthT>(target, y);
  const uint32_t forcedAlpha = target.colorHasAlpha ? 0u : 0xff000000u;
  for (int x = x0; x < x1; ++x)
    FastPixel<DepthT, kPerspective, kTexMode, kWrap, kFlat>(t, r, b, lv, set, color, depth,
                                                            forcedAlpha, x);
}

// ---- Four pixels at a time (SSE2, the x86-64 baseline) ----------------------------------

struct Sse2Lanes {
  using I = __m128i;
  using F = __m128;
  static constexpr int kWidth = 4;
  // _mm_movemask_epi8 gives one bit per byte, so sixteen bytes of all ones give 0xffff.
  static constexpr int kAllLanes = 0xffff;  // MoveMask of a vector of all ones

  // _mm_set_ps lists the highest lane first, so lane i holds i.
  static F Steps() { return _mm_set_ps(3, 2, 1, 0); }
  static F Set1(float v) { return _mm_set1_ps(v); }
  static F ZeroF() { return _mm_setzero_ps(); }
  static F Add(F a, F b) { return _mm_add_ps(a, b); }
  static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
  static F Div(F a, F b) { return _mm_div_ps(a, b); }
  static F Min(F a, F b) { return _mm_min_ps(a, b); }
  static F Max(F a, F b) { return _mm_max_ps(a, b); }
  static I Cvtt(F f) { return _mm_cvttps_epi32(f); }
  // The clamp keeps values inside the int32 range of the conversion. The comparison mask is -1
  // where truncation rounded up, and adding it subtracts one. For -1.5: truncation gives -1, -1.5
  // < -1, so the result is -2. For 2.5 nothing changes.
  static I Floor(F f) {
    f = _mm_min_ps(_mm_max_ps(f, _mm_set1_ps(-1.0e9f)), _mm_set1_ps(1.0e9f));
    const I i = _mm_cvttps_epi32(f);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
  }

  static I Set1I(int v) { return _mm_set1_epi32(v); }
  static I ZeroI() { return _mm_setzero_si128(); }
  static I And(I a, I b) { return _mm_and_si128(a, b); }
  static I Or(I a, I b) { return _mm_or_si128(a, b); }
  static I AndNot(I a, I b) { return _mm_andnot_si128(a, b); }
  static I Xor(I a, I b) { return _mm_xor_si128(a, b); }
  static I CmpEq(I a, I b) { return _mm_cmpeq_epi32(a, b); }
  static I CmpGt(I a, I b) { return _mm_cmpgt_epi32(a, b); }
  static I Add32(I a, I b) { return _mm_add_epi32(a, b); }
  static I Sll32(I a, int n) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(n)); }
  static I Slli32(I a, int n) { return _mm_slli_epi32(a, n); }
  static I Srli32(I a, int n) { return _mm_srli_epi32(a, n); }
  static I Srai32(I a, int n) { return _mm_srai_epi32(a, n); }
  static I Madd16(I a, I b) { return _mm_madd_epi16(a, b); }
  static I Unpacklo8(I a, I b) { return _mm_unpacklo_epi8(a, b); }
  static I Unpackhi8(I a, I b) { return _mm_unpackhi_epi8(a, b); }
  static I PackUs16(I a, I b) { return _mm_packus_epi16(a, b); }
  static I Set1_16(short v) { return _mm_set1_epi16(v); }
  static I Add16(I a, I b) { return _mm_add_epi16(a, b); }
  static I Sub16(I a, I b) { return _mm_sub_epi16(a, b); }
  static I Mullo16(I a, I b) { return _mm_mullo_epi16(a, b); }
  static I MulhiU16(I a, I b) { return _mm_mulhi_epu16(a, b); }
  static I Srli16(I a, int n) { return _mm_srli_epi16(a, n); }
  static I AddsU8(I a, I b) { return _mm_adds_epu8(a, b); }
  // Each pixel's alpha word in all four of its words.
  static I AlphaWords(I s) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff); }
  static int MoveMask(I a) { return _mm_movemask_epi8(a); }

  // Unlike LoadColor and StoreColor, these use aligned moves, so p must be 16-byte aligned.
  static void Store(int32_t* p, I a) { _mm_store_si128(reinterpret_cast<__m128i*>(p), a); }
  static I Load(const int32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static I LoadColor(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void StoreColor(uint32_t* p, I a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }
  // SSE2 has no gather. The indices, counted in texels, are spilled to an aligned array and the
  // four texels are loaded one by one.
  static I Gather(const uint32_t* texels, I index) {
    alignas(16) int32_t i[4];
    Store(i, index);
    return _mm_set_epi32(int(texels[i[3]]), int(texels[i[2]]), int(texels[i[1]]),
                         int(texels[i[0]]));
  }
  // Loads four 16-bit depths (eight bytes) and zero-extends them by interleaving with zero words.
  static I LoadDepth16(const uint16_t* p) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_setzero_si128());
  }
  // Values 0..65535: biased into signed words for the saturating pack, and back.
  static void StoreDepth16(uint16_t* p, I d) {
    // 65535 - 32768 = 32767 survives the signed pack as 0x7fff, and the xor turns it into 0xffff.
    // 0 becomes -32768, which is 0x8000, and the xor turns it back into 0.
    d = _mm_packs_epi32(_mm_sub_epi32(d, _mm_set1_epi32(32768)), _mm_setzero_si128());
    d = _mm_xor_si128(d, _mm_set1_epi16(-32768));
    // Only the low eight bytes, four depths, are stored.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), d);
  }
};

#include "platform/d3d8/soft/vector_span.h"

// PickFlat, PickTexture and PickPerspective turn run-time flags into one template instance each.
// Each level doubles the choices.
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
      // Untextured spans always use kWrap false, so the wrap flag adds no instances here.
      return PickFlat<DepthT, kPerspective, kNoTexture, false>(flat);
  }
}

template <typename DepthT>
SpanFn PickPerspective(bool perspective, int mode, bool wrap, bool flat) {
  return perspective ? PickTexture<DepthT, true>(mode, wrap, flat)
                     : PickTexture<DepthT, false>(mode, wrap, flat);
}

}  // namespace

// Takes effect at the next PrepareFastSpans. Recipes already prepared keep their r.fast.
void SetFastSpans(bool on) { gFastSpans = on; }

void PrepareFastSpans(PixelRecipe& r) {
  // r.fast is cleared first, so every early return leaves the recipe on the plain span.
  r.fast = false;
  if (!gFastSpans || r.stageCount > 1 || r.writeMask != 0xffffffffu) return;
  if (r.stageCount == 0) {
    // With no stage, both colour and alpha come straight from the diffuse colour.
    r.fastColor = r.fastAlpha = kDiffuse;
  } else {
    const StageRecipe& st = r.stages[0];
    r.fastColor = Classify(st.colorOp, st.colorArg1, st.colorArg2);
    r.fastAlpha =
        st.alphaOp == D3DTOP_DISABLE ? kDiffuse : Classify(st.alphaOp, st.alphaArg1, st.alphaArg2);
    if (r.fastColor == kNone || r.fastAlpha == kNone) return;
    bool wrapU = st.addressU == D3DTADDRESS_WRAP, wrapV = st.addressV == D3DTADDRESS_WRAP;
    bool clampU = st.addressU == D3DTADDRESS_CLAMP, clampV = st.addressV == D3DTADDRESS_CLAMP;
    // With a texture bound, both axes must wrap or both must clamp. Mixed or other address modes
    // fall back. Without a texture, addressing does not matter.
    if (!st.levels.empty() && !((wrapU && wrapV) || (clampU && clampV))) return;
  }
  // Blending off and ONE/ZERO blending both write the source unchanged.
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
  // Set only once the stage and blend state have both been classified.
  r.fast = true;
}

// Whether every pixel centre of an affine triangle maps exactly onto a texel centre (text
// drawn texel for pixel): one texel per pixel along x and y, centres aligned, and values
// small enough for every step of the coordinate arithmetic to be exact.
bool TexelAligned(const Triangle& t, int set, const TextureLevel& lv) {
  const Plane &pu = t.tex[set][0], &pv = t.tex[set][1];
  const float w = float(lv.width), h = float(lv.height);
  // The alignment test assumes affine coordinates and power-of-two sizes.
  if (t.perspective || (lv.width & (lv.width - 1)) || (lv.height & (lv.height - 1))) return false;
  // One texel per pixel means du/dx times width is exactly 1, for example 1/256 for a 256-wide
  // level, with no cross terms.
  if (pu.dx * w != 1.0f || pu.dy != 0.0f || pv.dx != 0.0f || pv.dy * h != 1.0f) return false;
  // The plane at pixel (0,0) gives u = c. Texel centres lie at (i + 0.5)/w, so c*w - 0.5 must be
  // whole. For c = 0.5/256 and w = 256, cu is 0.
  float cu = pu.c * w - 0.5f, cv = pv.c * h - 0.5f;
  return cu == std::floor(cu) && cv == std::floor(cv) && std::fabs(cu) < 65536.0f &&
         std::fabs(cv) < 65536.0f && lv.width <= 16384 && lv.height <= 16384;
}

// Tries the aligned text span first, then the widest vector span available, and finally the scalar
// template spans.
SpanFn FastSpan(const PixelRecipe& r, const Triangle& t, int depthBytes) {
  if (!r.fast) return nullptr;
  int mode = kNoTexture;
  bool wrap = false;
  // The texture is used only when the single stage reads it for colour or alpha.
  bool usesTexture = r.stageCount == 1 && (r.fastColor != kDiffuse || r.fastAlpha != kDiffuse);
  if (usesTexture && !r.stages[0].levels.empty()) {
    const StageRecipe& st = r.stages[0];
    // The triangle's minify flag picks the minification or the magnification filter of stage 0.
    mode = (t.minify[0] ? st.minLinear : st.magLinear) ? kLinear : kPoint;
    // Only U is checked, because PrepareFastSpans has already required V to match.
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
    // The vector spans sample by point only. Wrap needs a power-of-two or small level; clamp needs
    // a small level.
    simdTexture = mode == kPoint && ((wrap && (pow2 || small)) || (clamp && small));
  }
  if (aligned && simdTexture && t.flatColor && !r.depthTest && r.fastBlend != kOtherBlend)
    if (SpanFn text = AlignedTextSpan(r, t)) return text;
  if (r.fastBlend != kOtherBlend && (mode == kNoTexture || simdTexture) &&
      (depthBytes == 2 || depthBytes == 0)) {
    // Bit 4 is perspective, bit 2 textured and bit 1 flat, matching the tables' order. A flat,
    // untextured perspective triangle gives 5.
    int pick = (t.perspective ? 4 : 0) | (mode != kNoTexture ? 2 : 0) | (t.flatColor ? 1 : 0);
    // HexSpan is null without AVX-512. OctSpan is tried next, and QuadSpan, the x86-64 baseline,
    // always answers.
    if (SpanFn widest = HexSpan(depthBytes, pick)) return widest;
    if (SpanFn wide = OctSpan(depthBytes, pick)) return wide;
    return QuadSpan(depthBytes, pick);
  }
  // 32-bit depth and the texture cases the vector spans refuse go to the scalar spans. Any other
  // depth size is treated as no depth.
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
  static constexpr SpanFn kD16[8] = {VectorSpan<Sse2Lanes, uint16_t, false, false, false>,
                                     VectorSpan<Sse2Lanes, uint16_t, false, false, true>,
                                     VectorSpan<Sse2Lanes, uint16_t, false, true, false>,
                                     VectorSpan<Sse2Lanes, uint16_t, false, true, true>,
                                     VectorSpan<Sse2Lanes, uint16_t, true, false, false>,
                                     VectorSpan<Sse2Lanes, uint16_t, true, false, true>,
                                     VectorSpan<Sse2Lanes, uint16_t, true, true, false>,
                                     VectorSpan<Sse2Lanes, uint16_t, true, true, true>};
  static constexpr SpanFn kNoDepth[8] = {VectorSpan<Sse2Lanes, void, false, false, false>,
                                         VectorSpan<Sse2Lanes, void, false, false, true>,
                                         VectorSpan<Sse2Lanes, void, false, true, false>,
                                         VectorSpan<Sse2Lanes, void, false, true, true>,
                                         VectorSpan<Sse2Lanes, void, true, false, false>,
                                         VectorSpan<Sse2Lanes, void, true, false, true>,
                                         VectorSpan<Sse2Lanes, void, true, true, false>,
                                         VectorSpan<Sse2Lanes, void, true, true, true>};
  // Any depthBytes other than 2 takes the no-depth table, and pick must be 0..7.
  return depthBytes == 2 ? kD16[pick] : kNoDepth[pick];
}

}  // namespace zd3d8

// The pixel half of the pipeline: clipping of polygons, the binned frame, and the rows of
// a triangle with the top-left fill rule and the per-pixel tests in their fixed order.
#include "platform/d3d8/raster.h"

#include <algorithm>
#include <cmath>

#include "platform/d3d8/workers.h"

namespace zd3d8 {
namespace {

// ---- Clipping -------------------------------------------------------------------------

// Signed distance of a vertex to clip plane p (inside when >= 0).
float PlaneDistance(const ClipVertex& v, int p, float guard) {
  // The side planes let x and y reach guard times w in either direction, so a polygon is cut only
  // where it leaves that band.
  switch (p) {
    case 0:
      return v.z;  // near: z >= 0
    case 1:
      return v.w - v.z;  // far: z <= w
    case 2:
      return v.x + guard * v.w;  // guard band, left
    case 3:
      return guard * v.w - v.x;  // right
    case 4:
      return v.y + guard * v.w;  // bottom
    default:
      return guard * v.w - v.y;  // top
  }
}

// Every attribute is interpolated linearly in clip space: t = 0 gives a and t = 1 gives b.
// ClipPolygon passes d0 / (d0 - d1), the point where the plane distance crosses zero.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t) {
  ClipVertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.z = a.z + (b.z - a.z) * t;
  r.w = a.w + (b.w - a.w) * t;
  for (int k = 0; k < 4; ++k) r.color[k] = a.color[k] + (b.color[k] - a.color[k]) * t;
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 2; ++k) r.tex[s][k] = a.tex[s][k] + (b.tex[s][k] - a.tex[s][k]) * t;
  return r;
}

// ---- Per-pixel arithmetic -------------------------------------------------------------

// a * b / 255, rounded to nearest, exact for 0..255 inputs.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  // Worked: a = b = 255 gives t = 65153, then 65153 + 254 = 65407, and 65407 >> 8 = 255. With a =
  // 128 and b = 255 it gives 128.
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// In A8R8G8B8, byte 0 is blue, 1 green, 2 red and 3 alpha.
inline uint32_t Byte(uint32_t c, int k) { return (c >> (8 * k)) & 0xffu; }

// Any function not listed, ALWAYS included, passes.
inline bool Compare(uint32_t func, uint32_t value, uint32_t ref) {
  switch (func) {
    case D3DCMP_NEVER:
      return false;
    case D3DCMP_LESS:
      return value < ref;
    case D3DCMP_EQUAL:
      return value == ref;
    case D3DCMP_LESSEQUAL:
      return value <= ref;
    case D3DCMP_GREATER:
      return value > ref;
    case D3DCMP_NOTEQUAL:
      return value != ref;
    case D3DCMP_GREATEREQUAL:
      return value >= ref;
    default:
      return true;
  }
}

// The unsigned comparison rejects negative and too-large indices in one test. With size 4: WRAP
// maps -1 to 3. MIRROR maps -1 to 0, 4 to 3 and 5 to 2. BORDER gives -1, which Texel turns into
// the border colour. Any other mode clamps to the nearest edge.
inline int Address(int i, int size, uint8_t mode) {
  if (unsigned(i) < unsigned(size)) return i;
  switch (mode) {
    case D3DTADDRESS_WRAP: {
      int m = i % size;
      return m < 0 ? m + size : m;
    }
    case D3DTADDRESS_MIRROR: {
      int period = 2 * size;
      int m = i % period;
      if (m < 0) m += period;
      return m < size ? m : period - 1 - m;
    }
    case D3DTADDRESS_BORDER:
      return -1;
    default:
      return i < 0 ? 0 : size - 1;
  }
}

inline float ReduceCoord(float u, uint8_t mode) {
  // Keeps texel indices in int range: a wrapped coordinate only matters modulo 1 (2 when
  // mirrored), a clamped one only inside [0, 1].
  if (mode == D3DTADDRESS_WRAP) return u - std::floor(u);
  // A mirrored coordinate repeats with period 2, so it is reduced into [0, 2).
  if (mode == D3DTADDRESS_MIRROR) return u - 2.0f * std::floor(u * 0.5f);
  // The value is kept outside [0, 1] rather than cut to it. A BORDER coordinate past the edge
  // therefore still lands outside the level and reads the border colour.
  return std::clamp(u, -1.0f, 2.0f);
}

// Texels are stored row by row with lv.width entries per row.
inline uint32_t Texel(const StageRecipe& st, const TextureLevel& lv, int x, int y) {
  int ax = Address(x, lv.width, st.addressU), ay = Address(y, lv.height, st.addressV);
  if (ax < 0 || ay < 0) return st.borderColor;
  return lv.texels[size_t(ay) * lv.width + ax];
}

// Point sampling takes the texel containing the scaled coordinate. Linear sampling first shifts by
// half a texel, so texel centres fall on integers, and uses weights in 1/256 steps. Example: u
// scales to 2.75, shifts to 2.25, giving x = 2 and wx = 64, so the result is three quarters texel
// 2 and one quarter texel 3.
uint32_t Sample(const StageRecipe& st, const TextureLevel& lv, bool linear, float u, float v) {
  u = ReduceCoord(u, st.addressU) * float(lv.width);
  v = ReduceCoord(v, st.addressV) * float(lv.height);
  if (!linear) return Texel(st, lv, int(std::floor(u)), int(std::floor(v)));
  u -= 0.5f;
  v -= 0.5f;
  float fu = std::floor(u), fv = std::floor(v);
  int x = int(fu), y = int(fv);
  uint32_t wx = uint32_t((u - fu) * 256.0f), wy = uint32_t((v - fv) * 256.0f);
  uint32_t c00 = Texel(st, lv, x, y), c10 = Texel(st, lv, x + 1, y);
  uint32_t c01 = Texel(st, lv, x, y + 1), c11 = Texel(st, lv, x + 1, y + 1);
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    uint32_t top = Byte(c00, k) * (256 - wx) + Byte(c10, k) * wx;
    uint32_t bottom = Byte(c01, k) * (256 - wx) + Byte(c11, k) * wx;
    // Both row weights sum to 256, so the total weight is 65536. Adding 32768 before the shift
    // rounds to nearest.
    out |= ((top * (256 - wy) + bottom * wy + 32768) >> 16) << (8 * k);
  }
  return out;
}

// diffuse is the interpolated vertex colour. current is the previous stage's result and starts as
// diffuse. texture is this stage's sample. factor is the recipe's texture factor.
struct StageInputs {
  uint32_t diffuse, current, texture, factor;
};

// COMPLEMENT inverts all four bytes. ALPHAREPLICATE then copies alpha into red, green and blue,
// for example 0x80123456 becomes 0x80808080.
inline uint32_t Argument(uint8_t arg, const StageInputs& in) {
  uint32_t v;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
      v = in.diffuse;
      break;
    case D3DTA_CURRENT:
      v = in.current;
      break;
    case D3DTA_TEXTURE:
      v = in.texture;
      break;
    case D3DTA_TFACTOR:
      v = in.factor;
      break;
    default:
      v = 0;
      break;  // no specular colour or temporary register is kept
  }
  if (arg & D3DTA_COMPLEMENT) v = ~v;
  if (arg & D3DTA_ALPHAREPLICATE) v = (v & 0xff000000u) | ((v >> 24) * 0x010101u);
  return v;
}

// One channel of a texture stage operation. Unknown operations select the first argument.
inline uint32_t Operate(uint8_t op, uint32_t a, uint32_t b, const StageInputs& in) {
  // Each case works on one 0..255 channel, and results are clamped to 255. Example for ADDSIGNED:
  // a = 200 and b = 100 give 172.
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a;
    case D3DTOP_SELECTARG2:
      return b;
    case D3DTOP_MODULATE:
      return Mul255(a, b);
    case D3DTOP_MODULATE2X:
      return std::min(255u, 2 * Mul255(a, b));
    case D3DTOP_MODULATE4X:
      return std::min(255u, 4 * Mul255(a, b));
    case D3DTOP_ADD:
      return std::min(255u, a + b);
    case D3DTOP_ADDSIGNED:
      return uint32_t(std::clamp(int(a + b) - 128, 0, 255));
    case D3DTOP_ADDSIGNED2X:
      return uint32_t(std::clamp(2 * (int(a + b) - 128), 0, 255));
    case D3DTOP_SUBTRACT:
      return a > b ? a - b : 0;
    case D3DTOP_ADDSMOOTH:
      return std::min(255u, a + b - Mul255(a, b));
    case D3DTOP_BLENDDIFFUSEALPHA: {
      uint32_t f = in.diffuse >> 24;
      return Mul255(a, f) + Mul255(b, 255 - f);
    }
    case D3DTOP_BLENDTEXTUREALPHA: {
      uint32_t f = in.texture >> 24;
      return Mul255(a, f) + Mul255(b, 255 - f);
    }
    case D3DTOP_BLENDFACTORALPHA: {
      uint32_t f = in.factor >> 24;
      return Mul255(a, f) + Mul255(b, 255 - f);
    }
    case D3DTOP_BLENDCURRENTALPHA: {
      uint32_t f = in.current >> 24;
      return Mul255(a, f) + Mul255(b, 255 - f);
    }
    default:
      return a;
  }
}

// Returns the weight for channel k in 0..255. SRCALPHASAT uses min(source alpha, 255 - dest alpha)
// for colour and one for alpha. The BOTH modes set both weights from the source alpha, whatever
// the other mode is. An unknown mode weighs the source by one and the destination by zero.
inline uint32_t BlendFactor(uint8_t mode, uint32_t src, uint32_t dst, int k, bool source) {
  uint32_t as = src >> 24, ad = dst >> 24;
  switch (mode) {
    case D3DBLEND_ZERO:
      return 0;
    case D3DBLEND_ONE:
      return 255;
    case D3DBLEND_SRCCOLOR:
      return Byte(src, k);
    case D3DBLEND_INVSRCCOLOR:
      return 255 - Byte(src, k);
    case D3DBLEND_SRCALPHA:
      return as;
    case D3DBLEND_INVSRCALPHA:
      return 255 - as;
    case D3DBLEND_DESTALPHA:
      return ad;
    case D3DBLEND_INVDESTALPHA:
      return 255 - ad;
    case D3DBLEND_DESTCOLOR:
      return Byte(dst, k);
    case D3DBLEND_INVDESTCOLOR:
      return 255 - Byte(dst, k);
    case D3DBLEND_SRCALPHASAT:
      return k == 3 ? 255 : std::min(as, 255 - ad);
    case D3DBLEND_BOTHSRCALPHA:
      return source ? as : 255 - as;
    case D3DBLEND_BOTHINVSRCALPHA:
      return source ? 255 - as : as;
    default:
      return source ? 255 : 0;
  }
}

// MIN and MAX compare raw channels and ignore the blend factors. Worked example for ADD with s =
// 200, sf = 128, d = 100 and df = 127: 25600 + 12700 + 127 = 38427, and 38427 / 255 = 150.
uint32_t Blend(const PixelRecipe& r, uint32_t src, uint32_t dst) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    uint32_t s = Byte(src, k), d = Byte(dst, k);
    uint32_t c;
    if (r.blendOp == D3DBLENDOP_MIN) {
      c = std::min(s, d);
    } else if (r.blendOp == D3DBLENDOP_MAX) {
      c = std::max(s, d);
    } else {
      uint32_t sf = BlendFactor(r.srcBlend, src, dst, k, true);
      uint32_t df = BlendFactor(r.destBlend, src, dst, k, false);
      // The sum of the weighted terms over 255, rounded to nearest, then clamped.
      int st = int(s * sf), dt = int(d * df), sum;
      if (r.blendOp == D3DBLENDOP_SUBTRACT)
        sum = st - dt;
      else if (r.blendOp == D3DBLENDOP_REVSUBTRACT)
        sum = dt - st;
      else
        sum = st + dt;
      c = uint32_t(std::clamp((sum + 127) / 255, 0, 255));
    }
    out |= c << (8 * k);
  }
  return out;
}

// Rounds to nearest and saturates, so 254.6 gives 255 and -3 gives 0.
inline uint32_t ToByte(float v) {
  v += 0.5f;
  return v <= 0.0f ? 0u : (v >= 255.0f ? 255u : uint32_t(v));
}

// Texture stages: the pixel's colour from its diffuse colour and its texture samples.
inline uint32_t RunStages(const PixelRecipe& r, const Triangle& t, uint32_t diffuse,
                          const float uv[2][2]) {
  // Colour bytes run colorOp and alpha runs alphaOp separately. A disabled alpha op carries the
  // previous alpha forward. Each stage's output becomes current for the next stage.
  StageInputs in{diffuse, diffuse, 0xffffffffu, r.textureFactor};
  for (int s = 0; s < r.stageCount; ++s) {
    const StageRecipe& st = r.stages[s];
    if (!st.levels.empty()) {
      // The mip level and the min or mag choice come from the triangle, not the pixel, so a
      // triangle samples one level per stage.
      const TextureLevel& lv = st.levels[t.level[s]];
      bool linear = t.minify[s] ? st.minLinear : st.magLinear;
      in.texture = Sample(st, lv, linear, uv[st.texCoord][0], uv[st.texCoord][1]);
    } else {
      in.texture = 0xffffffffu;  // a stage without a texture reads opaque white
    }
    uint32_t a1 = Argument(st.colorArg1, in), a2 = Argument(st.colorArg2, in);
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) out |= Operate(st.colorOp, Byte(a1, k), Byte(a2, k), in) << (8 * k);
    uint32_t alpha = in.current >> 24;
    if (st.alphaOp != D3DTOP_DISABLE) {
      uint32_t b1 = Argument(st.alphaArg1, in) >> 24, b2 = Argument(st.alphaArg2, in) >> 24;
      alpha = Operate(st.alphaOp, b1, b2, in);
    }
    in.current = out | (alpha << 24);
  }
  return in.current;
}

// One instantiation per depth type (void when the target has no depth) and per perspective mode,
// so neither choice is tested inside the pixel loop.
template <typename DepthT, bool kPerspective>
void Span(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int y, int x0,
          int x1) {
  const float fx = float(x0), fy = float(y);
  // Plane values at the span's first pixel. Each one then advances by its dx per pixel.
  float z = t.z.At(fx, fy), q = t.q.At(fx, fy);
  float col[4], tex[2][2];
  for (int k = 0; k < 4; ++k) col[k] = t.color[k].At(fx, fy);
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 2; ++k) tex[s][k] = t.tex[s][k].At(fx, fy);
  uint32_t* color = target.color + size_t(y) * target.colorPitch;
  DepthT* depth = nullptr;
  if constexpr (!std::is_void_v<DepthT>)
    depth = static_cast<DepthT*>(target.depth) + size_t(y) * target.depthPitch;
  // For a target without alpha, the destination alpha reads as opaque and is stored as 0xff. The
  // mask also drops alpha, so writeMask cannot change it.
  const uint32_t forcedAlpha = target.colorHasAlpha ? 0u : 0xff000000u;
  const uint32_t mask = target.colorHasAlpha ? r.writeMask : (r.writeMask & 0x00ffffffu);

  for (int x = x0; x < x1; ++x, z += t.z.dx, q += t.q.dx) {
    float pc[4], ptex[2][2];
    // Per pixel, in this order: depth test, texture stages, alpha test, depth write,
    // blend, write. Testing depth first only skips work: a pixel failing it is discarded
    // whatever the alpha test says.
    uint32_t zq = 0;
    if constexpr (!std::is_void_v<DepthT>) {
      if (r.depthTest) {
        zq = QuantiseDepth(z, sizeof(DepthT));
        // A failed test jumps to next, where the interpolants still advance.
        if (!Compare(r.depthFunc, zq, depth[x])) goto next;
      }
    }
    {
      // With perspective, the stepped attributes are divided by the interpolated q at each pixel.
      // Without it they are used as stepped.
      float w = kPerspective ? 1.0f / q : 1.0f;
      for (int k = 0; k < 4; ++k) pc[k] = col[k] * w;
      for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k) ptex[s][k] = tex[s][k] * w;
      uint32_t diffuse =
          ToByte(pc[0]) | (ToByte(pc[1]) << 8) | (ToByte(pc[2]) << 16) | (ToByte(pc[3]) << 24);
      uint32_t src = r.stageCount ? RunStages(r, t, diffuse, ptex) : diffuse;
      // A pixel failing the alpha test writes neither depth nor colour.
      if (r.alphaTest && !Compare(r.alphaFunc, src >> 24, r.alphaRef)) goto next;
      if constexpr (!std::is_void_v<DepthT>)
        if (r.depthWrite) depth[x] = DepthT(zq);
      uint32_t dst = color[x] | forcedAlpha;
      uint32_t out = r.blend ? Blend(r, src, dst) : src;
      // Channels outside the mask keep the destination's value.
      color[x] = ((dst & ~mask) | (out & mask)) | forcedAlpha;
    }
  // The attributes must advance even for discarded pixels, or later pixels would read stale
  // values. z and q advance in the loop header.
  next:
    for (int k = 0; k < 4; ++k) col[k] += t.color[k].dx;
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 2; ++k) tex[s][k] += t.tex[s][k].dx;
  }
}

// Crossing of the edge from corner a to corner b (a above b) with row y.
inline double EdgeX(const Triangle& t, int a, int b, double y) {
  // Computed in double so long edges keep their precision at far rows.
  return t.x[a] + (y - t.y[a]) * (double(t.x[b]) - t.x[a]) / (double(t.y[b]) - t.y[a]);
}

}  // namespace

// Maps (0, 1) onto the full integer range. NaN and values at or below 0 give 0, since !(z > 0)
// also catches NaN. Example for 16 bits: 0.5 gives 32767.5 + 0.5, which truncates to 32768. The
// 32-bit case uses double because a float cannot hold 4294967295 exactly.
uint32_t QuantiseDepth(float z, int depthBytes) {
  if (!(z > 0.0f)) return 0;
  if (z >= 1.0f) return depthBytes == 2 ? 0xffffu : 0xffffffffu;
  if (depthBytes == 2) return uint32_t(z * 65535.0f + 0.5f);
  return uint32_t(double(z) * 4294967295.0 + 0.5);
}

// Clips against the six planes in turn, alternating between two 12-entry arrays, and leaves planes
// untouched when every vertex is inside. A convex polygon gains at most one vertex per plane, so a
// triangle ends with at most 9 vertices. The input must hold at most 12 vertices.
int ClipPolygon(std::span<const ClipVertex> in, std::span<ClipVertex> out, float guard) {
  ClipVertex a[12], b[12];
  int n = int(in.size());
  std::copy(in.begin(), in.end(), a);
  ClipVertex* cur = a;
  ClipVertex* next = b;
  for (int p = 0; p < 6; ++p) {
    bool allInside = true;
    for (int i = 0; i < n; ++i) allInside &= PlaneDistance(cur[i], p, guard) >= 0.0f;
    if (allInside) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const ClipVertex& v0 = cur[i];
      const ClipVertex& v1 = cur[(i + 1) % n];
      float d0 = PlaneDistance(v0, p, guard), d1 = PlaneDistance(v1, p, guard);
      if (d0 >= 0.0f) next[m++] = v0;
      // An inside vertex is kept before the crossing point of its edge, so the winding order is
      // preserved.
      if ((d0 >= 0.0f) != (d1 >= 0.0f) && m < 12) next[m++] = Lerp(v0, v1, d0 / (d0 - d1));
    }
    std::swap(cur, next);
    n = m;
    // Fewer than three vertices means the polygon lies outside the volume.
    if (n < 3) return 0;
  }
  // Not a number anywhere means nothing sensible to draw.
  for (int i = 0; i < n; ++i)
    if (!(std::isfinite(cur[i].x) && std::isfinite(cur[i].y) && std::isfinite(cur[i].z) &&
          cur[i].w > 0.0f))
      return 0;
  // The output is cut to the capacity of out.
  n = std::min(n, int(out.size()));
  std::copy(cur, cur + n, out.begin());
  return n;
}

// Corners are ordered top to bottom. Edge 0-2 spans every row, and the other side switches from
// edge 0-1 to edge 1-2 at y[1]. Rows sample at integer y, and the columns run from ceil of the
// left crossing up to, but not including, ceil of the right one. Crossings at 2.0 and 5.0 fill x =
// 2..4, and crossings at 2.3 and 5.7 fill x = 3..5.
void RasteriseRows(const Triangle& t, const PixelRecipe& r, const RenderTarget& target,
                   int rowBegin, int rowEnd) {
  int left = std::max(t.clipLeft, 0), right = std::min(t.clipRight, target.width);
  rowEnd = std::min(rowEnd, target.height);
  for (int y = std::max(rowBegin, 0); y < rowEnd; ++y) {
    double yc = y;
    double xl = EdgeX(t, 0, 2, yc);
    double xs = yc < t.y[1] ? EdgeX(t, 0, 1, yc) : EdgeX(t, 1, 2, yc);
    // Pixel centres on or right of the left edge and left of the right edge are inside.
    double l = std::ceil(std::min(xl, xs)), rr = std::ceil(std::max(xl, xs));
    int x0 = int(std::max(l, double(left))), x1 = int(std::min(rr, double(right)));
    if (x0 >= x1) continue;
    bool p = t.perspective;
    // Any depth size other than 2 or 4 draws without a depth test or depth write.
    switch (target.depthBytes) {
      case 2:
        p ? Span<uint16_t, true>(t, r, target, y, x0, x1)
          : Span<uint16_t, false>(t, r, target, y, x0, x1);
        break;
      case 4:
        p ? Span<uint32_t, true>(t, r, target, y, x0, x1)
          : Span<uint32_t, false>(t, r, target, y, x0, x1);
        break;
      default:
        p ? Span<void, true>(t, r, target, y, x0, x1) : Span<void, false>(t, r, target, y, x0, x1);
        break;
    }
  }
}

// ---- The binned frame -------------------------------------------------------------------

void Frame::Reset(const RenderTarget& target) {
  target_ = target;
  // One band per kBandRows rows, rounding up so a partial last band still exists.
  bands_.assign(size_t((target.height + kBandRows - 1) / kBandRows), {});
  recipes_.clear();
  triangles_.clear();
}

// The returned index is what Triangle.recipe refers to. It stays valid until Flush or Reset clears
// the list.
uint32_t Frame::AddRecipe(PixelRecipe&& recipe) {
  recipes_.push_back(std::move(recipe));
  return uint32_t(recipes_.size() - 1);
}

// Stores the triangle once and adds its index to each band its row range [rowBegin, rowEnd)
// touches. A triangle touching no band is dropped. Within a band, indices keep submission order.
void Frame::AddTriangle(const Triangle& t) {
  int first = std::max(t.rowBegin, 0) / kBandRows;
  int last = std::min((t.rowEnd - 1) / kBandRows, int(bands_.size()) - 1);
  if (first > last) return;
  uint32_t index = uint32_t(triangles_.size());
  triangles_.push_back(t);
  for (int b = first; b <= last; ++b) bands_[b].push_back(index);
}

// A band draws only its own rows, so different bands never write the same pixel. Within a band,
// triangles run in submission order, which preserves draw order for each pixel.
void Frame::RunBand(int band) {
  int top = band * kBandRows, bottom = top + kBandRows;
  for (uint32_t i : bands_[band]) {
    const Triangle& t = triangles_[i];
    RasteriseRows(t, recipes_[t.recipe], target_, std::max(t.rowBegin, top),
                  std::min(t.rowEnd, bottom));
  }
}

void Frame::Flush(WorkerPool& pool) {
  // Nothing is handed to the pool when no triangle was added since the last flush.
  if (!triangles_.empty()) pool.Run(int(bands_.size()), [this](int band) { RunBand(band); });
  for (auto& b : bands_) b.clear();
  recipes_.clear();
  triangles_.clear();
}

}  // namespace zd3d8

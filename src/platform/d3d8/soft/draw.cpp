// Drawing: the vertex half of the pipeline. Fetches vertices of a flexible vertex format,
// transforms and lights them, assembles triangles, clips, projects to the viewport, culls
// and sets up each triangle for the rasteriser, which runs when the back-end flushes.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/d3d8/soft/pixel_ops.h"
#include "platform/d3d8/soft/soft_backend.h"

namespace zd3d8 {
namespace {

float ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Vec3 {
  float x, y, z;
};

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  return r;
}

// The matrix that carries normals: the inverse transpose of the world's 3 x 3 part, as
// its cofactors over the determinant (rows multiplied on the left).
void NormalMatrix(const D3DMATRIX& w, float n[3][3]) {
  float a = w._11, b = w._12, c = w._13, d = w._21, e = w._22, f = w._23, g = w._31, h = w._32,
        i = w._33;
  float cof[3][3] = {{e * i - f * h, f * g - d * i, d * h - e * g},
                     {c * h - b * i, a * i - c * g, b * g - a * h},
                     {b * f - c * e, c * d - a * f, a * e - b * d}};
  float det = a * cof[0][0] + b * cof[0][1] + c * cof[0][2];
  float inv = std::fabs(det) > 1e-30f ? 1.0f / det : 0.0f;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) n[r][k] = cof[r][k] * inv;
}

struct ColorF {
  float r, g, b, a;
};

// byte / 255 for every byte, as a table (the same quotients, without the divisions).
struct ByteFractions {
  float of[256];
  ByteFractions() {
    for (int i = 0; i < 256; ++i) of[i] = float(i) / 255.0f;
  }
};
const ByteFractions kByteFractions;

ColorF FromD3DColor(uint32_t c) {
  const float* f = kByteFractions.of;
  return {f[(c >> 16) & 255], f[(c >> 8) & 255], f[c & 255], f[c >> 24]};
}

ColorF FromValue(const D3DCOLORVALUE& v) { return {v.r, v.g, v.b, v.a}; }

// Lights as the vertex stage uses them: directions toward the light, in world space.
struct ActiveLight {
  D3DLIGHTTYPE type;
  ColorF diffuse, ambient;
  Vec3 toLight;  // directional
  Vec3 position;
  float range, a0, a1, a2;
};

struct VertexStage {
  D3DMATRIX worldViewProj;
  D3DMATRIX world;
  float normal[3][3];
  bool lighting;
  std::vector<ActiveLight> lights;
  ColorF ambient;  // D3DRS_AMBIENT
  D3DMATERIAL8 material;
  bool colorVertex;
  DWORD diffuseSource, ambientSource, emissiveSource;
  int texSet[2];  // coordinate set read by stage 0 and 1
};

ColorF PickSource(DWORD source, const ColorF& materialColor, bool hasDiffuse, const ColorF& diffuse,
                  bool hasSpecular, const ColorF& specular, bool colorVertex) {
  if (colorVertex && source == D3DMCS_COLOR1 && hasDiffuse) return diffuse;
  if (colorVertex && source == D3DMCS_COLOR2 && hasSpecular) return specular;
  return materialColor;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void FetchAndTransform(const VertexStage& vs, const VertexLayout& l, const uint8_t* v,
                       ClipVertex& out) {
  float x = ReadFloat(v), y = ReadFloat(v + 4), z = ReadFloat(v + 8);
  bool hasDiffuse = l.diffuse >= 0, hasSpecular = l.specular >= 0;
  ColorF diffuse = hasDiffuse ? FromD3DColor(ReadU32(v + l.diffuse)) : ColorF{1, 1, 1, 1};
  ColorF specular = hasSpecular ? FromD3DColor(ReadU32(v + l.specular)) : ColorF{0, 0, 0, 0};
  if (l.pretransformed) {
    float rhw = ReadFloat(v + 12);
    out.x = x;
    out.y = y;
    out.z = z;
    out.w = rhw;  // kept as rhw: the projection stage does not run for these
  } else {
    const D3DMATRIX& m = vs.worldViewProj;
    out.x = x * m._11 + y * m._21 + z * m._31 + m._41;
    out.y = x * m._12 + y * m._22 + z * m._32 + m._42;
    out.z = x * m._13 + y * m._23 + z * m._33 + m._43;
    out.w = x * m._14 + y * m._24 + z * m._34 + m._44;
  }
  ColorF color = diffuse;
  if (!l.pretransformed && vs.lighting) {
    const D3DMATERIAL8& mat = vs.material;
    ColorF md = PickSource(vs.diffuseSource, FromValue(mat.Diffuse), hasDiffuse, diffuse,
                           hasSpecular, specular, vs.colorVertex);
    ColorF ma = PickSource(vs.ambientSource, FromValue(mat.Ambient), hasDiffuse, diffuse,
                           hasSpecular, specular, vs.colorVertex);
    ColorF me = PickSource(vs.emissiveSource, FromValue(mat.Emissive), hasDiffuse, diffuse,
                           hasSpecular, specular, vs.colorVertex);
    ColorF amb = vs.ambient, dif = {0, 0, 0, 0};
    Vec3 n = {0, 0, 0};
    if (l.normal >= 0) {
      float nx = ReadFloat(v + l.normal), ny = ReadFloat(v + l.normal + 4),
            nz = ReadFloat(v + l.normal + 8);
      n = {nx * vs.normal[0][0] + ny * vs.normal[1][0] + nz * vs.normal[2][0],
           nx * vs.normal[0][1] + ny * vs.normal[1][1] + nz * vs.normal[2][1],
           nx * vs.normal[0][2] + ny * vs.normal[1][2] + nz * vs.normal[2][2]};
    }
    const D3DMATRIX& w = vs.world;
    Vec3 pw = {x * w._11 + y * w._21 + z * w._31 + w._41, x * w._12 + y * w._22 + z * w._32 + w._42,
               x * w._13 + y * w._23 + z * w._33 + w._43};
    for (const ActiveLight& light : vs.lights) {
      Vec3 L = light.toLight;
      float atten = 1.0f;
      if (light.type != D3DLIGHT_DIRECTIONAL) {
        Vec3 d = {light.position.x - pw.x, light.position.y - pw.y, light.position.z - pw.z};
        float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (dist > light.range) continue;
        float denom = light.a0 + light.a1 * dist + light.a2 * dist * dist;
        atten = denom > 0.0f ? 1.0f / denom : 1.0f;
        L = dist > 0.0f ? Vec3{d.x / dist, d.y / dist, d.z / dist} : Vec3{0, 0, 0};
      }
      amb.r += light.ambient.r * atten;
      amb.g += light.ambient.g * atten;
      amb.b += light.ambient.b * atten;
      if (l.normal < 0) continue;  // without a normal there is no diffuse light
      float ndotl = n.x * L.x + n.y * L.y + n.z * L.z;
      if (ndotl <= 0.0f) continue;
      dif.r += light.diffuse.r * ndotl * atten;
      dif.g += light.diffuse.g * ndotl * atten;
      dif.b += light.diffuse.b * ndotl * atten;
    }
    color.r = Clamp01(me.r + ma.r * amb.r + md.r * dif.r);
    color.g = Clamp01(me.g + ma.g * amb.g + md.g * dif.g);
    color.b = Clamp01(me.b + ma.b * amb.b + md.b * dif.b);
    color.a = Clamp01(md.a);
  }
  out.color[0] = color.b * 255.0f;
  out.color[1] = color.g * 255.0f;
  out.color[2] = color.r * 255.0f;
  out.color[3] = color.a * 255.0f;
  for (int s = 0; s < 2; ++s) {
    int set = vs.texSet[s];
    if (set < l.texCount) {
      const uint8_t* t = v + l.tex[set];
      out.tex[s][0] = ReadFloat(t);
      out.tex[s][1] = l.texDims[set] > 1 ? ReadFloat(t + 4) : 0.0f;
    } else {
      out.tex[s][0] = out.tex[s][1] = 0.0f;
    }
  }
}

// Whether n bytes are the same (memcmp's 0), compared eight at a time.
inline bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A projected vertex: screen position, depth, q = 1/w, attributes.
struct ScreenVertex {
  float x, y, z, q;
  float color[4];
  float tex[2][2];
};

bool Finite(float v) { return std::isfinite(v); }

struct Viewport {
  float x, y, w, h, minZ, maxZ;
};

ScreenVertex Project(const ClipVertex& c, const Viewport& vp, bool pretransformed) {
  ScreenVertex s;
  if (pretransformed) {
    s.x = c.x;
    s.y = c.y;
    s.z = c.z;
    s.q = c.w;
  } else {
    float q = 1.0f / c.w;
    s.x = vp.x + (1.0f + c.x * q) * vp.w * 0.5f;
    s.y = vp.y + (1.0f - c.y * q) * vp.h * 0.5f;
    s.z = vp.minZ + c.z * q * (vp.maxZ - vp.minZ);
    s.q = q;
  }
  std::copy_n(c.color, 4, s.color);
  std::memcpy(s.tex, c.tex, sizeof s.tex);
  return s;
}

// The nearest integer, ties to even: std::nearbyint in the default rounding mode (which
// nothing changes), without the library call. Floats from 2^23 up are integers already.
inline float RoundToEven(float v) {
  const float a = std::fabs(v);
  if (!(a < 8388608.0f)) return v;
  return std::copysign((a + 8388608.0f) - 8388608.0f, v);
}

// Sub-pixel precision of vertex positions: 1/16 pixel, so shared edges meet exactly.
float Snap(float v) { return RoundToEven(v * 16.0f) * (1.0f / 16.0f); }

Plane MakePlane(const double x[3], const double y[3], const double a[3], double invDet) {
  if (a[0] == a[1] && a[1] == a[2]) return {float(a[0]), 0.0f, 0.0f};
  double dx = ((a[1] - a[0]) * (y[2] - y[0]) - (a[2] - a[0]) * (y[1] - y[0])) * invDet;
  double dy = ((a[2] - a[0]) * (x[1] - x[0]) - (a[1] - a[0]) * (x[2] - x[0])) * invDet;
  return {float(a[0] - dx * x[0] - dy * y[0]), float(dx), float(dy)};
}

struct Scissor {
  int left, top, right, bottom;
};

// Mip level and minification of one stage for a triangle, from the ratio of its texel area
// to its pixel area (one level for the whole triangle).
void ChooseLevel(const StageRecipe& st, const ScreenVertex* v[3], double pixelArea, uint8_t& level,
                 uint8_t& minify) {
  level = 0;
  minify = 0;
  if (st.levels.empty()) return;
  int s = st.texCoord;
  double du1 = v[1]->tex[s][0] - v[0]->tex[s][0], dv1 = v[1]->tex[s][1] - v[0]->tex[s][1];
  double du2 = v[2]->tex[s][0] - v[0]->tex[s][0], dv2 = v[2]->tex[s][1] - v[0]->tex[s][1];
  double texelArea = std::fabs(du1 * dv2 - du2 * dv1) * st.levels[0].width * st.levels[0].height;
  double ratio = texelArea / pixelArea;
  // The level of detail, half the logarithm of the ratio, is positive exactly when the
  // ratio exceeds 1; it is needed only to pick a mip level.
  minify = ratio > 1.0;
  if (st.mipFilter == D3DTEXF_NONE || !minify) return;
  double lod = 0.5 * std::log2(ratio);
  int l = int(std::floor(lod + 0.5));
  level = uint8_t(std::clamp(l, 0, int(st.levels.size()) - 1));
}

// Alpha tiles are this many texels a side.
constexpr int kAlphaTile = 8;

// The texel columns (or rows) a triangle can sample along one axis: those of its corners'
// coordinates, one more each side for filtering and one for rounding, wrapped or clamped
// as the address mode says, as at most two ranges [first, last]. False where they cannot
// be told (the whole axis, other address modes, coordinates far out).
bool TexelSpan(double lo, double hi, int size, uint8_t address, int range[2][2], int& ranges) {
  // Far out, the spans' float arithmetic may stray by more than the margin.
  const double a = lo * size, b = hi * size;
  if (!(a >= -65536.0 && b <= 65536.0)) return false;
  int first = int(std::floor(a)) - 2, last = int(std::floor(b)) + 2;
  ranges = 1;
  if (address == D3DTADDRESS_CLAMP) {
    range[0][0] = AddressClamp()(first, size);
    range[0][1] = AddressClamp()(last, size);
    return true;
  }
  if (address != D3DTADDRESS_WRAP || last - first + 1 >= size) return false;
  first = AddressWrap()(first, size);
  last = AddressWrap()(last, size);
  range[0][0] = first;
  range[0][1] = first <= last ? last : size - 1;
  if (first > last) {
    range[1][0] = 0;
    range[1][1] = last;
    ranges = 2;
  }
  return true;
}

// Whether the recipe's alpha test fails at every pixel of the triangle, which then draws
// nothing: every texel it can sample, on the level it samples, lies in tiles whose largest
// alpha fails.
bool AlphaFailsThroughout(const PixelRecipe& r, const ScreenVertex* v[3], uint8_t level) {
  const StageRecipe& st = r.stages[0];
  if (!st.alphaTiles || st.mipFilter == D3DTEXF_LINEAR) return false;
  const TextureLevel& lv = st.levels[level];
  const AlphaTiles::Level& tiles = st.alphaTiles->levels[level];
  const int pass = AlphaPassesFrom(r);
  if (tiles.least >= pass) return false;
  const int set = st.texCoord;
  int columns[2][2], rows[2][2], columnRanges = 0, rowRanges = 0;
  const double u[3] = {v[0]->tex[set][0], v[1]->tex[set][0], v[2]->tex[set][0]};
  const double w[3] = {v[0]->tex[set][1], v[1]->tex[set][1], v[2]->tex[set][1]};
  if (!TexelSpan(std::min({u[0], u[1], u[2]}), std::max({u[0], u[1], u[2]}), lv.width, st.addressU,
                 columns, columnRanges) ||
      !TexelSpan(std::min({w[0], w[1], w[2]}), std::max({w[0], w[1], w[2]}), lv.height, st.addressV,
                 rows, rowRanges))
    return false;
  for (int rr = 0; rr < rowRanges; ++rr)
    for (int ty = rows[rr][0] / kAlphaTile; ty <= rows[rr][1] / kAlphaTile; ++ty)
      for (int cr = 0; cr < columnRanges; ++cr)
        for (int tx = columns[cr][0] / kAlphaTile; tx <= columns[cr][1] / kAlphaTile; ++tx)
          if (tiles.most[size_t(ty) * size_t(tiles.across) + size_t(tx)] >= pass) return false;
  return true;
}

// Sets up one triangle for the rasteriser; false when it covers no pixel.
bool SetUpTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                   const PixelRecipe& recipe, uint32_t recipeIndex, const Scissor& sc,
                   Triangle& t) {
  const ScreenVertex* v[3] = {&a, &b, &c};
  double x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = Snap(v[i]->x);
    y[i] = Snap(v[i]->y);
  }
  double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  // A corner too far out to snap (beyond the float range once scaled) makes the area
  // infinite or not a number: nothing sensible to draw.
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double invDet = 1.0 / det;
  double top = std::min({y[0], y[1], y[2]}), bottom = std::max({y[0], y[1], y[2]});
  double rb = std::max(std::ceil(top), double(sc.top));
  double re = std::min(std::ceil(bottom), double(sc.bottom));
  if (rb >= re) return false;
  t.rowBegin = int(rb);
  t.rowEnd = int(re);
  t.clipLeft = sc.left;
  t.clipRight = sc.right;
  if (std::min({x[0], x[1], x[2]}) >= sc.right || std::max({x[0], x[1], x[2]}) <= sc.left)
    return false;

  t.perspective = !(a.q == b.q && b.q == c.q);
  double qa[3] = {a.q, b.q, c.q};
  double scale[3];
  for (int i = 0; i < 3; ++i) scale[i] = t.perspective ? qa[i] : 1.0;
  double z[3] = {a.z, b.z, c.z};
  t.z = MakePlane(x, y, z, invDet);
  double one[3] = {1.0, 1.0, 1.0};
  t.q = t.perspective ? MakePlane(x, y, qa, invDet) : MakePlane(x, y, one, invDet);
  for (int k = 0; k < 4; ++k) {
    double val[3];
    for (int i = 0; i < 3; ++i) val[i] = v[i]->color[k] * scale[i];
    t.color[k] = MakePlane(x, y, val, invDet);
  }
  // Stage s samples coordinate set s; a set that no stage samples is left flat.
  for (int s = 0; s < 2; ++s) {
    const bool sampled = s < recipe.stageCount && !recipe.stages[s].levels.empty();
    for (int k = 0; k < 2; ++k) {
      double val[3];
      for (int i = 0; i < 3; ++i) val[i] = v[i]->tex[s][k] * scale[i];
      t.tex[s][k] = sampled ? MakePlane(x, y, val, invDet) : Plane{0.0f, 0.0f, 0.0f};
    }
  }
  for (int s = 0; s < 2; ++s)
    ChooseLevel(recipe.stages[s], v, std::fabs(det), t.level[s], t.minify[s]);
  if (AlphaFailsThroughout(recipe, v, t.level[0])) return false;

  // Edges need the corners in one fixed order, so that two triangles sharing an edge
  // compute exactly the same crossings of it.
  // No two corners are equal (the area is not 0), so three exchanges give the one order.
  auto before = [&](int i, int j) { return y[i] < y[j] || (y[i] == y[j] && x[i] < x[j]); };
  int order[3] = {0, 1, 2};
  if (before(order[1], order[0])) std::swap(order[0], order[1]);
  if (before(order[2], order[1])) std::swap(order[1], order[2]);
  if (before(order[1], order[0])) std::swap(order[0], order[1]);
  for (int i = 0; i < 3; ++i) {
    t.x[i] = float(x[order[i]]);
    t.y[i] = float(y[order[i]]);
  }
  t.flatColor =
      std::equal(a.color, a.color + 4, b.color) && std::equal(a.color, a.color + 4, c.color);
  t.color32 = 0;
  if (t.flatColor)
    for (int k = 0; k < 4; ++k) {
      float v = a.color[k] + 0.5f;
      uint32_t byte = v <= 0.0f ? 0u : (v >= 255.0f ? 255u : uint32_t(v));
      t.color32 |= byte << (8 * k);
    }
  t.recipe = recipeIndex;
  t.span = nullptr;
  t.rows = nullptr;
  t.rect = false;
  return true;
}

// Two set-up triangles that are the halves of one axis-aligned rectangle and carry the same
// values over it (a quad drawn as two triangles: sprites, text) become one rectangle. The
// rows of the two halves meet on the diagonal, whose crossings both compute alike, so the
// rectangle covers the same pixels with the same values.
bool MergeRectangle(const Triangle& a, const Triangle& b, Triangle& out) {
  if (a.rowBegin != b.rowBegin || a.rowEnd != b.rowEnd || a.perspective != b.perspective ||
      a.flatColor != b.flatColor || a.color32 != b.color32 || a.recipe != b.recipe ||
      std::memcmp(a.level, b.level, sizeof a.level) != 0 ||
      std::memcmp(a.minify, b.minify, sizeof a.minify) != 0 ||
      std::memcmp(&a.z, &b.z, sizeof(Plane) * 2) != 0 ||
      std::memcmp(a.color, b.color, sizeof a.color) != 0 ||
      std::memcmp(a.tex, b.tex, sizeof a.tex) != 0)
    return false;
  // Corners sorted by (y, x): each half has two on one row and one on the other, all on
  // the rectangle's two columns, and the halves miss different corners.
  const float left = std::min({a.x[0], a.x[1], a.x[2]});
  const float right = std::max({a.x[0], a.x[1], a.x[2]});
  const float top = a.y[0], bottom = a.y[2];
  if (!(left < right) || !(top < bottom)) return false;
  auto corners = [&](const Triangle& t) {
    int mask = 0;
    for (int i = 0; i < 3; ++i) {
      const bool onColumn = t.x[i] == left || t.x[i] == right;
      const bool onRow = t.y[i] == top || t.y[i] == bottom;
      if (!onColumn || !onRow) return -1;
      mask |= 1 << ((t.y[i] == bottom ? 2 : 0) + (t.x[i] == right ? 1 : 0));
    }
    return mask;
  };
  const int ca = corners(a), cb = corners(b);
  if (ca < 0 || cb < 0 || __builtin_popcount(unsigned(ca)) != 3 ||
      __builtin_popcount(unsigned(cb)) != 3 || (ca | cb) != 15 || ca == cb)
    return false;
  out = a;
  out.rect = true;
  out.x[0] = left;
  out.x[1] = out.x[2] = right;
  out.y[0] = top;
  out.y[1] = out.y[2] = bottom;
  return true;
}

// Set-up triangles go to the frame as they come, except the two of a two-triangle draw,
// which are held back to be queued as one rectangle when they form one.
class TriangleQueue {
 public:
  TriangleQueue(Frame& frame, bool holdPair) : frame_(frame), holding_(holdPair) {}
  // The slot the next triangle is set up in.
  Triangle& Next() { return held_[count_]; }
  // Queues the triangle just set up in Next().
  void Push() {
    if (holding_ && count_ < 2) {
      ++count_;
      return;
    }
    for (int i = 0; i <= count_; ++i) frame_.AddTriangle(held_[i]);
    count_ = 0;
    holding_ = false;
  }
  // Queues what is held back, as one rectangle where the two halves make one.
  void Finish() {
    Triangle rect;
    if (count_ == 2 && MergeRectangle(held_[0], held_[1], rect)) {
      frame_.AddTriangle(rect);
    } else {
      for (int i = 0; i < count_; ++i) frame_.AddTriangle(held_[i]);
    }
    count_ = 0;
  }

 private:
  Frame& frame_;
  Triangle held_[3];  // the two held back, and one being set up
  int count_ = 0;
  bool holding_;
};

// One thread's share of a large draw: triangles are set up in place in its block, with
// their spans chosen there too.
struct BlockQueue {
  const Frame& frame;
  TriangleBlock& block;
  Triangle& Next() { return block.Next(); }
  void Push() {
    frame.ChooseSpan(block.Next());
    block.Push();
  }
};

// Queues the blocks of a draw's set-up tasks into the frame in their order while later
// tasks still run: the thread that finishes the block next due queues it and any finished
// after it. One thread queues at a time; one that finds another queuing leaves its block to
// it, and the other looks again after it stops, so no finished block is left behind.
class BlockCommit {
 public:
  BlockCommit(Frame& frame, const std::vector<TriangleBlock*>& blocks,
              std::vector<uint8_t>& finished)
      : frame_(frame), blocks_(blocks), finished_(finished) {
    finished_.assign(blocks.size(), 0);
  }

  void Finished(size_t task) {
    std::atomic_ref<uint8_t>(finished_[task]).store(1);
    while (!queuing_.test_and_set()) {
      size_t next = next_.load();
      while (next < blocks_.size() && std::atomic_ref<uint8_t>(finished_[next]).load())
        frame_.AddBlock(*blocks_[next++]);
      next_.store(next);
      queuing_.clear();
      if (next == blocks_.size() || !std::atomic_ref<uint8_t>(finished_[next]).load()) return;
    }
  }

 private:
  Frame& frame_;
  const std::vector<TriangleBlock*>& blocks_;
  std::vector<uint8_t>& finished_;
  std::atomic<size_t> next_{0};
  std::atomic_flag queuing_;
};

// Set-up tasks of a large draw: two a thread, of equal size, but not fewer primitives than
// a minimum. A list's chunk transforms the vertices it shares with its neighbours again,
// so a few equal chunks cost less than a tail of ever smaller ones that even out better.
constexpr UINT kSetUpMinChunk = 64;

// Guard band of the clip stage, in multiples of w.
constexpr float kGuard = 16.0f;

// Stage: the vertex stage of a draw from the device state: the matrices, the material and
// the enabled lights. Pre-transformed vertices skip the transforms and the lights: only the
// unused matrices and light list are left unset.
void BuildVertexStage(const DeviceState& state, const VertexLayout& layout, VertexStage& vs) {
  const DWORD* rs = state.renderStates;
  if (!layout.pretransformed) {
    vs.world = state.transforms[kWorld];
    vs.worldViewProj = Multiply(Multiply(state.transforms[kWorld], state.transforms[kView]),
                                state.transforms[kProjection]);
    NormalMatrix(vs.world, vs.normal);
  }
  vs.lighting = rs[D3DRS_LIGHTING] != FALSE;
  vs.ambient = FromD3DColor(rs[D3DRS_AMBIENT]);
  vs.material = state.material;
  vs.colorVertex = rs[D3DRS_COLORVERTEX] != FALSE;
  vs.diffuseSource = rs[D3DRS_DIFFUSEMATERIALSOURCE];
  vs.ambientSource = rs[D3DRS_AMBIENTMATERIALSOURCE];
  vs.emissiveSource = rs[D3DRS_EMISSIVEMATERIALSOURCE];
  for (int s = 0; s < 2; ++s)
    vs.texSet[s] = int(state.stageStates[s][D3DTSS_TEXCOORDINDEX] & 0xffff);
  vs.lights.clear();
  if (!vs.lighting || layout.pretransformed) return;
  for (const LightSlot& slot : state.lights) {
    if (!slot.enabled) continue;
    const D3DLIGHT8& L = slot.light;
    ActiveLight a;
    a.type = L.Type;
    a.diffuse = FromValue(L.Diffuse);
    a.ambient = FromValue(L.Ambient);
    float len = std::sqrt(L.Direction.x * L.Direction.x + L.Direction.y * L.Direction.y +
                          L.Direction.z * L.Direction.z);
    float inv = len > 0.0f ? -1.0f / len : 0.0f;
    a.toLight = {L.Direction.x * inv, L.Direction.y * inv, L.Direction.z * inv};
    a.position = {L.Position.x, L.Position.y, L.Position.z};
    a.range = L.Range > 0.0f ? L.Range : 3.0e38f;
    a.a0 = L.Attenuation0;
    a.a1 = L.Attenuation1;
    a.a2 = L.Attenuation2;
    vs.lights.push_back(a);
  }
}

}  // namespace

// Which vertices of a buffer's draw repeat earlier ones in the same part (a thread's share
// of the draw), worked out from its bytes once and kept while the buffer's generation
// stays: first[i] is the first vertex of its part with vertex i's bytes, and `unique`
// lists, in order, the vertices that are their own first, those of part k from
// unique[uniqueBegin[k]] on.
struct VertexMap {
  uint64_t generation = 0;
  std::vector<size_t> parts;  // vertex boundaries: part k is [parts[k], parts[k + 1])
  std::vector<uint32_t> first;
  std::vector<uint32_t> unique;
  std::vector<size_t> uniqueBegin;  // per part, and the end
};

// A draw's vertices in a buffer: where they start, how many, how far apart.
struct VertexRange {
  const uint8_t* vertices;
  size_t count;
  UINT stride;
  bool operator==(const VertexRange&) const = default;
};

struct VertexRangeHash {
  size_t operator()(const VertexRange& r) const {
    return std::hash<const void*>()(r.vertices) ^ (r.count * 0x9e3779b97f4a7c15ull) ^ r.stride;
  }
};

// Everything one draw works in, kept between draws so that they allocate nothing.
struct DrawScratch {
  VertexStage stage;
  std::vector<ClipVertex> clip;      // every vertex after transform and lighting
  std::vector<ScreenVertex> screen;  // projected, where inside[i]
  std::vector<uint8_t> inside;       // wholly inside the clip volume
  std::vector<uint32_t> ownSource;   // for draws without a map: filled by TransformRange
  const uint32_t* source = nullptr;  // the vertex whose results serve vertex i (i, or an
                                     // equal vertex before it)
  std::unordered_map<VertexRange, VertexMap, VertexRangeHash> maps;
  // A sphere around each buffer range drawn, in model space, with the generation it was
  // measured at (radius negative: some position is not finite).
  struct Bounds {
    uint64_t generation;
    double center[3], radius;
  };
  std::unordered_map<VertexRange, Bounds, VertexRangeHash> bounds;
  // Alpha tiles per texture, with the generations of the levels they were made from.
  struct TilesEntry {
    std::vector<uint64_t> generations;
    std::shared_ptr<const AlphaTiles> tiles;
  };
  std::unordered_map<const Texture*, TilesEntry> alphaTiles;
  size_t mapVertices = 0;              // counted over all maps
  std::vector<UINT> chunks;            // first primitive of each set-up task, and the end
  std::vector<size_t> parts;           // vertex boundaries of the map a draw looks for
  std::vector<TriangleBlock*> blocks;  // of the set-up tasks of a large draw
  std::vector<uint8_t> finished;       // per task, set (atomically) when its block is done
};

namespace {

// Whether the recipe's alpha test can pass a pixel only where the texel's own alpha would
// pass it: an alpha test that passes above a reference, and a stage 0 alpha that is the
// texel's, or the texel's times something (which is never more).
bool AlphaAtMostTexels(const PixelRecipe& r) {
  if (!r.alphaTest || (r.alphaFunc != D3DCMP_GREATER && r.alphaFunc != D3DCMP_GREATEREQUAL))
    return false;
  const StageRecipe& st = r.stages[0];
  switch (st.alphaOp) {
    case D3DTOP_SELECTARG1:
      return st.alphaArg1 == D3DTA_TEXTURE;
    case D3DTOP_SELECTARG2:
      return st.alphaArg2 == D3DTA_TEXTURE;
    case D3DTOP_MODULATE:
      return st.alphaArg1 == D3DTA_TEXTURE || st.alphaArg2 == D3DTA_TEXTURE;
    default:
      return false;
  }
}

AlphaTiles::Level MakeAlphaTiles(const TextureLevel& lv) {
  AlphaTiles::Level out;
  out.across = (lv.width + kAlphaTile - 1) / kAlphaTile;
  const int down = (lv.height + kAlphaTile - 1) / kAlphaTile;
  out.most.assign(size_t(out.across) * size_t(down), 0);
  for (int y = 0; y < lv.height; ++y) {
    const uint32_t* row = lv.texels + size_t(y) * size_t(lv.width);
    uint8_t* tiles = out.most.data() + size_t(y / kAlphaTile) * size_t(out.across);
    for (int x = 0; x < lv.width; ++x) {
      uint8_t& most = tiles[x / kAlphaTile];
      most = std::max(most, uint8_t(row[x] >> 24));
    }
  }
  out.least = *std::min_element(out.most.begin(), out.most.end());
  return out;
}

// The alpha tiles of a texture's sampled levels. They are made at the second draw that
// finds the levels' contents unchanged, so that a texture rewritten between draws (text
// uploaded tile by tile) is not read through again at every draw; null until then.
std::shared_ptr<const AlphaTiles> TilesOf(const Texture& texture, const LevelList& levels,
                                          DrawScratch& scratch) {
  constexpr size_t kKept = 64;
  if (scratch.alphaTiles.size() > kKept) scratch.alphaTiles.clear();
  DrawScratch::TilesEntry& entry = scratch.alphaTiles[&texture];
  bool same = entry.generations.size() == levels.size();
  for (size_t i = 0; same && i < levels.size(); ++i)
    same = entry.generations[i] == levels[i].generation;
  if (!same) {
    entry.generations.clear();
    for (size_t i = 0; i < levels.size(); ++i) entry.generations.push_back(levels[i].generation);
    entry.tiles = nullptr;
    return nullptr;
  }
  if (!entry.tiles) {
    auto tiles = std::make_shared<AlphaTiles>();
    for (size_t i = 0; i < levels.size(); ++i) tiles->levels.push_back(MakeAlphaTiles(levels[i]));
    entry.tiles = tiles;
  }
  return entry.tiles;
}

}  // namespace

SoftBackend::SoftBackend(const BackendTarget& target)
    : target_(target), pool_(RenderThreadCount()), scratch_(std::make_unique<DrawScratch>()) {
  frame_.Reset(CurrentTarget());
}

SoftBackend::~SoftBackend() = default;

PixelRecipe SoftBackend::BuildRecipe(const DeviceState& state) {
  const DWORD* rs = state.renderStates;
  PixelRecipe r;
  r.stageCount = 0;
  const Texture* sampled = nullptr;  // by stage 0
  for (int s = 0; s < 2; ++s) {
    const DWORD* ts = state.stageStates[s];
    if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    StageRecipe& st = r.stages[s];
    st.colorOp = uint8_t(ts[D3DTSS_COLOROP]);
    st.colorArg1 = uint8_t(ts[D3DTSS_COLORARG1]);
    st.colorArg2 = uint8_t(ts[D3DTSS_COLORARG2]);
    st.alphaOp = uint8_t(ts[D3DTSS_ALPHAOP]);
    st.alphaArg1 = uint8_t(ts[D3DTSS_ALPHAARG1]);
    st.alphaArg2 = uint8_t(ts[D3DTSS_ALPHAARG2]);
    st.texCoord = uint8_t(s);
    st.magLinear = ts[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR;
    st.minLinear = ts[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
    st.mipFilter = uint8_t(std::min<DWORD>(ts[D3DTSS_MIPFILTER], D3DTEXF_LINEAR));
    st.addressU = uint8_t(ts[D3DTSS_ADDRESSU]);
    st.addressV = uint8_t(ts[D3DTSS_ADDRESSV]);
    st.borderColor = ts[D3DTSS_BORDERCOLOR];
    if (Texture* tex = AsTexture(state.textures[s])) {
      tex->usedInBatch = batch_;
      size_t first = std::min<size_t>(ts[D3DTSS_MAXMIPLEVEL], tex->levels.size() - 1);
      for (size_t i = first; i < tex->levels.size(); ++i) {
        Surface& level = *tex->levels[i];
        st.levels.push_back(
            {level.SampleTexels(), int(level.width), int(level.height), level.generation});
      }
      if (s == 0) sampled = tex;
    }
    r.stageCount = s + 1;
  }
  r.alphaTest = rs[D3DRS_ALPHATESTENABLE] != FALSE;
  r.alphaFunc = uint8_t(rs[D3DRS_ALPHAFUNC]);
  r.alphaRef = uint8_t(rs[D3DRS_ALPHAREF] & 0xff);
  if (sampled && r.stageCount == 1 && AlphaAtMostTexels(r))
    r.stages[0].alphaTiles = TilesOf(*sampled, r.stages[0].levels, *scratch_);
  r.depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE && target_.depth;
  r.depthWrite = r.depthTest && rs[D3DRS_ZWRITEENABLE] != FALSE;
  r.depthFunc = uint8_t(rs[D3DRS_ZFUNC]);
  r.blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
  r.srcBlend = uint8_t(rs[D3DRS_SRCBLEND]);
  r.destBlend = uint8_t(rs[D3DRS_DESTBLEND]);
  r.blendOp = uint8_t(rs[D3DRS_BLENDOP]);
  DWORD cw = rs[D3DRS_COLORWRITEENABLE];
  r.writeMask = ((cw & 1) ? 0x00ff0000u : 0) | ((cw & 2) ? 0x0000ff00u : 0) |
                ((cw & 4) ? 0x000000ffu : 0) | ((cw & 8) ? 0xff000000u : 0);
  r.textureFactor = rs[D3DRS_TEXTUREFACTOR];
  return r;
}

namespace {

// Sizes the vertex records of a draw. They only grow: growing again after a smaller draw
// would fill them anew.
void PrepareVertices(size_t count, DrawScratch& scratch) {
  if (scratch.clip.size() >= count) return;
  scratch.clip.resize(count);
  scratch.screen.resize(count);
  scratch.inside.resize(count);
  scratch.ownSource.resize(count);
}

// Position hash of a vertex (its first three words).
inline uint32_t PositionHash(const uint8_t* v) {
  return (ReadU32(v) * 0x9e3779b1u) ^ (ReadU32(v + 4) * 0x85ebca77u) ^
         (ReadU32(v + 8) * 0xc2b2ae3du);
}

void BuildVertexMap(const uint8_t* vertices, size_t stride, VertexMap& map) {
  const size_t count = map.parts.back();
  map.first.resize(count);
  map.unique.clear();
  map.uniqueBegin.clear();
  size_t largest = 1;
  for (size_t k = 0; k + 1 < map.parts.size(); ++k)
    largest = std::max(largest, map.parts[k + 1] - map.parts[k]);
  // One table for all parts: an entry left by an earlier part counts as empty.
  const size_t slots = std::bit_ceil(2 * largest);
  std::vector<uint32_t> table(slots, UINT32_MAX);
  for (size_t k = 0; k + 1 < map.parts.size(); ++k) {
    const size_t begin = map.parts[k];
    map.uniqueBegin.push_back(map.unique.size());
    for (size_t i = begin; i < map.parts[k + 1]; ++i) {
      const uint8_t* v = vertices + i * stride;
      for (size_t slot = PositionHash(v) & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
        const uint32_t j = table[slot];
        if (j == UINT32_MAX || j < begin) {
          table[slot] = uint32_t(i);
          map.first[i] = uint32_t(i);
          map.unique.push_back(uint32_t(i));
          break;
        }
        if (SameBytes(vertices + size_t(j) * stride, v, stride)) {
          map.first[i] = j;
          break;
        }
      }
    }
  }
  map.uniqueBegin.push_back(map.unique.size());
}

// Draws with fewer vertices than this repeat too little to keep a map for.
constexpr size_t kMapFromVertices = 64;
// Maps kept, in vertices: past this, all are dropped and made again as draws need them.
constexpr size_t kMapBudget = size_t(1) << 21;

// The map of a draw's vertices where they are a buffer's, cut into `parts` (vertex
// boundaries, from 0 to the vertex count), made when missing or stale; null for other
// draws.
const VertexMap* FindVertexMap(const DrawCall& call, const std::vector<size_t>& parts,
                               DrawScratch& scratch) {
  if (call.generation == 0 || call.vertexCount < kMapFromVertices || call.vertexCount > kMapBudget)
    return nullptr;
  const VertexRange range{call.vertices, call.vertexCount, call.stride};
  auto found = scratch.maps.find(range);
  if (found != scratch.maps.end() && found->second.generation == call.generation &&
      found->second.parts == parts)
    return &found->second;
  if (found == scratch.maps.end()) {
    if (scratch.mapVertices + call.vertexCount > kMapBudget) {
      scratch.maps.clear();
      scratch.mapVertices = 0;
    }
    found = scratch.maps.emplace(range, VertexMap{}).first;
    scratch.mapVertices += call.vertexCount;
  }
  VertexMap& map = found->second;
  map.parts = parts;
  BuildVertexMap(call.vertices, call.stride, map);
  map.generation = call.generation;
  return &map;
}

// Stage: fetch, transform and light vertex i, and project it if it needs no clipping.
void TransformVertex(const DrawCall& call, const Viewport& vp, DrawScratch& scratch, size_t i) {
  const VertexLayout& layout = call.layout;
  ClipVertex& c = scratch.clip[i];
  FetchAndTransform(scratch.stage, layout, call.vertices + i * call.stride, c);
  bool ok;
  if (layout.pretransformed) {
    ok = Finite(c.x) && Finite(c.y) && Finite(c.z) && Finite(c.w) && c.w > 0.0f;
  } else {
    float g = kGuard * c.w;
    ok = Finite(c.x) && Finite(c.y) && Finite(c.z) && c.w > 0.0f && c.z >= 0.0f && c.z <= c.w &&
         c.x >= -g && c.x <= g && c.y >= -g && c.y <= g;
  }
  scratch.inside[i] = ok;
  if (ok) scratch.screen[i] = Project(c, vp, layout.pretransformed);
}

// Stage: the map's unique vertices unique[begin, end), which serve all the others.
void TransformUnique(const DrawCall& call, const Viewport& vp, DrawScratch& scratch,
                     const VertexMap& map, size_t begin, size_t end) {
  for (size_t k = begin; k < end; ++k) TransformVertex(call, vp, scratch, map.unique[k]);
}

// Stage: vertices [begin, end) of a draw without a map. Lists repeat vertices (each corner
// of a mesh is stored once for every triangle at it). The results depend only on a vertex's
// bytes, so a vertex whose bytes equal those of one met shortly before is served by that
// one's results: the last vertex worked out for each hash of the position is remembered.
void TransformRange(const DrawCall& call, const Viewport& vp, DrawScratch& scratch, size_t begin,
                    size_t end) {
  uint32_t* source = scratch.ownSource.data();
  constexpr size_t kSlots = 256;
  size_t seen[kSlots];
  std::fill_n(seen, kSlots, end);
  const size_t stride = call.stride;
  for (size_t i = begin; i < end; ++i) {
    const uint8_t* src = call.vertices + i * stride;
    const size_t slot = PositionHash(src) >> 24;
    const size_t j = seen[slot];
    if (j < i && SameBytes(call.vertices + j * stride, src, stride)) {
      source[i] = uint32_t(j);
      continue;
    }
    seen[slot] = i;
    source[i] = uint32_t(i);
    TransformVertex(call, vp, scratch, i);
  }
}

// Vertices a transform task takes.
constexpr size_t kTransformChunk = 256;

// Stage: every vertex of a draw (with a map, its unique ones), large draws shared among the
// render threads.
void TransformAndLight(const DrawCall& call, const Viewport& vp, DrawScratch& scratch,
                       WorkerPool& pool) {
  scratch.parts.assign({0, call.vertexCount});
  const VertexMap* map = FindVertexMap(call, scratch.parts, scratch);
  PrepareVertices(call.vertexCount, scratch);
  scratch.source = map ? map->first.data() : scratch.ownSource.data();
  const size_t count = map ? map->unique.size() : call.vertexCount;
  auto range = [&](size_t begin, size_t end) {
    if (map)
      TransformUnique(call, vp, scratch, *map, begin, end);
    else
      TransformRange(call, vp, scratch, begin, end);
  };
  if (count >= 2 * kTransformChunk)
    pool.Run(int((count + kTransformChunk - 1) / kTransformChunk), [&](int task) {
      range(size_t(task) * kTransformChunk, std::min(count, (size_t(task) + 1) * kTransformChunk));
    });
  else
    range(0, count);
}

// What a draw's set-up stage needs besides its vertices.
struct SetUpState {
  Viewport vp;
  Scissor sc;
  DWORD cull;
  const PixelRecipe& recipe;
  uint32_t recipeIndex;
};

// Stage: assemble primitives [begin, end), clip, project, cull and set up, into `queue` (a
// TriangleQueue, or a BlockQueue of one thread's share).
template <typename Queue>
void AssembleAndSetUp(const DrawCall& call, const DrawScratch& scratch, const SetUpState& st,
                      UINT begin, UINT end, Queue& queue) {
  const uint8_t* insideFlags = scratch.inside.data();
  const Viewport& vp = st.vp;
  const DWORD cull = st.cull;
  for (UINT p = begin; p < end; ++p) {
    size_t i0, i1, i2;
    if (call.type == D3DPT_TRIANGLELIST) {
      i0 = 3 * size_t(p), i1 = i0 + 1, i2 = i0 + 2;
    } else if (call.type == D3DPT_TRIANGLESTRIP) {
      // Every second strip triangle is turned round so that all keep one winding.
      i0 = (p & 1) ? p + 1 : p, i1 = (p & 1) ? p : p + 1, i2 = p + 2;
    } else {
      i0 = 0, i1 = p + 1, i2 = p + 2;
    }
    i0 = scratch.source[i0], i1 = scratch.source[i1], i2 = scratch.source[i2];
    const ScreenVertex* sv[12];
    ScreenVertex projected[12];
    int n = 3;
    if (insideFlags[i0] && insideFlags[i1] && insideFlags[i2]) {
      // Wholly inside the clip volume: the projected corners serve as they are.
      sv[0] = &scratch.screen[i0];
      sv[1] = &scratch.screen[i1];
      sv[2] = &scratch.screen[i2];
    } else if (call.layout.pretransformed) {
      continue;  // a corner not finite or at rhw <= 0
    } else {
      ClipVertex in[3] = {scratch.clip[i0], scratch.clip[i1], scratch.clip[i2]};
      ClipVertex clipped[12];
      n = ClipPolygon(in, clipped, kGuard);
      if (n < 3) continue;
      for (int i = 0; i < n; ++i) {
        projected[i] = Project(clipped[i], vp, false);
        sv[i] = &projected[i];
      }
    }
    double area2 = 0.0;
    for (int i = 0; i < n; ++i) {
      const ScreenVertex &a = *sv[i], &b = *sv[i + 1 < n ? i + 1 : 0];
      area2 += double(a.x) * b.y - double(b.x) * a.y;
    }
    // With y pointing down, a positive area is clockwise on screen.
    if ((cull == D3DCULL_CCW && area2 < 0.0) || (cull == D3DCULL_CW && area2 > 0.0)) continue;
    for (int i = 1; i + 1 < n; ++i)
      if (SetUpTriangle(*sv[0], *sv[i], *sv[i + 1], st.recipe, st.recipeIndex, st.sc, queue.Next()))
        queue.Push();
  }
}

// Whether every vertex of a buffer draw lies outside one clip plane, so that clipping would
// drop every triangle: a sphere around its positions (measured once per buffer contents) is
// wholly outside the plane, by more than the rounding of the transform could move a vertex.
bool WhollyOutside(const DrawCall& call, const D3DMATRIX& m, DrawScratch& scratch) {
  if (call.layout.pretransformed || call.generation == 0 || call.vertexCount == 0) return false;
  constexpr size_t kKept = 512;
  if (scratch.bounds.size() > kKept) scratch.bounds.clear();
  DrawScratch::Bounds& b = scratch.bounds[{call.vertices, call.vertexCount, call.stride}];
  if (b.generation != call.generation) {
    b.generation = call.generation;
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    bool finite = true;
    for (size_t i = 0; i < call.vertexCount; ++i) {
      const uint8_t* v = call.vertices + i * call.stride;
      for (int k = 0; k < 3; ++k) {
        const double c = ReadFloat(v + 4 * k);
        finite &= std::isfinite(c);
        lo[k] = std::min(lo[k], c);
        hi[k] = std::max(hi[k], c);
      }
    }
    double far2 = 0.0;
    for (int k = 0; k < 3; ++k) b.center[k] = 0.5 * (lo[k] + hi[k]);
    for (size_t i = 0; finite && i < call.vertexCount; ++i) {
      const uint8_t* v = call.vertices + i * call.stride;
      double d2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double d = ReadFloat(v + 4 * k) - b.center[k];
        d2 += d * d;
      }
      far2 = std::max(far2, d2);
    }
    b.radius = finite ? std::sqrt(far2) * (1.0 + 1e-9) : -1.0;
  }
  if (b.radius < 0.0) return false;
  // Clip-space planes as weights of x, y, z, w (inside where the sum is not negative), as
  // ClipPolygon cuts: near, far and the guard band's four sides.
  static constexpr double kPlanes[6][4] = {{0, 0, 1, 0},      {0, 0, -1, 1},
                                           {1, 0, 0, kGuard}, {-1, 0, 0, kGuard},
                                           {0, 1, 0, kGuard}, {0, -1, 0, kGuard}};
  const double rows[4][4] = {{m._11, m._12, m._13, m._14},
                             {m._21, m._22, m._23, m._24},
                             {m._31, m._32, m._33, m._34},
                             {m._41, m._42, m._43, m._44}};
  const double* c = b.center;
  for (const auto& plane : kPlanes) {
    // The plane in model space: distance(p) = a x + b y + c z + d; and a bound on what
    // rounding adds to a vertex's distance computed in float.
    double w[4] = {0, 0, 0, 0}, slack = 0.0;
    for (int row = 0; row < 4; ++row) {
      double magnitude = 0.0;
      for (int j = 0; j < 4; ++j) {
        w[row] += plane[j] * rows[row][j];
        magnitude += std::fabs(plane[j] * rows[row][j]);
      }
      slack += magnitude * (row < 3 ? std::fabs(c[row]) + b.radius : 1.0);
    }
    const double reach = b.radius * std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (w[0] * c[0] + w[1] * c[1] + w[2] * c[2] + w[3] + reach < -1e-5 * slack) return true;
  }
  return false;
}

}  // namespace

void SoftBackend::Draw(const DeviceState& state, const DrawCall& call) {
  DrawScratch& scratch = *scratch_;
  BuildVertexStage(state, call.layout, scratch.stage);
  // A draw that clipping would drop whole costs nothing further.
  if (WhollyOutside(call, scratch.stage.worldViewProj, scratch)) return;
  // The pixel half of the draw, as the state stands now.
  const uint32_t recipeIndex = frame_.AddRecipe(BuildRecipe(state));
  const D3DVIEWPORT8& v = state.viewport;
  const SetUpState st = {{float(v.X), float(v.Y), float(v.Width), float(v.Height), v.MinZ, v.MaxZ},
                         {int(v.X), int(v.Y), int(v.X + v.Width), int(v.Y + v.Height)},
                         state.renderStates[D3DRS_CULLMODE],
                         frame_.Recipe(recipeIndex),
                         recipeIndex};
  const UINT primitives = call.primitiveCount;
  if (pool_.threads() == 1 || primitives < 4 * kSetUpMinChunk) {
    TransformAndLight(call, st.vp, scratch, pool_);
    TriangleQueue queue(frame_, primitives == 2);
    AssembleAndSetUp(call, scratch, st, 0, primitives, queue);
    queue.Finish();
    frame_.StartEarly(pool_);
    return;
  }
  // Large draws: the render threads set up chunks of primitives, each into a block of its
  // own, and the blocks are queued in order, so the bands receive the same triangles in
  // the same order as from one thread. A list's chunk reads only its own vertices, so it
  // transforms them in the same task.
  scratch.chunks.clear();
  const UINT share = 2 * UINT(pool_.threads());
  for (UINT begin = 0; begin < primitives;) {
    scratch.chunks.push_back(begin);
    begin += std::max(kSetUpMinChunk, (primitives + share - 1) / share);
  }
  scratch.chunks.push_back(primitives);
  const int tasks = int(scratch.chunks.size() - 1);
  const bool list = call.type == D3DPT_TRIANGLELIST;
  const VertexMap* map = nullptr;
  if (list) {
    scratch.parts.clear();
    for (UINT c : scratch.chunks) scratch.parts.push_back(3 * size_t(c));
    map = FindVertexMap(call, scratch.parts, scratch);
    PrepareVertices(call.vertexCount, scratch);
    scratch.source = map ? map->first.data() : scratch.ownSource.data();
  } else {
    TransformAndLight(call, st.vp, scratch, pool_);
  }
  frame_.PreparePerspectiveSpans(recipeIndex);
  scratch.blocks.clear();
  for (int i = 0; i < tasks; ++i) scratch.blocks.push_back(&frame_.TakeBlock());
  BlockCommit commit(frame_, scratch.blocks, scratch.finished);
  pool_.Run(tasks, [&](int task) {
    const UINT begin = scratch.chunks[size_t(task)];
    const UINT end = std::min(primitives, scratch.chunks[size_t(task) + 1]);
    if (map)
      TransformUnique(call, st.vp, scratch, *map, map->uniqueBegin[size_t(task)],
                      map->uniqueBegin[size_t(task) + 1]);
    else if (list)
      TransformRange(call, st.vp, scratch, 3 * size_t(begin), 3 * size_t(end));
    BlockQueue queue{frame_, *scratch.blocks[size_t(task)]};
    AssembleAndSetUp(call, scratch, st, begin, end, queue);
    commit.Finished(size_t(task));
  });
  frame_.StartEarly(pool_);
}

}  // namespace zd3d8

// Hidden-surface removal under rectangles that replace what lies under their opaque texels
// (the cockpit overlay): which columns of a band's rows earlier triangles need not draw, and
// which the rectangle itself leaves untouched because its alpha test fails there. Every
// texel is found by the spans' own arithmetic, so the runs are exact.
#include <algorithm>
#include <cmath>

#include "platform/d3d8/soft/pixel_ops.h"
#include "platform/d3d8/soft/raster.h"

namespace zd3d8 {
namespace {

// The source is the texel itself: the texture selected, or modulated by opaque white.
bool IsTexel(Source source, const Triangle& t) {
  return source == kTex || (source == kTexDiffuse && t.flatColor && t.color32 == 0xffffffffu);
}

// The texel column that pixel x of a row samples, as the spans compute it from the row's
// base `bu` (u = bu + dx * x, times 1 / w = 1, times the width, floored).
int TexelColumn(float bu, float dx, int x, float width) {
  return FloorToInt((bu + dx * float(x)) * width);
}

// The first pixel of [x0, x1) whose texel column is at least `column`, or x1. Columns grow
// with x (dx > 0, and rounding keeps the order).
int FirstPixelFrom(float bu, float dx, float width, int x0, int x1, int column) {
  while (x0 < x1) {
    const int mid = x0 + (x1 - x0) / 2;
    if (TexelColumn(bu, dx, mid, width) >= column)
      x1 = mid;
    else
      x0 = mid + 1;
  }
  return x0;
}

enum TexelKind : uint8_t { kDrawn = 0, kOpaque = 1, kIdle = 2 };

}  // namespace

bool HidesWhereOpaque(const Triangle& t, const PixelRecipe& r, const RenderTarget& target) {
  if (!t.rect || t.perspective || !r.fast || r.stageCount != 1) return false;
  const StageRecipe& st = r.stages[0];
  if (st.levels.empty() || (t.minify[0] ? st.minLinear : st.magLinear)) return false;
  if (!IsTexel(r.fastColor, t) || !IsTexel(r.fastAlpha, t)) return false;
  // An opaque source blended by its alpha is the source exactly.
  if (r.fastBlend != kNoBlend && r.fastBlend != kSrcAlpha) return false;
  if (r.alphaTest && !Compare(r.alphaFunc, 255, r.alphaRef)) return false;
  if (target.depthBytes != 0) {
    // Drawn over any depth, leaving a depth of its own: always, or at depth zero (or less,
    // which quantises to zero) with less-or-equal.
    const bool atZero = t.z.dx == 0.0f && t.z.dy == 0.0f && t.z.c <= 0.0f;
    if (!r.depthTest || !r.depthWrite) return false;
    if (r.depthFunc != D3DCMP_ALWAYS && !(r.depthFunc == D3DCMP_LESSEQUAL && atZero)) return false;
  }
  // u along x only, growing; v along y only.
  const Plane &pu = t.tex[st.texCoord][0], &pv = t.tex[st.texCoord][1];
  return pu.dy == 0.0f && pu.dx > 0.0f && pv.dx == 0.0f;
}

bool CoverBand(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int top,
               BandCover& cover) {
  const StageRecipe& st = r.stages[0];
  const TextureLevel& lv = st.levels[t.level[0]];
  const Plane &pu = t.tex[st.texCoord][0], &pv = t.tex[st.texCoord][1];
  const float width = float(lv.width), height = float(lv.height);
  // The rectangle's columns and rows, as RasteriseRows finds them.
  const int left = std::max(t.clipLeft, 0), right = std::min(t.clipRight, target.width);
  const int x0 = int(std::max(std::ceil(double(t.x[0])), double(left)));
  const int x1 = int(std::min(std::ceil(double(t.x[2])), double(right)));
  const int rowBegin = std::max(t.rowBegin, 0), rowEnd = std::min(t.rowEnd, target.height);
  // Unblended, every texel that passes the alpha test replaces the pixel; blended, the
  // opaque ones.
  TexelKind kindOf[256];
  for (uint32_t a = 0; a < 256; ++a) {
    const bool passes = !r.alphaTest || Compare(r.alphaFunc, a, r.alphaRef);
    kindOf[a] = !passes ? kIdle : (a == 255 || r.fastBlend == kNoBlend ? kOpaque : kDrawn);
  }
  cover.top = top;
  bool any = false;
  for (int i = 0; i < BandCover::kRows; ++i) {
    BandCover::Row& row = cover.rows[i];
    row.hiddenCount = row.idleCount = 0;
    const int y = top + i;
    if (y < rowBegin || y >= rowEnd || x0 >= x1) continue;
    const float fy = float(y);
    const float bu = pu.Row(fy);
    const int first = TexelColumn(bu, pu.dx, x0, width);
    const int last = TexelColumn(bu, pu.dx, x1 - 1, width);
    // v does not change along the row (dx is zero): one texel row, found as the spans do.
    const int iy = FloorToInt((pv.Row(fy) + pv.dx * float(x0)) * height);
    // Rows and columns that the address mode would move are left to be drawn in full.
    if (first < 0 || last >= lv.width || iy < 0 || iy >= lv.height) continue;
    const uint32_t* texels = lv.texels + size_t(iy) * size_t(lv.width);
    for (int k = first; k <= last;) {
      const TexelKind kind = kindOf[texels[k] >> 24];
      int end = k + 1;
      while (end <= last && kindOf[texels[end] >> 24] == kind) ++end;
      if (kind != kDrawn) {
        const int px0 = k == first ? x0 : FirstPixelFrom(bu, pu.dx, width, x0, x1, k);
        const int px1 = end > last ? x1 : FirstPixelFrom(bu, pu.dx, width, px0, x1, end);
        BandCover::Run* runs = kind == kOpaque ? row.hidden : row.idle;
        uint8_t& count = kind == kOpaque ? row.hiddenCount : row.idleCount;
        if (px0 < px1 && count < BandCover::kMaxRuns) runs[count++] = {px0, px1};
      }
      k = end;
    }
    any |= row.hiddenCount != 0 || row.idleCount != 0;
  }
  return any;
}

}  // namespace zd3d8

// Hidden-surface removal under rectangles that replace what lies under their opaque texels
// (the cockpit overlay): which columns of a band's rows earlier triangles need not draw, and
// which the rectangle itself leaves untouched because its alpha test fails there; and the
// same idle columns of rectangles that replace nothing (sprites). Every texel is found by
// the spans' own arithmetic, so the runs are exact.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// The texel row that row y samples where v does not change along it (dx is zero), as the
// spans compute it from pixel x0.
int TexelRow(const Plane& pv, int y, int x0, float height) {
  return FloorToInt((pv.Row(float(y)) + pv.dx * float(x0)) * height);
}

// Whether u changes along x only, growing, and v along y only: each row of a rectangle then
// samples one texel row, and every row the same columns.
bool TexelsAlongAxes(const Triangle& t, const StageRecipe& st) {
  const Plane &pu = t.tex[st.texCoord][0], &pv = t.tex[st.texCoord][1];
  return pu.dy == 0.0f && pu.dx > 0.0f && pv.dx == 0.0f;
}

// A rectangle's columns [x0, x1) and its rows [rowBegin, rowEnd) within the band from row
// `top`, as RasteriseRows finds them.
struct BandPart {
  int x0, x1, rowBegin, rowEnd;
};
BandPart PartInBand(const Triangle& t, const RenderTarget& target, int top) {
  const int left = std::max(t.clipLeft, 0), right = std::min(t.clipRight, target.width);
  return {ColumnWithin(std::ceil(double(t.x[0])), left, right),
          ColumnWithin(std::ceil(double(t.x[2])), left, right),
          std::max(std::max(t.rowBegin, 0), top),
          std::min({t.rowEnd, target.height, top + BandCover::kRows})};
}

enum TexelKind : uint8_t { kDrawn = 0, kOpaque = 1, kIdle = 2 };

// What each alpha makes of a pixel under recipe r: unblended, every texel that passes the
// alpha test replaces the pixel; blended, the opaque ones.
void KindsOf(const PixelRecipe& r, TexelKind (&kindOf)[256]) {
  for (uint32_t a = 0; a < 256; ++a) {
    const bool passes = !r.alphaTest || Compare(r.alphaFunc, a, r.alphaRef);
    kindOf[a] = !passes ? kIdle : (a == 255 || r.fastBlend == kNoBlend ? kOpaque : kDrawn);
  }
}

// The rule KindsOf follows, as one number.
uint32_t RuleOf(const PixelRecipe& r) {
  return (r.alphaTest ? 1u << 24 : 0u) | (r.fastBlend == kNoBlend ? 1u << 25 : 0u) |
         (uint32_t(r.alphaFunc) << 8) | r.alphaRef;
}

// The alphas around one alpha that have its kind.
struct AlphaRange {
  int lo, hi;
};

// The end of the run of texels of `kind` from `begin` (before `end`): four texels at a time
// while their alphas stay within `range`, one at a time otherwise.
int RunEnd(const uint32_t* texels, int begin, int end, const TexelKind* kindOf, TexelKind kind,
           AlphaRange range) {
  const __m128i below = _mm_set1_epi32(range.lo - 1), above = _mm_set1_epi32(range.hi + 1);
  for (;;) {
    while (end - begin >= 4) {
      const __m128i alpha =
          _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + begin)), 24);
      const __m128i inside =
          _mm_and_si128(_mm_cmpgt_epi32(alpha, below), _mm_cmpgt_epi32(above, alpha));
      if (_mm_movemask_epi8(inside) != 0xffff) break;
      begin += 4;
    }
    if (begin < end && kindOf[texels[begin] >> 24] == kind) {
      ++begin;
      continue;
    }
    return begin;
  }
}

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
  return TexelsAlongAxes(t, st);
}

struct TexelRuns {
  struct Run {
    int begin, end;  // texel columns
    TexelKind kind;  // kOpaque or kIdle
  };
  std::vector<Run> runs;
  std::vector<uint32_t> rowStart;  // row y's runs are runs[rowStart[y] .. rowStart[y + 1])
};

struct TexelRunCache::Entry {
  uint64_t generation;
  const uint32_t* texels;
  uint32_t rule;
  uint64_t lastUse;
  std::shared_ptr<const TexelRuns> runs;
};

struct TexelRunCache::ColumnEntry {
  float bu, dx;
  int x0, x1, width;
  uint64_t lastUse;
  std::shared_ptr<const ColumnMap> map;
};

TexelRunCache::TexelRunCache() = default;
TexelRunCache::~TexelRunCache() = default;

std::shared_ptr<const TexelRuns> TexelRunCache::Get(const TextureLevel& level,
                                                    const PixelRecipe& r) {
  const uint32_t rule = RuleOf(r);
  std::lock_guard<std::mutex> lock(mutex_);
  ++uses_;
  for (Entry& e : entries_)
    if (e.generation == level.generation && e.texels == level.texels && e.rule == rule) {
      e.lastUse = uses_;
      return e.runs;
    }
  TexelKind kindOf[256];
  KindsOf(r, kindOf);
  AlphaRange rangeOf[256];
  for (int a = 0; a < 256;) {
    int b = a + 1;
    while (b < 256 && kindOf[b] == kindOf[a]) ++b;
    std::fill(rangeOf + a, rangeOf + b, AlphaRange{a, b - 1});
    a = b;
  }
  auto runs = std::make_shared<TexelRuns>();
  runs->rowStart.reserve(size_t(level.height) + 1);
  for (int y = 0; y < level.height; ++y) {
    runs->rowStart.push_back(uint32_t(runs->runs.size()));
    const uint32_t* texels = level.texels + size_t(y) * size_t(level.width);
    for (int k = 0; k < level.width;) {
      const uint32_t alpha = texels[k] >> 24;
      const TexelKind kind = kindOf[alpha];
      const int end = RunEnd(texels, k + 1, level.width, kindOf, kind, rangeOf[alpha]);
      if (kind != kDrawn) runs->runs.push_back({k, end, kind});
      k = end;
    }
  }
  runs->rowStart.push_back(uint32_t(runs->runs.size()));
  // A few levels at a time are enough (the cockpit, perhaps a second overlay): the one used
  // longest ago makes room.
  constexpr size_t kEntries = 8;
  if (entries_.size() == kEntries)
    entries_.erase(
        std::min_element(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; }));
  entries_.push_back({level.generation, level.texels, rule, uses_, runs});
  return runs;
}

std::shared_ptr<const ColumnMap> TexelRunCache::Columns(float bu, float dx, int x0, int x1,
                                                        int width) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++uses_;
  for (ColumnEntry& e : columns_)
    if (std::memcmp(&e.bu, &bu, sizeof bu) == 0 && std::memcmp(&e.dx, &dx, sizeof dx) == 0 &&
        e.x0 == x0 && e.x1 == x1 && e.width == width) {
      e.lastUse = uses_;
      return e.map;
    }
  const float w = float(width);
  const int first = TexelColumn(bu, dx, x0, w), last = TexelColumn(bu, dx, x1 - 1, w);
  // Columns that the address mode would move are left to be drawn in full.
  if (first < 0 || last >= width) return nullptr;
  auto map = std::make_shared<ColumnMap>();
  map->left = x0;
  map->firstColumn = first;
  map->columnOf.resize(size_t(x1 - x0));
  map->pixelOf.resize(size_t(last - first + 2));
  map->oneToOne = true;
  int next = first;  // the next column whose first pixel is to be found
  for (int x = x0; x < x1; ++x) {
    const int column = TexelColumn(bu, dx, x, w);
    map->columnOf[size_t(x - x0)] = column;
    map->oneToOne &= column == first + (x - x0);
    while (next <= column) map->pixelOf[size_t(next++ - first)] = x;
  }
  while (next <= last + 1) map->pixelOf[size_t(next++ - first)] = x1;
  constexpr size_t kColumnEntries = 4;
  if (columns_.size() == kColumnEntries)
    columns_.erase(std::min_element(
        columns_.begin(), columns_.end(),
        [](const ColumnEntry& a, const ColumnEntry& b) { return a.lastUse < b.lastUse; }));
  columns_.push_back({bu, dx, x0, x1, width, uses_, map});
  return map;
}

bool CoverBand(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int top,
               TexelRunCache& cache, BandCover& cover) {
  const StageRecipe& st = r.stages[0];
  const TextureLevel& lv = st.levels[t.level[0]];
  const Plane &pu = t.tex[st.texCoord][0], &pv = t.tex[st.texCoord][1];
  const float height = float(lv.height);
  const BandPart part = PartInBand(t, target, top);
  const int x0 = part.x0, x1 = part.x1, rowBegin = part.rowBegin, rowEnd = part.rowEnd;
  cover.top = top;
  for (BandCover::Row& row : cover.rows) row.count = 0;
  if (x0 >= x1 || rowBegin >= rowEnd) return false;
  // u does not change down the rectangle (dy is zero): every row samples the same columns.
  const float bu = pu.Row(float(rowBegin));
  cover.columns = cache.Columns(bu, pu.dx, x0, x1, lv.width);
  if (!cover.columns) return false;
  const std::vector<int>& pixelOf = cover.columns->pixelOf;
  const int first = cover.columns->firstColumn, last = first + int(pixelOf.size()) - 2;
  // Where it hides, the rectangle writes its texel and a depth of its own, the same at every
  // pixel when its depth is level (else its span draws those pixels too).
  cover.forcedAlpha = target.colorHasAlpha ? 0u : 0xff000000u;
  cover.writesDepth = target.depthBytes != 0;
  cover.fills = !cover.writesDepth || (t.z.dx == 0.0f && t.z.dy == 0.0f);
  cover.depth = cover.writesDepth ? QuantiseDepthInline(t.z.c, target.depthBytes) : 0u;
  const std::shared_ptr<const TexelRuns> runs = cache.Get(lv, r);
  bool any = false;
  for (int y = rowBegin; y < rowEnd; ++y) {
    const int iy = TexelRow(pv, y, x0, height);
    if (iy < 0 || iy >= lv.height) continue;
    BandCover::Row& row = cover.rows[y - top];
    row.texels = lv.texels + size_t(iy) * size_t(lv.width);
    for (uint32_t i = runs->rowStart[size_t(iy)]; i < runs->rowStart[size_t(iy) + 1]; ++i) {
      const TexelRuns::Run& run = runs->runs[i];
      const int begin = std::max(run.begin, first), end = std::min(run.end, last + 1);
      if (begin >= end) continue;
      const int px0 = pixelOf[size_t(begin - first)], px1 = pixelOf[size_t(end - first)];
      if (px0 < px1 && row.count < BandCover::kMaxRuns)
        row.runs[row.count++] = {px0, px1, begin, run.kind == kOpaque};
    }
    any |= row.count != 0;
  }
  return any;
}

bool LeavesIdleRuns(const Triangle& t, const PixelRecipe& r) {
  if (!t.rect || t.perspective || r.stageCount != 1) return false;
  const StageRecipe& st = r.stages[0];
  if (!st.alphaTiles || st.mipFilter == D3DTEXF_LINEAR ||
      (t.minify[0] ? st.minLinear : st.magLinear))
    return false;
  if (st.alphaTiles->levels[t.level[0]].least >= AlphaPassesFrom(r)) return false;
  return TexelsAlongAxes(t, st);
}

bool IdleBand(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int top,
              const BandCover* cover, TexelRunCache& cache, BandCover& skip) {
  // Shorter runs cost more in broken spans than their pixels.
  constexpr int kMinIdle = 16;
  const StageRecipe& st = r.stages[0];
  const TextureLevel& lv = st.levels[t.level[0]];
  const Plane &pu = t.tex[st.texCoord][0], &pv = t.tex[st.texCoord][1];
  const BandPart part = PartInBand(t, target, top);
  const int x0 = part.x0, x1 = part.x1, rowBegin = part.rowBegin, rowEnd = part.rowEnd;
  if (x1 - x0 < kMinIdle || rowBegin >= rowEnd) return false;
  // u does not change down the rectangle: every row samples the same columns, growing
  // with x. Columns that the address mode would move are left to be drawn in full.
  const float bu = pu.Row(float(rowBegin)), width = float(lv.width);
  const int first = TexelColumn(bu, pu.dx, x0, width), last = TexelColumn(bu, pu.dx, x1 - 1, width);
  if (first < 0 || last >= lv.width) return false;
  // The first pixel whose column is c or more.
  auto pixelOf = [&](int c) {
    if (c <= first) return x0;
    if (c > last) return x1;
    int x = ColumnWithin(std::ceil((double(c) / width - double(bu)) / double(pu.dx)), x0, x1);
    while (x > x0 && TexelColumn(bu, pu.dx, x - 1, width) >= c) --x;
    while (x < x1 && TexelColumn(bu, pu.dx, x, width) < c) ++x;
    return x;
  };
  const std::shared_ptr<const TexelRuns> runs = cache.Get(lv, r);
  const float height = float(lv.height);
  skip.top = top;
  bool any = false;
  // Magnified, neighbouring rows sample the same texel row: its runs are found once.
  BandCover::Run idle[BandCover::kMaxRuns];
  int idleCount = 0, idleRow = -1;
  for (int y = rowBegin; y < rowEnd; ++y) {
    BandCover::Row& row = skip.rows[y - top];
    row.count = 0;
    const int iy = TexelRow(pv, y, x0, height);
    if (iy != idleRow) {
      idleRow = iy;
      idleCount = 0;
      if (iy >= 0 && iy < lv.height)
        for (uint32_t i = runs->rowStart[size_t(iy)];
             i < runs->rowStart[size_t(iy) + 1] && idleCount < BandCover::kMaxRuns; ++i) {
          const TexelRuns::Run& run = runs->runs[i];
          if (run.kind != kIdle || run.end <= first || run.begin > last) continue;
          const int px0 = pixelOf(std::max(run.begin, first)),
                    px1 = pixelOf(std::min(run.end, last + 1));
          if (px1 - px0 >= kMinIdle) idle[idleCount++] = {px0, px1, 0, true};
        }
    }
    // Joined with what the cover hides, both sorted and each disjoint within itself.
    const BandCover::Row* hidden = cover ? &cover->rows[y - top] : nullptr;
    int h = 0, k = 0;
    const int hiddenCount = hidden ? hidden->count : 0;
    for (;;) {
      while (h < hiddenCount && !hidden->runs[h].hidden) ++h;
      const BandCover::Run* next = nullptr;
      if (h < hiddenCount && (k == idleCount || hidden->runs[h].x0 <= idle[k].x0))
        next = &hidden->runs[h++];
      else if (k < idleCount)
        next = &idle[k++];
      else
        break;
      if (row.count > 0 && next->x0 <= row.runs[row.count - 1].x1) {
        row.runs[row.count - 1].x1 = std::max(row.runs[row.count - 1].x1, next->x1);
      } else if (row.count < BandCover::kMaxRuns) {
        row.runs[row.count++] = {next->x0, next->x1, 0, true};
      } else {
        break;  // what no run lists is drawn in full
      }
    }
    any |= row.count != 0;
  }
  return any;
}

}  // namespace zd3d8

// The pixel half of the pipeline: clipping of polygons, the binned frame, and the rows of
// a triangle with the top-left fill rule and the per-pixel tests in their fixed order.
#include "platform/d3d8/soft/raster.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/d3d8/soft/pixel_ops.h"
#include "platform/d3d8/soft/workers.h"

namespace zd3d8 {
namespace {

// ---- Clipping -------------------------------------------------------------------------

// Signed distance of a vertex to clip plane p (inside when >= 0).
float PlaneDistance(const ClipVertex& v, int p, float guard) {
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

uint32_t Sample(const StageRecipe& st, const TextureLevel& lv, bool linear, float u, float v) {
  AddressAny au{st.addressU}, av{st.addressV};
  return linear ? SampleLinear(lv, au, av, u, v, st.borderColor)
                : SamplePoint(lv, au, av, u, v, st.borderColor);
}

struct StageInputs {
  uint32_t diffuse, current, texture, factor;
};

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

inline uint32_t ToByte(float v) {
  v += 0.5f;
  return v <= 0.0f ? 0u : (v >= 255.0f ? 255u : uint32_t(v));
}

// Texture stages: the pixel's colour from its diffuse colour and its texture samples.
inline uint32_t RunStages(const PixelRecipe& r, const Triangle& t, uint32_t diffuse,
                          const float uv[2][2]) {
  StageInputs in{diffuse, diffuse, 0xffffffffu, r.textureFactor};
  for (int s = 0; s < r.stageCount; ++s) {
    const StageRecipe& st = r.stages[s];
    if (!st.levels.empty()) {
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

template <typename DepthT, bool kPerspective>
void Span(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int y, int x0,
          int x1) {
  // Row bases; each pixel's values are base + dx * x, evaluated the same way by every span.
  const float fy = float(y);
  const float zRow = t.z.Row(fy), qRow = t.q.Row(fy);
  float colRow[4], texRow[2][2];
  for (int k = 0; k < 4; ++k) colRow[k] = t.color[k].Row(fy);
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 2; ++k) texRow[s][k] = t.tex[s][k].Row(fy);
  uint32_t* color = target.color + size_t(y) * target.colorPitch;
  DepthT* depth = nullptr;
  if constexpr (!std::is_void_v<DepthT>)
    depth = static_cast<DepthT*>(target.depth) + size_t(y) * target.depthPitch;
  const uint32_t forcedAlpha = target.colorHasAlpha ? 0u : 0xff000000u;
  const uint32_t mask = target.colorHasAlpha ? r.writeMask : (r.writeMask & 0x00ffffffu);

  for (int x = x0; x < x1; ++x) {
    const float fx = float(x);
    // Per pixel, in this order: depth test, texture stages, alpha test, depth write,
    // blend, write. Testing depth first only skips work: a pixel failing it is discarded
    // whatever the alpha test says.
    uint32_t zq = 0;
    if constexpr (!std::is_void_v<DepthT>) {
      if (r.depthTest) {
        zq = QuantiseDepthInline(zRow + t.z.dx * fx, sizeof(DepthT));
        if (!Compare(r.depthFunc, zq, depth[x])) continue;
      }
    }
    float w = kPerspective ? 1.0f / (qRow + t.q.dx * fx) : 1.0f;
    float ptex[2][2];
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 2; ++k) ptex[s][k] = (texRow[s][k] + t.tex[s][k].dx * fx) * w;
    uint32_t diffuse = 0;
    for (int k = 0; k < 4; ++k) diffuse |= ToByte((colRow[k] + t.color[k].dx * fx) * w) << (8 * k);
    uint32_t src = r.stageCount ? RunStages(r, t, diffuse, ptex) : diffuse;
    if (r.alphaTest && !Compare(r.alphaFunc, src >> 24, r.alphaRef)) continue;
    if constexpr (!std::is_void_v<DepthT>)
      if (r.depthWrite) depth[x] = DepthT(zq);
    uint32_t dst = color[x] | forcedAlpha;
    uint32_t out = r.blend ? Blend(r, src, dst) : src;
    color[x] = ((dst & ~mask) | (out & mask)) | forcedAlpha;
  }
}

}  // namespace

SpanFn PlainSpan(int depthBytes, bool perspective) {
  switch (depthBytes) {
    case 2:
      return perspective ? Span<uint16_t, true> : Span<uint16_t, false>;
    case 4:
      return perspective ? Span<uint32_t, true> : Span<uint32_t, false>;
    default:
      return perspective ? Span<void, true> : Span<void, false>;
  }
}

namespace {

// Crossing of the edge from corner a to corner b (a above b) with row y.
struct Edge {
  double x, y, slope;
  double At(double row) const { return x + (row - y) * slope; }
};

// The edge from corner a to corner b (a above b). Two triangles sharing an edge have its
// corners in the same order, so they compute exactly the same crossings.
inline Edge MakeEdge(const Triangle& t, int a, int b) {
  double dy = double(t.y[b]) - t.y[a];
  return {t.x[a], t.y[a], dy != 0.0 ? (double(t.x[b]) - t.x[a]) / dy : 0.0};
}

}  // namespace

uint32_t QuantiseDepth(float z, int depthBytes) { return QuantiseDepthInline(z, depthBytes); }

int ClipPolygon(std::span<const ClipVertex> in, std::span<ClipVertex> out, float guard) {
  // The polygon is read from `in` until a plane cuts it, then from a and b in turn.
  ClipVertex a[12], b[12];
  int n = int(in.size());
  // A polygon wholly outside one plane is gone, whatever the others would cut: that is
  // told before any is cut.
  for (int p = 0; p < 6; ++p) {
    bool allOutside = true;
    for (int i = 0; i < n && allOutside; ++i) allOutside = PlaneDistance(in[i], p, guard) < 0.0f;
    if (allOutside) return 0;
  }
  const ClipVertex* cur = in.data();
  ClipVertex* next = a;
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
      if ((d0 >= 0.0f) != (d1 >= 0.0f) && m < 12) next[m++] = Lerp(v0, v1, d0 / (d0 - d1));
    }
    cur = next;
    next = next == a ? b : a;
    n = m;
    if (n < 3) return 0;
  }
  // Not a number anywhere means nothing sensible to draw.
  for (int i = 0; i < n; ++i)
    if (!(std::isfinite(cur[i].x) && std::isfinite(cur[i].y) && std::isfinite(cur[i].z) &&
          cur[i].w > 0.0f))
      return 0;
  n = std::min(n, int(out.size()));
  std::copy(cur, cur + n, out.begin());
  return n;
}

namespace {

// Writes the covering rectangle over one of its hidden runs of row y: its texels, as its span
// would (opaque and passing every test), and its level depth.
void FillHidden(const BandCover& cover, const BandCover::Row& row, const BandCover::Run& run,
                const RenderTarget& target, int y) {
  uint32_t* color = target.color + size_t(y) * target.colorPitch + run.x0;
  const uint32_t forced = cover.forcedAlpha;
  const int n = run.x1 - run.x0;
  const ColumnMap& columns = *cover.columns;
  if (columns.oneToOne) {
    const uint32_t* texels = row.texels + run.column;
    for (int k = 0; k < n; ++k) color[k] = texels[k] | forced;
  } else {
    const uint32_t* texels = row.texels;
    const int* columnOf = columns.columnOf.data() + (run.x0 - columns.left);
    for (int i = 0; i < n; ++i) color[i] = texels[columnOf[i]] | forced;
  }
  if (!cover.writesDepth) return;
  const size_t at = size_t(y) * size_t(target.depthPitch) + size_t(run.x0);
  if (target.depthBytes == 2)
    std::fill_n(static_cast<uint16_t*>(target.depth) + at, size_t(n), uint16_t(cover.depth));
  else
    std::fill_n(static_cast<uint32_t*>(target.depth) + at, size_t(n), cover.depth);
}

// Draws [x0, x1) of row y but for the runs of the cover that the triangle leaves out:
// before the covering rectangle, its hidden runs; the rectangle itself, its idle runs, and
// the hidden ones it fills directly. Every span computes each pixel from its own column, so
// the pieces draw what the whole would there.
void SpanAround(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int y, int x0,
                int x1, const BandCover* cover, bool coverer) {
  if (cover) {
    // Runs lie left to right without overlapping: start at the first that ends past x0.
    const BandCover::Row& row = cover->rows[y - cover->top];
    const BandCover::Run* run = std::partition_point(
        row.runs, row.runs + row.count, [x0](const BandCover::Run& r) { return r.x1 <= x0; });
    for (; run < row.runs + row.count && x0 < x1; ++run) {
      const bool fill = coverer && run->hidden && cover->fills;
      if (coverer ? (run->hidden && !fill) : !run->hidden) continue;
      if (run->x1 <= x0) continue;
      if (run->x0 >= x1) break;
      if (run->x0 > x0) t.span(t, r, target, y, x0, run->x0);
      if (fill) FillHidden(*cover, row, *run, target, y);
      x0 = run->x1;
    }
  }
  if (x0 < x1) t.span(t, r, target, y, x0, x1);
}

}  // namespace

void RasteriseRows(const Triangle& t, const PixelRecipe& r, const RenderTarget& target,
                   int rowBegin, int rowEnd, const BandCover* cover, bool coverer) {
  int left = std::max(t.clipLeft, 0), right = std::min(t.clipRight, target.width);
  rowEnd = std::min(rowEnd, target.height);
  if (t.rect) {
    // Pixel centres on or right of the left side and left of the right side.
    const int x0 = ColumnWithin(std::ceil(double(t.x[0])), left, right);
    const int x1 = ColumnWithin(std::ceil(double(t.x[2])), left, right);
    if (x0 >= x1 || std::max(rowBegin, 0) >= rowEnd) return;
    if (t.rows && !cover) {
      t.rows(t, r, target, std::max(rowBegin, 0), rowEnd, x0, x1);
      return;
    }
    for (int y = std::max(rowBegin, 0); y < rowEnd; ++y)
      SpanAround(t, r, target, y, x0, x1, cover, coverer);
    return;
  }
  const Edge longEdge = MakeEdge(t, 0, 2), upper = MakeEdge(t, 0, 1), lower = MakeEdge(t, 1, 2);
  for (int y = std::max(rowBegin, 0); y < rowEnd; ++y) {
    double yc = y;
    double xl = longEdge.At(yc);
    double xs = yc < t.y[1] ? upper.At(yc) : lower.At(yc);
    // Pixel centres on or right of the left edge and left of the right edge are inside.
    double l = std::ceil(std::min(xl, xs)), rr = std::ceil(std::max(xl, xs));
    const int x0 = ColumnWithin(l, left, right), x1 = ColumnWithin(rr, left, right);
    if (x0 >= x1) continue;
    SpanAround(t, r, target, y, x0, x1, cover, coverer);
  }
}

// ---- The binned frame -------------------------------------------------------------------

void TriangleBlock::Grow(size_t capacity) {
  capacity = std::max(capacity, 2 * capacity_);
  std::unique_ptr<Triangle[]> items(new Triangle[capacity]);
  std::copy_n(items_.get(), size_, items.get());
  items_ = std::move(items);
  capacity_ = capacity;
}

void Frame::Reset(const RenderTarget& target) {
  FinishEarly();
  target_ = target;
  const size_t bands = size_t((target.height + kBandRows - 1) / kBandRows);
  bands_.assign(bands, {});
  early_.assign(bands, 0);
  earlyBegin_.assign(bands, 0);
  mostlyHidden_.assign(bands, 0);
  ClearQueue();
}

void Frame::ClearQueue() {
  for (auto& b : bands_) b.clear();
  std::fill(early_.begin(), early_.end(), size_t(0));
  earlyPixels_ = 0;
  clears_.clear();
  recipes_.clear();
  perspectiveSpans_.clear();
  blocksUsed_ = 0;
  current_ = nullptr;
  queued_ = 0;
  pixels_ = 0;
}

uint32_t Frame::AddRecipe(PixelRecipe&& recipe) {
  if (earlyPool_ && recipes_.size() == recipes_.capacity()) FinishEarly();
  PrepareFastSpans(recipe);
  recipes_.push_back(std::move(recipe));
  return uint32_t(recipes_.size() - 1);
}

// What walking a queued triangle's rows adds to a flush beyond its pixels, in pixels.
constexpr uint64_t kTriangleCost = 64;

namespace {

SpanFn PickSpan(const PixelRecipe& r, const Triangle& t, int depthBytes) {
  SpanFn span = FastSpan(r, t, depthBytes);
  return span ? span : PlainSpan(depthBytes, t.perspective);
}

size_t PerspectiveSpanIndex(const Triangle& t) {
  return (size_t(t.level[0]) * 2 + t.minify[0]) * 2 + t.flatColor;
}

}  // namespace

// Perspective triangles are the only ones whose span, among those of one recipe, does not
// depend on their planes.
void Frame::PreparePerspectiveSpans(uint32_t recipe) {
  PixelRecipe& r = recipes_[recipe];
  if (r.perspectiveSpans != PixelRecipe::kNoSpans) return;
  const int depthBytes = target_.depthBytes;
  const size_t levels = std::max<size_t>(1, r.stages[0].levels.size());
  // The table grows only here, on the calling thread, while no set-up reads it.
  r.perspectiveSpans = uint32_t(perspectiveSpans_.size());
  perspectiveSpans_.resize(perspectiveSpans_.size() + levels * 4);
  SpanFn* spans = perspectiveSpans_.data() + r.perspectiveSpans;
  Triangle t{};
  t.perspective = true;
  for (size_t level = 0; level < levels; ++level)
    for (uint8_t minify = 0; minify < 2; ++minify)
      for (bool flat : {false, true}) {
        t.level[0] = uint8_t(level);
        t.minify[0] = minify;
        t.flatColor = flat;
        spans[PerspectiveSpanIndex(t)] = PickSpan(r, t, depthBytes);
      }
}

void Frame::ChooseSpan(Triangle& t) const {
  const PixelRecipe& r = recipes_[t.recipe];
  t.span = t.perspective && r.perspectiveSpans != PixelRecipe::kNoSpans
               ? perspectiveSpans_[r.perspectiveSpans + PerspectiveSpanIndex(t)]
               : PickSpan(r, t, target_.depthBytes);
  t.rows = t.rect ? RectangleRows(t.span) : nullptr;
}

TriangleBlock& Frame::TakeBlock() {
  if (blocksUsed_ == blocks_.size()) blocks_.emplace_back();
  TriangleBlock& block = blocks_[blocksUsed_++];
  block.Clear();
  return block;
}

void Frame::AddTriangle(const Triangle& t) {
  int first = std::max(t.rowBegin, 0) / kBandRows;
  int last = std::min((t.rowEnd - 1) / kBandRows, int(bands_.size()) - 1);
  if (first > last) return;
  // The current block is never grown: its queued triangles stay where they are.
  constexpr size_t kBlockTriangles = 1024;
  if (!current_ || current_->Full()) {
    current_ = &TakeBlock();
    current_->Reserve(kBlockTriangles);
  }
  Triangle& added = current_->Next();
  added = t;
  ChooseSpan(added);
  current_->Push();
  Queue(added);
}

void Frame::AddBlock(TriangleBlock& block) {
  for (size_t i = 0; i < block.size(); ++i) Queue(block[i]);
}

void Frame::Queue(const Triangle& t) {
  int first = std::max(t.rowBegin, 0) / kBandRows;
  int last = std::min((t.rowEnd - 1) / kBandRows, int(bands_.size()) - 1);
  if (first > last) return;
  for (int b = first; b <= last; ++b) {
    if (earlyPool_ && bands_[b].size() == bands_[b].capacity()) FinishEarly();
    bands_[b].push_back(&t);
  }
  ++queued_;
  const float left = std::max(std::min({t.x[0], t.x[1], t.x[2]}), 0.0f);
  const float right = std::min(std::max({t.x[0], t.x[1], t.x[2]}), float(target_.width));
  const int rows = std::min(t.rowEnd, target_.height) - std::max(t.rowBegin, 0);
  pixels_ += kTriangleCost;
  if (right > left && rows > 0) pixels_ += uint64_t(right - left + 1.0f) * uint64_t(rows);
}

void Frame::AddClear(int left, int top, int right, int bottom, bool color, uint32_t colorValue,
                     bool depth, uint32_t depthValue) {
  clears_.push_back({left, top, right, bottom, color, depth, colorValue, depthValue});
  pixels_ += uint64_t(right - left) * uint64_t(bottom - top);
}

// Clears [x0, x1) of row y as clear c says.
void Frame::ClearRow(const ClearRect& c, int y, int x0, int x1) {
  const RenderTarget& t = target_;
  const size_t n = size_t(x1 - x0);
  if (c.color) std::fill_n(t.color + size_t(y) * t.colorPitch + x0, n, c.colorValue);
  if (c.depth && t.depthBytes == 2)
    std::fill_n(static_cast<uint16_t*>(t.depth) + size_t(y) * t.depthPitch + x0, n,
                uint16_t(c.depthValue));
  else if (c.depth && t.depthBytes == 4)
    std::fill_n(static_cast<uint32_t*>(t.depth) + size_t(y) * t.depthPitch + x0, n, c.depthValue);
}

int Frame::RunBand(int band, size_t begin, size_t end) {
  int top = band * kBandRows, bottom = top + kBandRows;
  // The last rectangle of the band that replaces what lies under its opaque texels: what
  // it hides is neither cleared nor drawn before it, and where its alpha test fails it
  // draws nothing. (What an early share drew before it, it draws over.)
  const Triangle* const* list = bands_[band].data();
  size_t hider = end;
  for (size_t i = end; i-- > begin;) {
    const Triangle& t = *list[i];
    if (t.rect && HidesWhereOpaque(t, recipes_[t.recipe], target_)) {
      hider = i;
      break;
    }
  }
  BandCover cover, idle;
  if (hider < end) {
    const Triangle& h = *list[hider];
    if (!CoverBand(h, recipes_[h.recipe], target_, top, texelRuns_, cover)) hider = end;
  }
  const bool covered = hider < end;
  int hidden = 0;
  if (covered)
    for (const BandCover::Row& row : cover.rows)
      for (int i = 0; i < row.count; ++i)
        if (row.runs[i].hidden) hidden += row.runs[i].x1 - row.runs[i].x0;
  const std::span<const ClearRect> clearRects =
      begin == 0 ? std::span<const ClearRect>(clears_) : std::span<const ClearRect>();
  for (const ClearRect& c : clearRects) {
    for (int y = std::max(c.top, top); y < std::min(c.bottom, bottom); ++y) {
      int x0 = c.left;
      if (covered) {
        const BandCover::Row& row = cover.rows[y - top];
        for (int i = 0; i < row.count && x0 < c.right; ++i) {
          const BandCover::Run& run = row.runs[i];
          if (!run.hidden || run.x1 <= x0) continue;
          if (run.x0 >= c.right) break;
          if (run.x0 > x0) ClearRow(c, y, x0, run.x0);
          x0 = run.x1;
        }
      }
      if (x0 < c.right) ClearRow(c, y, x0, c.right);
    }
  }
  for (size_t i = begin; i < end; ++i) {
    const Triangle& t = *list[i];
    const BandCover* skip = i <= hider && covered ? &cover : nullptr;
    if (t.rect && i != hider && LeavesIdleRuns(t, recipes_[t.recipe]) &&
        IdleBand(t, recipes_[t.recipe], target_, top, skip, texelRuns_, idle))
      skip = &idle;
    RasteriseRows(t, recipes_[t.recipe], target_, std::max(t.rowBegin, top),
                  std::min(t.rowEnd, bottom), skip, i == hider);
  }
  return hidden;
}

void Frame::CopyBand(int band, const PresentCopy& present) const {
  const int top = band * kBandRows, bottom = std::min(top + kBandRows, target_.height);
  for (int y = top; y < bottom; ++y)
    std::copy_n(target_.color + size_t(y) * size_t(target_.colorPitch), size_t(target_.width),
                reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(present.pixels) +
                                            size_t(y) * size_t(present.pitchBytes)));
}

// Little work (a text tile drawn between two texture locks, a frame's status text) costs
// less than waking the workers: the calling thread draws it alone.
constexpr uint64_t kSharedFromPixels = 1 << 17;
// An early share, besides, is worth the workers' while from this much work.
constexpr uint64_t kEarlyFromPixels = 1 << 12;

void Frame::StartEarly(WorkerPool& pool) {
  if (pool.threads() == 1) return;
  if (earlyPool_) {
    if (!pool.StartedDone()) return;
    FinishEarly();
  }
  if (pool.Started() || pixels_ - earlyPixels_ < kEarlyFromPixels) return;
  // Room to append without moving what the workers read, grown by doubling so that the
  // lists are not moved at every share.
  auto makeRoom = [](auto& list) {
    constexpr size_t kRoom = 1024;
    if (list.capacity() < list.size() + kRoom)
      list.reserve(std::max(2 * list.capacity(), list.size() + kRoom));
  };
  makeRoom(recipes_);
  bool any = false;
  for (size_t b = 0; b < bands_.size(); ++b) {
    makeRoom(bands_[b]);
    earlyBegin_[b] = early_[b];
    if (!mostlyHidden_[b]) early_[b] = bands_[b].size();
    any = any || early_[b] > earlyBegin_[b];
  }
  if (!any) return;
  earlyPixels_ = pixels_;
  earlyPool_ = &pool;
  pool.Start(int(bands_.size()), [this](int band) {
    const size_t b = size_t(band);
    if (early_[b] > earlyBegin_[b]) RunBand(band, earlyBegin_[b], early_[b]);
  });
}

void Frame::FinishEarly() {
  if (!earlyPool_) return;
  earlyPool_->Finish();
  earlyPool_ = nullptr;
}

void Frame::Flush(WorkerPool& pool, const PresentCopy* present) {
  FinishEarly();
  const bool queued = queued_ != 0 || !clears_.empty();
  const uint64_t work =
      pixels_ + (present ? uint64_t(target_.width) * uint64_t(target_.height) : 0);
  auto run = [&](int band) {
    // Whether a rectangle hides at least a quarter of the band: the next early share
    // then leaves the band to its flush.
    const size_t early = early_[size_t(band)], end = bands_[size_t(band)].size();
    int hidden = 0;
    if (queued && (end > early || early == 0)) hidden = RunBand(band, early, end);
    mostlyHidden_[size_t(band)] = 4 * hidden >= kBandRows * target_.width;
    if (present) CopyBand(band, *present);
  };
  if (work >= kSharedFromPixels)
    pool.Run(int(bands_.size()), run);
  else if (queued || present)
    for (int band = 0; band < int(bands_.size()); ++band) run(band);
  ClearQueue();
}

}  // namespace zd3d8

// Private interface of the software rasteriser: the records that pass between the stages
// of a draw (vertex records, set-up triangles, the per-draw pixel recipe) and the binned
// frame that the worker threads rasterise band by band.
//
// One draw is a recipe: drop a buffer draw wholly outside a clip plane -> fetch vertices ->
// transform and light -> assemble primitives -> clip -> project to the viewport -> cull ->
// set up (queued into bands); at a flush each band runs: find what a later overlay hides
// and where a sprite's alpha test fails along its rows (cover.cpp) -> clear what is not
// hidden -> rasterise with the top-left fill rule, around the hidden and idle columns -> per
// pixel: depth test, texture stages, alpha test, depth write, blend, write -> copy the band
// to the window's storage when presenting.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace zd3d8 {

class WorkerPool;

// A vertex after transform and lighting, in clip space (or screen space for pre-transformed
// vertices, with w = 1/rhw). Colours are 0..255, alpha included.
struct ClipVertex {
  float x, y, z, w;
  float color[4];   // b, g, r, a of the diffuse colour
  float tex[2][2];  // the two texture coordinate sets the stages may read
};

// value(x, y) = c + dx * x + dy * y, in pixel coordinates (pixel centres on integers).
struct Plane {
  float c, dx, dy;
  float At(float x, float y) const { return Row(y) + dx * x; }
  float Row(float y) const { return c + dy * y; }
};

struct TextureLevel {
  const uint32_t* texels;  // A8R8G8B8 rows, pitch = width
  int width, height;
  uint64_t generation;  // of the surface's contents (Surface::generation)
};

// The mip levels a stage samples, largest first: at most one per bit of a texture side,
// kept in place so that building a recipe allocates nothing (and, being plain data, clears
// nothing either: only the first size() levels are ever read).
class LevelList {
 public:
  static constexpr size_t kCapacity = 16;
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  const TextureLevel& operator[](size_t i) const { return levels_[i]; }
  void push_back(const TextureLevel& level) {
    if (count_ < kCapacity) levels_[count_++] = level;
  }

 private:
  TextureLevel levels_[kCapacity];
  size_t count_ = 0;
};

// What a fast span takes as the colour or the alpha of a pixel: the texel times the diffuse
// colour, the texel, or the diffuse colour (kNone: no fast span reproduces the stage).
enum Source : uint8_t { kNone = 0, kTexDiffuse = 1, kTex = 2, kDiffuse = 3 };
// How a fast span blends: not at all, by source alpha, additively, or otherwise (the plain
// span's blend).
enum BlendKind : uint8_t { kNoBlend = 0, kSrcAlpha = 1, kAdditive = 2, kOtherBlend = 3 };

// The largest texel alpha of each 8 x 8 tile of every level a stage samples, for telling
// that all of a triangle's texels fail an alpha test.
struct AlphaTiles {
  struct Level {
    int across;                 // tiles per row
    std::vector<uint8_t> most;  // largest alpha per tile, rows of `across`
    uint8_t least;              // the smallest of those: no tile fails a test it passes
  };
  std::vector<Level> levels;  // as StageRecipe::levels
};

struct StageRecipe {
  uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
  uint8_t texCoord;  // which set of ClipVertex::tex
  uint8_t magLinear, minLinear, mipFilter;
  uint8_t addressU, addressV;
  uint32_t borderColor;
  LevelList levels;  // empty: the stage reads opaque white
  // Where the recipe's alpha test passes no more texels than the texel alpha alone would
  // (stage 0 only): the tiles of its levels.
  std::shared_ptr<const AlphaTiles> alphaTiles;
};

// Everything the pixel stage needs from the device state of one draw.
struct Triangle;
struct RenderTarget;
struct PixelRecipe;
// Draws pixels [x0, x1) of row y of a triangle.
using SpanFn = void (*)(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int y,
                        int x0, int x1);

struct PixelRecipe {
  StageRecipe stages[2];
  int stageCount = 0;  // stages before the first disabled one
  bool alphaTest = false;
  uint8_t alphaFunc = D3DCMP_ALWAYS;
  uint8_t alphaRef = 0;
  bool depthTest = false, depthWrite = false;
  uint8_t depthFunc = D3DCMP_LESSEQUAL;
  bool blend = false;
  uint8_t srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
  uint32_t writeMask = 0xffffffffu;  // of the A8R8G8B8 target word
  uint32_t textureFactor = 0xffffffffu;
  // What the fast spans need, set by PrepareFastSpans: 0 when only the plain span applies.
  Source fastColor = kNone, fastAlpha = kNone;
  BlendKind fastBlend = kNoBlend;
  bool fast = false;
  // The spans of perspective triangles, which depend only on their flat colour, whether
  // stage 0 minifies, and stage 0's level: where they start in the frame's table, worked
  // out ahead for draws of many triangles (Frame::PreparePerspectiveSpans), or kNoSpans.
  static constexpr uint32_t kNoSpans = ~0u;
  uint32_t perspectiveSpans = kNoSpans;
};

// The lowest texel alpha that passes the recipe's alpha test, where it passes above a
// reference (GREATER or GREATEREQUAL).
inline int AlphaPassesFrom(const PixelRecipe& r) {
  return r.alphaFunc == D3DCMP_GREATER ? r.alphaRef + 1 : r.alphaRef;
}

// Draws pixels [x0, x1) of rows [y0, y1) of a rectangle.
using RowsFn = void (*)(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int y0,
                        int y1, int x0, int x1);

struct Triangle {
  // Snapped corners, sorted by (y, x); for a rectangle, x[0] and y[0] are its left and top,
  // x[1] = x[2] its right and y[1] = y[2] its bottom.
  float x[3], y[3];
  Plane z, q;            // depth, and 1/w (constant 1 for affine triangles)
  Plane color[4];        // b, g, r, a, each times 1/w
  Plane tex[2][2];       // times 1/w
  int rowBegin, rowEnd;  // rows covered, already limited to the scissor
  int clipLeft, clipRight;
  uint32_t recipe;
  uint8_t level[2];  // mip level per stage
  uint8_t minify[2];
  bool perspective;
  bool rect;         // an axis-aligned rectangle (two triangles merged), not a triangle
  bool flatColor;    // one diffuse colour over the whole triangle
  uint32_t color32;  // that colour, A8R8G8B8
  SpanFn span;       // chosen when the triangle is queued
  RowsFn rows;       // for a rectangle, where its span has a form that draws many rows at once
};

struct RenderTarget {
  uint32_t* color = nullptr;  // A8R8G8B8 or X8R8G8B8
  int colorPitch = 0;         // in pixels
  bool colorHasAlpha = false;
  void* depth = nullptr;
  int depthPitch = 0;  // in elements
  int depthBytes = 0;  // 2 (D16) or 4 (D32); 0 without a depth buffer
  int width = 0, height = 0;
};

// Set-up triangles in one piece of storage, filled by one thread at a time. Once its
// triangles are queued, a block keeps them in place until the frame is flushed. Blocks lie
// side by side and threads fill neighbours at once: each has a cache line of its own, or
// every triangle pushed would take the line from the other thread.
class alignas(64) TriangleBlock {
 public:
  // The slot the next triangle is set up in; Push keeps it.
  Triangle& Next() {
    if (size_ == capacity_) Grow(size_ + 1);
    return items_[size_];
  }
  void Push() { ++size_; }
  void Reserve(size_t capacity) {
    if (capacity > capacity_) Grow(capacity);
  }
  bool Full() const { return size_ == capacity_; }
  size_t size() const { return size_; }
  Triangle& operator[](size_t i) { return items_[i]; }
  void Clear() { size_ = 0; }

 private:
  // Moves the triangles: only while none of them is queued.
  void Grow(size_t capacity);

  std::unique_ptr<Triangle[]> items_;
  size_t size_ = 0, capacity_ = 0;
};

// What a band's rows hold of one later rectangle that replaces, wherever its texel is
// opaque, whatever was drawn under it (the cockpit overlay): per row of the band, sorted
// disjoint column runs [x0, x1), each either hidden (earlier triangles need not draw it; the
// rectangle writes its texels there directly) or idle (the rectangle's alpha test fails
// there, so it leaves the pixels as they are). What no run lists is drawn in full; dropping
// a run only costs time.
struct BandCover {
  static constexpr int kRows = 32;  // Frame::kBandRows
  static constexpr int kMaxRuns = 32;
  struct Run {
    int x0, x1;
    int column;  // the texel column of pixel x0
    bool hidden;
  };
  struct Row {
    uint8_t count = 0;
    Run runs[kMaxRuns];
    const uint32_t* texels = nullptr;  // the texel row the rectangle samples on this row
  };
  int top = 0;  // the band's first row
  std::shared_ptr<const struct ColumnMap> columns;
  // What the rectangle writes where it hides: its texel (with the alpha a target without
  // alpha forces), and the depth when it writes one.
  uint32_t forcedAlpha = 0;
  bool fills = false;  // false: the depth varies, and the rectangle's span draws there too
  bool writesDepth = false;
  uint32_t depth = 0;
  Row rows[kRows];
};

// Which texel column each pixel of a rectangle's row samples (the same on every row when u
// does not change down it), from `left` on, and the first pixel of each column from
// `firstColumn` to one past the last (columns grow with x).
struct ColumnMap {
  int left = 0, firstColumn = 0;
  std::vector<int> columnOf, pixelOf;
  bool oneToOne = false;  // each column one pixel
};

// The runs of texels along each row of a texture level that replace a pixel (opaque, or any
// passing the alpha test when unblended) or leave it as it is (failing the alpha test).
struct TexelRuns;

// Texel runs worked out once for a level's contents and an alpha rule, and kept while the
// contents stay the same. Shared by the threads that rasterise bands.
class TexelRunCache {
 public:
  TexelRunCache();
  ~TexelRunCache();
  // The runs of `level` as `r` draws it.
  std::shared_ptr<const TexelRuns> Get(const TextureLevel& level, const PixelRecipe& r);
  // The columns of pixels [x0, x1) of a row whose u is bu + dx * x, on a texture `width`
  // texels wide; null when some pixel samples outside the texture.
  std::shared_ptr<const ColumnMap> Columns(float bu, float dx, int x0, int x1, int width);

 private:
  struct Entry;
  struct ColumnEntry;
  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<ColumnEntry> columns_;
  uint64_t uses_ = 0;
};

// Whether t replaces what lies under its opaque texels: an axis-aligned affine rectangle,
// point sampled, whose colour and alpha are its texel's, written over any depth with a
// fixed depth (or without a depth buffer), unblended or blended by source alpha.
bool HidesWhereOpaque(const Triangle& t, const PixelRecipe& r, const RenderTarget& target);
// Fills `cover` for rows [top, top + BandCover::kRows) from t, which HidesWhereOpaque
// accepted. False when no row has a run.
bool CoverBand(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int top,
               TexelRunCache& cache, BandCover& cover);

// Whether t draws nothing wherever its texel fails the alpha test, and which texel each
// pixel samples can be told along its rows: an axis-aligned affine rectangle, point
// sampled, whose stage 0 alpha is at most the texel's (its recipe has alpha tiles) and
// whose texture has texels that fail.
bool LeavesIdleRuns(const Triangle& t, const PixelRecipe& r);
// Fills `skip` for rows [top, top + BandCover::kRows) of t, which LeavesIdleRuns accepted,
// with the runs of its rows that it leaves out: where its texels fail the alpha test (runs
// long enough to pay for the break), joined with the hidden runs of `cover` (or none).
// False when no row has one.
bool IdleBand(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int top,
              const BandCover* cover, TexelRunCache& cache, BandCover& skip);

// Where a flush also copies the finished frame, band by band while each is in the cache:
// rows `pitchBytes` apart (a window's storage for the frame it shows next).
struct PresentCopy {
  uint32_t* pixels;
  int pitchBytes;
};

// The queued work of the device: triangles binned into horizontal bands.
class Frame {
 public:
  static constexpr int kBandRows = 32;

  void Reset(const RenderTarget& target);
  uint32_t AddRecipe(PixelRecipe&& recipe);
  const PixelRecipe& Recipe(uint32_t index) const { return recipes_[index]; }
  void AddTriangle(const Triangle& t);
  // A block for one thread to set triangles up in (each with its span chosen by
  // ChooseSpan); AddBlock then queues its triangles in their order. Blocks are taken by the
  // calling thread, added by one thread at a time, and live until the frame is flushed.
  TriangleBlock& TakeBlock();
  void AddBlock(TriangleBlock& block);
  // Chooses the span of a set-up triangle; safe on any thread while no recipe is added.
  void ChooseSpan(Triangle& t) const;
  // Works out the spans of the recipe's perspective triangles ahead, for a draw of many
  // (on the calling thread, before they are set up).
  void PreparePerspectiveSpans(uint32_t recipe);
  // A clear of a rectangle of the target, done band by band just before the band's
  // triangles, so each band is cleared while it is in the cache. Rectangles are inside
  // the target; triangles queued earlier must have been flushed.
  void AddClear(int left, int top, int right, int bottom, bool color, uint32_t colorValue,
                bool depth, uint32_t depthValue);
  bool Empty() const { return queued_ == 0; }
  // Hands what was queued since the last share to the pool's workers, which rasterise it
  // while the calling thread queues more: when the last share has finished and enough new
  // work has come.
  void StartEarly(WorkerPool& pool);
  // Rasterises everything queued, using the pool's threads, and empties the queue; with a
  // present copy, copies the whole target there as well.
  void Flush(WorkerPool& pool, const PresentCopy* present = nullptr);

  const RenderTarget& target() const { return target_; }

 private:
  struct ClearRect;
  // Rasterises triangles [begin, end) of a band's list, after the clears when it is the
  // first share of the band; returns how many pixels a rectangle among them hid from what
  // came before it.
  int RunBand(int band, size_t begin, size_t end);
  // Waits for the early share, the calling thread joining in.
  void FinishEarly();
  void ClearRow(const ClearRect& c, int y, int x0, int x1);
  void CopyBand(int band, const PresentCopy& present) const;
  // Bins a triangle that stays where it is until the flush.
  void Queue(const Triangle& t);
  // Forgets the queued work (triangles, clears, recipes), keeping the storage.
  void ClearQueue();

  struct ClearRect {
    int left, top, right, bottom;
    bool color, depth;
    uint32_t colorValue, depthValue;
  };
  RenderTarget target_;
  std::vector<ClearRect> clears_;
  std::vector<PixelRecipe> recipes_;
  std::vector<SpanFn> perspectiveSpans_;  // the recipes' tables of perspective spans
  // Blocks are kept, with their storage, from flush to flush; the first blocksUsed_ hold
  // this frame's triangles. AddTriangle copies into `current_`.
  std::deque<TriangleBlock> blocks_;
  size_t blocksUsed_ = 0;
  TriangleBlock* current_ = nullptr;
  size_t queued_ = 0;
  std::vector<std::vector<const Triangle*>> bands_;
  // Early shares: while one is open, the workers rasterise triangles [earlyBegin_[band],
  // early_[band]) of each band (after the clears, in a band's first share), and the
  // calling thread only appends, within the capacity the lists and recipes had when it
  // opened. Each share takes up what was queued since the last. Bands that a rectangle
  // mostly hid at the last flush wait for the flush, which then leaves out what the
  // rectangle hides.
  WorkerPool* earlyPool_ = nullptr;
  std::vector<size_t> earlyBegin_, early_;
  std::vector<uint8_t> mostlyHidden_;
  uint64_t earlyPixels_ = 0;  // pixels_ when the last share opened
  TexelRunCache texelRuns_;
  uint64_t pixels_ = 0;  // the queued work, in pixels: a bound of those covered, and a share
                         // for each triangle
};

static_assert(BandCover::kRows == Frame::kBandRows, "a band's cover has a row for each row");

// Stage: clip a polygon in clip space against the near and far planes and a guard band
// for x and y. Returns the number of vertices left in `out` (0 when nothing is left).
int ClipPolygon(std::span<const ClipVertex> in, std::span<ClipVertex> out, float guard);

// A pixel column x (an edge's crossing, already rounded up) within [left, right]: a
// crossing far outside the target, even outside the range of int, becomes its side.
inline int ColumnWithin(double x, int left, int right) {
  return int(std::min(std::max(x, double(left)), double(right)));
}

// Rasterises rows [rowBegin, rowEnd) of one triangle (called per band). With a cover, a
// triangle drawn before the covering rectangle leaves out the hidden runs, and the
// rectangle itself (`coverer`) writes its hidden runs directly and leaves out the idle ones.
void RasteriseRows(const Triangle& t, const PixelRecipe& r, const RenderTarget& target,
                   int rowBegin, int rowEnd, const BandCover* cover = nullptr,
                   bool coverer = false);

// The plain span, which handles every state, and the fast spans for the common cases (null
// when a triangle needs the plain one). Fast spans compute the same pixels.
SpanFn PlainSpan(int depthBytes, bool perspective);
SpanFn FastSpan(const PixelRecipe& r, const Triangle& t, int depthBytes);
void PrepareFastSpans(PixelRecipe& r);
// The four-pixel (SSE2) and eight-pixel (AVX2) spans of the common states, by
// pick = (perspective ? 4 : 0) | (textured ? 2 : 0) | (flat colour ? 1 : 0), for 16-bit or
// no depth (depthBytes 2 or 0). The eight-pixel ones are null where AVX2 is not usable.
SpanFn QuadSpan(int depthBytes, int pick);
SpanFn OctSpan(int depthBytes, int pick);
// The sixteen-pixel (AVX-512) ones, null where AVX-512 is not usable.
SpanFn HexSpan(int depthBytes, int pick);
// The eight-pixel span of a pick whatever the cap, for a wider span that has made sure of
// AVX2 (AVX-512 includes it).
SpanFn EightLaneSpan(int depthBytes, int pick);
// The span of flat-coloured quads drawn texel for pixel without a depth test (eight pixels at
// a time), null where AVX2 is not usable.
SpanFn AlignedTextSpan(const PixelRecipe& r, const Triangle& t);
// The form of a span that draws a rectangle's rows in one call, or null.
RowsFn RectangleRows(SpanFn span);

// Quantises a depth value in [0, 1] to the depth buffer's integer scale.
uint32_t QuantiseDepth(float z, int depthBytes);

}  // namespace zd3d8

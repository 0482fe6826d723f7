// GDI stand-in: DrawTextA and DrawTextW. Lays text out in lines (line breaks, word
// wrapping, tab expansion, the & prefix), aligns each line in the rectangle, and paints
// the glyph coverage of the DC's font over its background colour into the selected
// 32-bit bitmap, clipped to the rectangle unless DT_NOCLIP.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/gdi_internal.h"
#include "platform/win32/seam.h"

namespace zplatform {
namespace {

constexpr int kTabColumns = 8;  // default tab stops: every eight average character widths

struct Line {
  size_t begin = 0;  // into the code points
  size_t end = 0;
  int width = 0;
};

bool IsBreak(char32_t c) { return c == '\r' || c == '\n'; }

// Drops the & markers of menu-style prefixes ("&&" stands for one &).
void StripPrefixes(std::vector<char32_t>& text) {
  size_t out = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 >= text.size()) break;
      ++i;
    }
    text[out++] = text[i];
  }
  text.resize(out);
}

struct Layout {
  FontFace* face;
  UINT format;
  const std::vector<char32_t>& text;
  const std::vector<const Glyph*>& glyphs;  // per character; null for control characters
  int tabWidth;

  // Advance of character i when the pen is at x.
  int Advance(size_t i, int x) const {
    if (glyphs[i]) return glyphs[i]->advance;
    if (text[i] == '\t' && (format & DT_EXPANDTABS)) return (x / tabWidth + 1) * tabWidth - x;
    return 0;  // other control characters take no room and show nothing
  }

  int Width(size_t begin, size_t end) const {
    int x = 0;
    for (size_t i = begin; i < end; ++i) x += Advance(i, x);
    return x;
  }

  void Lines(int maxWidth, std::vector<Line>& lines) const {
    lines.clear();
    if (text.empty()) return;
    const bool single = format & DT_SINGLELINE;
    const bool wrap = (format & DT_WORDBREAK) && !single;
    size_t begin = 0;
    while (true) {
      size_t end = begin;
      int x = 0;
      size_t lastBreak = 0;  // end of the line if wrapped at the last space (0: none yet)
      bool wrapped = false;
      while (end < text.size() && (single || !IsBreak(text[end]))) {
        const int advance = Advance(end, x);
        if (wrap && text[end] != ' ' && x + advance > maxWidth && lastBreak > begin) {
          wrapped = true;
          break;
        }
        if (wrap && text[end] == ' ') lastBreak = end;
        x += advance;
        ++end;
      }
      if (wrapped) {
        // Break at the last space; the spaces there belong to neither line.
        size_t cut = lastBreak;
        while (cut > begin && text[cut - 1] == ' ') --cut;
        lines.push_back({begin, cut, Width(begin, cut)});
        begin = lastBreak;
        while (begin < text.size() && text[begin] == ' ') ++begin;
        continue;
      }
      lines.push_back({begin, end, x});
      if (end >= text.size()) break;
      // One line break: CR, LF or CR LF.
      begin = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
  }
};

inline uint32_t DibColour(COLORREF c) {
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Positions are worked out in 64 bits and kept within a range where the pixel arithmetic
// cannot overflow; anything that far out is off every bitmap anyway.
int Pos(long long v) { return static_cast<int>(std::clamp(v, -(1LL << 29), 1LL << 29)); }

struct Clip {
  int left, top, right, bottom;
  bool Empty() const { return left >= right || top >= bottom; }
};

void PaintLine(const Layout& layout, const Line& line, BitmapObject& bitmap, const Clip& clip,
               int x0, int top, const DcObject& dc) {
  const FontMetrics& m = MetricsOf(layout.face);
  const uint32_t text = DibColour(dc.textColor);
  const uint32_t background = DibColour(dc.bkColor);
  static CoverageRamp ramp;
  ramp.For(background, text);
  const GdiRows rows = ChooseGdiRows();
  if (dc.bkMode == OPAQUE) {
    const int l = std::max(clip.left, x0), r = std::min(clip.right, x0 + line.width);
    const int t = std::max(clip.top, top), b = std::min(clip.bottom, top + m.height);
    for (int y = t; y < b; ++y) rows.fill(bitmap.Row(y) + l, std::max(0, r - l), background);
  }
  const int baseline = top + m.ascent;
  int x = 0;
  for (size_t i = line.begin; i < line.end; ++i) {
    const int advance = layout.Advance(i, x);
    if (const Glyph* glyph = layout.glyphs[i]) {
      const Glyph& g = *glyph;
      const int gx = x0 + x + g.left, gy = baseline - g.top;
      const int cx0 = std::max(clip.left, gx), cx1 = std::min(clip.right, gx + g.width);
      const int cy0 = std::max(clip.top, gy), cy1 = std::min(clip.bottom, gy + g.rows);
      for (int y = cy0; y < cy1; ++y)
        rows.coverage(bitmap.Row(y) + cx0,
                      g.coverage + static_cast<size_t>(y - gy) * g.width + (cx0 - gx), cx1 - cx0,
                      ramp);
    }
    x += advance;
  }
}

int DrawCodePoints(DcObject* dc, std::vector<char32_t>& text, LPRECT rect, UINT format) {
  FontFace* face = FaceOf(dc);
  if (!face) return 0;
  if (!(format & DT_NOPREFIX)) StripPrefixes(text);
  const FontMetrics& m = MetricsOf(face);
  static std::vector<const Glyph*> glyphs;  // one thread draws; reused between calls
  glyphs.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    glyphs[i] = text[i] >= 0x20 ? &GlyphOf(face, text[i]) : nullptr;
  const Layout layout{face, format, text, glyphs, std::max(1, kTabColumns * m.aveCharWidth)};
  const long long rectWidth = static_cast<long long>(rect->right) - rect->left;
  static std::vector<Line> lines;  // one thread draws; reused to avoid per-call allocation
  layout.Lines(Pos(rectWidth), lines);

  const int height = static_cast<int>(lines.size()) * m.height;
  long long top = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_BOTTOM)
      top = static_cast<long long>(rect->bottom) - height;
    else if (format & DT_VCENTER)
      top = rect->top + (static_cast<long long>(rect->bottom) - rect->top - height) / 2;
  }
  const int result = Pos(top - rect->top + height);

  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& line : lines) widest = std::max(widest, line.width);
    rect->right = Pos(static_cast<long long>(rect->left) + widest);
    rect->bottom = Pos(static_cast<long long>(rect->top) + height);
    return height;
  }

  BitmapObject& bitmap = *dc->bitmap;
  if (!bitmap.bits) return result;
  Clip clip{0, 0, bitmap.width, bitmap.height};
  if (!(format & DT_NOCLIP)) {
    clip.left = std::max(clip.left, static_cast<int>(rect->left));
    clip.top = std::max(clip.top, static_cast<int>(rect->top));
    clip.right = std::min(clip.right, static_cast<int>(rect->right));
    clip.bottom = std::min(clip.bottom, static_cast<int>(rect->bottom));
  }
  if (clip.Empty()) return result;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    long long x = rect->left;
    if (format & DT_RIGHT)
      x = static_cast<long long>(rect->right) - line.width;
    else if (format & DT_CENTER)
      x = rect->left + (rectWidth - line.width) / 2;
    const int y = Pos(top + static_cast<long long>(i) * m.height);
    if (y >= clip.bottom) break;
    if (y + m.height <= clip.top) continue;
    PaintLine(layout, line, bitmap, clip, Pos(x), y, *dc);
  }
  return result;
}

// Code points of the current call; one thread draws, so one buffer serves every call.
std::vector<char32_t>& Scratch() {
  static std::vector<char32_t> points;
  return points;
}

// The last ANSI text decoded: callers measure and then draw the same text, frame after
// frame, so the code-page conversion is done once for it.
struct DecodedText {
  UINT codePage = 0;
  std::string bytes;
  std::vector<char32_t> points;
  bool valid = false;
};

bool DecodeAnsi(const char* text, size_t n, std::vector<char32_t>& out) {
  static DecodedText last;
  const UINT codePage = AnsiCodePage();
  if (last.valid && last.codePage == codePage && last.bytes.size() == n &&
      std::memcmp(last.bytes.data(), text, n) == 0) {
    out = last.points;
    return true;
  }
  last.valid = DecodeCodePage(codePage, text, n, last.points);
  if (!last.valid) return false;
  last.codePage = codePage;
  last.bytes.assign(text, n);
  out = last.points;
  return true;
}

}  // namespace
}  // namespace zplatform

using namespace zplatform;

extern "C" {

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !text || !rect || count < -1) return 0;
  const size_t n = count == -1 ? std::strlen(text) : static_cast<size_t>(count);
  std::vector<char32_t>& points = Scratch();
  if (!DecodeAnsi(text, n, points)) return 0;
  return DrawCodePoints(dc, points, rect, format);
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !text || !rect || count < -1) return 0;
  size_t n = 0;
  if (count == -1)
    while (text[n]) ++n;
  else
    n = static_cast<size_t>(count);
  std::vector<char32_t>& points = Scratch();
  DecodeUtf16(text, n, points);
  return DrawCodePoints(dc, points, rect, format);
}

}  // extern "C"

// Private interface of the GDI stand-in: its object records (fonts, bitmaps, device
// contexts), realised fonts with their glyph caches, and the text decoders that DrawText
// shares with the code-page conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/cpu.h"
#include "platform/win32/win32.h"

namespace zplatform {

// ---- Text decoding (codepage.cpp) ----
// Bytes of a code page (CP_ACP for the ANSI one) to code points; undecodable bytes become
// U+FFFD. False when the code page is unknown.
bool DecodeCodePage(UINT codePage, const char* bytes, size_t n, std::vector<char32_t>& out);
// UTF-16 to code points; a lone surrogate becomes U+FFFD.
void DecodeUtf16(const WCHAR* s, size_t n, std::vector<char32_t>& out);

// ---- Realised fonts (gdi_font.cpp) ----
// A LOGFONTA of height 0 is the system default: a cell of this many pixels.
constexpr int kDefaultCellHeight = 16;

struct FontMetrics {
  int ascent = 0;   // baseline below the top of the cell
  int descent = 0;  // cell below the baseline
  int height = 0;   // ascent + descent: the line advance
  int aveCharWidth = 0;
};

// One glyph's coverage: rows of `width` bytes (0..255), placed relative to the pen on
// the baseline.
struct Glyph {
  int left = 0;  // from the pen to the first column
  int top = 0;   // from the baseline up to the first row
  int width = 0;
  int rows = 0;
  int advance = 0;  // whole pixels
  const uint8_t* coverage = nullptr;
};

struct FontFace;  // a FreeType face at one size with its glyph cache
// Shared by every font object with the same description; lives until the process ends.
// Null when no font file can be found at all.
FontFace* RealiseFont(const LOGFONTA& lf);
const FontMetrics& MetricsOf(const FontFace* face);
// Rendered on first use; the reference stays valid for the life of the face.
const Glyph& GlyphOf(FontFace* face, char32_t c);

// ---- Objects (gdi_objects.cpp) ----
enum class GdiKind { Font, Bitmap, Dc };

struct GdiObject {
  GdiKind kind;
  int selections = 0;  // device contexts that have it selected
  bool stock = false;  // never deleted
};

struct FontObject : GdiObject {
  LOGFONTA lf{};
  FontFace* face = nullptr;  // realised on first use
};

struct BitmapObject : GdiObject {
  int width = 0;
  int height = 0;
  bool topDown = true;
  size_t pitch = 0;  // bytes per row, a multiple of 4
  uint8_t* bits = nullptr;

  uint32_t* Row(int y) const {
    const int row = topDown ? y : height - 1 - y;
    return reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(row) * pitch);
  }
};

struct DcObject : GdiObject {
  FontObject* font = nullptr;
  BitmapObject* bitmap = nullptr;
  int bkMode = OPAQUE;
  COLORREF bkColor = 0xFFFFFF;
  COLORREF textColor = 0;
};

DcObject* LookupDc(HDC hdc);
// The face of the DC's selected font, realised on demand.
FontFace* FaceOf(DcObject* dc);

// ---- Painting rows of text (gdi_rows.cpp) ----

// `src` over `dst` at coverage a (0..255), per colour channel, rounded to nearest.
uint32_t BlendCoverage(uint32_t dst, uint32_t src, uint32_t a);

// Text colour over the background at each coverage level: most glyph pixels land on
// untouched background, so one look-up replaces the blend.
struct CoverageRamp {
  uint32_t background = 0, text = 0;
  uint32_t colour[256] = {};
  bool built = false;
  bool grey = false;  // colour[a] is a in each channel (white on black)

  void For(uint32_t bk, uint32_t fg);
};

// Sets n pixels to one value.
using FillRowFn = void (*)(uint32_t* p, int n, uint32_t value);
// Paints one row of glyph coverage: untouched background takes the ramp's colour, pixels
// already painted (where glyph boxes overlap) are blended.
using CoverageRowFn = void (*)(uint32_t* row, const uint8_t* cover, int n,
                               const CoverageRamp& ramp);
struct GdiRows {
  FillRowFn fill;
  CoverageRowFn coverage;
};
// The rows written for exactly this instruction set, or nulls (none written, or not
// usable); every variant paints what the plain one (Isa::kPlain) paints.
GdiRows GdiRowsFor(Isa isa);
// The widest usable variant.
GdiRows ChooseGdiRows();

}  // namespace zplatform

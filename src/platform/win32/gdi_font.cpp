// GDI stand-in: fonts realised with fontconfig and FreeType, and their glyph caches.
// A logical font is matched once to a file, opened at one pixel size, and every glyph is
// rendered (anti-aliased) on first use and kept, so drawing the same text every frame
// costs only the copying of coverage.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/win32/gdi_internal.h"
#include "platform/win32/seam.h"

namespace zplatform {

struct FontFace {
  FT_Face face = nullptr;
  FontMetrics metrics;
  bool emboldenGlyphs = false;
  bool slantGlyphs = false;
  // Glyphs of the first 256 code points by index, the rest by map. Glyphs and their
  // coverage live in containers that never move them, so references handed out stay
  // valid for the life of the face.
  std::vector<const Glyph*> latin = std::vector<const Glyph*>(256, nullptr);
  std::unordered_map<char32_t, const Glyph*> others;
  std::deque<Glyph> glyphs;
  std::deque<std::vector<uint8_t>> coverageBlocks;
};

namespace {

struct MatchKey {
  std::string family;
  bool korean;
  bool bold;
  bool italic;
  auto Tie() const { return std::tie(family, korean, bold, italic); }
  bool operator<(const MatchKey& o) const { return Tie() < o.Tie(); }
};

struct FaceKey {
  std::string file;
  int index;
  int cell;  // >0: cell height, <0: character (em) height
  bool bold;
  bool italic;
  auto Tie() const { return std::tie(file, index, cell, bold, italic); }
  bool operator<(const FaceKey& o) const { return Tie() < o.Tie(); }
};

struct Match {
  std::string file;
  int index = 0;
  bool fileIsBold = false;
  bool fileIsItalic = false;
};

struct FontSystem {
  FT_Library library = nullptr;
  bool fontconfigStarted = false;
  std::map<MatchKey, Match> matches;
  std::map<FaceKey, std::unique_ptr<FontFace>> faces;

  ~FontSystem() {
    for (auto& [key, face] : faces)
      if (face->face) FT_Done_Face(face->face);
    faces.clear();
    if (library) FT_Done_FreeType(library);
    if (fontconfigStarted) FcFini();
  }
};

FontSystem& System() {
  static FontSystem system;
  return system;
}

// fontconfig picks the file: the face name (or sans-serif for the default font), in the
// language of the ANSI code page so that a face with Hangul wins for code page 949.
const Match* FindFile(const MatchKey& key) {
  auto& matches = System().matches;
  auto it = matches.find(key);
  if (it != matches.end()) return it->second.file.empty() ? nullptr : &it->second;

  Match match;
  if (System().fontconfigStarted || (System().fontconfigStarted = FcInit())) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.family.c_str()));
    if (key.korean) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ko"));
    FcPatternAddInteger(pattern, FC_WEIGHT, key.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    if (found) {
      FcChar8* file = nullptr;
      int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
        match.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(found, FC_INDEX, 0, &index);
        FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(found, FC_SLANT, 0, &slant);
        match.index = index;
        match.fileIsBold = weight >= FC_WEIGHT_DEMIBOLD;
        match.fileIsItalic = slant != FC_SLANT_ROMAN;
      }
      FcPatternDestroy(found);
    }
    FcPatternDestroy(pattern);
  }
  it = matches.emplace(key, match).first;
  return it->second.file.empty() ? nullptr : &it->second;
}

// Cell metrics as a classic desktop computes them: the ascent and descent of the
// OS/2 table's Windows values (the hhea values when there is none).
void SizeFace(FontFace& f, int cell) {
  FT_Face face = f.face;
  double up = face->ascender, down = -face->descender;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      up = os2->usWinAscent;
      down = os2->usWinDescent;
    }
  }
  if (up + down <= 0) {
    up = face->units_per_EM * 0.8;
    down = face->units_per_EM * 0.2;
  }
  const double units = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
  int em = 0;
  if (cell > 0) {
    em = std::max(1, static_cast<int>(std::lround(cell * units / (up + down))));
    f.metrics.ascent = static_cast<int>(std::lround(cell * up / (up + down)));
    f.metrics.descent = cell - f.metrics.ascent;
  } else {
    em = std::max(1, -cell);
    f.metrics.ascent = static_cast<int>(std::lround(em * up / units));
    f.metrics.descent = static_cast<int>(std::lround(em * down / units));
  }
  f.metrics.height = f.metrics.ascent + f.metrics.descent;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
  int average = 0;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
    average = static_cast<int>(std::lround(os2->xAvgCharWidth * em / units));
  f.metrics.aveCharWidth = average > 0 ? average : std::max(1, em / 2);
}

Glyph Render(FontFace& f, char32_t c) {
  Glyph g;
  FT_Face face = f.face;
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  if (f.slantGlyphs && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
  if (f.emboldenGlyphs && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return g;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bitmap.width);
  g.rows = static_cast<int>(bitmap.rows);
  std::vector<uint8_t>& block =
      f.coverageBlocks.emplace_back(static_cast<size_t>(g.width) * g.rows);
  for (int y = 0; y < g.rows; ++y) {
    const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    std::memcpy(block.data() + static_cast<size_t>(y) * g.width, src, g.width);
  }
  g.coverage = block.data();
  return g;
}

}  // namespace

FontFace* RealiseFont(const LOGFONTA& lf) {
  FontSystem& system = System();
  if (!system.library && FT_Init_FreeType(&system.library) != 0) {
    system.library = nullptr;
    return nullptr;
  }
  char name[LF_FACESIZE + 1] = {};
  std::memcpy(name, lf.lfFaceName, LF_FACESIZE);  // the face name need not end in a zero
  const bool bold = lf.lfWeight >= FW_SEMIBOLD;
  const bool italic = lf.lfItalic != 0;
  const MatchKey matchKey{name[0] ? name : "sans-serif",
                          AnsiCodePage() == 949 || lf.lfCharSet == HANGUL_CHARSET, bold, italic};
  const Match* match = FindFile(matchKey);
  if (!match) return nullptr;

  int cell = lf.lfHeight == 0 ? kDefaultCellHeight : lf.lfHeight;
  cell = std::clamp(cell, -2048, 2048);  // FreeType refuses absurd sizes anyway
  const FaceKey key{match->file, match->index, cell, bold, italic};
  auto it = system.faces.find(key);
  if (it != system.faces.end()) return it->second.get();

  auto face = std::make_unique<FontFace>();
  if (FT_New_Face(system.library, match->file.c_str(), match->index, &face->face) != 0)
    return nullptr;
  face->emboldenGlyphs = bold && !match->fileIsBold;
  face->slantGlyphs = italic && !match->fileIsItalic;
  SizeFace(*face, cell);
  return system.faces.emplace(key, std::move(face)).first->second.get();
}

const FontMetrics& MetricsOf(const FontFace* face) { return face->metrics; }

const Glyph& GlyphOf(FontFace* face, char32_t c) {
  const Glyph** slot = nullptr;
  if (c < 256) {
    slot = &face->latin[c];
  } else {
    slot = &face->others.emplace(c, nullptr).first->second;
  }
  if (!*slot) *slot = &face->glyphs.emplace_back(Render(*face, c));
  return **slot;
}

}  // namespace zplatform

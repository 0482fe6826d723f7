// Tests of the GDI stand-in: font, DC and DIB handles, DrawText layout and painting, and
// the code-page conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/seam.h"
#include "platform/win32/win32.h"

namespace {

// "도움말 보기" ("show help") in code page 949, and the same in UTF-16.
const char kHelpCp949[] = "\xB5\xB5\xBF\xF2\xB8\xBB \xBA\xB8\xB1\xE2";
// A u"" literal can initialise this array only if WCHAR is a 16-bit character type. The array
// holds 7 units, including the terminator, as MultiByteToWideChar's result below confirms.
const WCHAR kHelpWide[] = u"도움말 보기";

// Fills only the header fields the tests vary; the size, resolution and palette fields stay zero.
// A negative height means top-down rows.
BITMAPINFO Header(LONG width, LONG height, WORD bits = 32, DWORD compression = BI_RGB) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  info.bmiHeader.biCompression = compression;
  return info;
}

// A memory DC with a top-down 32-bit DIB section selected, white text on black.
class Canvas : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320, kHeight = 96;

  void SetUp() override {
    // The ANSI code page is process-wide. The A functions read the test's text through it, and the
    // code-page tests put it back to 949 after changing it.
    zplatform::SetAnsiCodePage(949);
    dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // The negative height makes the section top-down, so bits[y * kWidth + x] is row y counted
    // from the top, as At assumes.
    const BITMAPINFO info = Header(kWidth, -kHeight);
    void* raw = nullptr;
    // raw receives the section's pixel memory, which lives until the bitmap is deleted in
    // TearDown.
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    bits = static_cast<uint32_t*>(raw);
    // The returned previous bitmap is kept so TearDown can select it back. A bitmap that is still
    // selected cannot be deleted.
    previousBitmap = SelectObject(dc, bitmap);
    ASSERT_NE(previousBitmap, nullptr);
    // With every argument zero and no face name, the font is the default one, whose cell is 16
    // pixels tall.
    font = CreateFontA(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    previousFont = SelectObject(dc, font);
    // Opaque black background with white text makes each pixel's grey level equal the glyph
    // coverage, so Ink counts covered or boxed pixels.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, 0);
    SetTextColor(dc, 0xFFFFFF);
  }
  void TearDown() override {
    // The original objects are put back first; only then are the font and bitmap free to be
    // deleted.
    SelectObject(dc, previousFont);
    SelectObject(dc, previousBitmap);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
  }

  // No bounds check; callers must keep x below kWidth and y below kHeight.
  uint32_t At(int x, int y) const { return bits[y * kWidth + x]; }
  // Pixels that are not black, inside (l, t, r, b).
  int Ink(int l, int t, int r, int b) const {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += At(x, y) != 0;
    return n;
  }
  // DT_CALCRECT sizes the rectangle without painting. The starting width is the wrap width for
  // DT_WORDBREAK, and right and bottom come back as the text's extent from (0, 0). A length of -1
  // means the text is zero-terminated.
  RECT Measure(const char* text, UINT format = 0, LONG width = kWidth) {
    RECT r{0, 0, width, kHeight};
    DrawTextA(dc, text, -1, &r, format | DT_CALCRECT);
    return r;
  }

  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HFONT font = nullptr;
  HGDIOBJ previousBitmap = nullptr, previousFont = nullptr;
  uint32_t* bits = nullptr;
};

TEST(GdiObjects, GetObjectReturnsTheLogfontByteForByte) {
  LOGFONTA lf;
  // Filling every byte with 0xA5 makes any field or padding that is not copied back show up in the
  // memcmp.
  std::memset(&lf, 0xA5, sizeof(lf));  // every byte, the face name without a zero too
  HFONT font = CreateFontIndirectA(&lf);
  ASSERT_NE(font, nullptr);
  LOGFONTA back;
  std::memset(&back, 0, sizeof(back));
  // With room for the whole structure, the call copies it and returns its size; with a null buffer
  // it returns only the size.
  EXPECT_EQ(GetObjectA(font, sizeof(back), &back), static_cast<int>(sizeof(LOGFONTA)));
  EXPECT_EQ(std::memcmp(&lf, &back, sizeof(lf)), 0);
  EXPECT_EQ(GetObjectA(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
  EXPECT_TRUE(DeleteObject(font));

  HFONT made = CreateFontA(-12, 3, 0, 0, FW_BOLD, 1, 0, 0, HANGUL_CHARSET, 0, 0, 0, 0,
                           "A face name that is longer than thirty-two characters");
  // 60 is sizeof(LOGFONTA): 20 bytes of LONG fields, 8 single bytes and a 32-byte face name.
  ASSERT_EQ(GetObjectA(made, sizeof(back), &back), 60);
  EXPECT_EQ(back.lfHeight, -12);
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  EXPECT_EQ(back.lfItalic, 1);
  EXPECT_EQ(back.lfCharSet, HANGUL_CHARSET);
  // The face name is cut to 31 characters plus a terminator, so it fits the 32-byte field.
  EXPECT_EQ(std::string(back.lfFaceName), std::string("A face name that is longer than"));
  EXPECT_TRUE(DeleteObject(made));
}

TEST(GdiObjects, BadHandlesFailWithoutCrashing) {
  int notAnObject = 0;
  // A pointer to an ordinary int is not a GDI object; every call must return its failure value
  // instead of using it.
  HGDIOBJ junk = &notAnObject;
  HDC junkDc = reinterpret_cast<HDC>(&notAnObject);
  LOGFONTA lf{};
  RECT r{0, 0, 10, 10};
  EXPECT_EQ(GetObjectA(junk, sizeof(lf), &lf), 0);
  EXPECT_EQ(GetObjectA(nullptr, sizeof(lf), &lf), 0);
  EXPECT_FALSE(DeleteObject(junk));
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_FALSE(DeleteDC(junkDc));
  EXPECT_EQ(SelectObject(junkDc, junk), nullptr);
  EXPECT_EQ(SetBkMode(junkDc, OPAQUE), 0);
  EXPECT_EQ(SetBkColor(junkDc, 0), CLR_INVALID);
  EXPECT_EQ(SetTextColor(junkDc, 0), CLR_INVALID);
  EXPECT_EQ(DrawTextA(junkDc, "x", -1, &r, 0), 0);
  EXPECT_EQ(DrawTextW(nullptr, u"x", -1, &r, 0), 0);
  EXPECT_EQ(CreateCompatibleDC(junkDc), nullptr);

  // A deleted font is a stale handle.
  HFONT font = CreateFontA(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  // Once deleted, the handle is stale: it can be neither described nor deleted again.
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetObjectA(font, sizeof(lf), &lf), 0);
  EXPECT_FALSE(DeleteObject(font));

  // A DC is not described by GetObjectA and is not deleted by DeleteObject.
  HDC dc = CreateCompatibleDC(nullptr);
  // A DC handle is a different kind: GetObjectA and DeleteObject refuse it, and it cannot be
  // selected into a DC.
  EXPECT_EQ(GetObjectA(dc, sizeof(lf), &lf), 0);
  EXPECT_FALSE(DeleteObject(dc));
  EXPECT_EQ(SelectObject(dc, dc), nullptr);
  // 7 is neither OPAQUE nor TRANSPARENT, so the mode is refused and 0 comes back.
  EXPECT_EQ(SetBkMode(dc, 7), 0);
  EXPECT_EQ(DrawTextA(dc, nullptr, -1, &r, 0), 0);
  EXPECT_EQ(DrawTextA(dc, "x", -1, nullptr, 0), 0);
  // Only -1 marks zero-terminated text; any other negative length is refused.
  EXPECT_EQ(DrawTextA(dc, "x", -2, &r, 0), 0);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiObjects, DibSectionHeadersThatAreRefused) {
  struct Case {
    const char* name;
    BITMAPINFO info;
    UINT usage;
  };
  const Case cases[] = {
      {"24 bits per pixel", Header(8, 8, 24), DIB_RGB_COLORS},
      {"bit fields", Header(8, 8, 32, BI_BITFIELDS), DIB_RGB_COLORS},
      {"zero width", Header(0, 8), DIB_RGB_COLORS},
      {"negative width", Header(-8, 8), DIB_RGB_COLORS},
      {"zero height", Header(8, 0), DIB_RGB_COLORS},
      {"palette indices", Header(8, 8), 1},
      {"larger than memory allows", Header(1 << 20, -(1 << 20)), DIB_RGB_COLORS},
  };
  for (const Case& c : cases) {
    // bits starts non-null so the test can see a refusal set it to null.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &c.info, c.usage, &bits, nullptr, 0), nullptr) << c.name;
    EXPECT_EQ(bits, nullptr) << c.name;
  }
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(GdiObjects, SelectedBitmapIsNeitherDeletedNorSharedBetweenDcs) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  const BITMAPINFO info = Header(4, -4);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(a, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bits, nullptr);
  HGDIOBJ previous = SelectObject(a, bitmap);
  ASSERT_NE(previous, nullptr);
  // A bitmap selected into one DC cannot also be selected into another.
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));
  // Selecting the previous bitmap back returns the one it replaces and frees that bitmap for
  // deletion.
  EXPECT_EQ(SelectObject(a, previous), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(a));
  EXPECT_TRUE(DeleteDC(b));
}

TEST_F(Canvas, DefaultFontHasASixteenPixelCell) {
  EXPECT_EQ(Measure("Hg").bottom, 16);
  // Empty text takes no height at all, not an empty line.
  EXPECT_EQ(Measure("").bottom, 0);
}

TEST_F(Canvas, LayoutOfLinesTabsAndPrefixes) {
  // With prefixes on, "&&" shows a single ampersand, so amp is the width of one '&'. That makes
  // "&A" under DT_NOPREFIX measure amp + a.
  const LONG a = Measure("A").right, b = Measure("B").right, amp = Measure("&&").right;
  ASSERT_GT(a, 0);
  struct Case {
    const char* text;
    UINT format;
    LONG width, height;
  };
  // Each line adds 16 pixels, an empty line between two breaks included. The width is that of the
  // widest line, and a break under DT_SINGLELINE takes no room.
  const Case cases[] = {
      {"AB", 0, a + b, 16},
      {"A\nB", 0, std::max(a, b), 32},
      {"A\r\nB", 0, std::max(a, b), 32},  // CR LF is one break
      {"A\rB", 0, std::max(a, b), 32},
      {"A\n\nB", 0, std::max(a, b), 48},
      {"A\nB", DT_SINGLELINE, a + b, 16},
      {"&A", 0, a, 16},  // the prefix marker takes no room
      {"&A", DT_NOPREFIX, amp + a, 16},
  };
  for (const Case& c : cases) {
    const RECT r = Measure(c.text, c.format);
    EXPECT_EQ(r.right, c.width) << c.text;
    EXPECT_EQ(r.bottom, c.height) << c.text;
  }
}

TEST_F(Canvas, TabsExpandToEightAverageWidths) {
  // The tab's width is what it adds in front of "A" at the start of a line.
  const LONG tab = Measure("\tA", DT_EXPANDTABS).right - Measure("A").right;
  EXPECT_GT(tab, 0);
  // Each tab moves to the next stop, and stops are evenly spaced, so two tabs cost exactly twice
  // one.
  EXPECT_EQ(Measure("\t\tA", DT_EXPANDTABS).right - Measure("A").right, 2 * tab);
  EXPECT_EQ(Measure("\tA").right, Measure("A").right);  // without expansion a tab takes no room
}

TEST_F(Canvas, WordBreakWrapsAtSpacesWithinTheWidth) {
  const LONG word = Measure("word").right;
  const RECT oneLine = Measure("word word word", DT_WORDBREAK);
  EXPECT_EQ(oneLine.bottom, 16);
  // At one and a half words wide, no two words fit on a line, so each word takes its own line: 3
  // lines make 48 pixels. The width is one word, so the breaking spaces are not counted.
  const RECT wrapped = Measure("word word word", DT_WORDBREAK, word + word / 2);
  EXPECT_EQ(wrapped.bottom, 48);
  EXPECT_EQ(wrapped.right, word);
  // A word wider than the rectangle stays whole on its own line.
  const RECT longWord = Measure("wordwordword a", DT_WORDBREAK, word);
  EXPECT_EQ(longWord.bottom, 32);
  EXPECT_GT(longWord.right, word);
}

TEST_F(Canvas, PaintsGreyCoverageInsideTheClipRectangle) {
  RECT r{10, 10, 40, 30};
  // The returned height is that of the one line, 16, although the rectangle is 20 pixels tall.
  EXPECT_EQ(DrawTextA(dc, "WWWWWWWWWW", -1, &r, 0), 16);
  EXPECT_GT(Ink(10, 10, 40, 30), 0);
  // The three strips above, right of and below the rectangle must stay black; text wider than 30
  // pixels is cut at x = 40.
  EXPECT_EQ(Ink(0, 0, kWidth, 10) + Ink(40, 0, kWidth, kHeight) + Ink(0, 30, kWidth, kHeight), 0);
  bool partial = false;
  // Only the 16 rows of the line are checked, since the rows below it inside the rectangle are not
  // painted.
  for (int y = 10; y < 26; ++y)
    for (int x = 10; x < 40; ++x) {
      const uint32_t p = At(x, y);
      EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);  // white on black: grey levels only
      EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
      partial |= (p & 0xFF) != 0 && (p & 0xFF) != 0xFF;
    }
  EXPECT_TRUE(partial) << "glyph edges are anti-aliased";
}

TEST_F(Canvas, NoClipPaintsBeyondTheRectangle) {
  RECT r{10, 10, 40, 30};
  DrawTextA(dc, "WWWWWWWWWW", -1, &r, DT_NOCLIP);
  EXPECT_GT(Ink(40, 10, kWidth, 30), 0);
}

TEST_F(Canvas, AlignmentPlacesEachLine) {
  const LONG w = Measure("A").right;
  struct Case {
    UINT format;
    int left;  // where the line's box starts
  };
  // The centre offset uses integer division: if w were 9, the line would start at 45.
  const Case cases[] = {{DT_LEFT, 0}, {DT_CENTER, (100 - w) / 2}, {DT_RIGHT, 100 - w}};
  for (const Case& c : cases) {
    std::memset(bits, 0, kWidth * kHeight * 4);
    // COLORREF 0x0000FF is red in its low byte, and the DIB stores it as 0xFF0000. In opaque mode,
    // the line's box is painted in that colour.
    SetBkColor(dc, 0x0000FF);  // red boxes show where each line goes
    RECT r{0, 0, 100, 40};
    DrawTextA(dc, "A", -1, &r, c.format);
    SetBkColor(dc, 0);
    // The box's top-left and bottom-right pixels are red, so the box spans w columns and the 16
    // rows of the line.
    EXPECT_EQ(At(c.left, 0), 0xFF0000u) << c.format;
    EXPECT_EQ(At(c.left + w - 1, 15), 0xFF0000u) << c.format;
    if (c.left > 0) {
      EXPECT_EQ(At(c.left - 1, 0), 0u) << c.format;
    }
    // The pixel just right of the box is black: the background is painted only behind the line,
    // not across the whole rectangle.
    EXPECT_EQ(At(c.left + w, 0), 0u) << c.format;
  }
  // Vertical placement applies to single lines.
  std::memset(bits, 0, kWidth * kHeight * 4);
  RECT r{0, 0, 100, 40};
  // With DT_BOTTOM, the line sits in rows 24 to 39 of the 40-pixel rectangle, and the call returns
  // 40, the line's bottom.
  EXPECT_EQ(DrawTextA(dc, "WW", -1, &r, DT_SINGLELINE | DT_BOTTOM), 40);
  EXPECT_EQ(Ink(0, 0, 100, 24), 0);
  EXPECT_GT(Ink(0, 24, 100, 40), 0);
}

TEST_F(Canvas, TransparentModeKeepsTheBackground) {
  std::fill(bits, bits + kWidth * kHeight, 0x00336699u);
  SetBkMode(dc, TRANSPARENT);
  RECT r{0, 0, 100, 40};
  DrawTextA(dc, "i", -1, &r, 0);
  // (99, 0) lies outside the line, and (0, 0) inside its box; in transparent mode both keep the
  // prefilled colour.
  EXPECT_EQ(At(99, 0), 0x00336699u);
  EXPECT_EQ(At(0, 0), 0x00336699u);
}

TEST_F(Canvas, KoreanTextFromTheAnsiCodePageHasGlyphs) {
  // The code-page bytes must measure as real glyphs, wider than 40 pixels on one 16-pixel line.
  const RECT narrow = Measure(kHelpCp949);
  EXPECT_GT(narrow.right, 40);
  EXPECT_EQ(narrow.bottom, 16);
  RECT wideRect{0, 0, kWidth, kHeight};
  DrawTextW(dc, kHelpWide, -1, &wideRect, DT_CALCRECT);
  // The UTF-16 text measures the same as the code-page bytes, so both paths reach the same glyphs.
  EXPECT_EQ(wideRect.right, narrow.right);
  RECT r{0, 0, kWidth, kHeight};
  DrawTextA(dc, kHelpCp949, -1, &r, 0);
  // Each syllable's cell has ink, and different syllables differ.
  const LONG cell = Measure("\xB5\xB5").right;
  std::vector<uint32_t> first, second;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < cell; ++x) {
      first.push_back(At(x, y));
      second.push_back(At(x + cell, y));
    }
  EXPECT_GT(Ink(0, 0, cell, 16), 10);
  EXPECT_NE(first, second);
}

// Coloured text is the white-on-black coverage blended over the background colour, channel
// by channel with rounding to nearest; both colour pairs go through the same glyphs, so
// painting of either kind (spread grey levels or looked-up colours) can be checked against
// the other.
TEST_F(Canvas, ColouredTextIsTheGreyCoverageBlendedOverTheBackground) {
  // Mixes Latin letters, a literal '&' (drawn as such under DT_NOPREFIX), a line break and
  // code-page 949 bytes, so many glyph shapes and edges are compared.
  const char* text = "Wide & narrow: mil MW\n\xB5\xB5\xBF\xF2\xB8\xBB \xBA\xB8\xB1\xE2 AVA";
  RECT r{3, 5, kWidth - 7, kHeight};
  DrawTextA(dc, text, -1, &r, DT_NOPREFIX);
  // Painted white on black, each pixel's grey level is the coverage that every colour pair below
  // is checked against.
  const std::vector<uint32_t> grey(bits, bits + kWidth * kHeight);
  struct Colours {
    COLORREF background, text;
  };
  const Colours pairs[] = {
      {0x000000, 0xFFFFFF}, {0x000000, 0x00FF00}, {0x204060, 0xF0C080}, {0xFFFFFF, 0x000000}};
  for (const Colours& c : pairs) {
    // Glyphs may reach past their line's box: those pixels start as background too.
    const uint32_t dibBackground =
        ((c.background & 0xFF) << 16) | (c.background & 0xFF00) | ((c.background >> 16) & 0xFF);
    std::fill(bits, bits + kWidth * kHeight, dibBackground);
    SetBkColor(dc, c.background);
    SetTextColor(dc, c.text);
    r = RECT{3, 5, kWidth - 7, kHeight};
    DrawTextA(dc, text, -1, &r, DT_NOPREFIX);
    int differ = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t g = grey[y * kWidth + x];
        // In the grey picture all three channels are equal, so the low byte alone gives the
        // coverage.
        const int a = static_cast<int>(g & 0xFF);
        uint32_t expected = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          // COLORREF is 0x00BBGGRR, the DIB pixel 0x00RRGGBB.
          const int d = static_cast<int>((c.background >> (16 - shift)) & 0xFF);
          const int s = static_cast<int>((c.text >> (16 - shift)) & 0xFF);
          // Adding plus or minus 127 before the truncating division rounds to nearest for either
          // sign. For d = 0x60, s = 0x80, a = 128: 96 + (32 * 128 + 127) / 255 = 96 + 16 = 112.
          // For d = 255, s = 0, a = 128: 255 + (-32640 - 127) / 255 = 255 - 128 = 127.
          const int v = d + ((s - d) * a + (s >= d ? 127 : -127)) / 255;
          expected |= static_cast<uint32_t>(v) << shift;
        }
        differ += At(x, y) != expected;
      }
    // Every pixel of the surface is counted, including those outside line boxes, which were
    // prefilled with the background.
    EXPECT_EQ(differ, 0) << std::hex << c.background << " " << c.text;
  }
  SetBkColor(dc, 0);
  SetTextColor(dc, 0xFFFFFF);
}

TEST_F(Canvas, BottomUpSectionsAreAddressedFromTheLastRow) {
  // The positive height makes this section bottom-up.
  const BITMAPINFO info = Header(64, 32);
  void* raw = nullptr;
  HBITMAP up = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
  ASSERT_NE(up, nullptr);
  SelectObject(dc, up);
  SetBkColor(dc, 0x0000FF);
  RECT r{0, 0, 64, 16};
  DrawTextA(dc, "W", -1, &r, 0);
  const auto* px = static_cast<const uint32_t*>(raw);
  // Index 31 * 64 is the first pixel of the last stored row, and it holds the red line box.
  EXPECT_EQ(px[31 * 64], 0xFF0000u);  // the top row of the picture is the last in memory
  EXPECT_EQ(px[0], 0u);
  // The fixture's bitmap is selected back, so this one is no longer selected and can be deleted,
  // and TearDown still finds its own bitmap selected.
  SelectObject(dc, bitmap);
  EXPECT_TRUE(DeleteObject(up));
}

TEST(CodePage, WideToAnsiAndBack) {
  zplatform::SetAnsiCodePage(949);
  char out[32];
  // With -1 as the source length, the terminator is converted too and counted in the result.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kHelpWide, -1, out, sizeof(out), nullptr, nullptr),
            static_cast<int>(sizeof(kHelpCp949)));
  EXPECT_STREQ(out, kHelpCp949);
  // Size query, then a buffer one byte short.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kHelpWide, 3, nullptr, 0, nullptr, nullptr), 6);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kHelpWide, 3, out, 5, nullptr, nullptr), 0);
  // 122 is ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetLastError(), 122u);

  WCHAR back[32];
  // 7 counts the six characters and the terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kHelpCp949, -1, back, 32), 7);
  EXPECT_EQ(std::u16string(back), std::u16string(kHelpWide));
  // The code page can also be given by number. Each of the two ASCII bytes becomes one wide
  // character.
  EXPECT_EQ(MultiByteToWideChar(949, 0, "ab", 2, nullptr, 0), 2);
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeTheDefault) {
  zplatform::SetAnsiCodePage(949);
  char out[8];
  BOOL usedDefault = FALSE;
  // A Thai letter has no code page 949 form; a lone surrogate has no form anywhere.
  const WCHAR text[] = {u'a', 0x0E01, 0xD800, u'b'};
  // Each unmappable character becomes one default byte, so the count stays 4, and usedDefault
  // reports that the default was used.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 4, out, sizeof(out), "*", &usedDefault), 4);
  EXPECT_EQ(std::string(out, 4), "a**b");
  EXPECT_TRUE(usedDefault);
}

TEST(CodePage, BrokenBytesBecomeReplacementCharacters) {
  WCHAR back[8];
  // A lead byte at the end has no trail byte.
  EXPECT_EQ(MultiByteToWideChar(949, 0, "a\xB5", 2, back, 8), 2);
  EXPECT_EQ(back[0], u'a');
  EXPECT_EQ(back[1], 0xFFFD);
}

TEST(CodePage, InvalidArguments) {
  char out[4];
  WCHAR wide[4];
  struct Case {
    const char* name;
    int result;
  };
  // Each call runs while the array is built. Every one must fail with 0, the zero source length
  // included.
  const Case cases[] = {
      {"null source", WideCharToMultiByte(CP_ACP, 0, nullptr, 1, out, 4, nullptr, nullptr)},
      {"zero length", WideCharToMultiByte(CP_ACP, 0, u"a", 0, out, 4, nullptr, nullptr)},
      {"null target", WideCharToMultiByte(CP_ACP, 0, u"a", 1, nullptr, 4, nullptr, nullptr)},
      {"unknown code page", WideCharToMultiByte(12345, 0, u"a\u00e9", 2, out, 4, nullptr, nullptr)},
      {"null bytes", MultiByteToWideChar(CP_ACP, 0, nullptr, 1, wide, 4)},
      {"negative length", MultiByteToWideChar(CP_ACP, 0, "a", -5, wide, 4)},
      {"unknown code page bytes", MultiByteToWideChar(12345, 0, "\xE9", 1, wide, 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.name;
}

TEST(CodePage, AnsiCodePageIsConfigurable) {
  zplatform::SetAnsiCodePage(1252);
  EXPECT_EQ(zplatform::AnsiCodePage(), 1252u);
  WCHAR wide[2];
  // Under code page 1252, the byte 0xE9 maps to U+00E9.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, wide, 2), 1);
  EXPECT_EQ(wide[0], 0x00E9);
  // Restores the code page the other tests assume.
  zplatform::SetAnsiCodePage(949);
}

}  // namespace

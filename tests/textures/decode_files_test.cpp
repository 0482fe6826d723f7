// Decoders on real files written by ImageMagick (see data/make_fixtures.sh): each file decodes
// to the pattern its writer was given, pixel by pixel, through detection.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "textures/image.h"

using namespace ztex;

namespace {

using Rgba = std::array<int, 4>;
// Both sizes are odd. DXT1 rows therefore end in a partial block, and 24-bit rows take 21 bytes.
constexpr UINT kWidth = 7, kHeight = 5;

// The patterns make_fixtures.sh draws.
Rgba PatternRgba(UINT x, UINT y) {
  // For x up to 6 and y up to 4, red runs 20 to 218, green 15 to 203 and alpha 40 to 248. Only
  // blue needs the modulo to stay within a byte.
  return {static_cast<int>(20 + 33 * x), static_cast<int>(15 + 47 * y),
          static_cast<int>((x * y * 29 + 80) % 256), static_cast<int>(40 + 30 * x + 7 * y)};
}
Rgba PatternRgb(UINT x, UINT y) {
  Rgba c = PatternRgba(x, y);
  c[3] = 255;
  return c;
}
Rgba PatternPal16(UINT x, UINT y) {
  // Over the 7 x 5 image, the index runs 0 to 14, inside a 16-colour palette.
  int i = (x + 2 * y) % 16;
  return {i * 16, 255 - i * 16, (i * 37) % 256, 255};
}
Rgba PatternMono(UINT x, UINT y) {
  // A black and white checkerboard, the only two values a 1-bit image holds.
  int v = (x + y) % 2 ? 255 : 0;
  return {v, v, v, 255};
}
Rgba PatternGrey(UINT x, UINT y) {
  // Values run from 20 at 0,0 to 220 at 6,4.
  int v = static_cast<int>(20 + 30 * x + 5 * y);
  return {v, v, v, 255};
}
// PNG's binary transparency: the one colour made transparent is the pattern's top-left.
Rgba PatternRgbKeyed(UINT x, UINT y) {
  // Red changes with every x and green with every y, so only pixel 0,0 matches the top-left colour
  // and turns transparent.
  Rgba c = PatternRgb(x, y);
  if (c == PatternRgb(0, 0)) c[3] = 0;
  return c;
}

// A file that cannot be opened gives an empty vector, which the tests treat as a missing fixture.
std::vector<BYTE> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(ZARVEK_TEXTURE_DATA) + "/" + name, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Scales an n-bit channel to 0..255 with truncation: the 5-bit value 16 gives 16 * 255 / 31 = 131.
int Expand(uint32_t v, int bits) { return static_cast<int>(v * 255 / ((1u << bits) - 1)); }

// Reads one decoded pixel as 8-bit red, green, blue, alpha, for the formats decoders produce.
Rgba ReadPixel(const DecodedImage& image, UINT x, UINT y) {
  // Rows start rowPitch bytes apart, which can exceed width times pixel size.
  const BYTE* row = image.pixels + static_cast<size_t>(y) * image.rowPitch;
  switch (static_cast<uint32_t>(image.format)) {
    case D3DFMT_P8: {
      // peFlags is read as alpha, so a palette can carry the transparency that trns_pal.png
      // expects.
      const PALETTEENTRY& e = image.palette[row[x]];
      return {e.peRed, e.peGreen, e.peBlue, e.peFlags};
    }
    case D3DFMT_L8:
      return {row[x], row[x], row[x], 255};
    case D3DFMT_A8L8:
      return {row[2 * x], row[2 * x], row[2 * x], row[2 * x + 1]};
    case D3DFMT_R8G8B8:
      // These formats lie in memory blue first, so red is the third byte of each pixel.
      return {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
    case D3DFMT_X8R8G8B8:
      return {row[4 * x + 2], row[4 * x + 1], row[4 * x], 255};
    case D3DFMT_A8R8G8B8:
      return {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
    case D3DFMT_R5G6B5: {
      // The pixel is a 16-bit little-endian word: red in the top 5 bits, green in the next 6, blue
      // in the low 5.
      uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
      return {Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5), 255};
    }
    case D3DFMT_X1R5G5B5: {
      uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
      return {Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5), 255};
    }
    case kFormatWideR16G16B16:  // blue, green, red; 16-bit little-endian; high bytes kept
      return {row[6 * x + 5], row[6 * x + 3], row[6 * x + 1], 255};
    case kFormatWideA16R16G16B16:
      return {row[8 * x + 5], row[8 * x + 3], row[8 * x + 1], row[8 * x + 7]};
    default:
      // ADD_FAILURE marks the test failed but continues, so the caller compares against an
      // all-zero colour.
      ADD_FAILURE() << "no reader for format " << image.format;
      return {};
  }
}

struct FileCase {
  const char* file;
  D3DXIMAGE_FILEFORMAT fileFormat;
  D3DFORMAT format;
  Rgba (*pattern)(UINT, UINT);
  int tolerance;  // per channel: 0 for lossless files
};

// Lets gtest print a case by its file name.
std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.file; }

class DecodeFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(DecodeFileTest, MatchesWhatTheWriterWasGiven) {
  const FileCase& c = GetParam();
  std::vector<BYTE> data = ReadFixture(c.file);
  ASSERT_FALSE(data.empty()) << "missing fixture";
  DecodedImage image;
  D3DXIMAGE_INFO info = {};
  ASSERT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), &info, true), S_OK);
  EXPECT_EQ(image.fileFormat, c.fileFormat);
  EXPECT_EQ(info.ImageFileFormat, c.fileFormat);
  ASSERT_EQ(image.format, c.format);
  EXPECT_EQ(info.Format, ExternalImageFormat(c.format));
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  EXPECT_EQ(image.depth, 1u);
  EXPECT_EQ(info.Width, kWidth);
  EXPECT_EQ(info.MipLevels, 1u);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
  EXPECT_EQ(image.box.right, kWidth);
  EXPECT_EQ(image.box.bottom, kHeight);
  EXPECT_EQ(image.box.back, 1u);
  // A P8 image must carry a palette before ReadPixel indexes into it.
  if (c.format == D3DFMT_P8) {
    ASSERT_NE(image.palette, nullptr);
  }
  for (UINT y = 0; y < kHeight; ++y) {
    for (UINT x = 0; x < kWidth; ++x) {
      Rgba got = ReadPixel(image, x, y), want = c.pattern(x, y);
      for (int ch = 0; ch < 4; ++ch) {
        // ASSERT stops at the first pixel outside tolerance, so one bad file reports a single
        // pixel and channel.
        ASSERT_LE(std::abs(got[ch] - want[ch]), c.tolerance)
            << "pixel " << x << "," << y << " channel " << ch;
      }
    }
  }
}

// Header-only decoding reports the same information without touching the pixels.
TEST_P(DecodeFileTest, HeaderOnlyGivesTheSameInfo) {
  const FileCase& c = GetParam();
  std::vector<BYTE> data = ReadFixture(c.file);
  DecodedImage full, header;
  D3DXIMAGE_INFO fullInfo = {}, headerInfo = {};
  // The same bytes are decoded twice: true for the full decode, false for the header only. The
  // header-only pass must still know the row pitch.
  ASSERT_EQ(DecodeImage(&full, data.data(), static_cast<UINT>(data.size()), &fullInfo, true), S_OK);
  ASSERT_EQ(DecodeImage(&header, data.data(), static_cast<UINT>(data.size()), &headerInfo, false),
            S_OK);
  EXPECT_EQ(headerInfo.Width, fullInfo.Width);
  EXPECT_EQ(headerInfo.Height, fullInfo.Height);
  EXPECT_EQ(headerInfo.Format, fullInfo.Format);
  EXPECT_EQ(headerInfo.ImageFileFormat, fullInfo.ImageFileFormat);
  EXPECT_EQ(header.rowPitch, full.rowPitch);
}

// Tolerance is nonzero only where the file cannot hold the pattern exactly: 10 for 5- and 6-bit
// bitmaps, 6 and 3 for JPEGs. The 16-bit PNGs stay at 0 because ReadPixel keeps their high bytes.
constexpr FileCase kFiles[] = {
    {"rgb_binary.ppm", D3DXIFF_PPM, D3DFMT_X8R8G8B8, PatternRgb, 0},
    {"rgb_ascii.ppm", D3DXIFF_PPM, D3DFMT_X8R8G8B8, PatternRgb, 0},
    {"rgb24.bmp", D3DXIFF_BMP, D3DFMT_R8G8B8, PatternRgb, 0},
    {"pal8.bmp", D3DXIFF_BMP, D3DFMT_P8, PatternRgb, 0},
    {"rle8.bmp", D3DXIFF_BMP, D3DFMT_P8, PatternRgb, 0},
    {"pal4.bmp", D3DXIFF_BMP, D3DFMT_P8, PatternPal16, 0},
    {"pal1.bmp", D3DXIFF_BMP, D3DFMT_P8, PatternMono, 0},
    {"rgb565.bmp", D3DXIFF_BMP, D3DFMT_R5G6B5, PatternRgb, 10},
    {"rgb555.bmp", D3DXIFF_BMP, D3DFMT_X1R5G5B5, PatternRgb, 10},
    {"argb32.bmp", D3DXIFF_BMP, D3DFMT_A8R8G8B8, PatternRgba, 0},
    {"rgb24.tga", D3DXIFF_TGA, D3DFMT_R8G8B8, PatternRgb, 0},
    {"rle24.tga", D3DXIFF_TGA, D3DFMT_R8G8B8, PatternRgb, 0},
    {"argb32.tga", D3DXIFF_TGA, D3DFMT_A8R8G8B8, PatternRgba, 0},
    {"pal8.tga", D3DXIFF_TGA, D3DFMT_P8, PatternRgb, 0},
    {"grey.tga", D3DXIFF_TGA, D3DFMT_L8, PatternGrey, 0},
    {"rgb.png", D3DXIFF_PNG, D3DFMT_X8R8G8B8, PatternRgb, 0},
    {"rgba.png", D3DXIFF_PNG, D3DFMT_A8R8G8B8, PatternRgba, 0},
    {"rgba_interlaced.png", D3DXIFF_PNG, D3DFMT_A8R8G8B8, PatternRgba, 0},
    {"rgb16.png", D3DXIFF_PNG, kFormatWideR16G16B16, PatternRgb, 0},
    {"rgba16.png", D3DXIFF_PNG, kFormatWideA16R16G16B16, PatternRgba, 0},
    {"pal.png", D3DXIFF_PNG, D3DFMT_P8, PatternRgb, 0},
    {"trns.png", D3DXIFF_PNG, D3DFMT_A8R8G8B8, PatternRgbKeyed, 0},
    {"trns_pal.png", D3DXIFF_PNG, D3DFMT_P8, PatternRgbKeyed, 0},
    {"grey.png", D3DXIFF_PNG, D3DFMT_L8, PatternGrey, 0},
    {"grey1.png", D3DXIFF_PNG, D3DFMT_L8, PatternMono, 0},
    {"rgb.jpg", D3DXIFF_JPG, D3DFMT_X8R8G8B8, PatternRgb, 6},
    {"rgb_progressive.jpg", D3DXIFF_JPG, D3DFMT_X8R8G8B8, PatternRgb, 6},
    {"grey.jpg", D3DXIFF_JPG, D3DFMT_L8, PatternGrey, 3},
    {"argb32.dds", D3DXIFF_DDS, D3DFMT_A8R8G8B8, PatternRgba, 0},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeFileTest, testing::ValuesIn(kFiles));

TEST(DecodeFile, Dxt1DdsKeepsItsBlocksInPlace) {
  std::vector<BYTE> data = ReadFixture("dxt1.dds");
  DecodedImage image;
  // info may be null when only the image is wanted.
  ASSERT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), nullptr, true), S_OK);
  EXPECT_EQ(image.format, D3DFMT_DXT1);
  EXPECT_EQ(image.rowPitch, 16u);  // two 4 x 4 blocks of 8 bytes across 7 pixels
  // The blocks are used where they lie, right after the 128-byte header.
  EXPECT_EQ(image.pixels, data.data() + 128);
  EXPECT_FALSE(image.ownsPixels);
}

// A raw Targa stored top to bottom, left to right is already in the decoded layout.
TEST(DecodeFile, TopDownTargaIsUsedInPlace) {
  std::vector<BYTE> data = ReadFixture("rgb24.tga");
  DecodedImage image;
  ASSERT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), nullptr, true), S_OK);
  EXPECT_FALSE(image.ownsPixels);
  EXPECT_EQ(image.pixels, data.data() + 18);
  // 21 is 7 pixels times 3 bytes, with no padding at the end of a row.
  EXPECT_EQ(image.rowPitch, 21u);
}

}  // namespace

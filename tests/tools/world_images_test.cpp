// The generated pictures, decoded by the library's own decoders: each is recognised as the
// format it was written in, with the size, pixel format and stored levels the scene needs;
// the cockpit's canopy is see-through and the sprite sheet has its cells where the sprite
// quads sample them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32.h"
#include "textures/image.h"

using namespace ztex;

namespace {

const std::string kRunDir = ZARVEK_RUN_DIR;

std::vector<uint8_t> ReadAll(const std::string& name) {
  std::ifstream in(kRunDir + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PictureCase {
  const char* file;
  D3DXIMAGE_FILEFORMAT fileFormat;
  D3DFORMAT format;
  UINT width, height, levels;
};

const PictureCase kPictures[] = {
    {"cockpit.tga", D3DXIFF_TGA, D3DFMT_A8R8G8B8, 640, 480, 1},
    {"texture1.tga", D3DXIFF_TGA, D3DFMT_A8R8G8B8, 256, 256, 1},
    {"starfield.dds", D3DXIFF_DDS, D3DFMT_A8R8G8B8, 1024, 1024, 11},
    {"nebula.png", D3DXIFF_PNG, D3DFMT_A8R8G8B8, 1024, 512, 1},
    {"hull1.tga", D3DXIFF_TGA, D3DFMT_R8G8B8, 256, 256, 1},
    {"hull2.tga", D3DXIFF_TGA, D3DFMT_R8G8B8, 256, 256, 1},
    {"engine.bmp", D3DXIFF_BMP, D3DFMT_R8G8B8, 128, 128, 1},
    {"canopy.png", D3DXIFF_PNG, D3DFMT_A8R8G8B8, 128, 128, 1},
    {"glow.ppm", D3DXIFF_PPM, D3DFMT_X8R8G8B8, 64, 64, 1},
    {"hqhull.jpg", D3DXIFF_JPG, D3DFMT_X8R8G8B8, 256, 256, 1},
    {"hqlights.dds", D3DXIFF_DDS, D3DFMT_DXT1, 128, 128, 8},
    {"rock.jpg", D3DXIFF_JPG, D3DFMT_X8R8G8B8, 128, 128, 1},
};

class WorldPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(WorldPicture, DecodesAsWritten) {
  const PictureCase& c = GetParam();
  const std::vector<uint8_t> data = ReadAll(c.file);
  ASSERT_FALSE(data.empty()) << c.file << " was not generated";
  DecodedImage image;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), &info, true), S_OK);
  EXPECT_EQ(info.ImageFileFormat, c.fileFormat);
  EXPECT_EQ(image.format, c.format);
  EXPECT_EQ(info.Width, c.width);
  EXPECT_EQ(info.Height, c.height);
  EXPECT_EQ(info.MipLevels, c.levels);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
  // Stored levels halve down to 1 x 1.
  UINT w = c.width, h = c.height;
  for (const DecodedImage* level = &image; level != nullptr; level = level->nextLevel) {
    EXPECT_EQ(level->width, w);
    EXPECT_EQ(level->height, h);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, WorldPicture, testing::ValuesIn(kPictures),
                         [](const testing::TestParamInfo<PictureCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

// The shipped world exercises every Targa layout the decoder reads, and DDS files both with
// stored levels and with DXT blocks.
TEST(WorldPictures, CoverEveryStoredLayout) {
  std::set<std::pair<int, int>> targa;  // (image type, bits per pixel)
  bool ddsLevels = false, ddsDxt = false;
  for (const PictureCase& c : kPictures) {
    const std::vector<uint8_t> data = ReadAll(c.file);
    ASSERT_GE(data.size(), 128u) << c.file;
    if (c.fileFormat == D3DXIFF_TGA) targa.insert({data[2], data[16]});
    if (c.fileFormat == D3DXIFF_DDS) {
      const uint32_t levels = data[28] | data[29] << 8 | data[30] << 16 | uint32_t(data[31]) << 24;
      ddsLevels |= levels > 1;
      ddsDxt |= data[84] == 'D' && data[85] == 'X' && data[86] == 'T';
    }
  }
  const std::set<std::pair<int, int>> every = {{2, 24}, {2, 32}, {10, 24}, {10, 32}};
  EXPECT_EQ(targa, every);
  EXPECT_TRUE(ddsLevels);
  EXPECT_TRUE(ddsDxt);
}

// A decoded A8R8G8B8 picture and its pixel lookup.
struct Argb {
  DecodedImage image;
  uint32_t at(int x, int y) const {
    const uint8_t* p = image.pixels + y * image.rowPitch + 4 * x;
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
  }
  int alpha(int x, int y) const { return static_cast<int>(at(x, y) >> 24); }
};

void DecodeArgb(const char* file, Argb* out) {
  const std::vector<uint8_t> data = ReadAll(file);
  ASSERT_EQ(DecodeImage(&out->image, data.data(), static_cast<UINT>(data.size()), nullptr, true),
            S_OK);
  ASSERT_EQ(out->image.format, D3DFMT_A8R8G8B8);
}

// The overlay is drawn with an alpha test at 8: the frame must be opaque and the canopy
// clear, or the cockpit views show no scene.
TEST(Cockpit, FrameOpaqueCanopyClear) {
  Argb cockpit;
  ASSERT_NO_FATAL_FAILURE(DecodeArgb("cockpit.tga", &cockpit));
  const struct {
    int x, y, alpha;
  } points[] = {{320, 470, 255}, {320, 4, 255}, {4, 470, 255}, {635, 470, 255},
                {320, 120, 0},   {180, 300, 0}, {460, 300, 0}, {600, 200, 0}};
  for (const auto& p : points) EXPECT_EQ(cockpit.alpha(p.x, p.y), p.alpha) << p.x << ", " << p.y;
  // Nothing opaque in the middle of the view: only the see-through reticle.
  for (int y = 60; y < 320; ++y)
    for (int x = 200; x < 440; ++x) ASSERT_LT(cockpit.alpha(x, y), 255) << x << ", " << y;
}

// The overlay quad maps the picture one to one onto the screen from its top-left corner, and
// the program's 640 x 480 window has a client area of 624 x 441: the rows from 441 down are
// never shown. They may hold only the dashboard's plain grey metal, no part of a gauge, the
// radar or a lamp; and each instrument shows in the rows above.
TEST(Cockpit, InstrumentsInTheRowsTheQuadShows) {
  Argb cockpit;
  ASSERT_NO_FATAL_FAILURE(DecodeArgb("cockpit.tga", &cockpit));
  const int shownRows = 480 - kWindowCaptionHeight - kWindowFrameWidth;
  ASSERT_EQ(shownRows, 441);
  auto channels = [&](int x, int y) {
    const uint32_t c = cockpit.at(x, y);
    return std::vector<int>{int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)};
  };
  // Plain metal: opaque, neither dark like a dial face nor coloured like a rim or a lamp.
  auto plainMetal = [&](int x, int y) {
    const std::vector<int> c = channels(x, y);
    const auto [lo, hi] = std::minmax_element(c.begin(), c.end());
    return cockpit.alpha(x, y) == 255 && *lo >= 30 && *hi - *lo <= 30;
  };
  for (int y = shownRows; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_TRUE(plainMetal(x, y)) << x << ", " << y;
  // The instruments' colours, each found somewhere in the shown part of the dashboard.
  const struct {
    const char* name;
    bool (*matches)(int r, int g, int b);
  } instruments[] = {
      {"amber gauge", [](int r, int g, int b) { return r > 180 && g > 100 && g < 190 && b < 90; }},
      {"blue gauge", [](int r, int g, int b) { return b > 200 && g > 160 && r < 120; }},
      {"green gauge or radar", [](int r, int g, int b) { return g > 200 && r < 140 && b < 170; }},
      {"red gauge or lamp", [](int r, int g, int b) { return r > 200 && g < 110 && b < 110; }},
  };
  for (const auto& instrument : instruments) {
    bool found = false;
    for (int y = 300; y < shownRows && !found; ++y)
      for (int x = 0; x < 624 && !found; ++x) {
        const std::vector<int> c = channels(x, y);
        found = cockpit.alpha(x, y) == 255 && instrument.matches(c[0], c[1], c[2]);
      }
    EXPECT_TRUE(found) << instrument.name;
  }
}

// The sprite quads sample fixed cells: explosion frame k at column k mod 4, row k div 4 of
// a 4 x 4 grid, the shot at column 0, row 4 of an 8 x 8 grid. Each cell shows something at
// its centre and is clear at its edges, so no frame bleeds into the next; the rest is clear.
TEST(SpriteSheet, CellsWhereTheQuadsSampleThem) {
  Argb sheet;
  ASSERT_NO_FATAL_FAILURE(DecodeArgb("texture1.tga", &sheet));
  const int size = static_cast<int>(sheet.image.width);
  ASSERT_EQ(static_cast<int>(sheet.image.height), size);
  struct Cell {
    int left, top, size;
  };
  std::vector<Cell> cells;
  for (int k = 0; k < 8; ++k) cells.push_back({(k % 4) * size / 4, (k / 4) * size / 4, size / 4});
  cells.push_back({0, 4 * size / 8, size / 8});
  auto inCell = [&](int x, int y) {
    for (const Cell& c : cells)
      if (x >= c.left && x < c.left + c.size && y >= c.top && y < c.top + c.size) return true;
    return false;
  };
  for (const Cell& c : cells) {
    const uint32_t centre = sheet.at(c.left + c.size / 2, c.top + c.size / 2);
    EXPECT_GE(centre >> 24, 8u) << "cell at " << c.left << ", " << c.top;
    EXPECT_NE(centre & 0xFFFFFF, 0u) << "cell at " << c.left << ", " << c.top;
    for (int i = 0; i < c.size; ++i) {
      EXPECT_EQ(sheet.alpha(c.left + i, c.top), 0);
      EXPECT_EQ(sheet.alpha(c.left + i, c.top + c.size - 1), 0);
      EXPECT_EQ(sheet.alpha(c.left, c.top + i), 0);
      EXPECT_EQ(sheet.alpha(c.left + c.size - 1, c.top + i), 0);
    }
  }
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      if (inCell(x, y)) continue;
      ASSERT_EQ(sheet.at(x, y), 0u) << x << ", " << y;
    }
}

}  // namespace

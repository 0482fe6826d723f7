// The generator's image writers, read back through the library's decoders: lossless files
// give back every pixel, in the right row order, across run-length packet boundaries and
// row padding; JPEG and DXT1 stay close to the picture.
#include "image_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "textures/image.h"

using namespace ztex;

namespace {

// Widths that cross the 128-pixel packet limit and need row padding; runs, single pixels
// and alternating pairs in the same row.
Picture TestPicture(int width, int height) {
  Picture p(width, height);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      uint32_t c;
      if (x < 150)
        c = 0xFF000000u | (y * 40u) << 8;  // a long run
      else if (x % 7 < 2)
        c = 0x80FF0000u | (x & 1);  // pairs of near neighbours
      else
        c = state;  // noise, alpha included
      p.at(x, y) = c;
    }
  }
  return p;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixel (x, y) of a decoded level as A8R8G8B8; formats without alpha read as opaque.
uint32_t Pixel(const DecodedImage& image, int x, int y) {
  // Rows are found through rowPitch rather than width times bytes per pixel, so any padding a
  // decoder keeps at the end of a row is skipped.
  const uint8_t* row = image.pixels + static_cast<size_t>(y) * image.rowPitch;
  switch (image.format) {
    case D3DFMT_R8G8B8:
      // Bytes sit in memory as blue, green, red, so they are reordered here into the A8R8G8B8
      // layout that Picture values use.
      return 0xFF000000u | row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x];
    case D3DFMT_X8R8G8B8:
      return 0xFF000000u | row[4 * x + 2] << 16 | row[4 * x + 1] << 8 | row[4 * x];
    case D3DFMT_A8R8G8B8:
      // The fourth byte of each pixel is alpha and becomes the top eight bits.
      return uint32_t(row[4 * x + 3]) << 24 | row[4 * x + 2] << 16 | row[4 * x + 1] << 8 |
             row[4 * x];
    default:
      // ADD_FAILURE does not stop the test, and the returned 0 makes the pixel comparisons that
      // follow fail as well.
      ADD_FAILURE() << "unexpected format " << image.format;
      return 0;
  }
}

struct LosslessCase {
  const char* name;
  std::function<bool(const std::string&, const Picture&, std::string*)> write;
  D3DXIMAGE_FILEFORMAT fileFormat;
  // A mask of 0x00FFFFFF drops alpha; the test then expects opaque alpha, because Pixel reads
  // formats without alpha as 0xFF.
  uint32_t keep;  // the bits of each pixel the file stores
};

// The same writer, file format and mask are checked at every size the test uses, once per entry.
const LosslessCase kLossless[] = {
    {"tga24_raw.tga",
     [](const std::string& f, const Picture& p, std::string* e) {
       return WriteTga(f, p, 24, TgaLayout::Raw, e);
     },
     D3DXIFF_TGA, 0x00FFFFFF},
    {"tga24_rle.tga",
     [](const std::string& f, const Picture& p, std::string* e) {
       return WriteTga(f, p, 24, TgaLayout::RunLength, e);
     },
     D3DXIFF_TGA, 0x00FFFFFF},
    {"tga32_raw.tga",
     [](const std::string& f, const Picture& p, std::string* e) {
       return WriteTga(f, p, 32, TgaLayout::Raw, e);
     },
     D3DXIFF_TGA, 0xFFFFFFFF},
    {"tga32_rle.tga",
     [](const std::string& f, const Picture& p, std::string* e) {
       return WriteTga(f, p, 32, TgaLayout::RunLength, e);
     },
     D3DXIFF_TGA, 0xFFFFFFFF},
    {"picture.bmp", WriteBmp, D3DXIFF_BMP, 0x00FFFFFF},
    {"picture.ppm", WritePpm, D3DXIFF_PPM, 0x00FFFFFF},
    {"picture.png", WritePng, D3DXIFF_PNG, 0xFFFFFFFF},
};

class LosslessWriter : public testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessWriter, GivesBackEveryPixel) {
  const LosslessCase& c = GetParam();
  // The process id in the name keeps test runs that happen at the same time from writing to the
  // same file.
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "-" + c.name;
  // A width of 301 gives a 150-pixel run that splits at 128, and 903-byte 24-bit rows that are not
  // a multiple of four; 1 x 1 and 2 x 3 test the smallest pictures and short padded rows.
  for (const auto& [width, height] : {std::pair{301, 5}, std::pair{1, 1}, std::pair{2, 3}}) {
    const Picture picture = TestPicture(width, height);
    std::string error;
    // The same path is written again for each size, and ReadAll reads only the new file.
    ASSERT_TRUE(c.write(path, picture, &error)) << error;
    const std::vector<uint8_t> data = ReadAll(path);
    DecodedImage image;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), &info, true), S_OK);
    EXPECT_EQ(info.ImageFileFormat, c.fileFormat);
    ASSERT_EQ(static_cast<int>(image.width), width);
    ASSERT_EQ(static_cast<int>(image.height), height);
    // Example: a noise pixel 0x12345678 with a mask of 0x00FFFFFF is expected back as 0xFF345678;
    // with 0xFFFFFFFF, opaque is 0 and the alpha byte must match exactly.
    const uint32_t opaque = c.keep >> 24 ? 0 : 0xFF000000u;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(Pixel(image, x, y), (picture.at(x, y) & c.keep) | opaque)
            << width << " wide, " << x << ", " << y;
  }
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, LosslessWriter, testing::ValuesIn(kLossless),
                         [](const testing::TestParamInfo<LosslessCase>& info) {
                           // Test parameter names may hold only letters, digits and underscores,
                           // so each dot in the file name becomes an underscore.
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

// Every stored level is the box-filtered half of the one above, down to 1 x 1.
TEST(DdsWriter, StoresTheWholeChain) {
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "-chain.dds";
  Picture picture(16, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) picture.at(x, y) = (x * 16u) << 16 | (y * 60u) << 8 | 0x80000000u;
  std::string error;
  ASSERT_TRUE(WriteDds(path, picture, DdsPixels::A8R8G8B8, &error)) << error;
  const std::vector<uint8_t> data = ReadAll(path);
  DecodedImage image;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), &info, true), S_OK);
  EXPECT_EQ(info.MipLevels, 5u);  // 16x4, 8x2, 4x1, 2x1, 1x1
  Picture expected = picture;
  // Levels are linked through nextLevel and the chain ends at null; each level is checked against
  // the halving of the previous expected picture, not the halving of the decoded one.
  for (const DecodedImage* level = &image; level != nullptr; level = level->nextLevel) {
    ASSERT_EQ(static_cast<int>(level->width), expected.width);
    ASSERT_EQ(static_cast<int>(level->height), expected.height);
    for (int y = 0; y < expected.height; ++y)
      for (int x = 0; x < expected.width; ++x) ASSERT_EQ(Pixel(*level, x, y), expected.at(x, y));
    expected = HalveBox(expected);
  }
  std::remove(path.c_str());
}

// DXT1 colour block decoding after the public DXT1 description, four-colour mode only
// (the writer always stores colour0 > colour1 or an all-zero index block).
void DecodeDxt1(const uint8_t block[8], uint32_t out[16]) {
  // Both end colours are 5-6-5 values stored little-endian, lowest byte first.
  const uint16_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
  auto expand = [](uint16_t c, int* rgb) {
    // Each field is scaled to 0..255 and rounded down, for example 31 becomes 255 and 16 becomes
    // 131.
    rgb[0] = ((c >> 11) & 31) * 255 / 31;
    rgb[1] = ((c >> 5) & 63) * 255 / 63;
    rgb[2] = (c & 31) * 255 / 31;
  };
  int p[4][3];
  expand(c0, p[0]);
  expand(c1, p[1]);
  for (int k = 0; k < 3; ++k) {
    // The two colours in between sit at one third and two thirds of the way from colour0 to
    // colour1, rounded down.
    p[2][k] = (2 * p[0][k] + p[1][k]) / 3;
    p[3][k] = (p[0][k] + 2 * p[1][k]) / 3;
  }
  // Each of the 16 pixels has a 2-bit index, and pixel 0 is in the lowest two bits.
  const uint32_t indices = block[4] | block[5] << 8 | block[6] << 16 | uint32_t(block[7]) << 24;
  for (int i = 0; i < 16; ++i) {
    const int* c = p[(indices >> (2 * i)) & 3];
    out[i] = 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
  }
}

// Only red, green and blue are compared; the alpha byte at shift 24 is left out.
int WorstChannelError(const uint32_t a[16], const uint32_t b[16]) {
  int worst = 0;
  for (int i = 0; i < 16; ++i)
    for (int shift = 0; shift < 24; shift += 8)
      worst = std::max(worst, std::abs(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255)));
  return worst;
}

TEST(Dxt1Encoder, BlocksStayCloseToThePicture) {
  struct BlockCase {
    const char* what;
    uint32_t pixels[16];
    int tolerance;
  };
  BlockCase cases[] = {
      {"flat", {}, 4},
      {"two colours", {}, 4},
      {"gradient", {}, 48},  // four levels over a span of 240: up to 40 off, plus rounding
  };
  for (uint32_t& p : cases[0].pixels) p = 0xFF336699u;
  // Pixels 0, 3, 6, 9, 12 and 15 are blue and the rest are red, which gives exactly two end
  // colours.
  for (int i = 0; i < 16; ++i) cases[1].pixels[i] = i % 3 ? 0xFFFF0000u : 0xFF0000FFu;
  for (int i = 0; i < 16; ++i)
    cases[2].pixels[i] = 0xFF000000u | (i * 16u) << 16 | (255 - i * 16u) << 8 | 40u;
  for (const BlockCase& c : cases) {
    uint8_t block[8];
    EncodeDxt1Block(c.pixels, block);
    const uint16_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    // With colour0 <= colour1 a DXT1 block switches to three-colour mode, where index 3 is
    // transparent black; equal end colours pass only if every index is zero.
    EXPECT_TRUE(c0 > c1 ||
                (c0 == c1 && block[4] == 0 && block[5] == 0 && block[6] == 0 && block[7] == 0))
        << c.what << ": three-colour mode would make black pixels transparent";
    uint32_t decoded[16];
    DecodeDxt1(block, decoded);
    EXPECT_LE(WorstChannelError(c.pixels, decoded), c.tolerance) << c.what;
  }
}

TEST(JpegWriter, StaysCloseToThePicture) {
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "-smooth.jpg";
  Picture picture(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      picture.at(x, y) = 0xFF000000u | (x * 4u) << 16 | (y * 5u) << 8 | 128u;
  std::string error;
  ASSERT_TRUE(WriteJpeg(path, picture, 90, &error)) << error;
  const std::vector<uint8_t> data = ReadAll(path);
  DecodedImage image;
  ASSERT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), nullptr, true), S_OK);
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 48u);
  long total = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      for (int shift = 0; shift < 24; shift += 8)
        total += std::abs(int((Pixel(image, x, y) >> shift) & 255) -
                          int((picture.at(x, y) >> shift) & 255));
  // The bound applies to the mean absolute error of one channel over all 64 x 48 x 3 samples, so a
  // few larger errors near block edges can still pass.
  EXPECT_LT(total / (64.0 * 48 * 3), 3.0);
  std::remove(path.c_str());
}

TEST(Writers, ReportAnUnwritablePath) {
  const Picture picture(2, 2);
  // The directory does not exist, so opening the file must fail before anything is written.
  const std::string path = testing::TempDir() + "no/such/dir/file";
  std::string error;
  EXPECT_FALSE(WriteTga(path, picture, 32, TgaLayout::RunLength, &error));
  EXPECT_FALSE(error.empty());
  // The message is cleared before each writer, so each writer must give its own error.
  error.clear();
  EXPECT_FALSE(WriteJpeg(path, picture, 90, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(WriteDds(path, picture, DdsPixels::Dxt1, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace

// JPEG and PNG decoders on damaged and unusual files: truncation at every length, corrupt
// chunks, component counts without a format, palette gamma, and header-only reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "textures/decode_formats.h"
#include "textures/image.h"

namespace {

std::vector<BYTE> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(ZARVEK_TEXTURE_DATA) + "/" + name, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Crc32(const BYTE* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

uint32_t Be32(const BYTE* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void PutBe32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (24 - 8 * i));
}

// Offset of the first chunk of the given type, or 0.
size_t FindChunk(const std::vector<BYTE>& png, const char* type) {
  for (size_t at = 8; at + 12 <= png.size(); at += 12 + Be32(&png[at])) {
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
  }
  return 0;
}

using DecoderFn = HRESULT (*)(const BYTE*, UINT, DecodedImage*);

struct TruncationCase {
  const char* file;
  DecoderFn decode;
  long mustFailBelow;  // every shorter cut fails; counted from the end when negative
};

class TruncationTest : public testing::TestWithParam<TruncationCase> {};

// Every prefix of a good file decodes or fails cleanly; prefixes that lose the header fail.
TEST_P(TruncationTest, EveryPrefixIsSafe) {
  const TruncationCase& c = GetParam();
  std::vector<BYTE> data = ReadFixture(c.file);
  ASSERT_FALSE(data.empty());
  for (size_t n = 0; n < data.size(); ++n) {
    std::vector<BYTE> prefix(data.begin(), data.begin() + static_cast<ptrdiff_t>(n));
    DecodedImage image;
    image.loadAllLevels = true;
    HRESULT hr = c.decode(prefix.data(), static_cast<UINT>(n), &image);
    const long limit =
        c.mustFailBelow < 0 ? static_cast<long>(data.size()) + c.mustFailBelow : c.mustFailBelow;
    if (static_cast<long>(n) < limit) {
      EXPECT_EQ(hr, E_FAIL) << "cut at " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TruncationTest,
                         testing::Values(TruncationCase{"rgb.jpg", DecodeJpeg, 20},
                                         TruncationCase{"grey.jpg", DecodeJpeg, 20},
                                         // PNG cannot finish early: any cut before the
                                         // closing 12-byte IEND chunk fails.
                                         TruncationCase{"rgb.png", DecodePng, -12},
                                         TruncationCase{"pal.png", DecodePng, -12},
                                         TruncationCase{"rgba16.png", DecodePng, -12}));

TEST(Png, CorruptChunkFails) {
  std::vector<BYTE> data = ReadFixture("rgb.png");
  size_t idat = FindChunk(data, "IDAT");
  ASSERT_NE(idat, 0u);
  data[idat + 8 + 2] ^= 0x55;  // the chunk's CRC no longer matches
  DecodedImage image;
  image.loadAllLevels = true;
  EXPECT_EQ(DecodePng(data.data(), static_cast<UINT>(data.size()), &image), E_FAIL);
}

TEST(Png, NoSignatureIsNotPng) {
  std::vector<BYTE> data = ReadFixture("rgb.png");
  data[1] = 'Q';
  DecodedImage image;
  EXPECT_EQ(DecodePng(data.data(), static_cast<UINT>(data.size()), &image), E_FAIL);
}

// A file gamma of 1.0 on a palette image: entries go through the table for screen gamma 2.2.
TEST(Png, PaletteEntriesTakeTheGammaTable) {
  std::vector<BYTE> data = ReadFixture("pal.png");
  size_t gama = FindChunk(data, "gAMA");
  ASSERT_NE(gama, 0u);
  PutBe32(&data[gama + 8], 100000);
  PutBe32(&data[gama + 12], Crc32(&data[gama + 4], 8));
  DecodedImage image;
  image.loadAllLevels = true;
  ASSERT_EQ(DecodePng(data.data(), static_cast<UINT>(data.size()), &image), S_OK);
  size_t plte = FindChunk(data, "PLTE");
  for (int i = 0; i < 3; ++i) {
    const BYTE* stored = &data[plte + 8 + 3 * i];
    const BYTE* got = &image.palette[i].peRed;
    for (int ch = 0; ch < 3; ++ch) {
      int want = static_cast<int>(std::lround(255.0 * std::pow(stored[ch] / 255.0, 1 / 2.2)));
      EXPECT_EQ(got[ch], want) << "entry " << i << " channel " << ch;
    }
  }
}

// With the common file gamma of 1/2.2 the table is the identity.
TEST(Png, PaletteEntriesKeepTheirColoursAtMatchingGamma) {
  std::vector<BYTE> data = ReadFixture("pal.png");
  DecodedImage image;
  image.loadAllLevels = true;
  ASSERT_EQ(DecodePng(data.data(), static_cast<UINT>(data.size()), &image), S_OK);
  size_t plte = FindChunk(data, "PLTE");
  const UINT count = Be32(&data[plte]) / 3;
  for (UINT i = 0; i < count; ++i) {
    EXPECT_EQ(image.palette[i].peRed, data[plte + 8 + 3 * i]);
    EXPECT_EQ(image.palette[i].peFlags, 255);
  }
  EXPECT_EQ(image.palette[count].peRed, 255);  // past the stored entries: all 255
}

TEST(Jpeg, FourComponentsHaveNoFormat) {
  std::vector<BYTE> data = ReadFixture("cmyk.jpg");
  DecodedImage image;
  image.loadAllLevels = true;
  EXPECT_EQ(DecodeJpeg(data.data(), static_cast<UINT>(data.size()), &image), E_FAIL);
}

// The colour value is red << 16 | green << 8 | blue with the top byte 0.
TEST(Jpeg, ColourPixelsLeaveTheUnusedByteZero) {
  std::vector<BYTE> data = ReadFixture("rgb.jpg");
  DecodedImage image;
  image.loadAllLevels = true;
  ASSERT_EQ(DecodeJpeg(data.data(), static_cast<UINT>(data.size()), &image), S_OK);
  for (UINT i = 0; i < image.width; ++i) EXPECT_EQ(image.pixels[4 * i + 3], 0);
}

struct HeaderCase {
  const char* file;
  DecoderFn decode;
};

class HeaderOnlyTest : public testing::TestWithParam<HeaderCase> {};

// Reading the header only leaves no pixel buffer behind.
TEST_P(HeaderOnlyTest, AllocatesNoPixels) {
  std::vector<BYTE> data = ReadFixture(GetParam().file);
  DecodedImage image;
  image.loadAllLevels = false;
  ASSERT_EQ(GetParam().decode(data.data(), static_cast<UINT>(data.size()), &image), S_OK);
  EXPECT_FALSE(image.ownsPixels);
  EXPECT_FALSE(image.ownsPalette);
  EXPECT_EQ(image.width, 7u);
}

INSTANTIATE_TEST_SUITE_P(Files, HeaderOnlyTest,
                         testing::Values(HeaderCase{"rgb.jpg", DecodeJpeg},
                                         HeaderCase{"pal.png", DecodePng},
                                         HeaderCase{"rle24.tga", DecodeTga}));

}  // namespace

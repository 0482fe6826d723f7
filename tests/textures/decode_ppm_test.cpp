// PPM decoder: header syntax, sample scaling, the binary separator and data that ends early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textures/decode_formats.h"
#include "textures/image.h"

namespace {

// Every case asks for the full decode by setting loadAllLevels before the call. The size passed is
// the string's own length, so no terminating zero is counted and "BinaryNoSeparator" really ends
// right after the maximum.
HRESULT Decode(const std::string& text, DecodedImage* image) {
  image->loadAllLevels = true;
  return DecodePpm(reinterpret_cast<const BYTE*>(text.data()), static_cast<UINT>(text.size()),
                   image);
}

// The first pixel as bytes blue, green, red, alpha.
std::vector<int> FirstPixel(const DecodedImage& image) {
  // Output pixels are four bytes, blue first. For the samples "10 20 30" (red 10, green 20, blue
  // 30) the expected vector is therefore {30, 20, 10, 255}, with the alpha byte read as 255.
  return {image.pixels[0], image.pixels[1], image.pixels[2], image.pixels[3]};
}

// firstPixel is compared only when result is S_OK, so the failing cases leave it empty.
struct PpmCase {
  const char* name;
  std::string text;
  HRESULT result;
  std::vector<int> firstPixel;  // blue, green, red, alpha
};

class PpmTest : public testing::TestWithParam<PpmCase> {};

// ASSERT_EQ stops a case whose result differs, so pixels are never read from a refused image.
// Every accepted image must come out as X8R8G8B8 in a buffer it owns.
TEST_P(PpmTest, DecodesOrRefuses) {
  const PpmCase& c = GetParam();
  DecodedImage image;
  ASSERT_EQ(Decode(c.text, &image), c.result);
  if (c.result == S_OK) {
    EXPECT_EQ(image.format, D3DFMT_X8R8G8B8);
    EXPECT_TRUE(image.ownsPixels);
    EXPECT_EQ(FirstPixel(image), c.firstPixel);
  }
}

// P6 samples are raw bytes after the text header, so each int is appended as one char. Values
// above 127 still keep their low eight bits.
std::string Binary(const std::string& header, std::vector<int> bytes) {
  std::string out = header;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// The expected pixels follow from scaling each sample to 255 by sample * 255 / maximum, rounded
// down, and clamping samples above the maximum. With maximum 65535, 32768 gives 127.5, so 127.
// With maximum 15, 1 gives 17 and 14 gives 238, while 99 clamps to 255. In binary with maximum
// 127, 64 gives 128.5, so 128. With maximum 15, 7 gives 119 and 200 clamps. The 65536 x 65536 case
// has 2^32 pixels, one past 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Files, PpmTest,
    testing::Values(
        PpmCase{"AsciiPlain", "P3 1 1 255 10 20 30", S_OK, {30, 20, 10, 255}},
        PpmCase{"AsciiComments", "P3#c\n1 # w\n1\n255\n#x\n10 20 30\n", S_OK, {30, 20, 10, 255}},
        PpmCase{"AsciiWideMaximumIsScaled", "P3 1 1 65535 65535 32768 0", S_OK, {0, 127, 255, 255}},
        PpmCase{"AsciiScaleRoundsDown", "P3 1 1 15 1 14 15", S_OK, {255, 238, 17, 255}},
        PpmCase{"AsciiSampleAboveMaximumIsClamped", "P3 1 1 15 99 0 0", S_OK, {0, 0, 255, 255}},
        PpmCase{"AsciiLetterInNumber", "P3 1 1 255 10 2x 30", E_FAIL, {}},
        PpmCase{"AsciiTooFewSamples", "P3 2 1 255 1 2 3 4 5", E_FAIL, {}},
        PpmCase{"AsciiSampleTooLarge", "P3 1 1 255 99999999999 0 0", E_FAIL, {}},
        PpmCase{"BinaryPlain", Binary("P6 1 1 255\n", {10, 20, 30}), S_OK, {30, 20, 10, 255}},
        PpmCase{"BinaryCarriageReturnPair",
                Binary("P6 1 1 255\r\n", {10, 20, 30}),
                S_OK,
                {30, 20, 10, 255}},
        // The single separator is all: a second white-space byte is already a sample.
        PpmCase{
            "BinaryOneSeparatorOnly", Binary("P6 1 1 255\n\n", {20, 30}), S_OK, {30, 20, 10, 255}},
        PpmCase{"BinaryScaled", Binary("P6 1 1 127\n", {127, 0, 64}), S_OK, {128, 0, 255, 255}},
        PpmCase{"BinarySampleAboveMaximumIsClamped",
                Binary("P6 1 1 15\n", {200, 0, 7}),
                S_OK,
                {119, 0, 255, 255}},
        PpmCase{"BinaryWideMaximumFails", Binary("P6 1 1 65535\n", {0, 0, 0, 0, 0, 0}), E_FAIL, {}},
        PpmCase{"BinaryEndsInsidePixel", Binary("P6 2 1 255\n", {1, 2, 3, 4, 5}), E_FAIL, {}},
        PpmCase{"BinaryNoSeparator", "P6 1 1 255", E_FAIL, {}},
        PpmCase{"ZeroWidth", "P3 0 1 255 1 2 3", E_FAIL, {}},
        PpmCase{"ZeroMaximum", "P3 1 1 0 0 0 0", E_FAIL, {}},
        PpmCase{"SizeOverflows32Bits", "P3 65536 65536 255 1 2 3", E_FAIL, {}},
        PpmCase{"GreyMagic", "P5 1 1 255 1", E_FAIL, {}}, PpmCase{"MagicOnly", "P", E_FAIL, {}}),
    [](const testing::TestParamInfo<PpmCase>& info) { return info.param.name; });

// Two pixels of four bytes give rowPitch 8. The red sample sits at byte 2 of each pixel, so pixel
// (1, 0) has it at 6 and row 1 starts at 8.
TEST(Ppm, PixelsFillRowsLeftToRightTopToBottom) {
  DecodedImage image;
  ASSERT_EQ(Decode("P3 2 2 255 1 0 0 2 0 0 3 0 0 4 0 0", &image), S_OK);
  EXPECT_EQ(image.rowPitch, 8u);
  EXPECT_EQ(image.pixels[2], 1);
  EXPECT_EQ(image.pixels[6], 2);
  EXPECT_EQ(image.pixels[8 + 2], 3);
  EXPECT_EQ(image.pixels[8 + 6], 4);
}

}  // namespace

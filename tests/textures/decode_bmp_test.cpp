// Bitmap decoders on hand-built headers: formats by depth and bit masks, colour tables,
// storage order, run-length data and every bound the header alone does not enforce.
#include <gtest/gtest.h>

#include <vector>

#include "textures/decode_formats.h"
#include "textures/image.h"

namespace {

// The defaults describe a 40-byte info header for a 2x2, one-plane, 24-bit, uncompressed image
// with no colour count.
struct DibSpec {
  uint32_t size = 40;
  int32_t width = 2, height = 2;
  uint16_t planes = 1, bits = 24;
  uint32_t compression = 0, clrUsed = 0;
};

// Writes v as four little-endian bytes, the byte order of every header field here.
void Put32(std::vector<BYTE>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<BYTE>(v >> (8 * i)));
}
void Put16(std::vector<BYTE>* out, uint32_t v) {
  out->push_back(static_cast<BYTE>(v));
  out->push_back(static_cast<BYTE>(v >> 8));
}

// The info header (padded to header.size with zeros) followed by `rest`.
std::vector<BYTE> Dib(const DibSpec& s, const std::vector<BYTE>& rest) {
  // The fields follow the BITMAPINFOHEADER order. The size-of-image, the two resolutions and the
  // important-colour count are written as zero.
  std::vector<BYTE> out;
  Put32(&out, s.size);
  Put32(&out, static_cast<uint32_t>(s.width));
  Put32(&out, static_cast<uint32_t>(s.height));
  Put16(&out, s.planes);
  Put16(&out, s.bits);
  Put32(&out, s.compression);
  Put32(&out, 0);
  Put32(&out, 0);
  Put32(&out, 0);
  Put32(&out, s.clrUsed);
  Put32(&out, 0);
  // At least 40 bytes are always written. A size field under 40 (for example 12) therefore claims
  // a shorter header than what follows it, and a larger size is filled with zeros.
  out.resize(s.size < 40 ? 40 : s.size, 0);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// offBits: the file header's pixel-data offset, from the start of the file.
std::vector<BYTE> Bmp(const std::vector<BYTE>& dib, uint32_t offBits = 0) {
  // The 14-byte file header is 'BM', the total file size, a zero reserved word, then offBits.
  std::vector<BYTE> out = {'B', 'M'};
  Put32(&out, static_cast<uint32_t>(dib.size() + 14));
  Put32(&out, 0);
  Put32(&out, offBits);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

// loadAllLevels is set before decoding, and the result is DecodeDib's HRESULT.
HRESULT Decode(const std::vector<BYTE>& data, DecodedImage* image, bool all = true) {
  image->loadAllLevels = all;
  return DecodeDib(data.data(), static_cast<UINT>(data.size()), image);
}

std::vector<BYTE> Masks(uint32_t r, uint32_t g, uint32_t b) {
  std::vector<BYTE> out;
  Put32(&out, r);
  Put32(&out, g);
  Put32(&out, b);
  return out;
}

// A grey colour table of n entries: entry i is (i, i, i).
std::vector<BYTE> GreyTable(int n) {
  std::vector<BYTE> out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), {BYTE(i), BYTE(i), BYTE(i), 0});
  return out;
}

std::vector<BYTE> Concat(std::vector<BYTE> a, const std::vector<BYTE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Palette indices of the decoded image, top row first.
std::vector<BYTE> Indices(const DecodedImage& image) {
  // Reads one byte per pixel through rowPitch, so the result is only meaningful for P8 output.
  std::vector<BYTE> out;
  for (UINT y = 0; y < image.height; ++y) {
    for (UINT x = 0; x < image.width; ++x) out.push_back(image.pixels[y * image.rowPitch + x]);
  }
  return out;
}

struct FormatCase {
  const char* name;
  DibSpec header;
  std::vector<BYTE> rest;
  D3DFORMAT format;
  UINT rowPitch;
};

class DibFormatTest : public testing::TestWithParam<FormatCase> {};

// Decoding must pick the format and a row pitch padded to four bytes. For example, 24-bit width 3
// is 9 bytes, giving pitch 12. 4-bit width 5 becomes 5 one-byte indices, giving 8. 1-bit width 9
// becomes 9 indices, giving 12.
TEST_P(DibFormatTest, ChoosesFormatAndPitch) {
  const FormatCase& c = GetParam();
  DecodedImage image;
  ASSERT_EQ(Decode(Dib(c.header, c.rest), &image), S_OK);
  EXPECT_EQ(image.format, c.format);
  EXPECT_EQ(image.rowPitch, c.rowPitch);
}

DibSpec MakeHeader(uint16_t bits, uint32_t compression = 0, int32_t width = 2) {
  DibSpec s;
  s.bits = bits;
  s.compression = compression;
  s.width = width;
  return s;
}

// 64 zero bytes is more pixel data than any 2x2 case needs; at 32 bits that is 16 bytes.
const std::vector<BYTE> kZeros(64, 0);

// Uncompressed 16-bit data decodes as X1R5G5B5. With masks, the layout decides the format. Masks
// of 0xFFFF and 0xFFFF0000 at 32 bits give G16R16.
INSTANTIATE_TEST_SUITE_P(
    Formats, DibFormatTest,
    testing::Values(
        FormatCase{"Rgb16IsX1R5G5B5", MakeHeader(16), kZeros, D3DFMT_X1R5G5B5, 4},
        FormatCase{"Rgb24", MakeHeader(24, 0, 3), kZeros, D3DFMT_R8G8B8, 12},
        FormatCase{"Rgb32", MakeHeader(32), kZeros, D3DFMT_X8R8G8B8, 8},
        FormatCase{"Rgb8", MakeHeader(8, 0, 5), Concat(GreyTable(256), kZeros), D3DFMT_P8, 8},
        FormatCase{"Rgb4", MakeHeader(4, 0, 5), Concat(GreyTable(16), kZeros), D3DFMT_P8, 8},
        FormatCase{"Rgb1", MakeHeader(1, 0, 9), Concat(GreyTable(2), kZeros), D3DFMT_P8, 12},
        FormatCase{"Fields565", MakeHeader(16, 3), Concat(Masks(0xF800, 0x7E0, 0x1F), kZeros),
                   D3DFMT_R5G6B5, 4},
        FormatCase{"Fields555", MakeHeader(16, 3), Concat(Masks(0x7C00, 0x3E0, 0x1F), kZeros),
                   D3DFMT_X1R5G5B5, 4},
        FormatCase{"Fields444", MakeHeader(16, 3), Concat(Masks(0xF00, 0xF0, 0xF), kZeros),
                   D3DFMT_X4R4G4B4, 4},
        FormatCase{"Fields888", MakeHeader(24, 3), Concat(Masks(0xFF0000, 0xFF00, 0xFF), kZeros),
                   D3DFMT_R8G8B8, 8},
        FormatCase{"Fields8888", MakeHeader(32, 3), Concat(Masks(0xFF0000, 0xFF00, 0xFF), kZeros),
                   D3DFMT_X8R8G8B8, 8},
        FormatCase{"FieldsG16R16", MakeHeader(32, 3), Concat(Masks(0xFFFF, 0xFFFF0000, 0), kZeros),
                   D3DFMT_G16R16, 8}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// Headers of 108 bytes or more carry their own four masks, alpha included.
TEST(Dib, LongHeaderMasksIncludeAlpha) {
  // The masks are written into the zero-padded header at byte 40, in red, green, blue, alpha
  // order. The 0xF000 alpha mask turns the 4-4-4 layout into A4R4G4B4.
  DibSpec header = MakeHeader(16, 3);
  header.size = 108;
  std::vector<BYTE> data = Dib(header, kZeros);
  const uint32_t masks[4] = {0xF00, 0xF0, 0xF, 0xF000};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) data[40 + 4 * i + k] = static_cast<BYTE>(masks[i] >> (8 * k));
  }
  DecodedImage image;
  ASSERT_EQ(Decode(data, &image), S_OK);
  EXPECT_EQ(image.format, D3DFMT_A4R4G4B4);
}

// With a 40-byte header the pixels follow the three masks.
TEST(Dib, FieldsPixelsFollowTheMasks) {
  // A height of -1 makes the image top-down. The 12 bytes of masks come right after the 40-byte
  // header, and the single pixel 0x1234, stored low byte first, must come through unchanged.
  DibSpec header = MakeHeader(16, 3, 1);
  header.height = -1;
  std::vector<BYTE> data = Dib(header, Concat(Masks(0xF800, 0x7E0, 0x1F), {0x34, 0x12, 0, 0}));
  DecodedImage image;
  ASSERT_EQ(Decode(data, &image), S_OK);
  EXPECT_EQ(image.format, D3DFMT_R5G6B5);
  EXPECT_EQ(image.pixels[0] | (image.pixels[1] << 8), 0x1234);
}

// For a bottom-up image the decoder makes its own buffer and reverses the rows, so the stored 10,
// 20 comes out 20, 10.
TEST(Dib, BottomUpRowsAreFlippedTopDownUsedInPlace) {
  DibSpec header = MakeHeader(8, 0, 1);
  header.clrUsed = 1;
  std::vector<BYTE> rows = {10, 0, 0, 0, 20, 0, 0, 0};  // two rows padded to four bytes
  std::vector<BYTE> data = Dib(header, Concat(GreyTable(1), rows));
  DecodedImage up;
  ASSERT_EQ(Decode(data, &up), S_OK);
  EXPECT_TRUE(up.ownsPixels);
  EXPECT_EQ(Indices(up), (std::vector<BYTE>{20, 10}));

  // A negative height makes the image top-down. No copy is made: pixels point into data at 44, the
  // 40-byte header plus one 4-byte table entry, so data must outlive the image.
  header.height = -2;
  data = Dib(header, Concat(GreyTable(1), rows));
  DecodedImage down;
  ASSERT_EQ(Decode(data, &down), S_OK);
  EXPECT_FALSE(down.ownsPixels);
  EXPECT_EQ(down.pixels, data.data() + 44);
  EXPECT_EQ(Indices(down), (std::vector<BYTE>{10, 20}));
}

// 0xA5 is 10100101, and the 1 at the top of 0x80 gives the ninth pixel. 0x3C gives 3 and 12, and
// 0x70 gives 7, with its low nibble past the width.
TEST(Dib, OneAndFourBitRowsExpandMostSignificantFirst) {
  DibSpec header = MakeHeader(1, 0, 10);
  header.height = 1;
  DecodedImage one;
  ASSERT_EQ(Decode(Dib(header, Concat(GreyTable(2), {0xA5, 0x80, 0, 0})), &one), S_OK);
  EXPECT_EQ(Indices(one), (std::vector<BYTE>{1, 0, 1, 0, 0, 1, 0, 1, 1, 0}));

  header = MakeHeader(4, 0, 3);
  header.height = 1;
  DecodedImage four;
  ASSERT_EQ(Decode(Dib(header, Concat(GreyTable(16), {0x3C, 0x70, 0, 0})), &four), S_OK);
  EXPECT_EQ(Indices(four), (std::vector<BYTE>{3, 12, 7}));
}

// Table entries are stored blue, green, red, reserved. So {1, 2, 3, 9} gives red 3 and blue 1, the
// stored 9 is replaced by 255, and entries past clrUsed are opaque white.
TEST(Dib, ColourTableBecomesOpaquePaletteRestWhite) {
  DibSpec header = MakeHeader(8, 0, 1);
  header.height = 1;
  header.clrUsed = 2;
  DecodedImage image;
  ASSERT_EQ(Decode(Dib(header, {1, 2, 3, 9, 4, 5, 6, 9, 0, 0, 0, 0}), &image), S_OK);
  ASSERT_NE(image.palette, nullptr);
  EXPECT_EQ(image.palette[0].peRed, 3);
  EXPECT_EQ(image.palette[0].peBlue, 1);
  EXPECT_EQ(image.palette[0].peFlags, 255);
  EXPECT_EQ(image.palette[1].peGreen, 5);
  EXPECT_EQ(image.palette[2].peRed, 255);
  EXPECT_EQ(image.palette[255].peFlags, 255);
}

// A colour count above 256 still places the pixels after the whole table; only the first 256
// entries can be indexed.
TEST(Dib, ColourCountAbove256IsClippedToThePalette) {
  // The 300 entries take 1200 bytes, and pixel 200 comes after all of them. Entries 200 and 255
  // come from the grey table.
  DibSpec header = MakeHeader(8, 0, 1);
  header.height = 1;
  header.clrUsed = 300;
  DecodedImage image;
  ASSERT_EQ(Decode(Dib(header, Concat(GreyTable(300), {200, 0, 0, 0})), &image), S_OK);
  EXPECT_EQ(Indices(image), (std::vector<BYTE>{200}));
  EXPECT_EQ(image.palette[255].peRed, 255);
  EXPECT_EQ(image.palette[200].peRed, 200);
}

struct RleCase {
  const char* name;
  uint16_t bits;
  int32_t width, height;
  std::vector<BYTE> stream;
  HRESULT result;
  std::vector<BYTE> expected;  // indices, top row first
};

class DibRleTest : public testing::TestWithParam<RleCase> {};

TEST_P(DibRleTest, DecodesOrRefuses) {
  const RleCase& c = GetParam();
  // Compression 1 is used at 8 bits and 2 at 4 bits. A one-entry table puts the stream 44 bytes
  // in.
  DibSpec header = MakeHeader(c.bits, c.bits == 8 ? 1 : 2, c.width);
  header.height = c.height;
  header.clrUsed = 1;
  DecodedImage image;
  ASSERT_EQ(Decode(Dib(header, Concat(GreyTable(1), c.stream)), &image), c.result);
  if (c.result == S_OK) {
    EXPECT_EQ(Indices(image), c.expected);
  }
}

// First case, bottom row first: a run of 2 sevens, then a literal of 1, 2, 3 in which only the 1
// fits the 3-wide row. 0,0 ends the row, a run of 3 nines fills the top row, and 0,1 ends the
// image. In the move case only the first run shows; every other pixel stays 0.
INSTANTIATE_TEST_SUITE_P(
    RunLength, DibRleTest,
    testing::Values(
        // Bottom row first: a run of 3 and a literal of 3 (padded), end of row, then a run.
        RleCase{"Rle8RunsAndLiterals",
                8,
                3,
                2,
                {2, 7, 0, 3, 1, 2, 3, 0, 0, 0, 3, 9, 0, 1},
                S_OK,
                {9, 9, 9, 7, 7, 1}},
        RleCase{"Rle8RunPastRowIsClipped", 8, 2, 1, {5, 7, 0, 1}, S_OK, {7, 7}},
        RleCase{"Rle8MoveOutsideIsDropped",
                8,
                2,
                2,
                {1, 4, 0, 2, 5, 5, 3, 6, 0, 0, 0, 0, 1, 8, 0, 1},
                S_OK,
                {0, 0, 4, 0}},
        RleCase{"Rle8WithoutEndCodeFails", 8, 2, 1, {2, 7}, E_FAIL, {}},
        RleCase{"Rle8LiteralPastTheDataFails", 8, 4, 1, {0, 4, 1, 2}, E_FAIL, {}},
        RleCase{"Rle4RunsAlternateNibbles", 4, 5, 1, {5, 0x12, 0, 1}, S_OK, {1, 2, 1, 2, 1}},
        RleCase{"Rle4Literal", 4, 3, 1, {0, 3, 0x45, 0x60, 0, 1}, S_OK, {4, 5, 6}}),
    [](const testing::TestParamInfo<RleCase>& info) { return info.param.name; });

// The expected HRESULT can be E_FAIL or E_NOTIMPL.
struct RejectCase {
  const char* name;
  DibSpec header;
  std::vector<BYTE> rest;
  HRESULT result;
};

class DibRejectTest : public testing::TestWithParam<RejectCase> {};

TEST_P(DibRejectTest, Refused) {
  const RejectCase& c = GetParam();
  DecodedImage image;
  EXPECT_EQ(Decode(Dib(c.header, c.rest), &image), c.result);
}

// A captureless lambda converts to this function pointer, so each case edits one copy of the
// default header in place.
DibSpec With(void (*change)(DibSpec*)) {
  DibSpec s;
  change(&s);
  return s;
}

// Pixels shorter: a 2x2 24-bit image has pitch 8 and needs 8 + 6 = 14 bytes, so 13 fails. The
// first overflow comes from 0x7FFFFFFF pixels of 4 bytes in one row. The second comes from a pitch
// of 0x40000 times 0x10001 rows. JPEG compression alone gives E_NOTIMPL.
INSTANTIATE_TEST_SUITE_P(
    Rules, DibRejectTest,
    testing::Values(
        RejectCase{"ShortHeaderSize", With([](DibSpec* s) { s->size = 12; }), kZeros, E_FAIL},
        RejectCase{"TwoPlanes", With([](DibSpec* s) { s->planes = 2; }), kZeros, E_FAIL},
        RejectCase{"NegativeWidth", With([](DibSpec* s) { s->width = -2; }), kZeros, E_FAIL},
        RejectCase{"ZeroHeight", With([](DibSpec* s) { s->height = 0; }), kZeros, E_FAIL},
        RejectCase{"Depth2", With([](DibSpec* s) { s->bits = 2; }), kZeros, E_FAIL},
        RejectCase{"TopDownRunLength", With([](DibSpec* s) {
                     s->bits = 8;
                     s->compression = 1;
                     s->height = -2;
                   }),
                   Concat(GreyTable(256), {0, 1}), E_FAIL},
        RejectCase{
            "RunLength8AtDepth24", With([](DibSpec* s) { s->compression = 1; }), {0, 1}, E_FAIL},
        RejectCase{"RunLength8AtDepth4", With([](DibSpec* s) {
                     s->bits = 4;
                     s->compression = 1;
                   }),
                   Concat(GreyTable(16), {0, 1}), E_FAIL},
        RejectCase{"RunLength4AtDepth8", With([](DibSpec* s) {
                     s->bits = 8;
                     s->compression = 2;
                   }),
                   Concat(GreyTable(256), {0, 1}), E_FAIL},
        RejectCase{"UnknownMasks", With([](DibSpec* s) { s->compression = 3; }),
                   Concat(Masks(0xFF, 0xFF00, 0xFF0000), kZeros), E_FAIL},
        RejectCase{"MasksPastTheData",
                   With([](DibSpec* s) {
                     s->bits = 16;
                     s->compression = 3;
                   }),
                   {0, 0xF8},
                   E_FAIL},
        RejectCase{"JpegCompression", With([](DibSpec* s) { s->compression = 4; }), kZeros,
                   E_NOTIMPL},
        RejectCase{"TablePastTheData", With([](DibSpec* s) {
                     s->bits = 8;
                     s->clrUsed = 100;
                   }),
                   GreyTable(99), E_FAIL},
        RejectCase{"PixelsShorterThanImage", DibSpec{}, std::vector<BYTE>(13, 0), E_FAIL},
        RejectCase{"TopDownPixelsShorterThanImage", With([](DibSpec* s) { s->height = -2; }),
                   std::vector<BYTE>(13, 0), E_FAIL},
        RejectCase{"PitchOverflows32Bits", With([](DibSpec* s) {
                     s->width = 0x7FFFFFFF;
                     s->bits = 32;
                   }),
                   kZeros, E_FAIL},
        RejectCase{"ImageOverflows32Bits", With([](DibSpec* s) {
                     s->width = 0x10000;
                     s->height = -0x10001;
                     s->bits = 32;
                   }),
                   kZeros, E_FAIL}),
    [](const testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

// The last row's padding may be missing from the file; its pixels may not.
TEST(Dib, MissingPaddingOfTheLastRowIsAccepted) {
  // 14 bytes is one full padded row of 8 plus the 6 pixel bytes of the last row, without its 2
  // padding bytes.
  DecodedImage image;
  EXPECT_EQ(Decode(Dib(DibSpec{}, std::vector<BYTE>(14, 0)), &image), S_OK);
}

// DecodeImage finds the 'BM' header and reports BMP with the 24-bit format, even though offBits is
// 0.
TEST(Bmp, FileHeaderWrapsTheDib) {
  std::vector<BYTE> data = Bmp(Dib(DibSpec{}, std::vector<BYTE>(16, 0)));
  DecodedImage image;
  D3DXIMAGE_INFO info = {};
  ASSERT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), &info, true), S_OK);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
  EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
}

struct OffsetCase {
  const char* name;
  uint32_t compression;
  std::vector<BYTE> gap;  // between the colour table and the pixels
  int64_t offBits;        // negative: counted back from the end of the file
};

class BmpOffsetTest : public testing::TestWithParam<OffsetCase> {};

// A 2 x 2 image at 8 bits with a two-entry table, whatever lies between table and pixels:
// the stated offset is used when the pixels fit behind it, else they follow the table.
TEST_P(BmpOffsetTest, PixelsAtTheStatedOffsetOrAfterTheTable) {
  const OffsetCase& c = GetParam();
  DibSpec header = MakeHeader(8, c.compression);
  header.clrUsed = 2;
  // Bottom row (1, 0), top row (0, 1): rows padded to four bytes, or run-length coded.
  const std::vector<BYTE> pixels = c.compression == 0
                                       ? std::vector<BYTE>{1, 0, 0, 0, 0, 1, 0, 0}
                                       : std::vector<BYTE>{1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1};
  std::vector<BYTE> dib = Dib(header, Concat(Concat(GreyTable(2), c.gap), pixels));
  const int64_t fileSize = static_cast<int64_t>(dib.size()) + 14;
  // For a negative offBits the stated offset is fileSize + offBits, so -8 points at the last 8
  // bytes of the file.
  std::vector<BYTE> data =
      Bmp(dib, static_cast<uint32_t>(c.offBits < 0 ? fileSize + c.offBits : c.offBits));
  DecodedImage image;
  image.loadAllLevels = true;
  ASSERT_EQ(DecodeBmp(data.data(), static_cast<UINT>(data.size()), &image), S_OK);
  EXPECT_EQ(Indices(image), (std::vector<BYTE>{0, 1, 1, 0}));
}

// Offsets 72 and 66 are 62 plus the gap lengths of 10 and 4. Offsets 0, 58, fileSize - 5, fileSize
// - 1 and values past the file end do not leave room for the pixels behind them, so the pixels
// right after the table must be used.
INSTANTIATE_TEST_SUITE_P(
    PixelOffset, BmpOffsetTest,
    testing::Values(
        // 14 + 40 + 8 is where the table ends.
        OffsetCase{"StatedAtTheTableEnd", 0, {}, 62},
        OffsetCase{"GapBeforeAlignedPixels", 0, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 72},
        OffsetCase{"GapAndTheLastRowsPaddingMissing", 0, {9, 9, 9, 9}, -8},
        OffsetCase{"RunLengthAfterAGap", 1, {9, 9, 0, 1}, 66},
        OffsetCase{"ZeroInAnOldFile", 0, {}, 0}, OffsetCase{"InsideTheColourTable", 0, {}, 58},
        OffsetCase{"LeavingTooFewBytes", 0, {}, -5}, OffsetCase{"PastTheData", 0, {}, 0xFFFFFFFF},
        OffsetCase{"RunLengthCutShortBehindIt", 1, {}, -1},
        OffsetCase{"RunLengthPastTheData", 1, {}, 1000}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

// Dropping the last byte makes the size in the file header larger than the data, which must give
// E_FAIL.
TEST(Bmp, FileSizeBeyondTheDataFails) {
  std::vector<BYTE> data = Bmp(Dib(DibSpec{}, std::vector<BYTE>(16, 0)));
  data.pop_back();
  DecodedImage image;
  image.loadAllLevels = true;
  EXPECT_EQ(DecodeBmp(data.data(), static_cast<UINT>(data.size()), &image), E_FAIL);
}

// A bare DIB is found last, after every other decoder has declined it.
TEST(Dib, DetectedAsBareDib) {
  // With no 'BM' header, DecodeImage must still accept the data and report it as a DIB.
  std::vector<BYTE> data = Dib(DibSpec{}, std::vector<BYTE>(16, 0));
  DecodedImage image;
  D3DXIMAGE_INFO info = {};
  ASSERT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), &info, true), S_OK);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DIB);
}

}  // namespace

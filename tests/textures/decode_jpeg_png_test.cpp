// JPEG and PNG decoders on damaged and unusual files: truncation at every length, corrupt
// chunks, component counts without a format, palette gamma, and header-only reads.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_encode.h"
#include "textures/decode_formats.h"
#include "textures/decode_png_rows.h"
#include "textures/decode_target.h"
#include "textures/image.h"

extern "C" {
#include <jpeglib.h>
}

using namespace ztex;

namespace {

// Reads a whole fixture file from the ZARVEK_TEXTURE_DATA directory as bytes; a file that cannot
// be opened gives an empty vector, which callers check for with ASSERT_FALSE(data.empty()).
std::vector<BYTE> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(ZARVEK_TEXTURE_DATA) + "/" + name, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Bitwise CRC-32 as PNG chunks carry it, one bit per inner step; used to re-seal a chunk after its
// data is edited so the decoder does not reject it for a bad checksum.
uint32_t Crc32(const BYTE* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Big-endian 32-bit read, the byte order of PNG chunk lengths and values.
uint32_t Be32(const BYTE* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Big-endian 32-bit write, the inverse of Be32.
void PutBe32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (24 - 8 * i));
}

// Offset of the first chunk of the given type, or 0.
size_t FindChunk(const std::vector<BYTE>& png, const char* type) {
  // Walks chunks from just past the 8-byte signature; each chunk is 4 length bytes, 4 type bytes,
  // the data and a 4-byte CRC, hence the step of 12 plus the length and the bound that keeps a
  // whole chunk frame inside the file.
  for (size_t at = 8; at + 12 <= png.size(); at += 12 + Be32(&png[at])) {
    // The type sits 4 bytes into the chunk, after the length.
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
  }
  // 0 can never be a real chunk offset because chunks start at 8 or later, so it serves as "not
  // found".
  return 0;
}

using DecoderFn = HRESULT (*)(const BYTE*, UINT, DecodedImage*);

// One file and decoder for the truncation sweep, plus the shortest length that may succeed.
struct TruncationCase {
  const char* file;
  DecoderFn decode;
  long mustFailBelow;  // every shorter cut fails; counted from the end when negative
};

class TruncationTest : public testing::TestWithParam<TruncationCase> {};

// Every prefix of a good file decodes or fails cleanly; prefixes that lose the header fail.
TEST_P(TruncationTest, EveryPrefixIsSafe) {
  // For mustFailBelow -12 and a 1000-byte file, every prefix shorter than 988 bytes must fail;
  // longer prefixes only have to decode or fail without crashing.
  const TruncationCase& c = GetParam();
  std::vector<BYTE> data = ReadFixture(c.file);
  ASSERT_FALSE(data.empty());
  for (size_t n = 0; n < data.size(); ++n) {
    // Each prefix is copied into its own vector so a decoder reading past n bytes runs off that
    // buffer rather than into the rest of the file.
    std::vector<BYTE> prefix(data.begin(), data.begin() + static_cast<ptrdiff_t>(n));
    DecodedImage image;
    // Asks for a full decode, so the pixel data is read and not just the header.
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
  // The +8 skips the chunk's length and type fields, so this flips the third byte of the IDAT data
  // and leaves the stored CRC stale.
  data[idat + 8 + 2] ^= 0x55;  // the chunk's CRC no longer matches
  DecodedImage image;
  image.loadAllLevels = true;
  EXPECT_EQ(DecodePng(data.data(), static_cast<UINT>(data.size()), &image), E_FAIL);
}

TEST(Png, NoSignatureIsNotPng) {
  std::vector<BYTE> data = ReadFixture("rgb.png");
  // Changing the second signature byte makes the file fail the PNG signature test before any chunk
  // is read.
  data[1] = 'Q';
  DecodedImage image;
  EXPECT_EQ(DecodePng(data.data(), static_cast<UINT>(data.size()), &image), E_FAIL);
}

// A file gamma of 1.0 on a palette image: entries go through the table for screen gamma 2.2.
TEST(Png, PaletteEntriesTakeTheGammaTable) {
  std::vector<BYTE> data = ReadFixture("pal.png");
  size_t gama = FindChunk(data, "gAMA");
  ASSERT_NE(gama, 0u);
  // gAMA data starts 8 bytes into the chunk; 100000 in 1/100000 units is a file gamma of 1.0.
  PutBe32(&data[gama + 8], 100000);
  // The CRC covers the 4 type bytes and the 4 data bytes, and is stored right after the data at
  // offset 12.
  PutBe32(&data[gama + 12], Crc32(&data[gama + 4], 8));
  DecodedImage image;
  image.loadAllLevels = true;
  ASSERT_EQ(DecodePng(data.data(), static_cast<UINT>(data.size()), &image), S_OK);
  size_t plte = FindChunk(data, "PLTE");
  for (int i = 0; i < 3; ++i) {
    // Stored PLTE entries are 3 bytes each, red, green and blue, starting after the length and
    // type fields.
    const BYTE* stored = &data[plte + 8 + 3 * i];
    // Reads peRed and the two bytes after it as the three channels of the decoded entry.
    const BYTE* got = &image.palette[i].peRed;
    for (int ch = 0; ch < 3; ++ch) {
      // Expected value is 255 times the stored fraction raised to 1/2.2; a stored 128 gives
      // 128/255 = 0.502, to the power 0.4545 is 0.731, times 255 is 186.4, rounded to 186.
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
  // PLTE length divided by 3 bytes per entry gives the number of stored entries.
  const UINT count = Be32(&data[plte]) / 3;
  for (UINT i = 0; i < count; ++i) {
    EXPECT_EQ(image.palette[i].peRed, data[plte + 8 + 3 * i]);
    // Without a tRNS chunk every stored entry is fully opaque.
    EXPECT_EQ(image.palette[i].peFlags, 255);
  }
  // Index count lies past the last stored entry, so this reads the first filled entry.
  EXPECT_EQ(image.palette[count].peRed, 255);  // past the stored entries: all 255
}

// A four-component file maps to no texture format, so the decoder refuses it rather than guessing
// a conversion.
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
  // Checks byte 3 of each 4-byte pixel of the first row, the unused top byte in little-endian
  // order.
  for (UINT i = 0; i < image.width; ++i) EXPECT_EQ(image.pixels[4 * i + 3], 0);
}

// Noise over a gradient, so every block has detail and neighbouring pixels differ.
std::vector<BYTE> Picture(UINT width, UINT height, int channels) {
  // One byte per channel per pixel; for 16-bit PNGs callers double the channel count so each byte
  // still gets a value.
  std::vector<BYTE> pixels(size_t{width} * height * channels);
  uint32_t seed = 99;
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Linear congruential step with a fixed seed, so every run and every variant sees the same
    // bytes.
    seed = seed * 1664525 + 1013904223;
    // i * 7 / channels rises with the pixel index, and the top 5 bits of the seed add 0 to 31 of
    // noise; the cast wraps the sum into a byte.
    pixels[i] = static_cast<BYTE>((i * 7 / channels) + (seed >> 27));
  }
  return pixels;
}

struct JpegShape {
  UINT width, height;
  int components;        // 3: colour (YCbCr), 1: grey
  // 2x2 halves the chroma in both directions, 2x1 only horizontally, 1x1 keeps full chroma.
  int hSample, vSample;  // the luma sampling factors
};

// Gives gtest a readable name for each shape in failure messages.
std::ostream& operator<<(std::ostream& out, const JpegShape& c) {
  return out << c.width << "x" << c.height << " " << c.components << " " << c.hSample << "x"
             << c.vSample;
}

std::vector<BYTE> WriteJpeg(const JpegShape& c) {
  const std::vector<BYTE> pixels = Picture(c.width, c.height, c.components);
  return ztool::EncodeJpeg(
      pixels.data(), c.width, c.height,
      {.components = c.components, .hSample = c.hSample, .vSample = c.vSample});
}

// The library's own samples in its default output colour space: red, green, blue or grey.
std::vector<BYTE> JpegLibraryDecode(const std::vector<BYTE>& file) {
  // The standard error manager has no recovery path here, so this reference decode is only fed
  // files this test itself wrote.
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  // Samples are packed with no row padding, output_components bytes per pixel.
  const size_t stride = size_t{info.output_width} * info.output_components;
  std::vector<BYTE> out(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    // output_scanline advances by one with each jpeg_read_scanlines call, so each row lands at its
    // own offset.
    JSAMPROW row = &out[info.output_scanline * stride];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

class JpegLibraryTest : public testing::TestWithParam<JpegShape> {};

// Every decoded pixel holds exactly the library's samples: colour as red << 16 | green << 8 |
// blue with the top byte 0, grey as is; widths that are no multiple of 4 included.
TEST_P(JpegLibraryTest, PixelsAreTheLibrarySamples) {
  const JpegShape& c = GetParam();
  const std::vector<BYTE> file = WriteJpeg(c);
  const std::vector<BYTE> want = JpegLibraryDecode(file);
  DecodedImage image;
  image.loadAllLevels = true;
  ASSERT_EQ(DecodeJpeg(file.data(), static_cast<UINT>(file.size()), &image), S_OK);
  // Three components give the 32-bit colour format, one gives 8-bit luminance.
  ASSERT_EQ(image.format, c.components == 3 ? D3DFMT_X8R8G8B8 : D3DFMT_L8);
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  // The decoded rows are packed: 4 bytes per colour pixel, 1 per grey pixel, no padding even for
  // odd widths.
  ASSERT_EQ(image.rowPitch, c.width * (c.components == 3 ? 4 : 1));
  for (UINT y = 0; y < c.height; ++y) {
    const BYTE* row = image.pixels + size_t{y} * image.rowPitch;
    const BYTE* samples = &want[size_t{y} * c.width * c.components];
    for (UINT x = 0; x < c.width; ++x) {
      if (c.components == 1) {
        ASSERT_EQ(row[x], samples[x]) << x << "," << y;
        continue;
      }
      const BYTE* rgb = samples + 3 * x;
      // The library gives red, green, blue; the 32-bit value red << 16 | green << 8 | blue sits in
      // memory low byte first, as blue, green, red, 0.
      const BYTE expected[4] = {rgb[2], rgb[1], rgb[0], 0};
      ASSERT_EQ(std::memcmp(row + 4 * x, expected, 4), 0) << x << "," << y;
    }
  }
}

// Widths and heights below, across and off the 8 and 16 pixel block sizes, with 2x2, 2x1 and 1x1
// luma sampling and one grey case.
INSTANTIATE_TEST_SUITE_P(Shapes, JpegLibraryTest,
                         testing::Values(JpegShape{1, 1, 3, 2, 2}, JpegShape{7, 5, 3, 2, 2},
                                         JpegShape{33, 17, 3, 2, 2}, JpegShape{64, 16, 3, 2, 2},
                                         JpegShape{100, 9, 3, 1, 1}, JpegShape{250, 3, 3, 2, 1},
                                         JpegShape{37, 11, 1, 1, 1}));

struct PngShape {
  UINT width, height;
  int colorType;  // PNG_COLOR_TYPE_RGB or PNG_COLOR_TYPE_RGB_ALPHA
  int bitDepth;
  // The key is the first pixel's colour, so at least that pixel decodes with alpha 0.
  bool keyed;  // a transparency chunk naming the first pixel's colour
  int gamma;   // gAMA in 1/100000 units; 0: none, -1: an sRGB chunk instead
  bool interlaced;
  // The texture format the decoder is expected to choose for this shape.
  D3DFORMAT format;
};

std::ostream& operator<<(std::ostream& out, const PngShape& c) {
  return out << c.width << "x" << c.height << " type " << c.colorType << " depth " << c.bitDepth
             << (c.keyed ? " keyed" : "") << " gamma " << c.gamma
             << (c.interlaced ? " interlaced" : "");
}

std::vector<BYTE> WritePng(const PngShape& c) {
  const bool alpha = c.colorType == PNG_COLOR_TYPE_RGB_ALPHA;
  // Bytes per pixel: 3 or 4 channels, times 2 at 16 bits.
  const std::vector<BYTE> pixels = Picture(c.width, c.height, (alpha ? 4 : 3) * c.bitDepth / 8);
  return ztool::EncodePng(pixels.data(), c.width, c.height,
                          {.alpha = alpha,
                           .bitDepth = c.bitDepth,
                           .interlaced = c.interlaced,
                           .gamma = c.gamma,
                           .keyed = c.keyed});
}

// libpng read callback: the io pointer is the address of a byte cursor, which advances by each
// request.
void TakeBytes(png_structp png, png_bytep out, size_t count) {
  auto** cursor = static_cast<const BYTE**>(png_get_io_ptr(png));
  std::memcpy(out, *cursor, count);
  *cursor += count;
}

// The library doing the whole conversion itself: the same gamma and transparency requests,
// and its own blue-green-red swap, 255 filler, 16-bit swap and interlace handling.
std::vector<BYTE> PngLibraryDecode(const std::vector<BYTE>& file, size_t* rowBytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const BYTE* cursor = file.data();
  // Passes the cursor's address so TakeBytes can move it forward between calls.
  png_set_read_fn(png, &cursor, TakeBytes);
  png_read_info(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const int colorType = png_get_color_type(png, info);
  // PNG stores 16-bit samples big-endian; the swap makes them low byte first.
  if (bitDepth == 16) png_set_swap(png);
  int intent;
  double gamma;
  // An sRGB chunk takes precedence over gAMA, as the PngShape gamma -1 case expects.
  if (png_get_sRGB(png, info, &intent)) {
    png_set_sRGB(png, info, intent);
  } else if (png_get_gAMA(png, info, &gamma)) {
    // Screen gamma 2.2 against the file's gamma; a file gamma of 1/2.2 leaves samples unchanged.
    png_set_gamma(png, 2.2, gamma);
  }
  const bool keyed = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // The key colour becomes an alpha channel, turning RGB into RGBA.
  if (keyed) png_set_tRNS_to_alpha(png);
  png_set_bgr(png);
  // Only plain 8-bit RGB gets a 255 filler byte, giving 4 bytes per pixel; 16-bit RGB stays at 6
  // bytes, the wide three-channel format.
  if (colorType == PNG_COLOR_TYPE_RGB && bitDepth == 8 && !keyed) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  // Lets png_read_image assemble every interlace pass into final rows.
  png_set_interlace_handling(png);
  // Applies the transforms requested above, so the row size read next is the converted one.
  png_read_update_info(png, info);
  *rowBytes = png_get_rowbytes(png, info);
  const UINT height = png_get_image_height(png, info);
  std::vector<BYTE> out(*rowBytes * height);
  std::vector<png_bytep> rows(height);
  for (UINT y = 0; y < height; ++y) rows[y] = &out[y * *rowBytes];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

class PngLibraryTest : public testing::TestWithParam<PngShape> {};

// Colour images decode to exactly the bytes the library's own transformations give.
TEST_P(PngLibraryTest, PixelsAreTheLibraryConversion) {
  const PngShape& c = GetParam();
  const std::vector<BYTE> file = WritePng(c);
  size_t rowBytes = 0;
  const std::vector<BYTE> want = PngLibraryDecode(file, &rowBytes);
  DecodedImage image;
  image.loadAllLevels = true;
  ASSERT_EQ(DecodePng(file.data(), static_cast<UINT>(file.size()), &image), S_OK);
  ASSERT_EQ(image.format, c.format);
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  // Decoded rows are exactly as wide as the library's converted rows.
  ASSERT_EQ(image.rowPitch, rowBytes);
  for (UINT y = 0; y < c.height; ++y) {
    const BYTE* row = image.pixels + size_t{y} * rowBytes;
    for (size_t i = 0; i < rowBytes; ++i) {
      ASSERT_EQ(row[i], want[y * rowBytes + i]) << "row " << y << " byte " << i;
    }
  }
  if (c.keyed) {
    // The first pixel is the transparent colour: alpha 0 (its low byte when 16-bit).
    EXPECT_EQ(image.pixels[c.bitDepth == 16 ? 6 : 3], 0);
  }
}

constexpr int kRgb = PNG_COLOR_TYPE_RGB, kRgba = PNG_COLOR_TYPE_RGB_ALPHA;

INSTANTIATE_TEST_SUITE_P(
    Shapes, PngLibraryTest,
    testing::Values(PngShape{1, 1, kRgb, 8, false, 0, false, D3DFMT_X8R8G8B8},
                    PngShape{7, 5, kRgb, 8, false, 0, false, D3DFMT_X8R8G8B8},
                    PngShape{33, 9, kRgb, 8, false, 45455, false, D3DFMT_X8R8G8B8},
                    PngShape{64, 4, kRgb, 8, false, 100000, false, D3DFMT_X8R8G8B8},
                    PngShape{50, 6, kRgb, 8, false, -1, false, D3DFMT_X8R8G8B8},
                    PngShape{21, 7, kRgb, 8, true, 0, false, D3DFMT_A8R8G8B8},
                    PngShape{22, 3, kRgb, 8, true, 100000, false, D3DFMT_A8R8G8B8},
                    PngShape{19, 3, kRgba, 8, false, 0, false, D3DFMT_A8R8G8B8},
                    PngShape{40, 5, kRgba, 8, false, 100000, false, D3DFMT_A8R8G8B8},
                    PngShape{17, 9, kRgb, 8, false, 0, true, D3DFMT_X8R8G8B8},
                    PngShape{17, 9, kRgba, 8, false, 45455, true, D3DFMT_A8R8G8B8},
                    PngShape{9, 4, kRgb, 16, false, 0, false, kFormatWideR16G16B16},
                    PngShape{9, 4, kRgb, 16, true, 0, false, kFormatWideA16R16G16B16},
                    PngShape{6, 2, kRgba, 16, false, 100000, false, kFormatWideA16R16G16B16}));

struct ShuffleCase {
  const char* name;
  // The plain and SSSE3 functions that do the same row conversion.
  const PngRowVariants* variants;
  int sourceBytes;  // per pixel
};

std::ostream& operator<<(std::ostream& out, const ShuffleCase& c) { return out << c.name; }

class PngRowTest : public testing::TestWithParam<ShuffleCase> {};

// Both variants give blue, green, red and the alpha (or 255) of each source pixel, for every
// width around the vector steps, and write nothing past the row.
TEST_P(PngRowTest, VariantsGiveTheSwappedPixels) {
  const ShuffleCase& c = GetParam();
  // The SSSE3 variant is called on every width below, so it cannot run on a CPU without those
  // instructions.
  if (!__builtin_cpu_supports("ssse3")) {
    GTEST_SKIP() << "no SSSE3";
  }
  for (UINT width = 0; width <= 70; ++width) {
    // One pixel more than the width, so a variant reading a whole vector past the end still reads
    // defined bytes.
    const std::vector<BYTE> source = Picture(width + 1, 1, c.sourceBytes);
    for (FastRowFn row : {c.variants->plain, c.variants->ssse3}) {
      // Eight guard bytes of 0xA5 after the row catch writes past its 4 * width bytes.
      std::vector<BYTE> dest(4 * size_t{width} + 8, 0xA5);
      row(source.data(), dest.data(), width, 0, 0);
      for (UINT x = 0; x < width; ++x) {
        const BYTE* s = &source[size_t{x} * c.sourceBytes];
        // Source pixels without alpha get 255 as their fourth byte.
        const BYTE want[4] = {s[2], s[1], s[0], static_cast<BYTE>(c.sourceBytes == 4 ? s[3] : 255)};
        ASSERT_EQ(std::memcmp(&dest[4 * x], want, 4), 0) << "width " << width << " pixel " << x;
      }
      // Everything from the end of the row to the end of the buffer must still hold the guard
      // value.
      for (size_t i = 4 * size_t{width}; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xA5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PngRowTest,
                         testing::Values(ShuffleCase{"RgbaToBgra", &kPngRgbaToBgra, 4}),
                         [](const testing::TestParamInfo<ShuffleCase>& info) {
                           return std::string(info.param.name);
                         });

class TargetTest : public testing::TestWithParam<const char*> {};

// What an offer was asked and what it answers.
struct Offer {
  // Rows offered to the decoder, or null to decline.
  BYTE* rows;
  // Pitch handed back to the decoder with the rows.
  UINT pitch;
  // How many times the decoder asked.
  int asked = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT width = 0, height = 0, rowBytes = 0;
};

// Callback of the decode target: records what the decoder asked for and answers with the offer's
// rows and pitch.
BYTE* AnswerOffer(void* context, D3DFORMAT format, UINT width, UINT height, UINT rowBytes,
                  UINT* pitch) {
  Offer& o = *static_cast<Offer*>(context);
  ++o.asked;
  o.format = format;
  o.width = width;
  o.height = height;
  o.rowBytes = rowBytes;
  *pitch = o.pitch;
  return o.rows;
}

// The decoder asks once, with the image's format and size; offered rows receive the rows at
// their pitch and keep their padding, and a declined offer leaves the image owning its pixels.
TEST_P(TargetTest, RowsGoWhereOffered) {
  const std::vector<BYTE> data = ReadFixture(GetParam());
  const UINT size = static_cast<UINT>(data.size());
  DecodedImage plain;
  // A decode with no target gives the reference pixels, format and packed row size.
  ASSERT_EQ(DecodeImage(&plain, data.data(), size, nullptr, true), S_OK);
  // A pitch 13 bytes wider than the row leaves a padding gap after each row that must stay
  // untouched.
  const UINT rowBytes = plain.rowPitch, pitch = rowBytes + 13;
  std::vector<BYTE> rows(size_t{pitch} * plain.height, 0xA5);
  for (const bool accept : {true, false}) {
    // Refills with the guard value so the declined pass does not see bytes left over from the
    // accepted one.
    std::fill(rows.begin(), rows.end(), 0xA5);
    // Null rows decline the offer, so the decoder must allocate its own pixels.
    Offer offer{accept ? rows.data() : nullptr, pitch};
    const DecodeTarget target = {AnswerOffer, &offer};
    DecodedImage image;
    image.target = &target;
    ASSERT_EQ(DecodeImage(&image, data.data(), size, nullptr, true), S_OK);
    EXPECT_EQ(offer.asked, 1);
    EXPECT_EQ(offer.format, plain.format);
    EXPECT_EQ(offer.width, plain.width);
    EXPECT_EQ(offer.height, plain.height);
    EXPECT_EQ(offer.rowBytes, rowBytes);
    ASSERT_EQ(image.format, plain.format);
    EXPECT_EQ(image.pixels == rows.data(), accept);
    EXPECT_EQ(image.ownsPixels, !accept);
    // Accepted rows use the offered pitch; a declined offer leaves packed rows.
    EXPECT_EQ(image.rowPitch, accept ? pitch : rowBytes);
    for (UINT y = 0; y < plain.height; ++y) {
      const BYTE* got = image.pixels + size_t{y} * image.rowPitch;
      // Row contents match the reference decode whichever buffer holds them.
      EXPECT_EQ(std::memcmp(got, plain.pixels + size_t{y} * rowBytes, rowBytes), 0) << y;
      // Padding checked on the offered buffer in both passes; declined, it must stay entirely
      // unwritten.
      for (UINT i = rowBytes; i < pitch; ++i) {
        ASSERT_EQ(rows[size_t{y} * pitch + i], 0xA5) << "padding of row " << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TargetTest,
                         testing::Values("rgb.jpg", "grey.jpg", "rgb.png", "rgba.png", "trns.png",
                                         "grey.png", "rgba_interlaced.png", "rgba16.png"));

struct HeaderCase {
  const char* file;
  DecoderFn decode;
};

class HeaderOnlyTest : public testing::TestWithParam<HeaderCase> {};

// Reading the header only leaves no pixel buffer behind.
TEST_P(HeaderOnlyTest, AllocatesNoPixels) {
  std::vector<BYTE> data = ReadFixture(GetParam().file);
  DecodedImage image;
  // false asks for the header only.
  image.loadAllLevels = false;
  ASSERT_EQ(GetParam().decode(data.data(), static_cast<UINT>(data.size()), &image), S_OK);
  EXPECT_FALSE(image.ownsPixels);
  EXPECT_FALSE(image.ownsPalette);
  // Every fixture here is 7 pixels wide, so the header was read even though no pixels were kept.
  EXPECT_EQ(image.width, 7u);
}

INSTANTIATE_TEST_SUITE_P(Files, HeaderOnlyTest,
                         testing::Values(HeaderCase{"rgb.jpg", DecodeJpeg},
                                         HeaderCase{"pal.png", DecodePng},
                                         HeaderCase{"rle24.tga", DecodeTga}));

}  // namespace

// Pixel codecs: layouts, round trips of every format, luminance, palettes, dithering, colour
// keys, channel classes and the block and pair codecs.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "pixel_region.h"
#include "textures/codec.h"

namespace {

// The clamp case in LayoutsOfTheProgramsFormats expects a NaN channel to pack as 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Encodes a single colour into a zeroed 16-byte buffer, which is room for one pixel of any format,
// a DXT block included. FlushCodec runs before the bytes are read, since a block codec may hold
// its output until then. The result is cut to bytesPerPixel, so for a block format it is the whole
// block.
std::vector<BYTE> EncodeOne(D3DFORMAT format, const Colour& c,
                            const PALETTEENTRY* palette = nullptr) {
  std::vector<BYTE> bytes(16, 0);
  PixelRegion r = Region(format, bytes.data(), 16, 1, 1);
  r.palette = palette;
  PixelCodec codec;
  EXPECT_EQ(MakeCodec(r, false, &codec), S_OK);
  EncodeRow(codec, 0, 0, &c);
  FlushCodec(codec);
  bytes.resize(FindPixelFormat(format).bytesPerPixel);
  return bytes;
}

// Pads the given bytes with zeros to 16, so the codec's reads stay inside the buffer. The Colour
// starts zeroed, so any channel the decoder leaves unwritten reads as 0.
Colour DecodeOne(D3DFORMAT format, std::vector<BYTE> bytes, const PALETTEENTRY* palette = nullptr) {
  bytes.resize(16, 0);
  PixelRegion r = Region(format, bytes.data(), 16, 1, 1);
  r.palette = palette;
  PixelCodec codec;
  EXPECT_EQ(MakeCodec(r, false, &codec), S_OK);
  Colour c = {};
  DecodeRow(codec, 0, 0, &c);
  return c;
}

// Colours are {r, g, b, a} and packed values are stored little-endian. Red in R5G6B5 is 0xF800,
// giving bytes {0x00, 0xF8}. Red in A2B10G10R10 is 0x3FF in the low bits with alpha 3 in the top
// two, giving 0xC00003FF. A4L4 puts luminance in the low nibble and alpha in the high one, so
// white at alpha 0 is 0x0F. V8U8 stores -1 as 0x81 (-127), not 0x80.
TEST(PixelCodec, LayoutsOfTheProgramsFormats) {
  struct Case {
    D3DFORMAT format;
    Colour colour;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {D3DFMT_R8G8B8, {1, 0.5f, 0, 1}, {0x00, 0x80, 0xFF}},
      {D3DFMT_A8R8G8B8, {1, 0, 0, 0.5f}, {0x00, 0x00, 0xFF, 0x80}},
      {D3DFMT_X8R8G8B8, {0, 0, 1, 0.2f}, {0xFF, 0x00, 0x00, 0x00}},
      {D3DFMT_R5G6B5, {1, 0, 0, 1}, {0x00, 0xF8}},
      {D3DFMT_R5G6B5, {0, 1, 0, 1}, {0xE0, 0x07}},
      {D3DFMT_X1R5G5B5, {1, 1, 1, 0}, {0xFF, 0x7F}},
      {D3DFMT_A1R5G5B5, {0, 0, 0, 1}, {0x00, 0x80}},
      {D3DFMT_A4R4G4B4, {1, 0, 0, 1}, {0x00, 0xFF}},
      {D3DFMT_X4R4G4B4, {0, 1, 0, 1}, {0xF0, 0x00}},
      {D3DFMT_R3G3B2, {1, 0, 1, 1}, {0xE3}},
      {D3DFMT_A8R3G3B2, {0, 1, 0, 0}, {0x1C, 0x00}},
      {D3DFMT_A8, {0, 0, 0, 1}, {0xFF}},
      {D3DFMT_L8, {1, 1, 1, 1}, {0xFF}},
      {D3DFMT_A8L8, {0, 0, 0, 1}, {0x00, 0xFF}},
      {D3DFMT_A4L4, {1, 1, 1, 0}, {0x0F}},
      {D3DFMT_A2B10G10R10, {1, 0, 0, 1}, {0xFF, 0x03, 0x00, 0xC0}},
      {D3DFMT_G16R16, {0, 1, 0, 1}, {0x00, 0x00, 0xFF, 0xFF}},
      {D3DFMT_V8U8, {1, -1, 0, 1}, {0x7F, 0x81}},
      // Filters overshoot a little past 0 and 1: clamped before packing, never wrapped.
      {D3DFMT_A8R8G8B8, {1.04f, -0.03f, kNaN, -0.5f}, {0x00, 0x00, 0xFF, 0x00}},
      {D3DFMT_R5G6B5, {-0.01f, 1.2f, -1e9f, 1}, {0xE0, 0x07}},
      {D3DFMT_A4R4G4B4, {-0.2f, 0.5f, 1.01f, 1e9f}, {0x8F, 0xF0}},
      {D3DFMT_V8U8, {1.5f, -1.5f, 0, 1}, {0x7F, 0x81}},
  };
  // Streaming the format shows which case failed.
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeOne(c.format, c.colour), c.bytes) << c.format;
  }
}

// X8R8G8B8 reads alpha as 1 whatever the stored byte. A8 gives black colour, and L8 copies
// luminance into red, green and blue. G16R16 and V8U8 have no blue, and it reads as 1. V8U8 0x80,
// the most negative byte, decodes as -1.
TEST(PixelCodec, DecodeNotesForMissingChannels) {
  struct Case {
    D3DFORMAT format;
    std::vector<BYTE> bytes;
    Colour expected;
  };
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, {0, 0, 0, 0x12}, {0, 0, 0, 1}},
      {D3DFMT_A8, {0xFF}, {0, 0, 0, 1}},
      {D3DFMT_L8, {0xFF}, {1, 1, 1, 1}},
      {D3DFMT_G16R16, {0, 0, 0, 0}, {0, 0, 1, 1}},
      {D3DFMT_A1R5G5B5, {0xFF, 0x7F}, {1, 1, 1, 0}},
      {D3DFMT_V8U8, {0x80, 0x00}, {-1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const Colour got = DecodeOne(c.format, c.bytes);
    EXPECT_EQ(got, c.expected) << c.format;
  }
}

// Any stored pixel decodes and re-encodes (plain table) to itself, unused bits cleared.
TEST(PixelCodec, EveryPackedFormatRoundTrips) {
  // Only packed, luminance and depth layouts are round-tripped here. Every other layout in the
  // table is skipped.
  UINT count = 0;
  const PixelFormatInfo* table = PixelFormatTable(&count);
  std::mt19937 random(7);
  for (UINT i = 0; i < count; ++i) {
    const PixelFormatInfo& f = table[i];
    if (f.layout != PixelLayout::Packed && f.layout != PixelLayout::Luminance &&
        f.layout != PixelLayout::Depth) {
      continue;
    }
    // used has a 1 for every bit that belongs to a channel. The comparison masks the source with
    // it, so padding bits must come out cleared in dest.
    uint64_t used = 0;
    bool anySigned = false;
    for (const ChannelField& c : {f.fr, f.fg, f.fb, f.fa}) {
      if (c.bits) used |= ((uint64_t{1} << c.bits) - 1) << c.shift;
      anySigned |= c.isSigned;
    }
    const UINT width = 64;
    // dest starts as 0xAA in every byte, so any byte the encoder fails to write, or padding it
    // leaves set, breaks the comparison.
    std::vector<BYTE> source(width * f.bytesPerPixel), dest(source.size(), 0xAA);
    for (BYTE& b : source) b = static_cast<BYTE>(random());
    if (anySigned) {
      // The most negative value has no positive twin and decodes as -1: leave it out.
      for (UINT x = 0; x < width; ++x) {
        for (const ChannelField& c : {f.fr, f.fg, f.fb, f.fa}) {
          if (!c.isSigned) continue;
          uint64_t p = 0;
          std::memcpy(&p, &source[x * f.bytesPerPixel], f.bytesPerPixel);
          // The test is true when the field holds only its sign bit, for example 0x80 in an 8-bit
          // field. Flipping the field's lowest bit turns that into 0x81, which is -127, and that
          // value has an exact positive twin.
          if (((p >> c.shift) & ((uint64_t{1} << c.bits) - 1)) == (uint64_t{1} << (c.bits - 1))) {
            p ^= uint64_t{1} << c.shift;
          }
          std::memcpy(&source[x * f.bytesPerPixel], &p, f.bytesPerPixel);
        }
      }
    }
    PixelCodec in, out;
    ASSERT_EQ(MakeCodec(Region(f.format, source.data(), 0, width, 1), false, &in), S_OK);
    ASSERT_EQ(MakeCodec(Region(f.format, dest.data(), 0, width, 1), false, &out), S_OK);
    std::vector<Colour> row(width);
    // The row goes through floating-point colours: all 64 pixels are decoded from source, then
    // encoded into dest.
    DecodeRow(in, 0, 0, row.data());
    EncodeRow(out, 0, 0, row.data());
    for (UINT x = 0; x < width; ++x) {
      uint64_t a = 0, b = 0;
      std::memcpy(&a, &source[x * f.bytesPerPixel], f.bytesPerPixel);
      std::memcpy(&b, &dest[x * f.bytesPerPixel], f.bytesPerPixel);
      ASSERT_EQ(a & used, b) << "format " << f.format << " pixel " << x;
    }
  }
}

TEST(PixelCodec, LuminanceWeights) {
  // The rounded products are 0.2125 * 255 + 0.5 = 54.69 giving 54, 182.93 giving 182 and 18.89
  // giving 18. So L8 stores the weighted sum rounded to nearest.
  EXPECT_EQ(EncodeOne(D3DFMT_L8, {1, 0, 0, 1})[0], static_cast<BYTE>(0.2125f * 255 + 0.5f));
  EXPECT_EQ(EncodeOne(D3DFMT_L8, {0, 1, 0, 1})[0], static_cast<BYTE>(0.7154f * 255 + 0.5f));
  EXPECT_EQ(EncodeOne(D3DFMT_L8, {0, 0, 1, 1})[0], static_cast<BYTE>(0.0721f * 255 + 0.5f));
}

TEST(PixelCodec, PaletteNearestEntry) {
  PALETTEENTRY palette[256];
  // Every entry not set below is opaque black.
  for (int i = 0; i < 256; ++i) palette[i] = {0, 0, 0, 255};
  palette[3] = {255, 0, 0, 255};
  palette[4] = {255, 0, 0, 0};  // same colour, transparent
  palette[5] = {0, 0, 255, 255};
  palette[6] = {0, 0, 255, 255};  // duplicate: the lower index wins
  struct Case {
    D3DFORMAT format;
    Colour colour;
    std::vector<BYTE> bytes;
  };
  // Each entry is a palette index. A8P8 has a second byte holding alpha, where 0.5 * 255 = 127.5
  // rounds to 128. Because A8P8 matches colour without alpha, a transparent red still picks entry
  // 3 over the equally red entry 4.
  const Case cases[] = {
      {D3DFMT_P8, {1, 0, 0, 1}, {3}},
      {D3DFMT_P8, {1, 0, 0, 0}, {4}},       // P8 weighs alpha
      {D3DFMT_P8, {0, 0, 0.9f, 1}, {5}},    // tie between 5 and 6
      {D3DFMT_A8P8, {1, 0, 0, 0}, {3, 0}},  // A8P8 ignores alpha, stores it apart
      {D3DFMT_A8P8, {0.9f, 0, 0, 0.5f}, {3, 128}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeOne(c.format, c.colour, palette), c.bytes) << c.format;
  }
  // P8 takes alpha from the entry. A8P8 takes colour from the entry and alpha from its own byte,
  // here 0.
  EXPECT_EQ(DecodeOne(D3DFMT_P8, {4}, palette), (Colour{1, 0, 0, 0}));
  EXPECT_EQ(DecodeOne(D3DFMT_A8P8, {5, 0}, palette), (Colour{0, 0, 1, 0}));
  EXPECT_EQ(DecodeOne(D3DFMT_P8, {9}, nullptr), (Colour{1, 1, 1, 1}));  // no palette: white
}

TEST(PixelCodec, OrderedDitherFollowsTheFourByFourPattern) {
  // The offset added before truncating is (m + 0.5) / 16, and 0.5 plain, that is rounding to
  // nearest, without dither.
  const int m[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};
  const float value = 100.0f / 255.0f;  // 12.16 steps of 5 bits
  std::vector<uint16_t> pixels(8 * 8);
  for (bool ordered : {false, true}) {
    PixelCodec codec;
    ASSERT_EQ(MakeCodec(Region(D3DFMT_R5G6B5, pixels.data(), 16, 8, 8), ordered, &codec), S_OK);
    std::vector<Colour> row(8, Colour{value, value, value, 1});
    for (UINT y = 0; y < 8; ++y) EncodeRow(codec, y, 0, row.data());
    for (UINT y = 0; y < 8; ++y) {
      for (UINT x = 0; x < 8; ++x) {
        const float offset = ordered ? (m[y % 4][x % 4] + 0.5f) / 16 : 0.5f;
        const uint16_t r = static_cast<uint16_t>(value * 31 + offset);
        // Red is the top five bits of R5G6B5. With value * 31 = 12.16, the plain offset gives 12.
        // An ordered entry of 15 adds 0.97 to give 13, while an entry of 0 adds 0.03 to give 12.
        EXPECT_EQ(pixels[y * 8 + x] >> 11, r) << ordered << " " << x << "," << y;
      }
    }
  }
  // The pattern really varies: 12.16 steps give 12 for small offsets, 13 for large.
  EXPECT_NE(pixels[0] >> 11, pixels[3 * 8 + 0] >> 11);
}

// kOrderedDither holds offsets already in the (m + 0.5) / 16 form. The volume is four pixels wide,
// one row high and two slices deep, with slice 1 at byte 4. v times 7 is 3.5, so each column's
// offset alone decides between the steps 3 and 4.
TEST(PixelCodec, DitherColumnShiftsWithTheSlice) {
  EXPECT_EQ(kOrderedDither[0][0], 15.5f / 16);
  std::vector<BYTE> volume(4 * 2, 0);
  PixelRegion r = Region(D3DFMT_R3G3B2, volume.data(), 4, 4, 1);
  r.slicePitch = 4;
  r.back = 2;
  PixelCodec codec;
  ASSERT_EQ(MakeCodec(r, true, &codec), S_OK);
  const float v = 0.5f / 7 + 3.0f / 7;  // halfway between two 3-bit steps
  std::vector<Colour> row(4, Colour{v, 0, 0, 1});
  EncodeRow(codec, 0, 0, row.data());
  EncodeRow(codec, 0, 1, row.data());
  for (UINT x = 0; x < 4; ++x) {
    EXPECT_EQ(volume[4 + x], volume[(x + 1) % 4]) << x;  // slice 1 column x == slice 0 column x+1
  }
}

// A pixel matching the key decodes as transparent black, and every other pixel keeps its colour.
// The key is first quantised to the source format. 0xFF020202 becomes 0 in R5G6B5, and magenta
// becomes 0xF81F, bytes {0x1F, 0xF8}. X8R8G8B8 reads alpha as 1, so its pixel matches an opaque
// key. The A8R8G8B8 pixel's alpha of 0x80 does not match 0xFF. The all-zero DXT1 block decodes to
// black and matches.
TEST(PixelCodec, ColourKeyIsQuantisedToTheSourceFormat) {
  struct Case {
    D3DFORMAT format;
    D3DCOLOR key;
    std::vector<BYTE> pixel;
    bool keyed;
  };
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, 0xFF000000, {0, 0, 0, 0}, true},
      {D3DFMT_X8R8G8B8, 0xFF000000, {1, 0, 0, 0}, false},
      {D3DFMT_A8R8G8B8, 0xFF000000, {0, 0, 0, 0x80}, false},  // alpha takes part
      {D3DFMT_R5G6B5, 0xFF020202, {0, 0}, true},              // the key rounds to black
      {D3DFMT_R5G6B5, 0xFFFF00FF, {0x1F, 0xF8}, true},
      {D3DFMT_L8, 0xFF808080, {0x80}, true},
      {D3DFMT_DXT1, 0xFF000000, {0, 0, 0, 0, 0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes = c.pixel;
    bytes.resize(16, 0);
    PixelRegion r = Region(c.format, bytes.data(), 16, 1, 1);
    r.colorKey = c.key;
    PixelCodec codec;
    ASSERT_EQ(MakeCodec(r, false, &codec), S_OK);
    Colour got;
    DecodeRow(codec, 0, 0, &got);
    EXPECT_EQ(got == (Colour{0, 0, 0, 0}), c.keyed) << c.format << " key " << std::hex << c.key;
  }
}

TEST(PixelCodec, ChannelClassMapping) {
  Colour row[2] = {{-1, 0, 1, 1}, {0, 0.5f, 1, 0}};
  ConvertChannelClass(0x7, 0x0, row, 1);
  EXPECT_EQ(row[0], (Colour{0, 0.5f, 1, 1}));
  ConvertChannelClass(0x0, 0xF, row + 1, 1);
  EXPECT_EQ(row[1], (Colour{-1, 0, 1, -1}));
}

TEST(PixelCodec, DxtBlocksDecode) {
  // DXT1: c0 = red, c1 = blue (c0 > c1: four colours); indices 0, 1, 2, 3 across row 0.
  const BYTE dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
  // The index byte 0xE4 is 11 10 01 00, so pixels 0 to 3 of row 0 use indices 0 to 3. Index 2
  // mixes two thirds of c0 with one third of c1, giving r = 2/3. Index 3 is the reverse, giving b
  // = 2/3.
  std::vector<BYTE> block(dxt1, dxt1 + 8);
  PixelCodec codec;
  ASSERT_EQ(MakeCodec(Region(D3DFMT_DXT1, block.data(), 8, 4, 4), false, &codec), S_OK);
  Colour row[4];
  DecodeRow(codec, 0, 0, row);
  EXPECT_EQ(row[0], (Colour{1, 0, 0, 1}));
  EXPECT_EQ(row[1], (Colour{0, 0, 1, 1}));
  EXPECT_NEAR(row[2].r, 2.0f / 3, 1e-6);
  EXPECT_NEAR(row[3].b, 2.0f / 3, 1e-6);
  // c0 <= c1: three colours and transparent black.
  const BYTE dxt1t[8] = {0x1F, 0x00, 0x00, 0xF8, 0xC0, 0, 0, 0};
  // Here c0 is blue 0x001F and c1 is red 0xF800, so c0 <= c1. The top bits of 0xC0 give pixel 3
  // index 3, which is transparent black.
  block.assign(dxt1t, dxt1t + 8);
  ASSERT_EQ(MakeCodec(Region(D3DFMT_DXT1, block.data(), 8, 4, 4), false, &codec), S_OK);
  DecodeRow(codec, 0, 0, row);
  EXPECT_EQ(row[3], (Colour{0, 0, 0, 0}));
  // DXT5 alpha: a0 = 255, a1 = 0, index 1 everywhere gives 0; DXT3 explicit alpha 0xF = 1.
  BYTE dxt5[16] = {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x00, 0xF8, 0x1F, 0x00};
  // The three bytes 0x49, 0x92, 0x24 repeat the 3-bit index 001, which selects a1 = 0. DecodeRow's
  // second argument is the row, so this reads row 3 of the block.
  block.assign(dxt5, dxt5 + 16);
  ASSERT_EQ(MakeCodec(Region(D3DFMT_DXT5, block.data(), 16, 4, 4), false, &codec), S_OK);
  DecodeRow(codec, 3, 0, row);
  for (const Colour& c : row) EXPECT_EQ(c.a, 0.0f);
  BYTE dxt3[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0xF8, 0x1F, 0x00};
  // DXT3 stores four bits of alpha per pixel. Row 3 lives in bytes 6 and 7, and byte 7 = 0x0F
  // gives pixel 14 alpha 15 (1.0) in its low nibble and pixel 15 alpha 0 in its high nibble.
  block.assign(dxt3, dxt3 + 16);
  ASSERT_EQ(MakeCodec(Region(D3DFMT_DXT3, block.data(), 16, 4, 4), false, &codec), S_OK);
  DecodeRow(codec, 3, 0, row);
  EXPECT_EQ(row[2].a, 1.0f);
  EXPECT_EQ(row[3].a, 0.0f);
}

// Flat blocks survive encoding exactly in every DXT format, also inside a partial region.
TEST(PixelCodec, DxtEncodingKeepsFlatColoursAndNeighbours) {
  for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5}) {
    // For block formats bytesPerPixel is the size of one 4 x 4 block. The surface is 2 x 2 blocks,
    // with a pitch of two blocks per block row.
    const UINT blockBytes = FindPixelFormat(format).bytesPerPixel;
    std::vector<BYTE> surface(2 * blockBytes * 2, 0);  // 8 x 8 pixels
    PixelCodec whole;
    ASSERT_EQ(MakeCodec(Region(format, surface.data(), 2 * blockBytes, 8, 8), false, &whole), S_OK);
    std::vector<Colour> red(8, Colour{1, 0, 0, 1});
    for (UINT y = 0; y < 8; ++y) EncodeRow(whole, y, 0, red.data());
    FlushCodec(whole);
    // The part covers pixels 5 and 6 in both directions, all inside the bottom-right block. Its
    // rows are counted from its own top, so EncodeRow row 0 is surface row 5. Encoding only part
    // of a block must keep the red pixels around it in that block.
    PixelRegion part = Region(format, surface.data(), 2 * blockBytes, 6, 6);
    part.left = 5;
    part.top = 5;
    part.right = 7;
    part.bottom = 7;
    PixelCodec inner;
    ASSERT_EQ(MakeCodec(part, false, &inner), S_OK);
    std::vector<Colour> blue(2, Colour{0, 0, 1, 1});
    EncodeRow(inner, 0, 0, blue.data());
    EncodeRow(inner, 1, 0, blue.data());
    FlushCodec(inner);
    PixelCodec check;
    ASSERT_EQ(MakeCodec(Region(format, surface.data(), 2 * blockBytes, 8, 8), false, &check), S_OK);
    std::vector<Colour> row(8);
    for (UINT y = 0; y < 8; ++y) {
      DecodeRow(check, y, 0, row.data());
      for (UINT x = 0; x < 8; ++x) {
        const bool inside = x >= 5 && x < 7 && y >= 5 && y < 7;
        EXPECT_EQ(row[x], inside ? blue[0] : red[0]) << format << " " << x << "," << y;
      }
    }
  }
}

TEST(PixelCodec, YuvPairsDecodeGreyAndKeepNeighbours) {
  for (D3DFORMAT format : {D3DFMT_UYVY, D3DFMT_YUY2}) {
    // Studio-range black and white with neutral chroma.
    std::vector<BYTE> pair = format == D3DFMT_UYVY ? std::vector<BYTE>{128, 16, 128, 235}
                                                   : std::vector<BYTE>{16, 128, 235, 128};
    PixelCodec codec;
    ASSERT_EQ(MakeCodec(Region(format, pair.data(), 4, 2, 1), false, &codec), S_OK);
    Colour row[2];
    DecodeRow(codec, 0, 0, row);
    EXPECT_NEAR(row[0].g, 0.0f, 1e-3);
    EXPECT_NEAR(row[1].g, 1.0f, 1e-3);
    // Writing the second pixel only leaves the first one's luma alone.
    PixelRegion right = Region(format, pair.data(), 4, 2, 1);
    right.left = 1;
    PixelCodec half;
    ASSERT_EQ(MakeCodec(right, false, &half), S_OK);
    const Colour grey = {0.5f, 0.5f, 0.5f, 1};
    EncodeRow(half, 0, 0, &grey);
    EXPECT_EQ(pair[format == D3DFMT_UYVY ? 1 : 0], 16);
  }
}

TEST(PixelCodec, FormatsWithoutCodecsAreRefused) {
  BYTE bytes[4] = {};
  // D32 and D24S8 have no codec here, and neither do D3DFMT_UNKNOWN or an unlisted value such as
  // 999. MakeCodec returns E_FAIL for each.
  for (D3DFORMAT format : {D3DFMT_D32, D3DFMT_D24S8, D3DFMT_UNKNOWN, static_cast<D3DFORMAT>(999)}) {
    PixelCodec codec;
    EXPECT_EQ(MakeCodec(Region(format, bytes, 4, 1, 1), false, &codec), E_FAIL) << format;
  }
}

}  // namespace

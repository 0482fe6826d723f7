// Targa decoder on hand-built headers: storage orders, run-length packets, colour maps and
// every header rule, including data that ends early.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/win32/cpu.h"
#include "textures/decode_formats.h"
#include "textures/decode_tga_wide.h"
#include "textures/image.h"

using namespace ztex;

namespace {

struct TgaSpec {
  BYTE idLength = 0, mapType = 0, imageType = 2;
  uint16_t firstEntry = 0, mapLength = 0;
  BYTE entryBits = 0;
  uint16_t width = 2, height = 2;
  BYTE pixelBits = 24, descriptor = 0x20;
};

std::vector<BYTE> Header(const TgaSpec& s) {
  return {s.idLength,
          s.mapType,
          s.imageType,
          static_cast<BYTE>(s.firstEntry),
          static_cast<BYTE>(s.firstEntry >> 8),
          static_cast<BYTE>(s.mapLength),
          static_cast<BYTE>(s.mapLength >> 8),
          s.entryBits,
          0,
          0,
          0,
          0,
          static_cast<BYTE>(s.width),
          static_cast<BYTE>(s.width >> 8),
          static_cast<BYTE>(s.height),
          static_cast<BYTE>(s.height >> 8),
          s.pixelBits,
          s.descriptor};
}

std::vector<BYTE> Tga(const TgaSpec& s, std::vector<BYTE> body) {
  std::vector<BYTE> data = Header(s);
  data.insert(data.end(), body.begin(), body.end());
  return data;
}

HRESULT Decode(const std::vector<BYTE>& data, DecodedImage* image, bool all = true) {
  image->loadAllLevels = all;
  image->fileFormat = D3DXIFF_TGA;
  return DecodeTga(data.data(), static_cast<UINT>(data.size()), image);
}

// Three-byte pixels 1..4 of a 2 x 2 image as the file stores them.
const std::vector<BYTE> kFourPixels = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};

std::vector<BYTE> Rows(const DecodedImage& image) {
  std::vector<BYTE> out;
  for (UINT y = 0; y < image.height; ++y) {
    const BYTE* row = image.pixels + y * image.rowPitch;
    for (UINT x = 0; x < image.width; ++x) out.push_back(row[x * 3]);
  }
  return out;
}

struct OrderCase {
  const char* name;
  BYTE descriptor;
  std::vector<BYTE> expected;  // first byte of each decoded pixel, top row first
  bool inPlace;
};

class TgaOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(TgaOrderTest, StoredRowsAndColumnsLandInTheirPlace) {
  const OrderCase& c = GetParam();
  TgaSpec layout;
  layout.descriptor = c.descriptor;
  std::vector<BYTE> data = Tga(layout, kFourPixels);
  DecodedImage image;
  ASSERT_EQ(Decode(data, &image), S_OK);
  EXPECT_EQ(image.format, D3DFMT_R8G8B8);
  EXPECT_EQ(image.rowPitch, 6u);
  EXPECT_EQ(image.ownsPixels, !c.inPlace);
  EXPECT_EQ(Rows(image), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, TgaOrderTest,
                         testing::Values(OrderCase{"TopLeft", 0x20, {1, 2, 3, 4}, true},
                                         OrderCase{"BottomLeft", 0x00, {3, 4, 1, 2}, false},
                                         OrderCase{"TopRight", 0x30, {2, 1, 4, 3}, false},
                                         OrderCase{"BottomRight", 0x10, {4, 3, 2, 1}, false}),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                           return info.param.name;
                         });

TEST(Tga, RunLengthPacketsRepeatAndCopy) {
  TgaSpec layout;
  layout.imageType = 10;
  layout.width = 3;
  layout.height = 1;
  // A run of two pixels 7, then one raw pixel 9.
  std::vector<BYTE> data = Tga(layout, {0x81, 7, 7, 7, 0x00, 9, 9, 9});
  DecodedImage image;
  ASSERT_EQ(Decode(data, &image), S_OK);
  EXPECT_EQ(Rows(image), (std::vector<BYTE>{7, 7, 9}));
}

// Run-length pixels are one stream: a packet that runs past the end of its row carries on
// into the next row, and what runs past the last row is dropped.
TEST(Tga, RunLengthPacketPastTheRowRunsOn) {
  TgaSpec layout;
  layout.imageType = 10;
  // A run of three 5s, then a raw packet of 6 and 8, of which the 8 is past the image.
  std::vector<BYTE> data = Tga(layout, {0x82, 5, 5, 5, 0x01, 6, 6, 6, 8, 8, 8});
  DecodedImage image;
  ASSERT_EQ(Decode(data, &image), S_OK);
  EXPECT_EQ(Rows(image), (std::vector<BYTE>{5, 5, 5, 6}));
}

struct StreamCase {
  const char* name;
  BYTE descriptor;
  uint16_t width, height;
  std::vector<BYTE> body;
  std::vector<uint32_t> expected;  // decoded pixels, top row first
};

class TgaStreamTest : public testing::TestWithParam<StreamCase> {};

// 32-bit run-length images whose packets cross row ends, as common writers store them, in
// each storage order.
TEST_P(TgaStreamTest, PacketsRunOnAcrossRows) {
  const StreamCase& c = GetParam();
  TgaSpec layout;
  layout.imageType = 10;
  layout.pixelBits = 32;
  layout.descriptor = c.descriptor;
  layout.width = c.width;
  layout.height = c.height;
  DecodedImage image;
  ASSERT_EQ(Decode(Tga(layout, c.body), &image), S_OK);
  EXPECT_EQ(image.format, D3DFMT_A8R8G8B8);
  std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * c.height);
  for (UINT y = 0; y < c.height; ++y) {
    std::memcpy(&pixels[y * c.width], image.pixels + y * image.rowPitch, c.width * 4u);
  }
  EXPECT_EQ(pixels, c.expected);
}

// Stored rows A A B and C D E: a run of two A, a raw packet B C D across the row end, a run
// of one E.
const std::vector<BYTE> kCrossingPackets = {0x81, 0xA0, 0xA1, 0xA2, 0xA3,   // A A
                                            0x02, 0xB0, 0xB1, 0xB2, 0xB3,   // B
                                            0xC0, 0xC1, 0xC2, 0xC3,         // C
                                            0xD0, 0xD1, 0xD2, 0xD3,         // D
                                            0x80, 0xE0, 0xE1, 0xE2, 0xE3};  // E
constexpr uint32_t kA = 0xA3A2A1A0, kB = 0xB3B2B1B0, kC = 0xC3C2C1C0, kD = 0xD3D2D1D0,
                   kE = 0xE3E2E1E0;

INSTANTIATE_TEST_SUITE_P(
    Orders, TgaStreamTest,
    testing::Values(
        StreamCase{"TopLeft", 0x20, 3, 2, kCrossingPackets, {kA, kA, kB, kC, kD, kE}},
        StreamCase{"BottomLeft", 0x00, 3, 2, kCrossingPackets, {kC, kD, kE, kA, kA, kB}},
        StreamCase{"TopRight", 0x30, 3, 2, kCrossingPackets, {kB, kA, kA, kE, kD, kC}},
        StreamCase{"BottomRight", 0x10, 3, 2, kCrossingPackets, {kE, kD, kC, kB, kA, kA}},
        // Fewer bytes than one packet per row: a single run covers every row.
        StreamCase{"OneRunForAllRows",
                   0x00,
                   3,
                   5,
                   {0x8E, 0xA0, 0xA1, 0xA2, 0xA3},
                   std::vector<uint32_t>(15, kA)}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// Random run-length packets of b-byte pixels, runs and raw packets of every length, for an
// image of width x height: one stream whose packets often cross row ends, or, rowAligned,
// packets cut to end at each row end.
std::vector<BYTE> RandomPackets(UINT width, UINT height, UINT b, unsigned seed,
                                bool rowAligned = false) {
  std::mt19937 random(seed);
  std::vector<BYTE> out;
  const size_t total = static_cast<size_t>(width) * height;
  for (size_t n = 0; n < total;) {
    UINT count = random() % 4 == 0 ? 1 + random() % 128 : 1 + random() % 24;
    if (rowAligned && n % width + count > width) count = static_cast<UINT>(width - n % width);
    const bool run = random() % 2;
    out.push_back(static_cast<BYTE>((run ? 0x80 : 0) | (count - 1)));
    for (UINT i = 0; i < (run ? b : count * b); ++i) out.push_back(static_cast<BYTE>(random()));
    n += count;
  }
  return out;
}

// The packets expanded one pixel at a time into width x height pixels, rows in stored order;
// pixels past the image dropped.
std::vector<BYTE> ExpandPackets(const std::vector<BYTE>& data, size_t at, UINT width, UINT height,
                                UINT b) {
  std::vector<BYTE> rows;
  const size_t total = static_cast<size_t>(width) * height * b;
  while (rows.size() < total) {
    const UINT h = data.at(at++), count = (h & 0x7F) + 1;
    for (UINT i = 0; i < count && rows.size() < total; ++i) {
      const size_t from = at + ((h & 0x80) ? 0 : i * b);
      rows.insert(rows.end(), &data.at(from), &data.at(from) + b);
    }
    at += (h & 0x80) ? b : count * b;
  }
  return rows;
}

// Each wide expander, at each pixel size, fills rows exactly as the packets say and writes
// nothing further than the slack it is allowed past the row.
TEST(Tga, WideExpandersMatchThePackets) {
  for (zplatform::Isa isa : {zplatform::Isa::kSse2, zplatform::Isa::kAvx512}) {
    for (UINT b = 1; b <= 4; ++b) {
      zplatform::CapIsa(isa);
      const TgaExpandFn expand = FindTgaExpand(b);
      zplatform::CapIsa(zplatform::Isa::kAvx512);
      ASSERT_NE(expand, nullptr);
      for (UINT width : {1u, 2u, 5u, 21u, 64u, 129u, 300u}) {
        SCOPED_TRACE(testing::Message()
                     << "level " << static_cast<int>(isa) << " b " << b << " width " << width);
        const UINT rows = 40;
        std::vector<BYTE> data = RandomPackets(width, rows, b, width * 7 + b, true);
        const std::vector<BYTE> expected = ExpandPackets(data, 0, width, rows, b);
        data.resize(data.size() + kTgaReadSlack);  // every packet may take the wide path
        ByteCursor in{data.data(), data.size(), 0};
        const size_t rowBytes = static_cast<size_t>(width) * b;
        std::vector<BYTE> out(rowBytes + kTgaWriteSlack + 16, 0xEE);
        for (UINT y = 0; y < rows; ++y) {
          ASSERT_EQ(expand(&in, out.data(), width), width) << "row " << y;
          ASSERT_TRUE(std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(rowBytes),
                                 expected.begin() + static_cast<ptrdiff_t>(y * rowBytes)))
              << "row " << y;
          for (size_t i = rowBytes + kTgaWriteSlack; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
        }
        EXPECT_EQ(in.Remaining(), kTgaReadSlack);

        // After one raw pixel, a run of `width` pixels runs past the row end: it is left for
        // the exact reader, untaken.
        if (width <= 128) {
          std::vector<BYTE> across(1 + b, 1);
          across[0] = 0x00;
          across.push_back(static_cast<BYTE>(0x80 | (width - 1)));
          across.resize(across.size() + b + kTgaReadSlack, 2);
          ByteCursor at{across.data(), across.size(), 0};
          ASSERT_EQ(expand(&at, out.data(), width), 1u);
          EXPECT_EQ(at.pos, 1u + b);
        }
      }
    }
  }
}

// Whole run-length images of each pixel size and storage order, large enough that the wide
// expansion runs and then hands the rows near the end of the data to the exact reader.
TEST(Tga, RunLengthImagesDecodeLikeThePackets) {
  struct Depth {
    BYTE imageType, bits;
    UINT b;
  };
  for (const Depth& d : {Depth{11, 8, 1}, Depth{10, 16, 2}, Depth{10, 24, 3}, Depth{10, 32, 4}}) {
    for (BYTE descriptor : {BYTE{0x00}, BYTE{0x20}, BYTE{0x10}, BYTE{0x30}}) {
      for (UINT width : {3u, 70u, 257u}) {
        SCOPED_TRACE(testing::Message() << "bits " << int{d.bits} << " descriptor "
                                        << int{descriptor} << " width " << width);
        TgaSpec layout;
        layout.imageType = d.imageType;
        layout.pixelBits = d.bits;
        layout.descriptor = descriptor;
        layout.width = static_cast<uint16_t>(width);
        layout.height = 23;
        const std::vector<BYTE> body = RandomPackets(width, layout.height, d.b, width + d.b);
        const std::vector<BYTE> stored = ExpandPackets(body, 0, width, layout.height, d.b);
        DecodedImage image;
        ASSERT_EQ(Decode(Tga(layout, body), &image), S_OK);
        ASSERT_EQ(image.rowPitch, width * d.b);
        for (UINT y = 0; y < layout.height; ++y) {
          const UINT storedRow = (descriptor & 0x20) ? y : layout.height - 1 - y;
          for (UINT x = 0; x < width; ++x) {
            const UINT storedX = (descriptor & 0x10) ? width - 1 - x : x;
            ASSERT_EQ(std::memcmp(image.pixels + y * image.rowPitch + x * d.b,
                                  &stored[(storedRow * width + storedX) * d.b], d.b),
                      0)
                << "row " << y << " pixel " << x;
          }
        }
      }
    }
  }
}

TEST(Tga, ColourMapOf24BitEntriesIsOpaque) {
  TgaSpec layout;
  layout.mapType = 1;
  layout.imageType = 1;
  layout.mapLength = 256;
  layout.entryBits = 24;
  layout.pixelBits = 8;
  std::vector<BYTE> body;
  for (int i = 0; i < 256; ++i) body.insert(body.end(), {BYTE(i), BYTE(255 - i), 7});
  body.insert(body.end(), {0, 1, 254, 255});
  std::vector<BYTE> data = Tga(layout, body);
  DecodedImage image;
  ASSERT_EQ(Decode(data, &image), S_OK);
  EXPECT_EQ(image.format, D3DFMT_P8);
  ASSERT_NE(image.palette, nullptr);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(image.palette[i].peRed, 7);
    EXPECT_EQ(image.palette[i].peGreen, 255 - i);
    EXPECT_EQ(image.palette[i].peBlue, i);
    EXPECT_EQ(image.palette[i].peFlags, 255);
  }
}

struct EntryCase {
  BYTE bits;
  std::vector<BYTE> entry;
  PALETTEENTRY expected;
};

class TgaEntryTest : public testing::TestWithParam<EntryCase> {};

// Entries start at `first`; the entries before them keep every byte 255.
TEST_P(TgaEntryTest, EntryBecomesPaletteColour) {
  const EntryCase& c = GetParam();
  TgaSpec layout;
  layout.mapType = 1;
  layout.imageType = 1;
  layout.firstEntry = 3;
  layout.mapLength = 1;
  layout.entryBits = c.bits;
  layout.pixelBits = 8;
  std::vector<BYTE> body = c.entry;
  body.insert(body.end(), {3, 3, 3, 3});
  DecodedImage image;
  ASSERT_EQ(Decode(Tga(layout, body), &image), S_OK);
  const PALETTEENTRY& e = image.palette[3];
  EXPECT_EQ(e.peRed, c.expected.peRed);
  EXPECT_EQ(e.peGreen, c.expected.peGreen);
  EXPECT_EQ(e.peBlue, c.expected.peBlue);
  EXPECT_EQ(e.peFlags, c.expected.peFlags);
  EXPECT_EQ(image.palette[0].peRed, 255);
  EXPECT_EQ(image.palette[4].peFlags, 255);
}

INSTANTIATE_TEST_SUITE_P(Entries, TgaEntryTest,
                         testing::Values(
                             // 16-bit: red 31, green 16, blue 1; alpha from the top bit.
                             EntryCase{16, {0x01, 0xFE}, {255, 132, 8, 255}},
                             EntryCase{16, {0x01, 0x7E}, {255, 132, 8, 0}},
                             EntryCase{15, {0x01, 0x7E}, {255, 132, 8, 255}},
                             EntryCase{24, {10, 20, 30}, {30, 20, 10, 255}},
                             EntryCase{32, {10, 20, 30, 40}, {30, 20, 10, 40}}));

struct RejectCase {
  const char* name;
  TgaSpec layout;
  std::vector<BYTE> body;
};

class TgaRejectTest : public testing::TestWithParam<RejectCase> {};

TEST_P(TgaRejectTest, Fails) {
  const RejectCase& c = GetParam();
  DecodedImage image;
  EXPECT_EQ(Decode(Tga(c.layout, c.body), &image), E_FAIL);
}

TgaSpec With(void (*change)(TgaSpec*)) {
  TgaSpec s;
  change(&s);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TgaRejectTest,
    testing::Values(
        RejectCase{"NoImageData", With([](TgaSpec* s) { s->imageType = 0; }), kFourPixels},
        RejectCase{"UnknownTypeBits", With([](TgaSpec* s) { s->imageType = 0x12; }), kFourPixels},
        RejectCase{"MapTypeTwo", With([](TgaSpec* s) { s->mapType = 2; }), kFourPixels},
        RejectCase{"EightBitMapEntriesOnTrueColour", With([](TgaSpec* s) {
                     s->mapType = 1;
                     s->entryBits = 8;
                   }),
                   kFourPixels},
        RejectCase{"ZeroWidth", With([](TgaSpec* s) { s->width = 0; }), kFourPixels},
        RejectCase{"ZeroHeight", With([](TgaSpec* s) { s->height = 0; }), kFourPixels},
        RejectCase{"TrueColourDepth8", With([](TgaSpec* s) { s->pixelBits = 8; }), kFourPixels},
        RejectCase{"GreyDepth16", With([](TgaSpec* s) {
                     s->imageType = 3;
                     s->pixelBits = 16;
                   }),
                   kFourPixels},
        RejectCase{"MappedWithoutMap",
                   With([](TgaSpec* s) {
                     s->imageType = 1;
                     s->pixelBits = 8;
                   }),
                   {0, 0, 0, 0}},
        RejectCase{"IdPastTheData", With([](TgaSpec* s) { s->idLength = 200; }), kFourPixels},
        RejectCase{"MapPastTheData", With([](TgaSpec* s) {
                     s->mapType = 1;
                     s->entryBits = 24;
                     s->mapLength = 100;
                   }),
                   kFourPixels},
        RejectCase{"MapPastEntry255",
                   With([](TgaSpec* s) {
                     s->mapType = 1;
                     s->imageType = 1;
                     s->pixelBits = 8;
                     s->entryBits = 24;
                     s->firstEntry = 255;
                     s->mapLength = 2;
                   }),
                   {1, 1, 1, 2, 2, 2, 0, 0, 0, 0}},
        RejectCase{"RawPixelsCutShort", TgaSpec{}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4}},
        RejectCase{"BottomUpPixelsCutShort",
                   With([](TgaSpec* s) { s->descriptor = 0; }),
                   {1, 1, 1, 2, 2, 2, 3, 3, 3}},
        RejectCase{"RunLengthEndsInsidePacket",
                   With([](TgaSpec* s) { s->imageType = 10; }),
                   {0x81, 5, 5, 5, 0x01, 6, 6, 6, 7}},
        RejectCase{"RunLengthEndsBeforeHeader",
                   With([](TgaSpec* s) { s->imageType = 10; }),
                   {0x81, 5, 5, 5}}),
    [](const testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

TEST(Tga, ShorterThanAHeaderFails) {
  std::vector<BYTE> data = Header(TgaSpec{});
  data.pop_back();
  DecodedImage image;
  EXPECT_EQ(Decode(data, &image), E_FAIL);
}

// Image information needs only the header: pixels cut short do not matter then.
TEST(Tga, HeaderOnlyIgnoresThePixels) {
  DecodedImage image;
  ASSERT_EQ(Decode(Tga(TgaSpec{}, {}), &image, false), S_OK);
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.format, D3DFMT_R8G8B8);
}

struct DepthCase {
  BYTE bits;
  D3DFORMAT format;
  UINT pitch;
};

class TgaDepthTest : public testing::TestWithParam<DepthCase> {};

TEST_P(TgaDepthTest, DepthChoosesFormat) {
  TgaSpec layout;
  layout.pixelBits = GetParam().bits;
  std::vector<BYTE> body(16, 0x55);
  DecodedImage image;
  ASSERT_EQ(Decode(Tga(layout, body), &image), S_OK);
  EXPECT_EQ(image.format, GetParam().format);
  EXPECT_EQ(image.rowPitch, GetParam().pitch);
}

INSTANTIATE_TEST_SUITE_P(Depths, TgaDepthTest,
                         testing::Values(DepthCase{15, D3DFMT_X1R5G5B5, 4},
                                         DepthCase{16, D3DFMT_A1R5G5B5, 4},
                                         DepthCase{24, D3DFMT_R8G8B8, 6},
                                         DepthCase{32, D3DFMT_A8R8G8B8, 8}));

// Through detection, a run-length Targa that ends inside a packet falls through to the
// remaining decoder, and what the Targa attempt allocated is gone.
TEST(Tga, FailedAttemptIsClearedBeforeTheNextDecoder) {
  TgaSpec layout;
  layout.mapType = 1;
  layout.imageType = 9;
  layout.mapLength = 2;
  layout.entryBits = 24;
  layout.pixelBits = 8;
  // A raw packet of four pixels with only the first of them.
  std::vector<BYTE> data = Tga(layout, {1, 2, 3, 4, 5, 6, 0x03, 1});
  DecodedImage image;
  D3DXIMAGE_INFO info = {};
  info.Width = 1234;
  EXPECT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), &info, true),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(image.palette, nullptr);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_FALSE(image.ownsPalette);
  EXPECT_FALSE(image.ownsPixels);
  EXPECT_EQ(info.Width, 1234u);
}

}  // namespace

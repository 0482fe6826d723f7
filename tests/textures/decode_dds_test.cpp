// DDS decoder on hand-built headers: pixel-format matching, levels, cube faces, volumes,
// palettes, and levels or sizes the data cannot hold.
#include <gtest/gtest.h>

#include <vector>

#include "textures/decode_formats.h"
#include "textures/image.h"

using namespace ztex;

namespace {

struct DdsSpec {
  uint32_t flags = 0x1007, height = 4, width = 4, depth = 0, mipCount = 0;
  uint32_t pfSize = 32, pfFlags = 0x41, fourCC = 0, bits = 32;
  uint32_t r = 0xFF0000, g = 0xFF00, b = 0xFF, a = 0xFF000000;
  uint32_t caps2 = 0;
};

// Writes v little-endian into four bytes: for v = 0x1007 at offset 8, bytes 8 to 11 become 07 10
// 00 00. The caller must leave room for at+3, because operator[] does no bounds check.
void Set32(std::vector<BYTE>* d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*d)[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// Builds a 128-byte header followed by payload bytes. The header holds the magic value, the header
// size 124 and each spec field at its offset, with every other byte zero. The file is always 128 +
// payload bytes, so payload alone sets how much pixel data the decoder can find.
std::vector<BYTE> Dds(const DdsSpec& s, size_t payload) {
  std::vector<BYTE> d(128 + payload, 0);
  Set32(&d, 0, 0x20534444);
  Set32(&d, 4, 124);
  Set32(&d, 8, s.flags);
  Set32(&d, 12, s.height);
  Set32(&d, 16, s.width);
  Set32(&d, 24, s.depth);
  Set32(&d, 28, s.mipCount);
  Set32(&d, 76, s.pfSize);
  Set32(&d, 80, s.pfFlags);
  Set32(&d, 84, s.fourCC);
  Set32(&d, 88, s.bits);
  Set32(&d, 92, s.r);
  Set32(&d, 96, s.g);
  Set32(&d, 100, s.b);
  Set32(&d, 104, s.a);
  Set32(&d, 112, s.caps2);
  // Each payload byte is the low byte of its index, so byte 128 holds 0x80. The tests compare
  // pixel pointers, not these values.
  for (size_t i = 128; i < d.size(); ++i) d[i] = static_cast<BYTE>(i);
  return d;
}

// Calls DecodeDds directly and skips format detection. It therefore marks the image as DDS and
// asks for every level itself, which the DecodeImage-based tests get through detection and its
// last argument.
HRESULT Decode(const std::vector<BYTE>& data, DecodedImage* image) {
  image->loadAllLevels = true;
  image->fileFormat = D3DXIFF_DDS;
  return DecodeDds(data.data(), static_cast<UINT>(data.size()), image);
}

// One table row: the pixel-format fields written into the header, then the format and the row
// pitch expected back.
struct FormatCase {
  const char* name;
  uint32_t pfFlags, fourCC, bits, r, g, b, a;
  D3DFORMAT format;
  UINT rowPitch;  // of a 4 x 4 top level
};

class DdsFormatTest : public testing::TestWithParam<FormatCase> {};

// The 2048-byte payload is more than any 4 x 4 top level needs, so only the pixel-format fields
// decide the outcome. ownsPixels false means the image points into data rather than holding its
// own copy.
TEST_P(DdsFormatTest, PixelFormatSelectsRowAndPitch) {
  const FormatCase& c = GetParam();
  DdsSpec layout;
  layout.pfFlags = c.pfFlags;
  layout.fourCC = c.fourCC;
  layout.bits = c.bits;
  layout.r = c.r;
  layout.g = c.g;
  layout.b = c.b;
  layout.a = c.a;
  std::vector<BYTE> data = Dds(layout, 2048);
  DecodedImage image;
  ASSERT_EQ(Decode(data, &image), S_OK);
  EXPECT_EQ(image.format, c.format);
  // For plain formats, the row pitch is 4 pixels times the bytes per pixel, 12 for 24-bit. For
  // block formats, one row is one 4 x 4 block: 8 bytes for DXT1 and 16 for DXT5.
  EXPECT_EQ(image.rowPitch, c.rowPitch);
  EXPECT_FALSE(image.ownsPixels);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DdsFormatTest,
    testing::Values(
        FormatCase{"R8G8B8", 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8, 12},
        FormatCase{"X8R8G8B8", 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8, 16},
        FormatCase{"A8R8G8B8", 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8,
                   16},
        FormatCase{"R5G6B5", 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5, 8},
        FormatCase{"A4L4", 0x20001, 0, 8, 0xF, 0, 0, 0xF0, D3DFMT_A4L4, 4},
        FormatCase{"L8", 0x20000, 0, 8, 0xFF, 0, 0, 0, D3DFMT_L8, 4},
        FormatCase{"A8", 0x2, 0, 8, 0, 0, 0, 0xFF, D3DFMT_A8, 4},
        FormatCase{"V8U8", 0x80000, 0, 16, 0xFF, 0xFF00, 0, 0, D3DFMT_V8U8, 8},
        FormatCase{"X8L8V8U8", 0x40000, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0, D3DFMT_X8L8V8U8, 16},
        FormatCase{"D16Lockable", 0x400, 0, 16, 0, 0xFFFF, 0, 0, D3DFMT_D16_LOCKABLE, 8},
        FormatCase{"Dxt1", 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0, D3DFMT_DXT1, 8},
        FormatCase{"Dxt5", 0x4, D3DFMT_DXT5, 0, 0, 0, 0, 0, D3DFMT_DXT5, 16},
        FormatCase{"Yuy2", 0x4, D3DFMT_YUY2, 0, 0, 0, 0, 0, D3DFMT_YUY2, 8},
        // Unrelated fields are not compared: a FourCC row ignores the masks.
        FormatCase{"Dxt3IgnoresMasks", 0x4, D3DFMT_DXT3, 99, 1, 2, 3, 4, D3DFMT_DXT3, 16}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// change edits the default spec before the header is built. payload is the byte count after the
// 128-byte header.
struct RejectCase {
  const char* name;
  void (*change)(DdsSpec*);
  size_t payload;
};

class DdsRejectTest : public testing::TestWithParam<RejectCase> {};

// Each case starts from the default 4 x 4, 32-bit layout, whose top level needs 64 bytes. For
// example, 3 levels need 64 + 16 + 4 = 84 bytes, so 80 fails. Six faces need 6 * 64 = 384, so 320
// fails, and 63 is one byte short of the top level.
TEST_P(DdsRejectTest, Fails) {
  DdsSpec layout;
  GetParam().change(&layout);
  DecodedImage image;
  EXPECT_EQ(Decode(Dds(layout, GetParam().payload), &image), E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DdsRejectTest,
    testing::Values(
        RejectCase{"SomeCubeFaces", [](DdsSpec* s) { s->caps2 = 0x200 | 0x400 | 0x800; }, 4096},
        RejectCase{"PixelFormatSize", [](DdsSpec* s) { s->pfSize = 24; }, 64},
        RejectCase{"FlagsNotInTable", [](DdsSpec* s) { s->pfFlags = 0x43; }, 64},
        RejectCase{"MaskMismatch", [](DdsSpec* s) { s->a = 0xFF; }, 64},
        RejectCase{"BitCountMismatch", [](DdsSpec* s) { s->bits = 24; }, 64},
        RejectCase{"UnknownFourCC",
                   [](DdsSpec* s) {
                     // Sets the FourCC flag that the Dxt rows use, together with a code that
                     // matches no row of the format table.
                     s->pfFlags = 4;
                     s->fourCC = 0x30315844;
                   },
                   64},
        RejectCase{"TopLevelPastTheData", [](DdsSpec*) {}, 63},
        RejectCase{"LevelsPastTheData", [](DdsSpec* s) { s->mipCount = 3; }, 64 + 16},
        RejectCase{"CubeFacesPastTheData", [](DdsSpec* s) { s->caps2 = 0xFE00; }, 64 * 5},
        RejectCase{"PalettePastTheData",
                   [](DdsSpec* s) {
                     // A palettized 8-bit image needs 1024 palette bytes before its 16 pixel
                     // bytes, 1040 in all, and 1000 falls short.
                     s->pfFlags = 0x20;
                     s->bits = 8;
                   },
                   1000},
        RejectCase{"ZeroWidth", [](DdsSpec* s) { s->width = 0; }, 64},
        RejectCase{"LevelOverflows32Bits",
                   [](DdsSpec* s) {
                     // 65536 * 65536 pixels at 4 bytes is 2^34 bytes, which wraps to 0 in 32 bits.
                     // The case expects E_FAIL, not a wrapped size that the 64-byte payload would
                     // satisfy.
                     s->width = 0x10000;
                     s->height = 0x10000;
                   },
                   64},
        RejectCase{"VolumeOverflows32Bits",
                   [](DdsSpec* s) {
                     // Adds the flag that makes depth count, as DepthFieldNeedsItsFlag shows.
                     // 4096^3 pixels at 4 bytes is 2^38 bytes, which also wraps to 0 in 32 bits.
                     s->flags |= 0x800000;
                     s->width = 0x1000;
                     s->height = 0x1000;
                     s->depth = 0x1000;
                   },
                   64}),
    [](const testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

TEST(Dds, LevelsHalveAndFollowEachOther) {
  DdsSpec layout;
  layout.width = 4;
  layout.height = 2;
  layout.mipCount = 4;  // 4x2, 2x1, 1x1, 1x1
  // At 4 bytes per pixel the levels take 32, 8, 4 and 4 bytes. The payload is exactly their sum,
  // 48, with nothing to spare.
  std::vector<BYTE> data = Dds(layout, 32 + 8 + 4 + 4);
  DecodedImage image;
  D3DXIMAGE_INFO info = {};
  // DecodeImage goes through detection and also fills info. A last argument of true asks for a
  // full decode; false reads the header only.
  ASSERT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), &info, true), S_OK);
  EXPECT_EQ(info.MipLevels, 4u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
  const UINT widths[] = {4, 2, 1, 1}, heights[] = {2, 1, 1, 1}, offsets[] = {0, 32, 40, 44};
  const DecodedImage* level = &image;
  // Levels form a list through nextLevel that ends in null after the last one. The offsets count
  // from the end of the 128-byte header.
  for (int i = 0; i < 4; ++i, level = level->nextLevel) {
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->width, widths[i]);
    EXPECT_EQ(level->height, heights[i]);
    EXPECT_EQ(level->pixels, data.data() + 128 + offsets[i]);
    EXPECT_EQ(level->box.right, widths[i]);
    EXPECT_EQ(level->box.bottom, heights[i]);
    EXPECT_EQ(level->rowPitch, widths[i] * 4);
  }
  EXPECT_EQ(level, nullptr);
}

TEST(Dds, CubeHoldsSixFacesEachWithItsLevels) {
  DdsSpec layout;
  layout.width = 2;
  layout.height = 2;
  layout.mipCount = 2;
  layout.caps2 = 0xFE00;
  // Each face holds its 2 x 2 level (16 bytes) and then its 1 x 1 level (4 bytes), 20 bytes per
  // face. Face k therefore starts at 128 + 20k, and the whole cube takes 120 bytes.
  std::vector<BYTE> data = Dds(layout, 6 * (16 + 4));
  DecodedImage image;
  D3DXIMAGE_INFO info = {};
  ASSERT_EQ(DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), &info, true), S_OK);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
  EXPECT_EQ(info.MipLevels, 2u);
  int faces = 0;
  // Faces chain through nextFace, starting from the image itself. Each face's own levels hang off
  // its nextLevel.
  for (const DecodedImage* face = &image; face; face = face->nextFace, ++faces) {
    EXPECT_EQ(face->pixels, data.data() + 128 + faces * 20);
    ASSERT_NE(face->nextLevel, nullptr);
    EXPECT_EQ(face->nextLevel->pixels, face->pixels + 16);
    EXPECT_EQ(face->nextLevel->box.right, 1u);
    EXPECT_EQ(face->nextLevel->nextLevel, nullptr);
  }
  EXPECT_EQ(faces, 6);
}

TEST(Dds, VolumeSlicesAndDepthHalve) {
  DdsSpec layout;
  layout.flags |= 0x800000;
  layout.width = 2;
  layout.height = 2;
  layout.depth = 4;
  layout.mipCount = 2;
  // Level 0 is 2 x 2 x 4 at 4 bytes per pixel: slices of 16 bytes, 64 in all. Level 1 halves every
  // dimension to 1 x 1 x 2: slices of 4 bytes, 8 in all.
  std::vector<BYTE> data = Dds(layout, 64 + 8);
  DecodedImage image;
  ASSERT_EQ(Decode(data, &image), S_OK);
  EXPECT_EQ(image.resourceType, D3DRTYPE_VOLUMETEXTURE);
  EXPECT_EQ(image.depth, 4u);
  EXPECT_EQ(image.slicePitch, 16u);
  ASSERT_NE(image.nextLevel, nullptr);
  EXPECT_EQ(image.nextLevel->depth, 2u);
  EXPECT_EQ(image.nextLevel->slicePitch, 4u);
}

// A plain 2-D file has slice pitch 0; a depth field is ignored without its flag.
TEST(Dds, DepthFieldNeedsItsFlag) {
  DdsSpec layout;
  // Without the depth flag, the 64-byte payload is enough. Depth 8 would need 512 bytes if it
  // counted.
  layout.depth = 8;
  DecodedImage image;
  ASSERT_EQ(Decode(Dds(layout, 64), &image), S_OK);
  EXPECT_EQ(image.depth, 1u);
  EXPECT_EQ(image.slicePitch, 0u);
  EXPECT_EQ(image.resourceType, D3DRTYPE_TEXTURE);
}

TEST(Dds, PaletteFollowsTheHeaderInPlace) {
  DdsSpec layout;
  layout.pfFlags = 0x20;
  layout.bits = 8;
  // 256 palette entries of 4 bytes each make 1024 bytes, followed by the 16 one-byte pixels of the
  // 4 x 4 level.
  std::vector<BYTE> data = Dds(layout, 1024 + 16);
  DecodedImage image;
  ASSERT_EQ(Decode(data, &image), S_OK);
  EXPECT_EQ(image.format, D3DFMT_P8);
  // The palette points into the file right after the header rather than into a copy.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(image.palette), data.data() + 128);
  EXPECT_FALSE(image.ownsPalette);
  EXPECT_EQ(image.pixels, data.data() + 128 + 1024);
}

}  // namespace

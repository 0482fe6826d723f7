// The format table's rules: external formats, format distance and the closest-format search.
#include "textures/pixel_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "textures/image.h"

using namespace ztex;

namespace {

// The formats a case offers, handed to FindClosestFormat through its untyped context pointer and
// read back by InSet.
struct Available {
  std::vector<D3DFORMAT> formats;
};

// Availability predicate for FindClosestFormat: casts the context back to Available and answers by
// a linear search, so it is true only for formats listed in the case.
bool InSet(void* context, D3DFORMAT format) {
  for (D3DFORMAT f : static_cast<Available*>(context)->formats) {
    if (f == format) return true;
  }
  return false;
}

// One search case; an expected D3DFMT_UNKNOWN means the search must accept none of the formats
// offered.
struct ClosestCase {
  const char* name;
  D3DFORMAT wanted;
  std::vector<D3DFORMAT> available;
  D3DFORMAT expected;
};

TEST(PixelFormat, ClosestFormatChoices) {
  const ClosestCase cases[] = {
      {"exact match wins at once", D3DFMT_R5G6B5, {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5}, D3DFMT_R5G6B5},
      {"X8R8G8B8 missing: a gained alpha beats lost precision",
       D3DFMT_X8R8G8B8,
       {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8},
       D3DFMT_A8R8G8B8},
      {"A8R8G8B8 missing: A1R5G5B5 ties A4R4G4B4 and is earlier",
       D3DFMT_A8R8G8B8,
       {D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5},
       D3DFMT_A1R5G5B5},
      {"R8G8B8 is never a substitute",
       D3DFMT_X8R8G8B8,
       {D3DFMT_R8G8B8, D3DFMT_R5G6B5},
       D3DFMT_R5G6B5},
      {"palette on a colour device",
       D3DFMT_P8,
       {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
       D3DFMT_A8R8G8B8},
      {"equal distance: fewer bits win", D3DFMT_P8, {D3DFMT_A8R8G8B8, D3DFMT_A8P8}, D3DFMT_A8P8},
      {"luminance on a colour device",
       D3DFMT_L8,
       {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8},
       D3DFMT_X8R8G8B8},
      {"colour never goes to luminance", D3DFMT_X8R8G8B8, {D3DFMT_L8, D3DFMT_A8L8}, D3DFMT_UNKNOWN},
      {"bump only to bump", D3DFMT_V8U8, {D3DFMT_A8R8G8B8, D3DFMT_Q8W8V8U8}, D3DFMT_Q8W8V8U8},
      {"every channel lost is no answer",
       D3DFMT_A8,
       {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8},
       D3DFMT_UNKNOWN},
      {"wide colour keeps its precision best in A2B10G10R10",
       kFormatWideR16G16B16,
       {D3DFMT_X8R8G8B8, D3DFMT_A2B10G10R10},
       D3DFMT_A2B10G10R10},
  };
  for (const ClosestCase& c : cases) {
    // A fresh Available per case, so InSet sees only this case's list; its address is the context
    // passed beside InSet.
    Available set{c.available};
    EXPECT_EQ(FindClosestFormat(FindPixelFormat(c.wanted), InSet, &set), c.expected) << c.name;
  }
}

TEST(PixelFormat, DistanceRule) {
  struct Case {
    D3DFORMAT source, candidate;
    // The distance from source to candidate, or std::nullopt where the candidate may not stand in
    // for the source at all.
    std::optional<uint32_t> distance;
  };
  // The expected values read as: each lost bit costs 65536 (X8R8G8B8 to R5G6B5 loses 3 + 2 + 3),
  // each gained bit costs 1 (the reverse), a gained channel 256 and a lost channel 16777216; so in
  // the closest-format cases a gained alpha (256) beats lost precision (8 × 65536), and A1R5G5B5
  // and A4R4G4B4 tie at 16 lost bits.
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 256u},
      {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, 8u * 65536},
      {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, 16u * 65536},
      {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, 16u * 65536},
      {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 16777216u},
      {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, 3u + 2 + 3},
      {D3DFMT_A8, D3DFMT_R5G6B5, std::nullopt},
      {D3DFMT_L8, D3DFMT_X8R8G8B8, 0u},
      {D3DFMT_X8R8G8B8, D3DFMT_L8, std::nullopt},
      {D3DFMT_D16, D3DFMT_D24S8, 8u + 256},
      {D3DFMT_D16, D3DFMT_X8R8G8B8, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDistance(FindPixelFormat(c.source), FindPixelFormat(c.candidate)), c.distance)
        << c.source << " -> " << c.candidate;
  }
}

TEST(PixelFormat, ColourKeyRowWithOneAlphaBitFindsAlphaFormats) {
  struct Case {
    D3DFORMAT image, expected;
  };
  const Case cases[] = {
      {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8},   {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
      {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8},  // losing a green bit costs more than gains
      {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5}, {D3DFMT_L8, D3DFMT_A8L8},
  };
  for (const Case& c : cases) {
    PixelFormatInfo keyed = FindPixelFormat(c.image);
    // The copy keeps the image's channel widths but names no table format and asks for one alpha
    // bit, the row a colour-keyed image searches with.
    keyed.format = D3DFMT_UNKNOWN;
    keyed.a = 1;
    EXPECT_EQ(FindClosestFormat(keyed, nullptr, nullptr), c.expected) << c.image;
  }
}

TEST(PixelFormat, ExternalFormatsAndUnknownRows) {
  EXPECT_EQ(ExternalPixelFormat(kFormatWideL16), D3DFMT_L8);
  EXPECT_EQ(ExternalPixelFormat(kFormatWideA16L16), D3DFMT_A8L8);
  EXPECT_EQ(ExternalPixelFormat(kFormatWideR16G16B16), D3DFMT_R8G8B8);
  EXPECT_EQ(ExternalPixelFormat(kFormatWideA16R16G16B16), D3DFMT_A8R8G8B8);
  EXPECT_EQ(ExternalPixelFormat(D3DFMT_DXT3), D3DFMT_DXT3);
  // The decoders' own mapping must agree with the table.
  UINT count = 0;
  // PixelFormatTable returns the table and writes its row count through the pointer.
  const PixelFormatInfo* table = PixelFormatTable(&count);
  for (UINT i = 0; i < count; ++i) {
    EXPECT_EQ(ExternalImageFormat(table[i].format), ExternalPixelFormat(table[i].format));
  }
  // A value absent from the table gets a placeholder row rather than a failure: no format, 32 bits
  // split over the four channels, and not a substitute.
  const PixelFormatInfo& empty = FindPixelFormat(static_cast<D3DFORMAT>(12345));
  EXPECT_EQ(empty.format, D3DFMT_UNKNOWN);
  EXPECT_EQ(empty.bitsPerPixel, 32);
  EXPECT_EQ(empty.a + empty.r + empty.g + empty.b, 32);
  EXPECT_FALSE(empty.substitute);
}

// Every field of the table lies inside its pixel and no two fields overlap.
TEST(PixelFormat, LayoutFieldsFitTheirPixels) {
  UINT count = 0;
  const PixelFormatInfo* table = PixelFormatTable(&count);
  for (UINT i = 0; i < count; ++i) {
    const PixelFormatInfo& f = table[i];
    // Block-compressed, YUV-pair and layout-less rows are skipped; only rows described by
    // per-channel fields are checked.
    if (f.layout == PixelLayout::Dxt || f.layout == PixelLayout::YuvPair ||
        f.layout == PixelLayout::None) {
      continue;
    }
    // Bits already claimed by earlier fields of this row; 64 bits wide so pixels of up to 8 bytes
    // fit.
    uint64_t used = 0;
    for (const ChannelField& c : {f.fr, f.fg, f.fb, f.fa}) {
      if (!c.bits) continue;
      // The field's bits in place, e.g. 5 bits at shift 11 give 0xF800.
      const uint64_t mask = ((uint64_t{1} << c.bits) - 1) << c.shift;
      // Any bit shared with an earlier field is an overlap.
      EXPECT_EQ(used & mask, 0u) << f.format;
      EXPECT_LE(c.shift + c.bits, 8 * f.bytesPerPixel) << f.format;
      used |= mask;
    }
    // For these layouts the bit count must equal the pixel's whole bytes.
    EXPECT_EQ(f.bitsPerPixel, 8 * f.bytesPerPixel) << f.format;
  }
}

}  // namespace

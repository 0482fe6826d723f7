// The blit: filter check, method choice, box rounding, the integer and SIMD box routines
// against the colour path, direct conversions against the colour path, point, none and the
// triangle filter with its edges.
#include "textures/blit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "pixel_region.h"
#include "platform/win32/cpu.h"

using namespace ztex;

namespace {

using zplatform::Isa;

// The direct rows at each width the choosers pick from: the SSE2 baseline, the SSSE3 and AVX2
// rows, and the AVX-512 rows (each where the processor has it).
constexpr Isa kRowLevels[] = {Isa::kSse2, Isa::kAvx2, Isa::kAvx512};

// Uses a fixed seed, so each run and each failure message sees the same bytes. Each 32-bit draw
// from mt19937 is cut to its low byte.
std::vector<BYTE> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<BYTE> v(n);
  for (BYTE& b : v) b = static_cast<BYTE>(random());
  return v;
}

// Each filter value is judged twice: by IsValidFilter and by a real 1x1 Blit. The Blit must return
// S_OK exactly when the check accepts the value, and D3DERR_INVALIDCALL otherwise, so the two can
// never disagree.
TEST(Blit, FilterCheck) {
  struct Case {
    DWORD filter;
    bool valid;
  };
  const Case cases[] = {
      {0, false},
      {D3DX_FILTER_NONE, true},
      {D3DX_FILTER_BOX, true},
      {6, false},
      {D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR | D3DX_FILTER_DITHER, true},
      {D3DX_FILTER_POINT | 0x100000, false},
      {D3DX_FILTER_POINT | 0x8000, false},  // method field reads 0x8002
  };
  // Four-byte single-pixel buffers give valid filters a blit with nothing to scale, so the result
  // depends only on the filter check.
  BYTE a[4] = {}, b[4] = {};
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidFilter(c.filter), c.valid) << std::hex << c.filter;
    const HRESULT hr =
        Blit(Region(D3DFMT_A8R8G8B8, a, 4, 1, 1), Region(D3DFMT_A8R8G8B8, b, 4, 1, 1), c.filter);
    EXPECT_EQ(hr, c.valid ? S_OK : D3DERR_INVALIDCALL) << std::hex << c.filter;
  }
}

// A depth-stencil source and an UNKNOWN destination both give E_FAIL. That is not the
// D3DERR_INVALIDCALL used for bad filters, so callers can tell a format refusal from a filter
// refusal.
TEST(Blit, UnknownFormatsFail) {
  BYTE a[4] = {}, b[4] = {};
  EXPECT_EQ(
      Blit(Region(D3DFMT_D24S8, a, 4, 1, 1), Region(D3DFMT_A8R8G8B8, b, 4, 1, 1), D3DX_FILTER_NONE),
      E_FAIL);
  EXPECT_EQ(Blit(Region(D3DFMT_A8R8G8B8, a, 4, 1, 1), Region(D3DFMT_UNKNOWN, b, 4, 1, 1),
                 D3DX_FILTER_NONE),
            E_FAIL);
}

// 8-bit channels re-encode to themselves whatever the dither offset.
TEST(Blit, Rgb24ToXrgbIsExactWithDither) {
  // 37 is not a multiple of any vector width the rows use, so tails run on every row.
  const UINT w = 37, h = 9;
  std::vector<BYTE> src = RandomBytes(w * 3 * h, 1);
  // 0xDEADBEEF fills every pixel, so a pixel that is skipped, or whose fourth byte is left alone,
  // fails the expected value.
  std::vector<uint32_t> dst(w * h, 0xDEADBEEF);
  ASSERT_EQ(Blit(Region(D3DFMT_X8R8G8B8, dst.data(), w * 4, w, h),
                 Region(D3DFMT_R8G8B8, src.data(), w * 3, w, h),
                 D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER),
            S_OK);
  for (UINT i = 0; i < w * h; ++i) {
    // R8G8B8 bytes are blue, green, red, and X8R8G8B8 reads little-endian, so the three source
    // bytes become the low 24 bits. The fourth byte must come out 0. For example, bytes 11 22 33
    // give 0x00332211.
    const uint32_t expected = src[3 * i] | (src[3 * i + 1] << 8) | (src[3 * i + 2] << 16);
    ASSERT_EQ(dst[i], expected) << i;
  }
}

// Every direct conversion equals decoding to colours and encoding, for every byte value and
// every dither position, at every instruction-set level, at widths and destination offsets
// (from a 64-byte boundary) that exercise the vector bodies, their ends and aligned starts;
// no byte outside the destination row changes.
TEST(Blit, DirectConversionsMatchTheColourPath) {
  // Each pair names a source and destination format for which FindFastRow must return a routine.
  // The routine is compared against the generic decode-and-encode route.
  const D3DFORMAT pairs[][2] = {
      {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8},   {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8},
      {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8},
      {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5},   {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5},
  };
  // These are distances from the 64-byte-aligned buffer start. 0 starts on the boundary, the odd
  // and small even values start inside a vector, and 36 is a larger misalignment.
  const UINT offsets[] = {0, 1, 2, 4, 6, 8, 36};
  for (const auto& pair : pairs) {
    const PixelFormatInfo& in = FindPixelFormat(pair[0]);
    const PixelFormatInfo& out = FindPixelFormat(pair[1]);
    // The flag goes to both MakeCodec and FindFastRow, so the dithered and plain variants are each
    // compared with their own reference.
    for (bool ordered : {false, true}) {
      // The widths sit just below, on and above 8, 16 and 32 pixels, with longer odd and even rows
      // added, so every split between vector body and tail occurs.
      for (UINT width : {1u, 7u, 8u, 15u, 16u, 17u, 31u, 33u, 67u, 100u, 256u}) {
        for (UINT y = 0; y < 4; ++y) {
          for (UINT z = 0; z < 2; ++z) {
            // The seed depends on width and y, so each dither row sees different data.
            std::vector<BYTE> src = RandomBytes(width * in.bytesPerPixel, width * 31 + y);
            // The width == 256 test is in the loop condition, so for other widths the loop never
            // runs and the random bytes stay. At 256, every byte of pixel k is set to k.
            for (UINT i = 0; i < width * in.bytesPerPixel && width == 256; ++i) {
              src[i] = static_cast<BYTE>(i / in.bytesPerPixel);  // every value in every channel
            }
            const size_t rowBytes = width * out.bytesPerPixel;
            std::vector<BYTE> viaColour(rowBytes);
            // A pitch of 0 is enough here because each region is a single row.
            PixelRegion s = Region(pair[0], src.data(), 0, width, 1);
            PixelRegion d = Region(pair[1], viaColour.data(), 0, width, 1);
            // The reference route decodes the source row to Colour values, then encodes them with
            // the destination codec. With ordered set, that codec applies dither.
            PixelCodec sc, dc;
            ASSERT_EQ(MakeCodec(s, false, &sc), S_OK);
            ASSERT_EQ(MakeCodec(d, ordered, &dc), S_OK);
            std::vector<Colour> row(width);
            DecodeRow(sc, 0, 0, row.data());
            // The codec counts dither positions from row y and slice z of its region.
            dc.encodeRow(dc, y, z, row.data());
            // The ISA cap is raised back to kAvx512 before the assertion. A failing ASSERT returns
            // at once, so this order keeps later tests from running under a lowered cap.
            for (Isa isa : kRowLevels) {
              zplatform::CapIsa(isa);
              FastRowFn fast = FindFastRow(pair[0], pair[1], ordered);
              zplatform::CapIsa(Isa::kAvx512);
              ASSERT_NE(fast, nullptr);
              for (UINT offset : offsets) {
                // The buffer has 64 spare bytes in front, the largest row (256 pixels of 4 bytes),
                // and 64 spare bytes behind. All of it is set to 0x55 so stray writes can be seen.
                alignas(64) BYTE buffer[64 + 256 * 4 + 64];
                std::memset(buffer, 0x55, sizeof buffer);
                fast(src.data(), buffer + offset, width, y, z);
                // The expected bytes are 0x55 up to the offset, then the reference row, then 64
                // more 0x55 bytes. Comparing that whole span catches writes before the row or up
                // to 64 bytes after it. The largest span is 36 + 1024 + 64 = 1124 bytes, which
                // fits in the 1152-byte buffer.
                std::vector<BYTE> expected(offset + rowBytes + 64, 0x55);
                std::copy(viaColour.begin(), viaColour.end(), expected.begin() + offset);
                ASSERT_EQ(std::vector<BYTE>(buffer, buffer + expected.size()), expected)
                    << pair[0] << "->" << pair[1] << " ordered " << ordered << " level "
                    << static_cast<int>(isa) << " width " << width << " y " << y << " z " << z
                    << " offset " << offset;
              }
            }
          }
        }
      }
    }
  }
}

// Red, green, blue bytes become X8R8G8B8 pixels with the top byte 255 at every level.
TEST(Blit, RgbBytesRowsSwapToXrgb) {
  // FindRgbBytesRow reads bytes in red, green, blue order, the reverse of R8G8B8, and always sets
  // the fourth byte to 255. For example, bytes 11 22 33 become 33 22 11 FF, which is 0xFF112233.
  for (Isa isa : kRowLevels) {
    zplatform::CapIsa(isa);
    FastRowFn fast = FindRgbBytesRow();
    zplatform::CapIsa(Isa::kAvx512);
    ASSERT_NE(fast, nullptr);
    for (UINT width : {1u, 2u, 15u, 16u, 17u, 33u, 100u}) {
      const std::vector<BYTE> src = RandomBytes(width * 3, width);
      for (UINT offset : {0u, 4u, 8u, 12u, 1u}) {
        // The buffer is sized for the widest row here (100 pixels), with 64 guard bytes on each
        // side. The largest checked span is 12 + 400 + 64 = 476 bytes.
        alignas(64) BYTE buffer[64 + 100 * 4 + 64];
        std::memset(buffer, 0x55, sizeof buffer);
        fast(src.data(), buffer + offset, width, 0, 0);
        std::vector<BYTE> expected(offset + width * 4 + 64, 0x55);
        for (UINT x = 0; x < width; ++x) {
          BYTE* p = &expected[offset + 4 * x];
          p[0] = src[3 * x + 2], p[1] = src[3 * x + 1], p[2] = src[3 * x], p[3] = 255;
        }
        ASSERT_EQ(std::vector<BYTE>(buffer, buffer + expected.size()), expected)
            << "level " << static_cast<int>(isa) << " width " << width << " offset " << offset;
      }
    }
  }
}

// Each channel of the format, as the table places it, averaged with (sum + 2) / 4.
std::vector<BYTE> ExactBox(const PixelFormatInfo& f, const std::vector<BYTE>& src, UINT srcW) {
  // The source holds two rows of srcW pixels, and the second row starts srcW pixels in. The output
  // has srcW / 2 pixels, and an odd last column is dropped.
  std::vector<BYTE> out(srcW / 2 * f.bytesPerPixel);
  auto load = [&](UINT x, UINT y) {
    uint32_t v = 0;
    // The pixel's bytes are copied into the low end of a zeroed uint32_t, so the shifts below read
    // channels in little-endian order.
    std::memcpy(&v, &src[(y * srcW + x) * f.bytesPerPixel], f.bytesPerPixel);
    return v;
  };
  for (UINT x = 0; x < srcW / 2; ++x) {
    const uint32_t p[4] = {load(2 * x, 0), load(2 * x + 1, 0), load(2 * x, 1), load(2 * x + 1, 1)};
    uint32_t v = 0;
    for (const ChannelField& c : {f.fr, f.fg, f.fb, f.fa}) {
      // Channels with zero bits are skipped. Bits that belong to no channel, such as the X bits,
      // therefore come out zero.
      if (!c.bits) continue;
      const uint32_t mask = (1u << c.bits) - 1;
      // The sum starts at 2, so the division by 4 rounds half up. For example, 1, 2, 2 and 2 give
      // (7 + 2) / 4 = 2.
      uint32_t sum = 2;
      for (uint32_t q : p) sum += (q >> c.shift) & mask;
      v |= (sum / 4) << c.shift;
    }
    std::memcpy(&out[x * f.bytesPerPixel], &v, f.bytesPerPixel);
  }
  return out;
}

// Each format listed must have a plain integer box routine. Its output over two 258-pixel rows
// (129 results) must match ExactBox bit for bit.
TEST(Blit, IntegerBoxRoutinesRoundEachChannel) {
  const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
                               D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8,
                               D3DFMT_L8,       D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4, D3DFMT_A8L8,
                               D3DFMT_A4L4};
  for (D3DFORMAT format : formats) {
    const PixelFormatInfo& f = FindPixelFormat(format);
    const UINT srcW = 258;
    // The format value is the seed, so each format gets its own data.
    const std::vector<BYTE> src = RandomBytes(srcW * 2 * f.bytesPerPixel, format);
    std::vector<BYTE> viaInteger(srcW / 2 * f.bytesPerPixel);
    BoxRowFn plain = PlainBoxRow(format);
    ASSERT_NE(plain, nullptr) << format;
    // The routine takes a pointer to the upper row, a pointer to the lower row, the destination,
    // and the number of output pixels.
    plain(src.data(), src.data() + srcW * f.bytesPerPixel, viaInteger.data(), srcW / 2);
    EXPECT_EQ(viaInteger, ExactBox(f, src, srcW)) << format;
  }
}

// Once a side reaches 1 the pairs keep the same rounding; with floats, halves of 5-bit
// channels would come out one step low.
TEST(Blit, BoxPairsRoundHalvesUpInEveryChannelWidth) {
  // All 32 x 32 pairs of 5-bit values are tried. The first pixel has red a and blue b, the second
  // has them swapped, and green is 0.
  for (UINT a = 0; a < 32; ++a) {
    for (UINT b = 0; b < 32; ++b) {
      const uint16_t src[2] = {static_cast<uint16_t>(a << 11 | b),
                               static_cast<uint16_t>(b << 11 | a)};
      uint16_t across = 0, down = 0;
      // First the two pixels lie side by side (2x1); then, with a 2-byte pitch, they lie one above
      // the other (1x2). Both must shrink to the same single pixel.
      ASSERT_EQ(Blit(Region(D3DFMT_R5G6B5, &across, 2, 1, 1),
                     Region(D3DFMT_R5G6B5, const_cast<uint16_t*>(src), 4, 2, 1), D3DX_FILTER_BOX),
                S_OK);
      ASSERT_EQ(Blit(Region(D3DFMT_R5G6B5, &down, 2, 1, 1),
                     Region(D3DFMT_R5G6B5, const_cast<uint16_t*>(src), 2, 1, 2), D3DX_FILTER_BOX),
                S_OK);
      // Both red and blue must be (a + b + 1) / 2. For example, a = 0 and b = 1 give 1, and a = 30
      // and b = 31 give 31.
      const uint16_t expected = static_cast<uint16_t>(((a + b + 1) / 2) << 11 | (a + b + 1) / 2);
      ASSERT_EQ(across, expected) << a << " " << b;
      ASSERT_EQ(down, expected) << a << " " << b;
    }
  }
}

// Widths 1 to 19 cover outputs shorter than one vector, whole vectors and every leftover count.
// The SSE2 result must equal the plain routine's byte for byte.
TEST(Blit, SimdBoxMatchesPlainAtEveryWidth) {
  struct Variant {
    D3DFORMAT format;
    BoxRowFn simd;
  };
  const Variant variants[] = {{D3DFMT_A8R8G8B8, BoxRowArgbSse2}, {D3DFMT_X8R8G8B8, BoxRowXrgbSse2}};
  for (const Variant& v : variants) {
    for (UINT width = 1; width <= 19; ++width) {
      // Each of the two source rows has 2 x width pixels of 4 bytes, so the second row begins
      // width * 8 bytes in.
      std::vector<BYTE> src = RandomBytes(width * 8 * 2, width);
      std::vector<BYTE> plain(width * 4), simd(width * 4);
      PlainBoxRow(v.format)(src.data(), src.data() + width * 8, plain.data(), width);
      v.simd(src.data(), src.data() + width * 8, simd.data(), width);
      ASSERT_EQ(plain, simd) << v.format << " width " << width;
    }
  }
}

// The pixels are L8, and the pitch equals the width.
struct BoxCase {
  const char* name;
  UINT srcW, srcH, dstW, dstH;
  std::vector<BYTE> src;  // L8
  std::vector<BYTE> expected;
};

// Worked sums: {0,0,0,1} gives (1 + 2) / 4 = 0. The 3x3 case gives (10 + 20 + 30 + 40 + 2) / 4 =
// 25, with the last row and column ignored. The pairs round as (a + b + 1) / 2, so 10 and 21 give
// 16, and 0 and 255 give 128.
TEST(Blit, BoxReductions) {
  const BoxCase cases[] = {
      {"2x2 rounds half up", 2, 2, 1, 1, {1, 2, 2, 2}, {2}},
      {"2x2 rounds down below half", 2, 2, 1, 1, {0, 0, 0, 1}, {0}},
      {"3x3 uses the top-left 2x2", 3, 3, 1, 1, {10, 20, 200, 30, 40, 200, 200, 200, 200}, {25}},
      {"1x4 averages pairs of rows", 1, 4, 1, 2, {10, 21, 100, 100}, {16, 100}},
      {"4x1 averages pairs of columns", 4, 1, 2, 1, {0, 255, 7, 8}, {128, 8}},
      {"1x1 stays", 1, 1, 1, 1, {77}, {77}},
  };
  for (const BoxCase& c : cases) {
    std::vector<BYTE> src = c.src;
    // 0xEE marks any output pixel that the blit leaves unwritten.
    std::vector<BYTE> dst(c.dstW * c.dstH, 0xEE);
    ASSERT_EQ(Blit(Region(D3DFMT_L8, dst.data(), c.dstW, c.dstW, c.dstH),
                   Region(D3DFMT_L8, src.data(), c.srcW, c.srcW, c.srcH), D3DX_FILTER_BOX),
              S_OK)
        << c.name;
    EXPECT_EQ(dst, c.expected) << c.name;
  }
}

TEST(Blit, BoxAcrossFormatsGoesThroughColours) {
  // 2 x 2 A8R8G8B8 to one R5G6B5 pixel: the average, then quantised.
  uint32_t src[4] = {0xFFFF0000, 0xFFFF0000, 0xFF000000, 0xFF000000};
  // Two opaque red pixels sit above two opaque black ones, so the box mean has half-intensity red,
  // with green and blue at zero.
  uint16_t dst = 0;
  ASSERT_EQ(Blit(Region(D3DFMT_R5G6B5, &dst, 2, 1, 1), Region(D3DFMT_A8R8G8B8, src, 8, 2, 2),
                 D3DX_FILTER_BOX),
            S_OK);
  EXPECT_EQ(dst >> 11, 16);  // 0.5 * 31 + 0.5
}

TEST(Blit, PointSamplesWithFixedPointSteps) {
  BYTE src[3] = {10, 20, 30};
  BYTE dst[7] = {};
  ASSERT_EQ(
      Blit(Region(D3DFMT_L8, dst, 7, 7, 1), Region(D3DFMT_L8, src, 3, 3, 1), D3DX_FILTER_POINT),
      S_OK);
  // step = 3 * 65536 / 7 = 28086; x * step >> 16 = 0 0 0 1 1 2 2
  const BYTE expected[7] = {10, 10, 10, 20, 20, 30, 30};
  // The three source values are repeated 3, 2 and 2 times, as the step arithmetic shown above
  // predicts.
  EXPECT_EQ(std::memcmp(dst, expected, 7), 0);
}

// A 2x2 L8 source goes into a 3x3 A8R8G8B8 destination. Each grey value L becomes 0xFFLLLLLL. The
// third column and the third row must be cleared to 0, not left at 0x12345678.
TEST(Blit, NoneCopiesTheCornerAndClearsTheRest) {
  BYTE src[4] = {1, 2, 3, 4};  // 2 x 2
  uint32_t dst[9];
  std::fill(std::begin(dst), std::end(dst), 0x12345678);
  ASSERT_EQ(Blit(Region(D3DFMT_A8R8G8B8, dst, 12, 3, 3), Region(D3DFMT_L8, src, 2, 2, 2),
                 D3DX_FILTER_NONE),
            S_OK);
  const uint32_t expected[9] = {0xFF010101, 0xFF020202, 0, 0xFF030303, 0xFF040404, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(dst, expected, sizeof dst), 0);
  // Shrinking with NONE keeps the top-left part.
  BYTE small = 0;
  ASSERT_EQ(
      Blit(Region(D3DFMT_L8, &small, 1, 1, 1), Region(D3DFMT_L8, src, 2, 2, 2), D3DX_FILTER_NONE),
      S_OK);
  EXPECT_EQ(small, 1);
}

// With equal palettes, the P8 index bytes are copied. With palette b, each index is converted by
// colour instead. Index 0 is red 0 in palette a, which is entry 255 in b. Index 200 is red 200,
// which is entry 255 - 200 = 55 in b.
TEST(Blit, SameCopiesBytesAndPaletteMismatchConverts) {
  PALETTEENTRY a[256], b[256];
  for (int i = 0; i < 256; ++i) {
    a[i] = {static_cast<BYTE>(i), 0, 0, 255};
    b[i] = {static_cast<BYTE>(255 - i), 0, 0, 255};
  }
  BYTE src[2] = {0, 200};
  BYTE dst[2] = {};
  PixelRegion s = Region(D3DFMT_P8, src, 2, 2, 1);
  PixelRegion d = Region(D3DFMT_P8, dst, 2, 2, 1);
  s.palette = a;
  d.palette = a;
  ASSERT_EQ(Blit(d, s, D3DX_FILTER_NONE), S_OK);
  EXPECT_EQ(dst[1], 200);
  d.palette = b;  // differing palettes: colours are matched instead of indices copied
  ASSERT_EQ(Blit(d, s, D3DX_FILTER_NONE), S_OK);
  EXPECT_EQ(dst[0], 255);
  EXPECT_EQ(dst[1], 55);
}

TEST(Blit, ColourKeyMakesTransparentBlack) {
  uint32_t src[3] = {0xFF000000, 0xFF000001, 0xFF000000};
  uint32_t dst[3] = {};
  PixelRegion s = Region(D3DFMT_X8R8G8B8, src, 12, 3, 1);
  // The key includes the 0xFF top byte even though the source is X8R8G8B8. Pixel 0xFF000001
  // differs from it only in the lowest blue bit and stays unkeyed, so the key must match exactly.
  s.colorKey = 0xFF000000;
  ASSERT_EQ(Blit(Region(D3DFMT_A8R8G8B8, dst, 12, 3, 1), s, D3DX_FILTER_NONE), S_OK);
  EXPECT_EQ(dst[0], 0u);
  EXPECT_EQ(dst[1], 0xFF000001u);
  EXPECT_EQ(dst[2], 0u);
  s.colorKey = 0;  // no key: nothing keyed
  ASSERT_EQ(Blit(Region(D3DFMT_A8R8G8B8, dst, 12, 3, 1), s, D3DX_FILTER_NONE), S_OK);
  EXPECT_EQ(dst[0], 0xFF000000u);
}

// Under a colour key the box filter averages the keyed pixels as transparent black: the
// integer routines, which would average the stored bytes, are not used.
TEST(Blit, BoxAveragesKeyedPixelsAsTransparentBlack) {
  // The key's red and green bytes (0x10, 0x20) would show up in the average if the stored bytes
  // were averaged. Counting a keyed pixel as 0 gives (0 + 255 + 1) / 2 = 128, that is 0x80, in
  // alpha and blue, and 0 elsewhere.
  constexpr uint32_t kKey = 0xFF102030, kBlue = 0xFF0000FF;
  struct Case {
    const char* name;
    UINT srcW, srcH;
    std::vector<uint32_t> src;
  };
  // The three shapes reach the full 2x2 box, the horizontal pair and the vertical pair. Each must
  // honour the key.
  const Case cases[] = {
      {"2x2", 2, 2, {kKey, kBlue, kKey, kBlue}},
      {"2x1 pair", 2, 1, {kKey, kBlue}},
      {"1x2 pair", 1, 2, {kBlue, kKey}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> src = c.src;
    uint32_t dst = 0;
    PixelRegion s = Region(D3DFMT_A8R8G8B8, src.data(), c.srcW * 4, c.srcW, c.srcH);
    s.colorKey = kKey;
    ASSERT_EQ(Blit(Region(D3DFMT_A8R8G8B8, &dst, 4, 1, 1), s, D3DX_FILTER_BOX), S_OK) << c.name;
    EXPECT_EQ(dst, 0x80000080u) << c.name;  // half of opaque blue
  }
}

TEST(Blit, SignedSourceMapsIntoUnsignedDestination) {
  BYTE src[2] = {0x00, 0x7F};  // U = 0, V = 1
  uint32_t dst = 0;
  ASSERT_EQ(Blit(Region(D3DFMT_X8R8G8B8, &dst, 4, 1, 1), Region(D3DFMT_V8U8, src, 2, 1, 1),
                 D3DX_FILTER_NONE),
            S_OK);
  // V8U8 maps to red from U and green from V. Signed 0 becomes 128, and 0x7F (the top value)
  // becomes 255.
  EXPECT_EQ((dst >> 16) & 0xFF, 128u);  // (0 + 1) * 0.5
  EXPECT_EQ((dst >> 8) & 0xFF, 255u);
}

// For each size pair, with and without mirroring, every tap's dest must be below m and its weight
// above 1e-5. The weights landing on each destination pixel must add up to 1 within 1e-4. The
// cases enlarge, shrink, spread one pixel and collapse to one.
TEST(Blit, TriangleWeightsSumToOne) {
  struct Case {
    UINT n, m;
  };
  const Case cases[] = {{1, 1}, {1, 5}, {5, 1}, {3, 7}, {7, 3}, {100, 64}, {60, 128}, {2, 1}};
  for (const Case& c : cases) {
    for (bool mirror : {false, true}) {
      std::vector<std::vector<FilterTap>> taps;
      TriangleTaps(c.n, c.m, mirror, &taps);
      std::vector<double> sum(c.m, 0.0);
      for (const auto& list : taps) {
        for (const FilterTap& t : list) {
          ASSERT_LT(t.dest, c.m);
          EXPECT_GT(t.weight, 0.00001f);
          sum[t.dest] += t.weight;
        }
      }
      for (UINT k = 0; k < c.m; ++k) {
        EXPECT_NEAR(sum[k], 1.0, 1e-4) << c.n << "->" << c.m << " mirror " << mirror << " @" << k;
      }
    }
  }
}

TEST(Blit, TriangleEdgesWrapOrMirror) {
  // Two pixels, black and white, stretched to four: without MIRROR the left edge borrows
  // from the right end; with it the edges keep their own colour.
  BYTE src[2] = {0, 255};
  BYTE wrap[4] = {}, mirror[4] = {};
  ASSERT_EQ(
      Blit(Region(D3DFMT_L8, wrap, 4, 4, 1), Region(D3DFMT_L8, src, 2, 2, 1), D3DX_FILTER_TRIANGLE),
      S_OK);
  ASSERT_EQ(Blit(Region(D3DFMT_L8, mirror, 4, 4, 1), Region(D3DFMT_L8, src, 2, 2, 1),
                 D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR_U),
            S_OK);
  // Mirroring keeps the two edge pixels exactly black and white, and the inner pixels must rise
  // from left to right. Without MIRROR_U, the edges mix in the far end, so neither edge reaches
  // the extreme.
  EXPECT_EQ(mirror[0], 0);
  EXPECT_EQ(mirror[3], 255);
  EXPECT_GT(wrap[0], 0);
  EXPECT_LT(wrap[3], 255);
  EXPECT_LT(mirror[1], mirror[2]);
}

// 100x60 to 128x64 gives non-integer ratios on both axes. Every output pixel must still equal the
// flat input exactly, so the weights and rounding add no drift in any channel.
TEST(Blit, TriangleKeepsFlatColoursFlat) {
  std::vector<uint32_t> src(100 * 60, 0xFF336699), dst(128 * 64, 0);
  ASSERT_EQ(Blit(Region(D3DFMT_A8R8G8B8, dst.data(), 512, 128, 64),
                 Region(D3DFMT_A8R8G8B8, src.data(), 400, 100, 60), D3DX_FILTER_TRIANGLE),
            S_OK);
  for (uint32_t p : dst) ASSERT_EQ(p, 0xFF336699u);
}

// A 0x0 source has no pixel to sample, so POINT fails with E_FAIL. NONE succeeds and clears the
// destination, which turns the last byte from 1 to 0.
TEST(Blit, EmptySourceCannotBeSampled) {
  BYTE src[1] = {}, dst[4] = {1, 1, 1, 1};
  EXPECT_EQ(
      Blit(Region(D3DFMT_L8, dst, 2, 2, 2), Region(D3DFMT_L8, src, 1, 0, 0), D3DX_FILTER_POINT),
      E_FAIL);
  EXPECT_EQ(
      Blit(Region(D3DFMT_L8, dst, 2, 2, 2), Region(D3DFMT_L8, src, 1, 0, 0), D3DX_FILTER_NONE),
      S_OK);
  EXPECT_EQ(dst[3], 0);
}

TEST(Blit, VolumeAndLinearFiltersAreNotProvided) {
  BYTE src[8] = {}, dst[2] = {};
  // LINEAR gives E_FAIL here, not the D3DERR_INVALIDCALL that FilterCheck expects for bad filter
  // values.
  EXPECT_EQ(
      Blit(Region(D3DFMT_L8, dst, 2, 2, 1), Region(D3DFMT_L8, src, 4, 4, 2), D3DX_FILTER_LINEAR),
      E_FAIL);
}

}  // namespace

// An empty source under NONE clears the whole destination; block and pair formats must not
// touch their row buffers for a region of no width (a fuzz find).
TEST(Blit, EmptySourceIntoBlockAndPairFormats) {
  // Each block or pair format is used once as the destination of an empty L8 source, and once as a
  // source into an empty L8 destination. Both blits must succeed.
  for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_YUY2, D3DFMT_UYVY}) {
    SCOPED_TRACE(format);
    std::vector<BYTE> dst(64, 0xAB);
    BYTE none = 0;
    EXPECT_EQ(Blit(Region(format, dst.data(), 16, 4, 4), Region(D3DFMT_L8, &none, 0, 0, 0),
                   D3DX_FILTER_NONE),
              S_OK);
    EXPECT_EQ(Blit(Region(D3DFMT_L8, &none, 0, 0, 0), Region(format, dst.data(), 16, 4, 4),
                   D3DX_FILTER_NONE),
              S_OK);
  }
}

// Rows at odd addresses (a caller's buffer with a 1-byte offset) convert exactly like aligned
// ones through the direct conversions and the byte box.
TEST(Blit, RowsAtAnyAlignment) {
  // The pattern holds 4 * 16 * 16 + 1 bytes, enough for the largest source plus its extra byte.
  const std::vector<BYTE> pattern = RandomBytes(4 * 16 * 16 + 1, 7);
  struct Pair {
    D3DFORMAT src, dst;
    UINT srcBytes, dstBytes, srcSize, dstSize;
    DWORD filter;
  } pairs[] = {
      {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, 3, 4, 16, 16, D3DX_FILTER_NONE},
      {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 4, 4, 16, 16, D3DX_FILTER_NONE},
      {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, 4, 2, 16, 16, D3DX_FILTER_NONE | D3DX_FILTER_DITHER},
      {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 4, 4, 16, 8, D3DX_FILTER_BOX}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(testing::Message() << p.src << " -> " << p.dst);
    std::vector<BYTE> src(p.srcBytes * p.srcSize * p.srcSize + 1);
    std::vector<BYTE> aligned(p.dstBytes * p.dstSize * p.dstSize + 1), odd(aligned.size());
    // Each source is a prefix of the same pattern, so the aligned and shifted runs convert
    // identical data.
    std::copy(pattern.begin(), pattern.begin() + static_cast<ptrdiff_t>(src.size()), src.begin());
    // The pitches are tight, with no row padding. The box case shrinks 16x16 to 8x8.
    const UINT srcPitch = p.srcBytes * p.srcSize, dstPitch = p.dstBytes * p.dstSize;
    ASSERT_EQ(Blit(Region(p.dst, aligned.data(), dstPitch, p.dstSize, p.dstSize),
                   Region(p.src, src.data(), srcPitch, p.srcSize, p.srcSize), p.filter),
              S_OK);
    // The shifted copy places the source one byte past its vector's start. The destination also
    // starts at odd.data() + 1.
    std::vector<BYTE> shifted(src.size() + 1);
    std::copy(src.begin(), src.end(), shifted.begin() + 1);
    ASSERT_EQ(Blit(Region(p.dst, odd.data() + 1, dstPitch, p.dstSize, p.dstSize),
                   Region(p.src, shifted.data() + 1, srcPitch, p.srcSize, p.srcSize), p.filter),
              S_OK);
    // Byte 0 of odd is never written, so bytes 1 onward of odd are compared with aligned's first
    // size - 1 bytes, which hold the whole image.
    EXPECT_TRUE(std::equal(aligned.begin(), aligned.end() - 1, odd.begin() + 1));
  }
}

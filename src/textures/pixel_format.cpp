// The pixel format table and the rules read from it: external formats, class compatibility,
// format distance and the closest-format search.
#include "textures/pixel_format.h"

#include <iterator>

#include "textures/image.h"

namespace ztex {

namespace {

using L = PixelLayout;
// A field for an unsigned channel: `bits` wide, starting `shift` bits above the least significant
// bit of the pixel value.
constexpr ChannelField U(uint8_t shift, uint8_t bits) { return {shift, bits, false}; }
// The same for a signed channel. The table uses it only for bump-format channels, and not for
// every one of them: the L of L6V5U5 and X8L8V8U8 and the top bits of A2W10V10U10 stay unsigned.
constexpr ChannelField S(uint8_t shift, uint8_t bits) { return {shift, bits, true}; }
constexpr ChannelField kNo = {};

// Channel widths follow the public format definitions; luminance and palette formats count
// their one colour in R, G and B alike. Bump formats count L in c0, Q in A, W in R, V in G
// and U in B. The order is the order in which substitutes are considered.
constexpr PixelFormatInfo kTable[] = {
    // format, class, bits, c0, A, R, G, B, substitute, external, bytes, layout, r, g, b, a
    {D3DFMT_R8G8B8, kClassColour, 24, 0, 0, 8, 8, 8, false, D3DFMT_R8G8B8, 3, L::Packed, U(16, 8),
     U(8, 8), U(0, 8), kNo},
    {D3DFMT_A8R8G8B8, kClassColour, 32, 0, 8, 8, 8, 8, true, D3DFMT_A8R8G8B8, 4, L::Packed,
     U(16, 8), U(8, 8), U(0, 8), U(24, 8)},
    {D3DFMT_X8R8G8B8, kClassColour, 32, 0, 0, 8, 8, 8, true, D3DFMT_X8R8G8B8, 4, L::Packed,
     U(16, 8), U(8, 8), U(0, 8), kNo},
    {D3DFMT_R5G6B5, kClassColour, 16, 0, 0, 5, 6, 5, true, D3DFMT_R5G6B5, 2, L::Packed, U(11, 5),
     U(5, 6), U(0, 5), kNo},
    {D3DFMT_X1R5G5B5, kClassColour, 16, 0, 0, 5, 5, 5, true, D3DFMT_X1R5G5B5, 2, L::Packed,
     U(10, 5), U(5, 5), U(0, 5), kNo},
    {D3DFMT_A8P8, kClassPalette, 16, 0, 8, 8, 8, 8, true, D3DFMT_A8P8, 2, L::Palette, U(0, 8), kNo,
     kNo, U(8, 8)},
    {D3DFMT_P8, kClassPalette, 8, 0, 8, 8, 8, 8, true, D3DFMT_P8, 1, L::Palette, U(0, 8), kNo, kNo,
     kNo},
    {D3DFMT_A1R5G5B5, kClassColour, 16, 0, 1, 5, 5, 5, true, D3DFMT_A1R5G5B5, 2, L::Packed,
     U(10, 5), U(5, 5), U(0, 5), U(15, 1)},
    {D3DFMT_A4R4G4B4, kClassColour, 16, 0, 4, 4, 4, 4, true, D3DFMT_A4R4G4B4, 2, L::Packed, U(8, 4),
     U(4, 4), U(0, 4), U(12, 4)},
    {D3DFMT_R3G3B2, kClassColour, 8, 0, 0, 3, 3, 2, true, D3DFMT_R3G3B2, 1, L::Packed, U(5, 3),
     U(2, 3), U(0, 2), kNo},
    {D3DFMT_A8, kClassColour, 8, 0, 8, 0, 0, 0, true, D3DFMT_A8, 1, L::Packed, kNo, kNo, kNo,
     U(0, 8)},
    {D3DFMT_A8R3G3B2, kClassColour, 16, 0, 8, 3, 3, 2, true, D3DFMT_A8R3G3B2, 2, L::Packed, U(5, 3),
     U(2, 3), U(0, 2), U(8, 8)},
    {D3DFMT_X4R4G4B4, kClassColour, 16, 0, 0, 4, 4, 4, true, D3DFMT_X4R4G4B4, 2, L::Packed, U(8, 4),
     U(4, 4), U(0, 4), kNo},
    {D3DFMT_A2B10G10R10, kClassColour, 32, 0, 2, 10, 10, 10, true, D3DFMT_A2B10G10R10, 4, L::Packed,
     U(0, 10), U(10, 10), U(20, 10), U(30, 2)},
    {D3DFMT_G16R16, kClassColour, 32, 0, 0, 16, 16, 0, true, D3DFMT_G16R16, 4, L::Packed, U(0, 16),
     U(16, 16), kNo, kNo},
    {D3DFMT_L8, kClassLuminance, 8, 0, 0, 8, 8, 8, true, D3DFMT_L8, 1, L::Luminance, U(0, 8), kNo,
     kNo, kNo},
    {D3DFMT_A8L8, kClassLuminance, 16, 0, 8, 8, 8, 8, true, D3DFMT_A8L8, 2, L::Luminance, U(0, 8),
     kNo, kNo, U(8, 8)},
    {D3DFMT_A4L4, kClassLuminance, 8, 0, 4, 4, 4, 4, true, D3DFMT_A4L4, 1, L::Luminance, U(0, 4),
     kNo, kNo, U(4, 4)},
    {D3DFMT_V8U8, kClassBump, 16, 0, 0, 0, 8, 8, true, D3DFMT_V8U8, 2, L::Packed, S(0, 8), S(8, 8),
     kNo, kNo},
    {D3DFMT_L6V5U5, kClassBump, 16, 6, 0, 0, 5, 5, true, D3DFMT_L6V5U5, 2, L::Packed, S(0, 5),
     S(5, 5), U(10, 6), kNo},
    {D3DFMT_X8L8V8U8, kClassBump, 32, 8, 0, 0, 8, 8, true, D3DFMT_X8L8V8U8, 4, L::Packed, S(0, 8),
     S(8, 8), U(16, 8), kNo},
    {D3DFMT_Q8W8V8U8, kClassBump, 32, 0, 8, 8, 8, 8, true, D3DFMT_Q8W8V8U8, 4, L::Packed, S(0, 8),
     S(8, 8), S(16, 8), S(24, 8)},
    {D3DFMT_V16U16, kClassBump, 32, 0, 0, 0, 16, 16, true, D3DFMT_V16U16, 4, L::Packed, S(0, 16),
     S(16, 16), kNo, kNo},
    {D3DFMT_W11V11U10, kClassBump, 32, 0, 0, 11, 11, 10, true, D3DFMT_W11V11U10, 4, L::Packed,
     S(0, 10), S(10, 11), S(21, 11), kNo},
    {D3DFMT_A2W10V10U10, kClassBump, 32, 2, 0, 10, 10, 10, true, D3DFMT_A2W10V10U10, 4, L::Packed,
     S(0, 10), S(10, 10), S(20, 10), U(30, 2)},
    {D3DFMT_UYVY, kClassColour, 16, 0, 0, 8, 8, 8, false, D3DFMT_UYVY, 2, L::YuvPair, kNo, kNo, kNo,
     kNo},
    {D3DFMT_YUY2, kClassColour, 16, 0, 0, 8, 8, 8, false, D3DFMT_YUY2, 2, L::YuvPair, kNo, kNo, kNo,
     kNo},
    {D3DFMT_DXT1, kClassColour, 16, 0, 1, 5, 6, 5, false, D3DFMT_DXT1, 8, L::Dxt, kNo, kNo, kNo,
     kNo},
    {D3DFMT_DXT2, kClassColour, 16, 0, 4, 5, 6, 5, false, D3DFMT_DXT2, 16, L::Dxt, kNo, kNo, kNo,
     kNo},
    {D3DFMT_DXT3, kClassColour, 16, 0, 4, 5, 6, 5, false, D3DFMT_DXT3, 16, L::Dxt, kNo, kNo, kNo,
     kNo},
    {D3DFMT_DXT4, kClassColour, 16, 0, 8, 5, 6, 5, false, D3DFMT_DXT4, 16, L::Dxt, kNo, kNo, kNo,
     kNo},
    {D3DFMT_DXT5, kClassColour, 16, 0, 8, 5, 6, 5, false, D3DFMT_DXT5, 16, L::Dxt, kNo, kNo, kNo,
     kNo},
    {D3DFMT_D16_LOCKABLE, kClassDepth, 16, 1, 0, 0, 0, 16, true, D3DFMT_D16_LOCKABLE, 2, L::Depth,
     U(0, 16), kNo, kNo, kNo},
    {D3DFMT_D32, kClassDepth, 32, 0, 0, 0, 0, 32, true, D3DFMT_D32, 4, L::None, kNo, kNo, kNo, kNo},
    {D3DFMT_D15S1, kClassDepth, 16, 0, 0, 0, 1, 15, true, D3DFMT_D15S1, 2, L::None, kNo, kNo, kNo,
     kNo},
    {D3DFMT_D24S8, kClassDepth, 32, 0, 0, 0, 8, 24, true, D3DFMT_D24S8, 4, L::None, kNo, kNo, kNo,
     kNo},
    {D3DFMT_D16, kClassDepth, 16, 0, 0, 0, 0, 16, true, D3DFMT_D16, 2, L::None, kNo, kNo, kNo, kNo},
    {D3DFMT_D24X8, kClassDepth, 32, 0, 0, 0, 0, 24, true, D3DFMT_D24X8, 4, L::None, kNo, kNo, kNo,
     kNo},
    {D3DFMT_D24X4S4, kClassDepth, 32, 0, 0, 0, 4, 24, true, D3DFMT_D24X4S4, 4, L::None, kNo, kNo,
     kNo, kNo},
    {kFormatWideL16, kClassLuminance, 16, 0, 0, 16, 16, 16, false, D3DFMT_L8, 2, L::Luminance,
     U(0, 16), kNo, kNo, kNo},
    {kFormatWideA16L16, kClassLuminance, 32, 0, 16, 16, 16, 16, false, D3DFMT_A8L8, 4, L::Luminance,
     U(0, 16), kNo, kNo, U(16, 16)},
    {kFormatWideR16G16B16, kClassColour, 48, 0, 0, 16, 16, 16, false, D3DFMT_R8G8B8, 6, L::Packed,
     U(32, 16), U(16, 16), U(0, 16), kNo},
    {kFormatWideA16R16G16B16, kClassColour, 64, 0, 16, 16, 16, 16, false, D3DFMT_A8R8G8B8, 8,
     L::Packed, U(32, 16), U(16, 16), U(0, 16), U(48, 16)},
};

// Returned for D3DFMT_UNKNOWN and for any format kTable lacks. Its 8-bit A, R, G and B make it act
// as a full ARGB source when passed as `wanted`. The search then finds A8R8G8B8 at distance 0 when
// that row is available, because R8G8B8 before it is not a substitute.
constexpr PixelFormatInfo kEmptyRow = {
    D3DFMT_UNKNOWN, kClassColour,   32, 0,       8,   8,   8,   8,
    false,          D3DFMT_UNKNOWN, 0,  L::None, kNo, kNo, kNo, kNo};

// Row = source class, column = candidate class.
constexpr bool kClassMatrix[5][5] = {
    {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1},
};

// This is 2^24, the cost of a channel the candidate drops entirely. With the table's channel
// widths, all narrowing and widening costs together stay below it. So a format that keeps every
// source channel beats one that loses any, and sum / kChannelLost counts the lost channels.
constexpr uint32_t kChannelLost = 16777216;

}  // namespace

// Linear search of kTable. An unknown format yields kEmptyRow rather than failing, so callers
// always get a row to read.
const PixelFormatInfo& FindPixelFormat(D3DFORMAT format) {
  if (format == D3DFMT_UNKNOWN) return kEmptyRow;
  for (const PixelFormatInfo& row : kTable) {
    if (row.format == format) return row;
  }
  return kEmptyRow;
}

// The row count goes out through `count`, which is written without a null check. The rows live in
// static storage for the whole run.
const PixelFormatInfo* PixelFormatTable(UINT* count) {
  *count = static_cast<UINT>(std::size(kTable));
  return kTable;
}

D3DFORMAT ExternalPixelFormat(D3DFORMAT format) {
  const PixelFormatInfo& row = FindPixelFormat(format);
  // A format with no row passes through unchanged. A known row gives its external column:
  // kFormatWideR16G16B16 gives D3DFMT_R8G8B8, and D3DFMT_A8L8 gives itself.
  return row.format == D3DFMT_UNKNOWN ? format : row.external;
}

bool ClassMayStandIn(FormatClass source, FormatClass candidate) {
  // Class values outside the 5 x 5 matrix are rejected before they are used as indices.
  if (source > kClassDepth || candidate > kClassDepth) return false;
  // Reading the matrix by column: a colour candidate may take colour, palette or luminance
  // sources. Palette, luminance, bump and depth candidates take only their own class.
  return kClassMatrix[source][candidate];
}

std::optional<uint32_t> FormatDistance(const PixelFormatInfo& source,
                                       const PixelFormatInfo& candidate) {
  if (!ClassMayStandIn(source.formatClass, candidate.formatClass)) return std::nullopt;
  // Both arrays use the same order (c0, A, R, G, B), so index i always compares like with like.
  const uint32_t s[5] = {source.c0, source.a, source.r, source.g, source.b};
  const uint32_t c[5] = {candidate.c0, candidate.a, candidate.r, candidate.g, candidate.b};
  uint32_t sum = 0;
  uint32_t channels = 0;
  for (int i = 0; i < 5; ++i) {
    // channels counts the channels the source really has, so the check after the loop can tell
    // whether every one of them was lost.
    if (s[i] != 0) ++channels;
    if (s[i] < c[i]) {
      // A wider candidate channel costs its extra bits. A channel the source lacks costs 256, so
      // adding a channel weighs more than any widening. Example: R5G6B5 into A8R8G8B8 costs 256 +
      // 3 + 2 + 3 = 264, while into X8R8G8B8 it costs only 3 + 2 + 3 = 8.
      sum += s[i] == 0 ? 256 : c[i] - s[i];
    } else if (s[i] > c[i]) {
      // Narrowing costs 65536 per bit, and dropping the channel costs kChannelLost. Example:
      // A8R8G8B8 into R5G6B5 costs 2^24 + (3 + 2 + 3) x 65536 = 17301504. That is still a
      // distance, but it loses to any format that keeps alpha.
      sum += c[i] == 0 ? kChannelLost : (s[i] - c[i]) * 65536;
    }
  }
  // When every source channel is lost the candidate holds nothing. Example: A8 into X8R8G8B8 sums
  // 2^24 + 3 x 256; the quotient 1 equals its one channel, so the result is nullopt. A source with
  // no channel widths at all has channels 0 and quotient 0, so it never gets a distance.
  if (channels == sum / kChannelLost) return std::nullopt;
  return sum;
}

// The exact match is tested before the substitute flag. A non-substitute format such as R8G8B8 or
// a DXT format is returned when it is asked for by name and available, but it is never chosen in
// place of another format.
D3DFORMAT FindClosestFormat(const PixelFormatInfo& wanted, FormatAvailableFn available,
                            void* context) {
  const PixelFormatInfo* best = nullptr;
  uint32_t bestDistance = 0;
  for (const PixelFormatInfo& row : kTable) {
    // An unavailable row is skipped even when it is the exact format asked for.
    if (available && !available(context, row.format)) continue;
    if (row.format == wanted.format && wanted.format != D3DFMT_UNKNOWN) return row.format;
    if (!row.substitute) continue;
    std::optional<uint32_t> distance = FormatDistance(wanted, row);
    if (!distance) continue;
    // Strict < keeps the earlier row on a full tie. An equal distance with fewer bitsPerPixel
    // replaces the current best.
    if (!best || *distance < bestDistance ||
        (*distance == bestDistance && row.bitsPerPixel < best->bitsPerPixel)) {
      best = &row;
      bestDistance = *distance;
    }
  }
  return best ? best->format : D3DFMT_UNKNOWN;
}

UINT FormatRowBytes(const PixelFormatInfo& info, UINT width) {
  // Rows of DXT formats are counted in whole blocks, rounding up. A DXT1 row 10 pixels wide is (10
  // + 3) / 4 = 3 blocks of 8 bytes, which is 24 bytes; the same width in A8R8G8B8 is 40 bytes.
  if (info.layout == PixelLayout::Dxt) return (width + 3) / 4 * info.bytesPerPixel;
  // For YuvPair formats bytesPerPixel is already per pixel, so UYVY 10 pixels wide takes 20 bytes.
  return width * info.bytesPerPixel;
}

}  // namespace ztex

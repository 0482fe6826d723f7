// The pixel format table: one row per format the library knows, read by the codecs, the
// blit, the box filters and the closest-format search instead of per-format switches.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/d3d8/d3d8.h"

namespace ztex {

// The class of a format decides which formats may stand in for it.
enum FormatClass : uint8_t {
  kClassColour = 0,
  kClassPalette = 1,
  kClassLuminance = 2,
  kClassBump = 3,
  kClassDepth = 4,
};

// How a codec reads and writes the pixels of a format.
enum class PixelLayout : uint8_t {
  None,       // no codec (the empty row of formats the table does not hold)
  Packed,     // channels at fixed bit positions of a little-endian pixel value
  Luminance,  // one luminance channel (plus alpha) spread to r, g and b
  Palette,    // an index into a 256-entry palette (plus alpha for A8P8)
  Dxt,        // 4 x 4 blocks of 8 or 16 bytes
  YuvPair,    // two pixels share one chroma pair (UYVY, YUY2)
  Depth,      // a depth value (only D16_LOCKABLE is readable)
};

// Where one channel sits in the pixel value; bits 0 means the format lacks it.
struct ChannelField {
  uint8_t shift = 0;
  uint8_t bits = 0;
  bool isSigned = false;
};

struct PixelFormatInfo {
  D3DFORMAT format;
  FormatClass formatClass;
  uint8_t bitsPerPixel;    // as the substitute ranking counts them
  uint8_t c0, a, r, g, b;  // channel widths as the format distance counts them
  bool substitute;         // may be chosen in place of another format
  D3DFORMAT external;      // the format the world outside the library sees
  uint8_t bytesPerPixel;   // for Dxt: bytes per 4 x 4 block; for YuvPair: per pixel
  PixelLayout layout;
  // Positions in the pixel value of the codec's r, g, b and a. Luminance formats keep the
  // luminance in fr; bump formats map U, V, W (or L), Q to r, g, b, a.
  ChannelField fr, fg, fb, fa;
};

// The row of a format, or the empty row (format 0, class 0, 32 bits, A, R, G, B 8 bits each,
// not a substitute, layout None) when the table does not hold it.
const PixelFormatInfo& FindPixelFormat(D3DFORMAT format);

// The whole table in its order (the order the closest-format search walks).
const PixelFormatInfo* PixelFormatTable(UINT* count);

// The format a decoded image is reported and chosen as: the wide 16-bit formats give their
// 8-bit counterparts, every other format is its own.
D3DFORMAT ExternalPixelFormat(D3DFORMAT format);

// Whether a candidate of class `candidate` may stand in for a source of class `source`.
bool ClassMayStandIn(FormatClass source, FormatClass candidate);

// The cost of storing pixels of `source` in `candidate`, or nothing when the candidate cannot
// hold them (forbidden class, or every channel of the source lost).
std::optional<uint32_t> FormatDistance(const PixelFormatInfo& source,
                                       const PixelFormatInfo& candidate);

// Decides for each table row whether it may be used; the search asks it once per row.
using FormatAvailableFn = bool (*)(void* context, D3DFORMAT format);

// The closest available format to `wanted`: an available row of the same format at once,
// else the substitute row of smallest distance (then fewer bits, then earlier row). Returns
// D3DFMT_UNKNOWN when none qualifies. A null `available` counts every row as available.
D3DFORMAT FindClosestFormat(const PixelFormatInfo& wanted, FormatAvailableFn available,
                            void* context);

// Bytes one row of `width` pixels takes (for Dxt formats: one row of 4 x 4 blocks).
UINT FormatRowBytes(const PixelFormatInfo& info, UINT width);

inline bool IsDxtFormat(D3DFORMAT format) {
  return FindPixelFormat(format).layout == PixelLayout::Dxt;
}

}  // namespace ztex

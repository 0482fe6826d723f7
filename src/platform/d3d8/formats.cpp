// The pixel format table of the Direct3D 8 stand-in and the conversion of rows to A8R8G8B8.
#include "platform/d3d8/formats.h"

#include <cstring>

namespace zd3d8 {
namespace {

// Each entry gives the format, its class, and bytes per pixel (per 4 x 4 block for Block formats),
// then {bits, shift} for alpha, red, green and blue. Luminance sits in the red slot, a zero-bit
// channel is absent, and Block and Depth entries carry no channels.
constexpr PixelFormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, FormatClass::Rgb, 4, {8, 24}, {8, 16}, {8, 8}, {8, 0}},
    {D3DFMT_X8R8G8B8, FormatClass::Rgb, 4, {0, 0}, {8, 16}, {8, 8}, {8, 0}},
    {D3DFMT_R8G8B8, FormatClass::Rgb, 3, {0, 0}, {8, 16}, {8, 8}, {8, 0}},
    {D3DFMT_R5G6B5, FormatClass::Rgb, 2, {0, 0}, {5, 11}, {6, 5}, {5, 0}},
    {D3DFMT_X1R5G5B5, FormatClass::Rgb, 2, {0, 0}, {5, 10}, {5, 5}, {5, 0}},
    {D3DFMT_A1R5G5B5, FormatClass::Rgb, 2, {1, 15}, {5, 10}, {5, 5}, {5, 0}},
    {D3DFMT_A4R4G4B4, FormatClass::Rgb, 2, {4, 12}, {4, 8}, {4, 4}, {4, 0}},
    {D3DFMT_X4R4G4B4, FormatClass::Rgb, 2, {0, 0}, {4, 8}, {4, 4}, {4, 0}},
    {D3DFMT_R3G3B2, FormatClass::Rgb, 1, {0, 0}, {3, 5}, {3, 2}, {2, 0}},
    {D3DFMT_A8R3G3B2, FormatClass::Rgb, 2, {8, 8}, {3, 5}, {3, 2}, {2, 0}},
    {D3DFMT_A8, FormatClass::Alpha, 1, {8, 0}, {0, 0}, {0, 0}, {0, 0}},
    {D3DFMT_L8, FormatClass::Luminance, 1, {0, 0}, {8, 0}, {0, 0}, {0, 0}},
    {D3DFMT_A8L8, FormatClass::Luminance, 2, {8, 8}, {8, 0}, {0, 0}, {0, 0}},
    {D3DFMT_A4L4, FormatClass::Luminance, 1, {4, 4}, {4, 0}, {0, 0}, {0, 0}},
    {D3DFMT_DXT1, FormatClass::Block, 8, {}, {}, {}, {}},
    {D3DFMT_DXT2, FormatClass::Block, 16, {}, {}, {}, {}},
    {D3DFMT_DXT3, FormatClass::Block, 16, {}, {}, {}, {}},
    {D3DFMT_DXT4, FormatClass::Block, 16, {}, {}, {}, {}},
    {D3DFMT_DXT5, FormatClass::Block, 16, {}, {}, {}, {}},
    {D3DFMT_D16, FormatClass::Depth, 2, {}, {}, {}, {}},
    {D3DFMT_D16_LOCKABLE, FormatClass::Depth, 2, {}, {}, {}, {}},
    {D3DFMT_D32, FormatClass::Depth, 4, {}, {}, {}, {}},
};

// Formats the rasteriser samples; the default device reports exactly these.
constexpr D3DFORMAT kSampled[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                  D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                                  D3DFMT_X4R4G4B4, D3DFMT_A8,       D3DFMT_L8,
                                  D3DFMT_A8L8,     D3DFMT_A4L4};

// Widens an n-bit channel to 8 bits by bit replication, so full scale stays full scale.
inline uint32_t Expand(uint32_t pixel, Channel c, uint32_t missing) {
  // An absent channel takes the caller's default: DecodeRow passes 255 for alpha and 0 for colour.
  if (c.bits == 0) return missing;
  uint32_t v = (pixel >> c.shift) & ((1u << c.bits) - 1u);
  if (c.bits == 8) return v;
  // One-bit alpha, as in A1R5G5B5, becomes either fully transparent or fully opaque.
  if (c.bits == 1) return v ? 255u : 0u;
  uint32_t out = v << (8 - c.bits);
  // Each pass copies the top bits down into the low bits. For example, 5-bit 31 gives 248 then
  // 255, 5-bit 16 gives 128 then 132, and 4-bit 0xA gives 0xAA.
  for (int have = c.bits; have < 8; have += c.bits) out |= out >> c.bits;
  return out & 0xffu;
}

}  // namespace

// A linear search; null means the format is not in the table.
const PixelFormatInfo* FindFormat(D3DFORMAT format) {
  for (const auto& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

bool IsSampledFormat(D3DFORMAT format) {
  for (D3DFORMAT f : kSampled)
    if (f == format) return true;
  return false;
}

// Block formats count 4-pixel-wide blocks: DXT1 at width 10 is 3 blocks of 8 bytes, giving 24.
// R8G8B8 at width 5 is 15 bytes, padded to 16. Returns 0 instead of a pitch above 0x7fffffff.
uint32_t RowPitch(const PixelFormatInfo& info, uint32_t width) {
  uint64_t pitch = info.cls == FormatClass::Block ? uint64_t((width + 3) / 4) * info.bytes
                                                  : uint64_t(width) * info.bytes;
  // Rows start on 4-byte boundaries, as the hardware runtimes lay them out.
  pitch = (pitch + 3) & ~uint64_t(3);
  return pitch > 0x7fffffffu ? 0 : uint32_t(pitch);
}

// Block formats count rows of blocks: DXT5 at 10 x 10 is 48 bytes times 3 rows, giving 144. An
// overflowing pitch gives 0, and so does an oversize total.
uint64_t SurfaceBytes(const PixelFormatInfo& info, uint32_t width, uint32_t height) {
  uint64_t rows = info.cls == FormatClass::Block ? (uint64_t(height) + 3) / 4 : height;
  uint64_t total = uint64_t(RowPitch(info, width)) * rows;
  return total > 0x7fffffffu ? 0 : total;
}

void DecodeRow(const PixelFormatInfo& info, const uint8_t* src, uint32_t* dst, uint32_t count) {
  if (info.format == D3DFMT_A8R8G8B8) {
    // On a little-endian machine the raw bytes already match the words the loop would build.
    std::memcpy(dst, src, size_t(count) * 4);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t p = 0;
    const uint8_t* s = src + size_t(i) * info.bytes;
    // Assembles the pixel in little-endian order. For example, R5G6B5 bytes 0x1F, 0xF8 give
    // 0xF81F, which is red 31, green 0 and blue 31, and decodes to 0xFFFF00FF.
    for (int k = 0; k < info.bytes; ++k) p |= uint32_t(s[k]) << (8 * k);
    uint32_t a = Expand(p, info.a, 255);
    uint32_t r, g, b;
    if (info.cls == FormatClass::Luminance) {
      r = g = b = Expand(p, info.r, 0);
    } else if (info.cls == FormatClass::Alpha) {
      // A8 carries no colour, so its texels decode to black with their own alpha.
      r = g = b = 0;
    } else {
      r = Expand(p, info.r, 0);
      g = Expand(p, info.g, 0);
      b = Expand(p, info.b, 0);
    }
    dst[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

}  // namespace zd3d8

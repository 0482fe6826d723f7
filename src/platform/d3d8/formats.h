// Pixel formats of the Direct3D 8 stand-in as data: one table of channel layouts that the
// resources (sizes, pitches), the sampler (conversion to A8R8G8B8) and CheckDeviceFormat read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8.h"

namespace zd3d8 {

enum class FormatClass : uint8_t { Rgb, Luminance, Alpha, Block, Depth };

struct Channel {
  uint8_t bits;
  uint8_t shift;
};

struct PixelFormatInfo {
  D3DFORMAT format;
  FormatClass cls;
  uint8_t bytes;       // per pixel; per 4 x 4 block for block formats
  Channel a, r, g, b;  // luminance formats keep L in r
};

// Table entry of a format, or null when the stand-in does not store it.
const PixelFormatInfo* FindFormat(D3DFORMAT format);

// Bytes of one row of `width` pixels (of blocks of 4 rows for block formats), and of a
// whole surface; zero when the size does not fit 32 bits.
uint32_t RowPitch(const PixelFormatInfo& info, uint32_t width);
uint64_t SurfaceBytes(const PixelFormatInfo& info, uint32_t width, uint32_t height);

// Converts a row of pixels to A8R8G8B8 (missing alpha reads as opaque). Not for block or
// depth formats.
void DecodeRow(const PixelFormatInfo& info, const uint8_t* src, uint32_t* dst, uint32_t count);

// The formats the rasteriser samples from textures.
bool IsSampledFormat(D3DFORMAT format);

}  // namespace zd3d8

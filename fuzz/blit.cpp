// Fuzz target: the blit between formats of the table (and unknown ones), with sizes, region
// offsets, pitches, palettes, colour keys and filters taken from the input. Each side's buffer
// holds exactly the rows its region reaches, so a read or write past them is caught.
#include "textures/blit.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace ztex;

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v = (v << 8) | (size ? *data : 0);
      if (size) ++data, --size;
    }
    return v;
  }
};

D3DFORMAT PickFormat(Reader& r) {
  UINT count = 0;
  const PixelFormatInfo* table = PixelFormatTable(&count);
  const uint32_t pick = r.Take(1);
  if (pick >= count) return static_cast<D3DFORMAT>(pick);  // unknown formats too
  return table[pick].format;
}

// A region of up to 40 x 40 (x 2 slices) inside a surface a little larger, and its buffer.
struct Side {
  PixelRegion region;
  std::vector<BYTE> buffer;
  PALETTEENTRY palette[256];
};

void MakeSide(Reader& r, Side* side) {
  PixelRegion& g = side->region;
  g.format = PickFormat(r);
  const PixelFormatInfo& info = FindPixelFormat(g.format);
  const UINT w = r.Take(1) % 41, h = r.Take(1) % 41, d = 1 + r.Take(1) % 2;
  g.left = r.Take(1) % 5;
  g.top = r.Take(1) % 5;
  g.right = g.left + w;
  g.bottom = g.top + h;
  g.front = 0;
  g.back = d;
  const bool dxt = info.layout == PixelLayout::Dxt;
  // Surfaces of block formats come in whole blocks, pair formats in whole pairs.
  UINT surfaceW = g.right + r.Take(1) % 3, surfaceH = g.bottom;
  if (dxt) surfaceW = (surfaceW + 3) & ~3u, surfaceH = (surfaceH + 3) & ~3u;
  if (info.layout == PixelLayout::YuvPair) surfaceW = (surfaceW + 1) & ~1u;
  const UINT bytes = info.bytesPerPixel ? info.bytesPerPixel : 4;
  const UINT rowBytes = dxt ? (surfaceW / 4) * bytes : surfaceW * bytes;
  g.rowPitch = rowBytes + r.Take(1) % 8;
  const UINT rows = dxt ? surfaceH / 4 : surfaceH;
  g.slicePitch = g.rowPitch * rows;
  side->buffer.resize(static_cast<size_t>(g.slicePitch) * d + 1);
  for (BYTE& b : side->buffer) b = static_cast<BYTE>(r.Take(1));
  const uint32_t paletteSeed = r.Take(1);
  for (int i = 0; i < 256; ++i) {
    side->palette[i] = {static_cast<BYTE>(i * paletteSeed), static_cast<BYTE>(i + paletteSeed),
                        static_cast<BYTE>(i ^ paletteSeed), static_cast<BYTE>(255 - i)};
  }
  g.palette = (paletteSeed & 1) ? side->palette : nullptr;
  g.memory = side->buffer.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  const uint32_t filterBits = r.Take(1);
  static const DWORD kFilters[] = {D3DX_FILTER_NONE,
                                   D3DX_FILTER_POINT,
                                   D3DX_FILTER_LINEAR,
                                   D3DX_FILTER_TRIANGLE,
                                   D3DX_FILTER_BOX,
                                   0,
                                   7};
  DWORD filter = kFilters[filterBits % 7];
  if (filterBits & 0x08) filter |= D3DX_FILTER_DITHER;
  if (filterBits & 0x10) filter |= D3DX_FILTER_MIRROR_U;
  if (filterBits & 0x20) filter |= D3DX_FILTER_MIRROR_V;
  Side dest, source;
  MakeSide(r, &dest);
  MakeSide(r, &source);
  // Halving sizes now and then, so the box routines run too.
  if (filterBits & 0x40) {
    source.region.right = source.region.left + (dest.region.right - dest.region.left) * 2;
    source.region.bottom = source.region.top + (dest.region.bottom - dest.region.top) * 2;
    const PixelFormatInfo& info = FindPixelFormat(source.region.format);
    const bool dxt = info.layout == PixelLayout::Dxt;
    const UINT bytes = info.bytesPerPixel ? info.bytesPerPixel : 4;
    UINT surfaceW = source.region.right, surfaceH = source.region.bottom;
    if (dxt) surfaceW = (surfaceW + 3) & ~3u, surfaceH = (surfaceH + 3) & ~3u;
    if (info.layout == PixelLayout::YuvPair) surfaceW = (surfaceW + 1) & ~1u;
    source.region.rowPitch = dxt ? (surfaceW / 4) * bytes : surfaceW * bytes;
    source.region.slicePitch = source.region.rowPitch * (dxt ? surfaceH / 4 : surfaceH);
    source.region.back = dest.region.back;
    source.buffer.assign(static_cast<size_t>(source.region.slicePitch) * source.region.back + 1,
                         0x5A);
    source.region.memory = source.buffer.data();
  }
  source.region.colorKey = (filterBits & 0x80) ? r.Take(4) : 0;
  Blit(dest.region, source.region, filter);
  return 0;
}

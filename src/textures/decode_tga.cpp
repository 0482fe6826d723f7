// Targa decoder (the Truevision TGA File Format, version 2.0): colour-mapped, true-colour
// and grey images, raw or run-length encoded, in any of the four storage orders.
#include <cstring>

#include "textures/decode_cursor.h"
#include "textures/decode_formats.h"

namespace {

struct TgaHeader {
  BYTE idLength, colorMapType, imageType;
  UINT firstEntry, mapLength, entryBits;
  UINT width, height, pixelBits, descriptor;
};

struct BitsFormat {
  UINT bits;
  D3DFORMAT format;
};

// Colour-map entries and true-colour pixels share one table: TGA's little-endian layouts are
// those of these formats byte for byte.
constexpr BitsFormat kTrueColorFormats[] = {
    {15, D3DFMT_X1R5G5B5}, {16, D3DFMT_A1R5G5B5}, {24, D3DFMT_R8G8B8}, {32, D3DFMT_A8R8G8B8}};

D3DFORMAT TrueColorFormat(UINT bits) {
  for (const BitsFormat& row : kTrueColorFormats) {
    if (row.bits == bits) return row.format;
  }
  return D3DFMT_UNKNOWN;
}

D3DFORMAT PixelFormat(const TgaHeader& h) {
  switch (h.imageType & 3) {
    case 1:
      return (h.colorMapType == 1 && h.pixelBits == 8) ? D3DFMT_P8 : D3DFMT_UNKNOWN;
    case 2:
      return TrueColorFormat(h.pixelBits);
    case 3:
      return h.pixelBits == 8 ? D3DFMT_L8 : D3DFMT_UNKNOWN;
    default:
      return D3DFMT_UNKNOWN;
  }
}

BYTE Expand5(UINT c) { return static_cast<BYTE>((c << 3) | (c >> 2)); }

void ReadPaletteEntry(const BYTE* p, UINT entryBits, PALETTEENTRY* out) {
  if (entryBits == 24) {
    *out = {p[2], p[1], p[0], 255};
  } else if (entryBits == 32) {
    *out = {p[2], p[1], p[0], p[3]};
  } else {
    UINT v = LoadLe16(p);
    BYTE alpha = (entryBits == 15 || (v & 0x8000)) ? 255 : 0;
    *out = {Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31), alpha};
  }
}

// Writes `count` copies of one pixel value of B bytes, `step` bytes apart.
template <UINT B>
void Repeat(BYTE* out, ptrdiff_t step, const BYTE* value, UINT count) {
  for (UINT i = 0; i < count; ++i, out += step) std::memcpy(out, value, B);
}

using RepeatFn = void (*)(BYTE*, ptrdiff_t, const BYTE*, UINT);
constexpr RepeatFn kRepeat[5] = {nullptr, Repeat<1>, Repeat<2>, Repeat<3>, Repeat<4>};

// Fills one row of `width` pixels of b bytes. A run-length packet that would run past the end
// of the row is clipped: its extra pixels are read and dropped, so the next row still starts
// with a packet header and nothing is written outside the row.
bool ReadRow(ByteCursor* in, bool rle, BYTE* row, UINT width, UINT b, bool rightToLeft) {
  const ptrdiff_t step = rightToLeft ? -static_cast<ptrdiff_t>(b) : static_cast<ptrdiff_t>(b);
  BYTE* out = rightToLeft ? row + static_cast<size_t>(width - 1) * b : row;
  const RepeatFn repeatPixel = kRepeat[b];
  UINT x = 0;
  while (x < width) {
    UINT count = width;
    bool repeat = false;
    if (rle) {
      BYTE h;
      if (!in->ReadU8(&h)) return false;
      count = (h & 0x7F) + 1u;
      repeat = (h & 0x80) != 0;
    }
    UINT kept = count < width - x ? count : width - x;
    if (repeat) {
      const BYTE* value = in->Take(b);
      if (!value) return false;
      repeatPixel(out, step, value, kept);
      out += step * kept;
    } else {
      const BYTE* values = in->Take(static_cast<size_t>(count) * b);
      if (!values) return false;
      if (!rightToLeft) {
        std::memcpy(out, values, static_cast<size_t>(kept) * b);
        out += static_cast<size_t>(kept) * b;
      } else {
        for (UINT i = 0; i < kept; ++i, out += step) std::memcpy(out, values + i * b, b);
      }
    }
    x += kept;
  }
  return true;
}

}  // namespace

HRESULT DecodeTga(const BYTE* data, UINT size, DecodedImage* image) {
  if (size < 18) return E_FAIL;
  TgaHeader h;
  h.idLength = data[0];
  h.colorMapType = data[1];
  h.imageType = data[2];
  h.firstEntry = LoadLe16(data + 3);
  h.mapLength = LoadLe16(data + 5);
  h.entryBits = data[7];
  h.width = LoadLe16(data + 12);
  h.height = LoadLe16(data + 14);
  h.pixelBits = data[16];
  h.descriptor = data[17];

  if (h.colorMapType > 1) return E_FAIL;
  if (h.imageType & ~0x0Bu) return E_FAIL;
  if ((h.imageType & 3) == 0) return E_FAIL;
  if (h.width == 0 || h.height == 0) return E_FAIL;
  if (h.colorMapType == 1 && TrueColorFormat(h.entryBits) == D3DFMT_UNKNOWN) return E_FAIL;
  const D3DFORMAT format = PixelFormat(h);
  if (format == D3DFMT_UNKNOWN) return E_FAIL;
  const UINT b = (h.pixelBits + 7) / 8;

  ByteCursor in{data, size, 18};
  if (!in.Skip(h.idLength)) return E_FAIL;
  const size_t mapBytes = static_cast<size_t>((h.entryBits + 7) / 8) * h.mapLength;
  const BYTE* map = in.Take(mapBytes);
  if (!map) return E_FAIL;

  if (image->loadAllLevels && format == D3DFMT_P8) {
    if (h.firstEntry + h.mapLength > 256) return E_FAIL;
    HRESULT hr = AllocImagePalette(image);
    if (FAILED(hr)) return hr;
    const UINT entryBytes = (h.entryBits + 7) / 8;
    for (UINT k = 0; k < h.mapLength; ++k) {
      ReadPaletteEntry(map + k * entryBytes, h.entryBits, &image->palette[h.firstEntry + k]);
    }
  }

  image->format = format;
  image->width = h.width;
  image->height = h.height;
  image->depth = 1;
  image->rowPitch = b * h.width;
  image->slicePitch = 0;
  image->pixels = in.Here();
  if (!image->loadAllLevels) return S_OK;

  const bool rle = (h.imageType & 0x08) != 0;
  const bool topToBottom = (h.descriptor & 0x20) != 0;
  const bool rightToLeft = (h.descriptor & 0x10) != 0;
  const size_t imageBytes = static_cast<size_t>(image->rowPitch) * h.height;
  if (!rle && topToBottom && !rightToLeft) {
    if (!in.Has(imageBytes)) return E_FAIL;
    return S_OK;
  }
  // Refuse data too short to hold the image before allocating for it: a raw image needs all
  // its bytes, a run-length one at least one packet of header and value per 128 pixels.
  const size_t packetsPerRow = (h.width + 127) / 128;
  const size_t minimum = rle ? packetsPerRow * (1 + b) * h.height : imageBytes;
  if (!in.Has(minimum)) return E_FAIL;

  BYTE* buffer;
  image->pixels = nullptr;
  HRESULT hr = AllocImagePixels(image, static_cast<UINT>(imageBytes), &buffer);
  if (FAILED(hr)) return hr;
  for (UINT y = 0; y < h.height; ++y) {
    const UINT row = topToBottom ? y : h.height - 1 - y;
    if (!ReadRow(&in, rle, buffer + static_cast<size_t>(row) * image->rowPitch, h.width, b,
                 rightToLeft)) {
      return E_FAIL;
    }
  }
  return S_OK;
}

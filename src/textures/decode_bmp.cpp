// Windows bitmap decoders (BITMAPFILEHEADER / BITMAPINFOHEADER as the Win32 documentation
// lays them out): the BMP file and the bare DIB, with RGB, bit-field and run-length data.
#include <cstring>

#include "textures/decode_cursor.h"
#include "textures/decode_formats.h"

namespace {

constexpr UINT kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

struct MaskFormat {
  UINT bits;
  DWORD r, g, b, a;
  D3DFORMAT format;
};

// The only bit-field layouts that map onto a Direct3D format exactly.
constexpr MaskFormat kMaskFormats[] = {
    {16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0, D3DFMT_X1R5G5B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},
    {16, 0xF00, 0xF0, 0xF, 0, D3DFMT_X4R4G4B4},
    {16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
    {16, 0xE0, 0x1C, 0x3, 0xFF00, D3DFMT_A8R3G3B2},
    {16, 0xFF, 0xFF, 0xFF, 0xFF00, D3DFMT_A8L8},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8},
    {32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, D3DFMT_A2B10G10R10},
    {32, 0xFFFF, 0xFFFF0000, 0, 0, D3DFMT_G16R16},
};

struct BitsFormat {
  UINT bits;
  D3DFORMAT format;
  UINT bytesPerPixel;  // decoded
};

constexpr BitsFormat kRgbFormats[] = {
    {1, D3DFMT_P8, 1},        {4, D3DFMT_P8, 1},      {8, D3DFMT_P8, 1},
    {16, D3DFMT_X1R5G5B5, 2}, {24, D3DFMT_R8G8B8, 3}, {32, D3DFMT_X8R8G8B8, 4},
};

// Writes run-length data into a zeroed bottom-up buffer. Writes that fall outside the image
// (runs past the row end, moves past the top or right) are dropped; data that ends before the
// end-of-bitmap code is refused.
bool DecodeRle(ByteCursor* in, bool rle4, BYTE* buffer, UINT width, UINT height, UINT pitch) {
  size_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](BYTE value) {
    if (x < width && y < height) buffer[(height - 1 - y) * static_cast<size_t>(pitch) + x] = value;
    ++x;
  };
  for (;;) {
    BYTE first, second;
    if (!in->ReadU8(&first) || !in->ReadU8(&second)) return false;
    if (first != 0) {
      for (UINT i = 0; i < first; ++i) {
        put(rle4 ? ((i & 1) ? (second & 15) : (second >> 4)) : second);
      }
      continue;
    }
    if (second == 0) {
      x = 0;
      ++y;
    } else if (second == 1) {
      return true;
    } else if (second == 2) {
      BYTE dx, dy;
      if (!in->ReadU8(&dx) || !in->ReadU8(&dy)) return false;
      x += dx;
      y += dy;
    } else {
      const size_t bytes = rle4 ? (second + 1u) / 2 : second;
      const BYTE* literal = in->Take(bytes);
      if (!literal || !in->Skip(bytes & 1)) return false;
      for (UINT i = 0; i < second; ++i) {
        put(rle4 ? ((i & 1) ? (literal[i / 2] & 15) : (literal[i / 2] >> 4)) : literal[i]);
      }
    }
  }
}

void ExpandRow(const BYTE* src, BYTE* dst, UINT width, UINT bits, size_t rowBytes) {
  if (bits == 1) {
    for (UINT x = 0; x < width; ++x) dst[x] = (src[x / 8] >> (7 - (x & 7))) & 1;
  } else if (bits == 4) {
    for (UINT x = 0; x < width; ++x) dst[x] = (x & 1) ? (src[x / 2] & 15) : (src[x / 2] >> 4);
  } else {
    std::memcpy(dst, src, rowBytes);
  }
}

HRESULT DecodeDibAt(const BYTE* data, UINT size, uint64_t statedOffset, DecodedImage* image);

}  // namespace

constexpr char kBmpTruncated[] = "the BMP file is truncated";

HRESULT DecodeBmp(const BYTE* data, UINT size, DecodedImage* image) {
  if (size < 14 || LoadLe16(data) != 0x4D42) return E_FAIL;
  if (size < LoadLe32(data + 2)) return E_FAIL;
  // The file header's pixel-data offset counts from the start of the file.
  const uint32_t offBits = LoadLe32(data + 10);
  return DecodeDibAt(data + 14, size - 14, offBits > 14 ? offBits - 14u : 0, image);
}

HRESULT DecodeDib(const BYTE* data, UINT size, DecodedImage* image) {
  return DecodeDibAt(data, size, 0, image);
}

namespace {

// statedOffset: where a file header says the pixels begin, from the start of the DIB; 0 when
// nothing says. The pixels normally follow the colour table (or masks). A stated offset at
// or after that point is honoured when the pixels fit behind it - writers may leave a gap
// for alignment or extra header data - and ignored otherwise, as old files may carry any
// value there.
HRESULT DecodeDibAt(const BYTE* data, UINT size, uint64_t statedOffset, DecodedImage* image) {
  if (size < 40) return E_FAIL;
  const UINT biSize = LoadLe32(data);
  const int32_t biWidth = static_cast<int32_t>(LoadLe32(data + 4));
  const int32_t biHeight = static_cast<int32_t>(LoadLe32(data + 8));
  const UINT biPlanes = LoadLe16(data + 12);
  const UINT bits = LoadLe16(data + 14);
  const UINT compression = LoadLe32(data + 16);
  const UINT clrUsed = LoadLe32(data + 32);
  if (biSize < 40 || biPlanes != 1) return E_FAIL;

  const uint64_t colors = clrUsed ? clrUsed : (bits <= 8 ? (1u << bits) : 0);
  const uint64_t tableEnd = static_cast<uint64_t>(biSize) + 4 * colors;
  if (tableEnd > size) return E_FAIL;
  const bool topDown = biHeight < 0;
  const uint64_t height = topDown ? -static_cast<int64_t>(biHeight) : biHeight;
  if (biWidth <= 0 || height == 0 || height > UINT32_MAX) return E_FAIL;
  const UINT width = static_cast<UINT>(biWidth);
  if (FAILED(CheckPixelBudget("BMP", width, height))) return E_FAIL;
  if (topDown && compression != kBiRgb && compression != kBiBitfields) return E_FAIL;

  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT bytesPerPixel = 0;
  uint64_t pixelOffset = tableEnd;
  if (compression == kBiRgb || compression == kBiRle8 || compression == kBiRle4) {
    // Run-length data only makes sense at its own depth; any other pairing is malformed.
    if ((compression == kBiRle8 && bits != 8) || (compression == kBiRle4 && bits != 4)) {
      return E_FAIL;
    }
    for (const BitsFormat& row : kRgbFormats) {
      if (row.bits == bits) {
        format = row.format;
        bytesPerPixel = row.bytesPerPixel;
      }
    }
  } else if (compression == kBiBitfields) {
    DWORD r, g, b, a = 0;
    if (biSize >= 108) {
      if (size < 56) return E_FAIL;
      r = LoadLe32(data + 40);
      g = LoadLe32(data + 44);
      b = LoadLe32(data + 48);
      a = LoadLe32(data + 52);
    } else {
      if (static_cast<uint64_t>(biSize) + 12 > size) return E_FAIL;
      r = LoadLe32(data + biSize);
      g = LoadLe32(data + biSize + 4);
      b = LoadLe32(data + biSize + 8);
      pixelOffset += 12;
    }
    for (const MaskFormat& row : kMaskFormats) {
      if (row.bits == bits && row.r == r && row.g == g && row.b == b && row.a == a) {
        format = row.format;
        bytesPerPixel = bits / 8;
      }
    }
  } else {
    return E_NOTIMPL;
  }
  if (format == D3DFMT_UNKNOWN) return E_FAIL;

  uint32_t rowPitch, storedRowBytes, storedStride, imageBytes;
  const uint64_t stored = bits == 1   ? (width + 7ull) / 8
                          : bits == 4 ? (width + 1ull) / 2
                                      : static_cast<uint64_t>(width) * bits / 8;
  if (!MulSize32(width, bytesPerPixel, 1, &rowPitch) || rowPitch > UINT32_MAX - 3) return E_FAIL;
  rowPitch = (rowPitch + 3) & ~3u;
  if (stored > UINT32_MAX - 3) return E_FAIL;
  storedRowBytes = static_cast<uint32_t>(stored);
  storedStride = (storedRowBytes + 3) & ~3u;
  if (!MulSize32(rowPitch, height, 1, &imageBytes)) return E_FAIL;

  if (image->loadAllLevels && format == D3DFMT_P8) {
    HRESULT hr = AllocImagePalette(image);
    if (FAILED(hr)) return hr;
    // A colour table longer than 256 entries is still skipped whole, but only the first 256
    // can be indexed by 8-bit pixels.
    const UINT kept = colors < 256 ? static_cast<UINT>(colors) : 256;
    for (UINT i = 0; i < kept; ++i) {
      const BYTE* e = data + biSize + 4 * i;
      image->palette[i] = {e[2], e[1], e[0], 255};
    }
  }

  image->format = format;
  image->width = width;
  image->height = static_cast<UINT>(height);
  image->depth = 1;
  image->rowPitch = rowPitch;
  image->slicePitch = 0;
  if (!image->loadAllLevels) return S_OK;

  if (pixelOffset > size) return E_FAIL;
  const bool stated = statedOffset > pixelOffset && statedOffset < size;
  if (compression == kBiRle8 || compression == kBiRle4) {
    BYTE* buffer;
    HRESULT hr = AllocImagePixels(image, imageBytes, &buffer, true);
    if (FAILED(hr)) return hr;
    // Run-length data fits when it decodes to its end-of-bitmap code within the data.
    const bool rle4 = compression == kBiRle4;
    if (stated) {
      ByteCursor at{data, size, static_cast<size_t>(statedOffset)};
      if (DecodeRle(&at, rle4, buffer, width, image->height, rowPitch)) return S_OK;
      std::memset(buffer, 0, imageBytes);
    }
    ByteCursor in{data, size, static_cast<size_t>(pixelOffset)};
    if (DecodeRle(&in, rle4, buffer, width, image->height, rowPitch)) return S_OK;
    return NoteImageFault(ImageFault::Truncated, kBmpTruncated);
  }

  // The last row's padding may be missing; every pixel byte must be there.
  const uint64_t needed = static_cast<uint64_t>(storedStride) * (height - 1) + storedRowBytes;
  if (stated && size - statedOffset >= needed) pixelOffset = statedOffset;
  ByteCursor in{data, size, static_cast<size_t>(pixelOffset)};
  if (!in.Has(needed)) return NoteImageFault(ImageFault::Truncated, kBmpTruncated);
  // In place only when every row, padding included, lies in the data.
  if (topDown && bits >= 8 && in.Has(static_cast<uint64_t>(storedStride) * height)) {
    image->pixels = in.Here();
    return S_OK;
  }
  BYTE* buffer;
  HRESULT hr = AllocImagePixels(image, imageBytes, &buffer);
  if (FAILED(hr)) return hr;
  const size_t used = static_cast<size_t>(width) * bytesPerPixel;
  for (UINT i = 0; i < image->height; ++i) {
    BYTE* dst = buffer + static_cast<size_t>(topDown ? i : image->height - 1 - i) * rowPitch;
    ExpandRow(in.Here() + static_cast<size_t>(i) * storedStride, dst, width, bits, storedRowBytes);
    std::memset(dst + used, 0, rowPitch - used);  // keeps the decoded row padding defined
  }
  return S_OK;
}

}  // namespace

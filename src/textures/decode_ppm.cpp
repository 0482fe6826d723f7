// Portable pixmap decoder (netpbm's ppm format): "P3" decimal and "P6" binary samples,
// decoded to X8R8G8B8 with opaque alpha.
#include <cstring>

#include "textures/blit.h"
#include "textures/decode_cursor.h"
#include "textures/decode_formats.h"

namespace {

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space and "#" comments, then reads one decimal number that must end at white
// space, a comment or the end of the data.
bool ReadNumber(ByteCursor* in, uint32_t* value) {
  for (;;) {
    int c = in->Peek();
    if (IsSpace(c)) {
      in->Skip(1);
    } else if (c == '#') {
      while (in->Peek() != -1 && in->Peek() != '\n') in->Skip(1);
    } else {
      break;
    }
  }
  int c = in->Peek();
  if (c < '0' || c > '9') return false;
  uint64_t v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > UINT32_MAX) return false;
    in->Skip(1);
    c = in->Peek();
  }
  if (c != -1 && !IsSpace(c) && c != '#') return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

HRESULT DecodePpm(const BYTE* data, UINT size, DecodedImage* image) {
  if (size <= 1 || data[0] != 'P' || (data[1] != '3' && data[1] != '6')) return E_FAIL;
  const bool binary = data[1] == '6';
  ByteCursor in{data, size, 2};
  uint32_t width, height, maxValue;
  if (!ReadNumber(&in, &width) || !ReadNumber(&in, &height) || !ReadNumber(&in, &maxValue)) {
    return E_FAIL;
  }
  if (width == 0 || height == 0 || maxValue == 0) return E_FAIL;
  if (binary && maxValue > 255) return E_FAIL;
  if (FAILED(CheckPixelBudget("PPM", width, height))) return E_FAIL;
  uint32_t rowPitch, imageBytes;
  if (!MulSize32(width, 4, 1, &rowPitch) || !MulSize32(rowPitch, height, 1, &imageBytes)) {
    return E_FAIL;
  }
  const uint64_t samples = static_cast<uint64_t>(width) * height * 3;
  if (binary) {
    // One separator byte; a carriage return takes the byte after it along.
    BYTE separator;
    if (!in.ReadU8(&separator) || !IsSpace(separator)) return E_FAIL;
    if (separator == '\r' && !in.Skip(1)) return E_FAIL;
    // Sample bytes ending inside a pixel, or before the last pixel, are refused up front.
    if (!in.Has(samples)) return NoteImageFault(ImageFault::Truncated, "the PPM file is truncated");
  } else if (!in.Has(samples)) {
    // every decimal sample takes at least one byte
    return NoteImageFault(ImageFault::Truncated, "the PPM file is truncated");
  }

  image->format = D3DFMT_X8R8G8B8;
  image->width = width;
  image->height = height;
  image->depth = 1;
  image->rowPitch = rowPitch;
  image->slicePitch = 0;
  BYTE* buffer;
  HRESULT hr = AllocImagePixels(image, imageBytes, &buffer);
  if (FAILED(hr)) return hr;
  BYTE* out = buffer;  // a pointer of its own, which the compiler may keep in a register

  const size_t pixels = static_cast<size_t>(width) * height;
  if (binary) {
    const BYTE* src = in.Here();
    if (maxValue == 255) {
      // Rows from the bottom up: the top rows, which a conversion of the image reads first,
      // are then the ones most likely still in the cache.
      const FastRowFn row = FindRgbBytesRow();
      for (UINT y = height; y-- > 0;) {
        row(src + static_cast<size_t>(y) * width * 3, out + static_cast<size_t>(y) * rowPitch,
            width, 0, 0);
      }
    } else {
      // Samples above the maximum are clamped: scaling them would wrap past 255.
      BYTE scale[256];
      for (UINT s = 0; s < 256; ++s)
        scale[s] = static_cast<BYTE>((s > maxValue ? maxValue : s) * 255 / maxValue);
      for (size_t i = 0; i < pixels; ++i, src += 3, out += 4) {
        out[0] = scale[src[2]];
        out[1] = scale[src[1]];
        out[2] = scale[src[0]];
        out[3] = 255;
      }
    }
    return S_OK;
  }
  for (size_t i = 0; i < pixels; ++i, out += 4) {
    uint32_t rgb[3];
    for (uint32_t& s : rgb) {
      if (!ReadNumber(&in, &s)) return E_FAIL;
      if (s > maxValue) s = maxValue;
      s = static_cast<uint32_t>(static_cast<uint64_t>(s) * 255 / maxValue);
    }
    out[0] = static_cast<BYTE>(rgb[2]);
    out[1] = static_cast<BYTE>(rgb[1]);
    out[2] = static_cast<BYTE>(rgb[0]);
    out[3] = 255;
  }
  return S_OK;
}

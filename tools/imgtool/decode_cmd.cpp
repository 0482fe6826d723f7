// imgtool decode: the top level of an image converted to A8R8G8B8 by the library's blit with
// filter NONE, written as a PAM file (RGB_ALPHA, rows top to bottom). The file is let go once
// decoded when the image no longer points into it, and rows are converted and written a band
// at a time, so the decoded image is the only whole copy held.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "textures/blit.h"
#include "textures/d3dx8tex.h"
#include "textures/image.h"

namespace {

// Rows converted at a time: a multiple of 4, so a band of a block format is whole blocks.
constexpr UINT kBandRows = 16;

// Rows top to bottom of the band starting at row `top`, as A8R8G8B8 through the blit.
HRESULT ConvertBand(const DecodedImage& image, UINT top, UINT rows, BYTE* out) {
  PixelRegion source;
  source.format = image.format;
  source.memory = const_cast<BYTE*>(image.pixels);
  source.rowPitch = image.rowPitch;
  source.slicePitch = image.slicePitch;
  source.top = top;
  source.right = image.width;
  source.bottom = top + rows;
  source.palette = image.palette;
  PixelRegion dest;
  dest.format = D3DFMT_A8R8G8B8;
  dest.memory = out;
  dest.rowPitch = image.width * 4;
  dest.right = image.width;
  dest.bottom = rows;
  return Blit(dest, source, D3DX_FILTER_NONE);
}

// 0: written; 1: the file failed (message given); 2: no conversion from the pixel format.
int WritePam(const char* path, const DecodedImage& image) {
  std::vector<BYTE> band(static_cast<size_t>(image.width) * 4 * kBandRows);
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::fprintf(stderr, "imgtool: cannot create %s\n", path);
    return 1;
  }
  std::fprintf(file, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
               image.width, image.height);
  bool ok = true;
  int status = 0;
  for (UINT top = 0; top < image.height && ok; top += kBandRows) {
    const UINT rows = std::min(kBandRows, image.height - top);
    if (FAILED(ConvertBand(image, top, rows, band.data()))) {
      status = 2;
      break;
    }
    const size_t bytes = static_cast<size_t>(image.width) * 4 * rows;
    for (size_t i = 0; i < bytes; i += 4) std::swap(band[i], band[i + 2]);  // BGRA to RGBA
    ok = std::fwrite(band.data(), 1, bytes, file) == bytes;
  }
  if (std::fclose(file) != 0 || !ok) {
    std::fprintf(stderr, "imgtool: cannot write %s\n", path);
    return 1;
  }
  if (status != 0) std::remove(path);
  return status;
}

}  // namespace

int ImgtoolDecode(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: imgtool decode FILE OUT.pam\n");
    return 2;
  }
  std::vector<BYTE> data;
  if (!ReadWholeFile(argv[0], &data)) return 1;
  DecodedImage image;
  if (DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), nullptr, true) != S_OK) {
    std::fprintf(stderr, "imgtool: %s: %s\n", argv[0], ZgfxLastImageFailure());
    return 1;
  }
  // Some decoders leave the pixels (or a palette) in the file's bytes.
  if (image.ownsPixels && (!image.palette || image.ownsPalette)) std::vector<BYTE>().swap(data);
  const int status = WritePam(argv[1], image);
  if (status == 2) {
    std::fprintf(stderr, "imgtool: %s: no conversion from its pixel format\n", argv[0]);
  }
  return status == 0 ? 0 : 1;
}

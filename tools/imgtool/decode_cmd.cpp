// imgtool decode: the top level of an image converted to A8R8G8B8 by the library's blit with
// filter NONE, written as a PAM file (RGB_ALPHA, rows top to bottom).
#include <cstdio>
#include <vector>

#include "commands.h"
#include "textures/blit.h"
#include "textures/image.h"

using namespace ztex;

namespace {

// The top level as A8R8G8B8 rows of width * 4 bytes, through the blit with filter NONE.
HRESULT ConvertTopLevel(const DecodedImage& image, std::vector<BYTE>* out) {
  out->assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  PixelRegion source;
  source.format = image.format;
  source.memory = const_cast<BYTE*>(image.pixels);
  source.rowPitch = image.rowPitch;
  source.slicePitch = image.slicePitch;
  source.right = image.width;
  source.bottom = image.height;
  source.palette = image.palette;
  PixelRegion dest;
  dest.format = D3DFMT_A8R8G8B8;
  dest.memory = out->data();
  dest.rowPitch = image.width * 4;
  dest.right = image.width;
  dest.bottom = image.height;
  return Blit(dest, source, D3DX_FILTER_NONE);
}

bool WritePam(const char* path, UINT width, UINT height, const std::vector<BYTE>& argb) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::fprintf(stderr, "imgtool: cannot create %s\n", path);
    return false;
  }
  std::fprintf(file, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
               width, height);
  std::vector<BYTE> rgba(argb.size());
  for (size_t i = 0; i < argb.size(); i += 4) {
    rgba[i] = argb[i + 2];
    rgba[i + 1] = argb[i + 1];
    rgba[i + 2] = argb[i];
    rgba[i + 3] = argb[i + 3];
  }
  const bool ok = std::fwrite(rgba.data(), 1, rgba.size(), file) == rgba.size();
  if (std::fclose(file) != 0 || !ok) {
    std::fprintf(stderr, "imgtool: cannot write %s\n", path);
    return false;
  }
  return true;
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
  if (data.empty() || data.size() > UINT32_MAX ||
      DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), nullptr, true) != S_OK) {
    std::fprintf(stderr, "imgtool: %s: not an image any decoder accepts\n", argv[0]);
    return 1;
  }
  std::vector<BYTE> argb;
  if (FAILED(ConvertTopLevel(image, &argb))) {
    std::fprintf(stderr, "imgtool: %s: no conversion from its pixel format\n", argv[0]);
    return 1;
  }
  return WritePam(argv[1], image.width, image.height, argb) ? 0 : 1;
}

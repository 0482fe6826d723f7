// Fuzz target: image detection over every decoder, header-only and in full, reading every
// byte each decoded level claims so that a level reaching past its data or buffer is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "textures/image.h"

namespace {

bool IsBlockFormat(D3DFORMAT format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
         format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

unsigned Touch(const DecodedImage& level) {
  const UINT rows = IsBlockFormat(level.format) ? (level.height + 3) / 4 : level.height;
  const UINT slices = level.depth ? level.depth : 1;
  const size_t slicePitch =
      level.slicePitch ? level.slicePitch : static_cast<size_t>(rows) * level.rowPitch;
  unsigned sum = 0;
  for (UINT z = 0; z < slices; ++z) {
    for (UINT y = 0; y < rows; ++y) {
      const BYTE* row = level.pixels + z * slicePitch + static_cast<size_t>(y) * level.rowPitch;
      for (UINT x = 0; x < level.rowPitch; ++x) sum += row[x];
    }
  }
  if (level.palette) {
    for (int i = 0; i < 256; ++i) sum += level.palette[i].peFlags;
  }
  return sum;
}

}  // namespace

// The library's pixel budget, lowered for fuzzing (a run may set its own in the
// environment): every image within it is decoded in full, and claims above it exercise the
// refusal, so each input costs at most 16 MB of pixels.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ZARVEK_MAX_IMAGE_PIXELS", "4194304", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  D3DXIMAGE_INFO info;
  {
    DecodedImage header;
    if (DecodeImage(&header, data, static_cast<UINT>(size), &info, false) != S_OK) return 0;
  }
  // Within the budget every image is decoded in full: a header the budget let through must
  // not reach past it.
  if (static_cast<uint64_t>(info.Width) * info.Height * info.Depth > ImagePixelBudget()) {
    __builtin_trap();
  }
  DecodedImage image;
  if (DecodeImage(&image, data, static_cast<UINT>(size), &info, true) != S_OK) return 0;
  volatile unsigned sink = 0;
  for (const DecodedImage* face = &image; face; face = face->nextFace) {
    for (const DecodedImage* level = face; level; level = level->nextLevel)
      sink = sink + Touch(*level);
  }
  (void)sink;
  return 0;
}

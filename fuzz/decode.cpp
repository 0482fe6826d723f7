// Fuzz target: image detection over every decoder, header-only and in full, reading every
// byte each decoded level claims so that a level reaching past its data or buffer is caught.
#include <cstddef>
#include <cstdint>

#include "textures/image.h"

using namespace ztex;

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  D3DXIMAGE_INFO info;
  {
    DecodedImage header;
    if (DecodeImage(&header, data, static_cast<UINT>(size), &info, false) != S_OK) return 0;
  }
  // Run-length and compressed files can claim huge images in a few bytes; decoding them in
  // full only tests the allocator, so the full decode is kept to images of modest size.
  if (static_cast<uint64_t>(info.Width) * info.Height * info.Depth > (1u << 22)) return 0;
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

// Pixel codecs: each side of a transfer reads its rows into floating-point colours and writes
// them back, with the format's layout, the palette, the dither table and the colour key.
#pragma once

#include <vector>

#include "platform/d3d8/d3d8.h"
#include "textures/d3dx8tex.h"
#include "textures/pixel_format.h"

namespace ztex {

// The intermediate pixel: laid out like D3DXCOLOR. Unsigned channels lie in 0 to 1, signed
// bump channels in -1 to 1.
struct Colour {
  float r, g, b, a;
};

inline bool operator==(const Colour& x, const Colour& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// One side of a transfer: a region of pixels in memory.
struct PixelRegion {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  void* memory = nullptr;  // first byte of the surface or image (row 0, column 0, slice 0)
  UINT rowPitch = 0;       // for DXT formats: bytes from one row of 4 x 4 blocks to the next
  UINT slicePitch = 0;
  UINT left = 0, top = 0, right = 0, bottom = 0, front = 0, back = 1;
  const PALETTEENTRY* palette = nullptr;  // 256 entries, or null
  D3DCOLOR colorKey = 0;                  // source only; 0 means no key
};

// The offsets added before truncation: 0.5 everywhere (round half up), or the ordered 4 x 4
// pattern.
using DitherTable = float[4][4];
extern const DitherTable kPlainDither;
extern const DitherTable kOrderedDither;

struct PixelCodec;
using DecodeRowFn = void (*)(const PixelCodec& codec, UINT y, UINT z, Colour* out);
using EncodeRowFn = void (*)(PixelCodec& codec, UINT y, UINT z, const Colour* in);

struct PixelCodec {
  const PixelFormatInfo* info = nullptr;
  BYTE* base = nullptr;  // the region's first pixel (first block or pair for DXT and YUV)
  UINT rowPitch = 0, slicePitch = 0;
  UINT width = 0, height = 0, depth = 0;
  UINT subX = 0, subY = 0;  // the region's offset inside its first block or pixel pair
  UINT bytesPerRow = 0;
  bool keyActive = false;
  Colour key = {};              // quantised to what matching pixels decode to
  std::vector<Colour> palette;  // 256 entries for palette formats
  const DitherTable* dither = &kPlainDither;
  uint8_t signedMask = 0;  // bit 0 r, 1 g, 2 b, 3 a: channels held in -1 to 1
  DecodeRowFn decodeRow = nullptr;
  EncodeRowFn encodeRow = nullptr;
  // Whole 4 x 4 blocks or pixel pairs are decoded and encoded together: the rows of the
  // current block row live here while they are read or written.
  mutable std::vector<Colour> blockRows;
  mutable int blockRowCached = -1;
  bool blockDirty = false;
};

// Builds the codec for a region; E_FAIL when the format has no codec.
HRESULT MakeCodec(const PixelRegion& region, bool ordered, PixelCodec* codec);

// Decodes row y of slice z into codec.width colours, keying out the colour key.
void DecodeRow(const PixelCodec& codec, UINT y, UINT z, Colour* out);
// Encodes codec.width colours into row y of slice z.
void EncodeRow(PixelCodec& codec, UINT y, UINT z, const Colour* in);
// Writes back a block row still held (DXT, YUV); a no-op for other formats.
void FlushCodec(PixelCodec& codec);

// Maps channels between signed and unsigned ranges where the two codecs differ.
void ConvertChannelClass(uint8_t fromMask, uint8_t toMask, Colour* row, UINT count);

// Luminance as the codecs weigh it.
inline float Luminance(const Colour& c) { return 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b; }

// Block and pair codecs (codec_block.cpp).
void DecodeDxtRow(const PixelCodec& codec, UINT y, UINT z, Colour* out);
void EncodeDxtRow(PixelCodec& codec, UINT y, UINT z, const Colour* in);
void DecodeYuvRow(const PixelCodec& codec, UINT y, UINT z, Colour* out);
void EncodeYuvRow(PixelCodec& codec, UINT y, UINT z, const Colour* in);
void FlushBlockCodec(PixelCodec& codec);

}  // namespace ztex

// The seven file decoders behind image detection, and the helpers they share. Each decoder
// fills an image whose fileFormat, resourceType and loadAllLevels the detection step has set;
// on failure it frees nothing, the detection step clears what it left.
#pragma once

#include "textures/image.h"

namespace ztex {

HRESULT DecodeBmp(const BYTE* data, UINT size, DecodedImage* image);
HRESULT DecodeDib(const BYTE* data, UINT size, DecodedImage* image);
HRESULT DecodePpm(const BYTE* data, UINT size, DecodedImage* image);
HRESULT DecodeDds(const BYTE* data, UINT size, DecodedImage* image);
HRESULT DecodeJpeg(const BYTE* data, UINT size, DecodedImage* image);
HRESULT DecodePng(const BYTE* data, UINT size, DecodedImage* image);
HRESULT DecodeTga(const BYTE* data, UINT size, DecodedImage* image);

// Gives the image an owned pixel buffer of `bytes` (zeroed when asked); E_OUTOFMEMORY when
// it cannot be had. The caller has already checked the size arithmetic.
HRESULT AllocImagePixels(DecodedImage* image, UINT bytes, BYTE** out, bool zeroed = false);

// Gives the image an owned 256-entry palette with every byte 255.
HRESULT AllocImagePalette(DecodedImage* image);

}  // namespace ztex

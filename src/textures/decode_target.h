// Decoding straight into the caller's rows: a caller that already holds the destination of
// the top level (a locked texture level) offers it, and a decoder that supports it writes
// its rows there instead of into a buffer of its own, when the image turns out to have
// exactly the offered format and size. The image then points at those rows, unowned, with
// their pitch; otherwise the offer is ignored and the image owns its pixels as usual.
#pragma once

#include "textures/decode_cursor.h"
#include "textures/decode_formats.h"

struct DecodeTarget {
  BYTE* rows;
  UINT pitch;
  D3DFORMAT format;
  UINT width, height;
};

// The top level's rows for an image of this format and size with rows of rowBytes: the
// offered ones when they fit, else an owned buffer of rowBytes x height. Sets pixels and
// rowPitch.
inline HRESULT TakeImageRows(DecodedImage* image, D3DFORMAT format, UINT width, UINT height,
                             UINT rowBytes, BYTE** out) {
  const DecodeTarget* t = image->target;
  if (t && t->rows && t->format == format && t->width == width && t->height == height &&
      t->pitch >= rowBytes) {
    image->pixels = t->rows;
    image->ownsPixels = false;
    image->rowPitch = t->pitch;
    *out = t->rows;
    return S_OK;
  }
  uint32_t bytes;
  if (!MulSize32(rowBytes, height, 1, &bytes)) return E_FAIL;
  image->rowPitch = rowBytes;
  return AllocImagePixels(image, bytes, out);
}

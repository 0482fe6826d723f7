// Decoding straight into the caller's rows: a caller that can provide the destination of the
// top level (a locked texture level) offers it, and a decoder that supports it asks for rows
// once it knows the image's format and size, then writes its rows there instead of into a
// buffer of its own. The image then points at those rows, unowned, with their pitch; when the
// caller declines, the image owns its pixels as usual.
#pragma once

#include "textures/decode_cursor.h"
#include "textures/decode_formats.h"

namespace ztex {

struct DecodeTarget {
  // Rows for a top level of this format and size (rows of rowBytes at least) and their
  // pitch, or null to decline. Asked at most once per decoder attempt.
  BYTE* (*offer)(void* context, D3DFORMAT format, UINT width, UINT height, UINT rowBytes,
                 UINT* pitch);
  void* context;
};

// The top level's rows for an image of this format and size with rows of rowBytes: the
// caller's when it offers some, else an owned buffer of rowBytes x height. Sets pixels and
// rowPitch.
inline HRESULT TakeImageRows(DecodedImage* image, D3DFORMAT format, UINT width, UINT height,
                             UINT rowBytes, BYTE** out) {
  if (const DecodeTarget* t = image->target) {
    UINT pitch = 0;
    BYTE* rows = t->offer(t->context, format, width, height, rowBytes, &pitch);
    if (rows && pitch >= rowBytes) {
      image->pixels = rows;
      image->ownsPixels = false;
      image->rowPitch = pitch;
      *out = rows;
      return S_OK;
    }
  }
  uint32_t bytes;
  if (!MulSize32(rowBytes, height, 1, &bytes)) return E_FAIL;
  image->rowPitch = rowBytes;
  return AllocImagePixels(image, bytes, out);
}

}  // namespace ztex

// Test support for the pixel tests: a whole-image region over memory the test owns.
#pragma once

#include "textures/codec.h"

inline ztex::PixelRegion Region(D3DFORMAT format, void* memory, UINT pitch, UINT width,
                                UINT height) {
  ztex::PixelRegion r;
  r.format = format;
  r.memory = memory;
  r.rowPitch = pitch;
  r.right = width;
  r.bottom = height;
  return r;
}

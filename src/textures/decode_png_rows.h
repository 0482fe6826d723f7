// Row shuffle of the PNG decoder: the library's 8-bit colour rows with alpha (red, green, blue,
// alpha) into the blue, green, red, alpha order of A8R8G8B8 pixels, the bytes the library's own
// order swap gives. Rows without alpha take the blit's row for red, green, blue bytes, which
// adds the 255 filler the library's own filler would.
#pragma once

#include "textures/blit.h"

namespace ztex {

// The shuffle in plain code and in SSSE3; both give the same bytes. As rows of the blit, they
// take and ignore a row and slice number.
struct PngRowVariants {
  FastRowFn plain, ssse3;
};

// 4 bytes a pixel in and out: blue, green, red, alpha.
extern const PngRowVariants kPngRgbaToBgra;

// The variant this processor runs.
FastRowFn ChoosePngRow(const PngRowVariants& variants);

}  // namespace ztex

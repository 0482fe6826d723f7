// Row shuffles of the PNG decoder: the library's 8-bit colour rows (red, green, blue and maybe
// alpha) into the blue, green, red order of X8R8G8B8 and A8R8G8B8 pixels, the bytes the
// library's own order swap and 255 filler give.
#pragma once

#include "platform/win32/win32.h"

using PngRowFn = void (*)(const BYTE* source, BYTE* dest, UINT width);

// Each shuffle in plain code and in SSSE3; both give the same bytes.
struct PngRowVariants {
  PngRowFn plain, ssse3;
};

// 3 bytes a pixel in, 4 out: blue, green, red, 255.
extern const PngRowVariants kPngRgbToBgrx;
// 4 bytes a pixel in and out: blue, green, red, alpha.
extern const PngRowVariants kPngRgbaToBgra;

// The variant this processor runs.
PngRowFn ChoosePngRow(const PngRowVariants& variants);

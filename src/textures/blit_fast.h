// Private to the direct row conversions: the SSE2 rows and the wider variants share the
// dither biases and fall back to each other for the pixels left over.
#pragma once

#include "textures/blit.h"

namespace ztex {

// Rows by number.
enum FastRowKind : int {
  kRowRgb24ToXrgb,       // R8G8B8 to X8R8G8B8
  kRowRgb24ToArgb,       // R8G8B8 to A8R8G8B8
  kRowArgbTo565,         // A8R8G8B8 (or X8R8G8B8) to R5G6B5
  kRowArgbTo565Ordered,  // the same with the ordered dither
  kRowXrgbToArgb,        // X8R8G8B8 to A8R8G8B8
  kRowArgbToXrgb,        // A8R8G8B8 to X8R8G8B8
  kRowRgbBytesToXrgb,    // bytes red, green, blue to X8R8G8B8 with the top byte 255
  kFastRowKinds
};

FastRowFn BaselineFastRow(int which);
// The SSSE3 or AVX2 variant of a row where the processor has the instructions, else null.
FastRowFn WideFastRow(int which);
// The AVX-512 variant of a row where the processor has the instructions, else null.
FastRowFn Avx512FastRow(int which);

// The additive terms of the R5G6B5 scaling for 16-bit lanes 0-31 of row y in slice z: five
// for the 5-bit channels, six for the 6-bit one (lane i is dither column (i + z) mod 4).
struct Biases565 {
  alignas(64) uint16_t five[32];
  alignas(64) uint16_t six[32];
};
const Biases565& RowBiases565(bool ordered, UINT y, UINT z);

}  // namespace ztex

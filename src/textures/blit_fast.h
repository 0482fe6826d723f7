// Private to the direct row conversions: the SSE2 rows and the wider variants share the
// dither biases and fall back to each other for the pixels left over.
#pragma once

#include "textures/blit.h"

// Rows by number: 0 R8G8B8 to X8R8G8B8, 1 R8G8B8 to A8R8G8B8, 2 A8R8G8B8 (or X8R8G8B8) to
// R5G6B5, 3 the same with the ordered dither.
FastRowFn BaselineFastRow(int which);
// The wider variant of a row where the processor has the instructions, else null.
FastRowFn WideFastRow(int which);

// The additive terms of the R5G6B5 scaling for lanes 0-15 of row y in slice z: five for the
// 5-bit channels, six for the 6-bit one (lane i is dither column (i + z) mod 4).
void RowBiases565(bool ordered, UINT y, UINT z, uint16_t five[16], uint16_t six[16]);

// Private to the Targa decoder: run-length rows stored left to right, expanded with whole
// vector moves. The SSE2 baseline lives in decode_tga.cpp, the AVX-512 variant in
// decode_tga_avx512.cpp; both give exactly what the packet-by-packet reader gives.
#pragma once

#include "textures/blit.h"
#include "textures/decode_cursor.h"

namespace ztex {

// An expander may write up to kTgaWriteSlack bytes past the last pixel of its row (the
// caller keeps those bytes aside and puts them back) and read up to kTgaReadSlack bytes from
// a packet header on, so it takes packets only while that much data is left.
constexpr size_t kTgaWriteSlack = 192;
constexpr size_t kTgaReadSlack = 1 + 128 * 4 + 64;

// Expands packets into a row of `width` pixels from its start and returns the pixels
// written; the cursor is left past the packets taken. It stops early, for the exact reader
// to finish the row, at a packet that runs past the row end (the rest of such a packet
// belongs to the next row) and when fewer than kTgaReadSlack bytes are left.
using TgaExpandFn = UINT (*)(ByteCursor* in, BYTE* row, UINT width);

// The expander for pixels of b bytes (1 to 4): the widest that the processor has and the
// platform's cap (zplatform::CapIsa) allows, SSE2 at the least.
TgaExpandFn FindTgaExpand(UINT b);
// The AVX-512 expander, or null when the processor lacks the instructions.
TgaExpandFn TgaExpandAvx512(UINT b);

}  // namespace ztex

// The blit: moves a region of pixels into a region of another size and format through the
// codecs, choosing the first method that applies (same, copy, none, point, box, triangle).
#pragma once

#include "textures/codec.h"

namespace ztex {

// Checks the filter, builds both codecs and runs the first method that applies. Returns S_OK,
// D3DERR_INVALIDCALL for a bad filter, E_OUTOFMEMORY, or E_FAIL when a format has no codec or
// no method applies.
HRESULT Blit(const PixelRegion& dest, const PixelRegion& source, DWORD filter);

// Whether Blit accepts the filter value.
bool IsValidFilter(DWORD filter);

// Per-axis triangle filter taps: where source pixel i spreads and with what weight.
struct FilterTap {
  UINT dest;
  float weight;
};
void TriangleTaps(UINT sourceSize, UINT destSize, bool mirror,
                  std::vector<std::vector<FilterTap>>* taps);

// Integer 2:1 box reduction of one destination row of `width` pixels from two source rows of
// the same format (blit_box.cpp): each channel (sum of four + 2) / 4. FindBoxRow gives null
// for a format without an integer routine, and the SIMD variant where the processor allows.
using BoxRowFn = void (*)(const BYTE* row0, const BYTE* row1, BYTE* out, UINT width);
BoxRowFn FindBoxRow(D3DFORMAT format);
// The plain routine, the reference the SIMD variants must match.
BoxRowFn PlainBoxRow(D3DFORMAT format);
// For the same formats, once one side has reached 1: the two pixels at p0 and p1 averaged
// per channel, (a + b + 1) / 2, the rounding the 2 x 2 routines give.
void BoxPair(const PixelFormatInfo& format, const BYTE* p0, const BYTE* p1, BYTE* out);
// SIMD variants (blit_box_sse2.cpp), chosen when the processor query allows them.
void BoxRowArgbSse2(const BYTE* row0, const BYTE* row1, BYTE* out, UINT width);
void BoxRowXrgbSse2(const BYTE* row0, const BYTE* row1, BYTE* out, UINT width);

// Direct conversions of whole rows for common format pairs (blit_fast.cpp), giving exactly
// what decoding to colours and encoding would give. Null when the pair has none. The widest
// variant the platform's instruction-set query allows is given (SSE2 at the least; the SSSE3
// and AVX2 rows, then the AVX-512 BW and VBMI rows); zplatform::CapIsa caps it.
using FastRowFn = void (*)(const BYTE* source, BYTE* dest, UINT width, UINT y, UINT z);
FastRowFn FindFastRow(D3DFORMAT source, D3DFORMAT dest, bool ordered);
// Pixels stored as bytes red, green, blue (the PPM order) to X8R8G8B8 with the top byte
// 255, for decoders; y and z are unused.
FastRowFn FindRgbBytesRow();

}  // namespace ztex

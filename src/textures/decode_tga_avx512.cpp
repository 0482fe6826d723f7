// The AVX-512 expander of run-length Targa rows (BW, checked at run time): runs tiled with
// three 64-byte vectors made by byte shuffles of the pixel value, raw packets moved 64 bytes
// at a time, the first 128 without a loop test (most raw packets are shorter). It writes and
// reads within the slack decode_tga_wide.h allows and gives exactly what the baseline gives.
#include <immintrin.h>

#include "platform/win32/cpu.h"
#include "textures/decode_tga_wide.h"

namespace ztex {

namespace {

// Shuffle indices: byte j of vector k of a run is byte (64k + j) mod B of the pixel value,
// which every 16-byte lane holds from its start.
struct RunIndex {
  alignas(64) BYTE v[3][64];
};

constexpr RunIndex MakeRunIndex(UINT b) {
  RunIndex index{};
  for (UINT k = 0; k < 3; ++k) {
    for (UINT j = 0; j < 64; ++j) index.v[k][j] = static_cast<BYTE>((64 * k + j) % b);
  }
  return index;
}

constexpr RunIndex kRunIndex[5] = {MakeRunIndex(1), MakeRunIndex(1), MakeRunIndex(2),
                                   MakeRunIndex(3), MakeRunIndex(4)};

template <UINT B>
__attribute__((target("avx512f,avx512bw"))) UINT ExpandRowAvx512(ByteCursor* in, BYTE* row,
                                                                 UINT width) {
  const __m512i index0 = _mm512_load_si512(kRunIndex[B].v[0]);
  const __m512i index1 = _mm512_load_si512(kRunIndex[B].v[1]);
  const __m512i index2 = _mm512_load_si512(kRunIndex[B].v[2]);
  const BYTE* p = in->Here();
  const BYTE* const end = in->data + in->size;
  UINT x = 0;
  while (x < width && static_cast<size_t>(end - p) >= kTgaReadSlack) {
    const UINT h = p[0];
    const UINT left = width - x;
    BYTE* out = row + static_cast<size_t>(x) * B;
    if ((h & 0x7F) + 1 > left) break;  // runs on into the next row: left to the exact reader
    if (h & 0x80) {
      const UINT kept = h - 127;
      const size_t bytes = static_cast<size_t>(kept) * B;
      const __m512i value = _mm512_maskz_broadcast_i32x4(
          0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)));
      const __m512i v0 = _mm512_shuffle_epi8(value, index0);
      const __m512i v1 = _mm512_shuffle_epi8(value, index1);
      const __m512i v2 = _mm512_shuffle_epi8(value, index2);
      p += 1 + B;
      size_t o = 0;
      do {
        _mm512_storeu_si512(out + o, v0);
        _mm512_storeu_si512(out + o + 64, v1);
        _mm512_storeu_si512(out + o + 128, v2);
        o += 192;
      } while (o < bytes);
      x += kept;
    } else {
      const UINT kept = h + 1;
      const size_t bytes = static_cast<size_t>(kept) * B;
      const BYTE* src = p + 1;
      p += static_cast<size_t>(h) * B + (B + 1);
      _mm512_storeu_si512(out, _mm512_loadu_si512(src));
      _mm512_storeu_si512(out + 64, _mm512_loadu_si512(src + 64));
      for (size_t o = 128; o < bytes; o += 64) {
        _mm512_storeu_si512(out + o, _mm512_loadu_si512(src + o));
      }
      x += kept;
    }
  }
  in->pos = static_cast<size_t>(p - in->data);
  return x;
}

}  // namespace

TgaExpandFn TgaExpandAvx512(UINT b) {
  const bool avx512 = zplatform::IsaUsable(zplatform::Isa::kAvx512);
  static constexpr TgaExpandFn kExpand[5] = {nullptr, ExpandRowAvx512<1>, ExpandRowAvx512<2>,
                                             ExpandRowAvx512<3>, ExpandRowAvx512<4>};
  return avx512 ? kExpand[b] : nullptr;
}

}  // namespace ztex

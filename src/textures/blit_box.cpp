// Integer 2:1 box routines: each channel of a destination pixel is (sum of the 2 x 2 source
// pixels + 2) / 4, the same value the colour path gives, without leaving integers.
#include <cstring>

#include "mathlib/d3dx8math.h"
#include "textures/blit.h"

namespace ztex {

namespace {

// Formats whose channels are whole bytes average byte by byte.
template <int B, uint32_t kUnused>
void BoxBytes(const BYTE* row0, const BYTE* row1, BYTE* out, UINT width) {
  for (UINT x = 0; x < width; ++x) {
    const BYTE* a = row0 + 2 * B * x;
    const BYTE* b = row1 + 2 * B * x;
    for (int k = 0; k < B; ++k) {
      const uint32_t sum = a[k] + a[B + k] + b[k] + b[B + k] + 2;
      out[B * x + k] = (kUnused >> (8 * k)) & 0xFF ? 0 : static_cast<BYTE>(sum >> 2);
    }
  }
}

// Four 8-bit channels at once: even and odd bytes in 16-bit lanes of one word.
template <uint32_t kKeep>
void Box32(const BYTE* row0, const BYTE* row1, BYTE* out, UINT width) {
  constexpr uint32_t m = 0x00FF00FF;
  // Rows may sit at any byte alignment: pixels move through memcpy (plain moves).
  const auto load = [](const BYTE* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  for (UINT x = 0; x < width; ++x) {
    const uint32_t p0 = load(row0 + 8 * x), p1 = load(row0 + 8 * x + 4), p2 = load(row1 + 8 * x),
                   p3 = load(row1 + 8 * x + 4);
    const uint32_t even = (p0 & m) + (p1 & m) + (p2 & m) + (p3 & m) + 0x00020002;
    const uint32_t odd =
        ((p0 >> 8) & m) + ((p1 >> 8) & m) + ((p2 >> 8) & m) + ((p3 >> 8) & m) + 0x00020002;
    const uint32_t averaged = (((even >> 2) & m) | (((odd >> 2) & m) << 8)) & kKeep;
    std::memcpy(out + 4 * x, &averaged, 4);
  }
}

// Formats with channels narrower than a byte: each channel of the table averaged on its own.
template <int B>
void BoxFields(const PixelFormatInfo& f, const BYTE* row0, const BYTE* row1, BYTE* out,
               UINT width) {
  const ChannelField fields[4] = {f.fr, f.fg, f.fb, f.fa};
  auto load = [](const BYTE* p) {
    uint32_t v = p[0];
    if (B == 2) v |= static_cast<uint32_t>(p[1]) << 8;
    return v;
  };
  for (UINT x = 0; x < width; ++x) {
    const uint32_t p0 = load(row0 + 2 * B * x), p1 = load(row0 + 2 * B * x + B);
    const uint32_t p2 = load(row1 + 2 * B * x), p3 = load(row1 + 2 * B * x + B);
    uint32_t v = 0;
    for (const ChannelField& c : fields) {
      if (!c.bits) continue;
      const uint32_t mask = (1u << c.bits) - 1;
      const uint32_t sum = ((p0 >> c.shift) & mask) + ((p1 >> c.shift) & mask) +
                           ((p2 >> c.shift) & mask) + ((p3 >> c.shift) & mask) + 2;
      v |= (sum >> 2) << c.shift;
    }
    out[B * x] = static_cast<BYTE>(v);
    if (B == 2) out[B * x + 1] = static_cast<BYTE>(v >> 8);
  }
}

template <D3DFORMAT F, int B>
void BoxFormat(const BYTE* row0, const BYTE* row1, BYTE* out, UINT width) {
  static const PixelFormatInfo& info = FindPixelFormat(F);
  BoxFields<B>(info, row0, row1, out, width);
}

struct BoxEntry {
  D3DFORMAT format;
  BoxRowFn plain;
  BoxRowFn simd;
};

// The formats the mipmap chain meets most; single-byte L8 shares A8's routine.
constexpr BoxEntry kBoxRoutines[] = {
    {D3DFMT_A8R8G8B8, Box32<0xFFFFFFFF>, BoxRowArgbSse2},
    {D3DFMT_X8R8G8B8, Box32<0x00FFFFFF>, BoxRowXrgbSse2},
    {D3DFMT_R5G6B5, BoxFormat<D3DFMT_R5G6B5, 2>, nullptr},
    {D3DFMT_X1R5G5B5, BoxFormat<D3DFMT_X1R5G5B5, 2>, nullptr},
    {D3DFMT_A1R5G5B5, BoxFormat<D3DFMT_A1R5G5B5, 2>, nullptr},
    {D3DFMT_A4R4G4B4, BoxFormat<D3DFMT_A4R4G4B4, 2>, nullptr},
    {D3DFMT_R3G3B2, BoxFormat<D3DFMT_R3G3B2, 1>, nullptr},
    {D3DFMT_A8, BoxBytes<1, 0>, nullptr},
    {D3DFMT_L8, BoxBytes<1, 0>, nullptr},
    {D3DFMT_A8R3G3B2, BoxFormat<D3DFMT_A8R3G3B2, 2>, nullptr},
    {D3DFMT_X4R4G4B4, BoxFormat<D3DFMT_X4R4G4B4, 2>, nullptr},
    {D3DFMT_A8L8, BoxBytes<2, 0>, nullptr},
    {D3DFMT_A4L4, BoxFormat<D3DFMT_A4L4, 1>, nullptr},
};

const BoxEntry* FindEntry(D3DFORMAT format) {
  for (const BoxEntry& e : kBoxRoutines) {
    if (e.format == format) return &e;
  }
  return nullptr;
}

}  // namespace

void BoxPair(const PixelFormatInfo& f, const BYTE* p0, const BYTE* p1, BYTE* out) {
  uint32_t a = 0, b = 0, v = 0;
  std::memcpy(&a, p0, f.bytesPerPixel);
  std::memcpy(&b, p1, f.bytesPerPixel);
  for (const ChannelField& c : {f.fr, f.fg, f.fb, f.fa}) {
    if (!c.bits) continue;
    const uint32_t mask = (1u << c.bits) - 1;
    v |= ((((a >> c.shift) & mask) + ((b >> c.shift) & mask) + 1) >> 1) << c.shift;
  }
  std::memcpy(out, &v, f.bytesPerPixel);
}

BoxRowFn PlainBoxRow(D3DFORMAT format) {
  const BoxEntry* e = FindEntry(format);
  return e ? e->plain : nullptr;
}

BoxRowFn FindBoxRow(D3DFORMAT format) {
  const BoxEntry* e = FindEntry(format);
  if (!e) return nullptr;
  // The processor query of the math library decides, as it does for the other image code.
  if (e->simd && IsMmxAvailable()) return e->simd;
  return e->plain;
}

}  // namespace ztex

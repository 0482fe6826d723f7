// Per-pixel arithmetic shared by the rasteriser's plain span and its fast spans, so both
// compute the same values: rounding of products, comparisons and blending.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/d3d8/soft/raster.h"

namespace zd3d8 {

// a * b / 255, rounded to nearest, exact for 0..255 inputs.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

inline uint32_t Byte(uint32_t c, int k) { return (c >> (8 * k)) & 0xffu; }

inline bool Compare(uint32_t func, uint32_t value, uint32_t ref) {
  switch (func) {
    case D3DCMP_NEVER:
      return false;
    case D3DCMP_LESS:
      return value < ref;
    case D3DCMP_EQUAL:
      return value == ref;
    case D3DCMP_LESSEQUAL:
      return value <= ref;
    case D3DCMP_GREATER:
      return value > ref;
    case D3DCMP_NOTEQUAL:
      return value != ref;
    case D3DCMP_GREATEREQUAL:
      return value >= ref;
    default:
      return true;
  }
}

inline uint32_t BlendFactor(uint8_t mode, uint32_t src, uint32_t dst, int k, bool source) {
  uint32_t as = src >> 24, ad = dst >> 24;
  switch (mode) {
    case D3DBLEND_ZERO:
      return 0;
    case D3DBLEND_ONE:
      return 255;
    case D3DBLEND_SRCCOLOR:
      return Byte(src, k);
    case D3DBLEND_INVSRCCOLOR:
      return 255 - Byte(src, k);
    case D3DBLEND_SRCALPHA:
      return as;
    case D3DBLEND_INVSRCALPHA:
      return 255 - as;
    case D3DBLEND_DESTALPHA:
      return ad;
    case D3DBLEND_INVDESTALPHA:
      return 255 - ad;
    case D3DBLEND_DESTCOLOR:
      return Byte(dst, k);
    case D3DBLEND_INVDESTCOLOR:
      return 255 - Byte(dst, k);
    case D3DBLEND_SRCALPHASAT:
      return k == 3 ? 255 : std::min(as, 255 - ad);
    case D3DBLEND_BOTHSRCALPHA:
      return source ? as : 255 - as;
    case D3DBLEND_BOTHINVSRCALPHA:
      return source ? 255 - as : as;
    default:
      return source ? 255 : 0;
  }
}

inline uint32_t Blend(const PixelRecipe& r, uint32_t src, uint32_t dst) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    uint32_t s = Byte(src, k), d = Byte(dst, k);
    uint32_t c;
    if (r.blendOp == D3DBLENDOP_MIN) {
      c = std::min(s, d);
    } else if (r.blendOp == D3DBLENDOP_MAX) {
      c = std::max(s, d);
    } else {
      uint32_t sf = BlendFactor(r.srcBlend, src, dst, k, true);
      uint32_t df = BlendFactor(r.destBlend, src, dst, k, false);
      // The sum of the weighted terms over 255, rounded to nearest, then clamped.
      int st = int(s * sf), dt = int(d * df), sum;
      if (r.blendOp == D3DBLENDOP_SUBTRACT)
        sum = st - dt;
      else if (r.blendOp == D3DBLENDOP_REVSUBTRACT)
        sum = dt - st;
      else
        sum = st + dt;
      c = uint32_t(std::clamp((sum + 127) / 255, 0, 255));
    }
    out |= c << (8 * k);
  }
  return out;
}

// Quantises a depth value in [0, 1] to the depth buffer's integer scale.
inline uint32_t QuantiseDepthInline(float z, int depthBytes) {
  if (!(z > 0.0f)) return 0;
  if (z >= 1.0f) return depthBytes == 2 ? 0xffffu : 0xffffffffu;
  if (depthBytes == 2) return uint32_t(z * 65535.0f + 0.5f);
  return uint32_t(double(z) * 4294967295.0 + 0.5);
}

// ---- Sampling ----------------------------------------------------------------------------
// Texel coordinates are u * width (minus a half texel for bilinear filtering), floored; the
// address mode then maps the integer index into the texture.

inline int FloorToInt(float f) {
  // Far outside any texture the exact value no longer matters, only staying in int range.
  f = std::min(std::max(f, -1.0e9f), 1.0e9f);
  int i = int(f);
  return i - (f < float(i));
}

struct AddressWrapPow2 {
  int operator()(int i, int size) const { return i & (size - 1); }
};
struct AddressWrap {
  int operator()(int i, int size) const {
    int m = i % size;
    return m < 0 ? m + size : m;
  }
};
struct AddressClamp {
  int operator()(int i, int size) const { return i < 0 ? 0 : (i >= size ? size - 1 : i); }
};
// Every mode, chosen at run time; -1 means the border colour.
struct AddressAny {
  uint8_t mode;
  int operator()(int i, int size) const {
    if (unsigned(i) < unsigned(size)) return i;
    switch (mode) {
      case D3DTADDRESS_WRAP:
        return AddressWrap()(i, size);
      case D3DTADDRESS_MIRROR: {
        int period = 2 * size, m = i % period;
        if (m < 0) m += period;
        return m < size ? m : period - 1 - m;
      }
      case D3DTADDRESS_BORDER:
        return -1;
      default:
        return AddressClamp()(i, size);
    }
  }
};

template <typename AU, typename AV>
inline uint32_t TexelAt(const TextureLevel& lv, AU au, AV av, int x, int y, uint32_t border) {
  int ax = au(x, lv.width), ay = av(y, lv.height);
  if (ax < 0 || ay < 0) return border;
  return lv.texels[size_t(ay) * size_t(lv.width) + size_t(ax)];
}

template <typename AU, typename AV>
inline uint32_t SamplePoint(const TextureLevel& lv, AU au, AV av, float u, float v,
                            uint32_t border) {
  return TexelAt(lv, au, av, FloorToInt(u * float(lv.width)), FloorToInt(v * float(lv.height)),
                 border);
}

// Blue and red, then green and alpha, 16 bits apart in one 64-bit word.
inline uint64_t Spread(uint32_t c) {
  return uint64_t(c & 0x00ff00ffu) | (uint64_t(c & 0xff00ff00u) << 24);
}

template <typename AU, typename AV>
inline uint32_t SampleLinear(const TextureLevel& lv, AU au, AV av, float u, float v,
                             uint32_t border) {
  float fu = u * float(lv.width) - 0.5f, fv = v * float(lv.height) - 0.5f;
  int x = FloorToInt(fu), y = FloorToInt(fv);
  uint64_t wx = uint64_t((fu - float(x)) * 256.0f), wy = uint64_t((fv - float(y)) * 256.0f);
  // On a texel centre (text drawn texel for pixel) the weights vanish and the result is
  // that texel exactly: no need to read its neighbours.
  if ((wx | wy) == 0) return TexelAt(lv, au, av, x, y, border);
  uint64_t top = Spread(TexelAt(lv, au, av, x, y, border)) * (256 - wx) +
                 Spread(TexelAt(lv, au, av, x + 1, y, border)) * wx;
  uint64_t bottom = Spread(TexelAt(lv, au, av, x, y + 1, border)) * (256 - wx) +
                    Spread(TexelAt(lv, au, av, x + 1, y + 1, border)) * wx;
  // Each weighted channel holds up to 16 bits: blue at bit 0, red 16, green 32, alpha 48.
  constexpr int kLane[4] = {0, 32, 16, 48};
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    uint32_t t = uint32_t(top >> kLane[k]) & 0xffffu, b = uint32_t(bottom >> kLane[k]) & 0xffffu;
    out |= ((t * (256 - uint32_t(wy)) + b * uint32_t(wy) + 32768) >> 16) << (8 * k);
  }
  return out;
}

}  // namespace zd3d8

// The blit: the filter check, codec set-up and the transfer methods tried in order.
#include "textures/blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ztex {

namespace {

constexpr DWORD kFilterMask = 0xFFFF;

// One transfer: both codecs plus the row buffers they share.
struct Transfer {
  PixelCodec dst, src;
  DWORD filter = 0;
  std::vector<Colour> row;  // one source row
};

bool SameSize(const PixelCodec& a, const PixelCodec& b) {
  return a.width == b.width && a.height == b.height && a.depth == b.depth;
}

void DecodeSource(Transfer& t, UINT y, UINT z, Colour* out) {
  DecodeRow(t.src, y, z, out);
  ConvertChannelClass(t.src.signedMask, t.dst.signedMask, out, t.src.width);
}

bool BlockAligned(const PixelCodec& c) { return c.subX == 0 && c.subY == 0; }

// 1. Same: identical layout and content rules, so rows are copied byte for byte.
bool TrySame(Transfer& t) {
  const PixelCodec& d = t.dst;
  const PixelCodec& s = t.src;
  if (d.info != s.info || !SameSize(d, s) || s.keyActive) return false;
  if (d.info->layout == PixelLayout::Palette && d.palette != s.palette) return false;
  UINT rows = d.height;
  if (d.info->layout == PixelLayout::Dxt) {
    // Whole blocks only: a region starting or ending inside a block goes through colours.
    if (!BlockAligned(d) || !BlockAligned(s) || (d.height % 4 && d.width % 4)) return false;
    rows = (d.height + 3) / 4;
  }
  if (d.info->layout == PixelLayout::YuvPair && (d.subX || s.subX || d.width % 2)) return false;
  for (UINT z = 0; z < d.depth; ++z) {
    for (UINT y = 0; y < rows; ++y) {
      std::memmove(
          d.base + static_cast<size_t>(z) * d.slicePitch + static_cast<size_t>(y) * d.rowPitch,
          s.base + static_cast<size_t>(z) * s.slicePitch + static_cast<size_t>(y) * s.rowPitch,
          d.bytesPerRow);
    }
  }
  return true;
}

FastRowFn FastPathFor(const Transfer& t) {
  if (t.src.keyActive || t.src.signedMask || t.dst.signedMask) return nullptr;
  return FindFastRow(t.src.info->format, t.dst.info->format, (t.filter & D3DX_FILTER_DITHER) != 0);
}

// 2. Copy: same size, each row decoded and encoded.
void RunCopy(Transfer& t) {
  if (FastRowFn fast = FastPathFor(t)) {
    for (UINT z = 0; z < t.dst.depth; ++z) {
      for (UINT y = 0; y < t.dst.height; ++y) {
        fast(t.src.base + static_cast<size_t>(z) * t.src.slicePitch +
                 static_cast<size_t>(y) * t.src.rowPitch,
             t.dst.base + static_cast<size_t>(z) * t.dst.slicePitch +
                 static_cast<size_t>(y) * t.dst.rowPitch,
             t.dst.width, y, z);
      }
    }
    return;
  }
  for (UINT z = 0; z < t.dst.depth; ++z) {
    for (UINT y = 0; y < t.dst.height; ++y) {
      DecodeSource(t, y, z, t.row.data());
      EncodeRow(t.dst, y, z, t.row.data());
    }
  }
}

// 3. None: pixel for pixel from the top-left corner; the rest of the destination is zero.
void RunNone(Transfer& t) {
  std::vector<Colour> out(t.dst.width, Colour{0, 0, 0, 0});
  const UINT w = std::min(t.dst.width, t.src.width);
  for (UINT z = 0; z < t.dst.depth; ++z) {
    for (UINT y = 0; y < t.dst.height; ++y) {
      const bool inside = z < t.src.depth && y < t.src.height;
      if (inside) {
        DecodeSource(t, y, z, t.row.data());
        std::copy(t.row.begin(), t.row.begin() + w, out.begin());
      }
      std::fill(out.begin() + (inside ? w : 0), out.end(), Colour{0, 0, 0, 0});
      EncodeRow(t.dst, y, z, out.data());
    }
  }
}

// 4. Point: 16.16 fixed-point steps, a source row decoded only when its index changes.
void RunPoint(Transfer& t) {
  auto step = [](UINT s, UINT d) { return (static_cast<uint64_t>(s) << 16) / d; };
  const uint64_t sx = step(t.src.width, t.dst.width), sy = step(t.src.height, t.dst.height),
                 sz = step(t.src.depth, t.dst.depth);
  std::vector<Colour> out(t.dst.width);
  std::vector<UINT> column(t.dst.width);
  for (UINT x = 0; x < t.dst.width; ++x) column[x] = static_cast<UINT>((x * sx) >> 16);
  int64_t decodedRow = -1;
  for (UINT z = 0; z < t.dst.depth; ++z) {
    const UINT srcZ = static_cast<UINT>((z * sz) >> 16);
    for (UINT y = 0; y < t.dst.height; ++y) {
      const UINT srcY = static_cast<UINT>((y * sy) >> 16);
      const int64_t key = static_cast<int64_t>(srcZ) * t.src.height + srcY;
      if (key != decodedRow) {
        DecodeSource(t, srcY, srcZ, t.row.data());
        decodedRow = key;
      }
      for (UINT x = 0; x < t.dst.width; ++x) out[x] = t.row[column[x]];
      EncodeRow(t.dst, y, z, out.data());
    }
  }
}

bool HalvesTo(UINT source, UINT dest) { return dest == source / 2 || (dest == 1 && source == 1); }

// 5. Box 2-D: each destination pixel averages the 2 x 2 (or 2 x 1, 1 x 2) pixels above it.
bool TryBox2D(Transfer& t) {
  PixelCodec& d = t.dst;
  PixelCodec& s = t.src;
  if ((t.filter & kFilterMask) != D3DX_FILTER_BOX) return false;
  if (!HalvesTo(s.width, d.width) || !HalvesTo(s.height, d.height)) return false;
  if (d.depth != 1 || s.depth != 1 || d.width == 0 || d.height == 0) return false;
  const bool integer = d.info == s.info && !(t.filter & D3DX_FILTER_DITHER) && !s.keyActive;
  BoxRowFn box = integer ? FindBoxRow(d.info->format) : nullptr;
  if (box && s.width > 1 && s.height > 1) {
    for (UINT y = 0; y < d.height; ++y) {
      const BYTE* row0 = s.base + static_cast<size_t>(2 * y) * s.rowPitch;
      box(row0, row0 + s.rowPitch, d.base + static_cast<size_t>(y) * d.rowPitch, d.width);
    }
    return true;
  }
  const UINT bpp = d.info->bytesPerPixel;
  if (box) {
    // One side has reached 1: pairs of pixels, with the rounding of the 2 x 2 routines (the
    // colour path rounds some halves of 5-bit channels down).
    const size_t step = s.width > 1 ? bpp : s.rowPitch;
    for (UINT y = 0; y < d.height; ++y) {
      const BYTE* in = s.base + static_cast<size_t>(s.height > 1 ? 2 * y : y) * s.rowPitch;
      BYTE* out = d.base + static_cast<size_t>(y) * d.rowPitch;
      for (UINT x = 0; x < d.width; ++x) {
        const BYTE* p0 = in + static_cast<size_t>(s.width > 1 ? 2 * x : x) * bpp;
        BoxPair(*d.info, p0, s.width == 1 && s.height == 1 ? p0 : p0 + step, out + x * bpp);
      }
    }
    return true;
  }
  const UINT stepX = s.width > 1 ? 2 : 1, stepY = s.height > 1 ? 2 : 1;
  std::vector<Colour> row1(s.width), out(d.width);
  const float scale = stepX * stepY == 4 ? 0.25f : (stepX * stepY == 2 ? 0.5f : 1.0f);
  for (UINT y = 0; y < d.height; ++y) {
    DecodeSource(t, y * stepY, 0, t.row.data());
    if (stepY == 2) DecodeSource(t, y * 2 + 1, 0, row1.data());
    for (UINT x = 0; x < d.width; ++x) {
      Colour sum = {0, 0, 0, 0};
      for (UINT j = 0; j < stepY; ++j) {
        const Colour* src = j ? row1.data() : t.row.data();
        for (UINT i = 0; i < stepX; ++i) {
          const Colour& c = src[x * stepX + i];
          sum.r += c.r, sum.g += c.g, sum.b += c.b, sum.a += c.a;
        }
      }
      out[x] = {sum.r * scale, sum.g * scale, sum.b * scale, sum.a * scale};
    }
    EncodeRow(d, y, 0, out.data());
  }
  return true;
}

// 8. Triangle 2-D: each source row, weighted, added into every destination row it touches;
// a destination row is encoded once its last contributing source row has been added.
void RunTriangle2D(Transfer& t) {
  std::vector<std::vector<FilterTap>> tapsX, tapsY;
  TriangleTaps(t.src.width, t.dst.width, (t.filter & D3DX_FILTER_MIRROR_U) != 0, &tapsX);
  TriangleTaps(t.src.height, t.dst.height, (t.filter & D3DX_FILTER_MIRROR_V) != 0, &tapsY);
  std::vector<UINT> lastSource(t.dst.height, 0);
  std::vector<bool> touched(t.dst.height, false);
  for (UINT j = 0; j < t.src.height; ++j) {
    for (const FilterTap& tap : tapsY[j]) {
      lastSource[tap.dest] = j;
      touched[tap.dest] = true;
    }
  }
  std::vector<std::vector<Colour>> pending(t.dst.height);
  std::vector<Colour> across(t.dst.width);
  auto emit = [&](UINT k) {
    if (pending[k].empty()) pending[k].assign(t.dst.width, Colour{0, 0, 0, 0});
    EncodeRow(t.dst, k, 0, pending[k].data());
    std::vector<Colour>().swap(pending[k]);
  };
  for (UINT k = 0; k < t.dst.height; ++k) {
    if (!touched[k]) emit(k);
  }
  for (UINT j = 0; j < t.src.height; ++j) {
    DecodeSource(t, j, 0, t.row.data());
    std::fill(across.begin(), across.end(), Colour{0, 0, 0, 0});
    for (UINT i = 0; i < t.src.width; ++i) {
      const Colour& c = t.row[i];
      for (const FilterTap& tap : tapsX[i]) {
        Colour& o = across[tap.dest];
        o.r += c.r * tap.weight, o.g += c.g * tap.weight;
        o.b += c.b * tap.weight, o.a += c.a * tap.weight;
      }
    }
    for (const FilterTap& tap : tapsY[j]) {
      std::vector<Colour>& acc = pending[tap.dest];
      if (acc.empty()) acc.assign(t.dst.width, Colour{0, 0, 0, 0});
      for (UINT x = 0; x < t.dst.width; ++x) {
        acc[x].r += across[x].r * tap.weight, acc[x].g += across[x].g * tap.weight;
        acc[x].b += across[x].b * tap.weight, acc[x].a += across[x].a * tap.weight;
      }
    }
    for (const FilterTap& tap : tapsY[j]) {
      if (lastSource[tap.dest] == j && !pending[tap.dest].empty()) emit(tap.dest);
    }
  }
}

// The integral from minus infinity to x of a tent of height 1 and half-width w centred on 0,
// optionally flat (height 1) on the left or the right of the centre.
double TentIntegral(double x, double w, bool flatLeft, bool flatRight) {
  if (x <= 0) {
    if (flatLeft) return x;  // measured from the centre: negative to the left
    if (x <= -w) return -w / 2;
    return (x + w) * (x + w) / (2 * w) - w / 2;
  }
  if (flatRight) return x;
  if (x >= w) return w / 2;
  return w / 2 - (w - x) * (w - x) / (2 * w);
}

}  // namespace

void TriangleTaps(UINT sourceSize, UINT destSize, bool mirror,
                  std::vector<std::vector<FilterTap>>* taps) {
  taps->assign(sourceSize, {});
  if (sourceSize == 0 || destSize == 0) return;
  const double s = static_cast<double>(destSize) / sourceSize;
  const double m = destSize;
  for (UINT i = 0; i < sourceSize; ++i) {
    const double centre = (i + 0.5) * s;
    const bool flatLeft = mirror && i == 0, flatRight = mirror && i + 1 == sourceSize;
    double lo = centre - s, hi = centre + s;
    if (mirror) {
      // The tent is cut at both ends of the axis; the outer edges of the end pixels are flat.
      lo = flatLeft ? 0 : std::max(lo, 0.0);
      hi = flatRight ? m : std::min(hi, m);
    }
    const int64_t first = static_cast<int64_t>(std::floor(lo));
    const int64_t last = static_cast<int64_t>(std::ceil(hi));
    std::vector<FilterTap>& list = (*taps)[i];
    for (int64_t k = first; k < last; ++k) {
      const double a = std::max(static_cast<double>(k), lo) - centre;
      const double b = std::min(static_cast<double>(k + 1), hi) - centre;
      if (b <= a) continue;
      const double weight =
          TentIntegral(b, s, flatLeft, flatRight) - TentIntegral(a, s, flatLeft, flatRight);
      if (weight <= 0.00001) continue;
      // Without mirroring, positions past either end wrap around to the other end.
      int64_t dest = k % static_cast<int64_t>(destSize);
      if (dest < 0) dest += destSize;
      bool merged = false;
      for (FilterTap& tap : list) {
        if (tap.dest == static_cast<UINT>(dest)) {
          tap.weight += static_cast<float>(weight);
          merged = true;
        }
      }
      if (!merged) list.push_back({static_cast<UINT>(dest), static_cast<float>(weight)});
    }
  }
}

bool IsValidFilter(DWORD filter) {
  const DWORD method = filter & kFilterMask;
  return method >= D3DX_FILTER_NONE && method <= D3DX_FILTER_BOX && filter < 0x100000;
}

HRESULT Blit(const PixelRegion& dest, const PixelRegion& source, DWORD filter) {
  if (!IsValidFilter(filter)) return D3DERR_INVALIDCALL;
  try {
    Transfer t;
    t.filter = filter;
    if (FAILED(MakeCodec(dest, (filter & D3DX_FILTER_DITHER) != 0, &t.dst))) return E_FAIL;
    PixelRegion src = source;
    if (FAILED(MakeCodec(src, false, &t.src))) return E_FAIL;
    t.dst.keyActive = false;
    if (t.dst.width == 0 || t.dst.height == 0 || t.dst.depth == 0) return S_OK;
    t.row.resize(t.src.width);
    const DWORD method = filter & kFilterMask;
    const bool sourceEmpty = t.src.width == 0 || t.src.height == 0 || t.src.depth == 0;
    HRESULT hr = S_OK;
    if (TrySame(t)) {
    } else if (SameSize(t.dst, t.src)) {
      RunCopy(t);
    } else if (method == D3DX_FILTER_NONE) {
      RunNone(t);
    } else if (sourceEmpty) {
      hr = E_FAIL;  // nothing to sample from
    } else if (method == D3DX_FILTER_POINT) {
      RunPoint(t);
    } else if (TryBox2D(t)) {
    } else if (method == D3DX_FILTER_LINEAR || t.dst.depth != 1 || t.src.depth != 1) {
      hr = E_FAIL;  // linear and volume filters are not provided
    } else {
      RunTriangle2D(t);
    }
    FlushCodec(t.dst);
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace ztex

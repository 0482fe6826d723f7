// Codecs for layouts that share data between pixels: the DXT1 to DXT5 4 x 4 blocks (as the
// public S3TC / DirectX texture compression documents lay them out) and the UYVY and YUY2
// pixel pairs (ITU-R BT.601 studio range).
#include <cmath>
#include <cstring>

#include "textures/codec.h"

namespace ztex {

namespace {

struct Block {
  Colour texel[16];
};

// Sixteen texels in row-major order: texel i sits at row i / 4, column i % 4, as the decoders
// index them and as LoadBlockRow copies them out.
inline Colour From565(uint16_t v) {
  // Red takes the top 5 bits, green the middle 6 and blue the low 5. Each is divided by its own
  // maximum, so 31 or 63 gives 1.0. Alpha is always 1.
  return {static_cast<float>((v >> 11) & 31) / 31.0f, static_cast<float>((v >> 5) & 63) / 63.0f,
          static_cast<float>(v & 31) / 31.0f, 1.0f};
}

// Clamps each channel to 0 to 1 and rounds half up: r = 0.5 gives 0.5 * 31 + 0.5 = 16.
inline uint16_t To565(const Colour& c) {
  auto q = [](float x, float max) {
    x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    return static_cast<uint32_t>(x * max + 0.5f);
  };
  return static_cast<uint16_t>((q(c.r, 31) << 11) | (q(c.g, 63) << 5) | q(c.b, 31));
}

// A weighted mean of RGB with alpha forced to 1: weights 2, 1 over 3 give the colour one third of
// the way from x to y.
inline Colour Mix(const Colour& x, const Colour& y, float wx, float wy, float d) {
  return {(x.r * wx + y.r * wy) / d, (x.g * wx + y.g * wy) / d, (x.b * wx + y.b * wy) / d, 1.0f};
}

// Reads a little-endian 16-bit value.
inline uint16_t Read16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Bytes 0 to 3 hold the two 565 endpoints, and bytes 4 to 7 hold one byte per texel row with two
// bits per texel, lowest bits first. The three-colour mode (midpoint plus transparent black at
// index 3) applies only when allowed and c0 <= c1; DXT2 and up always decode four colours.
void DecodeColourBlock(const BYTE* p, bool threeColourAllowed, Block* out) {
  const uint16_t c0 = Read16(p), c1 = Read16(p + 2);
  Colour colours[4] = {From565(c0), From565(c1), {}, {}};
  if (c0 > c1 || !threeColourAllowed) {
    colours[2] = Mix(colours[0], colours[1], 2, 1, 3);
    colours[3] = Mix(colours[0], colours[1], 1, 2, 3);
  } else {
    colours[2] = Mix(colours[0], colours[1], 1, 1, 2);
    colours[3] = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  // With index byte 0xE4 the shifts 0, 2, 4 and 6 give indices 0, 1, 2 and 3, so texels 0 to 3
  // show the four palette entries in order.
  for (int i = 0; i < 16; ++i) out->texel[i] = colours[(p[4 + i / 4] >> ((i % 4) * 2)) & 3];
}

// Eight bytes at 4 bits per texel, with the low nibble taken for even texels, scaled so 15 becomes
// 1.0.
void DecodeExplicitAlpha(const BYTE* p, Block* out) {
  for (int i = 0; i < 16; ++i) {
    out->texel[i].a = static_cast<float>((p[i / 2] >> ((i % 2) * 4)) & 15) / 15.0f;
  }
}

// If a0 > a1 there are six interpolated steps between the endpoints: a0 = 255, a1 = 0 gives
// ramp[2] = 6 / 7. Otherwise there are four steps, and indices 6 and 7 are fixed at 0 and 1.
void AlphaRamp(BYTE a0, BYTE a1, float ramp[8]) {
  ramp[0] = a0 / 255.0f;
  ramp[1] = a1 / 255.0f;
  if (a0 > a1) {
    for (int k = 1; k < 7; ++k) ramp[k + 1] = ((7 - k) * a0 + k * a1) / 7.0f / 255.0f;
  } else {
    for (int k = 1; k < 5; ++k) ramp[k + 1] = ((5 - k) * a0 + k * a1) / 5.0f / 255.0f;
    ramp[6] = 0.0f;
    ramp[7] = 1.0f;
  }
}

void DecodeInterpolatedAlpha(const BYTE* p, Block* out) {
  float ramp[8];
  AlphaRamp(p[0], p[1], ramp);
  uint64_t bits = 0;
  // Bytes 2 to 7 form a 48-bit little-endian field, 3 bits per texel.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(p[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out->texel[i].a = ramp[(bits >> (3 * i)) & 7];
}

// DXT1 blocks hold colour only. DXT2 and DXT3 put 8 bytes of explicit alpha before the colour
// half. Every other format reaching here is read as interpolated alpha followed by colour.
void DecodeBlock(D3DFORMAT format, const BYTE* p, Block* out) {
  switch (format) {
    case D3DFMT_DXT1:
      DecodeColourBlock(p, true, out);
      break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
      DecodeColourBlock(p + 8, false, out);
      DecodeExplicitAlpha(p, out);
      break;
    default:
      DecodeColourBlock(p + 8, false, out);
      DecodeInterpolatedAlpha(p, out);
      break;
  }
}

// Squared RGB distance, used only for comparisons, so no square root is taken. Alpha is ignored.
float Distance(const Colour& x, const Colour& y) {
  const float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b;
  return dr * dr + dg * dg + db * db;
}

// A plain range-fit compressor: the endpoints are the darkest and brightest texels by
// luminance, each texel takes the nearest of the block's colours.
void EncodeColourBlock(const Block& in, bool dxt1, BYTE* p) {
  // For DXT1, texels with alpha below 0.5 are left out of the endpoint search and force the
  // three-colour mode.
  bool transparent = false;
  int lo = -1, hi = -1;
  for (int i = 0; i < 16; ++i) {
    if (dxt1 && in.texel[i].a < 0.5f) {
      transparent = true;
      continue;
    }
    if (lo < 0 || Luminance(in.texel[i]) < Luminance(in.texel[lo])) lo = i;
    if (hi < 0 || Luminance(in.texel[i]) > Luminance(in.texel[hi])) hi = i;
  }
  // lo < 0 only when every texel was skipped as transparent; both endpoints are then 0.
  uint16_t c0 = lo < 0 ? 0 : To565(in.texel[hi]);
  uint16_t c1 = lo < 0 ? 0 : To565(in.texel[lo]);
  // The decoder picks the mode from the endpoint order: c0 <= c1 gives three colours with a
  // transparent index, and c0 > c1 gives four.
  if (transparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
  if (!transparent && c0 == c1) {
    // Four-colour mode needs c0 > c1; equal endpoints all map to index 0 anyway.
    if (c1 > 0)
      --c1;
    else
      ++c0;
  }
  p[0] = c0 & 0xFF;
  p[1] = c0 >> 8;
  p[2] = c1 & 0xFF;
  p[3] = c1 >> 8;
  Block ramp;
  // Decoding the chosen endpoints in the mode the decoder will use makes ramp.texel[k] exactly
  // palette entry k.
  BYTE probe[8] = {p[0], p[1], p[2], p[3], 0xE4, 0, 0, 0};  // index k at texel k
  DecodeColourBlock(probe, dxt1, &ramp);
  // In three-colour mode index 3 is kept for transparent texels, so opaque texels search only
  // indices 0 to 2.
  const int choices = transparent ? 3 : 4;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    if (transparent && in.texel[i].a < 0.5f) {
      best = 3;
    } else {
      for (int k = 1; k < choices; ++k) {
        if (Distance(in.texel[i], ramp.texel[k]) < Distance(in.texel[i], ramp.texel[best])) {
          best = k;
        }
      }
    }
    // The index bytes are not cleared beforehand, so each 2-bit slot is masked out before the
    // chosen index is ORed in.
    p[4 + i / 4] =
        static_cast<BYTE>((p[4 + i / 4] & ~(3 << ((i % 4) * 2))) | (best << ((i % 4) * 2)));
  }
}

// Clamps to 0 to 1 and rounds half up: 0.5 at max 15 gives 8.
inline uint32_t QuantiseAlpha(float a, uint32_t max) {
  a = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
  return static_cast<uint32_t>(a * static_cast<float>(max) + 0.5f);
}

void EncodeExplicitAlpha(const Block& in, BYTE* p) {
  // Bits are ORed in below, so the 8 alpha bytes must start at zero.
  std::memset(p, 0, 8);
  for (int i = 0; i < 16; ++i) p[i / 2] |= QuantiseAlpha(in.texel[i].a, 15) << ((i % 2) * 4);
}

void EncodeInterpolatedAlpha(const Block& in, BYTE* p) {
  uint32_t lo = 255, hi = 0;
  for (const Colour& t : in.texel) {
    const uint32_t a = QuantiseAlpha(t.a, 255);
    lo = a < lo ? a : lo;
    hi = a > hi ? a : hi;
  }
  // Six-step mode needs a0 > a1; a flat block uses a0 == a1 and the five-step mode's index 0.
  p[0] = static_cast<BYTE>(hi);
  // hi >= lo always holds. For a flat block, ramp entries 0 to 5 all equal a0, and the strict
  // comparison keeps index 0 even where entry 6 or 7 ties.
  p[1] = static_cast<BYTE>(lo);
  float ramp[8];
  AlphaRamp(p[0], p[1], ramp);
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    for (int k = 1; k < 8; ++k) {
      // Matches against the unquantised alpha; on a tie the lower index wins.
      if (std::fabs(ramp[k] - in.texel[i].a) < std::fabs(ramp[best] - in.texel[i].a)) best = k;
    }
    bits |= static_cast<uint64_t>(best) << (3 * i);
  }
  // Stores the 48 index bits little-endian into bytes 2 to 7, mirroring DecodeInterpolatedAlpha.
  for (int i = 0; i < 6; ++i) p[2 + i] = static_cast<BYTE>(bits >> (8 * i));
}

void EncodeBlock(D3DFORMAT format, const Block& in, BYTE* p) {
  switch (format) {
    case D3DFMT_DXT1:
      EncodeColourBlock(in, true, p);
      break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
      EncodeExplicitAlpha(in, p);
      EncodeColourBlock(in, false, p + 8);
      break;
    default:
      EncodeInterpolatedAlpha(in, p);
      EncodeColourBlock(in, false, p + 8);
      break;
  }
}

// Counts the blocks the region spans, including its offset inside the first block: subX = 2, width
// = 7 gives (2 + 7 + 3) / 4 = 3.
UINT BlocksAcross(const PixelCodec& codec) { return (codec.subX + codec.width + 3) / 4; }

BYTE* BlockRowAddress(const PixelCodec& codec, int key) {
  // The key packs the slice into its high 16 bits and the block row into its low 16 bits; rowPitch
  // steps whole block rows from base.
  const UINT z = static_cast<UINT>(key) >> 16, by = static_cast<UINT>(key) & 0xFFFF;
  return codec.base + static_cast<size_t>(z) * codec.slicePitch +
         static_cast<size_t>(by) * codec.rowPitch;
}

// The cache holds the rows of one block row of one slice: 4 rows of BlocksAcross * 4 texels.
void LoadBlockRow(const PixelCodec& codec, int key) {
  const UINT across = BlocksAcross(codec);
  const UINT stride = across * 4;
  codec.blockRows.resize(static_cast<size_t>(stride) * 4);
  const BYTE* row = BlockRowAddress(codec, key);
  Block block;
  for (UINT bx = 0; bx < across; ++bx) {
    // Blocks are stepped by info->bytesPerPixel, so for these formats that field serves as the
    // block size in bytes.
    DecodeBlock(codec.info->format, row + static_cast<size_t>(bx) * codec.info->bytesPerPixel,
                &block);
    for (int i = 0; i < 16; ++i)
      codec.blockRows[(i / 4) * stride + bx * 4 + i % 4] = block.texel[i];
  }
  // Remembering the key lets the other three texel rows of this block row reuse the decoded
  // texels.
  codec.blockRowCached = key;
}

int BlockKey(const PixelCodec& codec, UINT y, UINT z) {
  // y is relative to the region, and subY moves it into block coordinates: y = 5, subY = 2 gives
  // block row 7 / 4 = 1.
  return static_cast<int>((z << 16) | ((y + codec.subY) / 4));
}

}  // namespace

void DecodeDxtRow(const PixelCodec& codec, UINT y, UINT z, Colour* out) {
  if (codec.width == 0) return;  // an empty region: no block to touch
  const int key = BlockKey(codec, y, z);
  if (codec.blockRowCached != key) LoadBlockRow(codec, key);
  const UINT stride = BlocksAcross(codec) * 4;
  // Picks the texel row inside the block, then skips the subX texels that lie left of the region.
  const Colour* row = &codec.blockRows[((y + codec.subY) % 4) * stride + codec.subX];
  std::memcpy(out, row, sizeof(Colour) * codec.width);
}

// Re-encodes every block of the cached row. Texels outside the region still hold what LoadBlockRow
// read, so they are compressed again as well.
void FlushBlockCodec(PixelCodec& codec) {
  if (!codec.blockDirty) return;
  const UINT across = BlocksAcross(codec);
  const UINT stride = across * 4;
  BYTE* row = BlockRowAddress(codec, codec.blockRowCached);
  Block block;
  for (UINT bx = 0; bx < across; ++bx) {
    for (int i = 0; i < 16; ++i)
      block.texel[i] = codec.blockRows[(i / 4) * stride + bx * 4 + i % 4];
    EncodeBlock(codec.info->format, block,
                row + static_cast<size_t>(bx) * codec.info->bytesPerPixel);
  }
  codec.blockDirty = false;
}

void EncodeDxtRow(PixelCodec& codec, UINT y, UINT z, const Colour* in) {
  if (codec.width == 0) return;  // an empty region: no block to touch
  const int key = BlockKey(codec, y, z);
  if (codec.blockRowCached != key) {
    // Pending edits to the previous block row must reach memory before the cache is reused for
    // another key.
    FlushBlockCodec(codec);
    // Texels of the blocks outside the region keep their values: start from the stored block.
    LoadBlockRow(codec, key);
  }
  const UINT stride = BlocksAcross(codec) * 4;
  const UINT inner = (y + codec.subY) % 4;
  std::memcpy(&codec.blockRows[inner * stride + codec.subX], in, sizeof(Colour) * codec.width);
  codec.blockDirty = true;
  // Writes back once the block's last texel row is set, or at the region's last row, so a region
  // ending mid-block is not left only in the cache.
  if (inner == 3 || y + 1 == codec.height) FlushBlockCodec(codec);
}

namespace {

inline bool IsUyvy(const PixelCodec& codec) { return codec.info->format == D3DFMT_UYVY; }

inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Studio range: Y 16 to 235, chroma centred on 128. For y = 235 and u = v = 128, 1.164383 * 219 is
// about 255, which gives 1.0.
Colour FromYuv(int y, int u, int v) {
  const float c = static_cast<float>(y - 16), d = static_cast<float>(u - 128),
              e = static_cast<float>(v - 128);
  return {Clamp01((1.164383f * c + 1.596027f * e) / 255.0f),
          Clamp01((1.164383f * c - 0.391762f * d - 0.812968f * e) / 255.0f),
          Clamp01((1.164383f * c + 2.017232f * d) / 255.0f), 1.0f};
}

// Clamps to 0 to 255 and rounds half up.
inline BYTE ToByte(float v) {
  v = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
  return static_cast<BYTE>(v + 0.5f);
}

// Each 4-byte pair holds two lumas and one shared U and V: UYVY orders them U Y0 V Y1, and YUY2
// orders them Y0 U Y1 V.
void DecodePairs(const PixelCodec& codec, const BYTE* row, UINT pairs, Colour* out) {
  const bool uyvy = IsUyvy(codec);
  for (UINT i = 0; i < pairs; ++i) {
    const BYTE* p = row + i * 4;
    const int y0 = uyvy ? p[1] : p[0], y1 = uyvy ? p[3] : p[2];
    const int u = uyvy ? p[0] : p[1], v = uyvy ? p[2] : p[3];
    out[2 * i] = FromYuv(y0, u, v);
    out[2 * i + 1] = FromYuv(y1, u, v);
  }
}

}  // namespace

void DecodeYuvRow(const PixelCodec& codec, UINT y, UINT z, Colour* out) {
  if (codec.width == 0) return;  // an empty region: nothing to read or copy
  // subX is 0 or 1 within the first pair: subX = 1, width = 4 gives 3 pairs, and pixels 1 to 4 are
  // copied out.
  const UINT pairs = (codec.subX + codec.width + 1) / 2;
  codec.blockRows.resize(pairs * 2);
  const BYTE* row = codec.base + static_cast<size_t>(y) * codec.rowPitch +
                    static_cast<size_t>(z) * codec.slicePitch;
  DecodePairs(codec, row, pairs, codec.blockRows.data());
  std::memcpy(out, codec.blockRows.data() + codec.subX, sizeof(Colour) * codec.width);
}

void EncodeYuvRow(PixelCodec& codec, UINT y, UINT z, const Colour* in) {
  if (codec.width == 0) return;
  const UINT pairs = (codec.subX + codec.width + 1) / 2;
  BYTE* row = codec.base + static_cast<size_t>(y) * codec.rowPitch +
              static_cast<size_t>(z) * codec.slicePitch;
  // A pair the region only half covers keeps its other pixel: start from the stored row.
  codec.blockRows.resize(pairs * 2);
  // Decoding the stored row first lets the pixel outside the region in a half-covered pair keep
  // its value.
  DecodePairs(codec, row, pairs, codec.blockRows.data());
  std::memcpy(codec.blockRows.data() + codec.subX, in, sizeof(Colour) * codec.width);
  const bool uyvy = IsUyvy(codec);
  for (UINT i = 0; i < pairs; ++i) {
    const Colour& a = codec.blockRows[2 * i];
    const Colour& b = codec.blockRows[2 * i + 1];
    // The weights sum to 219, so white maps to 235 and black to 16.
    auto luma = [](const Colour& c) {
      return 16.0f + 65.481f * Clamp01(c.r) + 128.553f * Clamp01(c.g) + 24.966f * Clamp01(c.b);
    };
    // U and V come from the mean of the two clamped pixels because the pair shares them. For
    // white, U = 128 - 37.797 - 74.203 + 112 = 128.
    const float r = (Clamp01(a.r) + Clamp01(b.r)) * 0.5f, g = (Clamp01(a.g) + Clamp01(b.g)) * 0.5f,
                bl = (Clamp01(a.b) + Clamp01(b.b)) * 0.5f;
    const BYTE u = ToByte(128.0f - 37.797f * r - 74.203f * g + 112.0f * bl);
    const BYTE v = ToByte(128.0f + 112.0f * r - 93.786f * g - 18.214f * bl);
    BYTE* p = row + i * 4;
    if (uyvy) {
      p[0] = u, p[1] = ToByte(luma(a)), p[2] = v, p[3] = ToByte(luma(b));
    } else {
      p[0] = ToByte(luma(a)), p[1] = u, p[2] = ToByte(luma(b)), p[3] = v;
    }
  }
}

}  // namespace ztex

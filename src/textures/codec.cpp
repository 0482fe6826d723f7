// Pixel codecs for the packed, luminance, palette and depth layouts, the dither tables and
// the colour-key quantisation. Block and pair layouts live in codec_block.cpp.
#include "textures/codec.h"

#include <cstring>

namespace ztex {

namespace {

// Maps m = 0-15 to the centres of sixteen equal bins: Ordered(0) = 1/32 and Ordered(15) = 31/32.
// Each is added before truncation in place of the plain table's 0.5.
constexpr float Ordered(int m) { return (m + 0.5f) / 16.0f; }

// B is at most 8; bytes past B stay zero.
template <int B>
inline uint64_t LoadPixel(const BYTE* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, B);  // little-endian host: byte 0 is bits 0-7
  return v;
}

template <int B>
inline void StorePixel(BYTE* p, uint64_t v) {
  std::memcpy(p, &v, B);
}

// A field of zero bits yields missing. An unsigned field divides by its maximum, so 5-bit raw 31
// gives 1.0. A signed field is sign-extended by subtracting 2 * half and divided by half - 1: for
// 8 bits, 0x7F gives 1.0 and 0x80 gives -128 / 127, which is clamped to -1.
inline float DecodeField(uint64_t pixel, ChannelField f, float missing) {
  if (!f.bits) return missing;
  const uint32_t max = (1u << f.bits) - 1;
  const uint32_t raw = static_cast<uint32_t>(pixel >> f.shift) & max;
  if (!f.isSigned) return static_cast<float>(raw) / static_cast<float>(max);
  const int32_t half = 1 << (f.bits - 1);
  const int32_t s = raw >= static_cast<uint32_t>(half) ? static_cast<int32_t>(raw) - (half << 1)
                                                       : static_cast<int32_t>(raw);
  const float c = static_cast<float>(s) / static_cast<float>(half - 1);
  return c < -1.0f ? -1.0f : c;
}

// Clamping first keeps filtered colours a little outside 0 to 1 (and NaN) from wrapping.
inline uint32_t QuantiseUnsigned(float c, uint32_t max, float offset) {
  c = c > 0.0f ? c : 0.0f;
  c = c < 1.0f ? c : 1.0f;
  // The offset is the dither term added before truncation: 0.5 with max 31 and c = 0.5 gives 15.5
  // + 0.5, so 16.
  const uint32_t v = static_cast<uint32_t>(c * static_cast<float>(max) + offset);
  // Caps a sum that reaches max + 1.
  return v > max ? max : v;
}

inline uint64_t EncodeField(float c, ChannelField f, float offset) {
  if (!f.bits) return 0;
  const uint32_t max = (1u << f.bits) - 1;
  if (!f.isSigned) return static_cast<uint64_t>(QuantiseUnsigned(c, max, offset)) << f.shift;
  // Clamped to [-1, 1], scaled by the largest positive code, offset, then floored. For 8 bits, c =
  // -1 with offset 0.5 gives -126.5; the cast yields -126, corrected to -127 and stored as 0x81.
  const int32_t top = (1 << (f.bits - 1)) - 1;
  c = c > -1.0f ? c : -1.0f;
  c = c < 1.0f ? c : 1.0f;
  float scaled = c * static_cast<float>(top) + offset;
  int32_t v = static_cast<int32_t>(scaled);
  if (static_cast<float>(v) > scaled) --v;  // round toward minus infinity for negatives
  // The most negative code, -half, is never written, so a decode followed by an encode stays
  // within [-1, 1].
  if (v > top) v = top;
  if (v < -top) v = -top;
  return static_cast<uint64_t>(static_cast<uint32_t>(v) & max) << f.shift;
}

// base already points at the region's first pixel, so y and z count from the region's top row and
// front slice.
inline const BYTE* RowAddress(const PixelCodec& codec, UINT y, UINT z) {
  return codec.base + static_cast<size_t>(y) * codec.rowPitch +
         static_cast<size_t>(z) * codec.slicePitch;
}

// Columns shift by the slice index, which matches the (i + z) mod 4 column order of the fast rows'
// bias lanes.
inline float Offset(const PixelCodec& codec, UINT x, UINT y, UINT z) {
  return (*codec.dither)[y & 3][(x + z) & 3];
}

template <int B>
void DecodePacked(const PixelCodec& codec, UINT y, UINT z, Colour* out) {
  const PixelFormatInfo& f = *codec.info;
  const BYTE* row = RowAddress(codec, y, z);
  // A format without colour channels (A8) reads as black; one lacking some (G16R16) as 1.
  const float missing = (f.fr.bits | f.fg.bits | f.fb.bits) ? 1.0f : 0.0f;
  for (UINT x = 0; x < codec.width; ++x) {
    const uint64_t p = LoadPixel<B>(row + x * B);
    // An absent alpha field reads as opaque.
    out[x] = {DecodeField(p, f.fr, missing), DecodeField(p, f.fg, missing),
              DecodeField(p, f.fb, missing), DecodeField(p, f.fa, 1.0f)};
  }
}

template <int B>
void EncodePacked(PixelCodec& codec, UINT y, UINT z, const Colour* in) {
  const PixelFormatInfo& f = *codec.info;
  BYTE* row = const_cast<BYTE*>(RowAddress(codec, y, z));
  for (UINT x = 0; x < codec.width; ++x) {
    // One offset serves all four channels of the pixel.
    const float o = Offset(codec, x, y, z);
    const uint64_t p = EncodeField(in[x].r, f.fr, o) | EncodeField(in[x].g, f.fg, o) |
                       EncodeField(in[x].b, f.fb, o) | EncodeField(in[x].a, f.fa, o);
    StorePixel<B>(row + x * B, p);
  }
}

template <int B>
void DecodeLuminance(const PixelCodec& codec, UINT y, UINT z, Colour* out) {
  const PixelFormatInfo& f = *codec.info;
  const BYTE* row = RowAddress(codec, y, z);
  for (UINT x = 0; x < codec.width; ++x) {
    const uint64_t p = LoadPixel<B>(row + x * B);
    // Luminance lives in the red field and is copied to all three colour channels.
    const float l = DecodeField(p, f.fr, 0.0f);
    out[x] = {l, l, l, DecodeField(p, f.fa, 1.0f)};
  }
}

template <int B>
void EncodeLuminance(PixelCodec& codec, UINT y, UINT z, const Colour* in) {
  const PixelFormatInfo& f = *codec.info;
  BYTE* row = const_cast<BYTE*>(RowAddress(codec, y, z));
  for (UINT x = 0; x < codec.width; ++x) {
    const float o = Offset(codec, x, y, z);
    const uint64_t p = EncodeField(Luminance(in[x]), f.fr, o) | EncodeField(in[x].a, f.fa, o);
    StorePixel<B>(row + x * B, p);
  }
}

// Always two bytes per pixel whatever bytesPerPixel says, with the value in the red field; alpha
// is 1.
void DecodeDepth(const PixelCodec& codec, UINT y, UINT z, Colour* out) {
  const BYTE* row = RowAddress(codec, y, z);
  for (UINT x = 0; x < codec.width; ++x) {
    const float d = DecodeField(LoadPixel<2>(row + x * 2), codec.info->fr, 0.0f);
    out[x] = {d, d, d, 1.0f};
  }
}

void EncodeDepth(PixelCodec& codec, UINT y, UINT z, const Colour* in) {
  BYTE* row = const_cast<BYTE*>(RowAddress(codec, y, z));
  for (UINT x = 0; x < codec.width; ++x) {
    // Only the red field is written; every other bit of the pixel is zero.
    StorePixel<2>(row + x * 2, EncodeField(in[x].r, codec.info->fr, Offset(codec, x, y, z)));
  }
}

// The index is the first byte of each pixel. When the format has alpha, the second byte supplies
// it in place of the palette's alpha.
void DecodePalette(const PixelCodec& codec, UINT y, UINT z, Colour* out) {
  const bool alpha = codec.info->fa.bits != 0;
  const UINT bytes = codec.info->bytesPerPixel;
  const BYTE* row = RowAddress(codec, y, z);
  for (UINT x = 0; x < codec.width; ++x) {
    out[x] = codec.palette[row[x * bytes]];
    if (alpha) out[x].a = static_cast<float>(row[x * bytes + 1]) / 255.0f;
  }
}

// The nearest entry by squared distance; on equal distance the lowest index wins.
BYTE NearestEntry(const std::vector<Colour>& palette, const Colour& c, bool withAlpha) {
  // The palette must hold 256 entries, as MakeCodec assigns. Entry 0 seeds the search, and the
  // strict comparison keeps the earlier index on ties.
  int best = 0;
  float bestDistance = 0.0f;
  for (int i = 0; i < 256; ++i) {
    const Colour& e = palette[i];
    const float dr = e.r - c.r, dg = e.g - c.g, db = e.b - c.b, da = e.a - c.a;
    const float d = dr * dr + dg * dg + db * db + (withAlpha ? da * da : 0.0f);
    if (i == 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return static_cast<BYTE>(best);
}

void EncodePalette(PixelCodec& codec, UINT y, UINT z, const Colour* in) {
  const bool alpha = codec.info->fa.bits != 0;
  const UINT bytes = codec.info->bytesPerPixel;
  BYTE* row = const_cast<BYTE*>(RowAddress(codec, y, z));
  // Flat areas repeat colours: remember the last answer instead of searching again.
  Colour last = {};
  BYTE lastIndex = 0;
  bool haveLast = false;
  for (UINT x = 0; x < codec.width; ++x) {
    Colour c = in[x];
    if (!haveLast || !(c == last)) {
      // When the format stores its own alpha byte, palette alpha is left out of the match;
      // otherwise it counts.
      lastIndex = NearestEntry(codec.palette, c, !alpha);
      last = c;
      haveLast = true;
    }
    row[x * bytes] = lastIndex;
    if (alpha) {
      // The alpha byte gets the same dither offset as any packed field.
      row[x * bytes + 1] = static_cast<BYTE>(QuantiseUnsigned(c.a, 255, Offset(codec, x, y, z)));
    }
  }
}

struct CodecFunctions {
  DecodeRowFn decode;
  EncodeRowFn encode;
};

// Unlisted pixel sizes and the None layout return the null pair, which MakeCodec rejects.
CodecFunctions FunctionsFor(const PixelFormatInfo& info) {
  switch (info.layout) {
    case PixelLayout::Packed:
      switch (info.bytesPerPixel) {
        case 1:
          return {DecodePacked<1>, EncodePacked<1>};
        case 2:
          return {DecodePacked<2>, EncodePacked<2>};
        case 3:
          return {DecodePacked<3>, EncodePacked<3>};
        case 4:
          return {DecodePacked<4>, EncodePacked<4>};
        case 6:
          return {DecodePacked<6>, EncodePacked<6>};
        case 8:
          return {DecodePacked<8>, EncodePacked<8>};
      }
      break;
    case PixelLayout::Luminance:
      switch (info.bytesPerPixel) {
        case 1:
          return {DecodeLuminance<1>, EncodeLuminance<1>};
        case 2:
          return {DecodeLuminance<2>, EncodeLuminance<2>};
        case 4:
          return {DecodeLuminance<4>, EncodeLuminance<4>};
      }
      break;
    case PixelLayout::Palette:
      return {DecodePalette, EncodePalette};
    case PixelLayout::Depth:
      return {DecodeDepth, EncodeDepth};
    case PixelLayout::Dxt:
      return {DecodeDxtRow, EncodeDxtRow};
    case PixelLayout::YuvPair:
      return {DecodeYuvRow, EncodeYuvRow};
    case PixelLayout::None:
      break;
  }
  return {nullptr, nullptr};
}

// Encodes the key into one pixel of the format with the plain table and reads it back, so it
// equals exactly what matching pixels decode to.
Colour QuantiseKey(const PixelCodec& codec, D3DCOLOR key) {
  // D3DCOLOR bits 16-23 are red, 8-15 green, 0-7 blue and 24-31 alpha.
  const Colour wanted = {static_cast<float>((key >> 16) & 0xFF) / 255.0f,
                         static_cast<float>((key >> 8) & 0xFF) / 255.0f,
                         static_cast<float>(key & 0xFF) / 255.0f,
                         static_cast<float>(key >> 24) / 255.0f};
  // Room for the single pixel or block encoded, up to 16 bytes.
  alignas(8) BYTE scratch[16] = {};
  PixelCodec one;
  one.info = codec.info;
  one.base = scratch;
  one.rowPitch = sizeof scratch;
  one.width = one.height = one.depth = 1;
  one.bytesPerRow = codec.info->bytesPerPixel;
  one.palette = codec.palette;
  // The plain table rounds to nearest, so the key does not depend on any pixel position.
  one.dither = &kPlainDither;
  one.decodeRow = codec.decodeRow;
  one.encodeRow = codec.encodeRow;
  one.encodeRow(one, 0, 0, &wanted);
  // Block layouts write the scratch only when flushed, so the flush must come before the
  // read-back.
  FlushCodec(one);
  Colour back = {};
  // -1 is also what MakeCodec sets on a fresh codec.
  one.blockRowCached = -1;
  // The raw decoder, not DecodeRow, so no key test applies to the read-back.
  one.decodeRow(one, 0, 0, &back);
  return back;
}

}  // namespace

// 0.5 at every position gives round-to-nearest.
const DitherTable kPlainDither = {{0.5f, 0.5f, 0.5f, 0.5f},
                                  {0.5f, 0.5f, 0.5f, 0.5f},
                                  {0.5f, 0.5f, 0.5f, 0.5f},
                                  {0.5f, 0.5f, 0.5f, 0.5f}};

// Each m from 0 to 15 appears once in the 4x4 matrix.
const DitherTable kOrderedDither = {{Ordered(15), Ordered(7), Ordered(13), Ordered(5)},
                                    {Ordered(3), Ordered(11), Ordered(1), Ordered(9)},
                                    {Ordered(12), Ordered(4), Ordered(14), Ordered(6)},
                                    {Ordered(0), Ordered(8), Ordered(2), Ordered(10)}};

HRESULT MakeCodec(const PixelRegion& region, bool ordered, PixelCodec* codec) {
  const PixelFormatInfo& info = FindPixelFormat(region.format);
  const CodecFunctions fns = FunctionsFor(info);
  if (!fns.decode) return E_FAIL;
  // Inverted bounds fail, while empty ones (right equal to left) give a zero-width codec.
  if (region.right < region.left || region.bottom < region.top || region.back < region.front) {
    return E_FAIL;
  }
  codec->info = &info;
  codec->blockRows.clear();
  codec->blockRowCached = -1;
  codec->blockDirty = false;
  codec->decodeRow = fns.decode;
  codec->encodeRow = fns.encode;
  codec->rowPitch = region.rowPitch;
  codec->slicePitch = region.slicePitch;
  codec->width = region.right - region.left;
  codec->height = region.bottom - region.top;
  codec->depth = region.back - region.front;
  codec->bytesPerRow = codec->width * info.bytesPerPixel;
  BYTE* memory = static_cast<BYTE*>(region.memory);
  const size_t slice = static_cast<size_t>(region.front) * region.slicePitch;
  switch (info.layout) {
    case PixelLayout::Dxt:
      // For a block layout, base is the block holding (left, top), rowPitch steps block rows and
      // bytesPerPixel is the block size. left 6 and top 9 give block column 1, block row 2, subX 2
      // and subY 1.
      codec->subX = region.left % 4;
      codec->subY = region.top % 4;
      codec->base = memory + slice + static_cast<size_t>(region.top / 4) * region.rowPitch +
                    static_cast<size_t>(region.left / 4) * info.bytesPerPixel;
      codec->bytesPerRow = FormatRowBytes(info, codec->width);
      break;
    case PixelLayout::YuvPair:
      // Four bytes per two-pixel pair: left 5 gives pair 2 at byte 8 and subX 1.
      codec->subX = region.left % 2;
      codec->base = memory + slice + static_cast<size_t>(region.top) * region.rowPitch +
                    static_cast<size_t>(region.left / 2) * 4;
      break;
    default:
      codec->base = memory + slice + static_cast<size_t>(region.top) * region.rowPitch +
                    static_cast<size_t>(region.left) * info.bytesPerPixel;
      break;
  }
  codec->dither = ordered ? &kOrderedDither : &kPlainDither;
  // Bits 0-3 flag signed red, green, blue and alpha; layouts other than Packed report none.
  // ConvertChannelClass consumes the mask.
  uint8_t mask = 0;
  if (info.layout == PixelLayout::Packed) {
    mask = (info.fr.isSigned ? 1 : 0) | (info.fg.isSigned ? 2 : 0) | (info.fb.isSigned ? 4 : 0) |
           (info.fa.isSigned ? 8 : 0);
  }
  codec->signedMask = mask;
  if (info.layout == PixelLayout::Palette) {
    // Without a palette every entry is opaque white. peFlags is taken as alpha.
    codec->palette.assign(256, Colour{1.0f, 1.0f, 1.0f, 1.0f});
    if (region.palette) {
      for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = region.palette[i];
        codec->palette[i] = {e.peRed / 255.0f, e.peGreen / 255.0f, e.peBlue / 255.0f,
                             e.peFlags / 255.0f};
      }
    }
  }
  // A colorKey of 0 turns keying off.
  codec->keyActive = region.colorKey != 0;
  // Last, because QuantiseKey copies info, palette and both row functions from the codec.
  if (codec->keyActive) codec->key = QuantiseKey(*codec, region.colorKey);
  return S_OK;
}

// The test is exact equality, which works because the key went through the format's own encode and
// decode.
void DecodeRow(const PixelCodec& codec, UINT y, UINT z, Colour* out) {
  codec.decodeRow(codec, y, z, out);
  if (!codec.keyActive) return;
  for (UINT x = 0; x < codec.width; ++x) {
    if (out[x] == codec.key) out[x] = Colour{0.0f, 0.0f, 0.0f, 0.0f};
  }
}

// No key is applied on encode.
void EncodeRow(PixelCodec& codec, UINT y, UINT z, const Colour* in) {
  codec.encodeRow(codec, y, z, in);
}

void FlushCodec(PixelCodec& codec) {
  // Only block layouts hold pending writes; a codec without info is ignored.
  if (codec.info && codec.info->layout == PixelLayout::Dxt) FlushBlockCodec(codec);
}

// A channel signed in fromMask and unsigned in toMask maps from [-1, 1] to [0, 1] by (c + 1) / 2,
// so -1 becomes 0 and 0 becomes 0.5; the reverse uses 2c - 1, so 0.25 becomes -0.5. When the masks
// agree on every channel the row is untouched.
void ConvertChannelClass(uint8_t fromMask, uint8_t toMask, Colour* row, UINT count) {
  const uint8_t toUnsigned = fromMask & ~toMask;
  const uint8_t toSigned = toMask & ~fromMask;
  if (!toUnsigned && !toSigned) return;
  for (UINT x = 0; x < count; ++x) {
    float* ch[4] = {&row[x].r, &row[x].g, &row[x].b, &row[x].a};
    for (int i = 0; i < 4; ++i) {
      if (toUnsigned & (1 << i)) *ch[i] = (*ch[i] + 1.0f) * 0.5f;
      if (toSigned & (1 << i)) *ch[i] = *ch[i] * 2.0f - 1.0f;
    }
  }
}

}  // namespace ztex

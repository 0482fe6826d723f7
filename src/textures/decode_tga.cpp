// Targa decoder (the Truevision TGA File Format, version 2.0): colour-mapped, true-colour
// and grey images, raw or run-length encoded, in any of the four storage orders.
#include <emmintrin.h>

#include <cstring>

#include "textures/decode_cursor.h"
#include "textures/decode_formats.h"
#include "textures/decode_tga_wide.h"

namespace ztex {

namespace {

struct TgaHeader {
  BYTE idLength, colorMapType, imageType;
  UINT firstEntry, mapLength, entryBits;
  UINT width, height, pixelBits, descriptor;
};

struct BitsFormat {
  UINT bits;
  D3DFORMAT format;
};

// Colour-map entries and true-colour pixels share one table: TGA's little-endian layouts are
// those of these formats byte for byte.
constexpr BitsFormat kTrueColorFormats[] = {
    {15, D3DFMT_X1R5G5B5}, {16, D3DFMT_A1R5G5B5}, {24, D3DFMT_R8G8B8}, {32, D3DFMT_A8R8G8B8}};

D3DFORMAT TrueColorFormat(UINT bits) {
  for (const BitsFormat& row : kTrueColorFormats) {
    if (row.bits == bits) return row.format;
  }
  return D3DFMT_UNKNOWN;
}

D3DFORMAT PixelFormat(const TgaHeader& h) {
  switch (h.imageType & 3) {
    case 1:
      return (h.colorMapType == 1 && h.pixelBits == 8) ? D3DFMT_P8 : D3DFMT_UNKNOWN;
    case 2:
      return TrueColorFormat(h.pixelBits);
    case 3:
      return h.pixelBits == 8 ? D3DFMT_L8 : D3DFMT_UNKNOWN;
    default:
      return D3DFMT_UNKNOWN;
  }
}

BYTE Expand5(UINT c) { return static_cast<BYTE>((c << 3) | (c >> 2)); }

void ReadPaletteEntry(const BYTE* p, UINT entryBits, PALETTEENTRY* out) {
  if (entryBits == 24) {
    *out = {p[2], p[1], p[0], 255};
  } else if (entryBits == 32) {
    *out = {p[2], p[1], p[0], p[3]};
  } else {
    UINT v = LoadLe16(p);
    BYTE alpha = (entryBits == 15 || (v & 0x8000)) ? 255 : 0;
    *out = {Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31), alpha};
  }
}

// Writes `count` copies of one pixel value of B bytes, `step` bytes apart.
template <UINT B>
void Repeat(BYTE* out, ptrdiff_t step, const BYTE* value, UINT count) {
  for (UINT i = 0; i < count; ++i, out += step) std::memcpy(out, value, B);
}

using RepeatFn = void (*)(BYTE*, ptrdiff_t, const BYTE*, UINT);
constexpr RepeatFn kRepeat[5] = {nullptr, Repeat<1>, Repeat<2>, Repeat<3>, Repeat<4>};

// The packet being written: the pixels it has left, and its value (a run) or its next value
// (raw). Run-length pixels form one stream across the rows, so a packet that runs past the
// end of its row carries on at the start of the next.
struct Packet {
  UINT left = 0;
  bool repeat = false;
  const BYTE* values = nullptr;
};

// Writes what fits of the packet in hand into a row of b-byte pixels from pixel x on, and
// returns the pixel after the last one written.
UINT WritePacket(Packet* packet, BYTE* row, UINT x, UINT width, UINT b, bool rightToLeft) {
  const UINT kept = packet->left < width - x ? packet->left : width - x;
  if (kept == 0) return x;
  const ptrdiff_t step = rightToLeft ? -static_cast<ptrdiff_t>(b) : static_cast<ptrdiff_t>(b);
  BYTE* out = row + static_cast<size_t>(rightToLeft ? width - 1 - x : x) * b;
  if (packet->repeat) {
    kRepeat[b](out, step, packet->values, kept);
  } else {
    if (!rightToLeft) {
      std::memcpy(out, packet->values, static_cast<size_t>(kept) * b);
    } else {
      for (UINT i = 0; i < kept; ++i, out += step) std::memcpy(out, packet->values + i * b, b);
    }
    packet->values += static_cast<size_t>(kept) * b;
  }
  packet->left -= kept;
  return x + kept;
}

// Fills pixels x to width - 1 of a row, first from the packet in hand, then from new
// packets; one that runs past the row end stays in hand for the next row. Without encoding
// the rest of the row is one raw packet.
bool ReadRow(ByteCursor* in, bool rle, BYTE* row, UINT x, UINT width, UINT b, bool rightToLeft,
             Packet* packet) {
  while (x < width) {
    if (packet->left == 0) {
      UINT count = width - x;
      bool repeat = false;
      if (rle) {
        BYTE h;
        if (!in->ReadU8(&h)) return false;
        count = (h & 0x7F) + 1u;
        repeat = (h & 0x80) != 0;
      }
      const BYTE* values = in->Take(repeat ? b : static_cast<size_t>(count) * b);
      if (!values) return false;
      *packet = {count, repeat, values};
    }
    x = WritePacket(packet, row, x, width, b, rightToLeft);
  }
  return true;
}

inline __m128i Load16(const BYTE* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(BYTE* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The three 16-byte vectors that tile a run of one pixel value of B bytes: vector k of the
// run (bytes 16k to 16k + 15) is pattern[k % 3]. For B of 1, 2 or 4 the three are equal;
// for B = 3 byte i of the run is value[i % 3], and 16k starts at phase k % 3.
template <UINT B>
void RunPattern(const BYTE* value, __m128i pattern[3]) {
  uint32_t v;
  std::memcpy(&v, value, 4);  // the bytes after a B-byte value are inside the read slack
  if constexpr (B == 3) {
    // Eight bytes from each phase: v | v << 24 | v << 48 repeats the three bytes.
    constexpr uint64_t kTile = 1 + (1ull << 24) + (1ull << 48);
    const uint64_t v0 = v & 0xFFFFFF;
    const uint64_t v1 = (v0 >> 8) | ((v0 & 0xFF) << 16);
    const uint64_t v2 = (v1 >> 8) | ((v1 & 0xFF) << 16);
    const auto w0 = static_cast<long long>(v0 * kTile), w1 = static_cast<long long>(v1 * kTile),
               w2 = static_cast<long long>(v2 * kTile);
    // Bytes 8 to 15 of a vector are two phases further on than bytes 0 to 7.
    pattern[0] = _mm_set_epi64x(w2, w0);
    pattern[1] = _mm_set_epi64x(w0, w1);
    pattern[2] = _mm_set_epi64x(w1, w2);
  } else {
    constexpr uint64_t kTile =
        B == 1 ? 0x0101010101010101ull : (B == 2 ? 0x0001000100010001ull : 0x0000000100000001ull);
    constexpr uint32_t kMask = B == 4 ? 0xFFFFFFFFu : (1u << (8 * B)) - 1;
    const __m128i w = _mm_set1_epi64x(static_cast<long long>((v & kMask) * kTile));
    pattern[0] = pattern[1] = pattern[2] = w;
  }
}

// The SSE2 expander: runs in 48-byte steps of their three vectors, raw packets in 64-byte
// steps. Each branch moves the cursor by its own rule, so the next header's address waits
// only on this header's load.
template <UINT B>
UINT ExpandRowSse2(ByteCursor* in, BYTE* row, UINT width) {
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
      __m128i pattern[3];
      RunPattern<B>(p + 1, pattern);
      p += 1 + B;
      size_t o = 0;
      do {
        Store16(out + o, pattern[0]);
        Store16(out + o + 16, pattern[1]);
        Store16(out + o + 32, pattern[2]);
        o += 48;
      } while (o < bytes);
      x += kept;
    } else {
      const UINT kept = h + 1;
      const size_t bytes = static_cast<size_t>(kept) * B;
      const BYTE* src = p + 1;
      p += static_cast<size_t>(h) * B + (B + 1);
      size_t o = 0;
      do {
        const __m128i v0 = Load16(src + o), v1 = Load16(src + o + 16), v2 = Load16(src + o + 32),
                      v3 = Load16(src + o + 48);
        Store16(out + o, v0);
        Store16(out + o + 16, v1);
        Store16(out + o + 32, v2);
        Store16(out + o + 48, v3);
        o += 64;
      } while (o < bytes);
      x += kept;
    }
  }
  in->pos = static_cast<size_t>(p - in->data);
  return x;
}

constexpr TgaExpandFn kExpandSse2[5] = {nullptr, ExpandRowSse2<1>, ExpandRowSse2<2>,
                                        ExpandRowSse2<3>, ExpandRowSse2<4>};

}  // namespace

TgaExpandFn FindTgaExpand(UINT b) {
  TgaExpandFn expand = TgaExpandAvx512(b);
  return expand ? expand : kExpandSse2[b];
}

constexpr char kTgaTruncated[] = "the TGA file is truncated";

HRESULT DecodeTga(const BYTE* data, UINT size, DecodedImage* image) {
  if (size < 18) return E_FAIL;
  TgaHeader h;
  h.idLength = data[0];
  h.colorMapType = data[1];
  h.imageType = data[2];
  h.firstEntry = LoadLe16(data + 3);
  h.mapLength = LoadLe16(data + 5);
  h.entryBits = data[7];
  h.width = LoadLe16(data + 12);
  h.height = LoadLe16(data + 14);
  h.pixelBits = data[16];
  h.descriptor = data[17];

  if (h.colorMapType > 1) return E_FAIL;
  if (h.imageType & ~0x0Bu) return E_FAIL;
  if ((h.imageType & 3) == 0) return E_FAIL;
  if (h.width == 0 || h.height == 0) return E_FAIL;
  if (FAILED(CheckPixelBudget("TGA", h.width, h.height))) return E_FAIL;
  if (h.colorMapType == 1 && TrueColorFormat(h.entryBits) == D3DFMT_UNKNOWN) return E_FAIL;
  const D3DFORMAT format = PixelFormat(h);
  if (format == D3DFMT_UNKNOWN) return E_FAIL;
  const UINT b = (h.pixelBits + 7) / 8;

  ByteCursor in{data, size, 18};
  if (!in.Skip(h.idLength)) return E_FAIL;
  const size_t mapBytes = static_cast<size_t>((h.entryBits + 7) / 8) * h.mapLength;
  const BYTE* map = in.Take(mapBytes);
  if (!map) return E_FAIL;

  if (image->loadAllLevels && format == D3DFMT_P8) {
    if (h.firstEntry + h.mapLength > 256) return E_FAIL;
    HRESULT hr = AllocImagePalette(image);
    if (FAILED(hr)) return hr;
    const UINT entryBytes = (h.entryBits + 7) / 8;
    for (UINT k = 0; k < h.mapLength; ++k) {
      ReadPaletteEntry(map + k * entryBytes, h.entryBits, &image->palette[h.firstEntry + k]);
    }
  }

  image->format = format;
  image->width = h.width;
  image->height = h.height;
  image->depth = 1;
  image->rowPitch = b * h.width;
  image->slicePitch = 0;
  image->pixels = in.Here();
  if (!image->loadAllLevels) return S_OK;

  const bool rle = (h.imageType & 0x08) != 0;
  const bool topToBottom = (h.descriptor & 0x20) != 0;
  const bool rightToLeft = (h.descriptor & 0x10) != 0;
  const size_t imageBytes = static_cast<size_t>(image->rowPitch) * h.height;
  if (!rle && topToBottom && !rightToLeft) {
    if (!in.Has(imageBytes)) return NoteImageFault(ImageFault::Truncated, kTgaTruncated);
    return S_OK;
  }
  // Refuse data too short to hold the image before allocating for it: a raw image needs all
  // its bytes, a run-length one at least one packet of header and value per 128 pixels.
  const size_t packets = (static_cast<size_t>(h.width) * h.height + 127) / 128;
  const size_t minimum = rle ? packets * (1 + b) : imageBytes;
  if (!in.Has(minimum)) return NoteImageFault(ImageFault::Truncated, kTgaTruncated);

  // Run-length rows stored left to right are expanded with wide moves, which need slack
  // bytes after the image.
  const bool wide = rle && !rightToLeft;
  const size_t allocBytes = imageBytes + (wide ? kTgaWriteSlack : 0);
  if (allocBytes > UINT32_MAX) return E_FAIL;
  BYTE* buffer;
  image->pixels = nullptr;
  HRESULT hr = AllocImagePixels(image, static_cast<UINT>(allocBytes), &buffer);
  if (FAILED(hr)) return hr;
  const TgaExpandFn expand = wide ? FindTgaExpand(b) : nullptr;
  Packet packet;
  for (UINT y = 0; y < h.height; ++y) {
    const UINT row = topToBottom ? y : h.height - 1 - y;
    BYTE* out = buffer + static_cast<size_t>(row) * image->rowPitch;
    UINT done = WritePacket(&packet, out, 0, h.width, b, rightToLeft);
    if (expand && done < h.width) {
      // The wide moves may overwrite bytes after the row (rows already decoded, when rows
      // are stored bottom to top): keep them aside.
      BYTE* after = out + image->rowPitch;
      BYTE saved[kTgaWriteSlack];
      std::memcpy(saved, after, kTgaWriteSlack);
      done += expand(&in, out + static_cast<size_t>(done) * b, h.width - done);
      std::memcpy(after, saved, kTgaWriteSlack);
    }
    if (done < h.width && !ReadRow(&in, rle, out, done, h.width, b, rightToLeft, &packet)) {
      return NoteImageFault(ImageFault::Truncated, kTgaTruncated);
    }
  }
  return S_OK;
}

}  // namespace ztex

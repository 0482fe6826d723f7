// PNG decoder on libpng 1.6 with zlib: every colour type and bit depth, 16-bit samples kept in
// the library's wide formats, transparency as alpha, palettes with gamma applied.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "textures/decode_cursor.h"
#include "textures/decode_formats.h"
#include "textures/decode_png_rows.h"
#include "textures/decode_target.h"

namespace {

struct PngReader {
  const BYTE* data;
  size_t size;
  size_t pos;
};

void ReadBytes(png_structp png, png_bytep out, size_t count) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (count > reader->size - reader->pos) png_error(png, "read error");
  std::memcpy(out, reader->data + reader->pos, count);
  reader->pos += count;
}

// The library's own limits: the longest side it reads, how many ancillary chunks it keeps and
// how large one chunk may be in memory. Past the last two it only warns and drops the chunk;
// such a file is refused here as too large.
constexpr png_uint_32 kMaxSide = 65535;
constexpr png_uint_32 kMaxCachedChunks = 128;
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{4} << 20;

constexpr const char* kLimitWarnings[] = {"exceeds user limit", "no space in chunk cache",
                                          "chunk data is too large"};

void ErrorExit(png_structp png, png_const_charp message) {
  if (std::strcmp(message, "read error") == 0) {
    NoteImageFault(ImageFault::Truncated, "the PNG file is truncated");
  } else {
    NoteImageFault(ImageFault::Damaged, "the PNG file is damaged: %s", message);
  }
  png_longjmp(png, 1);
}

void LimitWarning(png_structp png, png_const_charp message) {
  for (const char* limit : kLimitWarnings) {
    if (std::strstr(message, limit)) {
      NoteImageFault(ImageFault::TooLarge, "the PNG file is too large: %s", message);
      png_error(png, message);
    }
  }
}

struct ColorTypeFormat {
  int colorType;
  D3DFORMAT format8, format16, withAlpha8, withAlpha16;
  int channels;  // after every transformation, for the 8-bit format (16-bit colour: 3)
};

// Colour type -> format, and the format a transparency chunk switches it to.
constexpr ColorTypeFormat kColorTypes[] = {
    {PNG_COLOR_TYPE_GRAY, D3DFMT_L8, kFormatWideL16, D3DFMT_A8L8, kFormatWideA16L16, 1},
    {PNG_COLOR_TYPE_RGB, D3DFMT_R8G8B8, kFormatWideR16G16B16, D3DFMT_A8R8G8B8,
     kFormatWideA16R16G16B16, 3},
    {PNG_COLOR_TYPE_PALETTE, D3DFMT_P8, D3DFMT_UNKNOWN, D3DFMT_P8, D3DFMT_UNKNOWN, 1},
    {PNG_COLOR_TYPE_GRAY_ALPHA, D3DFMT_A8L8, kFormatWideA16L16, D3DFMT_A8L8, kFormatWideA16L16, 2},
    {PNG_COLOR_TYPE_RGB_ALPHA, D3DFMT_A8R8G8B8, kFormatWideA16R16G16B16, D3DFMT_A8R8G8B8,
     kFormatWideA16R16G16B16, 4},
};

struct FormatChannels {
  D3DFORMAT format;
  int channels;
};

constexpr FormatChannels kChannels[] = {
    {kFormatWideR16G16B16, 3},    {D3DFMT_X8R8G8B8, 4}, {D3DFMT_A8R8G8B8, 4},
    {kFormatWideA16R16G16B16, 4}, {D3DFMT_P8, 1},       {D3DFMT_L8, 1},
    {kFormatWideL16, 1},          {D3DFMT_A8L8, 2},     {kFormatWideA16L16, 2},
};

int ExpectedChannels(D3DFORMAT format) {
  for (const FormatChannels& row : kChannels) {
    if (row.format == format) return row.channels;
  }
  return 0;
}

// Where the shuffle of each colour row puts it: called by the library at the end of its row
// transformations, on its own row buffer, so the row needs no copy on the way out.
struct ShuffleTarget {
  FastRowFn shuffle;
  BYTE* next;
  UINT width, pitch;
  UINT rowsLeft;  // 0 until the image buffer is there
};

void ShuffleRow(png_structp png, png_row_infop, png_bytep row) {
  auto* target = static_cast<ShuffleTarget*>(png_get_user_transform_ptr(png));
  if (target->rowsLeft == 0) return;
  --target->rowsLeft;
  target->shuffle(row, target->next, target->width, 0, 0);
  target->next += target->pitch;
}

struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReader reader = {};
  png_bytep* rows = nullptr;
  ShuffleTarget target = {};
};

HRESULT Run(PngDecode* d, DecodedImage* image) {
  if (setjmp(png_jmpbuf(d->png))) return E_FAIL;
  png_set_read_fn(d->png, &d->reader, ReadBytes);
  png_set_user_limits(d->png, kMaxSide, kMaxSide);
  png_set_chunk_cache_max(d->png, kMaxCachedChunks);
  png_set_chunk_malloc_max(d->png, kMaxChunkBytes);
  png_read_info(d->png, d->info);

  png_uint_32 width, height;
  int bitDepth, colorType;
  png_get_IHDR(d->png, d->info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  if (FAILED(CheckPixelBudget("PNG", width, height))) return E_FAIL;
  const ColorTypeFormat* row = nullptr;
  for (const ColorTypeFormat& r : kColorTypes) {
    if (r.colorType == colorType) row = &r;
  }
  if (!row) return E_FAIL;
  // The file's own palette, copied before any transformation is set: newer library releases
  // apply the gamma to the stored palette when the info is updated, and the table below must
  // see the entries as the file holds them.
  png_color filePalette[256];
  int paletteCount = 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    if (png_get_PLTE(d->png, d->info, &entries, &paletteCount) && entries) {
      paletteCount = std::min(paletteCount, 256);
      std::memcpy(filePalette, entries, sizeof(png_color) * static_cast<size_t>(paletteCount));
    } else {
      paletteCount = 0;
    }
  }
  const bool wide = bitDepth == 16;
  D3DFORMAT format = wide ? row->format16 : row->format8;
  if (format == D3DFMT_UNKNOWN) return E_FAIL;
  if (wide) png_set_swap(d->png);
  if (bitDepth < 8) {
    png_set_packing(d->png);
    if (colorType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(d->png);
  }

  int intent;
  double fileGamma = 0, screenGamma = 0;
  if (png_get_sRGB(d->png, d->info, &intent)) {
    png_set_sRGB(d->png, d->info, intent);
  } else if (png_get_gAMA(d->png, d->info, &fileGamma)) {
    screenGamma = 2.2;
    png_set_gamma(d->png, screenGamma, fileGamma);
  }
  png_get_gAMA(d->png, d->info, &fileGamma);

  const bool hasTrns = png_get_valid(d->png, d->info, PNG_INFO_tRNS) != 0;
  if (hasTrns && colorType != PNG_COLOR_TYPE_PALETTE) {
    png_set_tRNS_to_alpha(d->png);
    format = wide ? row->withAlpha16 : row->withAlpha8;
  }
  // 8-bit colour rows of an image stored row by row come from the library as red, green, blue
  // (and alpha) and are shuffled here as each arrives: one pass giving the bytes the library's
  // own order swap and filler give, which take a pass over the row each.
  const bool colour = (colorType & PNG_COLOR_MASK_COLOR) && colorType != PNG_COLOR_TYPE_PALETTE;
  const bool shuffled =
      colour && !wide && png_get_interlace_type(d->png, d->info) == PNG_INTERLACE_NONE;
  if (shuffled) {
    d->target.width = width;
    png_set_read_user_transform_fn(d->png, ShuffleRow);
    png_set_user_transform_info(d->png, &d->target, 0, 0);
  }
  if (colour) {
    if (!shuffled) png_set_bgr(d->png);
    if (format == D3DFMT_R8G8B8) {
      if (!shuffled) png_set_filler(d->png, 0xFF, PNG_FILLER_AFTER);
      format = D3DFMT_X8R8G8B8;
    }
  }
  png_read_update_info(d->png, d->info);
  const int channels = png_get_channels(d->png, d->info);
  const int expected = shuffled && format == D3DFMT_X8R8G8B8 ? 3 : ExpectedChannels(format);
  if (channels != expected) return E_FAIL;
  const size_t libraryRowBytes = png_get_rowbytes(d->png, d->info);
  if (libraryRowBytes > UINT32_MAX) return E_FAIL;
  uint32_t rowBytes = static_cast<uint32_t>(libraryRowBytes), imageBytes;
  if (shuffled && !MulSize32(width, 4, 1, &rowBytes)) return E_FAIL;
  if (!MulSize32(rowBytes, height, 1, &imageBytes)) return E_FAIL;

  image->format = format;
  image->width = width;
  image->height = height;
  image->depth = 1;
  image->rowPitch = static_cast<UINT>(rowBytes);
  image->slicePitch = 0;

  if (format == D3DFMT_P8 && image->loadAllLevels) {
    HRESULT hr = AllocImagePalette(image);
    if (FAILED(hr)) return hr;
    BYTE table[256];
    const bool correct = fileGamma > 0.000001 && screenGamma > 0.000001;
    for (int i = 0; i < 256; ++i) {
      table[i] = correct ? static_cast<BYTE>(std::lround(
                               255.0 * std::pow(i / 255.0, 1.0 / (fileGamma * screenGamma))))
                         : static_cast<BYTE>(i);
    }
    const png_color* entries = filePalette;
    const int count = paletteCount;
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (hasTrns) png_get_tRNS(d->png, d->info, &alpha, &alphaCount, nullptr);
    for (int i = 0; i < count && i < 256; ++i) {
      image->palette[i] = {table[entries[i].red], table[entries[i].green], table[entries[i].blue],
                           static_cast<BYTE>(alpha && i < alphaCount ? alpha[i] : 255)};
    }
  }
  if (!image->loadAllLevels) return S_OK;

  BYTE* buffer;
  HRESULT hr = TakeImageRows(image, format, width, height, rowBytes, &buffer);
  if (FAILED(hr)) return hr;
  const size_t pitch = image->rowPitch;
  if (shuffled) {
    d->target.shuffle = channels == 3 ? FindRgbBytesRow() : ChoosePngRow(kPngRgbaToBgra);
    d->target.next = buffer;
    d->target.pitch = image->rowPitch;
    d->target.rowsLeft = height;
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(d->png, nullptr, nullptr);
    return S_OK;
  }
  d->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * (height ? height : 1)));
  if (!d->rows) return E_OUTOFMEMORY;
  for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = buffer + y * pitch;
  png_read_image(d->png, d->rows);
  return S_OK;
}

}  // namespace

HRESULT DecodePng(const BYTE* data, UINT size, DecodedImage* image) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return E_FAIL;
  PngDecode d;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, LimitWarning);
  if (!d.png) return E_OUTOFMEMORY;
  d.info = png_create_info_struct(d.png);
  if (!d.info) {
    png_destroy_read_struct(&d.png, nullptr, nullptr);
    return E_OUTOFMEMORY;
  }
  d.reader = {data, size, 0};
  HRESULT hr = Run(&d, image);
  png_destroy_read_struct(&d.png, &d.info, nullptr);
  std::free(d.rows);
  return hr;
}

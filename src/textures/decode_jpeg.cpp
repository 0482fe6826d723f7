// JPEG decoder on libjpeg's 6b interface (libjpeg-turbo): grey images to L8, colour images to
// X8R8G8B8, read from memory, with fatal library errors turned into E_FAIL.
#include <emmintrin.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mathlib/d3dx8math.h"
#include "textures/decode_cursor.h"
#include "textures/decode_formats.h"
#include "textures/decode_target.h"

extern "C" {
#include <jpeglib.h>
}

namespace {

// Progressive files may hold any number of scans, and every scan is a pass over the whole
// image: more than real encoders write is refused.
constexpr int kMaxScans = 100;

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf escape;
};

struct MemorySource {
  jpeg_source_mgr base;
  const BYTE* data;
  size_t size;
  bool supplied;
  bool exhausted;  // the data ran out and an end marker was made up
};

constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void ErrorExit(j_common_ptr info) {
  if (info->is_decompressor) {
    auto* src = reinterpret_cast<MemorySource*>(reinterpret_cast<j_decompress_ptr>(info)->src);
    if (src && src->exhausted) {
      NoteImageFault(ImageFault::Truncated, "the JPEG file is truncated");
    } else {
      char text[JMSG_LENGTH_MAX];
      info->err->format_message(info, text);
      NoteImageFault(ImageFault::Damaged, "the JPEG file is damaged: %s", text);
    }
  }
  longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void CountScans(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number <= kMaxScans) return;
  NoteImageFault(ImageFault::TooLarge, "the JPEG file has too many scans: more than %d", kMaxScans);
  longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void OutputMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);  // formatted, then dropped: the library is silent
}

// Copies a row of 32-bit pixels with the top byte of each cleared, four pixels at a time
// (SSE2 is the x86-64 baseline).
void CopyClearingUnusedBytes(const BYTE* from, BYTE* to, UINT width) {
  const __m128i keep = _mm_set1_epi32(0x00FFFFFF);
  UINT x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x), _mm_and_si128(v, keep));
  }
  for (; x < width; ++x) {
    std::memcpy(to + 4 * x, from + 4 * x, 3);
    to[4 * x + 3] = 0;
  }
}

void InitSource(j_decompress_ptr) {}

// The whole block goes in at the first request. Asked again, the data has run out: an end
// marker lets the library finish with a warning instead of reading past the block.
boolean FillInput(j_decompress_ptr info) {
  auto* src = reinterpret_cast<MemorySource*>(info->src);
  if (!src->supplied) {
    src->supplied = true;
    src->base.next_input_byte = src->data;
    src->base.bytes_in_buffer = src->size;
  } else {
    src->exhausted = true;
    src->base.next_input_byte = kEndOfImage;
    src->base.bytes_in_buffer = sizeof(kEndOfImage);
  }
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<MemorySource*>(info->src);
  while (static_cast<size_t>(count) > src->base.bytes_in_buffer) {
    count -= static_cast<long>(src->base.bytes_in_buffer);
    src->base.bytes_in_buffer = 0;
    FillInput(info);
  }
  src->base.next_input_byte += count;
  src->base.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Everything the decode touches after setjmp lives here, so nothing needs to be volatile.
struct JpegDecode {
  jpeg_decompress_struct info;
  ErrorManager errors;
  MemorySource source;
  jpeg_progress_mgr progress;
  BYTE* staging;  // colour rows on their way to the image (owned)
};

// Where the staging row starts within its block: 4 bytes past a 16-byte boundary.
BYTE* OffAlignment(BYTE* block) { return block + ((4 - reinterpret_cast<uintptr_t>(block)) & 15); }

HRESULT Run(JpegDecode* d, const BYTE* data, UINT size, DecodedImage* image) {
  if (setjmp(d->errors.escape)) return E_FAIL;
  jpeg_create_decompress(&d->info);
  d->source.base.init_source = InitSource;
  d->source.base.fill_input_buffer = FillInput;
  d->source.base.skip_input_data = SkipInput;
  d->source.base.resync_to_restart = jpeg_resync_to_restart;
  d->source.base.term_source = TermSource;
  d->source.base.bytes_in_buffer = 0;
  d->source.base.next_input_byte = nullptr;
  d->source.data = data;
  d->source.size = size;
  d->source.supplied = false;
  d->source.exhausted = false;
  d->info.src = &d->source.base;
  d->progress.progress_monitor = CountScans;
  d->info.progress = &d->progress;

  jpeg_read_header(&d->info, TRUE);
  if (FAILED(CheckPixelBudget("JPEG", d->info.image_width, d->info.image_height))) return E_FAIL;
  if (!IsMmxAvailable()) d->info.dct_method = JDCT_IFAST;
  // Colour comes out as RGB by default; libjpeg-turbo can write the same samples straight in
  // X8R8G8B8 order, which saves a repacking pass per row.
  const bool colour = d->info.out_color_space == JCS_RGB;
  if (colour) d->info.out_color_space = JCS_EXT_BGRX;
  // The output size and layout come from the header alone; the decompressor starts (and, for a
  // progressive file, reads every scan) only when the pixels are wanted.
  jpeg_calc_output_dimensions(&d->info);

  const UINT width = d->info.output_width, height = d->info.output_height;
  const int components = d->info.output_components;
  uint32_t rowPitch, imageBytes;
  if (components == 1 && !colour) {
    image->format = D3DFMT_L8;
    rowPitch = width;
  } else if (colour && components == 4) {
    image->format = D3DFMT_X8R8G8B8;
    if (!MulSize32(width, 4, 1, &rowPitch)) return E_FAIL;
  } else {
    return E_FAIL;
  }
  if (!MulSize32(rowPitch, height, 1, &imageBytes)) return E_FAIL;
  image->width = width;
  image->height = height;
  image->depth = 1;
  image->rowPitch = rowPitch;
  image->slicePitch = 0;
  if (!image->loadAllLevels) return S_OK;

  jpeg_start_decompress(&d->info);
  if (d->info.output_width != width || d->info.output_height != height) return E_FAIL;
  BYTE* buffer;
  HRESULT hr = TakeImageRows(image, image->format, width, height, rowPitch, &buffer);
  if (FAILED(hr)) return hr;
  const size_t pitch = image->rowPitch;
  if (!colour) {
    while (d->info.output_scanline < height) {
      JSAMPROW row = buffer + d->info.output_scanline * pitch;
      if (jpeg_read_scanlines(&d->info, &row, 1) != 1) return E_FAIL;
    }
  } else {
    // The library writes rows at 16-byte-aligned addresses with streaming stores that bypass
    // the cache, so clearing the unused byte in place would read every row back from memory.
    // Rows go instead to a staging row placed off that alignment, which stays in the cache,
    // and are copied out with the byte cleared (the library fills it with 255).
    d->staging = static_cast<BYTE*>(std::malloc(size_t{rowPitch} + 16));
    if (!d->staging) return E_OUTOFMEMORY;
    BYTE* staging = OffAlignment(d->staging);
    while (d->info.output_scanline < height) {
      BYTE* out = buffer + d->info.output_scanline * pitch;
      JSAMPROW row = staging;
      if (jpeg_read_scanlines(&d->info, &row, 1) != 1) return E_FAIL;
      CopyClearingUnusedBytes(staging, out, width);
    }
  }
  jpeg_finish_decompress(&d->info);
  return S_OK;
}

}  // namespace

HRESULT DecodeJpeg(const BYTE* data, UINT size, DecodedImage* image) {
  // Every JPEG stream starts with a start-of-image marker; anything else is not ours.
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return E_FAIL;
  JpegDecode d = {};
  d.info.err = jpeg_std_error(&d.errors.base);
  d.errors.base.error_exit = ErrorExit;
  d.errors.base.output_message = OutputMessage;
  HRESULT hr = Run(&d, data, size, image);
  jpeg_destroy_decompress(&d.info);
  std::free(d.staging);
  return hr;
}

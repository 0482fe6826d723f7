// In-memory JPEG and PNG encoding through libjpeg and libpng; a library error gives an
// empty file instead of a jump out of the caller.
#include "image_encode.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace ztool {

namespace {

// jpeg_error_mgr has to stay the first member: libjpeg keeps a pointer to `manager` in info->err,
// and JpegFail casts that pointer back to the whole struct to reach `jump`.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Stands in for libjpeg's default error_exit, which would end the process. It jumps back to the
// setjmp in EncodeJpeg with the value 1 and never returns.
[[noreturn]] void JpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// libpng's write callback: it appends each block of output to the vector that png_set_write_fn
// registered as the io pointer.
void AppendBytes(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// The output goes to memory, so a flush has nothing to do.
void NoFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, unsigned width, unsigned height,
                                const JpegLayout& layout) {
  jpeg_compress_struct info;
  JpegError errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // On the first pass this returns 0. After a libjpeg error it returns 1 here, and the compressor
  // and any buffer that jpeg_mem_dest has allocated so far are freed.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&info);
  // libjpeg allocates `buffer` itself and grows it as it writes; `size` holds the final length
  // only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = layout.components;
  info.in_color_space = layout.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // jpeg_set_defaults reads in_color_space, so the colour space must be set before it. Quality
  // then replaces the default tables, and TRUE keeps the quantisation values within baseline
  // limits.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, layout.quality, TRUE);
  // Only component 0, luma, is changed and chroma keeps its 1 x 1 factors, so 2 x 2 halves chroma
  // resolution both ways. Grey files keep the defaults.
  if (layout.components == 3) {
    info.comp_info[0].h_samp_factor = layout.hSample;
    info.comp_info[0].v_samp_factor = layout.vSample;
  }
  jpeg_start_compress(&info, TRUE);
  const size_t stride = size_t{width} * layout.components;
  while (info.next_scanline < height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

std::vector<uint8_t> EncodePng(const uint8_t* pixels, unsigned width, unsigned height,
                               const PngLayout& layout) {
  // With alpha and 16-bit samples, a 10-pixel row is 10 * 4 * 2 = 80 bytes.
  const int sampleBytes = layout.bitDepth / 8;
  const size_t stride = size_t{width} * (layout.alpha ? 4 : 3) * sampleBytes;
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // If either create call fails, info is null. Later libpng errors jump back here, and both
  // structs are destroyed with the partial output dropped.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, width, height, layout.bitDepth,
               layout.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (layout.gamma > 0) png_set_gAMA_fixed(png, info, layout.gamma);
  // A negative gamma writes an sRGB chunk in place of gAMA; 0 writes neither.
  if (layout.gamma < 0) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (layout.keyed) {
    // Reads sample i of the first pixel; 16-bit samples are joined big-endian, so bytes 0x12 0x34
    // give 0x1234.
    auto sample = [&](int i) {
      const uint8_t* s = pixels + i * sampleBytes;
      return static_cast<png_uint_16>(sampleBytes == 1 ? s[0] : s[0] << 8 | s[1]);
    };
    png_color_16 key = {};
    key.red = sample(0);
    key.green = sample(1);
    key.blue = sample(2);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  // Every png_set_ call above must come before this, because the header chunks are written here.
  png_write_info(png, info);
  // Every row once per interlace pass (seven for Adam7, one otherwise).
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (unsigned y = 0; y < height; ++y) png_write_row(png, pixels + y * stride);
  // Writes the closing chunk; only after this does `out` hold a complete file.
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace ztool

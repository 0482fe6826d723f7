// PNG writing through libpng, with its errors turned into a result instead of a jump out.
#include "png_write.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

// Closes the file when WritePngArgb returns by any path, including the one reached through
// libpng's jump; a null handle is left alone.
struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool WritePngArgb(const std::string& path, const uint32_t* pixels, int width, int height, int pitch,
                  bool keepAlpha, std::string* error) {
  FileCloser file{std::fopen(path.c_str(), "wb")};
  if (!file.f) {
    if (error) *error = "cannot open " + path + " for writing";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // info is only created when png was, so the single check below covers both allocation failures.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    if (error) *error = "out of memory";
    return false;
  }
  const int channels = keepAlpha ? 4 : 3;
  // One output row of width times 3 or 4 bytes, reused for every row. It is made before setjmp, so
  // a libpng error that jumps back still leaves through the ordinary return, which frees it and
  // closes the file.
  std::vector<png_byte> row(static_cast<size_t>(width) * channels);
  // With no error functions of its own given, libpng reports a write error by jumping here; setjmp
  // then returns nonzero and the structures are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error) *error = "cannot write " + path;
    return false;
  }
  png_init_io(png, file.f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               keepAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // pitch counts uint32_t pixels, not bytes, so row y starts y * pitch values past the first
    // pixel.
    const uint32_t* src = pixels + static_cast<ptrdiff_t>(y) * pitch;
    png_byte* out = row.data();
    for (int x = 0; x < width; ++x) {
      // Pixels are 0xAARRGGBB: 0x80FF2010 is written as the bytes FF 20 10, then 80 when alpha is
      // kept.
      const uint32_t p = src[x];
      *out++ = static_cast<png_byte>(p >> 16);
      *out++ = static_cast<png_byte>(p >> 8);
      *out++ = static_cast<png_byte>(p);
      if (keepAlpha) *out++ = static_cast<png_byte>(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

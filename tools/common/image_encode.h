// JPEG and PNG files made in memory from 8-bit (or, for PNG, 16-bit) samples, for the tests
// and benchmarks that need files of a known shape.
#pragma once

#include <cstdint>
#include <vector>

namespace ztool {

// A baseline JPEG at `quality` (1 to 100). `components` is 3 (red, green, blue samples,
// stored as YCbCr) or 1 (grey); hSample x vSample are the luma sampling factors of a colour
// file (2 x 2: chroma at a quarter of the resolution, libjpeg's default).
struct JpegLayout {
  int components = 3;
  int quality = 90;
  int hSample = 2, vSample = 2;
};

// `pixels` are rows top to bottom without padding. Empty when libjpeg fails.
std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, unsigned width, unsigned height,
                                const JpegLayout& layout);

// A PNG of red, green, blue samples, with alpha when `alpha`; 16-bit samples big-endian, as
// the file stores them.
struct PngLayout {
  bool alpha = false;
  int bitDepth = 8;  // 8 or 16
  bool interlaced = false;
  int gamma = 0;       // a gAMA chunk in 1/100000 units; 0: none; -1: an sRGB chunk instead
  bool keyed = false;  // a transparency chunk naming the first pixel's colour
};

// `pixels` are rows top to bottom without padding. Empty when libpng fails.
std::vector<uint8_t> EncodePng(const uint8_t* pixels, unsigned width, unsigned height,
                               const PngLayout& layout);

}  // namespace ztool

// Image file writers of the asset generator; layouts follow the public Targa (Truevision
// TGA 2.0), BMP (BITMAPFILEHEADER/BITMAPINFOHEADER), Netpbm PPM and DirectDraw Surface
// documents. JPEG goes through libjpeg, PNG through the tools' shared libpng writer.
#include "image_files.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "png_write.h"

namespace {

// Lets File close its stream when it goes out of scope, so every return path of the writers below
// closes the file without an explicit fclose.
struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Appends the low 16 bits of v, low byte first; any higher bits are dropped. Example: 0x1234
// becomes the bytes 0x34, 0x12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Little-endian 32-bit write made of two 16-bit halves, low half first, so 0x20534444 becomes 44
// 44 53 20.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// With `bytes` of 3 the alpha byte is never written, which gives the B, G, R order that 24-bit
// Targa and BMP rows use.
void PutPixel(std::vector<uint8_t>& out, uint32_t argb, int bytes) {
  // Blue, green, red, then alpha for 32-bit pixels: the little-endian A8R8G8B8 layout.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(argb >> (8 * i)));
}

// Returns false when the file cannot be opened or when fwrite accepts fewer bytes than the buffer
// holds.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  File f(fopen(path.c_str(), "wb"));
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// One row of a run-length Targa: a run packet for two or more equal pixels, otherwise raw
// packets of up to 128 pixels. Packets never cross the row's end.
void PutTgaRow(std::vector<uint8_t>& out, const uint32_t* row, int width, int bytes,
               uint32_t mask) {
  // x is the first pixel not yet emitted; each pass of the loop emits exactly one packet and
  // advances x by that packet's pixel count.
  int x = 0;
  while (x < width) {
    int run = 1;
    while (x + run < width && run < 128 && (row[x + run] & mask) == (row[x] & mask)) ++run;
    if (run >= 2) {
      // A run header has the top bit set and count minus one in the low seven bits, so 128 equal
      // pixels give 0xFF; a single pixel value follows.
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      PutPixel(out, row[x], bytes);
      x += run;
      continue;
    }
    int raw = 1;
    // A raw packet stops just before two equal neighbours so they can open a run. Example: the row
    // A B C C gives a raw packet of A, B, then a run of C, C.
    while (x + raw < width && raw < 128 &&
           !(x + raw + 1 < width && (row[x + raw] & mask) == (row[x + raw + 1] & mask)))
      ++raw;
    // A raw header has the top bit clear: three pixels give 0x02, followed by all three pixel
    // values.
    out.push_back(static_cast<uint8_t>(raw - 1));
    for (int i = 0; i < raw; ++i) PutPixel(out, row[x + i], bytes);
    x += raw;
  }
}

// Keeps the top 5 bits of red, 6 of green and 5 of blue and drops alpha. Example: 0xFFFF0000 gives
// 0xF800.
uint16_t To565(uint32_t argb) {
  return static_cast<uint16_t>(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) |
                               ((argb >> 3) & 0x001F));
}
// Widens each field back to 8 bits by copying its top bits into the freed low bits, so 31 maps to
// 255 rather than 248, and 0 stays 0.
void From565(uint16_t c, int rgb[3]) {
  int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  rgb[0] = (r << 3) | (r >> 2);
  rgb[1] = (g << 2) | (g >> 4);
  rgb[2] = (b << 3) | (b >> 2);
}
// Splits a pixel into red, green and blue in that order; alpha is ignored.
void Channels(uint32_t argb, int rgb[3]) {
  rgb[0] = (argb >> 16) & 255;
  rgb[1] = (argb >> 8) & 255;
  rgb[2] = argb & 255;
}

// manager must stay the first member: libjpeg hands back its err pointer, and JpegFail casts that
// pointer to JpegError to reach jump.
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};
// Replaces libjpeg's standard error exit with a jump back to the setjmp in WriteJpeg, which then
// reports the failure instead of the library ending the process.
void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

}  // namespace

// bits is expected to be 24 or 32. Uncompressed files keep the origin bit clear and are written
// bottom row first; run-length files set 0x20 and are written top row first.
bool WriteTga(const std::string& path, const Picture& picture, int bits, TgaLayout layout,
              std::string* error) {
  const int bytes = bits / 8;
  const bool rle = layout == TgaLayout::RunLength;
  std::vector<uint8_t> out;
  out.push_back(0);                              // no image ID
  out.push_back(0);                              // no colour map
  out.push_back(rle ? 10 : 2);                   // true colour, run-length when asked
  // Nine zero bytes: five for the colour-map specification, four for the x and y origin.
  for (int i = 0; i < 9; ++i) out.push_back(0);  // colour-map fields and origin
  Put16(out, static_cast<uint32_t>(picture.width));
  Put16(out, static_cast<uint32_t>(picture.height));
  out.push_back(static_cast<uint8_t>(bits));
  // Attribute bits: 8 for the alpha channel of 32-bit files; 0x20 marks top-to-bottom rows.
  out.push_back(static_cast<uint8_t>((bits == 32 ? 8 : 0) | (rle ? 0x20 : 0)));
  // At 24 bits alpha is not stored, so the mask keeps it out of run comparisons.
  const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  for (int r = 0; r < picture.height; ++r) {
    // Example: with a height of 4, the uncompressed layout writes picture rows 3, 2, 1, 0.
    const int y = rle ? r : picture.height - 1 - r;
    const uint32_t* row = &picture.pixels[static_cast<size_t>(y) * picture.width];
    if (rle) {
      PutTgaRow(out, row, picture.width, bytes, mask);
    } else {
      for (int x = 0; x < picture.width; ++x) PutPixel(out, row[x], bytes);
    }
  }
  return WriteBytes(path, out, error);
}

bool WriteBmp(const std::string& path, const Picture& picture, std::string* error) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and is padded to 16.
  const uint32_t stride = (static_cast<uint32_t>(picture.width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = stride * static_cast<uint32_t>(picture.height);
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  // 14 bytes of file header plus 40 of info header come before the pixels.
  Put32(out, 14 + 40 + imageBytes);  // file size
  Put32(out, 0);                     // reserved
  Put32(out, 14 + 40);               // pixel offset
  Put32(out, 40);                    // BITMAPINFOHEADER
  Put32(out, static_cast<uint32_t>(picture.width));
  Put32(out, static_cast<uint32_t>(picture.height));  // positive: bottom to top
  Put16(out, 1);                                      // planes
  Put16(out, 24);
  Put32(out, 0);  // BI_RGB
  Put32(out, imageBytes);
  Put32(out, 2835);  // 72 dots per inch
  Put32(out, 2835);
  Put32(out, 0);  // colours used
  Put32(out, 0);  // colours important
  // Bottom row first to match the positive height; each pixel loses its alpha and each row gets
  // its padding.
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) PutPixel(out, picture.at(x, y), 3);
    for (uint32_t pad = static_cast<uint32_t>(picture.width) * 3; pad < stride; ++pad)
      out.push_back(0);
  }
  return WriteBytes(path, out, error);
}

bool WritePpm(const std::string& path, const Picture& picture, std::string* error) {
  char header[64];
  // Binary Netpbm header: magic, width and height, maximum value 255; pixels follow top row first
  // in R, G, B order with alpha dropped.
  const int n = snprintf(header, sizeof header, "P6\n%d %d\n255\n", picture.width, picture.height);
  std::vector<uint8_t> out(header, header + n);
  for (uint32_t argb : picture.pixels) {
    out.push_back(static_cast<uint8_t>(argb >> 16));
    out.push_back(static_cast<uint8_t>(argb >> 8));
    out.push_back(static_cast<uint8_t>(argb));
  }
  return WriteBytes(path, out, error);
}

// Writes three-component RGB, so alpha is lost; quality goes to jpeg_set_quality with TRUE, which
// limits it to baseline tables.
bool WriteJpeg(const std::string& path, const Picture& picture, int quality, std::string* error) {
  File f(fopen(path.c_str(), "wb"));
  if (!f) {
    *error = "cannot write " + path;
    return false;
  }
  jpeg_compress_struct info;
  JpegError jerr;
  info.err = jpeg_std_error(&jerr.manager);
  jerr.manager.error_exit = JpegFail;
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
  // setjmp returns 0 when first called and nonzero after JpegFail jumps here, at which point the
  // compressor is destroyed and the path is reported.
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&info);
    *error = "libjpeg failed on " + path;
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f.get());
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, one row per call here, which ends the loop after
  // the last row.
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t argb = picture.at(x, y);
      row[3 * x] = static_cast<uint8_t>(argb >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(argb >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(argb);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Catches write errors recorded on the stdio stream while libjpeg flushed its output.
  if (ferror(f.get())) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Rows are stored back to back, so the row stride passed in pixels equals the width.
bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
  return WritePngArgb(path, picture.pixels.data(), picture.width, picture.height, picture.width,
                      true, error);
}

// 2x2 box filter over all four channels, alpha included. Odd sizes clamp the sample coordinates: a
// 1-pixel-high picture averages the same row twice, and with a width of 3 the single output column
// averages columns 0 and 1 only.
Picture HalveBox(const Picture& picture) {
  const int w = std::max(1, picture.width / 2);
  const int h = std::max(1, picture.height / 2);
  Picture half(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int x0 = std::min(2 * x, picture.width - 1),
                x1 = std::min(2 * x + 1, picture.width - 1);
      const int y0 = std::min(2 * y, picture.height - 1),
                y1 = std::min(2 * y + 1, picture.height - 1);
      const uint32_t four[4] = {picture.at(x0, y0), picture.at(x1, y0), picture.at(x0, y1),
                                picture.at(x1, y1)};
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        // Example: channel values 1, 2, 2, 2 sum to 7; with the 2 added that is 9, and 9 / 4 gives
        // 2, the nearest whole value to 1.75.
        uint32_t sum = 2;  // rounds to nearest
        for (uint32_t p : four) sum += (p >> shift) & 255;
        out |= (sum / 4) << shift;
      }
      half.at(x, y) = out;
    }
  }
  return half;
}

// Encodes 16 pixels, given in row order, as one 8-byte DXT1 block; alpha is ignored.
void EncodeDxt1Block(const uint32_t block[16], uint8_t out[8]) {
  // End points: the two pixels farthest apart along the block's widest channel spread,
  // a cheap stand-in for the principal axis that suits smooth procedural art.
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    int c[3];
    Channels(block[i], c);
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
  // Each pixel's score counts the widest channel twice on top of the sum of all three; the lowest-
  // and highest-scoring pixels become the two end points.
  uint32_t minPixel = block[0], maxPixel = block[0];
  int minValue = 256, maxValue = -1;
  for (int i = 0; i < 16; ++i) {
    int c[3];
    Channels(block[i], c);
    const int v = 2 * c[axis] + c[0] + c[1] + c[2];
    if (v < minValue) minValue = v, minPixel = block[i];
    if (v > maxValue) maxValue = v, maxPixel = block[i];
  }
  uint16_t c0 = To565(maxPixel), c1 = To565(minPixel);
  // Keeping c0 at least as large as c1 lets c0 > c1 select four-colour mode; the indices are
  // computed after the swap, so they refer to the swapped order.
  if (c0 < c1) std::swap(c0, c1);
  uint32_t indices = 0;
  // With equal end points the indices stay zero and every pixel decodes to c0, giving a flat
  // block.
  if (c0 != c1) {
    // c0 > c1 selects the four-colour mode: c0, c1, 2/3 c0 + 1/3 c1, 1/3 c0 + 2/3 c1.
    int p[4][3];
    From565(c0, p[0]);
    From565(c1, p[1]);
    for (int k = 0; k < 3; ++k) {
      p[2][k] = (2 * p[0][k] + p[1][k]) / 3;
      p[3][k] = (p[0][k] + 2 * p[1][k]) / 3;
    }
    for (int i = 0; i < 16; ++i) {
      int c[3];
      Channels(block[i], c);
      int best = 0, bestDistance = 1 << 30;
      for (int j = 0; j < 4; ++j) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d += (c[k] - p[j][k]) * (c[k] - p[j][k]);
        if (d < bestDistance) bestDistance = d, best = j;
      }
      // Two bits per pixel, pixel 0 in the lowest bits.
      indices |= static_cast<uint32_t>(best) << (2 * i);
    }
  }
  // Both 565 colours little-endian, then the 32 index bits, low byte first.
  out[0] = static_cast<uint8_t>(c0);
  out[1] = static_cast<uint8_t>(c0 >> 8);
  out[2] = static_cast<uint8_t>(c1);
  out[3] = static_cast<uint8_t>(c1 >> 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

// Builds the full mipmap chain down to 1x1: an 8x4 picture gives 8x4, 4x2, 2x1 and 1x1, four
// levels, and that count goes into the header.
bool WriteDds(const std::string& path, const Picture& picture, DdsPixels pixels,
              std::string* error) {
  const bool dxt = pixels == DdsPixels::Dxt1;
  std::vector<Picture> levels{picture};
  while (levels.back().width > 1 || levels.back().height > 1)
    levels.push_back(HalveBox(levels.back()));

  std::vector<uint8_t> out;
  Put32(out, 0x20534444);  // "DDS "
  Put32(out, 124);
  // Caps, height, width, pixel format, mipmap count; pitch or linear size.
  Put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | (dxt ? 0x80000 : 0x8));
  Put32(out, static_cast<uint32_t>(picture.height));
  Put32(out, static_cast<uint32_t>(picture.width));
  // For DXT1 the linear size is 8 bytes per 4x4 block, rounded up: a 6x6 picture has 2x2 blocks,
  // so 32 bytes. Uncompressed, the pitch is 4 bytes per pixel.
  const uint32_t blocksWide = (static_cast<uint32_t>(picture.width) + 3) / 4;
  const uint32_t blocksHigh = (static_cast<uint32_t>(picture.height) + 3) / 4;
  Put32(out, dxt ? blocksWide * blocksHigh * 8 : static_cast<uint32_t>(picture.width) * 4);
  Put32(out, 0);  // depth
  Put32(out, static_cast<uint32_t>(levels.size()));
  // Eleven reserved 32-bit fields.
  for (int i = 0; i < 11; ++i) Put32(out, 0);
  Put32(out, 32);  // pixel format size
  if (dxt) {
    Put32(out, 0x4);         // FourCC
    Put32(out, 0x31545844);  // "DXT1"
    for (int i = 0; i < 5; ++i) Put32(out, 0);
  } else {
    Put32(out, 0x41);  // RGB with alpha
    Put32(out, 0);
    Put32(out, 32);
    // These masks describe A8R8G8B8 held as little-endian 32-bit words, matching the Put32 writes
    // of the level data below.
    Put32(out, 0x00FF0000);
    Put32(out, 0x0000FF00);
    Put32(out, 0x000000FF);
    Put32(out, 0xFF000000);
  }
  Put32(out, 0x1000 | 0x400000 | 0x8);  // texture, mipmap, complex
  for (int i = 0; i < 4; ++i) Put32(out, 0);

  for (const Picture& level : levels) {
    if (!dxt) {
      for (uint32_t argb : level.pixels) Put32(out, argb);
      continue;
    }
    // Edge blocks repeat the last column and row by clamping coordinates, so a 2x1 level still
    // produces one complete block.
    for (int by = 0; by < level.height; by += 4) {
      for (int bx = 0; bx < level.width; bx += 4) {
        uint32_t block[16];
        for (int i = 0; i < 16; ++i)
          block[i] = level.at(std::min(bx + i % 4, level.width - 1),
                              std::min(by + i / 4, level.height - 1));
        uint8_t bytes[8];
        EncodeDxt1Block(block, bytes);
        out.insert(out.end(), bytes, bytes + 8);
      }
    }
  }
  return WriteBytes(path, out, error);
}

// Image file writers of the asset generator: the formats the texture decoders read (Targa raw
// and run-length, Windows bitmap, binary pixmap, DirectDraw surface with stored mipmap levels
// and DXT1 blocks, JPEG and PNG), each from one 32-bit picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture in A8R8G8B8 values (0xAARRGGBB), rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  Picture() = default;
  Picture(int w, int h, uint32_t fill = 0xFF000000u)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Every writer returns false (with `error` set) when the file cannot be written.
enum class TgaLayout { Raw, RunLength };
// 24-bit files drop alpha. Raw files are stored bottom to top, the Targa default;
// run-length files top to bottom, so both row orders of the format are exercised.
bool WriteTga(const std::string& path, const Picture& picture, int bits, TgaLayout layout,
              std::string* error);
// 24-bit BI_RGB bitmap, rows bottom to top, padded to four bytes.
bool WriteBmp(const std::string& path, const Picture& picture, std::string* error);
// Binary "P6" pixmap, maximum value 255.
bool WritePpm(const std::string& path, const Picture& picture, std::string* error);
// Baseline colour JPEG.
bool WriteJpeg(const std::string& path, const Picture& picture, int quality, std::string* error);
// 8-bit RGBA PNG.
bool WritePng(const std::string& path, const Picture& picture, std::string* error);

enum class DdsPixels { A8R8G8B8, Dxt1 };
// DDS with the whole mipmap chain down to 1 x 1 stored, each level box-filtered from the one
// above. Sizes must be powers of two.
bool WriteDds(const std::string& path, const Picture& picture, DdsPixels pixels,
              std::string* error);

// Halves a picture with a 2 x 2 box filter (odd edges repeat); 1 x 1 stays.
Picture HalveBox(const Picture& picture);
// Encodes one 4 x 4 block of opaque pixels (row-major) as a DXT1 colour block.
void EncodeDxt1Block(const uint32_t block[16], uint8_t out[8]);

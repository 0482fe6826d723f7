// bench-images, textures: D3DXCreateTextureFromFileA for 1024 x 1024 PNG, JPEG and Targa
// files with the full mipmap chain, against stb_image loading the same file plus a plain
// integer box-filtered chain.
#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_config.h"
#include "platform/win32/seam.h"
#include "textures/d3dx8tex.h"

void AddImageTarget(const char* target, const char* subject, const char* anchors, double goal);
void AddImageCheck(const char* name, bool (*check)());

namespace {

// Every file is 1024 x 1024. WriteTga writes this value straight into its header.
constexpr int kSize = 1024;

// Unlike MakeRgb, every pixel keeps the gradient and draws from the generator. Only the noise is
// zero in tiles where the tile column plus row is a multiple of 3.
std::vector<unsigned char> Picture() {
  std::vector<unsigned char> rgb(kSize * kSize * 3);
  uint32_t seed = 777;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      unsigned char* p = &rgb[(y * kSize + x) * 3];
      seed = seed * 1664525 + 1013904223;
      const int noise = (x / 128 + y / 128) % 3 == 0 ? 0 : static_cast<int>(seed >> 28) - 8;
      p[0] = static_cast<unsigned char>(std::clamp(x / 4 + noise, 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp(y / 4 + noise, 0, 255));
      p[2] = static_cast<unsigned char>(std::clamp((x + y) / 8 + noise, 0, 255));
    }
  }
  return rgb;
}

// An uncompressed 24-bit Targa, rows bottom to top (the usual layout).
void WriteTga(const std::string& path, const std::vector<unsigned char>& rgb) {
  // Image type 2 is uncompressed true colour. The remaining bytes are zero, including descriptor
  // byte 17, which means a bottom-left origin.
  unsigned char header[18] = {0, 0, 2};
  // The width goes in bytes 12-13 and the height in bytes 14-15, low byte first: 1024 gives 0x00,
  // 0x04. Byte 16 is 24 bits per pixel.
  header[12] = kSize & 0xFF, header[13] = kSize >> 8, header[14] = kSize & 0xFF;
  header[15] = kSize >> 8, header[16] = 24;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(header, 1, 18, f);
  std::vector<unsigned char> row(kSize * 3);
  for (int y = kSize - 1; y >= 0; --y) {
    for (int x = 0; x < kSize; ++x) {
      const unsigned char* p = &rgb[(y * kSize + x) * 3];
      // Each pixel is written blue, green, red.
      row[3 * x] = p[2], row[3 * x + 1] = p[1], row[3 * x + 2] = p[0];
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

// `dir` holds the three files. png, jpeg and tga are full paths inside it.
struct Files {
  std::string dir, png, jpeg, tga;
};

const Files& GetFiles() {
  static const Files files = [] {
    Files f;
    // The process ID in the directory name keeps separate runs from writing to the same files.
    f.dir = "/tmp/zarvek-bench-texture-" + std::to_string(getpid());
    std::system(("mkdir -p " + f.dir).c_str());
    const std::vector<unsigned char> rgb = Picture();
    f.png = f.dir + "/image.png";
    f.jpeg = f.dir + "/image.jpg";
    f.tga = f.dir + "/image.tga";
    // The stride is kSize * 3 bytes per row. The JPEG is written at quality 90.
    stbi_write_png(f.png.c_str(), kSize, kSize, 3, rgb.data(), kSize * 3);
    stbi_write_jpg(f.jpeg.c_str(), kSize, kSize, 3, rgb.data(), 90);
    WriteTga(f.tga, rgb);
    return f;
  }();
  return files;
}

IDirect3DDevice8* Device() {
  static IDirect3DDevice8* device = [] {
    // The memory backend is selected before Direct3DCreate8. The back buffer is 64 x 64, since
    // only textures are created.
    zplatform::SelectBackend(zplatform::Backend::Memory);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    IDirect3DDevice8* dev = nullptr;
    if (d3d) {
      d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev);
    }
    // Null when Direct3DCreate8 or CreateDevice fails. The result is cached either way, so later
    // callers see null and skip.
    return dev;
  }();
  return device;
}

void CreateTexture(benchmark::State& state, std::string Files::*which) {
  const std::string& path = GetFiles().*which;
  IDirect3DDevice8* device = Device();
  if (!device) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    IDirect3DTexture8* texture = nullptr;
    // Each iteration reads the file, builds the whole texture and releases it, so the timed work
    // includes the release.
    if (D3DXCreateTextureFromFileA(device, path.c_str(), &texture) != D3D_OK) {
      state.SkipWithError("texture creation failed");
      return;
    }
    texture->Release();
  }
}

// stb_image's RGBA pixels (the top level, returned) and every smaller level as the rounded
// 2 x 2 average; null when stb_image fails. The caller frees the top level.
unsigned char* StbLevels(const std::string& path, std::vector<std::vector<unsigned char>>& levels) {
  int w, h, n;
  // Asking for 4 channels makes the levels hold red, green, blue, alpha, the layout the box loop
  // below assumes.
  unsigned char* top = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!top) return nullptr;
  const unsigned char* above = top;
  int size = kSize;
  for (std::vector<unsigned char>& level : levels) {
    const int half = size / 2;
    for (int y = 0; y < half; ++y) {
      const unsigned char* r0 = above + static_cast<size_t>(2 * y) * size * 4;
      const unsigned char* r1 = r0 + size * 4;
      unsigned char* out = level.data() + static_cast<size_t>(y) * half * 4;
      // Same 2 x 2 rounded average as the plain chain in the conversion bench: channel c of output
      // pixel p comes from bytes 8p + c and 8p + 4 + c of two input rows.
      for (int x = 0; x < half * 4; ++x) {
        const int c = x % 4, p = x / 4;
        out[x] = static_cast<unsigned char>(
            (r0[8 * p + c] + r0[8 * p + 4 + c] + r1[8 * p + c] + r1[8 * p + 4 + c] + 2) >> 2);
      }
    }
    above = level.data();
    size = half;
  }
  return top;
}

// Ten levels, 512 x 512 down to 1 x 1, to follow the top level StbLevels returns.
std::vector<std::vector<unsigned char>> SmallerLevels() {
  std::vector<std::vector<unsigned char>> levels;
  for (int s = kSize / 2; s >= 1; s /= 2) levels.emplace_back(static_cast<size_t>(s) * s * 4);
  return levels;
}

void StbChain(benchmark::State& state, std::string Files::*which) {
  const std::string& path = GetFiles().*which;
  std::vector<std::vector<unsigned char>> levels = SmallerLevels();
  for (auto _ : state) {
    // The file is loaded again in every iteration, as CreateTexture does.
    unsigned char* top = StbLevels(path, levels);
    if (!top) {
      state.SkipWithError("stb_image failed");
      return;
    }
    benchmark::DoNotOptimize(levels.back().data());
    stbi_image_free(top);
  }
}

// Our texture's levels against stb_image's chain, red, green and blue: exactly alike for
// PNG and Targa; for JPEG, where the two decoders round differently, close on average and
// within 8 levels anywhere.
bool TexturesAgree() {
  IDirect3DDevice8* device = Device();
  if (!device) return false;
  bool agree = true;
  // Only JPEG is lossy. PNG and Targa must match exactly.
  const struct {
    const char* name;
    std::string Files::*which;
    bool lossy;
  } files[] = {{"texture_png", &Files::png, false},
               {"texture_jpeg", &Files::jpeg, true},
               {"texture_tga", &Files::tga, false}};
  for (const auto& f : files) {
    const std::string& path = GetFiles().*f.which;
    std::vector<std::vector<unsigned char>> levels = SmallerLevels();
    unsigned char* top = StbLevels(path, levels);
    IDirect3DTexture8* texture = nullptr;
    if (!top || D3DXCreateTextureFromFileA(device, path.c_str(), &texture) != D3D_OK) {
      std::printf("check %s: no texture or no stb_image picture\n", f.name);
      if (top) stbi_image_free(top);
      agree = false;
      continue;
    }
    int largest = 0;
    long sum = 0, count = 0;
    const UINT levelCount = texture->GetLevelCount();
    // Level 0 is compared with stb_image's top level, and level l with levels[l - 1]. The second
    // bound stops the loop at the last level stb_image has.
    for (UINT l = 0; l < levelCount && l <= levels.size(); ++l) {
      const unsigned char* want = l == 0 ? top : levels[l - 1].data();
      // Each level halves the size, for example 1024 >> 3 = 128.
      const int size = kSize >> l;
      D3DLOCKED_RECT lr;
      if (texture->LockRect(l, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK) {
        // A level that cannot be locked makes `largest` 256, which fails every bound below.
        largest = 256;
        continue;
      }
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const unsigned char* got = static_cast<const unsigned char*>(lr.pBits) +
                                     static_cast<size_t>(y) * lr.Pitch + size_t(x) * 4;
          const unsigned char* w = want + (static_cast<size_t>(y) * size + x) * 4;
          for (int c = 0; c < 3; ++c) {
            // The texture's pixels are read as four bytes with red in byte 2 and blue in byte 0,
            // against stb_image's red-first bytes. Alpha is not compared.
            const int d = std::abs(int(got[2 - c]) - int(w[c]));
            largest = std::max(largest, d);
            sum += d;
            ++count;
          }
        }
      texture->UnlockRect(l);
    }
    // With nothing compared the mean is set to 256, so the check fails.
    const double mean = count ? double(sum) / double(count) : 256.0;
    const bool ok =
        levelCount == levels.size() + 1 && (f.lossy ? mean <= 1.0 && largest <= 8 : largest == 0);
    std::printf("check %s: %u levels, largest difference from stb_image's chain %d, mean %.3f\n",
                f.name, levelCount, largest, mean);
    agree = agree && ok;
    texture->Release();
    stbi_image_free(top);
  }
  return agree;
}

template <class... Args>
void Case(const char* name, Args... args) {
  benchmark::RegisterBenchmark(name, args...)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

// Each texture case is paired with the stb_image-plus-chain case on the same file, and each target
// allows 1.2 times that case's median.
const bool kRegistered = [] {
  Case("zgfx/texture_png", CreateTexture, &Files::png);
  Case("stbchain/texture_png", StbChain, &Files::png);
  Case("zgfx/texture_jpeg", CreateTexture, &Files::jpeg);
  Case("stbchain/texture_jpeg", StbChain, &Files::jpeg);
  Case("zgfx/texture_tga", CreateTexture, &Files::tga);
  Case("stbchain/texture_tga", StbChain, &Files::tga);
  AddImageCheck("textures", TexturesAgree);
  AddImageTarget("texture_png", "zgfx/texture_png", "stbchain/texture_png", 1.2);
  AddImageTarget("texture_jpeg", "zgfx/texture_jpeg", "stbchain/texture_jpeg", 1.2);
  AddImageTarget("texture_tga", "zgfx/texture_tga", "stbchain/texture_tga", 1.2);
  return true;
}();

}  // namespace

// bench-images, conversions: the blit's direct row conversions against pixman on the same
// 1024 x 1024 pixels (the four-byte copy on its own, to set against memcpy), and the full box
// mipmap chain of an A8R8G8B8 image against memcpy.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "textures/blit.h"

using namespace ztex;

// Same declarations as in bench_images.cpp, whose definitions add to the target and check lists
// there.
void AddImageTarget(const char* target, const char* subject, const char* anchors, double goal);
void AddImageCheck(const char* name, bool (*check)());

namespace {

constexpr UINT kSize = 1024;

// Returns one cached buffer per pixel size, indexed by bytes per pixel, so the value must be at
// most 4. Each buffer is filled on first use with pseudo-random bytes from the same seed. Later
// calls with that size return the same contents.
const std::vector<BYTE>& SourcePixels(UINT bytesPerPixel) {
  static std::vector<BYTE> pixels[5];
  std::vector<BYTE>& p = pixels[bytesPerPixel];
  if (p.empty()) {
    p.resize(static_cast<size_t>(kSize) * kSize * bytesPerPixel);
    uint32_t seed = 99;
    for (BYTE& b : p) {
      seed = seed * 1664525 + 1013904223;
      // Each byte is the top eight bits of the next generator value.
      b = static_cast<BYTE>(seed >> 24);
    }
  }
  return p;
}

// Describes a size x size image at a tight pitch. For example, 1024 pixels of 3 bytes give a pitch
// of 3072.
PixelRegion Whole(D3DFORMAT format, void* memory, UINT bytesPerPixel, UINT size = kSize) {
  PixelRegion r;
  r.format = format;
  r.memory = memory;
  r.rowPitch = size * bytesPerPixel;
  r.right = r.bottom = size;
  return r;
}

std::vector<BYTE> Target(UINT bytesPerPixel) {
  return std::vector<BYTE>(static_cast<size_t>(kSize) * kSize * bytesPerPixel);
}

// One conversion of the cached source into dst. Source and destination are the same size, so the
// call converts the format without resizing.
bool ZgfxOnce(D3DFORMAT from, UINT fromBytes, D3DFORMAT to, UINT toBytes, DWORD filter, BYTE* dst) {
  const std::vector<BYTE>& src = SourcePixels(fromBytes);
  return Blit(Whole(to, dst, toBytes), Whole(from, const_cast<BYTE*>(src.data()), fromBytes),
              filter) == S_OK;
}

void ZgfxConvert(benchmark::State& state, D3DFORMAT from, UINT fromBytes, D3DFORMAT to,
                 UINT toBytes, DWORD filter) {
  std::vector<BYTE> dst = Target(toBytes);
  for (auto _ : state) {
    if (!ZgfxOnce(from, fromBytes, to, toBytes, filter, dst.data())) {
      state.SkipWithError("blit failed");
      return;
    }
    benchmark::DoNotOptimize(dst.data());
  }
}

// Two pixman images that wrap the cached source and the caller's buffer. PixmanFree releases both
// images.
struct PixmanPair {
  pixman_image_t *source, *dest;
};

PixmanPair PixmanImages(pixman_format_code_t from, UINT fromBytes, pixman_format_code_t to,
                        UINT toBytes, BYTE* dst) {
  const std::vector<BYTE>& src = SourcePixels(fromBytes);
  // Strides are in bytes. 1024 * 3 = 3072, 1024 * 2 = 2048 and 1024 * 4 = 4096 are all multiples
  // of 4, as 32-bit bit pointers need.
  return {pixman_image_create_bits(from, kSize, kSize,
                                   reinterpret_cast<uint32_t*>(const_cast<BYTE*>(src.data())),
                                   static_cast<int>(kSize * fromBytes)),
          pixman_image_create_bits(to, kSize, kSize, reinterpret_cast<uint32_t*>(dst),
                                   static_cast<int>(kSize * toBytes))};
}

void PixmanRun(const PixmanPair& p) {
  // PIXMAN_OP_SRC with no mask replaces the whole destination with the converted source, without
  // blending.
  pixman_image_composite32(PIXMAN_OP_SRC, p.source, nullptr, p.dest, 0, 0, 0, 0, 0, 0, kSize,
                           kSize);
}

void PixmanFree(const PixmanPair& p) {
  pixman_image_unref(p.source);
  pixman_image_unref(p.dest);
}

void PixmanConvert(benchmark::State& state, pixman_format_code_t from, UINT fromBytes,
                   pixman_format_code_t to, UINT toBytes) {
  std::vector<BYTE> dst = Target(toBytes);
  // The images are created once, outside the timed loop, so only the composite itself is timed.
  const PixmanPair images = PixmanImages(from, fromBytes, to, toBytes, dst.data());
  for (auto _ : state) {
    PixmanRun(images);
    benchmark::DoNotOptimize(dst.data());
  }
  PixmanFree(images);
}

using Chain = std::vector<std::vector<BYTE>>;

// Ten levels, 512 x 512 down to 1 x 1, at four bytes per pixel. The 1024 top level is the cached
// source and is not part of the chain.
Chain Levels() {
  Chain levels;
  for (UINT s = kSize / 2; s >= 1; s /= 2) levels.emplace_back(static_cast<size_t>(s) * s * 4);
  return levels;
}

// The whole chain 1024 x 1024 down to 1 x 1, each level from the one above.
void ZgfxChain(Chain& levels) {
  // The first level reads the 1024 x 1024 source. Each later level reads the level just written,
  // so the levels must be produced in order.
  const BYTE* above = SourcePixels(4).data();
  UINT size = kSize;
  for (std::vector<BYTE>& level : levels) {
    Blit(Whole(D3DFMT_A8R8G8B8, level.data(), 4, size / 2),
         Whole(D3DFMT_A8R8G8B8, const_cast<BYTE*>(above), 4, size), D3DX_FILTER_BOX);
    above = level.data();
    size /= 2;
  }
}

// A plain per-byte integer box chain, for reference.
void PlainChain(Chain& levels) {
  const BYTE* above = SourcePixels(4).data();
  UINT size = kSize;
  for (std::vector<BYTE>& level : levels) {
    const UINT half = size / 2;
    for (UINT y = 0; y < half; ++y) {
      const BYTE* r0 = above + static_cast<size_t>(2 * y) * size * 4;
      const BYTE* r1 = r0 + size * 4;
      BYTE* out = level.data() + static_cast<size_t>(y) * half * 4;
      for (UINT x = 0; x < half * 4; ++x) {
        // x walks the bytes of one output row: c is the channel and p the output pixel. The four
        // inputs are the 2 x 2 block at bytes 8p + c and 8p + 4 + c of two adjacent input rows.
        // Adding 2 rounds halves up, for example (1 + 2 + 2 + 2 + 2) >> 2 = 2.
        const UINT c = x % 4, p = x / 4;
        out[x] = static_cast<BYTE>(
            (r0[8 * p + c] + r0[8 * p + 4 + c] + r1[8 * p + c] + r1[8 * p + 4 + c] + 2) >> 2);
      }
    }
    above = level.data();
    size = half;
  }
}

template <void (*chain)(Chain&)>
void MipChain(benchmark::State& state) {
  Chain levels = Levels();
  for (auto _ : state) {
    chain(levels);
    // The last level is the 1 x 1 pixel, which depends on every level above it.
    benchmark::DoNotOptimize(levels.back().data());
  }
}

// Largest difference between two outputs, byte by byte, where `keep` says which bytes of
// each `stride`-byte pixel count (a bit per byte).
int Largest(const std::vector<BYTE>& a, const std::vector<BYTE>& b, size_t stride, unsigned keep) {
  // Outputs of different lengths start at 256, larger than any byte difference, so they fail any
  // check for 0. Bit i % stride of keep decides whether byte i counts. 0x7 skips the fourth byte
  // of each pixel, and 0xf counts all four.
  int largest = a.size() == b.size() ? 0 : 256;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (keep >> (i % stride) & 1) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
  return largest;
}

// Ours and pixman's conversions of the same pixels: red, green, blue alike (pixman leaves
// the unused byte of X8R8G8B8 to itself).
bool Rgb24Agrees() {
  // With mask 0x7, only the first three bytes of each four-byte pixel are compared.
  std::vector<BYTE> ours = Target(4), theirs = Target(4);
  const PixmanPair images = PixmanImages(PIXMAN_r8g8b8, 3, PIXMAN_x8r8g8b8, 4, theirs.data());
  PixmanRun(images);
  PixmanFree(images);
  const bool ok = ZgfxOnce(D3DFMT_R8G8B8, 3, D3DFMT_X8R8G8B8, 4, D3DX_FILTER_NONE, ours.data()) &&
                  Largest(ours, theirs, 4, 0x7) == 0;
  std::printf("check rgb24_to_xrgb: %s pixman's\n", ok ? "the same as" : "NOT the same as");
  return ok;
}

// Largest difference in steps of any channel between two R5G6B5 outputs.
int Steps565(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  // Each pixel is two little-endian bytes. Red is the top 5 bits, green the middle 6 and blue the
  // low 5, so 0xF800 is full red and nothing else. A trailing odd byte is ignored.
  int steps = 0;
  for (size_t i = 0; i + 1 < std::min(a.size(), b.size()); i += 2) {
    const int p = a[i] | a[i + 1] << 8, q = b[i] | b[i + 1] << 8;
    steps = std::max({steps, std::abs((p >> 11) - (q >> 11)),
                      std::abs((p >> 5 & 63) - (q >> 5 & 63)), std::abs((p & 31) - (q & 31))});
  }
  return steps;
}

// Ours scales each channel (and spreads the remainder, plainly or dithered) where pixman
// cuts the low bits off: the same picture is each channel within one step of pixman's.
bool Rgb565Agrees() {
  std::vector<BYTE> plain = Target(2), dithered = Target(2), theirs = Target(2);
  const PixmanPair images = PixmanImages(PIXMAN_a8r8g8b8, 4, PIXMAN_r5g6b5, 2, theirs.data());
  PixmanRun(images);
  PixmanFree(images);
  const bool converted =
      ZgfxOnce(D3DFMT_A8R8G8B8, 4, D3DFMT_R5G6B5, 2, D3DX_FILTER_NONE, plain.data()) &&
      ZgfxOnce(D3DFMT_A8R8G8B8, 4, D3DFMT_R5G6B5, 2,
               static_cast<DWORD>(D3DX_FILTER_NONE | D3DX_FILTER_DITHER), dithered.data());
  const int plainSteps = Steps565(plain, theirs), ditheredSteps = Steps565(dithered, theirs);
  std::printf("check argb_to_565: at most %d step from pixman's (dithered %d)\n", plainSteps,
              ditheredSteps);
  // Both the plain and the dithered result must stay within one step of pixman in every channel.
  return converted && plainSteps <= 1 && ditheredSteps <= 1;
}

// All ten levels must match the plain chain exactly, so our box filter has to round as PlainChain
// does, adding 2 before dividing by 4.
bool MipChainAgrees() {
  Chain ours = Levels(), plain = Levels();
  ZgfxChain(ours);
  PlainChain(plain);
  int largest = 0;
  for (size_t i = 0; i < ours.size(); ++i)
    largest = std::max(largest, Largest(ours[i], plain[i], 4, 0xf));
  std::printf("check box_mip_chain: largest difference from the plain chain %d\n", largest);
  return largest == 0;
}

template <class... Args>
void Case(const char* name, Args... args) {
  benchmark::RegisterBenchmark(name, args...)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

// The dithered case is measured against pixman's plain conversion with a looser goal of 3. The mip
// chain is measured against memcpy_4mb, a case registered by bench_images.cpp.
const bool kRegistered = [] {
  Case("zgfx/rgb24_to_xrgb", ZgfxConvert, D3DFMT_R8G8B8, 3u, D3DFMT_X8R8G8B8, 4u,
       static_cast<DWORD>(D3DX_FILTER_NONE));
  Case("pixman/rgb24_to_xrgb", PixmanConvert, PIXMAN_r8g8b8, 3u, PIXMAN_x8r8g8b8, 4u);
  Case("zgfx/xrgb_to_argb", ZgfxConvert, D3DFMT_X8R8G8B8, 4u, D3DFMT_A8R8G8B8, 4u,
       static_cast<DWORD>(D3DX_FILTER_NONE));
  Case("zgfx/argb_to_565", ZgfxConvert, D3DFMT_A8R8G8B8, 4u, D3DFMT_R5G6B5, 2u,
       static_cast<DWORD>(D3DX_FILTER_NONE));
  Case("zgfx/argb_to_565_dither", ZgfxConvert, D3DFMT_A8R8G8B8, 4u, D3DFMT_R5G6B5, 2u,
       static_cast<DWORD>(D3DX_FILTER_NONE | D3DX_FILTER_DITHER));
  Case("pixman/argb_to_565", PixmanConvert, PIXMAN_a8r8g8b8, 4u, PIXMAN_r5g6b5, 2u);
  Case("zgfx/box_mip_chain", MipChain<ZgfxChain>);
  Case("plain/box_mip_chain", MipChain<PlainChain>);
  AddImageTarget("rgb24_to_xrgb", "zgfx/rgb24_to_xrgb", "pixman/rgb24_to_xrgb", 1.0);
  AddImageTarget("argb_to_565", "zgfx/argb_to_565", "pixman/argb_to_565", 1.0);
  AddImageTarget("argb_to_565_dither", "zgfx/argb_to_565_dither", "pixman/argb_to_565", 3.0);
  AddImageTarget("box_mip_chain", "zgfx/box_mip_chain", "memcpy_4mb", 3.0);
  AddImageCheck("rgb24_to_xrgb", Rgb24Agrees);
  AddImageCheck("argb_to_565", Rgb565Agrees);
  AddImageCheck("box_mip_chain", MipChainAgrees);
  return true;
}();

}  // namespace

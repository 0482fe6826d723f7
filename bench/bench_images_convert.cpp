// bench-images, conversions: the blit's direct row conversions against pixman on the same
// 1024 x 1024 pixels (the four-byte copy on its own, to set against memcpy), and the full box
// mipmap chain of an A8R8G8B8 image against memcpy.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <vector>

#include "textures/blit.h"

using namespace ztex;

void AddImageTarget(const char* target, const char* subject, const char* anchors, double goal);

namespace {

constexpr UINT kSize = 1024;

const std::vector<BYTE>& SourcePixels(UINT bytesPerPixel) {
  static std::vector<BYTE> pixels[5];
  std::vector<BYTE>& p = pixels[bytesPerPixel];
  if (p.empty()) {
    p.resize(static_cast<size_t>(kSize) * kSize * bytesPerPixel);
    uint32_t seed = 99;
    for (BYTE& b : p) {
      seed = seed * 1664525 + 1013904223;
      b = static_cast<BYTE>(seed >> 24);
    }
  }
  return p;
}

PixelRegion Whole(D3DFORMAT format, void* memory, UINT bytesPerPixel, UINT size = kSize) {
  PixelRegion r;
  r.format = format;
  r.memory = memory;
  r.rowPitch = size * bytesPerPixel;
  r.right = r.bottom = size;
  return r;
}

void ZgfxConvert(benchmark::State& state, D3DFORMAT from, UINT fromBytes, D3DFORMAT to,
                 UINT toBytes, DWORD filter) {
  const std::vector<BYTE>& src = SourcePixels(fromBytes);
  std::vector<BYTE> dst(static_cast<size_t>(kSize) * kSize * toBytes);
  for (auto _ : state) {
    if (Blit(Whole(to, dst.data(), toBytes), Whole(from, const_cast<BYTE*>(src.data()), fromBytes),
             filter) != S_OK) {
      state.SkipWithError("blit failed");
      return;
    }
    benchmark::DoNotOptimize(dst.data());
  }
}

void PixmanConvert(benchmark::State& state, pixman_format_code_t from, UINT fromBytes,
                   pixman_format_code_t to, UINT toBytes) {
  const std::vector<BYTE>& src = SourcePixels(fromBytes);
  std::vector<BYTE> dst(static_cast<size_t>(kSize) * kSize * toBytes);
  pixman_image_t* s = pixman_image_create_bits(
      from, kSize, kSize, reinterpret_cast<uint32_t*>(const_cast<BYTE*>(src.data())),
      kSize * fromBytes);
  pixman_image_t* d = pixman_image_create_bits(
      to, kSize, kSize, reinterpret_cast<uint32_t*>(dst.data()), kSize * toBytes);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSize, kSize);
    benchmark::DoNotOptimize(dst.data());
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
}

// The whole chain 1024 x 1024 down to 1 x 1, each level from the one above.
void ZgfxMipChain(benchmark::State& state) {
  const std::vector<BYTE>& top = SourcePixels(4);
  std::vector<std::vector<BYTE>> levels;
  for (UINT s = kSize / 2; s >= 1; s /= 2) levels.emplace_back(static_cast<size_t>(s) * s * 4);
  for (auto _ : state) {
    const BYTE* above = top.data();
    UINT size = kSize;
    for (std::vector<BYTE>& level : levels) {
      Blit(Whole(D3DFMT_A8R8G8B8, level.data(), 4, size / 2),
           Whole(D3DFMT_A8R8G8B8, const_cast<BYTE*>(above), 4, size), D3DX_FILTER_BOX);
      above = level.data();
      size /= 2;
    }
    benchmark::DoNotOptimize(levels.back().data());
  }
}

// A plain per-byte integer box chain, for reference.
void PlainMipChain(benchmark::State& state) {
  const std::vector<BYTE>& top = SourcePixels(4);
  std::vector<std::vector<BYTE>> levels;
  for (UINT s = kSize / 2; s >= 1; s /= 2) levels.emplace_back(static_cast<size_t>(s) * s * 4);
  for (auto _ : state) {
    const BYTE* above = top.data();
    UINT size = kSize;
    for (std::vector<BYTE>& level : levels) {
      const UINT half = size / 2;
      for (UINT y = 0; y < half; ++y) {
        const BYTE* r0 = above + static_cast<size_t>(2 * y) * size * 4;
        const BYTE* r1 = r0 + size * 4;
        BYTE* out = level.data() + static_cast<size_t>(y) * half * 4;
        for (UINT x = 0; x < half * 4; ++x) {
          const UINT c = x % 4, p = x / 4;
          out[x] = static_cast<BYTE>(
              (r0[8 * p + c] + r0[8 * p + 4 + c] + r1[8 * p + c] + r1[8 * p + 4 + c] + 2) >> 2);
        }
      }
      above = level.data();
      size = half;
    }
    benchmark::DoNotOptimize(levels.back().data());
  }
}

template <class... Args>
void Case(const char* name, Args... args) {
  benchmark::RegisterBenchmark(name, args...)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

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
  Case("zgfx/box_mip_chain", ZgfxMipChain);
  Case("plain/box_mip_chain", PlainMipChain);
  AddImageTarget("rgb24_to_xrgb", "zgfx/rgb24_to_xrgb", "pixman/rgb24_to_xrgb", 1.0);
  AddImageTarget("argb_to_565", "zgfx/argb_to_565", "pixman/argb_to_565", 1.0);
  AddImageTarget("argb_to_565_dither", "zgfx/argb_to_565_dither", "pixman/argb_to_565", 3.0);
  AddImageTarget("box_mip_chain", "zgfx/box_mip_chain", "memcpy_4mb", 3.0);
  return true;
}();

}  // namespace

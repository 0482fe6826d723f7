// bench-images: each decode case is the decode plus the conversion of the top level to
// A8R8G8B8 rows top to bottom (what a texture needs), timed against other libraries doing
// the same on the same bytes, and against memcpy of the output.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <spng.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "image_encode.h"
#include "textures/blit.h"
#include "textures/image.h"

using namespace ztex;

// Declared outside the anonymous namespace so that the definitions near the end of this file have
// external linkage. The other bench files declare the same signatures, so they can add their
// targets and checks to this file's lists.
void AddImageTarget(const char* target, const char* subject, const char* anchors, double goal);
void AddImageCheck(const char* name, bool (*check)());

namespace {

// Every input is 1024 x 1024. The PPM header string spells out the same 1024, so a change here
// must be made there too.
constexpr UINT kSize = 1024;
// How far JPEG decoders may stray: on average from the picture encoded, and anywhere from
// libjpeg-turbo's output for the same file.
constexpr double kJpegMean = 2.0;
// This is a bound on any single channel of our JPEG output against libjpeg-turbo's output, in
// levels. kJpegMean instead bounds the mean difference from the source picture.
constexpr int kJpegLargestVsTurbo = 2;

// A picture with flat areas (which run-length coding compresses) and textured ones.
std::vector<BYTE> MakeRgb() {
  // Row-major, three bytes per pixel in red, green, blue order. PicturesAgree rebuilds the same
  // picture as its reference, because the seed is fixed.
  std::vector<BYTE> rgb(kSize * kSize * 3);
  uint32_t seed = 12345;
  for (UINT y = 0; y < kSize; ++y) {
    for (UINT x = 0; x < kSize; ++x) {
      BYTE* p = &rgb[(y * kSize + x) * 3];
      // The picture is made of 128 x 128 tiles. A tile is flat when its column plus row is a
      // multiple of 3, for example tiles (0,0), (1,2) and (3,0). A flat tile's colour is column *
      // 30, row * 30, 90. The column and row are at most 7, so 210 still fits in a byte.
      if ((x / 128 + y / 128) % 3 == 0) {
        p[0] = static_cast<BYTE>(x / 128 * 30);
        p[1] = static_cast<BYTE>(y / 128 * 30);
        p[2] = 90;
      } else {
        // Each textured pixel advances the generator once. The top four bits give 0..15, so the
        // noise is -8..7.
        seed = seed * 1664525 + 1013904223;
        const int noise = static_cast<int>(seed >> 28) - 8;
        // x / 4 runs from 0 to 255 across the row. The clamp keeps gradient plus noise inside a
        // byte, for example 2 - 8 clamps to 0.
        p[0] = static_cast<BYTE>(std::clamp(static_cast<int>(x / 4) + noise, 0, 255));
        p[1] = static_cast<BYTE>(std::clamp(static_cast<int>(y / 4) + noise, 0, 255));
        p[2] = static_cast<BYTE>(std::clamp(static_cast<int>((x + y) / 8) + noise, 0, 255));
      }
    }
  }
  return rgb;
}

// Writes the low byte first. Only the low 16 bits of v are written.
void PutLe16(std::vector<BYTE>* out, uint32_t v) {
  out->push_back(static_cast<BYTE>(v));
  out->push_back(static_cast<BYTE>(v >> 8));
}
// Writes the low half and then the high half, which gives a little-endian 32-bit value.
void PutLe32(std::vector<BYTE>* out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

// Rows bottom to top, pixels blue, green, red: the usual Targa.
std::vector<BYTE> MakeTga(const std::vector<BYTE>& rgb, bool rle) {
  // The 12 header bytes before the size are: no image ID, no colour map, image type 10 (run-length
  // true colour) or 2 (uncompressed true colour), then a zero colour-map spec and zero origin.
  std::vector<BYTE> out = {0, 0, static_cast<BYTE>(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLe16(&out, kSize);
  PutLe16(&out, kSize);
  out.push_back(24);
  // The descriptor byte is 0, meaning the origin is bottom-left. That is why the loop below emits
  // the last row first.
  out.push_back(0);
  // y is unsigned, so the test-then-decrement form visits kSize - 1 down to 0 and stops without
  // wrapping.
  for (UINT y = kSize; y-- > 0;) {
    const BYTE* row = &rgb[y * kSize * 3];
    auto pixel = [&](UINT x) { return row + x * 3; };
    auto put = [&](UINT x) { out.insert(out.end(), {pixel(x)[2], pixel(x)[1], pixel(x)[0]}); };
    if (!rle) {
      for (UINT x = 0; x < kSize; ++x) put(x);
      continue;
    }
    // Packets are built within one row and never span two. Each iteration emits either one run
    // packet or one raw packet and advances x past the pixels it covered.
    for (UINT x = 0; x < kSize;) {
      // A run counts equal neighbours of pixel x, at most 128. Run 5 gives header 0x84 followed by
      // the single pixel.
      UINT run = 1;
      while (x + run < kSize && run < 128 && std::memcmp(pixel(x), pixel(x + run), 3) == 0) ++run;
      if (run > 1) {
        out.push_back(static_cast<BYTE>(0x80 | (run - 1)));
        put(x);
        x += run;
        continue;
      }
      // Reaching here means pixel x differs from the next one. The raw packet grows until the
      // pixel at x + count equals its successor, so that pair is left for a run packet. The packet
      // is capped at 128 pixels, and its header is count - 1 with the top bit clear.
      UINT count = 1;
      while (
          x + count < kSize && count < 128 &&
          !(x + count + 1 < kSize && std::memcmp(pixel(x + count), pixel(x + count + 1), 3) == 0)) {
        ++count;
      }
      out.push_back(static_cast<BYTE>(count - 1));
      for (UINT i = 0; i < count; ++i) put(x + i);
      x += count;
    }
  }
  return out;
}

// The pixel data follows a 14-byte file header and a 40-byte info header, hence the offset of 54.
// Each row is 1024 * 3 = 3072 bytes, a multiple of 4, so no row padding is written. A width that
// breaks this would also need padding.
std::vector<BYTE> MakeBmp(const std::vector<BYTE>& rgb) {
  std::vector<BYTE> out = {'B', 'M'};
  const uint32_t pixels = kSize * kSize * 3;
  PutLe32(&out, 54 + pixels);
  PutLe32(&out, 0);
  PutLe32(&out, 54);
  PutLe32(&out, 40);
  PutLe32(&out, kSize);
  // A positive height means rows are stored bottom to top, which is the order the loop below
  // writes them.
  PutLe32(&out, kSize);
  PutLe16(&out, 1);
  PutLe16(&out, 24);
  // These six zero fields are the ones after the bit count: compression, image size, the two
  // resolutions and the two colour counts.
  for (int i = 0; i < 6; ++i) PutLe32(&out, 0);
  for (UINT y = kSize; y-- > 0;) {
    for (UINT x = 0; x < kSize; ++x) {
      const BYTE* p = &rgb[(y * kSize + x) * 3];
      // Each pixel is stored blue, green, red, reversing the source's red, green, blue.
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
  }
  return out;
}

std::vector<BYTE> MakePpm(const std::vector<BYTE>& rgb) {
  // This is binary PPM, whose pixel bytes are in red, green, blue order, top row first. That
  // matches the rgb layout, so the pixels are copied unchanged.
  static const char kHeader[] = "P6\n1024 1024\n255\n";
  // sizeof counts the terminating NUL, which the file must not contain.
  const size_t headerBytes = sizeof kHeader - 1;
  std::vector<BYTE> out(headerBytes + rgb.size());
  std::memcpy(out.data(), kHeader, headerBytes);
  std::memcpy(out.data() + headerBytes, rgb.data(), rgb.size());
  return out;
}

std::vector<BYTE> MakeDds(const std::vector<BYTE>& rgb) {
  // 128 zero bytes: a 4-byte magic plus a 124-byte header. Fields that are not set below stay
  // zero.
  std::vector<BYTE> out(128, 0);
  // Writes each value in host byte order at byte offset `at`.
  auto set = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
  set(0, 0x20534444);
  set(4, 124);
  set(8, 0x100F);
  set(12, kSize);
  set(16, kSize);
  set(76, 32);
  set(80, 0x41);
  set(88, 32);
  set(92, 0xFF0000);
  set(96, 0xFF00);
  set(100, 0xFF);
  set(104, 0xFF000000);
  // Each pixel is written blue, green, red, 255. Read as a little-endian 32-bit word, that puts
  // red in bits 16-23 and alpha in the top byte, matching the masks above. The 255 is the alpha
  // PicturesAgree expects.
  for (size_t i = 0; i < rgb.size(); i += 3)
    out.insert(out.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 255});
  return out;
}

std::vector<BYTE> MakePng(const std::vector<BYTE>& rgb) {
  return ztool::EncodePng(rgb.data(), kSize, kSize, {});
}

// YCbCr with 2 x 2 chroma subsampling (4:2:0) at quality 90.
std::vector<BYTE> MakeJpeg(const std::vector<BYTE>& rgb) {
  return ztool::EncodeJpeg(rgb.data(), kSize, kSize, {});
}

// Every member encodes the same MakeRgb picture, so every decoder can be checked against one
// reference.
struct Inputs {
  std::vector<BYTE> png, jpeg, tgaRaw, tgaRle, bmp, ppm, dds;
};

const Inputs& GetInputs() {
  // Built once, on the first call. main calls GetInputs before the checks and the timing, so the
  // encoding is not charged to the first timed case.
  static const Inputs inputs = [] {
    std::vector<BYTE> rgb = MakeRgb();
    return Inputs{MakePng(rgb), MakeJpeg(rgb), MakeTga(rgb, false), MakeTga(rgb, true),
                  MakeBmp(rgb), MakePpm(rgb),  MakeDds(rgb)};
  }();
  return inputs;
}

// A single 4 MiB output buffer shared by every decode case and by Memcpy, so they all write to the
// same memory.
std::vector<BYTE>& Output() {
  static std::vector<BYTE> out(kSize * kSize * 4);
  return out;
}

// Each decoder's path into `out`, kSize * kSize pixels of four bytes: true on success. Ours
// and libpng, libjpeg-turbo give blue, green, red, alpha; stb_image and libspng red, green,
// blue, alpha.

// The library's path: detection and decode, then the blit with filter NONE.
bool ZgfxInto(const std::vector<BYTE>& file, BYTE* out) {
  DecodedImage image;
  // Any result other than S_OK reports failure.
  if (DecodeImage(&image, file.data(), static_cast<UINT>(file.size()), nullptr, true) != S_OK)
    return false;
  // The destination region is the whole kSize x kSize output at a tight pitch of 4096 bytes. The
  // source region takes the decoded image's own format, pitch, size and palette, so Blit performs
  // the conversion to A8R8G8B8.
  PixelRegion dest, source;
  dest.format = D3DFMT_A8R8G8B8;
  dest.memory = out;
  dest.rowPitch = kSize * 4;
  dest.right = dest.bottom = kSize;
  source.format = image.format;
  source.memory = const_cast<BYTE*>(image.pixels);
  source.rowPitch = image.rowPitch;
  source.right = image.width;
  source.bottom = image.height;
  source.palette = image.palette;
  return Blit(dest, source, D3DX_FILTER_NONE) == S_OK;
}

bool StbInto(const std::vector<BYTE>& file, BYTE* out) {
  int w, h, n;
  stbi_uc* pixels =
      stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
  if (!pixels) return false;
  // Only a full 1024 x 1024 result is copied. Any other size is reported as a failure, and the
  // pixels are freed either way.
  const bool whole = w == static_cast<int>(kSize) && h == static_cast<int>(kSize);
  if (whole) std::memcpy(out, pixels, size_t{kSize} * kSize * 4);
  stbi_image_free(pixels);
  return whole;
}

bool SpngInto(const std::vector<BYTE>& file, BYTE* out) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, file.data(), file.size());
  // Decodes straight into out. The buffer size passed is the full 4 MiB, and only a zero return
  // counts as success.
  const bool ok = spng_decode_image(ctx, out, size_t{kSize} * kSize * 4, SPNG_FMT_RGBA8, 0) == 0;
  spng_ctx_free(ctx);
  return ok;
}

// The I/O pointer is the address of a cursor into the file's bytes. Each read copies count bytes
// from the cursor and advances it.
void PngReadFn(png_structp png, png_bytep out, size_t count) {
  auto** cursor = static_cast<const BYTE**>(png_get_io_ptr(png));
  std::memcpy(out, *cursor, count);
  *cursor += count;
}

bool LibpngInto(const std::vector<BYTE>& file, BYTE* out) {
  std::vector<png_bytep> rows(kSize);
  // One row pointer per output row, 4096 bytes apart, top to bottom.
  for (UINT y = 0; y < kSize; ++y) rows[y] = &out[y * kSize * 4];
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const BYTE* cursor = file.data();
  png_set_read_fn(png, &cursor, PngReadFn);
  png_read_info(png, info);
  // These transforms make libpng give blue, green, red, then a filler byte of 0xFF after them.
  // png_read_update_info must follow them so the row layout reflects them.
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool TurboInto(const std::vector<BYTE>& file, BYTE* out) {
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  // This libjpeg-turbo extension writes four bytes per pixel in blue, green, red order.
  // PicturesAgree compares the fourth byte with 255 like the others.
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  // Reads one scanline at a time. The destination row is chosen by output_scanline before each
  // read, so rows land top to bottom.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &out[info.output_scanline * kSize * 4];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

using Decoder = bool (*)(const std::vector<BYTE>&, BYTE*);

// The decoder is a template argument, so the call inside the loop is direct. The member pointer
// chooses which encoded file is decoded. A failed decode marks the case with an error and ends it.
template <Decoder decode>
void Time(benchmark::State& state, std::vector<BYTE> Inputs::*which) {
  const std::vector<BYTE>& file = GetInputs().*which;
  std::vector<BYTE>& out = Output();
  for (auto _ : state) {
    if (!decode(file, out.data())) {
      state.SkipWithError("decode failed");
      return;
    }
    // Keeps the writes into the shared output from being discarded as unused.
    benchmark::DoNotOptimize(out.data());
  }
}

// Every decoder's picture, checked before anything is timed: for the lossless formats each
// pixel exactly the picture encoded, for JPEG each decoder close to the picture encoded and
// ours close to libjpeg-turbo's. Prints what differs; false when a check fails.
bool PicturesAgree() {
  // The same deterministic picture that was encoded, three bytes per pixel.
  const std::vector<BYTE> rgb = MakeRgb();
  struct Check {
    const char* name;
    Decoder decode;
    std::vector<BYTE> Inputs::*which;
    bool redFirst;  // stb_image and libspng
  };
  // The same cases as the registered timed ones, named alike. DDS has only our decoder.
  const Check checks[] = {
      {"zgfx/png_rgb", ZgfxInto, &Inputs::png, false},
      {"stb/png_rgb", StbInto, &Inputs::png, true},
      {"spng/png_rgb", SpngInto, &Inputs::png, true},
      {"libpng/png_rgb", LibpngInto, &Inputs::png, false},
      {"zgfx/tga_raw", ZgfxInto, &Inputs::tgaRaw, false},
      {"stb/tga_raw", StbInto, &Inputs::tgaRaw, true},
      {"zgfx/tga_rle", ZgfxInto, &Inputs::tgaRle, false},
      {"stb/tga_rle", StbInto, &Inputs::tgaRle, true},
      {"zgfx/bmp_24", ZgfxInto, &Inputs::bmp, false},
      {"stb/bmp_24", StbInto, &Inputs::bmp, true},
      {"zgfx/ppm", ZgfxInto, &Inputs::ppm, false},
      {"stb/ppm", StbInto, &Inputs::ppm, true},
      {"zgfx/dds_argb", ZgfxInto, &Inputs::dds, false},
      {"zgfx/jpeg_420_q90", ZgfxInto, &Inputs::jpeg, false},
      {"stb/jpeg_420_q90", StbInto, &Inputs::jpeg, true},
      {"turbo/jpeg_420_q90", TurboInto, &Inputs::jpeg, false},
  };
  // Largest difference of any channel, and the mean difference, against `want` (r, g, b).
  auto differ = [](const std::vector<BYTE>& got, bool redFirst, const BYTE* want, size_t stride,
                   int* largest, double* mean) {
    // The worst case is 255 * 4 * 1048576, about 1.07e9, which still fits in a 32-bit long.
    long sum = 0;
    *largest = 0;
    for (size_t p = 0; p < size_t{kSize} * kSize; ++p) {
      const BYTE* g = &got[p * 4];
      // Reorders got into red, green, blue, alpha using redFirst. Each of the three colour
      // channels is compared with `want`, and alpha is compared with 255.
      const int rgba[4] = {redFirst ? g[0] : g[2], g[1], redFirst ? g[2] : g[0], g[3]};
      for (int c = 0; c < 4; ++c) {
        const int d = std::abs(rgba[c] - (c < 3 ? int(want[p * stride + size_t(c)]) : 255));
        *largest = std::max(*largest, d);
        sum += d;
      }
    }
    *mean = double(sum) / (double(kSize) * kSize * 4);
  };
  bool agree = true;
  for (const Check& c : checks) {
    std::vector<BYTE> got(size_t{kSize} * kSize * 4);
    if (!c.decode(GetInputs().*c.which, got.data())) {
      std::printf("check %s: decode failed\n", c.name);
      agree = false;
      continue;
    }
    int largest;
    double mean;
    differ(got, c.redFirst, rgb.data(), 3, &largest, &mean);
    // Whether a case is lossy is decided by its input alone, so every JPEG case gets the mean
    // bound and every other case must match exactly.
    const bool lossy = c.which == &Inputs::jpeg;
    // JPEG at quality 90 keeps the picture to a level or two on average (alpha counted);
    // the noise in it costs single pixels more.
    bool ok = lossy ? mean <= kJpegMean : largest == 0;
    std::printf("check %s: against the picture encoded, largest difference %d, mean %.3f\n", c.name,
                largest, mean);
    if (c.decode == ZgfxInto && lossy) {
      std::vector<BYTE> theirs(size_t{kSize} * kSize * 4);
      // TurboInto returns true unconditionally, so its result is not tested.
      TurboInto(GetInputs().jpeg, theirs.data());
      std::vector<BYTE> rgbTheirs(size_t{kSize} * kSize * 3);
      // Converts libjpeg-turbo's blue, green, red bytes into a red, green, blue reference. Channel
      // 0 (red) comes from byte 2, and channel 2 (blue) from byte 0.
      for (size_t p = 0; p < size_t{kSize} * kSize; ++p)
        for (int ch = 0; ch < 3; ++ch)
          rgbTheirs[p * 3 + size_t(ch)] = theirs[p * 4 + 2 - size_t(ch)];
      int largestTurbo;
      double meanTurbo;
      differ(got, false, rgbTheirs.data(), 3, &largestTurbo, &meanTurbo);
      std::printf("check %s: against libjpeg-turbo's, largest difference %d, mean %.3f\n", c.name,
                  largestTurbo, meanTurbo);
      // Our JPEG case passes only if it is both within the mean bound against the source and
      // within kJpegLargestVsTurbo of libjpeg-turbo everywhere.
      ok = ok && largestTurbo <= kJpegLargestVsTurbo;
    }
    if (!ok) {
      std::printf("check %s: the pixels differ\n", c.name);
      agree = false;
    }
  }
  return agree;
}

// Plain functions that bind a decoder to Time, so that RegisterBenchmark receives a callable plus,
// where needed, the member pointer as an extra argument.
void Zgfx(benchmark::State& state, std::vector<BYTE> Inputs::*which) {
  Time<ZgfxInto>(state, which);
}

void Stb(benchmark::State& state, std::vector<BYTE> Inputs::*which) { Time<StbInto>(state, which); }

void Spng(benchmark::State& state) { Time<SpngInto>(state, &Inputs::png); }

void Libpng(benchmark::State& state) { Time<LibpngInto>(state, &Inputs::png); }

void TurboJpeg(benchmark::State& state) { Time<TurboInto>(state, &Inputs::jpeg); }

// The 4 MiB copy that the raw formats and the mip chain are measured against. The source is all
// ones, and ClobberMemory forces the copied bytes to be treated as written.
void Memcpy(benchmark::State& state) {
  std::vector<BYTE> source(kSize * kSize * 4, 1);
  std::vector<BYTE>& out = Output();
  for (auto _ : state) {
    std::memcpy(out.data(), source.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// `anchors` holds one or more case names separated by '|'. `goal` is the largest allowed ratio of
// the subject's median to the fastest anchor's median.
struct TargetRow {
  std::string target, subject, anchors;
  double goal;
};

// Checks other files add: each prints what it compared and returns false when the pixels
// differ.
struct CheckRow {
  const char* name;
  bool (*check)();
};

// Function-local statics are created on first use. The other files' static initializers can
// therefore add rows safely, whatever order the files are initialized in.
std::vector<CheckRow>& Checks() {
  static std::vector<CheckRow> checks;
  return checks;
}

std::vector<TargetRow>& Targets() {
  static std::vector<TargetRow> targets;
  return targets;
}

template <class... Args>
void Case(const char* name, Args... args) {
  benchmark::RegisterBenchmark(name, args...)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

// Runs during static initialization, before main, so the cases and targets exist when
// benchmark::Initialize parses its filters.
const bool kRegistered = [] {
  Case("memcpy_4mb", Memcpy);
  Case("zgfx/png_rgb", Zgfx, &Inputs::png);
  Case("stb/png_rgb", Stb, &Inputs::png);
  Case("spng/png_rgb", Spng);
  Case("libpng/png_rgb", Libpng);
  Case("zgfx/jpeg_420_q90", Zgfx, &Inputs::jpeg);
  Case("stb/jpeg_420_q90", Stb, &Inputs::jpeg);
  Case("turbo/jpeg_420_q90", TurboJpeg);
  Case("zgfx/tga_raw", Zgfx, &Inputs::tgaRaw);
  Case("stb/tga_raw", Stb, &Inputs::tgaRaw);
  Case("zgfx/tga_rle", Zgfx, &Inputs::tgaRle);
  Case("stb/tga_rle", Stb, &Inputs::tgaRle);
  Case("zgfx/bmp_24", Zgfx, &Inputs::bmp);
  Case("stb/bmp_24", Stb, &Inputs::bmp);
  Case("zgfx/ppm", Zgfx, &Inputs::ppm);
  Case("stb/ppm", Stb, &Inputs::ppm);
  Case("zgfx/dds_argb", Zgfx, &Inputs::dds);
  AddImageTarget("png_rgb", "zgfx/png_rgb", "stb/png_rgb|spng/png_rgb|libpng/png_rgb", 1.15);
  AddImageTarget("jpeg_420_q90", "zgfx/jpeg_420_q90", "turbo/jpeg_420_q90|stb/jpeg_420_q90", 1.15);
  AddImageTarget("tga_raw", "zgfx/tga_raw", "memcpy_4mb", 2.0);
  AddImageTarget("tga_rle", "zgfx/tga_rle", "memcpy_4mb", 2.0);
  AddImageTarget("bmp_24", "zgfx/bmp_24", "memcpy_4mb", 2.0);
  AddImageTarget("ppm", "zgfx/ppm", "memcpy_4mb", 2.0);
  AddImageTarget("dds_argb", "zgfx/dds_argb", "memcpy_4mb", 2.0);
  return true;
}();

// Keeps the console output, without colours so that the target lines after it start their
// lines, and collects each case's median time.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // The tabular option is passed without the colour option, which is the console output the class
  // comment describes.
  MedianReporter() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Only the median aggregate of each case is kept, keyed by its registered name such as
      // "zgfx/png_rgb", as CPU time per iteration in the case's unit. Every case uses
      // milliseconds, so the ratios compare like with like.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    // Passes the runs on so the console output stays as usual.
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

void AddImageTarget(const char* target, const char* subject, const char* anchors, double goal) {
  Targets().push_back({target, subject, anchors, goal});
}

void AddImageCheck(const char* name, bool (*check)()) { Checks().push_back({name, check}); }

int main(int argc, char** argv) {
  // The repetitions of every case run in a shuffled order, ours and the other libraries' in
  // turn, so that a busy moment of the machine cannot favour one side.
  std::vector<char*> args(argv, argv + argc);
  // A writable array, because the argument vector holds non-const char pointers. The flag is
  // inserted right after the program name.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  // Initialize consumes the flags it recognises and updates count.
  benchmark::Initialize(&count, args.data());
  GetInputs();
  // The library's own checks run first, then those the other files added. Every check runs, so
  // every difference is printed before main exits with 1 and times nothing.
  bool agree = PicturesAgree();
  for (const CheckRow& c : Checks()) {
    if (c.check()) continue;
    std::printf("check %s: the pixels differ\n", c.name);
    agree = false;
  }
  if (!agree) {
    std::fprintf(stderr, "bench-images: the decoders' pictures differ; nothing timed\n");
    return 1;
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const TargetRow& t : Targets()) {
    auto subject = reporter.medians.find(t.subject);
    double anchor = 0;
    // Takes the smallest median among the anchors that ran. For "a|b" the pieces are bytes 0-1 and
    // 2-3, and start then becomes 4, past the length of 3, which ends the loop. Testing `start <=
    // size` also lets an empty last piece be looked up.
    for (size_t start = 0; start <= t.anchors.size();) {
      size_t end = t.anchors.find('|', start);
      if (end == std::string::npos) end = t.anchors.size();
      auto found = reporter.medians.find(t.anchors.substr(start, end - start));
      if (found != reporter.medians.end() && (anchor == 0 || found->second < anchor)) {
        anchor = found->second;
      }
      start = end + 1;
    }
    if (subject == reporter.medians.end() || anchor == 0) continue;  // filtered out
    // For example, a subject at 11.5 ms against a fastest anchor at 10 ms gives 1.15, which is
    // "met" for a goal of 1.15.
    const double ratio = subject->second / anchor;
    std::printf("target %s %.3f %.2f %s\n", t.target.c_str(), ratio, t.goal,
                ratio <= t.goal ? "met" : "missed");
  }
  benchmark::Shutdown();
  return 0;
}

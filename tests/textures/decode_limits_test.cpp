// Files that must be refused, each made here in a few bytes: claims above the pixel budget,
// the PNG library's own limits, too many progressive JPEG scans, truncated and damaged files.
// Each is refused quickly, before its claimed pixels are allocated, with the reason kept.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image_encode.h"
#include "textures/d3dx8tex.h"
#include "textures/image.h"

extern "C" {
#include <jpeglib.h>
}

namespace {

using Bytes = std::vector<BYTE>;

// Appends the characters of text as raw bytes.
void Append(Bytes* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
}
// Little-endian 16-bit write; only the low 16 bits of v are kept.
void PutLe16(Bytes* out, uint32_t v) {
  out->push_back(static_cast<BYTE>(v));
  out->push_back(static_cast<BYTE>(v >> 8));
}
// Little-endian 32-bit write, low half first.
void PutLe32(Bytes* out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
// Big-endian 32-bit write, the byte order of PNG chunk fields.
void PutBe32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<BYTE>(v >> (24 - 8 * i)));
}

// ---- PNG, chunk by chunk ----

void PngChunk(Bytes* out, const char* type, const Bytes& data) {
  // Chunk frame: big-endian length, then type and data, then a CRC over type and data only.
  PutBe32(out, static_cast<uint32_t>(data.size()));
  // Where the CRC's coverage begins, just after the length.
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  // zlib's crc32 seeded with 0 gives the checksum PNG chunks carry.
  PutBe32(out, static_cast<uint32_t>(crc32(0, out->data() + start, out->size() - start)));
}

// A grey 8-bit PNG claiming width x height; `before` goes between the header and the data,
// whose rows (all zero) are given for at most `rows` rows.
Bytes GreyPng(uint32_t width, uint32_t height,
              const std::vector<std::pair<const char*, Bytes>>& before = {},
              uint32_t rows = UINT32_MAX) {
  // The 8-byte PNG signature.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBe32(&ihdr, width);
  PutBe32(&ihdr, height);
  // Bit depth 8, colour type 0 (grey), then the compression, filter and interlace fields, all 0.
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  PngChunk(&png, "IHDR", ihdr);
  for (const auto& [type, data] : before) PngChunk(&png, type, data);
  // Each raw row is a filter byte plus width samples; at most `rows` rows are stored, so a 20000 x
  // 20000 claim with 16 rows needs about 320 KB of zeros, not 400 MB.
  const Bytes raw((static_cast<size_t>(width) + 1) * std::min(height, rows), 0);
  uLongf packedSize = compressBound(raw.size());
  Bytes packed(packedSize);
  compress(packed.data(), &packedSize, raw.data(), raw.size());
  packed.resize(packedSize);
  PngChunk(&png, "IDAT", packed);
  PngChunk(&png, "IEND", {});
  return png;
}

// 20000 x 20000 = 400,000,000 pixels, above the default budget of 67108864 that the test table's
// message names.
Bytes PngBudget() { return GreyPng(20000, 20000, {}, 16); }
Bytes PngBudgetLarger() { return GreyPng(30000, 30000, {}, 16); }
// The reason expected for this one comes from libpng's own width limit, not from the pixel budget.
Bytes PngWidthLimit() { return GreyPng(70000, 1); }
Bytes PngHeightLimit() { return GreyPng(1, 70000); }
Bytes PngChunkCache() {
  // 200 small text chunks, for libpng's limit on how many ancillary chunks it caches.
  std::vector<std::pair<const char*, Bytes>> texts(200, {"tEXt", Bytes{'k', 0, 'v'}});
  return GreyPng(4, 4, texts);
}
Bytes PngChunkMemory() {
  Bytes text = {'k', 0};
  // One text chunk of 5 MiB, for libpng's limit on chunk data size.
  text.resize(size_t{5} << 20, 'v');
  return GreyPng(4, 4, {{"tEXt", text}});
}
Bytes PngTruncated() {
  Bytes png = GreyPng(64, 64);
  // Cutting 40 bytes takes off IEND and the end of the image data.
  png.resize(png.size() - 40);
  return png;
}
Bytes PngDamaged() {
  Bytes png = GreyPng(4, 4);
  // IEND is 12 bytes and the IDAT CRC the 4 before it, so offset -20 lands in the last four bytes
  // of the IDAT data.
  png[png.size() - 20] ^= 0xFF;  // inside the data: its checksum no longer holds
  return png;
}

// ---- JPEG ----

// A baseline file whose frame header claims width x height, cut right after the scan header:
// no scan data at all.
Bytes JpegClaim(uint16_t width, uint16_t height) {
  // An 8 x 8 grey image, encoded only to get well-formed tables and markers to patch.
  const Bytes pixels(8 * 8, 128);
  Bytes jpeg = ztool::EncodeJpeg(pixels.data(), 8, 8, {.components = 1});
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    // SOF0 frame header: after the marker come a 2-byte length and a precision byte, then height
    // and width, each big-endian at offsets 5 and 7.
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<BYTE>(height >> 8);
      jpeg[i + 6] = static_cast<BYTE>(height);
      jpeg[i + 7] = static_cast<BYTE>(width >> 8);
      jpeg[i + 8] = static_cast<BYTE>(width);
    }
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      // At the scan header, keeps the marker and its length-counted body and drops everything
      // after, so the file holds no scan data.
      jpeg.resize(i + 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3]));
      break;
    }
  }
  return jpeg;
}

// A progressive grey 16 x 16 file: the DC scan, then one scan per AC coefficient, and with
// `refine`, each of those again as a refinement scan.
Bytes ProgressiveJpeg(bool refine) {
  std::vector<jpeg_scan_info> scans;
  // With refine, the first pass of each coefficient leaves out its lowest bit (Al 1) and a later
  // scan sends that bit (Ah 1, Al 0).
  const int al = refine ? 1 : 0;
  scans.push_back({1, {0}, 0, 0, 0, al});
  if (refine) scans.push_back({1, {0}, 0, 0, 1, 0});
  // One AC scan per coefficient 1 to 63: 64 scans in all without refine, 128 with it.
  for (int k = 1; k < 64; ++k) scans.push_back({1, {0}, k, k, 0, al});
  for (int k = 1; refine && k < 64; ++k) scans.push_back({1, {0}, k, k, 1, 0});

  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  // jpeg_set_defaults resets scan_info, so the script must be set after it.
  jpeg_set_defaults(&info);
  info.scan_info = scans.data();
  info.num_scans = static_cast<int>(scans.size());
  jpeg_start_compress(&info, TRUE);
  BYTE row[16];
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) row[x] = static_cast<BYTE>(x * 16 + y);
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Without a valid scan script libjpeg reports an error here or in jpeg_start_compress through
  // the standard manager.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes jpeg(out, out + outSize);
  // jpeg_mem_dest allocated the buffer with malloc, so it is released with free after the copy.
  std::free(out);
  return jpeg;
}

// 65500 x 65500 pixels is above the default budget while the file stays a few hundred bytes.
Bytes JpegBudget() { return JpegClaim(65500, 65500); }
Bytes JpegScans() { return ProgressiveJpeg(true); }
Bytes JpegTruncated() {
  Bytes jpeg = JpegClaim(8, 8);
  // 30 bytes keep the start of the tables but stop before the frame header.
  jpeg.resize(30);  // inside the tables, before the frame header
  return jpeg;
}
// A frame header with a sample precision no decoder has.
Bytes JpegDamaged() {
  Bytes jpeg = JpegClaim(8, 8);
  for (size_t i = 2; i + 4 < jpeg.size(); ++i) {
    // Offset 4 after the SOF0 marker is the sample precision; 7 bits is a value libjpeg does not
    // decode.
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) jpeg[i + 4] = 7;
  }
  return jpeg;
}

// ---- BMP, TGA, PPM, DDS ----

Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& data) {
  Bytes dib;
  // 40-byte info header, the smallest the decoder is given here.
  PutLe32(&dib, 40);
  PutLe32(&dib, static_cast<uint32_t>(width));
  PutLe32(&dib, static_cast<uint32_t>(height));
  PutLe16(&dib, 1);
  PutLe16(&dib, bits);
  PutLe32(&dib, compression);
  // Image size, horizontal and vertical resolution, colours used and colours important, all zero.
  for (int i = 0; i < 5; ++i) PutLe32(&dib, 0);
  // Up to 8 bits per pixel a palette of 2^bits entries of 4 bytes follows: 1024 bytes at 8 bits.
  if (bits <= 8) dib.resize(dib.size() + (4u << bits), 0);
  Bytes bmp = {'B', 'M'};
  // File size, two reserved words, then the offset of the pixel data past the 14-byte file header
  // and the info header.
  PutLe32(&bmp, static_cast<uint32_t>(14 + dib.size() + data.size()));
  PutLe32(&bmp, 0);
  PutLe32(&bmp, static_cast<uint32_t>(14 + dib.size()));
  bmp.insert(bmp.end(), dib.begin(), dib.end());
  bmp.insert(bmp.end(), data.begin(), data.end());
  return bmp;
}

// Run-length data of just 0, 1: an escape and the end-of-bitmap code, so nothing of the 65535 x
// 65535 claim is present.
Bytes BmpBudget() { return Bmp(65535, 65535, 8, 1, {0, 1}); }  // run-length: end of bitmap
// Uncompressed 4 x 4 at 24 bits needs 4 rows of 12 bytes, 48 in all; 20 are given.
Bytes BmpTruncated() { return Bmp(4, 4, 24, 0, Bytes(20, 7)); }
// A run of 4 pixels of index 9, then 0, 0 ending the line, and no end-of-bitmap code after it.
Bytes BmpRunsTruncated() { return Bmp(4, 4, 8, 1, {4, 9, 0, 0}); }  // no end-of-bitmap code

Bytes Tga(uint16_t width, uint16_t height, size_t dataBytes) {
  // 12-byte header with image type 2, uncompressed true colour, and no colour map.
  Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLe16(&tga, width);
  PutLe16(&tga, height);
  // 24 bits per pixel and a descriptor byte of 0.
  tga.insert(tga.end(), {24, 0});
  // dataBytes of pixel data, every byte 9.
  tga.resize(tga.size() + dataBytes, 9);
  return tga;
}

Bytes TgaBudget() { return Tga(65535, 65535, 3); }
// 4 x 4 at 3 bytes needs 48 bytes; 10 are given.
Bytes TgaTruncated() { return Tga(4, 4, 10); }

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes PpmBudget() { return Text("P6\n100000 100000\n255\n"); }
// 4 x 4 at 3 bytes needs 48 bytes of samples; 10 follow the header.
Bytes PpmTruncated() { return Text("P6\n4 4\n255\n0123456789"); }

Bytes Dds(uint32_t width, uint32_t height, uint32_t depth, size_t dataBytes) {
  Bytes dds = {'D', 'D', 'S', ' '};
  PutLe32(&dds, 124);
  // Base flags, plus the depth flag only for volumes.
  PutLe32(&dds, 0x1007 | (depth > 1 ? 0x800000u : 0));
  PutLe32(&dds, height);
  PutLe32(&dds, width);
  PutLe32(&dds, 0);
  PutLe32(&dds, depth);
  // Zero-fills up to byte 76, where the pixel format block starts.
  dds.resize(76, 0);
  PutLe32(&dds, 32);
  // Size 32, then flags 4, so the four-character code that follows names the format.
  PutLe32(&dds, 4);
  Append(&dds, "DXT1");
  // Data starts after the 128-byte header.
  dds.resize(128 + dataBytes, 0);
  return dds;
}

Bytes DdsBudget() { return Dds(65536, 65536, 1, 8); }
// 4096 x 4096 x 16 = 268,435,456 pixels, which only the depth pushes above the default budget.
Bytes DdsVolumeBudget() { return Dds(4096, 4096, 16, 8); }
// 8 x 8 in DXT1 is 4 blocks of 8 bytes, 32 bytes; 10 are given.
Bytes DdsTruncated() { return Dds(8, 8, 1, 10); }

Bytes NotAnImage() { return Text("hello, this is a text file\n"); }

struct RefusedImage {
  const char* name;
  Bytes (*make)();
  ImageFault fault;
  // Matched as a prefix, so the text after it may vary.
  const char* reason;  // the kept reason starts with this
  // false where the fault lies in the pixel data and a header-only read may succeed.
  bool headerToo;      // the header-only read is refused as well
};

const RefusedImage kRefusedImages[] = {
    {"PngAboveBudget", PngBudget, ImageFault::TooLarge,
     "the PNG image is too large: 20000 x 20000 pixels, above the limit of 67108864", true},
    {"PngFarAboveBudget", PngBudgetLarger, ImageFault::TooLarge,
     "the PNG image is too large: 30000 x 30000 pixels", true},
    {"PngWidthLimit", PngWidthLimit, ImageFault::TooLarge,
     "the PNG file is too large: Image width exceeds user limit", true},
    {"PngHeightLimit", PngHeightLimit, ImageFault::TooLarge,
     "the PNG file is too large: Image height exceeds user limit", true},
    {"PngChunkCache", PngChunkCache, ImageFault::TooLarge,
     "the PNG file is too large: tEXt: no space in chunk cache", true},
    {"PngChunkMemory", PngChunkMemory, ImageFault::TooLarge,
     "the PNG file is too large: tEXt: chunk data is too large", true},
    {"PngTruncated", PngTruncated, ImageFault::Truncated, "the PNG file is truncated", false},
    {"PngDamaged", PngDamaged, ImageFault::Damaged, "the PNG file is damaged: IDAT", false},
    {"JpegAboveBudget", JpegBudget, ImageFault::TooLarge,
     "the JPEG image is too large: 65500 x 65500 pixels", true},
    {"JpegTooManyScans", JpegScans, ImageFault::TooLarge,
     "the JPEG file has too many scans: more than 100", false},
    {"JpegTruncated", JpegTruncated, ImageFault::Truncated, "the JPEG file is truncated", true},
    {"JpegDamaged", JpegDamaged, ImageFault::Damaged, "the JPEG file is damaged: ", true},
    {"BmpAboveBudget", BmpBudget, ImageFault::TooLarge,
     "the BMP image is too large: 65535 x 65535 pixels", true},
    {"BmpTruncated", BmpTruncated, ImageFault::Truncated, "the BMP file is truncated", false},
    {"BmpRunsTruncated", BmpRunsTruncated, ImageFault::Truncated, "the BMP file is truncated",
     false},
    {"TgaAboveBudget", TgaBudget, ImageFault::TooLarge,
     "the TGA image is too large: 65535 x 65535 pixels", true},
    {"TgaTruncated", TgaTruncated, ImageFault::Truncated, "the TGA file is truncated", false},
    {"PpmAboveBudget", PpmBudget, ImageFault::TooLarge,
     "the PPM image is too large: 100000 x 100000 pixels", true},
    {"PpmTruncated", PpmTruncated, ImageFault::Truncated, "the PPM file is truncated", true},
    {"DdsAboveBudget", DdsBudget, ImageFault::TooLarge,
     "the DDS image is too large: 65536 x 65536 pixels", true},
    {"DdsVolumeAboveBudget", DdsVolumeBudget, ImageFault::TooLarge,
     "the DDS image is too large: 4096 x 4096 x 16 pixels", true},
    {"DdsTruncated", DdsTruncated, ImageFault::Truncated, "the DDS file is truncated", true},
    {"NotAnImage", NotAnImage, ImageFault::NotAnImage, "not an image any decoder accepts", true},
    {"Empty", [] { return Bytes(); }, ImageFault::File, "the file is empty", true},
};

class RefusedImageTest : public testing::TestWithParam<RefusedImage> {};

TEST_P(RefusedImageTest, RefusedQuicklyWithTheReason) {
  const RefusedImage& c = GetParam();
  const Bytes file = c.make();
  for (const bool full : {true, false}) {
    // Header-only reads are tried only where the header alone must be refused.
    if (!full && !c.headerToo) continue;
    SCOPED_TRACE(full ? "in full" : "header only");
    const auto start = std::chrono::steady_clock::now();
    DecodedImage image;
    D3DXIMAGE_INFO info = {};
    EXPECT_EQ(DecodeImage(&image, file.data(), static_cast<UINT>(file.size()), &info, full),
              D3DXERR_INVALIDDATA);
    // A second bounds the decoder's work, so a refusal that first allocated or filled the claimed
    // pixels would show up as too slow.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(LastImageFault(), c.fault);
    // rfind at position 0 succeeds only when the kept reason starts with the expected text.
    EXPECT_EQ(std::string(ZgfxLastImageFailure()).rfind(c.reason, 0), 0u) << ZgfxLastImageFailure();
    // A refused decode must leave no pixel buffer behind.
    EXPECT_EQ(image.pixels, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedImageTest, testing::ValuesIn(kRefusedImages),
                         [](const testing::TestParamInfo<RefusedImage>& info) {
                           return std::string(info.param.name);
                         });

// Sets the budget's variable for one test and puts back what was there.
class BudgetVariable {
 public:
  // Saves any existing value first, then sets the given one or, for null, removes the variable.
  explicit BudgetVariable(const char* value) {
    if (const char* old = std::getenv(kName)) old_ = old, had_ = true;
    if (value) {
      setenv(kName, value, 1);
    } else {
      unsetenv(kName);
    }
  }
  // Restores the saved value, or removes the variable if it was not set before.
  ~BudgetVariable() {
    if (had_) {
      setenv(kName, old_.c_str(), 1);
    } else {
      unsetenv(kName);
    }
  }
  // Not copyable, so only one object restores the variable.
  BudgetVariable(const BudgetVariable&) = delete;
  BudgetVariable& operator=(const BudgetVariable&) = delete;

 private:
  static constexpr const char* kName = "ZARVEK_MAX_IMAGE_PIXELS";
  std::string old_;
  bool had_ = false;
};

struct BudgetCase {
  const char* value;  // null: unset
  uint64_t budget;
};

class BudgetTest : public testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetTest, VariableSetsTheBudget) {
  BudgetVariable variable(GetParam().value);
  // The budget is read from the environment on each call, so the value just set applies.
  EXPECT_EQ(ImagePixelBudget(), GetParam().budget);
}

// Unusable values leave the default in place.
INSTANTIATE_TEST_SUITE_P(Values, BudgetTest,
                         testing::Values(BudgetCase{nullptr, 67108864}, BudgetCase{"", 67108864},
                                         BudgetCase{"16", 16}, BudgetCase{"268435456", 268435456},
                                         BudgetCase{"0", 67108864}, BudgetCase{"-5", 67108864},
                                         BudgetCase{"lots", 67108864},
                                         BudgetCase{"12abc", 67108864}));

TEST(Budget, ImagesUpToTheBudgetDecodeAndOneMoreIsRefused) {
  BudgetVariable variable("16");
  // 4 x 4 is 16 pixels, exactly the budget; 17 x 1 is one more, with all 51 data bytes present, so
  // it is refused for size and not for truncation.
  const Bytes fits = Tga(4, 4, 48), over = Tga(17, 1, 51);
  DecodedImage image;
  EXPECT_EQ(DecodeImage(&image, fits.data(), static_cast<UINT>(fits.size()), nullptr, true), S_OK);
  // A successful decode clears the kept failure reason.
  EXPECT_STREQ(ZgfxLastImageFailure(), "");
  DecodedImage refused;
  EXPECT_EQ(DecodeImage(&refused, over.data(), static_cast<UINT>(over.size()), nullptr, true),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(LastImageFault(), ImageFault::TooLarge);
}

// The scan limit leaves room for what encoders write: one scan per coefficient is accepted.
TEST(Budget, ProgressiveJpegWithinTheScanLimitDecodes) {
  // 64 scans, under the limit of 100.
  const Bytes jpeg = ProgressiveJpeg(false);
  DecodedImage image;
  D3DXIMAGE_INFO info = {};
  ASSERT_EQ(DecodeImage(&image, jpeg.data(), static_cast<UINT>(jpeg.size()), &info, true), S_OK)
      << ZgfxLastImageFailure();
  EXPECT_EQ(info.Width, 16u);
  EXPECT_EQ(image.format, D3DFMT_L8);
  // Byte 51 is x 3, y 3 of a 16-wide grey image, where the encoder wrote x * 16 + y = 51; 6 allows
  // for the lossy coding.
  EXPECT_NEAR(image.pixels[17 * 3], 3 * 16 + 3, 6);  // x 3, y 3 of the gradient, lossy
}

}  // namespace

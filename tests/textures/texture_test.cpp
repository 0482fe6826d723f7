// Texture creation from files and memory on devices with given caps and formats: the format
// decision, sizes and levels, palettes, colour keys, mip contents, requirement rules and the
// failure codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "memory_device.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_config.h"
#include "textures/d3dx8tex.h"
#include "textures/image.h"

namespace {

// An uncompressed Targa: true-colour (24 or 32 bits, top to bottom) or colour-mapped with a
// 256-entry map of 24 or 32 bits.
std::vector<BYTE> Tga(UINT w, UINT h, UINT depth, const std::vector<BYTE>& pixels,
                      const std::vector<BYTE>& map = {}, UINT mapEntryBits = 0) {
  // Standard 18-byte Targa header; byte 1 says whether a colour map is present and byte 2 chooses
  // colour-mapped (1) or true-colour (2) uncompressed data.
  std::vector<BYTE> f(18, 0);
  f[1] = map.empty() ? 0 : 1;
  f[2] = map.empty() ? 2 : 1;
  if (!map.empty()) {
    // Entry count from the map's size, e.g. 768 bytes of 24-bit entries give 256; the first-entry
    // index at bytes 3 and 4 stays 0.
    const UINT entries = static_cast<UINT>(map.size() / (mapEntryBits / 8));
    f[5] = entries & 0xFF, f[6] = entries >> 8, f[7] = static_cast<BYTE>(mapEntryBits);
  }
  f[12] = w & 0xFF, f[13] = w >> 8, f[14] = h & 0xFF, f[15] = h >> 8;
  f[16] = static_cast<BYTE>(depth);
  // Bit 5 of the descriptor: rows stored top to bottom, so byte run i of the data is row i / w,
  // column i % w.
  f[17] = 0x20;
  // The colour map sits between the header and the pixel data.
  f.insert(f.end(), map.begin(), map.end());
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

std::vector<BYTE> Rgb24(UINT w, UINT h) {
  std::vector<BYTE> p(w * h * 3);
  // Bytes differ across neighbouring pixels and channels (i * 7 + i / 3 kept to 8 bits; byte 3 is
  // 22), so a swapped channel or misplaced pixel shows.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<BYTE>(i * 7 + i / 3);
  return p;
}

// Fixture holding a memory device built under a chosen profile and a scratch directory for written
// files; TearDown undoes both and resets the profile.
class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Per-process directory so parallel test processes do not write over each other's files.
    dir_ = "/tmp/zarvek-texture-test-" + std::to_string(getpid());
    std::string cmd = "mkdir -p " + dir_;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CreateDevice(zd3d8::DefaultProfile());
  }
  // The device is released before the profile is reset, and the directory is removed whatever the
  // test's outcome.
  void TearDown() override {
    Destroy();
    zd3d8::ResetProfile();
    std::string cmd = "rm -rf " + dir_;
    std::system(cmd.c_str());
  }

  // The old device is released first, and SetProfile comes before Create so the device built next
  // is created under this profile.
  void CreateDevice(const zd3d8::DeviceProfile& profile) {
    Destroy();
    zd3d8::SetProfile(profile);
    ASSERT_EQ(memory_.Create({.width = 16, .height = 16}), S_OK);
    device_ = memory_.device();
  }

  // Added bits are applied before removed ones, so a bit in both ends up cleared.
  zd3d8::DeviceProfile WithTextureCaps(DWORD add, DWORD remove) {
    zd3d8::DeviceProfile p = zd3d8::DefaultProfile();
    p.caps.TextureCaps = (p.caps.TextureCaps | add) & ~remove;
    return p;
  }

  void Destroy() {
    memory_.Release();
    device_ = nullptr;
  }

  std::string Write(const char* name, const std::vector<BYTE>& bytes) {
    const std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }

  // Copies one level into a tightly packed array of Width × Height values, stepping rows by the
  // locked pitch; it reads four bytes per pixel, so it suits only 32-bit formats.
  std::vector<uint32_t> Level32(IDirect3DTexture8* t, UINT level) {
    D3DSURFACE_DESC d;
    EXPECT_EQ(t->GetLevelDesc(level, &d), D3D_OK);
    D3DLOCKED_RECT r;
    std::vector<uint32_t> out;
    EXPECT_EQ(t->LockRect(level, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT y = 0; y < d.Height; ++y) {
      const uint32_t* row =
          reinterpret_cast<const uint32_t*>(static_cast<BYTE*>(r.pBits) + y * r.Pitch);
      out.insert(out.end(), row, row + d.Width);
    }
    t->UnlockRect(level);
    return out;
  }

  ztool::MemoryDevice memory_;
  IDirect3DDevice8* device_ = nullptr;
  std::string dir_;
};

struct Shape {
  D3DFORMAT format;
  UINT width, height, levels;
};

// Format and size of the top level together with the texture's level count.
Shape ShapeOf(IDirect3DTexture8* t) {
  D3DSURFACE_DESC d;
  t->GetLevelDesc(0, &d);
  return {d.Format, d.Width, d.Height, t->GetLevelCount()};
}

TEST_F(TextureTest, TwentyFourBitImageBecomesXrgbWithExactPixels) {
  const std::vector<BYTE> pixels = Rgb24(8, 4);
  const std::string path = Write("rgb.tga", Tga(8, 4, 24, pixels));
  IDirect3DTexture8* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &t), D3D_OK);
  const Shape s = ShapeOf(t);
  EXPECT_EQ(s.format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(s.width, 8u);
  EXPECT_EQ(s.height, 4u);
  // 8 × 4 halves to 4 × 2, 2 × 1 and 1 × 1: four levels.
  EXPECT_EQ(s.levels, 4u);
  const std::vector<uint32_t> top = Level32(t, 0);
  for (UINT i = 0; i < 32; ++i) {
    // Targa stores blue, green, red; X8R8G8B8 holds blue in the low byte and red in bits 16 to 23,
    // with the top byte expected to be 0.
    const uint32_t expected = pixels[3 * i] | pixels[3 * i + 1] << 8 | pixels[3 * i + 2] << 16;
    ASSERT_EQ(top[i], expected) << i;
  }
  // Each lower level is the rounded 2 x 2 average of the level above.
  for (UINT level = 1; level < s.levels; ++level) {
    const std::vector<uint32_t> above = Level32(t, level - 1), below = Level32(t, level);
    // Sizes of the level above and of this level; for level 3 the level above is 2 × 1, so only
    // one row is sampled and each output averages n = 2 pixels.
    const UINT aw = 8 >> (level - 1), ah = std::max(4u >> (level - 1), 1u);
    const UINT bw = aw / 2, bh = std::max(ah / 2, 1u);
    for (UINT y = 0; y < bh; ++y) {
      for (UINT x = 0; x < bw; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          UINT sum = 0, n = 0;
          // Where the level above is one row high only that row is averaged, otherwise a 2 × 2
          // block.
          for (UINT dy = 0; dy < (ah > 1 ? 2u : 1u); ++dy) {
            for (UINT dx = 0; dx < 2; ++dx, ++n) {
              sum += (above[(2 * y + dy) * aw + 2 * x + dx] >> (8 * ch)) & 0xFF;
            }
          }
          // Rounded mean (sum + n / 2) / n: sum 6 over n = 4 gives 2, sum 5 gives 1.
          EXPECT_EQ((below[y * bw + x] >> (8 * ch)) & 0xFF, (sum + n / 2) / n)
              << "level " << level << " " << x << "," << y;
        }
      }
    }
  }
  t->Release();
}

TEST_F(TextureTest, SizesAndLevelsFollowTheCaps) {
  struct Case {
    const char* name;
    DWORD add, remove;
    UINT w, h;
    Shape expected;
  };
  // Worked sizes: without POW2, 100 × 60 halves by floor through 100, 50, 25, 12, 6, 3, 1 for 7
  // levels; rounded up to 128 × 64 it has 8; square only takes the smaller side, 16, giving 16, 8,
  // 4, 2, 1.
  const Case cases[] = {
      {"POW2 rounds up", D3DPTEXTURECAPS_POW2, 0, 100, 60, {D3DFMT_X8R8G8B8, 128, 64, 8}},
      {"no POW2 keeps the size", 0, D3DPTEXTURECAPS_POW2, 100, 60, {D3DFMT_X8R8G8B8, 100, 60, 7}},
      {"conditional non-power-of-two: one level",
       D3DPTEXTURECAPS_NONPOW2CONDITIONAL,
       0,
       100,
       60,
       {D3DFMT_X8R8G8B8, 100, 60, 1}},
      {"no mipmaps: one level", 0, D3DPTEXTURECAPS_MIPMAP, 64, 32, {D3DFMT_X8R8G8B8, 64, 32, 1}},
      {"square only", D3DPTEXTURECAPS_SQUAREONLY, 0, 64, 16, {D3DFMT_X8R8G8B8, 16, 16, 5}},
      {"1 x 1", 0, 0, 1, 1, {D3DFMT_X8R8G8B8, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    // Every case builds a new device from the default profile with its caps changed.
    CreateDevice(WithTextureCaps(c.add, c.remove));
    const std::string path = Write("size.tga", Tga(c.w, c.h, 24, Rgb24(c.w, c.h)));
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &t), D3D_OK) << c.name;
    const Shape s = ShapeOf(t);
    EXPECT_EQ(s.format, c.expected.format) << c.name;
    EXPECT_EQ(s.width, c.expected.width) << c.name;
    EXPECT_EQ(s.height, c.expected.height) << c.name;
    EXPECT_EQ(s.levels, c.expected.levels) << c.name;
    t->Release();
  }
}

TEST_F(TextureTest, PalettesAreExpandedByTheirAlpha) {
  std::vector<BYTE> indices(4 * 4);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<BYTE>(i);
  std::vector<BYTE> opaque(256 * 3), translucent(256 * 4);
  for (int i = 0; i < 256; ++i) {
    // Map entries are stored blue, green, red, so entry i is blue i; index i addresses entry i,
    // making pixel 5 show entry 5.
    opaque[3 * i] = static_cast<BYTE>(i);  // blue, green, red
    translucent[4 * i] = static_cast<BYTE>(i);
    // Only entry 5 is translucent, yet the expected format for this map carries alpha, so one
    // entry below 255 is enough.
    translucent[4 * i + 3] = i == 5 ? 0x80 : 0xFF;  // one entry of alpha below 255
  }
  struct Case {
    const char* name;
    std::vector<BYTE> file;
    D3DFORMAT expected;
    uint32_t pixel5;
  };
  const Case cases[] = {
      {"opaque palette", Tga(4, 4, 8, indices, opaque, 24), D3DFMT_X8R8G8B8, 0x00000005},
      {"translucent palette", Tga(4, 4, 8, indices, translucent, 32), D3DFMT_A8R8G8B8, 0x80000005},
  };
  for (const Case& c : cases) {
    const std::string path = Write("pal.tga", c.file);
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &t), D3D_OK) << c.name;
    EXPECT_EQ(ShapeOf(t).format, c.expected) << c.name;
    EXPECT_EQ(Level32(t, 0)[5], c.pixel5) << c.name;
    t->Release();
  }
}

TEST_F(TextureTest, ColourKeyGivesTransparentBlack) {
  std::vector<BYTE> pixels = Rgb24(4, 4);
  for (int i : {0, 1, 2, 9, 10, 11}) pixels[i] = 0;  // pixels 0 and 3 are black
  const std::vector<BYTE> file = Tga(4, 4, 24, pixels);
  IDirect3DTexture8* t = nullptr;
  D3DXIMAGE_INFO info = {};
  // Default width and height, one level, usage 0, format left to the loader, managed pool, no
  // filter, default mip filter and an opaque-black colour key 0xFF000000.
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                device_, file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1,
                0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT, 0xFF000000,
                &info, nullptr, &t),
            D3D_OK);
  // The key needs an alpha channel, so a 24-bit image becomes A8R8G8B8 rather than X8R8G8B8.
  EXPECT_EQ(ShapeOf(t).format, D3DFMT_A8R8G8B8);
  const std::vector<uint32_t> top = Level32(t, 0);
  // Keyed pixels become 0: alpha and colour both cleared.
  EXPECT_EQ(top[0], 0u);
  EXPECT_EQ(top[3], 0u);
  // A pixel other than the key stays opaque.
  EXPECT_EQ(top[1] >> 24, 0xFFu);
  EXPECT_EQ(info.Width, 4u);
  // The info describes the file, not the texture: R8G8B8 from a 24-bit Targa.
  EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
  t->Release();
}

TEST_F(TextureTest, DefaultPoolIsFilledThroughStaging) {
  const std::vector<BYTE> pixels = Rgb24(4, 4);
  const std::vector<BYTE> file = Tga(4, 4, 24, pixels);
  IDirect3DTexture8* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                device_, file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                nullptr, nullptr, &t),
            D3D_OK);
  // Read it back through a managed copy: default-pool levels are not lockable.
  IDirect3DTexture8* copy = nullptr;
  // One level of X8R8G8B8, the format a 24-bit image gets on the default profile, so the copy
  // needs no conversion.
  ASSERT_EQ(D3DXCreateTexture(device_, 4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &copy),
            D3D_OK);
  IDirect3DSurface8 *from = nullptr, *to = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(0, &from), D3D_OK);
  ASSERT_EQ(copy->GetSurfaceLevel(0, &to), D3D_OK);
  // No filter: the 4 × 4 level is copied pixel for pixel.
  ASSERT_EQ(
      D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0),
      D3D_OK);
  EXPECT_EQ(Level32(copy, 0)[0], pixels[0] | pixels[1] << 8 | pixels[2] << 16);
  from->Release();
  to->Release();
  copy->Release();
  t->Release();
}

// Every level's rows as bytes, for the formats JPEG and PNG files give textures.
std::vector<BYTE> LevelBytes(IDirect3DTexture8* t, UINT level) {
  D3DSURFACE_DESC d;
  EXPECT_EQ(t->GetLevelDesc(level, &d), D3D_OK);
  struct PixelBytes {
    D3DFORMAT format;
    UINT bytes;
  };
  // Bytes per pixel for the formats these files can produce; any other format leaves 0 and fails
  // the check below.
  constexpr PixelBytes kSizes[] = {{D3DFMT_X8R8G8B8, 4},
                                   {D3DFMT_A8R8G8B8, 4},
                                   {D3DFMT_R8G8B8, 3},
                                   {D3DFMT_L8, 1},
                                   {D3DFMT_A8L8, 2}};
  UINT bytes = 0;
  for (const PixelBytes& row : kSizes) {
    if (row.format == d.Format) bytes = row.bytes;
  }
  EXPECT_NE(bytes, 0u) << "format " << d.Format;
  D3DLOCKED_RECT r;
  std::vector<BYTE> out;
  EXPECT_EQ(t->LockRect(level, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (UINT y = 0; y < d.Height; ++y) {
    const BYTE* row = static_cast<const BYTE*>(r.pBits) + static_cast<size_t>(y) * r.Pitch;
    // Only Width × bytes of each row are kept, so two textures with different pitch padding
    // compare equal.
    out.insert(out.end(), row, row + static_cast<size_t>(d.Width) * bytes);
  }
  t->UnlockRect(level);
  return out;
}

// JPEG and PNG files give the texture that decoding, loading the top level from the decoded
// image and box-filtering the chain give (the top level may be decoded straight into the
// texture), in every lockable pool, with and without lower levels.
TEST_F(TextureTest, JpegAndPngTexturesEqualDecodeLoadAndFilter) {
  const char* const files[] = {
      "rgb.jpg",  "grey.jpg",  "rgb_progressive.jpg", "rgb.png",   "rgba.png", "trns.png",
      "grey.png", "grey1.png", "rgba_interlaced.png", "rgb16.png", "pal.png"};
  // Pools whose levels can be locked, which LevelBytes needs.
  const D3DPOOL pools[] = {D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM, D3DPOOL_SCRATCH};
  for (const char* name : files) {
    // ZARVEK_TEXTURE_DATA names the directory holding the sample files; an unreadable file leaves
    // the vector empty and stops at the check below.
    std::ifstream in(std::string(ZARVEK_TEXTURE_DATA) + "/" + name, std::ios::binary);
    const std::vector<BYTE> file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(file.empty()) << name;
    const UINT size = static_cast<UINT>(file.size());
    DecodedImage image;
    D3DXIMAGE_INFO decoded = {};
    ASSERT_EQ(DecodeImage(&image, file.data(), size, &decoded, true), S_OK) << name;
    for (D3DPOOL pool : pools) {
      // 0 asks for the full chain, 1 for the top level only.
      for (UINT levels : {0u, 1u}) {
        const std::string what = std::string(name) + " pool " + std::to_string(pool) + " levels " +
                                 std::to_string(levels);
        IDirect3DTexture8* t = nullptr;
        D3DXIMAGE_INFO info = {};
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                      device_, file.data(), size, D3DX_DEFAULT, D3DX_DEFAULT, levels, 0,
                      D3DFMT_UNKNOWN, pool, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &t),
                  D3D_OK)
            << what;
        // Both info structs start zeroed, so a whole-struct memcmp sees padding as equal and any
        // field difference shows.
        EXPECT_EQ(std::memcmp(&info, &decoded, sizeof info), 0) << what;
        const Shape s = ShapeOf(t);
        IDirect3DTexture8* want = nullptr;
        // The reference texture copies the result's size, format, level request and pool, so only
        // the way it is filled differs.
        ASSERT_EQ(D3DXCreateTexture(device_, s.width, s.height, levels, 0, s.format, pool, &want),
                  D3D_OK)
            << what;
        IDirect3DSurface8* top = nullptr;
        ASSERT_EQ(want->GetSurfaceLevel(0, &top), D3D_OK);
        const RECT whole = {0, 0, static_cast<LONG>(image.width), static_cast<LONG>(image.height)};
        EXPECT_EQ(D3DXLoadSurfaceFromMemory(top, nullptr, nullptr, image.pixels, image.format,
                                            image.rowPitch, image.palette, &whole, D3DX_DEFAULT, 0),
                  D3D_OK)
            << what;
        top->Release();
        // With a single level there is nothing to filter.
        if (want->GetLevelCount() > 1) {
          EXPECT_EQ(D3DXFilterTexture(want, image.palette, 0, D3DX_FILTER_BOX), D3D_OK) << what;
        }
        ASSERT_EQ(t->GetLevelCount(), want->GetLevelCount()) << what;
        for (UINT level = 0; level < t->GetLevelCount(); ++level) {
          EXPECT_EQ(LevelBytes(t, level), LevelBytes(want, level)) << what << " level " << level;
        }
        want->Release();
        t->Release();
      }
    }
  }
}

TEST_F(TextureTest, FailuresLeaveThePointerAlone) {
  const std::vector<BYTE> file = Tga(4, 4, 24, Rgb24(4, 4));
  const std::vector<BYTE> junk = {1, 2, 3};
  // A non-null value that is never dereferenced; each failing call must leave it as it is.
  IDirect3DTexture8* const sentinel = reinterpret_cast<IDirect3DTexture8*>(0x1234);
  // Fixes every argument a case does not vary: default size and levels, format left to the loader,
  // colour key 0, no info or palette out.
  auto fromMemory = [&](IDirect3DDevice8* dev, const void* data, UINT size, DWORD usage,
                        D3DPOOL pool, DWORD filter, DWORD mipFilter, IDirect3DTexture8** out) {
    return D3DXCreateTextureFromFileInMemoryEx(dev, data, size, D3DX_DEFAULT, D3DX_DEFAULT,
                                               D3DX_DEFAULT, usage, D3DFMT_UNKNOWN, pool, filter,
                                               mipFilter, 0, nullptr, nullptr, out);
  };
  const UINT size = static_cast<UINT>(file.size());
  struct Case {
    const char* name;
    std::function<HRESULT(IDirect3DTexture8**)> call;
    HRESULT expected;
  };
  const Case cases[] = {
      {"missing file",
       [&](IDirect3DTexture8** t) {
         return D3DXCreateTextureFromFileA(device_, (dir_ + "/none.tga").c_str(), t);
       },
       D3DXERR_INVALIDDATA},
      {"empty file",
       [&](IDirect3DTexture8** t) {
         return D3DXCreateTextureFromFileA(device_, Write("empty.tga", {}).c_str(), t);
       },
       D3DXERR_INVALIDDATA},
      {"null file name",
       [&](IDirect3DTexture8** t) { return D3DXCreateTextureFromFileA(device_, nullptr, t); },
       D3DERR_INVALIDCALL},
      {"null device",
       [&](IDirect3DTexture8** t) {
         return fromMemory(nullptr, file.data(), size, 0, D3DPOOL_MANAGED, D3DX_DEFAULT,
                           D3DX_DEFAULT, t);
       },
       D3DERR_INVALIDCALL},
      {"null data",
       [&](IDirect3DTexture8** t) {
         return fromMemory(device_, nullptr, size, 0, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                           t);
       },
       D3DERR_INVALIDCALL},
      {"size 0",
       [&](IDirect3DTexture8** t) {
         return fromMemory(device_, file.data(), 0, 0, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                           t);
       },
       D3DERR_INVALIDCALL},
      {"undecodable data",
       [&](IDirect3DTexture8** t) {
         // Three bytes no decoder accepts.
         return fromMemory(device_, junk.data(), 3, 0, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                           t);
       },
       D3DXERR_INVALIDDATA},
      {"usage outside 0x20B",
       [&](IDirect3DTexture8** t) {
         return fromMemory(device_, file.data(), size, D3DUSAGE_SOFTWAREPROCESSING, D3DPOOL_MANAGED,
                           D3DX_DEFAULT, D3DX_DEFAULT, t);
       },
       D3DERR_INVALIDCALL},
      {"pool above 3",
       [&](IDirect3DTexture8** t) {
         return fromMemory(device_, file.data(), size, 0, static_cast<D3DPOOL>(4), D3DX_DEFAULT,
                           D3DX_DEFAULT, t);
       },
       D3DERR_INVALIDCALL},
      {"filter 0",
       [&](IDirect3DTexture8** t) {
         return fromMemory(device_, file.data(), size, 0, D3DPOOL_MANAGED, 0, D3DX_DEFAULT, t);
       },
       D3DERR_INVALIDCALL},
      {"mip filter 6 for generated levels",
       [&](IDirect3DTexture8** t) {
         // With 4 × 4 data and default levels the lower levels are generated by the mip filter, so
         // its value is checked.
         return fromMemory(device_, file.data(), size, 0, D3DPOOL_MANAGED, D3DX_FILTER_NONE, 6, t);
       },
       D3DERR_INVALIDCALL},
      {"box mip filter with high bits",
       [&](IDirect3DTexture8** t) {
         return fromMemory(device_, file.data(), size, 0, D3DPOOL_MANAGED, D3DX_DEFAULT, 0x100005,
                           t);
       },
       D3DERR_INVALIDCALL},
      {"filter with high bits",
       [&](IDirect3DTexture8** t) {
         return fromMemory(device_, file.data(), size, 0, D3DPOOL_MANAGED, 0x100001, D3DX_DEFAULT,
                           t);
       },
       D3DERR_INVALIDCALL},
      {"null texture pointer",
       [&](IDirect3DTexture8**) {
         // The lambda ignores its argument and passes a null out pointer, so only the returned
         // code is under test here.
         return fromMemory(device_, file.data(), size, 0, D3DPOOL_MANAGED, D3DX_DEFAULT,
                           D3DX_DEFAULT, nullptr);
       },
       D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    // Reset per case so each check sees only its own call.
    IDirect3DTexture8* t = sentinel;
    EXPECT_EQ(c.call(&t), c.expected) << c.name;
    EXPECT_EQ(t, sentinel) << c.name;
  }
}

// A mip filter out of range is not looked at where no level is generated by filtering.
TEST_F(TextureTest, MipFilterOutOfRangeIsIgnoredWhereUnused) {
  struct Case {
    const char* name;
    UINT size, levels;
    DWORD filter, mipFilter;
    UINT expectedLevels;
  };
  // With D3DX_DEFAULT or D3DX_FILTER_POINT as the filter, mip filters 6 and 0x100006 still pass
  // and 4 × 4 keeps its 3 levels; a 1 × 1 image or a one-level request has no lower level, so mip
  // filter 6 or 0 passes.
  const Case cases[] = {
      {"levels loaded with the filter", 4, D3DX_DEFAULT, D3DX_DEFAULT, 6, 3},
      {"levels loaded with the filter, high bits", 4, D3DX_DEFAULT, D3DX_FILTER_POINT, 0x100006, 3},
      {"generated, but 1 x 1", 1, D3DX_DEFAULT, D3DX_FILTER_NONE, 6, 1},
      {"generated, but one level asked for", 4, 1, D3DX_FILTER_NONE, 0, 1},
  };
  for (const Case& c : cases) {
    const std::vector<BYTE> file = Tga(c.size, c.size, 24, Rgb24(c.size, c.size));
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                  device_, file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                  c.levels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, c.filter, c.mipFilter, 0, nullptr,
                  nullptr, &t),
              D3D_OK)
        << c.name;
    EXPECT_EQ(t->GetLevelCount(), c.expectedLevels) << c.name;
    t->Release();
  }
}

TEST_F(TextureTest, NoCloseFormatIsNotAvailable) {
  zd3d8::DeviceProfile p = zd3d8::DefaultProfile();
  p.textureFormats = {D3DFMT_L8, D3DFMT_A8};  // nothing a colour image may use
  CreateDevice(p);
  const std::string path = Write("rgb.tga", Tga(4, 4, 24, Rgb24(4, 4)));
  IDirect3DTexture8* t = nullptr;
  // A colour image may not go to luminance or alpha-only formats, so no offered format is close
  // enough; the out pointer stays null.
  EXPECT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &t), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(t, nullptr);
}

TEST_F(TextureTest, ReducedFormatSetPicksTheClosest) {
  zd3d8::DeviceProfile p = zd3d8::DefaultProfile();
  p.textureFormats = {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
  CreateDevice(p);
  const std::string rgb = Write("rgb.tga", Tga(4, 4, 24, Rgb24(4, 4)));
  std::vector<BYTE> argb(4 * 4 * 4, 0x80);
  const std::string alpha = Write("argb.tga", Tga(4, 4, 32, argb));
  IDirect3DTexture8* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, rgb.c_str(), &t), D3D_OK);
  // R5G6B5 loses the fewest bits: 3 + 2 + 3, against 3 + 3 + 3 for A1R5G5B5 and 4 + 4 + 4 for
  // A4R4G4B4.
  EXPECT_EQ(ShapeOf(t).format, D3DFMT_R5G6B5);
  t->Release();
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, alpha.c_str(), &t), D3D_OK);
  // With alpha, A1R5G5B5 and A4R4G4B4 both lose 16 bits; the tie goes to A1R5G5B5, as in the
  // format-table tie case.
  EXPECT_EQ(ShapeOf(t).format, D3DFMT_A1R5G5B5);
  t->Release();
}

TEST_F(TextureTest, RequirementRules) {
  struct Case {
    const char* name;
    DWORD addCaps, removeCaps;
    DWORD maxW, maxH, aspect;
    UINT w, h, levels;
    D3DFORMAT format;
    D3DPOOL pool;
    UINT ew, eh, elevels;
    D3DFORMAT eformat;
  };
  const UINT D = D3DX_DEFAULT;
  // Worked cases: aspect ratio 2 limits 256 × 16 to 32 × 16, six levels from 32; POW2 turns 33 × 5
  // into 64 × 8, seven levels from 64; twelve levels asked on 64 × 64 fall back to the seven-level
  // full chain; DXT1 rounds 6 × 5 up to 8 × 8 for 4 × 4 blocks, four levels.
  const Case cases[] = {
      {"defaults", 0, 0, 4096, 4096, 0, D, D, D, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 256, 256, 9,
       D3DFMT_A8R8G8B8},
      {"one default takes the other", 0, 0, 4096, 4096, 0, 32, D, D, D3DFMT_R5G6B5, D3DPOOL_MANAGED,
       32, 32, 6, D3DFMT_R5G6B5},
      {"zero becomes one", 0, 0, 4096, 4096, 0, 0, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, 1, 1, 1,
       D3DFMT_X8R8G8B8},
      {"clamped to the maximum", 0, 0, 64, 32, 0, 1000, 1000, D, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       64, 32, 7, D3DFMT_A8R8G8B8},
      {"a maximum of 0 is no limit", 0, 0, 0, 0, 0, 1000, 600, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       1000, 600, 1, D3DFMT_A8R8G8B8},
      {"no width limit, height clamped", 0, 0, 0, 32, 0, 1000, 600, 1, D3DFMT_A8R8G8B8,
       D3DPOOL_MANAGED, 1000, 32, 1, D3DFMT_A8R8G8B8},
      {"aspect ratio", 0, 0, 4096, 4096, 2, 256, 16, D, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 32, 16, 6,
       D3DFMT_A8R8G8B8},
      {"square only", D3DPTEXTURECAPS_SQUAREONLY, 0, 4096, 4096, 0, 16, 64, D, D3DFMT_A8R8G8B8,
       D3DPOOL_MANAGED, 16, 16, 5, D3DFMT_A8R8G8B8},
      {"power of two after the clamps", D3DPTEXTURECAPS_POW2, 0, 4096, 4096, 0, 33, 5, D,
       D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 64, 8, 7, D3DFMT_A8R8G8B8},
      {"requested levels kept", 0, 0, 4096, 4096, 0, 64, 64, 3, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       64, 64, 3, D3DFMT_A8R8G8B8},
      {"too many levels: full chain", 0, 0, 4096, 4096, 0, 64, 64, 12, D3DFMT_A8R8G8B8,
       D3DPOOL_MANAGED, 64, 64, 7, D3DFMT_A8R8G8B8},
      {"24-bit wanted: closest offered", 0, 0, 4096, 4096, 0, 8, 8, 1, D3DFMT_R8G8B8,
       D3DPOOL_MANAGED, 8, 8, 1, D3DFMT_X8R8G8B8},
      {"scratch ignores caps and formats", 0, D3DPTEXTURECAPS_MIPMAP, 16, 16, 0, 100, 60, D,
       D3DFMT_UNKNOWN, D3DPOOL_SCRATCH, 100, 60, 7, D3DFMT_A8R8G8B8},
      {"DXT rounds to blocks", 0, 0, 4096, 4096, 0, 6, 5, D, D3DFMT_DXT1, D3DPOOL_SCRATCH, 8, 8, 4,
       D3DFMT_DXT1},
  };
  for (const Case& c : cases) {
    zd3d8::DeviceProfile p = WithTextureCaps(c.addCaps, c.removeCaps);
    p.caps.MaxTextureWidth = c.maxW;
    p.caps.MaxTextureHeight = c.maxH;
    p.caps.MaxTextureAspectRatio = c.aspect;
    CreateDevice(p);
    // Width, height, levels and format are in-out: the call rewrites them with what the device
    // accepts.
    UINT w = c.w, h = c.h, levels = c.levels;
    D3DFORMAT format = c.format;
    ASSERT_EQ(D3DXCheckTextureRequirements(device_, &w, &h, &levels, 0, &format, c.pool), D3D_OK)
        << c.name;
    EXPECT_EQ(w, c.ew) << c.name;
    EXPECT_EQ(h, c.eh) << c.name;
    EXPECT_EQ(levels, c.elevels) << c.name;
    EXPECT_EQ(format, c.eformat) << c.name;
  }
  // Null pointers stand for the defaults.
  EXPECT_EQ(
      D3DXCheckTextureRequirements(device_, nullptr, nullptr, nullptr, 0, nullptr, D3DPOOL_MANAGED),
      D3D_OK);
  // A null device is refused even when every other pointer takes its default.
  EXPECT_EQ(
      D3DXCheckTextureRequirements(nullptr, nullptr, nullptr, nullptr, 0, nullptr, D3DPOOL_MANAGED),
      D3DERR_INVALIDCALL);
  // The same call with usage 0x400 is refused.
  EXPECT_EQ(D3DXCheckTextureRequirements(device_, nullptr, nullptr, nullptr, 0x400, nullptr,
                                         D3DPOOL_MANAGED),
            D3DERR_INVALIDCALL);
}

TEST_F(TextureTest, SurfaceLoadingChecksRectangles) {
  IDirect3DTexture8* t = nullptr;
  ASSERT_EQ(D3DXCreateTexture(device_, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
  IDirect3DSurface8* s = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
  // A 2 × 2 A8R8G8B8 source, 8 bytes (two pixels) per row, matching the pitch argument below.
  const uint32_t src[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  const RECT whole = {0, 0, 2, 2};
  struct Case {
    const char* name;
    RECT dest;
    bool useDest;
    HRESULT expected;
  };
  // The surface is 8 × 8: a right edge of 9 lies outside, and rectangles with a negative or
  // reversed edge are refused.
  const Case cases[] = {
      {"whole surface", {}, false, D3D_OK},
      {"inside", {2, 2, 4, 4}, true, D3D_OK},
      {"right beyond the surface", {6, 0, 9, 2}, true, D3DERR_INVALIDCALL},
      {"negative left", {-1, 0, 1, 2}, true, D3DERR_INVALIDCALL},
      {"left beyond right", {3, 0, 2, 2}, true, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(s, nullptr, c.useDest ? &c.dest : nullptr, src,
                                        D3DFMT_A8R8G8B8, 8, nullptr, &whole, D3DX_FILTER_POINT, 0),
              c.expected)
        << c.name;
  }
  // Pixel (2, 2) holds src[0], written by the inside case after the whole-surface load; the
  // failing cases after it changed nothing there.
  EXPECT_EQ(Level32(t, 0)[2 * 8 + 2], 0xFF0000FFu);
  // Without a source rectangle the call is refused.
  EXPECT_EQ(D3DXLoadSurfaceFromMemory(s, nullptr, nullptr, src, D3DFMT_A8R8G8B8, 8, nullptr,
                                      nullptr, D3DX_DEFAULT, 0),
            D3DERR_INVALIDCALL);
  s->Release();
  t->Release();
}

TEST_F(TextureTest, FilterTextureChecksItsArguments) {
  IDirect3DTexture8* t = nullptr;
  // Levels 0 gives the full chain of 4 × 4: sizes 4, 2, 1, so source levels run 0 to 2.
  ASSERT_EQ(D3DXCreateTexture(device_, 4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
  EXPECT_EQ(D3DXFilterTexture(nullptr, nullptr, 0, D3DX_DEFAULT), D3DERR_INVALIDCALL);
  // Source level 3 does not exist on this texture.
  EXPECT_EQ(D3DXFilterTexture(t, nullptr, 3, D3DX_DEFAULT), D3DERR_INVALIDCALL);
  // D3DX_DEFAULT as the source level is accepted.
  EXPECT_EQ(D3DXFilterTexture(t, nullptr, D3DX_DEFAULT, D3DX_DEFAULT), D3D_OK);
  // Filter value 9 is refused.
  EXPECT_EQ(D3DXFilterTexture(t, nullptr, 0, 9), D3DERR_INVALIDCALL);
  t->Release();
}

}  // namespace

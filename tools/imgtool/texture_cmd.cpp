// imgtool texture: creates a texture from an image file with D3DXCreateTextureFromFileA on a
// memory-presenting device, prints its format, size and level count, and writes every level
// as level-N.png (converted to A8R8G8B8 by the library's own surface loading) into OUTDIR,
// which is created with its parents when missing.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "memory_device.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_config.h"
#include "png_write.h"
#include "textures/d3dx8tex.h"
#include "textures/pixel_format.h"

using namespace ztex;

namespace {

// A command-line switch that edits the profile's TextureCaps: its add bits are set first, then its
// remove bits are cleared.
struct CapsOption {
  const char* flag;
  DWORD add, remove;
  const char* help;
};

constexpr CapsOption kCapsOptions[] = {
    {"--pow2", D3DPTEXTURECAPS_POW2, 0, "sizes must be powers of two"},
    {"--square", D3DPTEXTURECAPS_SQUAREONLY, 0, "textures must be square"},
    {"--no-mipmap", 0, D3DPTEXTURECAPS_MIPMAP, "no mipmapped textures"},
    {"--nonpow2-conditional", D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 0,
     "non-power-of-two sizes only without mipmaps"},
};

// Prints this command's own usage, with one line for each caps switch in kCapsOptions, and returns
// 2.
int Usage() {
  std::fprintf(stderr,
               "usage: imgtool texture FILE OUTDIR [options]\n"
               "  --formats=NAME,NAME,...  texture formats the device offers "
               "(D3DFMT_ names, prefix optional)\n");
  for (const CapsOption& o : kCapsOptions) std::fprintf(stderr, "  %-24s %s\n", o.flag, o.help);
  return 2;
}

// Compares the name case-sensitively with FormatName of each entry in the pixel-format table, with
// or without the D3DFMT_ prefix. For a table format named D3DFMT_DXT1, both DXT1 and D3DFMT_DXT1
// match. A table format that FormatName cannot name prints as its number, so that number is the
// only text that matches it.
bool ParseFormat(const std::string& name, D3DFORMAT* out) {
  UINT count = 0;
  const PixelFormatInfo* table = PixelFormatTable(&count);
  char buffer[32];
  for (UINT i = 0; i < count; ++i) {
    const std::string full = FormatName(table[i].format, buffer, sizeof buffer);
    if (name == full || "D3DFMT_" + name == full) {
      *out = table[i].format;
      return true;
    }
  }
  return false;
}

// Splits on commas and replaces the whole list. Every piece must parse, so an empty piece, as in
// "A8R8G8B8," or an empty list, fails with an unknown-format message.
bool ParseFormats(const std::string& list, std::vector<D3DFORMAT>* out) {
  out->clear();
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    D3DFORMAT format;
    if (!ParseFormat(name, &format)) {
      std::fprintf(stderr, "imgtool: unknown format \"%s\"\n", name.c_str());
      return false;
    }
    out->push_back(format);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// One level converted to A8R8G8B8 through an image surface, written as a PNG file.
bool WriteLevel(IDirect3DDevice8* device, IDirect3DTexture8* texture, UINT level,
                const std::string& path) {
  D3DSURFACE_DESC desc;
  IDirect3DSurface8* source = nullptr;
  IDirect3DSurface8* argb = nullptr;
  // The steps run in order and stop at the first failure. The level surface is copied with no
  // filtering into a new A8R8G8B8 image surface, so the PNG holds the library's own conversion of
  // that level.
  bool ok =
      SUCCEEDED(texture->GetLevelDesc(level, &desc)) &&
      SUCCEEDED(texture->GetSurfaceLevel(level, &source)) &&
      SUCCEEDED(device->CreateImageSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, &argb)) &&
      SUCCEEDED(D3DXLoadSurfaceFromSurface(argb, nullptr, nullptr, source, nullptr, nullptr,
                                           D3DX_FILTER_NONE, 0));
  D3DLOCKED_RECT locked;
  if (ok && SUCCEEDED(argb->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    std::string error;
    // LockRect gives the pitch in bytes and WritePngArgb wants it in pixels, hence the division by
    // 4; alpha is kept.
    ok =
        WritePngArgb(path, static_cast<const uint32_t*>(locked.pBits), static_cast<int>(desc.Width),
                     static_cast<int>(desc.Height), locked.Pitch / 4, true, &error);
    if (!ok) std::fprintf(stderr, "imgtool: %s\n", error.c_str());
    argb->UnlockRect();
  } else if (ok) {
    // A failed lock counts as a failure, so the general message below is still printed.
    ok = false;
  }
  if (!ok) std::fprintf(stderr, "imgtool: cannot write level %u to %s\n", level, path.c_str());
  // Each pointer starts null and is released only if a step filled it, whichever step failed.
  if (argb) argb->Release();
  if (source) source->Release();
  return ok;
}

}  // namespace

int ImgtoolTexture(int argc, char** argv) {
  if (argc < 2) return Usage();
  const char* file = argv[0];
  const std::string outDir = argv[1];
  // Starts from the default profile. The options below change only its texture caps and offered
  // formats, and SetProfile applies them ahead of creating the memory device.
  zd3d8::DeviceProfile profile = zd3d8::DefaultProfile();
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    bool known = false;
    for (const CapsOption& o : kCapsOptions) {
      if (arg == o.flag) {
        // Switches apply in command-line order and add up: --pow2 sets POW2, and --no-mipmap
        // clears MIPMAP.
        profile.caps.TextureCaps = (profile.caps.TextureCaps | o.add) & ~o.remove;
        known = true;
      }
    }
    if (arg.rfind("--formats=", 0) == 0) {
      // A later --formats replaces an earlier one because ParseFormats clears the list. A bad name
      // returns 2 after its own message, without the usage text.
      if (!ParseFormats(arg.substr(10), &profile.textureFormats)) return 2;
      known = true;
    }
    if (!known) {
      std::fprintf(stderr, "imgtool: unknown option \"%s\"\n", arg.c_str());
      return Usage();
    }
  }
  zd3d8::SetProfile(profile);
  ztool::MemoryDevice memory;
  if (FAILED(memory.Create({.width = 64, .height = 64}))) {
    std::fprintf(stderr, "imgtool: no device could be created\n");
    return 1;
  }
  IDirect3DDevice8* device = memory.device();
  IDirect3DTexture8* texture = nullptr;
  const HRESULT hr = D3DXCreateTextureFromFileA(device, file, &texture);
  int status = 0;
  if (FAILED(hr)) {
    // The library's failure text is preferred; when it is empty, the HRESULT is printed as eight
    // hex digits instead.
    if (*ZgfxLastImageFailure()) {
      std::fprintf(stderr, "imgtool: %s: %s\n", file, ZgfxLastImageFailure());
    } else {
      std::fprintf(stderr, "imgtool: %s: no texture (error 0x%08X)\n", file,
                   static_cast<unsigned>(hr));
    }
    status = 1;
  } else {
    D3DSURFACE_DESC desc;
    // Level 0's format and size are printed on stdout before any file is written.
    texture->GetLevelDesc(0, &desc);
    char buffer[32];
    std::printf("Format=%s Width=%u Height=%u Levels=%u\n",
                FormatName(desc.Format, buffer, sizeof buffer), desc.Width, desc.Height,
                static_cast<unsigned>(texture->GetLevelCount()));
    // The output folder and any missing parents are made as `mkdir -p` would.
    std::error_code error;
    // The folder is made only after the texture exists, so a file that fails to load leaves no
    // folder behind.
    std::filesystem::create_directories(outDir, error);
    if (error) {
      std::fprintf(stderr, "imgtool: cannot create %s: %s\n", outDir.c_str(),
                   error.message().c_str());
      status = 1;
    }
    // Stops at the first level that fails, or before the first level when the folder could not be
    // made; the files for levels already written stay.
    for (UINT level = 0; level < texture->GetLevelCount() && status == 0; ++level) {
      if (!WriteLevel(device, texture, level,
                      outDir + "/level-" + std::to_string(level) + ".png")) {
        status = 1;
      }
    }
    texture->Release();
  }
  return status;
}

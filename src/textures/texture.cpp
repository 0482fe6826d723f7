// Texture creation: the requirement rules with the device caps, the closest device format,
// and textures made from image files or memory with their levels filled and generated.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/win32/input_file.h"
#include "platform/win32/win32.h"
#include "textures/d3dx8tex.h"
#include "textures/decode_target.h"
#include "textures/image.h"
#include "textures/texture_internal.h"

namespace {

// Passed to CreateFileA as its flags-and-attributes argument when the image file is opened for
// mapping.
constexpr DWORD kFileFlagRandomAccess = 0x10000000;
// The usage bits CheckRequirements accepts, checked after D3DX_DEFAULT has been read as 0. Any
// other bit makes it return D3DERR_INVALIDCALL.
constexpr DWORD kAllowedUsage =
    D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;

// Releases a held COM reference and nulls the pointer, so a second call on the same pointer does
// nothing.
template <typename T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The runtime's debug output is muted while formats are probed. Only runtime modules already
// loaded are asked, and a module without the entry is skipped.
class DebugMute {
 public:
  // LoadLibraryA on a module that is already loaded adds a reference. That keeps the module
  // loaded, and its mute function valid, until the destructor frees it.
  DebugMute() {
    for (int i = 0; i < 2; ++i) {
      if (!GetModuleHandleA(kModules[i])) continue;
      modules_[i] = LoadLibraryA(kModules[i]);
      if (modules_[i]) {
        mute_[i] = reinterpret_cast<MuteFn>(GetProcAddress(modules_[i], "DebugSetMute"));
      }
      if (mute_[i]) mute_[i](1);
    }
  }
  // Undoes the constructor module by module: unmutes wherever muting happened, then drops the
  // added reference.
  ~DebugMute() {
    for (int i = 0; i < 2; ++i) {
      if (mute_[i]) mute_[i](0);
      if (modules_[i]) FreeLibrary(modules_[i]);
    }
  }
  DebugMute(const DebugMute&) = delete;
  DebugMute& operator=(const DebugMute&) = delete;

 private:
  using MuteFn = void (*)(BOOL);
  static constexpr const char* kModules[2] = {"d3d8.dll", "d3d8d.dll"};
  HMODULE modules_[2] = {};
  MuteFn mute_[2] = {};
};

// The fixed arguments of CheckDeviceFormat for one search. Only the candidate format changes,
// supplied by FindClosestFormat for each row.
struct DeviceQuery {
  IDirect3D8* d3d = nullptr;
  UINT adapter = 0;
  D3DDEVTYPE type = D3DDEVTYPE_HAL;
  D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
  DWORD usage = 0;
  D3DRESOURCETYPE resource = D3DRTYPE_TEXTURE;
};

// This is the FormatAvailableFn used for device searches. `context` must point at a DeviceQuery
// whose d3d is set.
bool DeviceOffers(void* context, D3DFORMAT format) {
  const DeviceQuery& q = *static_cast<const DeviceQuery*>(context);
  return SUCCEEDED(
      q.d3d->CheckDeviceFormat(q.adapter, q.type, q.adapterFormat, q.usage, q.resource, format));
}

// Gives the smallest power of two not below v: 300 gives 512, 512 stays 512, and 0 gives 1.
// Doubling stops at 2^31, so a v above that is returned unchanged.
UINT NextPowerOfTwo(UINT v) {
  UINT p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p < v ? v : p;
}

bool IsPowerOfTwo(UINT v) { return v && (v & (v - 1)) == 0; }

// The bit length of v, which equals the length of a full mip chain down to 1: 256 gives 9, 300
// also gives 9, and 0 gives 0.
UINT SignificantBits(UINT v) {
  UINT n = 0;
  while (v) ++n, v >>= 1;
  return n;
}

// The file mapped read-only for one creation call.
struct MappedFile {
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE mapping = nullptr;
  const void* view = nullptr;
  DWORD size = 0;

  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() { Close(); }

  // Each handle is stored before the next step runs. On any early return, including the size
  // refusal, the destructor's Close releases whatever was opened so far.
  HRESULT Open(LPCSTR name) {
    // Only a regular file of a sensible size is mapped; opening a FIFO would block, and a
    // device has no size to map.
    const zplatform::InputFileCheck check =
        zplatform::CheckInputFile(name, zplatform::kMaxImageFileBytes);
    if (check.fault != zplatform::InputFault::None) {
      NoteImageFault(ImageFault::File, "%s", zplatform::DescribeInputFault(check).c_str());
      return D3DXERR_INVALIDDATA;
    }
    file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       kFileFlagRandomAccess, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Unreadable();
    mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return Unreadable();
    view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) return Unreadable();
    DWORD high = 0;
    size = GetFileSize(file, &high);
    // The view covers the whole file; one of 4 GB or more cannot be described by the size.
    if (size == 0xFFFFFFFF || high != 0) return D3DXERR_INVALIDDATA;
    return S_OK;
  }

  // GetLastError is read before any other call, so it still holds the failing call's error.
  static HRESULT Unreadable() {
    NoteImageFault(ImageFault::File, "the file cannot be read (error %lu)",
                   static_cast<unsigned long>(GetLastError()));
    return D3DXERR_INVALIDDATA;
  }

  // Releases in the reverse order of Open and resets each member, so Close may run more than once.
  void Close() {
    if (view) UnmapViewOfFile(view);
    view = nullptr;
    if (mapping) CloseHandle(mapping);
    mapping = nullptr;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
  }
};

// The low 16 bits name the method and must lie between D3DX_FILTER_NONE and D3DX_FILTER_BOX. The
// bits above them are flags, and any value of 0x100000 or more is refused.
bool IsValidFilterValue(DWORD filter) {
  const DWORD method = filter & 0xFFFF;
  return method >= D3DX_FILTER_NONE && method <= D3DX_FILTER_BOX && filter < 0x100000;
}

// Converts one decoded level into texture level `level` through D3DXLoadSurfaceFromMemory. The
// image's box is the source rectangle, scaled to the whole surface with `filter`, and the colour
// key is applied. The surface reference is dropped whatever the result.
HRESULT LoadLevel(IDirect3DTexture8* texture, UINT level, const DecodedImage& image,
                  const PALETTEENTRY* sourcePalette, const PALETTEENTRY* destPalette, DWORD filter,
                  D3DCOLOR colorKey) {
  IDirect3DSurface8* surface = nullptr;
  HRESULT hr = texture->GetSurfaceLevel(level, &surface);
  if (FAILED(hr)) return hr;
  const RECT rect = {static_cast<LONG>(image.box.left), static_cast<LONG>(image.box.top),
                     static_cast<LONG>(image.box.right), static_cast<LONG>(image.box.bottom)};
  hr = D3DXLoadSurfaceFromMemory(surface, destPalette, nullptr, image.pixels, image.format,
                                 image.rowPitch, sourcePalette, &rect, filter, colorKey);
  surface->Release();
  return hr;
}

}  // namespace

// Without a device, every table row counts as available. With one, each CheckDeviceFormat uses the
// device's adapter, device type and current display format. If the caps or the display mode cannot
// be read, the result is D3DFMT_UNKNOWN.
D3DFORMAT FindDeviceFormat(IDirect3DDevice8* device, const PixelFormatInfo& wanted, DWORD usage,
                           D3DRESOURCETYPE type) {
  if (!device) return FindClosestFormat(wanted, nullptr, nullptr);
  DeviceQuery q;
  q.usage = usage;
  q.resource = type;
  D3DCAPS8 caps = {};
  D3DDISPLAYMODE mode = {};
  // GetDirect3D adds a reference, which is dropped after the search however it ends.
  if (FAILED(device->GetDirect3D(&q.d3d))) return D3DFMT_UNKNOWN;
  D3DFORMAT found = D3DFMT_UNKNOWN;
  if (SUCCEEDED(device->GetDeviceCaps(&caps)) && SUCCEEDED(device->GetDisplayMode(&mode))) {
    q.adapter = caps.AdapterOrdinal;
    q.type = caps.DeviceType;
    q.adapterFormat = mode.Format;
    // Debug output is muted only for the search, which probes rows the device may refuse.
    DebugMute mute;
    found = FindClosestFormat(wanted, DeviceOffers, &q);
  }
  q.d3d->Release();
  return found;
}

// Settles size, levels and format, reading D3DX_DEFAULT or a null pointer as "choose". Each
// non-null pointer receives its settled value only when D3D_OK is returned; early failures leave
// them untouched.
HRESULT CheckRequirements(IDirect3DDevice8* device, UINT* pWidth, UINT* pHeight, UINT* pLevels,
                          DWORD usage, D3DFORMAT* pFormat, D3DPOOL pool, D3DRESOURCETYPE type) {
  if (!device) return D3DERR_INVALIDCALL;
  if (usage == D3DX_DEFAULT) usage = 0;
  if ((usage & ~kAllowedUsage) || static_cast<UINT>(pool) > D3DPOOL_SCRATCH) {
    return D3DERR_INVALIDCALL;
  }
  // The scratch pool is settled without the device: the format is kept as given (A8R8G8B8 for
  // UNKNOWN), and no caps limit size or levels.
  const bool scratch = pool == D3DPOOL_SCRATCH;
  D3DFORMAT format = pFormat ? *pFormat : D3DFMT_UNKNOWN;
  if (!scratch) {
    // UNKNOWN becomes the empty row, which finds A8R8G8B8 when the device offers it. A known
    // format may come back as its closest offered substitute.
    format = FindDeviceFormat(device, FindPixelFormat(format), usage, type);
    if (format == D3DFMT_UNKNOWN) return D3DERR_NOTAVAILABLE;
  } else if (format == D3DFMT_UNKNOWN) {
    format = D3DFMT_A8R8G8B8;
  }

  UINT width = pWidth ? *pWidth : D3DX_DEFAULT;
  UINT height = pHeight ? *pHeight : D3DX_DEFAULT;
  // When one side is given, it is copied to the other; when neither is, the size is 256 x 256. A 0
  // becomes 1 just below.
  if (width == D3DX_DEFAULT && height == D3DX_DEFAULT) {
    width = height = 256;
  } else if (width == D3DX_DEFAULT) {
    width = height;
  } else if (height == D3DX_DEFAULT) {
    height = width;
  }
  width = std::max(width, 1u);
  height = std::max(height, 1u);

  D3DCAPS8 caps = {};
  if (!scratch) {
    HRESULT hr = device->GetDeviceCaps(&caps);
    if (FAILED(hr)) return hr;
    // A device reporting no limit (0) is not taken to mean textures of size 0.
    if (caps.MaxTextureWidth) width = std::min<UINT>(width, caps.MaxTextureWidth);
    if (caps.MaxTextureHeight) height = std::min<UINT>(height, caps.MaxTextureHeight);
    // Width is clamped against height first, then height against the clamped width: 1024 x 16 with
    // ratio 8 becomes 128 x 16. The 64-bit products keep height * aspect from overflowing.
    const uint64_t aspect =
        (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : caps.MaxTextureAspectRatio;
    if (aspect) {
      width = static_cast<UINT>(std::min<uint64_t>(width, height * aspect));
      height = static_cast<UINT>(std::min<uint64_t>(height, width * aspect));
    }
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
      // Sizes are rounded up, not down: 300 x 200 becomes 512 x 256.
      width = NextPowerOfTwo(width);
      height = NextPowerOfTwo(height);
    }
  }
  if (IsDxtFormat(format)) {
    // DXT sizes become whole 4 x 4 blocks: 10 becomes 12, and 1 becomes 4.
    width = std::max(4u, (width + 3) & ~3u);
    height = std::max(4u, (height + 3) & ~3u);
  }

  // The full chain length comes from the longer side: 512 x 256 gives 10 levels.
  const UINT full = SignificantBits(std::max(width, height));
  UINT levels = pLevels ? *pLevels : D3DX_DEFAULT;
  // caps stays zeroed for scratch, but scratch is excluded first, so the scratch pool keeps the
  // levels it asks for.
  const bool single = !scratch && (!(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) ||
                                   ((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) &&
                                    (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))));
  if (single) {
    levels = 1;
  } else if (levels == 0 || levels > full) {
    levels = full;
  }

  if (pWidth) *pWidth = width;
  if (pHeight) *pHeight = height;
  if (pLevels) *pLevels = levels;
  if (pFormat) *pFormat = format;
  return D3D_OK;
}

extern "C" HRESULT D3DXCheckTextureRequirements(IDirect3DDevice8* pDevice, UINT* pWidth,
                                                UINT* pHeight, UINT* pNumMipLevels, DWORD Usage,
                                                D3DFORMAT* pFormat, D3DPOOL Pool) {
  return CheckRequirements(pDevice, pWidth, pHeight, pNumMipLevels, Usage, pFormat, Pool,
                           D3DRTYPE_TEXTURE);
}

extern "C" HRESULT D3DXCreateTexture(IDirect3DDevice8* pDevice, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                     IDirect3DTexture8** ppTexture) {
  if (!pDevice || !ppTexture) return D3DERR_INVALIDCALL;
  HRESULT hr = CheckRequirements(pDevice, &Width, &Height, &MipLevels, Usage, &Format, Pool,
                                 D3DRTYPE_TEXTURE);
  if (FAILED(hr)) return hr;
  // CheckRequirements took Usage by value, so D3DX_DEFAULT has to be turned into 0 here again
  // before the device sees it.
  if (Usage == D3DX_DEFAULT) Usage = 0;
  return pDevice->CreateTexture(Width, Height, MipLevels, Usage, Format, Pool, ppTexture);
}

namespace {

// What creation settles from the image and the arguments before a texture exists.
struct Plan {
  UINT width, height, levels;
  DWORD usage, filter, mipFilter;
  D3DFORMAT format;
  D3DCOLOR colorKey;
  bool generate;  // lower levels made by filtering the last stored one
  // Used as the source palette when levels are loaded and filtered, and copied to the caller's
  // palette at the end.
  PALETTEENTRY palette[256];
};

// Writes generate and the palette before CheckRequirements runs, and the remaining fields only
// once it succeeds. A 0 or default size takes the image's own size.
HRESULT MakePlan(IDirect3DDevice8* device, const DecodedImage& image, UINT width, UINT height,
                 UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                 DWORD mipFilter, D3DCOLOR colorKey, bool paletteOut, Plan* plan) {
  if (width == 0 || width == D3DX_DEFAULT) width = image.width;
  if (height == 0 || height == D3DX_DEFAULT) height = image.height;
  if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER;
  if (mipFilter == D3DX_DEFAULT) mipFilter = D3DX_FILTER_BOX;
  // The mip filter is checked where it is used, by the filtering of generated levels: it is
  // ignored when the levels are loaded with the filter, or when there is only one level.
  if (!IsValidFilterValue(filter)) return D3DERR_INVALIDCALL;
  // Lower levels are generated by D3DXFilterTexture when the load filter is NONE or the mip filter
  // is POINT or BOX. Otherwise each level beyond the file's stored ones is loaded from the last
  // stored level with the load filter.
  plan->generate = (filter & 0xFF) == D3DX_FILTER_NONE || (mipFilter & 0xFF) == D3DX_FILTER_POINT ||
                   (mipFilter & 0xFF) == D3DX_FILTER_BOX;

  if (format == D3DFMT_UNKNOWN) {
    format = image.format;
    const PixelFormatInfo& row = FindPixelFormat(format);
    // Only colour, palette and luminance formats without alpha get a keyed format. Example: R5G6B5
    // with a = 1 finds A8R8G8B8 at 7 + 3 + 2 + 3 = 15. A1R5G5B5 costs 65536 for the bit of G it
    // narrows, and A2B10G10R10 also scores 15 but is a later row with the same bits.
    if (colorKey != 0 && row.formatClass <= kClassLuminance && row.a == 0) {
      // The key needs somewhere to put transparency: the closest format with one alpha bit.
      PixelFormatInfo keyed = row;
      keyed.format = D3DFMT_UNKNOWN;
      keyed.a = 1;
      // The search runs over the table alone; the device's own offer is applied later by
      // CheckRequirements.
      const D3DFORMAT found = FindDeviceFormat(nullptr, keyed, 0, D3DRTYPE_TEXTURE);
      if (found != D3DFMT_UNKNOWN) format = found;
    }
    // Wide 16-bit decoded formats become their 8-bit counterparts, and outside the scratch pool a
    // 24-bit result becomes X8R8G8B8.
    format = ExternalPixelFormat(format);
    if (pool != D3DPOOL_SCRATCH && format == D3DFMT_R8G8B8) format = D3DFMT_X8R8G8B8;
  }

  PALETTEENTRY* palette = plan->palette;
  if (image.palette) {
    // The image's palette is copied, so keying edits never reach the decoded image.
    std::memcpy(palette, image.palette, sizeof plan->palette);
    if (colorKey != 0) {
      for (PALETTEENTRY* e = palette; e != palette + 256; ++e) {
        // An entry matches when its R, G and B equal the key's and its peFlags equals the key's
        // top byte. Matching entries become all zero, and the key is then cleared so the loader
        // does not apply it a second time.
        if (e->peRed == ((colorKey >> 16) & 0xFF) && e->peGreen == ((colorKey >> 8) & 0xFF) &&
            e->peBlue == (colorKey & 0xFF) && e->peFlags == (colorKey >> 24)) {
          *e = PALETTEENTRY{0, 0, 0, 0};
        }
      }
      colorKey = 0;
    }
  } else {
    // Without an image palette every byte is 0xFF, so each entry has peFlags 255 and counts as
    // opaque below.
    std::memset(palette, 0xFF, sizeof plan->palette);
  }
  // With no caller palette to return, palette formats are stored as ARGB, even when the format was
  // given explicitly. P8 keeps alpha only when some entry's peFlags is not 255.
  if (!paletteOut) {
    if (format == D3DFMT_A8P8) {
      format = D3DFMT_A8R8G8B8;
    } else if (format == D3DFMT_P8) {
      const bool translucent = std::any_of(palette, palette + 256,
                                           [](const PALETTEENTRY& e) { return e.peFlags != 255; });
      format = translucent ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }
  }

  // The device may still replace the chosen format with its closest offered one, and the caps may
  // clamp the size and levels.
  HRESULT hr =
      CheckRequirements(device, &width, &height, &levels, usage, &format, pool, D3DRTYPE_TEXTURE);
  if (FAILED(hr)) return hr;
  if (usage == D3DX_DEFAULT) usage = 0;
  plan->width = width;
  plan->height = height;
  plan->levels = levels;
  plan->usage = usage;
  plan->filter = filter;
  plan->mipFilter = mipFilter;
  plan->format = format;
  plan->colorKey = colorKey;
  return S_OK;
}

// The common case of a JPEG or PNG file becoming a lockable texture of its own size and
// format: once the decoder knows the image's format and size it is offered the texture's top
// level, locked, and decodes straight into it instead of into a buffer that would be copied
// there byte for byte. Whatever does not fit is declined and goes the general way.
struct InPlace {
  // The fields from device to paletteOut mirror the creation call's arguments, so OfferTopLevel
  // can build the same Plan before the texture exists.
  IDirect3DDevice8* device;
  UINT width, height, levels;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
  DWORD filter, mipFilter;
  bool paletteOut;
  Plan* plan;
  IDirect3DTexture8* texture = nullptr;
  IDirect3DSurface8* surface = nullptr;  // level 0, locked while the decode runs
  BYTE* rows = nullptr;

  // Unlocks the level; true when the decoded image is this texture's top level.
  bool Finish(const DecodedImage& image) {
    if (surface) surface->UnlockRect();
    Release(surface);
    return texture && image.pixels == rows;
  }
};

// The DecodeTarget callback. It returns the locked top level's rows and writes its pitch, or
// returns null to decline, in which case the decoder uses its own buffer.
BYTE* OfferTopLevel(void* context, D3DFORMAT format, UINT width, UINT height, UINT rowBytes,
                    UINT* pitch) {
  InPlace& c = *static_cast<InPlace*>(context);
  // One offer per creation; a palette image needs its palette to settle the format.
  if (c.texture || format == D3DFMT_P8) return nullptr;
  // A header-only image lets MakePlan settle the plan the way the general path would. The colour
  // key is 0 because no target is given when a key is set.
  DecodedImage header;
  header.format = format;
  header.width = width;
  header.height = height;
  header.depth = 1;
  Plan& plan = *c.plan;
  // Declines unless the plan keeps the decoded format and size, needs no stored lower levels (one
  // level, or generated ones) and is not dynamic. The plan written here is computed again by the
  // general path whenever the offer is declined or goes unused.
  if (FAILED(MakePlan(c.device, header, c.width, c.height, c.levels, c.usage, c.format, c.pool,
                      c.filter, c.mipFilter, 0, c.paletteOut, &plan)) ||
      plan.format != format || plan.width != width || plan.height != height ||
      (plan.levels > 1 && !plan.generate) || (plan.usage & D3DUSAGE_DYNAMIC)) {
    return nullptr;
  }
  if (FAILED(c.device->CreateTexture(plan.width, plan.height, plan.levels, plan.usage, plan.format,
                                     c.pool, &c.texture))) {
    c.texture = nullptr;
    return nullptr;
  }
  D3DLOCKED_RECT locked = {};
  if (FAILED(c.texture->GetSurfaceLevel(0, &c.surface))) {
    c.surface = nullptr;
  } else if (FAILED(c.surface->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK))) {
    Release(c.surface);
  }
  // The decoder writes rowBytes per row at the returned pitch, so a pitch that is not positive or
  // is smaller than rowBytes is refused. Finish with an empty image then unlocks and drops the
  // surface, and the texture is released.
  if (!c.surface || locked.Pitch <= 0 || static_cast<UINT>(locked.Pitch) < rowBytes) {
    c.Finish(DecodedImage());
    Release(c.texture);
    return nullptr;
  }
  c.rows = static_cast<BYTE*>(locked.pBits);
  *pitch = static_cast<UINT>(locked.Pitch);
  return c.rows;
}

}  // namespace

// Clears the thread's image fault first, so the first reason noted during this call is the one
// kept.
extern "C" HRESULT D3DXCreateTextureFromFileInMemoryEx(
    IDirect3DDevice8* pDevice, LPCVOID pSrcData, UINT SrcDataSize, UINT Width, UINT Height,
    UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
    D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
    IDirect3DTexture8** ppTexture) {
  ClearImageFault();
  if (!pDevice || !pSrcData || !ppTexture || SrcDataSize == 0) return D3DERR_INVALIDCALL;

  Plan plan;
  InPlace inPlace = {pDevice, Width,  Height,    MipLevels,           Usage, Format,
                     Pool,    Filter, MipFilter, pPalette != nullptr, &plan};
  const DecodeTarget target = {OfferTopLevel, &inPlace};
  DecodedImage image;
  // Default-pool levels cannot be locked, and a colour key changes the pixels on the way.
  if (Pool != D3DPOOL_DEFAULT && ColorKey == 0) image.target = &target;
  D3DXIMAGE_INFO info = {};
  const HRESULT decoded = DecodeImage(&image, pSrcData, SrcDataSize, &info, true);
  // Finish runs before the outcome is read, so the level is unlocked on every path.
  if (inPlace.Finish(image)) {
    HRESULT hr = S_OK;
    // Lower levels come from level 0 with the mip filter. OfferTopLevel refused any plan with
    // several levels unless those levels are generated.
    if (inPlace.texture->GetLevelCount() > 1) {
      hr = D3DXFilterTexture(inPlace.texture, plan.palette, 0, plan.mipFilter);
    }
    if (FAILED(hr)) {
      Release(inPlace.texture);
      return hr;
    }
    if (pSrcInfo) *pSrcInfo = info;
    if (pPalette) std::memcpy(pPalette, plan.palette, sizeof plan.palette);
    *ppTexture = inPlace.texture;
    return D3D_OK;
  }
  // Offered but not used (another decoder took the file in the end): the general way.
  Release(inPlace.texture);
  // Any decode failure is reported as D3DXERR_INVALIDDATA, while the reason stays in the thread's
  // image fault.
  if (FAILED(decoded)) return D3DXERR_INVALIDDATA;
  // Collects the file's stored levels in order, top first, by following the nextLevel chain.
  std::vector<const DecodedImage*> fileLevels;
  for (const DecodedImage* level = &image; level; level = level->nextLevel) {
    fileLevels.push_back(level);
  }
  const UINT fileLevelCount = static_cast<UINT>(fileLevels.size());

  HRESULT hr = MakePlan(pDevice, image, Width, Height, MipLevels, Usage, Format, Pool, Filter,
                        MipFilter, ColorKey, pPalette != nullptr, &plan);
  if (FAILED(hr)) return hr;
  // Default-pool textures are not filled directly. A system-memory texture with the same size,
  // levels and format is filled instead, then copied over with UpdateTexture.
  const bool staged = Pool == D3DPOOL_DEFAULT && !(Usage & D3DUSAGE_DYNAMIC);

  IDirect3DTexture8* texture = nullptr;
  IDirect3DTexture8* staging = nullptr;
  hr = pDevice->CreateTexture(plan.width, plan.height, plan.levels, plan.usage, plan.format, Pool,
                              &texture);
  if (FAILED(hr)) return hr;
  if (staged) {
    hr = pDevice->CreateTexture(plan.width, plan.height, plan.levels, 0, plan.format,
                                D3DPOOL_SYSTEMMEM, &staging);
  }
  IDirect3DTexture8* fill = staging ? staging : texture;
  // A failed staging creation leaves levels at 0, so no loop runs and the texture is released
  // below with that error.
  const UINT levels = SUCCEEDED(hr) ? fill->GetLevelCount() : 0;
  // File levels beyond the texture's count are ignored. Texture levels beyond the file's count are
  // handled by the branches below.
  const UINT direct = std::min(levels, fileLevelCount);
  for (UINT i = 0; i < direct && SUCCEEDED(hr); ++i) {
    hr = LoadLevel(fill, i, *fileLevels[i], plan.palette, pPalette, plan.filter, plan.colorKey);
  }
  if (!plan.generate) {
    // Without generation, each remaining level is loaded from the last file level, scaled by the
    // load filter. A one-level file in a 9-level texture is therefore loaded 9 times.
    for (UINT i = direct; i < levels && SUCCEEDED(hr); ++i) {
      hr = LoadLevel(fill, i, *fileLevels.back(), plan.palette, pPalette, plan.filter,
                     plan.colorKey);
    }
  } else if (SUCCEEDED(hr) && fileLevelCount < levels) {
    // Generated levels are filtered down from the last file level: with 1 file level and 9 texture
    // levels, levels 1 to 8 come from level 0.
    hr = D3DXFilterTexture(fill, plan.palette, fileLevelCount - 1, plan.mipFilter);
  }
  // The staging copy is sent only when everything before it succeeded, and it is released either
  // way.
  if (SUCCEEDED(hr) && staging) hr = pDevice->UpdateTexture(staging, texture);
  Release(staging);
  if (FAILED(hr)) {
    Release(texture);
    return hr;
  }
  if (pSrcInfo) *pSrcInfo = info;
  if (pPalette) std::memcpy(pPalette, plan.palette, sizeof plan.palette);
  *ppTexture = texture;
  return D3D_OK;
}

// The file stays mapped while the memory entry builds the texture. It is unmapped when `file` goes
// out of scope after that call returns, and by then the pixels are already in the texture.
extern "C" HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile,
                                                UINT Width, UINT Height, UINT MipLevels,
                                                DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                                D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                                IDirect3DTexture8** ppTexture) {
  ClearImageFault();
  if (!pSrcFile) return D3DERR_INVALIDCALL;
  MappedFile file;
  HRESULT hr = file.Open(pSrcFile);
  // A failed open has already noted a file fault, which the memory entry never gets to clear.
  if (FAILED(hr)) return hr;
  return D3DXCreateTextureFromFileInMemoryEx(pDevice, file.view, file.size, Width, Height,
                                             MipLevels, Usage, Format, Pool, Filter, MipFilter,
                                             ColorKey, pSrcInfo, pPalette, ppTexture);
}

extern "C" HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile,
                                              IDirect3DTexture8** ppTexture) {
  // Defaults: size and format from the image, the full chain, usage 0, the managed pool, default
  // filters, no colour key, and no info or palette returned.
  return D3DXCreateTextureFromFileExA(pDevice, pSrcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                      0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                      D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}

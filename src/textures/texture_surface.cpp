// Surface loading: locks the surfaces concerned (through a temporary image surface for
// default-pool texture levels, which cannot be locked), describes them and runs the blit.
#include <cstring>

#include "textures/blit.h"
#include "textures/d3dx8tex.h"
#include "textures/texture_internal.h"

namespace ztex {

namespace {

// Releases a held COM reference and nulls the pointer, so calling it again on the same pointer, or
// on a null one, does nothing.
template <typename T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// A surface held locked for one transfer.
struct SurfaceAccess {
  IDirect3DSurface8* surface = nullptr;  // not owned
  // Owned image surface; it is set only for default-pool, non-dynamic texture levels and holds the
  // pixels while they are locked.
  IDirect3DSurface8* temporary = nullptr;
  // Holds a reference from GetDevice, taken only on the temporary path; Release skips it when it
  // is null.
  IDirect3DDevice8* device = nullptr;
  D3DSURFACE_DESC desc = {};
  D3DLOCKED_RECT locked = {};
  bool isLocked = false;
  // True only for a destination written through a temporary; the destructor then copies the
  // temporary onto the real surface.
  bool copyBack = false;

  SurfaceAccess() = default;
  SurfaceAccess(const SurfaceAccess&) = delete;
  SurfaceAccess& operator=(const SurfaceAccess&) = delete;
  // Unlocking comes before the copy, so CopyRects reads the temporary only after the written
  // pixels are in place. After a failed Access, isLocked and copyBack are still false, so only the
  // references are dropped.
  ~SurfaceAccess() {
    IDirect3DSurface8* target = temporary ? temporary : surface;
    if (isLocked) target->UnlockRect();
    if (copyBack) device->CopyRects(temporary, nullptr, 0, surface, nullptr);
    Release(temporary);
    Release(device);
  }
};

// Empty rectangles, where left equals right or top equals bottom, pass. The casts are safe because
// left and top are checked to be non-negative before right and bottom are compared.
bool RectInside(const RECT& r, UINT width, UINT height) {
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
         static_cast<UINT>(r.right) <= width && static_cast<UINT>(r.bottom) <= height;
}

bool IsWhole(const RECT& r, const D3DSURFACE_DESC& d) {
  return r.left == 0 && r.top == 0 && static_cast<UINT>(r.right) == d.Width &&
         static_cast<UINT>(r.bottom) == d.Height;
}

// Which texture a surface is a level of, if any (one reference, released by the caller).
IDirect3DTexture8* ContainerTexture(IDirect3DSurface8* surface) {
  void* container = nullptr;
  if (FAILED(surface->GetContainer(IID_IDirect3DTexture8, &container))) return nullptr;
  return static_cast<IDirect3DTexture8*>(container);
}

// Locks the whole surface, or its temporary, and puts in region the rectangle to transfer. A null
// rect means the full surface. For example, with a 64x32 surface the region is {0,0,64,32}.
HRESULT Access(IDirect3DSurface8* surface, const RECT* rect, bool source, SurfaceAccess* out,
               RECT* region) {
  out->surface = surface;
  HRESULT hr = surface->GetDesc(&out->desc);
  if (FAILED(hr)) return hr;
  const D3DSURFACE_DESC& d = out->desc;
  *region = rect ? *rect : RECT{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
  if (!RectInside(*region, d.Width, d.Height)) return D3DERR_INVALIDCALL;
  const bool whole = IsWhole(*region, d);
  IDirect3DTexture8* texture = ContainerTexture(surface);
  const bool dynamic = (d.Usage & D3DUSAGE_DYNAMIC) != 0;
  const bool onlyLevel = texture && texture->GetLevelCount() == 1;
  const bool viaTemporary = d.Pool == D3DPOOL_DEFAULT && texture && !dynamic;
  if (texture) texture->Release();
  // Read-only is added only for a source.
  DWORD flags = D3DLOCK_NOSYSLOCK | (source ? D3DLOCK_READONLY : 0);
  // Discard drops the old contents, so it is used only when a write covers the whole of the single
  // level of a dynamic texture.
  if (!source && dynamic && whole && onlyLevel) flags |= D3DLOCK_DISCARD;
  IDirect3DSurface8* target = surface;
  if (viaTemporary) {
    hr = surface->GetDevice(&out->device);
    if (FAILED(hr)) return hr;
    UINT w = d.Width, h = d.Height;
    // Compressed surfaces are rounded up to whole 4x4 blocks, so 5x3 becomes 8x4. The origin stays
    // at top-left, so region coordinates still match.
    if (IsDxtFormat(d.Format)) w = (w + 3) & ~3u, h = (h + 3) & ~3u;
    hr = out->device->CreateImageSurface(w, h, d.Format, &out->temporary);
    if (FAILED(hr)) return hr;
    // A source needs its pixels; a destination only where the transfer leaves some unwritten.
    if (source || !whole) {
      hr = out->device->CopyRects(surface, nullptr, 0, out->temporary, nullptr);
      if (FAILED(hr)) return hr;
    }
    target = out->temporary;
  }
  // A null rect locks the whole surface. Describe passes the region's coordinates relative to this
  // base.
  hr = target->LockRect(&out->locked, nullptr, flags);
  if (FAILED(hr)) return hr;
  out->isLocked = true;
  out->copyBack = viaTemporary && !source;
  return S_OK;
}

PixelRegion Describe(const SurfaceAccess& a, const RECT& r, const PALETTEENTRY* palette) {
  PixelRegion region;
  region.format = a.desc.Format;
  region.memory = a.locked.pBits;
  region.rowPitch = static_cast<UINT>(a.locked.Pitch);
  region.left = static_cast<UINT>(r.left);
  region.top = static_cast<UINT>(r.top);
  region.right = static_cast<UINT>(r.right);
  region.bottom = static_cast<UINT>(r.bottom);
  region.palette = palette;
  return region;
}

DWORD ResolveFilter(DWORD filter) {
  return filter == D3DX_DEFAULT ? (D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER) : filter;
}

}  // namespace

}  // namespace ztex

using namespace ztex;

// Loads raw memory into a surface. The source rectangle is required, and only its shape is
// checked, because the extent of the memory is not known here.
extern "C" HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* pDestSurface,
                                             const PALETTEENTRY* pDestPalette,
                                             const RECT* pDestRect, LPCVOID pSrcMemory,
                                             D3DFORMAT SrcFormat, UINT SrcPitch,
                                             const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect,
                                             DWORD Filter, D3DCOLOR ColorKey) {
  if (!pDestSurface || !pSrcMemory || !pSrcRect) return D3DERR_INVALIDCALL;
  const RECT& s = *pSrcRect;
  if (s.left < 0 || s.top < 0 || s.left > s.right || s.top > s.bottom) return D3DERR_INVALIDCALL;
  Filter = ResolveFilter(Filter);
  if (!IsValidFilter(Filter)) return D3DERR_INVALIDCALL;
  SurfaceAccess dest;
  RECT destRect;
  // The destination is locked before the source is described; on failure the SurfaceAccess
  // destructor ends whatever was started.
  HRESULT hr = Access(pDestSurface, pDestRect, false, &dest, &destRect);
  if (FAILED(hr)) return hr;
  PixelRegion source;
  source.format = SrcFormat;
  source.memory = const_cast<void*>(pSrcMemory);
  source.rowPitch = SrcPitch;
  source.left = static_cast<UINT>(s.left);
  source.top = static_cast<UINT>(s.top);
  source.right = static_cast<UINT>(s.right);
  source.bottom = static_cast<UINT>(s.bottom);
  source.palette = pSrcPalette;
  source.colorKey = ColorKey;
  return Blit(Describe(dest, destRect, pDestPalette), source, Filter);
}

extern "C" HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* pDestSurface,
                                              const PALETTEENTRY* pDestPalette,
                                              const RECT* pDestRect, IDirect3DSurface8* pSrcSurface,
                                              const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect,
                                              DWORD Filter, D3DCOLOR ColorKey) {
  if (!pDestSurface || !pSrcSurface) return D3DERR_INVALIDCALL;
  Filter = ResolveFilter(Filter);
  if (!IsValidFilter(Filter)) return D3DERR_INVALIDCALL;
  SurfaceAccess source;
  RECT sourceRect;
  // The source is locked first and so is destroyed last. The destination is then unlocked and
  // copied back while the source lock still holds.
  HRESULT hr = Access(pSrcSurface, pSrcRect, true, &source, &sourceRect);
  if (FAILED(hr)) return hr;
  SurfaceAccess dest;
  RECT destRect;
  hr = Access(pDestSurface, pDestRect, false, &dest, &destRect);
  if (FAILED(hr)) return hr;
  PixelRegion src = Describe(source, sourceRect, pSrcPalette);
  src.colorKey = ColorKey;
  return Blit(Describe(dest, destRect, pDestPalette), src, Filter);
}

extern "C" HRESULT D3DXFilterTexture(IDirect3DBaseTexture8* pBaseTexture,
                                     const PALETTEENTRY* pPalette, UINT SrcLevel, DWORD Filter) {
  if (!pBaseTexture || pBaseTexture->GetType() != D3DRTYPE_TEXTURE) return D3DERR_INVALIDCALL;
  IDirect3DTexture8* texture = static_cast<IDirect3DTexture8*>(pBaseTexture);
  const UINT levels = texture->GetLevelCount();
  // The default is box for power-of-two top levels such as 256x128, and triangle with dither
  // otherwise, for example 100x64.
  if (Filter == D3DX_DEFAULT) {
    D3DSURFACE_DESC top;
    HRESULT hr = texture->GetLevelDesc(0, &top);
    if (FAILED(hr)) return hr;
    const bool pow2 = (top.Width & (top.Width - 1)) == 0 && (top.Height & (top.Height - 1)) == 0;
    Filter = pow2 ? D3DX_FILTER_BOX : (D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER);
  }
  if (SrcLevel == D3DX_DEFAULT) SrcLevel = 0;
  if (SrcLevel >= levels) return D3DERR_INVALIDCALL;
  // The low word holds the filter method; flags such as dither sit above it.
  const DWORD method = Filter & 0xFFFF;
  // Point and box build each level from the one just made: from levels 0 to 3 that is 0→1, 1→2,
  // 2→3. Other filters read the source level each time: 0→1, 0→2, 0→3.
  const bool chained = method == D3DX_FILTER_POINT || method == D3DX_FILTER_BOX;
  IDirect3DSurface8* source = nullptr;
  HRESULT hr = texture->GetSurfaceLevel(SrcLevel, &source);
  if (FAILED(hr)) return hr;
  for (UINT level = SrcLevel + 1; level < levels && SUCCEEDED(hr); ++level) {
    IDirect3DSurface8* dest = nullptr;
    hr = texture->GetSurfaceLevel(level, &dest);
    if (FAILED(hr)) break;
    // A failure ends the loop through the loop condition after dest is released.
    hr = D3DXLoadSurfaceFromSurface(dest, pPalette, nullptr, source, pPalette, nullptr, Filter, 0);
    if (chained) {
      // After the swap, dest holds the previous source, so the Release below drops that one, and
      // source moves on to the new level.
      std::swap(source, dest);
    }
    dest->Release();
  }
  // Releases whichever level is the last source: SrcLevel, or the last one filled when the levels
  // are chained.
  source->Release();
  return hr;
}

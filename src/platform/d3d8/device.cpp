// The device of the Direct3D 8 stand-in, its front: creation, present, resources, clears
// and copies, draws, the fixed-function state and state blocks. The back-end chosen at
// creation does the drawing.
#include "platform/d3d8/device.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d8/vertex_layout.h"
#include "platform/win32/window_internal.h"

namespace zd3d8 {
namespace {

// Implements the front of the Direct3D 8 device: each call's arguments are checked here and the
// state is kept here, while clears, draws, flushes and presents go to `backend_`, which the
// constructor creates once the back buffer, optional depth buffer and default state exist. Set
// calls write through Target() and mark the recording block's mask while a block is open, but Get
// calls always read `state_`. State blocks live in `blocks_`, and a block's token is its index
// plus one. Before the CPU reads or writes a surface's bits, the back-end is flushed (render
// surfaces) or warned (texture writes), so queued work and CPU copies never overlap. Draws turn a
// primitive count into a vertex count and check that it fits the readable bytes before a DrawCall
// is built.
bool IsPow2(UINT v) { return v && !(v & (v - 1)); }

// Counts the mip levels down to 1 x 1 by halving the larger side: for 256 x 64, m runs 256, 128,
// …, 2, which is eight steps, so there are 9 levels. For 5 x 3 the sides go 5, 2, 1, giving 3.
UINT FullChain(UINT w, UINT h) {
  UINT n = 1;
  for (UINT m = std::max(w, h); m > 1; m >>= 1) ++n;
  return n;
}

}  // namespace

Device::Device(Direct3D* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
               const D3DPRESENT_PARAMETERS& present, HWND window, MakeBackendFn makeBackend)
    : d3d_(d3d), creation_(creation), present_(present), window_(window) {
  // Balanced by the Release at the end of the destructor, so the Direct3D object outlives every
  // device made from it.
  d3d_->AddRef();
  // The formats are dereferenced without a check, so the caller must pass formats that FindFormat
  // knows.
  backBuffer_ = std::make_unique<Surface>(
      Owner(), nullptr, SurfaceKind::BackBuffer, *FindFormat(present.BackBufferFormat),
      present.BackBufferWidth, present.BackBufferHeight, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
  if (present.EnableAutoDepthStencil)
    depthBuffer_ = std::make_unique<Surface>(
        Owner(), nullptr, SurfaceKind::DepthBuffer, *FindFormat(present.AutoDepthStencilFormat),
        present.BackBufferWidth, present.BackBufferHeight, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT);
  SetDefaultState(state_, depthBuffer_ != nullptr, present.BackBufferWidth,
                  present.BackBufferHeight);
  // Made last: the back-end is given the two buffers, which must already exist, and the device's
  // profile.
  backend_ = makeBackend({backBuffer_.get(), depthBuffer_.get()}, profile());
}

Device::~Device() {
  // Flushed first, so queued work finishes writing the buffers and textures before any reference
  // is dropped.
  backend_->Flush();
  // The live state, every block not deleted and an open recording each hold AddRef'd textures and
  // a stream, and each set is released once.
  ReleaseReferences(state_);
  for (auto& b : blocks_)
    if (b) ReleaseReferences(b->values);
  if (recording_) ReleaseReferences(recording_->values);
  // Each resource still registered with the device is passed to Orphan before the Direct3D object
  // is released.
  for (Texture* t : textures_) t->Orphan();
  for (VertexBuffer* vb : buffers_) vb->Orphan();
  for (Surface* s : images_) s->Orphan();
  d3d_->Release();
}

HRESULT Device::GetDirect3D(IDirect3D8** ppD3D8) {
  if (!ppD3D8) return D3DERR_INVALIDCALL;
  d3d_->AddRef();
  *ppD3D8 = d3d_;
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* pCaps) {
  return d3d_->GetDeviceCaps(creation_.AdapterOrdinal, creation_.DeviceType, pCaps);
}

// With no display, the refresh rate stays 0. The format is reported as X8R8G8B8 in both cases.
HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* pMode) {
  if (!pMode) return D3DERR_INVALIDCALL;
  int w = 0, h = 0, hz = 0;
  // A memory device has no display: it reports its own back buffer as the mode.
  if (zplatform::DisplayAvailable()) {
    zplatform::DisplayMode(&w, &h, &hz);
  } else {
    w = int(present_.BackBufferWidth);
    h = int(present_.BackBufferHeight);
  }
  *pMode = {UINT(w), UINT(h), UINT(hz), D3DFMT_X8R8G8B8};
  return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) {
  if (!pParameters) return D3DERR_INVALIDCALL;
  *pParameters = creation_;
  return D3D_OK;
}

HRESULT Device::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                        const void* pDirtyRegion) {
  // The override window wins over the creation window. The source and destination rectangles and
  // the dirty region are not read.
  HWND window = hDestWindowOverride ? hDestWindowOverride : window_;
  // A window that is not live is passed as null, so the back-end finishes its work but shows
  // nothing, and the call still succeeds.
  backend_->Present(window && zplatform::IsLiveWindow(window) ? window : nullptr);
  return D3D_OK;
}

void Device::BeforeLock(Surface& s, DWORD flags) {
  // Back or depth buffer: a flush makes the locked bits hold every queued draw. A texture level
  // locked for writing gets the hook instead. Read-only texture locks and image surfaces need
  // neither.
  if (IsRenderSurface(&s))
    backend_->Flush();
  else if (s.texture() && !(flags & D3DLOCK_READONLY))
    backend_->BeforeLevelLock(s, flags);
}

HRESULT Device::GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE Type,
                              IDirect3DSurface8** ppBackBuffer) {
  // There is one mono back buffer, so only index 0 exists. The AddRef gives the caller a reference
  // to release.
  if (BackBuffer != 0 || Type != D3DBACKBUFFER_TYPE_MONO || !ppBackBuffer)
    return D3DERR_INVALIDCALL;
  backBuffer_->AddRef();
  *ppBackBuffer = backBuffer_.get();
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** ppRenderTarget) {
  // No other render target can be set, so the back buffer is always the render target.
  return GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, ppRenderTarget);
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) {
  if (!ppZStencilSurface) return D3DERR_INVALIDCALL;
  if (!depthBuffer_) return D3DERR_NOTFOUND;
  depthBuffer_->AddRef();
  *ppZStencilSurface = depthBuffer_.get();
  return D3D_OK;
}

// ---- Resources ----------------------------------------------------------------------------

HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                              D3DPOOL Pool, IDirect3DTexture8** ppTexture) {
  if (!ppTexture || Width == 0 || Height == 0) return D3DERR_INVALIDCALL;
  // Pools beyond SCRATCH are out of the enum's range.
  if (Pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  const PixelFormatInfo* info = FindFormat(Format);
  if (!info || info->cls == FormatClass::Depth) return D3DERR_INVALIDCALL;
  const D3DCAPS8& caps = profile().caps;
  // Dynamic textures need the capability bit and cannot be managed.
  if ((Usage & D3DUSAGE_DYNAMIC) &&
      (!(caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) || Pool == D3DPOOL_MANAGED))
    return D3DERR_INVALIDCALL;
  if ((Usage & D3DUSAGE_RENDERTARGET) && Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  // The full chain is computed before the caps, which may cut it to a single level when mipmaps
  // are unsupported.
  UINT full = FullChain(Width, Height);
  // The 16384 limit here matches CreateImageSurface, so scratch sizes are bounded even though the
  // device caps are skipped.
  if (Pool == D3DPOOL_SCRATCH) {
    // Scratch textures are plain memory: any stored format, no device limits.
    if (Width > 16384 || Height > 16384) return D3DERR_INVALIDCALL;
  } else {
    if (!TextureFormatAllowed(profile(), Format, Usage)) return D3DERR_INVALIDCALL;
    if (Width > caps.MaxTextureWidth || Height > caps.MaxTextureHeight) return D3DERR_INVALIDCALL;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && Width != Height)
      return D3DERR_INVALIDCALL;
    // Integer division truncates: 256 x 64 gives 4, and so does 257 x 64, so both pass a limit of
    // 4. A zero limit means no limit.
    if (caps.MaxTextureAspectRatio &&
        std::max(Width, Height) / std::min(Width, Height) > caps.MaxTextureAspectRatio)
      return D3DERR_INVALIDCALL;
    bool pow2 = IsPow2(Width) && IsPow2(Height);
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !pow2) {
      // A non-power-of-two size is allowed only under the conditional cap, and then only with
      // exactly one level.
      bool conditional = caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
      if (!conditional || Levels != 1) return D3DERR_INVALIDCALL;
    }
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)) full = 1;
  }
  // Zero levels asks for the whole chain, for example 9 for 256 x 64. An explicit count above the
  // chain is refused.
  if (Levels == 0) Levels = full;
  if (Levels > full) return D3DERR_INVALIDCALL;
  if (SurfaceBytes(*info, Width, Height) == 0) return D3DERR_INVALIDCALL;
  try {
    *ppTexture = new Texture(Owner(), *info, Width, Height, Levels, Usage, Pool);
  } catch (const std::bad_alloc&) {
    // Only the default pool reports the failure as video memory.
    return Pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
  }
  return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                   IDirect3DVertexBuffer8** ppVertexBuffer) {
  if (!ppVertexBuffer || Length == 0 || Pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  try {
    *ppVertexBuffer = new VertexBuffer(Owner(), Length, Usage, FVF, Pool);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return D3D_OK;
}

HRESULT Device::CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                   IDirect3DSurface8** ppSurface) {
  if (!ppSurface || Width == 0 || Height == 0 || Width > 16384 || Height > 16384)
    return D3DERR_INVALIDCALL;
  const PixelFormatInfo* info = FindFormat(Format);
  if (!info || info->cls == FormatClass::Depth) return D3DERR_INVALIDCALL;
  // Image surfaces are always system memory with no usage flags, whatever the caller intends to
  // copy them to.
  try {
    *ppSurface = new Surface(Owner(), nullptr, SurfaceKind::Image, *info, Width, Height, 0,
                             D3DPOOL_SYSTEMMEM);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return D3D_OK;
}

namespace {

// Copies a rectangle of whole pixels (or whole 4 x 4 blocks) between two surfaces of one
// format; both rectangles have already been checked.
void CopyRect(const Surface& from, const RECT& r, Surface& to, POINT at) {
  // For block formats the coordinates become block units and f.bytes counts per block. For
  // example, r = {4, 8, 10, 15} with 8-byte blocks gives rows (7 + 3) / 4 = 2, bytes ((6 + 3) / 4)
  // * 8 = 16, srcCol 8 and srcRow 2.
  const PixelFormatInfo& f = from.info;
  bool block = f.cls == FormatClass::Block;
  int rows = block ? (r.bottom - r.top + 3) / 4 : r.bottom - r.top;
  size_t bytes =
      block ? size_t((r.right - r.left + 3) / 4) * f.bytes : size_t(r.right - r.left) * f.bytes;
  size_t srcCol = block ? size_t(r.left / 4) * f.bytes : size_t(r.left) * f.bytes;
  size_t dstCol = block ? size_t(at.x / 4) * f.bytes : size_t(at.x) * f.bytes;
  int srcRow = block ? r.top / 4 : r.top;
  int dstRow = block ? at.y / 4 : at.y;
  for (int y = 0; y < rows; ++y)
    std::memcpy(to.bits.data() + size_t(dstRow + y) * to.pitch + dstCol,
                from.bits.data() + size_t(srcRow + y) * from.pitch + srcCol, bytes);
  // Marked once after all rows, so the destination is recorded as changed.
  to.Touched();
}

}  // namespace

HRESULT Device::CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray,
                          UINT cRects, IDirect3DSurface8* pDestinationSurface,
                          const POINT* pDestPointsArray) {
  Surface* src = AsSurface(pSourceSurface);
  Surface* dst = AsSurface(pDestinationSurface);
  // Copying a surface onto itself or a locked surface is refused. Depth formats cannot be copied.
  if (!src || !dst || src == dst || src->locked || dst->locked) return D3DERR_INVALIDCALL;
  if (src->info.format != dst->info.format || src->info.cls == FormatClass::Depth)
    return D3DERR_INVALIDCALL;
  if (cRects > 0 && !pSourceRectsArray) return D3DERR_INVALIDCALL;
  RECT whole = {0, 0, LONG(src->width), LONG(src->height)};
  // A null rectangle array means the whole source, copied once, and cRects is then ignored.
  UINT count = pSourceRectsArray ? cRects : 1;
  // Every rectangle is checked before anything is copied, so a bad one changes nothing.
  for (UINT i = 0; i < count; ++i) {
    const RECT& r = pSourceRectsArray ? pSourceRectsArray[i] : whole;
    if (!RectInside(*src, &r)) return D3DERR_INVALIDCALL;
    // With no destination points, each rectangle lands at its own position in the destination.
    POINT at = pDestPointsArray ? pDestPointsArray[i] : POINT{r.left, r.top};
    RECT d = {at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)};
    if (at.x < 0 || at.y < 0 || !RectInside(*dst, &d)) return D3DERR_INVALIDCALL;
  }
  // Render surfaces are flushed first, so queued draws land before their bits are read or
  // overwritten.
  if (IsRenderSurface(src) || IsRenderSurface(dst)) backend_->Flush();
  // The hook runs before any texel changes, so queued work that samples the texture keeps the old
  // texels.
  if (dst->texture()) backend_->BeforeTextureWrite(*dst->texture());
  for (UINT i = 0; i < count; ++i) {
    const RECT& r = pSourceRectsArray ? pSourceRectsArray[i] : whole;
    POINT at = pDestPointsArray ? pDestPointsArray[i] : POINT{r.left, r.top};
    CopyRect(*src, r, *dst, at);
  }
  return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* pSourceTexture,
                              IDirect3DBaseTexture8* pDestinationTexture) {
  Texture* src = AsTexture(pSourceTexture);
  Texture* dst = AsTexture(pDestinationTexture);
  if (!src || !dst || src == dst) return D3DERR_INVALIDCALL;
  if (src->pool != D3DPOOL_SYSTEMMEM || dst->pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if (src->info.format != dst->info.format) return D3DERR_INVALIDCALL;
  // The source may have more levels than the destination: its level whose size matches the
  // destination's top level is copied first.
  size_t first = 0;
  // Finds the source level whose size matches the destination's top level: a source of 256, 128,
  // 64, … and a destination topped by 64 give first = 2. No match leaves first equal to the
  // source's level count, and the next check refuses that.
  while (first < src->levels.size() && (src->levels[first]->width != dst->levels[0]->width ||
                                        src->levels[first]->height != dst->levels[0]->height))
    ++first;
  // The source must have one matching level for each destination level from `first` on.
  if (first + dst->levels.size() > src->levels.size()) return D3DERR_INVALIDCALL;
  for (size_t i = 0; i < dst->levels.size(); ++i)
    if (src->levels[first + i]->locked || dst->levels[i]->locked) return D3DERR_INVALIDCALL;
  backend_->BeforeTextureWrite(*dst);
  for (size_t i = 0; i < dst->levels.size(); ++i) {
    Surface& s = *src->levels[first + i];
    Surface& d = *dst->levels[i];
    // The whole level is assigned at once. Matching format and dimensions mean both hold the same
    // bytes and pitch.
    d.bits = s.bits;
    d.Touched();
  }
  return D3D_OK;
}

// ---- Scene and clears -------------------------------------------------------------------

HRESULT Device::BeginScene() {
  // Only a flag: scenes cannot nest, and EndScene without BeginScene fails. Draws and clears do
  // not check it.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                      DWORD Stencil) {
  if (Count > 0 && !pRects) return D3DERR_INVALIDCALL;
  if ((Flags & D3DCLEAR_ZBUFFER) && !depthBuffer_) return D3DERR_INVALIDCALL;
  // With no stencil format, any stencil clear is refused.
  if ((Flags & D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;  // no stencil formats
  // Z != Z is true only for NaN.
  if (Z < 0.0f || Z > 1.0f || Z != Z) return D3DERR_INVALIDCALL;
  const D3DVIEWPORT8& vp = state_.viewport;
  // Clears are limited to the viewport, and then to each rectangle given.
  D3DRECT view = {LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
  LONG width = LONG(backBuffer_->width), height = LONG(backBuffer_->height);
  std::vector<D3DRECT> rects;
  // A count of zero clears the viewport once, in place of a rectangle list.
  DWORD n = Count ? Count : 1;
  for (DWORD i = 0; i < n; ++i) {
    D3DRECT r = Count ? pRects[i] : view;
    // Each rectangle is clamped to the viewport and the back buffer: with a 640 x 480 viewport at
    // 0, 0, the rectangle {-10, 100, 700, 200} becomes {0, 100, 640, 200}. Empty results are
    // dropped, so the back-end may receive no rectangles.
    LONG x1 = std::max({r.x1, view.x1, LONG(0)}), y1 = std::max({r.y1, view.y1, LONG(0)});
    LONG x2 = std::min({r.x2, view.x2, width}), y2 = std::min({r.y2, view.y2, height});
    if (x1 < x2 && y1 < y2) rects.push_back({x1, y1, x2, y2});
  }
  backend_->Clear(rects, Flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), Color, Z);
  return D3D_OK;
}

// ---- Fixed-function state ---------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
  // A transform type with no slot gives a negative value and is refused.
  int slot = TransformSlotOf(State);
  if (!pMatrix || slot < 0) return D3DERR_INVALIDCALL;
  Target().transforms[slot] = *pMatrix;
  if (recordingOn()) Recording().transforms.set(slot);
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
  int slot = TransformSlotOf(State);
  if (!pMatrix || slot < 0) return D3DERR_INVALIDCALL;
  *pMatrix = state_.transforms[slot];
  return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* pViewport) {
  if (!pViewport) return D3DERR_INVALIDCALL;
  const D3DVIEWPORT8& v = *pViewport;
  // The sums are 64-bit, so X + Width cannot wrap: X = 0xFFFFFFFF with Width = 2 would be 1 in 32
  // bits and would pass.
  uint64_t right = uint64_t(v.X) + v.Width, bottom = uint64_t(v.Y) + v.Height;
  if (v.Width == 0 || v.Height == 0 || right > backBuffer_->width || bottom > backBuffer_->height ||
      !(v.MinZ >= 0.0f && v.MaxZ <= 1.0f && v.MinZ <= v.MaxZ))
    return D3DERR_INVALIDCALL;
  Target().viewport = v;
  if (recordingOn()) Recording().viewport = true;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* pViewport) {
  if (!pViewport) return D3DERR_INVALIDCALL;
  *pViewport = state_.viewport;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* pMaterial) {
  if (!pMaterial) return D3DERR_INVALIDCALL;
  Target().material = *pMaterial;
  if (recordingOn()) Recording().material = true;
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* pMaterial) {
  if (!pMaterial) return D3DERR_INVALIDCALL;
  *pMaterial = state_.material;
  return D3D_OK;
}

void Device::MarkLight(DWORD index) {
  // The recorded light mask grows with false entries, so only lights touched while recording are
  // marked.
  auto& lights = Recording().lights;
  if (lights.size() <= index) lights.resize(index + 1, false);
  lights[index] = true;
}

// Light indices are not limited by Direct3D 8; this bound keeps a stray index from
// allocating without end.
constexpr DWORD kMaxLightIndex = 4096;

HRESULT Device::SetLight(DWORD Index, const D3DLIGHT8* pLight) {
  if (!pLight || Index >= kMaxLightIndex) return D3DERR_INVALIDCALL;
  // Only point, spot and directional lights are accepted.
  if (pLight->Type < D3DLIGHT_POINT || pLight->Type > D3DLIGHT_DIRECTIONAL)
    return D3DERR_INVALIDCALL;
  auto& lights = Target().lights;
  // Growing the vector adds slots that are not set, so GetLight on them fails until a light is set
  // or enabled.
  if (lights.size() <= Index) lights.resize(Index + 1);
  lights[Index].light = *pLight;
  lights[Index].set = true;
  if (recordingOn()) MarkLight(Index);
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD Index, D3DLIGHT8* pLight) {
  if (!pLight || Index >= state_.lights.size() || !state_.lights[Index].set)
    return D3DERR_INVALIDCALL;
  *pLight = state_.lights[Index].light;
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD Index, BOOL Enable) {
  if (Index >= kMaxLightIndex) return D3DERR_INVALIDCALL;
  auto& lights = Target().lights;
  if (lights.size() <= Index) lights.resize(Index + 1);
  LightSlot& slot = lights[Index];
  if (!slot.set) {
    // Enabling a light never set gives it the documented default: white, directional, +z.
    slot.light = {};
    slot.light.Type = D3DLIGHT_DIRECTIONAL;
    slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    slot.light.Direction = {0.0f, 0.0f, 1.0f};
    slot.set = true;
  }
  slot.enabled = Enable != FALSE;
  if (recordingOn()) MarkLight(Index);
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD Index, BOOL* pEnable) {
  if (!pEnable || Index >= state_.lights.size() || !state_.lights[Index].set)
    return D3DERR_INVALIDCALL;
  *pEnable = state_.lights[Index].enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
  // Zero and every value from the count up are refused, because the state array is indexed
  // directly.
  if (State <= 0 || State >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
  Target().renderStates[State] = Value;
  if (recordingOn()) Recording().renderStates.set(State);
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
  if (!pValue || State <= 0 || State >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
  *pValue = state_.renderStates[State];
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) {
  if (Stage >= DWORD(kStages)) return D3DERR_INVALIDCALL;
  if (pTexture && !AsTexture(pTexture)) return D3DERR_INVALIDCALL;
  IDirect3DBaseTexture8*& slot = Target().textures[Stage];
  // AddRef comes before Release, so setting the texture already in the slot never drops its count
  // to zero in between.
  if (pTexture) pTexture->AddRef();
  if (slot) slot->Release();
  slot = pTexture;
  if (recordingOn()) Recording().textures.set(Stage);
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) {
  if (Stage >= DWORD(kStages) || !ppTexture) return D3DERR_INVALIDCALL;
  *ppTexture = state_.textures[Stage];
  if (*ppTexture) (*ppTexture)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
  if (Stage >= DWORD(kStages) || Type <= 0 || Type >= kD3DTextureStageStateCount)
    return D3DERR_INVALIDCALL;
  Target().stageStates[Stage][Type] = Value;
  // Stage and type are flattened into one bit index: stage times the state count, plus the type.
  if (recordingOn()) Recording().stageStates.set(Stage * kD3DTextureStageStateCount + Type);
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
  if (!pValue || Stage >= DWORD(kStages) || Type <= 0 || Type >= kD3DTextureStageStateCount)
    return D3DERR_INVALIDCALL;
  *pValue = state_.stageStates[Stage][Type];
  return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD Handle) {
  // Only fixed-function vertex formats that a draw can lay out.
  VertexLayout layout;
  // The layout is parsed only to validate the handle. Draw parses it again from the stored handle.
  if (!ParseLayout(Handle, layout)) return D3DERR_INVALIDCALL;
  Target().vertexShader = Handle;
  if (recordingOn()) Recording().vertexShader = true;
  return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* pHandle) {
  if (!pHandle) return D3DERR_INVALIDCALL;
  *pHandle = state_.vertexShader;
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData,
                                UINT Stride) {
  // Only stream 0 exists. The stride is stored unchecked, and DrawPrimitive refuses a zero stride.
  if (StreamNumber != 0) return D3DERR_INVALIDCALL;
  if (pStreamData && !AsVertexBuffer(pStreamData)) return D3DERR_INVALIDCALL;
  DeviceState& s = Target();
  if (pStreamData) pStreamData->AddRef();
  // The new buffer is AddRef'd before the old one is released, the same order as SetTexture.
  if (s.stream) s.stream->Release();
  s.stream = pStreamData;
  s.streamStride = Stride;
  if (recordingOn()) Recording().stream = true;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData,
                                UINT* pStride) {
  if (StreamNumber != 0 || !ppStreamData || !pStride) return D3DERR_INVALIDCALL;
  *ppStreamData = state_.stream;
  if (state_.stream) state_.stream->AddRef();
  *pStride = state_.streamStride;
  return D3D_OK;
}

// ---- State blocks -----------------------------------------------------------------------
// While a block records, Set calls change the block, not the device (as Direct3D 8 does).

HRESULT Device::BeginStateBlock() {
  if (recording_) return D3DERR_INVALIDCALL;
  recording_ = std::make_unique<StateBlock>();
  // Start from the device's values so unrecorded parts hold something meaningful; only the
  // masked parts are ever applied.
  recording_->values = state_;
  // The copied textures and stream get their own references, which ReleaseReferences on the
  // block's values later balances.
  for (auto& t : recording_->values.textures)
    if (t) t->AddRef();
  if (recording_->values.stream) recording_->values.stream->AddRef();
  return D3D_OK;
}

HRESULT Device::EndStateBlock(DWORD* pToken) {
  if (!recording_ || !pToken) return D3DERR_INVALIDCALL;
  IndexMask(recording_->mask);
  blocks_.push_back(std::move(recording_));
  *pToken = DWORD(blocks_.size());
  return D3D_OK;
}

HRESULT Device::ApplyStateBlock(DWORD Token) {
  if (recording_ || Token == 0 || Token > blocks_.size() || !blocks_[Token - 1])
    return D3DERR_INVALIDCALL;
  const StateBlock& b = *blocks_[Token - 1];
  // Only the parts in the block's mask are written into the device. CaptureStateBlock copies the
  // same parts the other way.
  CopyMasked(b.values, state_, b.mask);
  return D3D_OK;
}

HRESULT Device::CaptureStateBlock(DWORD Token) {
  if (recording_ || Token == 0 || Token > blocks_.size() || !blocks_[Token - 1])
    return D3DERR_INVALIDCALL;
  StateBlock& b = *blocks_[Token - 1];
  CopyMasked(state_, b.values, b.mask);
  return D3D_OK;
}

HRESULT Device::DeleteStateBlock(DWORD Token) {
  if (recording_ || Token == 0 || Token > blocks_.size() || !blocks_[Token - 1])
    return D3DERR_INVALIDCALL;
  // The block's references are released before its slot is emptied. The slot stays in place as
  // null, which keeps later tokens valid.
  ReleaseReferences(blocks_[Token - 1]->values);
  blocks_[Token - 1].reset();
  return D3D_OK;
}

HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE Type, DWORD* pToken) {
  if (recording_ || !pToken) return D3DERR_INVALIDCALL;
  auto block = std::make_unique<StateBlock>();
  switch (Type) {
    case D3DSBT_ALL:
      block->mask = FullMask(state_);
      break;
    case D3DSBT_PIXELSTATE:
      block->mask = PixelMask();
      break;
    case D3DSBT_VERTEXSTATE:
      block->mask = VertexMask(state_);
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  // Defaults come from a device with no depth buffer and a 0 x 0 size, then the masked parts are
  // taken from the current state.
  SetDefaultState(block->values, false, 0, 0);
  IndexMask(block->mask);
  CopyMasked(state_, block->values, block->mask);
  blocks_.push_back(std::move(block));
  *pToken = DWORD(blocks_.size());
  return D3D_OK;
}

// ---- Draws ------------------------------------------------------------------------------

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                              UINT PrimitiveCount) {
  VertexBuffer* vb = AsVertexBuffer(state_.stream);
  if (!vb || state_.streamStride == 0) return D3DERR_INVALIDCALL;
  // The offset is computed in 64 bits. An offset equal to the buffer size passes here, leaves zero
  // bytes available, and Draw then refuses it.
  uint64_t offset = uint64_t(StartVertex) * state_.streamStride;
  if (offset > vb->bytes.size()) return D3DERR_INVALIDCALL;
  return Draw(PrimitiveType, PrimitiveCount, vb->bytes.data() + offset,
              vb->bytes.size() - size_t(offset), state_.streamStride,
              vb->Locked() ? 0 : vb->generation);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) {
  if (!pVertexStreamZeroData || VertexStreamZeroStride == 0) return D3DERR_INVALIDCALL;
  // Strip and fan need the primitive count plus 2. The byte count covers exactly that many
  // strides, and Draw refuses other primitive types.
  uint64_t vertices = PrimitiveType == D3DPT_TRIANGLELIST ? uint64_t(PrimitiveCount) * 3
                                                          : uint64_t(PrimitiveCount) + 2;
  HRESULT hr =
      Draw(PrimitiveType, PrimitiveCount, static_cast<const uint8_t*>(pVertexStreamZeroData),
           size_t(vertices * VertexStreamZeroStride), VertexStreamZeroStride, 0);
  // As in Direct3D 8, a draw from user memory leaves stream 0 unset.
  if (SUCCEEDED(hr) && state_.stream) {
    state_.stream->Release();
    state_.stream = nullptr;
    state_.streamStride = 0;
  }
  return hr;
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* data,
                     size_t available, UINT stride, uint64_t generation) {
  // Drawing while a state block records is refused.
  if (recording_) return D3DERR_INVALIDCALL;
  if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
    return D3DERR_INVALIDCALL;  // points and lines are not drawn by this device
  VertexLayout layout;
  if (primitiveCount == 0 || primitiveCount > profile().caps.MaxPrimitiveCount ||
      !ParseLayout(state_.vertexShader, layout) || stride < UINT(layout.size))
    return D3DERR_INVALIDCALL;
  uint64_t count = type == D3DPT_TRIANGLELIST ? uint64_t(primitiveCount) * 3 : primitiveCount + 2;
  // The last vertex needs only layout.size bytes, not a whole stride. Four listed triangles are 12
  // vertices, so at stride 32 and size 24 they need 11 * 32 + 24 = 376 bytes.
  if ((count - 1) * stride + layout.size > available) return D3DERR_INVALIDCALL;
  backend_->Draw(state_, {type, primitiveCount, size_t(count), data, stride, layout, generation});
  return D3D_OK;
}

}  // namespace zd3d8

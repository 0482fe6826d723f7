// Surfaces, textures and vertex buffers of the Direct3D 8 stand-in: storage, locks and
// COM reference counting. Texture levels and the device's own surfaces share the lifetime
// of their container (the texture, or the device).
#include "platform/d3d8/resources.h"

#include <atomic>
#include <cstring>

#include "platform/d3d8/rename_store.h"

namespace zd3d8 {
// A null rectangle means the whole surface. Otherwise it must be ordered and lie within the
// surface. For block formats, every edge must sit on a multiple of 4 unless it is the surface's
// own edge. With width 10, columns 4..10 pass and 4..9 fail.
bool RectInside(const Surface& s, const RECT* r) {
  if (!r) return true;
  if (r->left < 0 || r->top < 0 || r->left > r->right || r->top > r->bottom) return false;
  if (LONG(s.width) < r->right || LONG(s.height) < r->bottom) return false;
  if (s.info.cls == FormatClass::Block) {
    if ((r->left | r->top) & 3) return false;
    if ((r->right & 3) && r->right != LONG(s.width)) return false;
    if ((r->bottom & 3) && r->bottom != LONG(s.height)) return false;
  }
  return true;
}

// dynamic_cast gives null for an interface these classes do not implement.
Surface* AsSurface(IDirect3DSurface8* s) { return dynamic_cast<Surface*>(s); }
Texture* AsTexture(IDirect3DBaseTexture8* t) { return dynamic_cast<Texture*>(t); }
VertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer8* vb) { return dynamic_cast<VertexBuffer*>(vb); }

// ---- Surface ---------------------------------------------------------------------------

namespace {

uint64_t NextGeneration() {
  // One counter for all resources, starting at 1, so no generation is ever 0. Rename's reset of
  // argbGeneration_ to 0 therefore always forces a new decode.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Surface::Surface(ResourceOwner* owner, Texture* texture, SurfaceKind kind,
                 const PixelFormatInfo& info, UINT width, UINT height, DWORD usage, D3DPOOL pool)
    : info(info),
      width(width),
      height(height),
      pitch(RowPitch(info, width)),
      kind(kind),
      usage(usage),
      pool(pool),
      bits(SurfaceBytes(info, width, height)),
      generation(NextGeneration()),
      owner_(owner),
      texture_(texture) {
  // Only standalone images register with the owner. Texture levels are covered by their texture's
  // registration.
  if (kind == SurfaceKind::Image) owner_->Adopt(this);
}

Surface::~Surface() {
  if (kind == SurfaceKind::Image && owner_) owner_->Forget(this);
}

ULONG Surface::AddRef() {
  if (texture_) return texture_->AddRef();
  // A texture level counts references on its texture, and a device surface on the device. A
  // handed-out level therefore keeps its container alive.
  if (kind != SurfaceKind::Image && owner_) return owner_->Face()->AddRef();
  return ComObject::AddRef();
}

ULONG Surface::Release() {
  if (texture_) return texture_->Release();
  if (kind != SurfaceKind::Image && owner_) return owner_->Face()->Release();
  return ComObject::Release();
}

HRESULT Surface::GetDevice(IDirect3DDevice8** ppDevice) {
  if (!ppDevice || !owner_) return D3DERR_INVALIDCALL;
  IDirect3DDevice8* device = owner_->Face();
  device->AddRef();
  *ppDevice = device;
  return D3D_OK;
}

HRESULT Surface::GetContainer(REFIID riid, void** ppContainer) {
  if (!ppContainer) return D3DERR_INVALIDCALL;
  if (texture_) return texture_->QueryInterface(riid, ppContainer);
  if (!owner_) return D3DERR_INVALIDCALL;
  return owner_->Face()->QueryInterface(riid, ppContainer);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  pDesc->Format = info.format;
  pDesc->Type = D3DRTYPE_SURFACE;
  pDesc->Usage = usage;
  pDesc->Pool = pool;
  pDesc->Size = UINT(bits.size());
  pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
  pDesc->Width = width;
  pDesc->Height = height;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
  // Only one lock at a time. A second lock fails until UnlockRect.
  if (!pLockedRect || locked || !RectInside(*this, pRect)) return D3DERR_INVALIDCALL;
  // Texture levels in video memory are reached through copies, as on the hardware runtimes.
  if (kind == SurfaceKind::TextureLevel && pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC))
    return D3DERR_INVALIDCALL;
  // The owner sees every lock, with its flags, before the pointer is handed out.
  if (owner_) owner_->BeforeLock(*this, Flags);
  size_t offset = 0;
  if (pRect) {
    // For block formats the pitch covers one row of 4×4 blocks, so the row is top / 4 and the
    // column counts blocks of info.bytes. With left 8 and top 4, that is row 1 and column 2 ×
    // bytes.
    size_t row = info.cls == FormatClass::Block ? size_t(pRect->top / 4) : size_t(pRect->top);
    size_t col = info.cls == FormatClass::Block ? size_t(pRect->left / 4) * info.bytes
                                                : size_t(pRect->left) * info.bytes;
    offset = row * pitch + col;
  }
  locked = true;
  // A read-only lock keeps the generation, so cached decodes stay valid.
  if (!(Flags & D3DLOCK_READONLY)) Touched();
  pLockedRect->Pitch = INT(pitch);
  pLockedRect->pBits = bits.data() + offset;
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  // Bumping the generation again makes writes done while locked invalidate every cached copy.
  generation = NextGeneration();
  return D3D_OK;
}

void Surface::Touched() { generation = NextGeneration(); }

void Surface::Rename(RenameStore& store) {
  // The new storage starts as a copy, so texels outside the rectangle the caller rewrites
  // stay what they were (the text tiles rewrite only part of their texture).
  std::vector<uint8_t> fresh = store.Spare();
  // assign copies the current texels into the spare block, reusing its capacity when it is large
  // enough.
  fresh.assign(bits.begin(), bits.end());
  bits.swap(fresh);
  store.Retire(std::move(fresh));
  // The decoded cache belonged to the old texels, so it is retired with them.
  if (!argb_.empty()) {
    store.Retire(std::move(argb_));
    argb_ = {};
    argbGeneration_ = 0;
  }
}

const uint32_t* Surface::SampleTexels() {
  // A8R8G8B8 texels are returned as stored. Every other format decodes the whole surface when the
  // generation has changed since the last decode. The pointer stays valid until the next decode or
  // Rename.
  if (info.format == D3DFMT_A8R8G8B8) return reinterpret_cast<const uint32_t*>(bits.data());
  if (argbGeneration_ != generation) {
    argb_.resize(size_t(width) * height);
    for (UINT y = 0; y < height; ++y)
      DecodeRow(info, bits.data() + size_t(y) * pitch, argb_.data() + size_t(y) * width, width);
    argbGeneration_ = generation;
  }
  return argb_.data();
}

// ---- Texture ---------------------------------------------------------------------------

Texture::Texture(ResourceOwner* owner, const PixelFormatInfo& info, UINT width, UINT height,
                 UINT levelCount, DWORD usage, D3DPOOL pool)
    : info(info), usage(usage), pool(pool), owner_(owner) {
  // Each level halves both sizes without going below 1. For example, 8 × 2 gives 8 × 2, 4 × 1, 2 ×
  // 1 and 1 × 1.
  for (UINT i = 0; i < levelCount; ++i) {
    levels.push_back(std::make_unique<Surface>(owner, this, SurfaceKind::TextureLevel, info, width,
                                               height, usage, pool));
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
  owner_->Adopt(this);
}

Texture::~Texture() {
  if (owner_) {
    owner_->BeforeTextureWrite(*this);
    owner_->Forget(this);
  }
}

// Clears the owner, so the destructor skips the owner hooks and GetDevice fails.
void Texture::Orphan() {
  owner_ = nullptr;
  for (auto& level : levels) level->Orphan();
}

HRESULT Texture::GetDevice(IDirect3DDevice8** ppDevice) {
  if (!ppDevice || !owner_) return D3DERR_INVALIDCALL;
  IDirect3DDevice8* device = owner_->Face();
  device->AddRef();
  *ppDevice = device;
  return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
  if (Level >= levels.size() || !pDesc) return D3DERR_INVALIDCALL;
  return levels[Level]->GetDesc(pDesc);
}

HRESULT Texture::GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) {
  if (Level >= levels.size() || !ppSurfaceLevel) return D3DERR_INVALIDCALL;
  // The caller's reference is counted on the texture, which owns the level.
  AddRef();
  *ppSurfaceLevel = levels[Level].get();
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
  if (Level >= levels.size()) return D3DERR_INVALIDCALL;
  return levels[Level]->LockRect(pLockedRect, pRect, Flags);
}

HRESULT Texture::UnlockRect(UINT Level) {
  if (Level >= levels.size()) return D3DERR_INVALIDCALL;
  return levels[Level]->UnlockRect();
}

HRESULT Texture::AddDirtyRect(const RECT* pDirtyRect) {
  // The rectangle is only checked against level 0, and nothing else is recorded.
  if (pDirtyRect && !RectInside(*levels[0], pDirtyRect)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// ---- Vertex buffer ---------------------------------------------------------------------

VertexBuffer::VertexBuffer(ResourceOwner* owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : bytes(length), generation(NextGeneration()), owner_(owner) {
  // Fields in D3DVERTEXBUFFER_DESC order. The reported size is the requested length.
  desc_ = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
  owner_->Adopt(this);
}

VertexBuffer::~VertexBuffer() {
  if (owner_) owner_->Forget(this);
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** ppDevice) {
  if (!ppDevice || !owner_) return D3DERR_INVALIDCALL;
  IDirect3DDevice8* device = owner_->Face();
  device->AddRef();
  *ppDevice = device;
  return D3D_OK;
}

HRESULT VertexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) {
  if (!ppbData) return D3DERR_INVALIDCALL;
  // The sum is taken in 64 bits so that offset plus size cannot wrap around to a small value.
  uint64_t end = uint64_t(OffsetToLock) + SizeToLock;
  if (OffsetToLock > bytes.size() || end > bytes.size()) return D3DERR_INVALIDCALL;
  // Locks nest. Each Lock needs its own Unlock, and each of the two calls bumps the generation.
  ++lockCount_;
  generation = NextGeneration();
  *ppbData = bytes.data() + OffsetToLock;
  return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
  if (lockCount_ == 0) return D3DERR_INVALIDCALL;
  --lockCount_;
  generation = NextGeneration();
  return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = desc_;
  return D3D_OK;
}

}  // namespace zd3d8

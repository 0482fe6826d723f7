// Resources of the Direct3D 8 stand-in: surfaces (texture levels, image surfaces, the back
// buffer and depth buffer), textures with their mip levels, and vertex buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/formats.h"
#include "platform/win32/com_object.h"

namespace zd3d8 {

class RenameStore;
class Surface;
class Texture;
class VertexBuffer;

// The device as its resources see it: its COM face, its list of live resources, and the
// hooks that let its back-end finish (or rename around) queued work before a resource's
// storage is reached. Resources never see the device's own class.
class ResourceOwner {
 public:
  virtual IDirect3DDevice8* Face() = 0;
  virtual void Adopt(Surface* s) = 0;
  virtual void Adopt(Texture* t) = 0;
  virtual void Adopt(VertexBuffer* vb) = 0;
  virtual void Forget(Surface* s) = 0;
  virtual void Forget(Texture* t) = 0;
  virtual void Forget(VertexBuffer* vb) = 0;
  // Before a lock hands out a surface's storage.
  virtual void BeforeLock(Surface& s, DWORD flags) = 0;
  // Before a texture's storage is rewritten or freed.
  virtual void BeforeTextureWrite(const Texture& t) = 0;

 protected:
  ~ResourceOwner() = default;
};

enum class SurfaceKind { TextureLevel, Image, BackBuffer, DepthBuffer };

// Resources do not keep their device alive (bound textures would otherwise keep it alive
// for ever); a device that goes away first orphans the resources still alive.
class Surface final : public zplatform::ComObject<IDirect3DSurface8, IID_IDirect3DSurface8> {
 public:
  Surface(ResourceOwner* owner, Texture* texture, SurfaceKind kind, const PixelFormatInfo& info,
          UINT width, UINT height, DWORD usage, D3DPOOL pool);
  ~Surface();

  // Texture levels and the device's own surfaces count as their container.
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
  HRESULT GetContainer(REFIID riid, void** ppContainer) override;
  HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
  HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
  HRESULT UnlockRect() override;

  // Pixels as A8R8G8B8 for the sampler (the storage itself for A8R8G8B8), rebuilt after
  // writes. Called on the device's thread before a draw that samples this surface.
  const uint32_t* SampleTexels();

  const PixelFormatInfo& info;
  const UINT width, height;
  const UINT pitch;
  const SurfaceKind kind;
  const DWORD usage;
  const D3DPOOL pool;
  std::vector<uint8_t> bits;
  bool locked = false;
  // Changes whenever the contents may have changed, to a value no surface had before, so
  // that what is worked out from a surface's texels can be kept by this number.
  uint64_t generation;

  Texture* texture() const { return texture_; }
  // Marks the contents changed by a copy into this surface.
  void Touched();
  // The device is gone: the surface keeps its pixels but reaches no device any more.
  void Orphan() { owner_ = nullptr; }
  // Gives the surface new storage, handing the old (still read by queued draws) to the
  // store until that work is done.
  void Rename(RenameStore& store);

 private:
  ResourceOwner* owner_;
  Texture* texture_;  // container of a texture level, else null
  std::vector<uint32_t> argb_;
  uint64_t argbGeneration_ = 0;  // of the contents argb_ holds (0: none yet)
};

class Texture final
    : public zplatform::ComObject<IDirect3DTexture8, IID_IDirect3DResource8,
                                  IID_IDirect3DBaseTexture8, IID_IDirect3DTexture8> {
 public:
  Texture(ResourceOwner* owner, const PixelFormatInfo& info, UINT width, UINT height, UINT levels,
          DWORD usage, D3DPOOL pool);
  ~Texture();

  HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return DWORD(levels.size()); }
  HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
  HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) override;
  HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                   DWORD Flags) override;
  HRESULT UnlockRect(UINT Level) override;
  HRESULT AddDirtyRect(const RECT* pDirtyRect) override;

  std::vector<std::unique_ptr<Surface>> levels;
  const PixelFormatInfo& info;
  const DWORD usage;
  const D3DPOOL pool;
  // The back-end's batch number of the last draw that sampled this texture.
  uint64_t usedInBatch = 0;
  void Orphan();

 private:
  ResourceOwner* owner_;
};

class VertexBuffer final
    : public zplatform::ComObject<IDirect3DVertexBuffer8, IID_IDirect3DResource8,
                                  IID_IDirect3DVertexBuffer8> {
 public:
  VertexBuffer(ResourceOwner* owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  ~VertexBuffer();

  HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;

  std::vector<uint8_t> bytes;
  void Orphan() { owner_ = nullptr; }
  // The bytes as they stand until the next lock, told apart from every other content of
  // any buffer: new at creation and at every lock and unlock. What is worked out from a
  // buffer's bytes holds while its generation stays, if it is not locked.
  uint64_t generation;
  bool Locked() const { return lockCount_ > 0; }

 private:
  ResourceOwner* owner_;
  D3DVERTEXBUFFER_DESC desc_;
  int lockCount_ = 0;
};

// Checks a lock or copy rectangle against a surface: inside it, not inverted, and on
// 4 x 4 block boundaries for block formats (the right and bottom edges may end the
// surface). A null rectangle means the whole surface.
bool RectInside(const Surface& s, const RECT* r);

// Downcasts from the interfaces to this stand-in's objects; null for foreign objects.
Surface* AsSurface(IDirect3DSurface8* s);
Texture* AsTexture(IDirect3DBaseTexture8* t);
VertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer8* vb);

}  // namespace zd3d8

// Test doubles for the model tests: a device whose only working call is CreateVertexBuffer
// (a plain memory buffer with reference counts, and switches to make creation or locking
// fail), and a texture that only counts its references.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "support/stub_device.h"

namespace models_test {

// The reference counting both doubles share: the last Release deletes the object and adds
// one to *released, so a test sees it freed.
template <class Self, class Interface>
struct Counted : Interface {
  ULONG refs = 1;
  ULONG* released = nullptr;

  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) {
      if (released != nullptr) ++*released;
      delete static_cast<Self*>(this);
    }
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
};

struct FakeVertexBuffer final : Counted<FakeVertexBuffer, IDirect3DVertexBuffer8> {
  std::vector<BYTE> bytes;
  DWORD usage = 0, fvf = 0;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  bool failLock = false;
  int lockCount = 0, unlockCount = 0;

  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override {
    if (failLock || offset != 0 || size != 0) return D3DERR_INVALIDCALL;
    ++lockCount;
    *data = bytes.data();
    return S_OK;
  }
  HRESULT Unlock() override {
    ++unlockCount;
    return S_OK;
  }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override {
    *desc = {};
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->Size = static_cast<UINT>(bytes.size());
    desc->FVF = fvf;
    return S_OK;
  }
};

struct FakeTexture final : Counted<FakeTexture, IDirect3DTexture8> {
  std::string fileName;

  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return 1; }
  HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetSurfaceLevel(UINT, IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
  HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT UnlockRect(UINT) override { return D3DERR_INVALIDCALL; }
  HRESULT AddDirtyRect(const RECT*) override { return D3DERR_INVALIDCALL; }
};

// Everything but CreateVertexBuffer is outside what the loader may call.
struct FakeDevice final : testsupport::StubDevice {
  bool failCreate = false;
  bool failLock = false;
  int createCount = 0;
  UINT lastLength = 0;
  ULONG buffersReleased = 0;
  FakeVertexBuffer* lastBuffer = nullptr;  // not owned

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** out) override {
    ++createCount;
    lastLength = length;
    if (failCreate || length == 0) return D3DERR_INVALIDCALL;
    auto* buffer = new FakeVertexBuffer;
    buffer->bytes.assign(length, 0xCD);  // not zero: a gap left unwritten shows
    buffer->usage = usage;
    buffer->fvf = fvf;
    buffer->pool = pool;
    buffer->failLock = failLock;
    buffer->released = &buffersReleased;
    lastBuffer = buffer;
    *out = buffer;
    return S_OK;
  }
};

}  // namespace models_test

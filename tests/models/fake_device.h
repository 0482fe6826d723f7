// Test doubles for the model tests: a device whose only working call is CreateVertexBuffer
// (a plain memory buffer with reference counts, and switches to make creation or locking
// fail), and a texture that only counts its references.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace models_test {

struct FakeVertexBuffer final : IDirect3DVertexBuffer8 {
  std::vector<BYTE> bytes;
  DWORD usage = 0, fvf = 0;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  ULONG refs = 1;
  bool failLock = false;
  int lockCount = 0, unlockCount = 0;
  ULONG* released = nullptr;  // counts final releases, so a test sees the buffer freed

  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) {
      if (released != nullptr) ++*released;
      delete this;
    }
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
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

struct FakeTexture final : IDirect3DTexture8 {
  std::string fileName;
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
      delete this;
    }
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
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

struct FakeDevice final : IDirect3DDevice8 {
  bool failCreate = false;
  bool failLock = false;
  int createCount = 0;
  UINT lastLength = 0;
  ULONG buffersReleased = 0;
  FakeVertexBuffer* lastBuffer = nullptr;  // not owned

  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }  // lives on the test's stack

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

  // Everything else is outside what the loader may call.
  HRESULT TestCooperativeLevel() override { return D3DERR_INVALIDCALL; }
  HRESULT GetDirect3D(IDirect3D8**) override { return D3DERR_INVALIDCALL; }
  HRESULT GetDeviceCaps(D3DCAPS8*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetRenderTarget(IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
  HRESULT GetDepthStencilSurface(IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8**) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8**) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CopyRects(IDirect3DSurface8*, const RECT*, UINT, IDirect3DSurface8*,
                    const POINT*) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT UpdateTexture(IDirect3DBaseTexture8*, IDirect3DBaseTexture8*) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT BeginScene() override { return D3DERR_INVALIDCALL; }
  HRESULT EndScene() override { return D3DERR_INVALIDCALL; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetViewport(const D3DVIEWPORT8*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetViewport(D3DVIEWPORT8*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetMaterial(const D3DMATERIAL8*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetMaterial(D3DMATERIAL8*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetLight(DWORD, D3DLIGHT8*) override { return D3DERR_INVALIDCALL; }
  HRESULT LightEnable(DWORD, BOOL) override { return D3DERR_INVALIDCALL; }
  HRESULT GetLightEnable(DWORD, BOOL*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetTexture(DWORD, IDirect3DBaseTexture8*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return D3DERR_INVALIDCALL; }
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT SetVertexShader(DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT GetVertexShader(DWORD*) override { return D3DERR_INVALIDCALL; }
  HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT BeginStateBlock() override { return D3DERR_INVALIDCALL; }
  HRESULT EndStateBlock(DWORD*) override { return D3DERR_INVALIDCALL; }
  HRESULT ApplyStateBlock(DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT CaptureStateBlock(DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT DeleteStateBlock(DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE, DWORD*) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override {
    return D3DERR_INVALIDCALL;
  }
};

}  // namespace models_test

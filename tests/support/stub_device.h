// Test support: a Direct3D 8 device on which every call fails with D3DERR_INVALIDCALL, so a
// test double overrides only the calls the code under test may make and any other call shows
// up as a failure. It lives on the test's stack: AddRef and Release count nothing.
#pragma once

#include "platform/d3d8/d3d8.h"

namespace testsupport {

// Tests derive from this struct and override only the calls they expect. Because AddRef and
// Release below always return 1 and delete nothing, a Release from the code under test never frees
// the test's object. It also means the count cannot show whether references were balanced.
struct StubDevice : IDirect3DDevice8 {
  // The output is set to null before the failure is returned, so a caller that reads it anyway
  // gets null and not whatever was in its variable. A null out pointer is accepted and left alone.
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
  }
  // Both return a fixed 1 whatever the history of calls, so code that decides by the returned
  // count always sees one reference left.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  // This returns D3DERR_INVALIDCALL rather than S_OK or a lost-device code. Code that checks the
  // device's state before each frame therefore stops at that check unless a double overrides it.
  HRESULT TestCooperativeLevel() override { return D3DERR_INVALIDCALL; }
  HRESULT GetDirect3D(IDirect3D8**) override { return D3DERR_INVALIDCALL; }
  HRESULT GetDeviceCaps(D3DCAPS8*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override {
    return D3DERR_INVALIDCALL;
  }
  // A failing Present means any test that runs whole frames through a double must override it, or
  // the first frame reports failure.
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override {
    return D3DERR_INVALIDCALL;
  }
  // Unlike QueryInterface, these getters never write their output pointer on failure. Callers must
  // test the HRESULT before using the surface, or they read their own uninitialised variable.
  HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetRenderTarget(IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
  HRESULT GetDepthStencilSurface(IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
  // The creation calls fail without writing the output. Code that makes its textures or buffers
  // during set-up fails at that step, so a double for that code has to supply them.
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8**) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8**) override {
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
  // Scene brackets fail too, so a double for drawing code needs BeginScene, EndScene and usually
  // Clear overridden together.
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
  // The state-block calls fail and leave the token untouched. Code that records its device state
  // in blocks gets an error at the first one.
  HRESULT BeginStateBlock() override { return D3DERR_INVALIDCALL; }
  HRESULT EndStateBlock(DWORD*) override { return D3DERR_INVALIDCALL; }
  HRESULT ApplyStateBlock(DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT CaptureStateBlock(DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT DeleteStateBlock(DWORD) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE, DWORD*) override { return D3DERR_INVALIDCALL; }
  // The last two draw calls fail like the rest, so a double that counts draws must override both.
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3DERR_INVALIDCALL; }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override {
    return D3DERR_INVALIDCALL;
  }
};

}  // namespace testsupport

// A device that records the calls made on it and forwards each to a real device, so a test
// can read one frame's calls in order while the frame still draws.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

// Each entry is the call's name, followed for some calls by numeric arguments in decimal. Tests
// compare these strings exactly, so changing a format changes what their expectations must say.
class RecordingDevice final : public IDirect3DDevice8 {
 public:
  // The inner device is borrowed: the recorder never releases it, so it must outlive the recorder.
  explicit RecordingDevice(IDirect3DDevice8* inner) : inner_(inner) {}
  // Entries are appended in call order, and tests clear the list themselves between frames. Each
  // entry is pushed before the call is forwarded, so a call is listed even when the inner device
  // fails it.
  std::vector<std::string> calls;
  // Calls that only read state are not recorded.

  HRESULT QueryInterface(REFIID riid, void** ppvObj) override {
    return inner_->QueryInterface(riid, ppvObj);
  }
  // Fixed counts mean reference counting never destroys the recorder or the inner device. The test
  // deletes the recorder itself.
  ULONG AddRef() override { return 2; }
  // Release frees nothing, so a caller releasing the device it was given leaves both objects
  // alive.
  ULONG Release() override { return 1; }
  HRESULT TestCooperativeLevel() override { return inner_->TestCooperativeLevel(); }
  HRESULT GetDirect3D(IDirect3D8** ppD3D8) override { return inner_->GetDirect3D(ppD3D8); }
  HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override { return inner_->GetDeviceCaps(pCaps); }
  HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override { return inner_->GetDisplayMode(pMode); }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override {
    return inner_->GetCreationParameters(pParameters);
  }
  // Listed after EndScene as the frame's last call.
  HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                  const void* pDirtyRegion) override {
    calls.push_back("Present");
    return inner_->Present(pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion);
  }
  HRESULT GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE Type,
                        IDirect3DSurface8** ppBackBuffer) override {
    return inner_->GetBackBuffer(BackBuffer, Type, ppBackBuffer);
  }
  HRESULT GetRenderTarget(IDirect3DSurface8** ppRenderTarget) override {
    return inner_->GetRenderTarget(ppRenderTarget);
  }
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) override {
    return inner_->GetDepthStencilSurface(ppZStencilSurface);
  }
  HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                        D3DPOOL Pool, IDirect3DTexture8** ppTexture) override {
    // Creation calls are listed by name only, without sizes, formats or pools.
    calls.push_back("CreateTexture");
    return inner_->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture);
  }
  HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                             IDirect3DVertexBuffer8** ppVertexBuffer) override {
    calls.push_back("CreateVertexBuffer");
    return inner_->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer);
  }
  HRESULT CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format,
                             IDirect3DSurface8** ppSurface) override {
    calls.push_back("CreateImageSurface");
    return inner_->CreateImageSurface(Width, Height, Format, ppSurface);
  }
  HRESULT CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                    IDirect3DSurface8* pDestinationSurface,
                    const POINT* pDestPointsArray) override {
    calls.push_back("CopyRects");
    return inner_->CopyRects(pSourceSurface, pSourceRectsArray, cRects, pDestinationSurface,
                             pDestPointsArray);
  }
  HRESULT UpdateTexture(IDirect3DBaseTexture8* pSourceTexture,
                        IDirect3DBaseTexture8* pDestinationTexture) override {
    calls.push_back("UpdateTexture");
    return inner_->UpdateTexture(pSourceTexture, pDestinationTexture);
  }
  HRESULT BeginScene() override {
    calls.push_back("BeginScene");
    return inner_->BeginScene();
  }
  HRESULT EndScene() override {
    calls.push_back("EndScene");
    return inner_->EndScene();
  }
  HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                DWORD Stencil) override {
    // Records flags and colour in decimal, so 0xFF000000 becomes 4278190080. The rects, depth and
    // stencil values are not recorded.
    calls.push_back("Clear " + std::to_string(Flags) + " " + std::to_string(Color));
    return inner_->Clear(Count, pRects, Flags, Color, Z, Stencil);
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override {
    // Records only the transform type, not the matrix.
    calls.push_back("SetTransform " + std::to_string(State));
    return inner_->SetTransform(State, pMatrix);
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override {
    return inner_->GetTransform(State, pMatrix);
  }
  HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override {
    calls.push_back("SetViewport");
    return inner_->SetViewport(pViewport);
  }
  HRESULT GetViewport(D3DVIEWPORT8* pViewport) override { return inner_->GetViewport(pViewport); }
  // Listed by name only, which is enough for a test that checks whether a material was set right
  // before a draw.
  HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override {
    calls.push_back("SetMaterial");
    return inner_->SetMaterial(pMaterial);
  }
  HRESULT GetMaterial(D3DMATERIAL8* pMaterial) override { return inner_->GetMaterial(pMaterial); }
  HRESULT SetLight(DWORD Index, const D3DLIGHT8* pLight) override {
    calls.push_back("SetLight");
    return inner_->SetLight(Index, pLight);
  }
  HRESULT GetLight(DWORD Index, D3DLIGHT8* pLight) override {
    return inner_->GetLight(Index, pLight);
  }
  HRESULT LightEnable(DWORD Index, BOOL Enable) override {
    calls.push_back("LightEnable");
    return inner_->LightEnable(Index, Enable);
  }
  HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override {
    return inner_->GetLightEnable(Index, pEnable);
  }
  // Records state and value in decimal, the form tests match, such as "SetRenderState 19 2".
  HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override {
    calls.push_back("SetRenderState " + std::to_string(State) + " " + std::to_string(Value));
    return inner_->SetRenderState(State, Value);
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override {
    return inner_->GetRenderState(State, pValue);
  }
  // Records only whether a texture was bound ("tex") or cleared ("null"), not which texture it
  // was.
  HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override {
    calls.push_back("SetTexture " + std::to_string(Stage) + (pTexture ? " tex" : " null"));
    return inner_->SetTexture(Stage, pTexture);
  }
  HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) override {
    return inner_->GetTexture(Stage, ppTexture);
  }
  HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override {
    calls.push_back("SetTextureStageState");
    return inner_->SetTextureStageState(Stage, Type, Value);
  }
  HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override {
    return inner_->GetTextureStageState(Stage, Type, pValue);
  }
  HRESULT SetVertexShader(DWORD Handle) override {
    calls.push_back("SetVertexShader " + std::to_string(Handle));
    return inner_->SetVertexShader(Handle);
  }
  HRESULT GetVertexShader(DWORD* pHandle) override { return inner_->GetVertexShader(pHandle); }
  // Records the stream number and stride only. The buffer is not identified, so this entry cannot
  // tell two models' buffers apart.
  HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData,
                          UINT Stride) override {
    calls.push_back("SetStreamSource " + std::to_string(StreamNumber) + " " +
                    std::to_string(Stride));
    return inner_->SetStreamSource(StreamNumber, pStreamData, Stride);
  }
  HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData,
                          UINT* pStride) override {
    return inner_->GetStreamSource(StreamNumber, ppStreamData, pStride);
  }
  // State block calls are listed by name only; their tokens are not recorded.
  HRESULT BeginStateBlock() override {
    calls.push_back("BeginStateBlock");
    return inner_->BeginStateBlock();
  }
  HRESULT EndStateBlock(DWORD* pToken) override {
    calls.push_back("EndStateBlock");
    return inner_->EndStateBlock(pToken);
  }
  HRESULT ApplyStateBlock(DWORD Token) override {
    calls.push_back("ApplyStateBlock");
    return inner_->ApplyStateBlock(Token);
  }
  HRESULT CaptureStateBlock(DWORD Token) override {
    calls.push_back("CaptureStateBlock");
    return inner_->CaptureStateBlock(Token);
  }
  HRESULT DeleteStateBlock(DWORD Token) override {
    calls.push_back("DeleteStateBlock");
    return inner_->DeleteStateBlock(Token);
  }
  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE Type, DWORD* pToken) override {
    calls.push_back("CreateStateBlock");
    return inner_->CreateStateBlock(Type, pToken);
  }
  // Records type, start vertex and count, the three numbers the frame tests parse to tell which
  // model's object was drawn.
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                        UINT PrimitiveCount) override {
    calls.push_back("DrawPrimitive " + std::to_string(PrimitiveType) + " " +
                    std::to_string(StartVertex) + " " + std::to_string(PrimitiveCount));
    return inner_->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount);
  }
  // Records type, count and stride; the vertex data itself is not recorded.
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                          const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override {
    calls.push_back("DrawPrimitiveUP " + std::to_string(PrimitiveType) + " " +
                    std::to_string(PrimitiveCount) + " " + std::to_string(VertexStreamZeroStride));
    return inner_->DrawPrimitiveUP(PrimitiveType, PrimitiveCount, pVertexStreamZeroData,
                                   VertexStreamZeroStride);
  }

 private:
  // Receives every call after it is recorded; the recorder does not own it.
  IDirect3DDevice8* inner_;
};

// Private interface of the Direct3D 8 stand-in: the Direct3D object and the device's front,
// which checks arguments and keeps the state, the state blocks and the resources, and hands
// the drawing to its back-end (backend.h).
#pragma once

#include <atomic>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/d3d8/backend.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_config.h"
#include "platform/d3d8/resources.h"
#include "platform/d3d8/state.h"
#include "platform/win32/com_object.h"

namespace zd3d8 {

// Answers adapter queries and creates devices from its own copy of a DeviceProfile. The four
// adapter methods declared here reject any adapter other than D3DADAPTER_DEFAULT, which matches
// the count of one that GetAdapterCount reports.
class Direct3D final : public zplatform::ComObject<IDirect3D8, IID_IDirect3D8> {
 public:
  // The profile is copied by value, so later changes to the caller's profile do not reach this
  // object. Only the shared callLog vector stays in common between the copies.
  explicit Direct3D(const DeviceProfile& profile) : profile_(profile) {}

  UINT GetAdapterCount() override { return 1; }
  HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
  HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                            DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
  HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps) override;
  HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                       D3DPRESENT_PARAMETERS* pPresentationParameters,
                       IDirect3DDevice8** ppReturnedDeviceInterface) override;

  // Devices read their capabilities through this, because Device::profile goes through its d3d_
  // pointer instead of keeping a copy.
  const DeviceProfile& profile() const { return profile_; }

 private:
  DeviceProfile profile_;
};

// Whether the profile lets a texture of this format and usage be created.
bool TextureFormatAllowed(const DeviceProfile& profile, D3DFORMAT format, DWORD usage);

// A recorded state block. values holds the settings written into it, and mask marks which of those
// settings Set calls touched while it was recording.
struct StateBlock {
  DeviceState values;
  StateMask mask;
};

// Checks calls and keeps state_, the state blocks and the live resources, and passes drawing to
// backend_. As a private ResourceOwner it lets its textures, vertex buffers and image surfaces
// register through Adopt and leave through Forget.
class Device final : public zplatform::ComObject<IDirect3DDevice8, IID_IDirect3DDevice8>,
                     private ResourceOwner {
 public:
  // present arrives already completed by Direct3D::CreateDevice, with the back buffer format set,
  // a count of one and non-zero sides. makeBackend is the factory picked from the profile's
  // BackendKind.
  Device(Direct3D* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
         const D3DPRESENT_PARAMETERS& present, HWND window, MakeBackendFn makeBackend);
  ~Device();

  // Always returns D3D_OK, so callers are never told the device is lost or needs a reset.
  HRESULT TestCooperativeLevel() override { return D3D_OK; }
  HRESULT GetDirect3D(IDirect3D8** ppD3D8) override;
  HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override;
  HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
  HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                  const void* pDirtyRegion) override;
  HRESULT GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE Type,
                        IDirect3DSurface8** ppBackBuffer) override;
  HRESULT GetRenderTarget(IDirect3DSurface8** ppRenderTarget) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) override;

  HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                        D3DPOOL Pool, IDirect3DTexture8** ppTexture) override;
  HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                             IDirect3DVertexBuffer8** ppVertexBuffer) override;
  HRESULT CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format,
                             IDirect3DSurface8** ppSurface) override;
  HRESULT CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                    IDirect3DSurface8* pDestinationSurface, const POINT* pDestPointsArray) override;
  HRESULT UpdateTexture(IDirect3DBaseTexture8* pSourceTexture,
                        IDirect3DBaseTexture8* pDestinationTexture) override;

  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                DWORD Stencil) override;

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* pViewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override;
  HRESULT GetMaterial(D3DMATERIAL8* pMaterial) override;
  HRESULT SetLight(DWORD Index, const D3DLIGHT8* pLight) override;
  HRESULT GetLight(DWORD Index, D3DLIGHT8* pLight) override;
  HRESULT LightEnable(DWORD Index, BOOL Enable) override;
  HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
  HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override;
  HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) override;
  HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
  HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
  HRESULT SetVertexShader(DWORD Handle) override;
  HRESULT GetVertexShader(DWORD* pHandle) override;
  HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData,
                          UINT Stride) override;
  HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData,
                          UINT* pStride) override;

  HRESULT BeginStateBlock() override;
  HRESULT EndStateBlock(DWORD* pToken) override;
  HRESULT ApplyStateBlock(DWORD Token) override;
  HRESULT CaptureStateBlock(DWORD Token) override;
  HRESULT DeleteStateBlock(DWORD Token) override;
  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE Type, DWORD* pToken) override;

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                        UINT PrimitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                          const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;

  // This is the creating Direct3D object's profile, not a copy held by the device.
  const DeviceProfile& profile() const { return d3d_->profile(); }

 private:
  // The parts of the state a Set call touches, for recording into a state block.
  StateMask& Recording() { return recording_->mask; }
  bool recordingOn() const { return recording_ != nullptr; }
  // While a block is recording, Set calls write into its values instead of state_, so the live
  // state that drawing uses is left unchanged.
  DeviceState& Target() { return recording_ ? recording_->values : state_; }
  void MarkLight(DWORD index);
  // `generation`: the vertices' buffer's (DrawCall::generation), or 0.
  HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices,
               size_t available, UINT stride, uint64_t generation);
  // Matches by address against the device's own back and depth buffers.
  bool IsRenderSurface(const Surface* s) const {
    return s == backBuffer_.get() || s == depthBuffer_.get();
  }

  // ResourceOwner, the face the device's resources see.
  ResourceOwner* Owner() { return this; }
  IDirect3DDevice8* Face() override { return this; }
  // Each of the three sets holds each live resource once, by raw pointer. Adopting one that is
  // already present, or forgetting one that is absent, changes nothing. The sets do not own the
  // objects they point to.
  void Adopt(Surface* s) override { images_.insert(s); }
  void Adopt(Texture* t) override { textures_.insert(t); }
  void Adopt(VertexBuffer* vb) override { buffers_.insert(vb); }
  void Forget(Surface* s) override { images_.erase(s); }
  void Forget(Texture* t) override { textures_.erase(t); }
  void Forget(VertexBuffer* vb) override { buffers_.erase(vb); }
  void BeforeLock(Surface& s, DWORD flags) override;
  void BeforeTextureWrite(const Texture& t) override { backend_->BeforeTextureWrite(t); }

  // The device does not own the Direct3D object through this pointer, and that object must be
  // alive whenever the device calls profile().
  Direct3D* d3d_;
  D3DDEVICE_CREATION_PARAMETERS creation_;
  D3DPRESENT_PARAMETERS present_;
  HWND window_;
  std::unique_ptr<Surface> backBuffer_, depthBuffer_;
  DeviceState state_;
  // This is non-null exactly while a block is being recorded, which is what recordingOn tests.
  std::unique_ptr<StateBlock> recording_;
  // Under this numbering token 0 is never valid; for example, token 3 names blocks_[2].
  std::vector<std::unique_ptr<StateBlock>> blocks_;  // token = index + 1
  bool inScene_ = false;
  std::unordered_set<Texture*> textures_;
  std::unordered_set<VertexBuffer*> buffers_;
  std::unordered_set<Surface*> images_;
  // Members are destroyed in reverse order of declaration, so keeping backend_ last makes it go
  // before backBuffer_, depthBuffer_ and the resource sets. Declaring it above them would let
  // those surfaces be destroyed while it still exists.
  std::unique_ptr<Backend> backend_;  // after the surfaces it draws into, so it goes first
};

}  // namespace zd3d8

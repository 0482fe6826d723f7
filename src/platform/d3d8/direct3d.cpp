// The Direct3D object: adapter display mode, format checks, capabilities and device creation.
#include <cstring>

#include "platform/d3d8/device.h"
#include "platform/d3d8/formats.h"
#include "platform/win32/window_internal.h"

namespace zd3d8 {
namespace {

// These are the only formats accepted for back buffers and render targets, both by CreateDevice
// and by CheckDeviceFormat.
bool IsBackBufferFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8; }

// The back-ends a profile may ask for.
constexpr struct {
  BackendKind kind;
  MakeBackendFn make;
} kBackends[] = {
    {BackendKind::Software, MakeSoftBackend},
    {BackendKind::Recording, MakeRecordingBackend},
};

// Returns null for a kind missing from kBackends, and CreateDevice reports that as
// D3DERR_NOTAVAILABLE.
MakeBackendFn FindBackend(BackendKind kind) {
  for (const auto& b : kBackends)
    if (b.kind == kind) return b.make;
  return nullptr;
}

}  // namespace

// Reports the desktop's size and refresh rate, always with format X8R8G8B8. With no display it
// fails with D3DERR_NOTAVAILABLE.
HRESULT Direct3D::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) {
  if (Adapter != D3DADAPTER_DEFAULT || !pMode) return D3DERR_INVALIDCALL;
  if (!zplatform::DisplayAvailable()) return D3DERR_NOTAVAILABLE;
  int w = 0, h = 0, hz = 0;
  zplatform::DisplayMode(&w, &h, &hz);
  pMode->Width = UINT(w);
  pMode->Height = UINT(h);
  pMode->RefreshRate = UINT(hz);
  pMode->Format = D3DFMT_X8R8G8B8;
  return D3D_OK;
}

// DeviceType is never consulted. For surfaces, depth-stencil usage is tested first, so a request
// with both depth and render-target usage is judged only against the profile's depth list. A plain
// surface accepts any format in the table, block and depth formats included.
HRESULT Direct3D::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                    DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
  if (Adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
  if (AdapterFormat != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
  switch (RType) {
    case D3DRTYPE_TEXTURE:
      return TextureFormatAllowed(profile_, CheckFormat, Usage) ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_SURFACE:
      if (Usage & D3DUSAGE_DEPTHSTENCIL) {
        for (D3DFORMAT f : profile_.depthFormats)
          if (f == CheckFormat) return D3D_OK;
        return D3DERR_NOTAVAILABLE;
      }
      if (Usage & D3DUSAGE_RENDERTARGET)
        return IsBackBufferFormat(CheckFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
      return FindFormat(CheckFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_VERTEXBUFFER:
      return CheckFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    default:
      return D3DERR_NOTAVAILABLE;
  }
}

// DeviceType is not checked, only stamped into the copy, so HAL and REF queries get the same
// profile caps.
HRESULT Direct3D::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps) {
  if (Adapter != D3DADAPTER_DEFAULT || !pCaps) return D3DERR_INVALIDCALL;
  *pCaps = profile_.caps;
  pCaps->DeviceType = DeviceType;
  return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                               DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pp,
                               IDirect3DDevice8** ppDevice) {
  if (!ppDevice || !pp || Adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
  if (DeviceType != D3DDEVTYPE_HAL && DeviceType != D3DDEVTYPE_REF) return D3DERR_INVALIDCALL;
  MakeBackendFn makeBackend = FindBackend(profile_.backend);
  if (profile_.createDeviceFails || !makeBackend) return D3DERR_NOTAVAILABLE;
  // Only windowed devices: the stand-in draws into a window or into memory.
  if (!pp->Windowed) return D3DERR_NOTAVAILABLE;

  // Works on a copy and writes it back to *pp only after the device exists, so a failed call
  // leaves the caller's parameters as they were. On success the caller sees the filled-in values.
  D3DPRESENT_PARAMETERS present = *pp;
  // hDeviceWindow wins when it is set; otherwise the device draws into the focus window.
  HWND window = present.hDeviceWindow ? present.hDeviceWindow : hFocusWindow;
  if (present.BackBufferFormat == D3DFMT_UNKNOWN) present.BackBufferFormat = D3DFMT_X8R8G8B8;
  if (!IsBackBufferFormat(present.BackBufferFormat)) return D3DERR_NOTAVAILABLE;
  // A count of zero or one becomes one back buffer, and two or more fail.
  if (present.BackBufferCount > 1) return D3DERR_INVALIDCALL;
  present.BackBufferCount = 1;
  // Only the open sides are filled: width 1024 with height 0 and an 800 x 600 client area gives
  // 1024 x 600.
  if (present.BackBufferWidth == 0 || present.BackBufferHeight == 0) {
    // A windowed device takes the window's client size for what is left open.
    RECT rc = {};
    if (!window || !zplatform::IsLiveWindow(window) || !GetClientRect(window, &rc))
      return D3DERR_INVALIDCALL;
    if (present.BackBufferWidth == 0) present.BackBufferWidth = UINT(rc.right - rc.left);
    if (present.BackBufferHeight == 0) present.BackBufferHeight = UINT(rc.bottom - rc.top);
  }
  // A zero side can still arrive here from a client area of zero size, and it is refused along
  // with any side above 16384.
  constexpr UINT kMaxSide = 16384;
  if (present.BackBufferWidth == 0 || present.BackBufferHeight == 0 ||
      present.BackBufferWidth > kMaxSide || present.BackBufferHeight > kMaxSide)
    return D3DERR_INVALIDCALL;
  // The depth format must both be listed by the profile and be a Depth entry in the format table,
  // so a colour format placed in depthFormats is still refused.
  if (present.EnableAutoDepthStencil) {
    bool allowed = false;
    for (D3DFORMAT f : profile_.depthFormats) allowed |= f == present.AutoDepthStencilFormat;
    const PixelFormatInfo* info = FindFormat(present.AutoDepthStencilFormat);
    if (!allowed || !info || info->cls != FormatClass::Depth) return D3DERR_NOTAVAILABLE;
  }

  // Records the focus window as passed, even when the device draws into hDeviceWindow.
  D3DDEVICE_CREATION_PARAMETERS creation = {Adapter, DeviceType, hFocusWindow, BehaviorFlags};
  Device* device = nullptr;
  // Only allocation failure is caught, and it is reported as D3DERR_OUTOFVIDEOMEMORY; any other
  // exception from the constructor leaves this call.
  try {
    device = new Device(this, creation, present, window, makeBackend);
  } catch (const std::bad_alloc&) {
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *pp = present;
  *ppDevice = device;
  return D3D_OK;
}

}  // namespace zd3d8

// Requires the exact D3D_SDK_VERSION and copies the current profile into the new object, so a
// later SetProfile affects only objects created after it.
extern "C" IDirect3D8* Direct3DCreate8(UINT SDKVersion) {
  if (SDKVersion != D3D_SDK_VERSION) return nullptr;
  const zd3d8::DeviceProfile& profile = zd3d8::CurrentProfile();
  if (profile.direct3DCreateFails) return nullptr;
  return new zd3d8::Direct3D(profile);
}

// The memory-back-end window and device shared by the tools, benchmarks and tests.
#include "memory_device.h"

#include "platform/win32/seam.h"
#include "platform/win32/win32.h"

namespace ztool {

// Destroy comes first, so calling Create again does not leave the earlier class and window behind.
// The class is only recorded once registration succeeds, so Destroy never unregisters a class this
// object did not register.
bool MemoryWindow::Create(const char* className, int width, int height) {
  Destroy();
  zplatform::SelectBackend(zplatform::Backend::Memory);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  if (RegisterClassA(&wc) == 0) return false;
  className_ = className;
  hwnd_ = CreateWindowExA(0, className, className, WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                          nullptr, nullptr, wc.hInstance, nullptr);
  return hwnd_ != nullptr;
}

// The window goes before its class, because Windows refuses to unregister a class that still has
// windows. The null checks make repeated calls harmless.
void MemoryWindow::Destroy() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  if (className_ != nullptr) UnregisterClassA(className_, GetModuleHandleA(nullptr));
  className_ = nullptr;
}

HRESULT MemoryDevice::Create(const DeviceSetup& setup) {
  Release();
  zplatform::SelectBackend(zplatform::Backend::Memory);
  if (setup.windowClass != nullptr &&
      !window_.Create(setup.windowClass, setup.windowWidth, setup.windowHeight)) {
    return E_FAIL;
  }
  // Without a window class, window_.hwnd() is null, and the device is made with no window.
  d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
  if (d3d_ == nullptr) return E_FAIL;
  D3DPRESENT_PARAMETERS pp = {};
  pp.BackBufferWidth = setup.width;
  pp.BackBufferHeight = setup.height;
  pp.BackBufferFormat = setup.format;
  // Only D3DFMT_UNKNOWN asks the adapter. For example, a 32-bit desktop makes the back buffer
  // match the display mode.
  if (setup.format == D3DFMT_UNKNOWN) {
    D3DDISPLAYMODE mode;
    const HRESULT hr = d3d_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    if (FAILED(hr)) return hr;
    pp.BackBufferFormat = mode.Format;
  }
  pp.BackBufferCount = 1;
  pp.SwapEffect = setup.swapEffect;
  pp.hDeviceWindow = window_.hwnd();
  pp.Windowed = TRUE;
  if (setup.depth != D3DFMT_UNKNOWN) {
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = setup.depth;
  }
  return d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_.hwnd(),
                            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device_);
}

// Released in reverse order of making: the device, then the Direct3D object that made it, then the
// window.
void MemoryDevice::Release() {
  if (device_ != nullptr) device_->Release();
  device_ = nullptr;
  if (d3d_ != nullptr) d3d_->Release();
  d3d_ = nullptr;
  window_.Destroy();
}

}  // namespace ztool

// Test support: a window and a Direct3D device on the memory back-end, made in the order the
// program makes them and released in reverse when the holder goes out of scope.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/seam.h"
#include "platform/win32/win32.h"

namespace testsupport {

// A registered window class with one window of it. Create asserts, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE; whatever was made before a failure is still released.
class MemoryWindow {
 public:
  MemoryWindow() = default;
  MemoryWindow(const MemoryWindow&) = delete;
  MemoryWindow& operator=(const MemoryWindow&) = delete;
  ~MemoryWindow() { Destroy(); }

  void Create(const char* className, int width, int height, const char* title = "") {
    Destroy();
    zplatform::SelectBackend(zplatform::Backend::Memory);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    className_ = className;
    hwnd_ = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }

  void Destroy() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    if (!className_.empty()) UnregisterClassA(className_.c_str(), nullptr);
    className_.clear();
  }

  HWND hwnd() const { return hwnd_; }

 private:
  std::string className_;
  HWND hwnd_ = nullptr;
};

// What the device is made with. The defaults are a small windowless back buffer without depth.
struct DeviceSetup {
  const char* windowClass = nullptr;  // no class: the device has no window
  int windowWidth = 0;
  int windowHeight = 0;
  UINT width = 64;  // back buffer
  UINT height = 48;
  D3DFORMAT format = D3DFMT_X8R8G8B8;  // D3DFMT_UNKNOWN: the adapter's display-mode format
  D3DFORMAT depth = D3DFMT_UNKNOWN;    // D3DFMT_UNKNOWN: no depth buffer
  D3DSWAPEFFECT swapEffect = D3DSWAPEFFECT_DISCARD;
};

// The Direct3D object and a software-vertex-processing device, windowed, with one back
// buffer. The device profile in force (device_config.h) is the caller's to set first.
class MemoryDevice {
 public:
  MemoryDevice() = default;  // not copyable, as its window is not
  ~MemoryDevice() { Release(); }

  void Create(const DeviceSetup& setup) {
    Release();
    zplatform::SelectBackend(zplatform::Backend::Memory);
    if (setup.windowClass != nullptr) {
      ASSERT_NO_FATAL_FAILURE(
          window_.Create(setup.windowClass, setup.windowWidth, setup.windowHeight));
    }
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = setup.width;
    pp.BackBufferHeight = setup.height;
    pp.BackBufferFormat = setup.format;
    if (setup.format == D3DFMT_UNKNOWN) {
      D3DDISPLAYMODE mode;
      ASSERT_EQ(d3d_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), S_OK);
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
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_.hwnd(),
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device_),
              S_OK);
  }

  void Release() {
    if (device_ != nullptr) device_->Release();
    device_ = nullptr;
    if (d3d_ != nullptr) d3d_->Release();
    d3d_ = nullptr;
    window_.Destroy();
  }

  IDirect3DDevice8* device() const { return device_; }
  IDirect3D8* d3d() const { return d3d_; }
  HWND hwnd() const { return window_.hwnd(); }

 private:
  MemoryWindow window_;
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
};

}  // namespace testsupport

// A window and a Direct3D device on the memory back-end, for the tools, benchmarks and tests
// that need a real device to load models or make textures; released in reverse order of
// making when the holder goes.
#pragma once

#include "platform/d3d8/d3d8.h"

namespace ztool {

// A registered window class with one window of it, both gone with the holder.
class MemoryWindow {
 public:
  MemoryWindow() = default;
  MemoryWindow(const MemoryWindow&) = delete;
  MemoryWindow& operator=(const MemoryWindow&) = delete;
  ~MemoryWindow() { Destroy(); }

  // False when the class cannot be registered or the window made.
  bool Create(const char* className, int width, int height);
  void Destroy();
  HWND hwnd() const { return hwnd_; }

 private:
  const char* className_ = nullptr;
  HWND hwnd_ = nullptr;
};

// What the device is made with. The defaults are a small windowless back buffer without depth.
struct DeviceSetup {
  const char* windowClass = nullptr;  // none: the device belongs to no window
  int windowWidth = 0;
  int windowHeight = 0;
  UINT width = 64;  // back buffer
  UINT height = 48;
  D3DFORMAT format = D3DFMT_X8R8G8B8;  // D3DFMT_UNKNOWN: the adapter's display-mode format
  D3DFORMAT depth = D3DFMT_UNKNOWN;    // D3DFMT_UNKNOWN: no depth buffer
  D3DSWAPEFFECT swapEffect = D3DSWAPEFFECT_DISCARD;
};

// The Direct3D object and a windowed software-vertex-processing device with one back buffer.
// The device profile in force (device_config.h) is the caller's to set first.
class MemoryDevice {
 public:
  MemoryDevice() = default;  // not copyable, as its window is not
  ~MemoryDevice() { Release(); }

  // S_OK, or the failing step's code (E_FAIL for the window or the Direct3D object). What was
  // made before a failure stays until Release or the destructor.
  HRESULT Create(const DeviceSetup& setup);
  void Release();

  IDirect3DDevice8* device() const { return device_; }
  IDirect3D8* d3d() const { return d3d_; }
  HWND hwnd() const { return window_.hwnd(); }

 private:
  MemoryWindow window_;
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
};

}  // namespace ztool

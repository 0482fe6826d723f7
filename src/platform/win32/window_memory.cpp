// Window back-end that keeps windows in memory only: for tests and headless tools. It has
// no events and no keyboard; frames presented to it are kept for LastPresentedFrame.
#include <algorithm>
#include <cstddef>

#include "platform/win32/seam.h"
#include "platform/win32/window_internal.h"

namespace zplatform {

namespace {

struct MemoryWindow : BackendWindow {
  bool visible = false;
  Frame lastFrame;
};

// Keeps a copy of the frame, rows top to bottom without padding.
void Present(BackendWindow* window, const uint32_t* pixels, int width, int height, int pitchBytes) {
  Frame& frame = static_cast<MemoryWindow*>(window)->lastFrame;
  frame.width = width;
  frame.height = height;
  frame.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                        static_cast<ptrdiff_t>(y) * pitchBytes);
    std::copy(row, row + width, frame.pixels.begin() + static_cast<ptrdiff_t>(y) * width);
  }
}

// The kept frame itself is where the next one is written.
PresentTarget BeginPresent(BackendWindow* window, int width, int height) {
  Frame& frame = static_cast<MemoryWindow*>(window)->lastFrame;
  frame.width = width;
  frame.height = height;
  frame.pixels.resize(static_cast<size_t>(width) * height);
  return {frame.pixels.data(), width * 4};
}

// The desktop this back-end pretends to have.
constexpr int kDesktopWidth = 1024;
constexpr int kDesktopHeight = 768;

const WindowBackendOps kMemoryOps = {
    /*start=*/[]() { return true; },
    /*create=*/[](const char*, int, int, int, int) -> BackendWindow* { return new MemoryWindow; },
    /*destroy=*/[](BackendWindow* w) { delete static_cast<MemoryWindow*>(w); },
    /*show=*/
    [](BackendWindow* w, bool visible) { static_cast<MemoryWindow*>(w)->visible = visible; },
    /*pump=*/[]() {},
    /*present=*/Present,
    /*refreshRate=*/[](BackendWindow*) { return 0; },
    /*displayMode=*/
    [](int* width, int* height, int* refreshHz) {
      *width = kDesktopWidth;
      *height = kDesktopHeight;
      *refreshHz = 0;
    },
    /*keyDown=*/[](int) { return false; },
    /*lastFrame=*/
    [](BackendWindow* w) -> const Frame* { return &static_cast<MemoryWindow*>(w)->lastFrame; },
    /*beginPresent=*/BeginPresent,
    /*endPresent=*/[](BackendWindow*) {},
};

}  // namespace

const WindowBackendOps& MemoryBackendOps() { return kMemoryOps; }

}  // namespace zplatform

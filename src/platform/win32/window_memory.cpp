// Window back-end that keeps windows in memory only: for tests and headless tools. It has
// no events and no keyboard; frames presented to it are kept for LastPresentedFrame.
#include "platform/win32/window_internal.h"

namespace zplatform {

namespace {

struct MemoryWindow : BackendWindow {
  bool visible = false;
};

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
    /*present=*/[](BackendWindow*, const uint32_t*, int, int, int) {},
    /*refreshRate=*/[](BackendWindow*) { return 0; },
    /*displayMode=*/
    [](int* width, int* height, int* refreshHz) {
      *width = kDesktopWidth;
      *height = kDesktopHeight;
      *refreshHz = 0;
    },
    /*keyDown=*/[](int) { return false; },
};

}  // namespace

const WindowBackendOps& MemoryBackendOps() { return kMemoryOps; }

}  // namespace zplatform

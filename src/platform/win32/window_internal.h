// Private interface of the Win32 stand-in's window layer, shared with the Direct3D 8
// stand-in (present) and the window back-ends (window_sdl.cpp, window_memory.cpp).
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

namespace zplatform {

// ---- For the device ----
bool IsLiveWindow(HWND hwnd);
// False when the SDL back-end has no display to open windows on.
bool DisplayAvailable();
// Desktop size and refresh rate of the display the program would run on (0 Hz: unknown).
void DisplayMode(int* width, int* height, int* refreshHz);
// Shows a frame in the window: X8R8G8B8 rows top to bottom. The SDL back-end scales it to
// the client area; the memory back-end keeps it for LastPresentedFrame.
void PresentFrame(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes);
// The same in two steps, for a device that writes the frame into the window's own storage
// as it finishes each part of it: where to write a frame of width x height (null when the
// window has no such storage: present with PresentFrame), then the frame, written there and
// held in `pixels` as well, is shown.
struct PresentTarget {
  uint32_t* pixels;
  int pitchBytes;
};
PresentTarget BeginPresentFrame(HWND hwnd, int width, int height);
void EndPresentFrame(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes);
// Refresh rate of the window's display in Hz, 0 when unknown (then nothing paces).
int WindowRefreshRate(HWND hwnd);
// Blocks until the next refresh of the window's display, measured from the previous wait.
void WaitForRefresh(HWND hwnd);

// ---- Between the window layer and its back-ends ----
struct Frame;  // seam.h

// Base of each back-end's own window record (SdlWindow, MemoryWindow); the window layer only
// holds pointers to it.
struct BackendWindow {};

struct WindowBackendOps {
  bool (*start)();  // brings the back-end up; false when it cannot run here
  BackendWindow* (*create)(const char* title, int x, int y, int clientWidth, int clientHeight);
  void (*destroy)(BackendWindow* window);
  void (*show)(BackendWindow* window, bool visible);
  // Hands every pending window-system event to the window layer through the callbacks below.
  void (*pump)();
  void (*present)(BackendWindow* window, const uint32_t* pixels, int width, int height,
                  int pitchBytes);
  int (*refreshRate)(BackendWindow* window);
  void (*displayMode)(int* width, int* height, int* refreshHz);
  // Keyboard state of one virtual key, from the back-end's own keyboard.
  bool (*keyDown)(int vk);
  // The last frame presented to the window, for a back-end that keeps it (else null).
  const Frame* (*lastFrame)(BackendWindow* window);
  // Present in two steps: storage for the next frame of width x height (null pixels when
  // there is none), then show what was written there.
  PresentTarget (*beginPresent)(BackendWindow* window, int width, int height);
  void (*endPresent)(BackendWindow* window);
};

const WindowBackendOps& SdlBackendOps();
const WindowBackendOps& MemoryBackendOps();

// Called by back-ends while pumping.
void OnWindowCloseRequested(BackendWindow* window);
void OnWindowResized(BackendWindow* window, int clientWidth, int clientHeight);
// A key went down: GetAsyncKeyState reports it down on its next poll of that key even when
// it was released before then, so a press shorter than a frame is not lost.
void OnKeyPressed(int vk);

// The largest rectangle of a source's proportions that fits an area, centred in it: where a
// frame of sourceWidth x sourceHeight is shown in an area of areaWidth x areaHeight.
struct FitRect {
  int x, y, width, height;
};
FitRect FitKeepingAspect(int sourceWidth, int sourceHeight, int areaWidth, int areaHeight);

// The clock behind GetTickCount (virtual or real) without the tick query and observer of
// seam.h: the platform's own timing is not the program's.
DWORD ClockTicks();

// Runs the pump hook of seam.h, if one is set.
void RunPumpHook();

}  // namespace zplatform

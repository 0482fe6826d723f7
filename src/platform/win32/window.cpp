// Win32 stand-in: window classes, windows, the thread message queue and the window
// procedure calls, over the window back-end chosen through seam.h (SDL2 or memory).
#include <strings.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/win32/seam.h"
#include "platform/win32/window_internal.h"

namespace zplatform {
namespace {

// One registered class: the caller's WNDCLASSA copied by value, and its name as given, while the
// map key in WindowSystem is the lower-case form.
struct WindowClass {
  WNDCLASSA desc;
  std::string name;
};

// One record per HWND. The procedure is taken from the class at creation. `outer` includes frame
// and caption, while the client sizes exclude them. `lastRefreshTick` is read and written only by
// WaitForRefresh.
struct Window {
  HWND handle;
  WNDPROC proc;
  BackendWindow* backend = nullptr;
  RECT outer;  // screen coordinates
  int clientWidth;
  int clientHeight;
  DWORD lastRefreshTick = 0;
};

// All state of the window layer. The start flags make each selected back-end try to start at most
// once. Windows are keyed by the numeric handle value. Handles start at 0x10000 and step by 0x10,
// so they are never null and never reused in one run. The quit request lives outside the queue so
// that WM_QUIT can be delivered after every posted message.
struct WindowSystem {
  Backend backend = Backend::Sdl;
  bool started = false;
  bool startFailed = false;
  std::map<std::string, WindowClass> classes;  // keyed by lower-case name
  std::map<uintptr_t, std::unique_ptr<Window>> windows;
  uintptr_t nextHandle = 0x10000;
  std::deque<MSG> queue;
  bool quitPosted = false;
  int quitCode = 0;
  std::function<void()> pumpHook;
  std::function<void()> peekHook;
  PresentObserver presentObserver;
  HWND lastPresented = nullptr;

  // Windows still open at process exit go with the process, as on Windows.
  ~WindowSystem() {
    // Each back-end window is destroyed through the ops of the back-end selected at exit time.
    for (auto& [id, window] : windows)
      if (window->backend)
        (backend == Backend::Sdl ? SdlBackendOps() : MemoryBackendOps()).destroy(window->backend);
  }
};

// A function-local static is built on first use, so every entry point can reach it in any order.
WindowSystem& System() {
  static WindowSystem system;
  return system;
}

const WindowBackendOps& Ops() {
  return System().backend == Backend::Sdl ? SdlBackendOps() : MemoryBackendOps();
}

// After a failed start, later calls return false without retrying, until SelectBackend clears the
// flags.
bool StartBackend() {
  WindowSystem& sys = System();
  if (!sys.started && !sys.startFailed) {
    sys.started = Ops().start();
    sys.startFailed = !sys.started;
  }
  return sys.started;
}

// A null name becomes an empty string. Each char goes through unsigned char because tolower is
// undefined for negative values.
std::string Lower(const char* s) {
  std::string out(s ? s : "");
  for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

// Unknown and null handles give nullptr, which every public call checks before touching a window.
Window* Find(HWND hwnd) {
  auto it = System().windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == System().windows.end() ? nullptr : it->second.get();
}

// A linear search, because back-ends report events by their own window pointer, not by HWND.
Window* FindBackend(BackendWindow* backend) {
  for (auto& [id, window] : System().windows)
    if (window->backend == backend) return window.get();
  return nullptr;
}

// Pumps the back-end and runs the test hook: the two things every polling call does.
void Pump() {
  // The back-end is pumped only once it has started, so polling before any window exists does not
  // start it.
  if (System().started) Ops().pump();
  RunPumpHook();
}

struct StockToken {
  int index;
};
// Only the addresses of these entries matter: GetStockObject hands out &gStockObjects[i] as the
// object.
StockToken gStockObjects[32] = {{0},  {1},  {2},  {3},  {4},  {5},  {6},  {7},  {8},  {9},  {10},
                                {11}, {12}, {13}, {14}, {15}, {16}, {17}, {18}, {19}, {20}, {21},
                                {22}, {23}, {24}, {25}, {26}, {27}, {28}, {29}, {30}, {31}};
// As with the stock objects, only the addresses of these serve, as the icon and cursor handles.
int gSystemIcon;
int gSystemCursor;

}  // namespace

// Selecting the current back-end does nothing. A change clears both start flags, so the next call
// that needs a display starts the new back-end.
void SelectBackend(Backend backend) {
  WindowSystem& sys = System();
  if (sys.backend == backend) return;
  sys.backend = backend;
  sys.started = false;
  sys.startFailed = false;
}

Backend CurrentBackend() { return System().backend; }

// Returns null once the last presented window has been destroyed.
HWND LastPresentedWindow() {
  return Find(System().lastPresented) ? System().lastPresented : nullptr;
}

// A null hwnd means the last presented window. The result is null when the back-end keeps no
// frames (SDL leaves lastFrame null) or nothing has been presented yet (empty pixels).
const Frame* LastPresentedFrame(HWND hwnd) {
  Window* w = Find(hwnd ? hwnd : System().lastPresented);
  if (!w || !w->backend || !Ops().lastFrame) return nullptr;
  const Frame* frame = Ops().lastFrame(w->backend);
  return frame && !frame->pixels.empty() ? frame : nullptr;
}

void SetPumpHook(std::function<void()> hook) { System().pumpHook = std::move(hook); }

void SetPeekHook(std::function<void()> hook) { System().peekHook = std::move(hook); }

void SetPresentObserver(PresentObserver observer) {
  System().presentObserver = std::move(observer);
}

void RunPumpHook() {
  if (System().pumpHook) System().pumpHook();
}

// Appends in posting order, stamped with the platform clock; the cursor point is left at 0,0.
void PostSystemMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  System().queue.push_back(MSG{hwnd, message, wParam, lParam, ClockTicks(), {0, 0}});
}

bool IsLiveWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

bool DisplayAvailable() { return StartBackend(); }

// All three are zeroed first, so the caller sees zeros when the start fails or the back-end's
// query fails.
void DisplayMode(int* width, int* height, int* refreshHz) {
  *width = *height = *refreshHz = 0;
  if (StartBackend()) Ops().displayMode(width, height, refreshHz);
}

namespace {

// What every present ends with: the window is the last presented, and the observer sees the
// frame.
void Presented(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes) {
  System().lastPresented = hwnd;
  if (System().presentObserver) System().presentObserver(hwnd, pixels, width, height, pitchBytes);
}

}  // namespace

// A window without a back-end window still becomes the last presented and still reaches the
// observer.
void PresentFrame(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes) {
  Window* w = Find(hwnd);
  if (!w || width <= 0 || height <= 0) return;
  if (w->backend) Ops().present(w->backend, pixels, width, height, pitchBytes);
  Presented(hwnd, pixels, width, height, pitchBytes);
}

// {nullptr, 0} tells the caller to fall back to PresentFrame.
PresentTarget BeginPresentFrame(HWND hwnd, int width, int height) {
  Window* w = Find(hwnd);
  if (!w || !w->backend || width <= 0 || height <= 0 || !Ops().beginPresent) return {nullptr, 0};
  return Ops().beginPresent(w->backend, width, height);
}

// Unlike PresentFrame there is no size check here; the back-end only shows what it locked in
// BeginPresentFrame.
void EndPresentFrame(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes) {
  Window* w = Find(hwnd);
  if (!w) return;
  if (w->backend) Ops().endPresent(w->backend);
  Presented(hwnd, pixels, width, height, pitchBytes);
}

int WindowRefreshRate(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->backend ? Ops().refreshRate(w->backend) : 0;
}

// For example, at 60 Hz the period is 1000 / 60 = 16 ms; if 10 ms have passed since the last wait,
// it sleeps 6. Unsigned subtraction keeps `elapsed` right across a wrap of the tick counter. The
// stamp is taken after sleeping, so the next period counts from the wake-up.
void WaitForRefresh(HWND hwnd) {
  Window* w = Find(hwnd);
  int hz = WindowRefreshRate(hwnd);
  if (!w || hz <= 0) return;
  const DWORD period = 1000u / static_cast<DWORD>(hz);
  DWORD now = ClockTicks();
  DWORD elapsed = now - w->lastRefreshTick;
  if (elapsed < period) Sleep(period - elapsed);
  w->lastRefreshTick = ClockTicks();
}

// The close request becomes a queued WM_CLOSE, so the window procedure decides; DefWindowProcA
// destroys the window.
void OnWindowCloseRequested(BackendWindow* backend) {
  if (Window* w = FindBackend(backend)) PostSystemMessage(w->handle, WM_CLOSE, 0, 0);
}

// The top-left corner stays and the outer rectangle grows by the frame: a client of 800 x 600
// gives an outer width of 800 + 2 * kWindowFrameWidth. The lParam packs the height in the high 16
// bits and the width in the low 16, as WM_SIZE does.
void OnWindowResized(BackendWindow* backend, int clientWidth, int clientHeight) {
  Window* w = FindBackend(backend);
  if (!w) return;
  w->clientWidth = clientWidth;
  w->clientHeight = clientHeight;
  w->outer.right = w->outer.left + clientWidth + 2 * kWindowFrameWidth;
  w->outer.bottom = w->outer.top + clientHeight + kWindowCaptionHeight + kWindowFrameWidth;
  PostSystemMessage(w->handle, WM_SIZE, 0,
                    static_cast<LPARAM>((clientHeight << 16) | (clientWidth & 0xffff)));
}

}  // namespace zplatform

using namespace zplatform;

extern "C" {

// Names are matched without regard to case, and a duplicate gives 0. The atom is 0xC000 plus the
// class count, so the first class gets 0xC001; after an unregister the count shrinks and an atom
// can repeat.
ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  std::string key = Lower(wc->lpszClassName);
  auto& classes = System().classes;
  if (classes.count(key)) return 0;  // already registered
  classes[key] = WindowClass{*wc, wc->lpszClassName};
  return static_cast<ATOM>(0xC000 + classes.size());
}

// A class is refused while any window uses its procedure. The match is by procedure, so classes
// sharing one procedure block each other.
BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  auto it = System().classes.find(Lower(name));
  if (it == System().classes.end()) return FALSE;
  for (auto& [id, w] : System().windows)
    if (w->proc == it->second.desc.lpfnWndProc) return FALSE;  // a window still uses it
  System().classes.erase(it);
  return TRUE;
}

// CW_USEDEFAULT in x places the window at 0,0, and in width gives 640 x 480. With WS_CAPTION the
// given size is the outer one, and the client is smaller by the frame and caption.
HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, LPVOID) {
  auto it = System().classes.find(Lower(className));
  if (it == System().classes.end()) {
    SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
    return nullptr;
  }
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = 640, height = 480;
  const bool framed = (style & WS_CAPTION) != 0;
  const int clientWidth = framed ? width - 2 * kWindowFrameWidth : width;
  const int clientHeight = framed ? height - kWindowCaptionHeight - kWindowFrameWidth : height;
  // The back-end is started on the first window creation, not at program start.
  if (!StartBackend()) return nullptr;
  BackendWindow* backend = Ops().create(title ? title : "", x, y, clientWidth, clientHeight);
  if (!backend) return nullptr;

  auto window = std::make_unique<Window>();
  window->handle = reinterpret_cast<HWND>(System().nextHandle);
  System().nextHandle += 0x10;
  window->proc = it->second.desc.lpfnWndProc;
  window->backend = backend;
  window->outer = RECT{x, y, x + width, y + height};
  window->clientWidth = clientWidth;
  window->clientHeight = clientHeight;
  HWND hwnd = window->handle;
  System().windows[reinterpret_cast<uintptr_t>(hwnd)] = std::move(window);
  // WM_CREATE is sent only once the window is in the map, so the procedure can already use the
  // handle. The window is looked up again because `window` was moved into the map.
  Find(hwnd)->proc(hwnd, WM_CREATE, 0, 0);
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // WM_DESTROY goes out while the window still exists. The procedure may destroy it itself, hence
  // the second lookup.
  w->proc(hwnd, WM_DESTROY, 0, 0);
  w = Find(hwnd);  // the procedure may have done anything
  if (!w) return TRUE;
  if (w->backend) Ops().destroy(w->backend);
  System().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // Any command but SW_HIDE shows the window. The result is always FALSE.
  if (w->backend) Ops().show(w->backend, cmd != SW_HIDE);
  return FALSE;  // "was previously hidden"
}

BOOL UpdateWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->clientWidth, w->clientHeight};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  *rect = w->outer;
  return TRUE;
}

// `cx` and `cy` are taken as the outer size including the frame, whatever the style. Only the
// recorded rectangles change; the back-end window is not resized.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  w->outer = RECT{x, y, x + cx, y + cy};
  w->clientWidth = cx - 2 * kWindowFrameWidth;
  w->clientHeight = cy - kWindowCaptionHeight - kWindowFrameWidth;
  return TRUE;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  // The name is compared as a pointer value, so only the exact IDI_APPLICATION constant with a
  // null instance gives the shared icon.
  return !instance && name == IDI_APPLICATION ? reinterpret_cast<HICON>(&gSystemIcon) : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  return !instance && name == IDC_ARROW ? reinterpret_cast<HCURSOR>(&gSystemCursor) : nullptr;
}

HGDIOBJ GetStockObject(int i) {
  // Brushes are tokens: the back-ends clear to black themselves.
  return i >= WHITE_BRUSH && i <= BLACK_BRUSH + 1 ? &gStockObjects[i] : nullptr;
}

// The back-end and the hooks run first, so events they produce are queued before the search. The
// first match in posting order wins, and a 0,0 filter matches every message.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  if (!msg) return FALSE;
  Pump();
  if (System().peekHook) System().peekHook();
  auto& queue = System().queue;
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    const bool windowMatches = !hwnd || it->hwnd == hwnd;
    const bool rangeMatches = (filterMin == 0 && filterMax == 0) ||
                              (it->message >= filterMin && it->message <= filterMax);
    if (!windowMatches || !rangeMatches) continue;
    *msg = *it;
    // The function returns right after the erase, so the invalidated iterator is never used again.
    if (remove & PM_REMOVE) queue.erase(it);
    return TRUE;
  }
  // WM_QUIT comes after every posted message, as on Windows.
  if (System().quitPosted && (!hwnd) &&
      ((filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax))) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(System().quitCode), 0, ClockTicks(), {0, 0}};
    // Without PM_REMOVE the quit stays pending and is reported again on the next call.
    if (remove & PM_REMOVE) System().quitPosted = false;
    return TRUE;
  }
  return FALSE;
}

// Only reports TRUE for key-down messages; no character message is ever queued.
BOOL TranslateMessage(const MSG* msg) { return msg && msg->message == WM_KEYDOWN ? TRUE : FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  Window* w = Find(msg->hwnd);
  // Messages for a null or destroyed window call no procedure and give 0.
  return w ? w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM, LPARAM) {
  // Only WM_CLOSE has a default action; every other message gives 0.
  if (message == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  // The procedure is called at once, without going through the queue.
  return w ? w->proc(hwnd, message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null handle posts a message to the thread's queue; an unknown non-null handle is refused.
  if (hwnd && !Find(hwnd)) return FALSE;
  PostSystemMessage(hwnd, message, wParam, lParam);
  return TRUE;
}

void PostQuitMessage(int code) {
  // A later call replaces the code; at most one WM_QUIT is ever pending.
  System().quitPosted = true;
  System().quitCode = code;
}

}  // extern "C"

// Window back-end on SDL2: real windows on the desktop, their close and size events, the
// keyboard, and frames shown through an SDL renderer that scales the back buffer to the
// largest rectangle of its own shape in the client area, with black bars beside it. The
// window's own keys live here too: F11 and Alt+Enter toggle full screen, Escape closes.
#include <SDL2/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/window_internal.h"

namespace zplatform {

namespace {

struct SdlWindow : BackendWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;
  bool locked = false;  // the texture, between BeginPresent and EndPresent
};

std::vector<SdlWindow*>& Windows() {
  static std::vector<SdlWindow*> windows;
  return windows;
}

SdlWindow* FromId(Uint32 id) {
  for (SdlWindow* w : Windows())
    if (SDL_GetWindowID(w->window) == id) return w;
  return nullptr;
}

// SDL video drivers that open no window anyone can see. The program refuses them unless
// ZARVEK_ALLOW_INVISIBLE_VIDEO=1 asks for one: without a display SDL would otherwise settle on
// one of them and the program would run unseen until killed.
constexpr const char* kInvisibleDrivers[] = {"offscreen", "dummy", "evdev"};

bool IsInvisibleDriver(const char* name) {
  for (const char* invisible : kInvisibleDrivers)
    if (name && SDL_strcasecmp(name, invisible) == 0) return true;
  return false;
}

bool EnvSet(const char* name) {
  const char* value = SDL_getenv(name);
  return value && *value;
}

bool InvisibleVideoAllowed() {
  const char* value = SDL_getenv("ZARVEK_ALLOW_INVISIBLE_VIDEO");
  return value && SDL_strcmp(value, "1") == 0;
}

// The drivers SDL may try when the user names none: every one it has but the invisible ones,
// and Wayland only where a compositor could be found (it needs WAYLAND_DISPLAY or
// XDG_RUNTIME_DIR, and without both its library only prints an error).
std::string VisibleDriverList() {
  std::string list;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (!name || IsInvisibleDriver(name)) continue;
    if (SDL_strcasecmp(name, "wayland") == 0 && !EnvSet("WAYLAND_DISPLAY") &&
        !EnvSet("XDG_RUNTIME_DIR"))
      continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

void ReportNoDisplay() {
  std::fprintf(stderr,
               "zarvek: no display found: start it in an X or Wayland session (DISPLAY or "
               "WAYLAND_DISPLAY set), or without one under Xvfb: xvfb-run zarvek\n");
}

bool Start() {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  const bool allowInvisible = InvisibleVideoAllowed();
  // A driver named in SDL_VIDEODRIVER still wins over this list.
  const std::string visible = VisibleDriverList();
  if (!allowInvisible) {
    if (visible.empty() && !EnvSet("SDL_VIDEODRIVER")) {
      ReportNoDisplay();
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, visible.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    ReportNoDisplay();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!allowInvisible && IsInvisibleDriver(driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::fprintf(stderr,
                 "zarvek: the video driver \"%s\" shows no window; set "
                 "ZARVEK_ALLOW_INVISIBLE_VIDEO=1 to run on it anyway\n",
                 driver);
    return false;
  }
  return true;
}

SdlWindow* Create(const char* title, int x, int y, int clientWidth, int clientHeight) {
  auto* w = new SdlWindow;
  w->window = SDL_CreateWindow(title, x + kWindowFrameWidth, y + kWindowCaptionHeight, clientWidth,
                               clientHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!w->window) {
    std::fprintf(stderr, "zarvek platform: cannot open a window: %s\n", SDL_GetError());
    delete w;
    return nullptr;
  }
  // The renderer is made now: an accelerated one may re-create the X window, which must
  // happen before the window is shown and its id seen by anyone.
  w->renderer = SDL_CreateRenderer(w->window, -1, 0);
  if (!w->renderer) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
  if (!w->renderer) std::fprintf(stderr, "zarvek platform: no renderer: %s\n", SDL_GetError());
  Windows().push_back(w);
  return w;
}

void Destroy(SdlWindow* w) {
  std::erase(Windows(), w);
  if (w->texture) SDL_DestroyTexture(w->texture);
  if (w->renderer) SDL_DestroyRenderer(w->renderer);
  SDL_DestroyWindow(w->window);
  delete w;
}

void Show(SdlWindow* w, bool visible) {
  if (visible)
    SDL_ShowWindow(w->window);
  else
    SDL_HideWindow(w->window);
}

int VirtualKeyOf(SDL_Scancode scancode);

void ToggleFullscreen(SdlWindow* w) {
  const bool full = (SDL_GetWindowFlags(w->window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (SDL_SetWindowFullscreen(w->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    std::fprintf(stderr, "zarvek platform: cannot switch full screen: %s\n", SDL_GetError());
}

// The window's own keys, apart from the game's.
void WindowKey(SdlWindow* w, const SDL_Keysym& key) {
  if (key.scancode == SDL_SCANCODE_ESCAPE) OnWindowCloseRequested(w);
  const bool altEnter = key.scancode == SDL_SCANCODE_RETURN && (key.mod & KMOD_ALT) != 0;
  if (key.scancode == SDL_SCANCODE_F11 || altEnter) ToggleFullscreen(w);
}

void Pump() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      // Ctrl+C in the terminal: close every window as the window manager would.
      for (SdlWindow* w : std::vector<SdlWindow*>(Windows())) OnWindowCloseRequested(w);
    } else if (event.type == SDL_WINDOWEVENT) {
      SdlWindow* w = FromId(event.window.windowID);
      if (!w) continue;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) OnWindowCloseRequested(w);
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        OnWindowResized(w, event.window.data1, event.window.data2);
    } else if (event.type == SDL_KEYDOWN) {
      // Every press counts, however short: the key state holds it until it is polled. The
      // repeats of a held key are no new presses.
      if (event.key.repeat) continue;
      if (const int vk = VirtualKeyOf(event.key.keysym.scancode)) OnKeyPressed(vk);
      if (SdlWindow* w = FromId(event.key.windowID)) WindowKey(w, event.key.keysym);
    }
  }
}

// Smooth scaling unless ZARVEK_SCALE=nearest asks for whole pixels.
SDL_ScaleMode ScaleMode() {
  const char* value = SDL_getenv("ZARVEK_SCALE");
  return value && SDL_strcasecmp(value, "nearest") == 0 ? SDL_ScaleModeNearest
                                                        : SDL_ScaleModeLinear;
}

// The window's streaming texture at the frame's size, made anew when the size changes.
bool FrameTexture(SdlWindow* w, int width, int height) {
  if (!w->renderer) return false;
  if (!w->texture || w->textureWidth != width || w->textureHeight != height) {
    if (w->texture) SDL_DestroyTexture(w->texture);
    w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   width, height);
    w->textureWidth = width;
    w->textureHeight = height;
    if (!w->texture) return false;
    SDL_SetTextureScaleMode(w->texture, ScaleMode());
  }
  return true;
}

// The frame's texture scaled into the window, keeping its proportions, with black bars.
void ShowFrameTexture(SdlWindow* w) {
  int outWidth = 0, outHeight = 0;
  if (SDL_GetRendererOutputSize(w->renderer, &outWidth, &outHeight) != 0) return;
  const FitRect fit = FitKeepingAspect(w->textureWidth, w->textureHeight, outWidth, outHeight);
  const SDL_Rect target = {fit.x, fit.y, fit.width, fit.height};
  SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
  SDL_RenderClear(w->renderer);
  SDL_RenderCopy(w->renderer, w->texture, nullptr, &target);
  SDL_RenderPresent(w->renderer);
}

void Present(SdlWindow* w, const uint32_t* pixels, int width, int height, int pitchBytes) {
  if (!FrameTexture(w, width, height)) return;
  SDL_UpdateTexture(w->texture, nullptr, pixels, pitchBytes);
  ShowFrameTexture(w);
}

// The texture's own storage, locked until EndPresent shows it.
PresentTarget BeginPresent(SdlWindow* w, int width, int height) {
  void* pixels = nullptr;
  int pitch = 0;
  if (!FrameTexture(w, width, height) || SDL_LockTexture(w->texture, nullptr, &pixels, &pitch) != 0)
    return {nullptr, 0};
  w->locked = true;
  return {static_cast<uint32_t*>(pixels), pitch};
}

void EndPresent(SdlWindow* w) {
  if (!w->locked) return;
  w->locked = false;
  SDL_UnlockTexture(w->texture);
  ShowFrameTexture(w);
}

int RefreshRate(SdlWindow* w) {
  SDL_DisplayMode mode;
  return SDL_GetWindowDisplayMode(w->window, &mode) == 0 ? mode.refresh_rate : 0;
}

void DisplayModeOf(int* width, int* height, int* refreshHz) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
  *width = mode.w;
  *height = mode.h;
  *refreshHz = mode.refresh_rate;
}

// Virtual keys the program polls, and the SDL scancodes that stand for them.
struct KeyMapping {
  int vk;
  SDL_Scancode scancode;
};
constexpr KeyMapping kKeyTable[] = {
    {VK_BACK, SDL_SCANCODE_BACKSPACE},
    {VK_TAB, SDL_SCANCODE_TAB},
    {VK_RETURN, SDL_SCANCODE_RETURN},
    {VK_ESCAPE, SDL_SCANCODE_ESCAPE},
    {VK_SPACE, SDL_SCANCODE_SPACE},
    {VK_PRIOR, SDL_SCANCODE_PAGEUP},
    {VK_NEXT, SDL_SCANCODE_PAGEDOWN},
    {VK_END, SDL_SCANCODE_END},
    {VK_HOME, SDL_SCANCODE_HOME},
    {VK_LEFT, SDL_SCANCODE_LEFT},
    {VK_UP, SDL_SCANCODE_UP},
    {VK_RIGHT, SDL_SCANCODE_RIGHT},
    {VK_DOWN, SDL_SCANCODE_DOWN},
    {VK_INSERT, SDL_SCANCODE_INSERT},
    {VK_DELETE, SDL_SCANCODE_DELETE},
    {VK_NUMPAD0, SDL_SCANCODE_KP_0},
    {VK_NUMPAD1, SDL_SCANCODE_KP_1},
    {VK_NUMPAD2, SDL_SCANCODE_KP_2},
    {VK_NUMPAD3, SDL_SCANCODE_KP_3},
    {VK_NUMPAD4, SDL_SCANCODE_KP_4},
    {VK_NUMPAD5, SDL_SCANCODE_KP_5},
    {VK_NUMPAD6, SDL_SCANCODE_KP_6},
    {VK_NUMPAD7, SDL_SCANCODE_KP_7},
    {VK_NUMPAD8, SDL_SCANCODE_KP_8},
    {VK_NUMPAD9, SDL_SCANCODE_KP_9},
    {VK_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY},
    {VK_ADD, SDL_SCANCODE_KP_PLUS},
    {VK_SUBTRACT, SDL_SCANCODE_KP_MINUS},
    {VK_DECIMAL, SDL_SCANCODE_KP_PERIOD},
    {VK_DIVIDE, SDL_SCANCODE_KP_DIVIDE},
    {VK_F1, SDL_SCANCODE_F1},
    {VK_F2, SDL_SCANCODE_F2},
    {VK_F3, SDL_SCANCODE_F3},
    {VK_F4, SDL_SCANCODE_F4},
    {VK_F5, SDL_SCANCODE_F5},
    {VK_F6, SDL_SCANCODE_F6},
    {VK_F7, SDL_SCANCODE_F7},
    {VK_F8, SDL_SCANCODE_F8},
    {VK_F9, SDL_SCANCODE_F9},
    {VK_F10, SDL_SCANCODE_F10},
    {VK_F11, SDL_SCANCODE_F11},
    {VK_F12, SDL_SCANCODE_F12},
    {VK_SHIFT, SDL_SCANCODE_LSHIFT},
    {VK_SHIFT, SDL_SCANCODE_RSHIFT},
    {VK_CONTROL, SDL_SCANCODE_LCTRL},
    {VK_CONTROL, SDL_SCANCODE_RCTRL},
    {VK_MENU, SDL_SCANCODE_LALT},
    {VK_MENU, SDL_SCANCODE_RALT},
};

bool ScancodeDown(const Uint8* state, SDL_Scancode scancode) { return state[scancode] != 0; }

// Letters and digits follow each other in both numberings; the rest is in the table, where a
// virtual key may have two scancodes (left and right Shift).
bool KeyDown(int vk) {
  const Uint8* state = SDL_GetKeyboardState(nullptr);
  if (vk >= 'A' && vk <= 'Z') return ScancodeDown(state, SDL_Scancode(SDL_SCANCODE_A + (vk - 'A')));
  if (vk >= '1' && vk <= '9') return ScancodeDown(state, SDL_Scancode(SDL_SCANCODE_1 + (vk - '1')));
  if (vk == '0') return ScancodeDown(state, SDL_SCANCODE_0);
  for (const KeyMapping& k : kKeyTable)
    if (k.vk == vk && ScancodeDown(state, k.scancode)) return true;
  return false;
}

// The virtual key of a scancode, 0 for keys the table does not know.
int VirtualKeyOf(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return 'A' + (scancode - SDL_SCANCODE_A);
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return '0';
  for (const KeyMapping& k : kKeyTable)
    if (k.scancode == scancode) return k.vk;
  return 0;
}

SdlWindow* Of(BackendWindow* w) { return static_cast<SdlWindow*>(w); }

const WindowBackendOps kSdlOps = {
    Start,
    [](const char* title, int x, int y, int width, int height) -> BackendWindow* {
      return Create(title, x, y, width, height);
    },
    [](BackendWindow* w) { Destroy(Of(w)); },
    [](BackendWindow* w, bool visible) { Show(Of(w), visible); },
    Pump,
    [](BackendWindow* w, const uint32_t* pixels, int width, int height, int pitch) {
      Present(Of(w), pixels, width, height, pitch);
    },
    [](BackendWindow* w) { return RefreshRate(Of(w)); },
    DisplayModeOf,
    KeyDown,
    /*lastFrame=*/nullptr,
    [](BackendWindow* w, int width, int height) { return BeginPresent(Of(w), width, height); },
    [](BackendWindow* w) { EndPresent(Of(w)); },
};

}  // namespace

const WindowBackendOps& SdlBackendOps() { return kSdlOps; }

}  // namespace zplatform

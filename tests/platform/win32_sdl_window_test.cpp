// The SDL window back-end with SDL's dummy video driver (asked for through
// ZARVEK_ALLOW_INVISIBLE_VIDEO): key presses as the window system delivers them, the
// window's own keys, and the frame kept in proportion in a window of another shape.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <vector>

#include "platform/win32/seam.h"
#include "platform/win32/window_internal.h"

namespace {

std::vector<UINT> gSeen;

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back(msg);
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class SdlWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("ZARVEK_ALLOW_INVISIBLE_VIDEO", "1", 1);
    zplatform::SelectBackend(zplatform::Backend::Sdl);
  }
  void SetUp() override {
    gSeen.clear();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "SdlTestClass";
    ASSERT_NE(RegisterClassA(&wc), 0);
    hwnd = CreateWindowExA(0, "SdlTestClass", "Test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr) << "the SDL back-end did not start on the dummy driver";
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    window = SDL_GetWindowFromID(LatestWindowId());
    ASSERT_NE(window, nullptr);
    Drain();
    gSeen.clear();
  }
  void TearDown() override {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    Drain();
    UnregisterClassA("SdlTestClass", nullptr);
  }
  static Uint32 LatestWindowId() {
    Uint32 latest = 0;
    for (Uint32 id = 1; id < 64; ++id)
      if (SDL_GetWindowFromID(id)) latest = id;
    return latest;
  }
  // Runs the message loop dry, as the program does between frames.
  void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  void Key(Uint32 type, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    SDL_Event event = {};
    event.type = type;
    event.key.windowID = SDL_GetWindowID(window);
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  void Tap(SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    Key(SDL_KEYDOWN, scancode, mod);
    Key(SDL_KEYUP, scancode, mod);
  }
  static bool Down(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

  HWND hwnd = nullptr;
  SDL_Window* window = nullptr;
};

// A key pressed and released between two frames, while the message loop runs, is reported
// down on the next poll of that key, once.
TEST_F(SdlWindowTest, TapBetweenTwoPollsIsSeenOnce) {
  const struct {
    SDL_Scancode scancode;
    int vk;
  } keys[] = {{SDL_SCANCODE_F2, VK_F2},
              {SDL_SCANCODE_H, 'H'},
              {SDL_SCANCODE_TAB, VK_TAB},
              {SDL_SCANCODE_RSHIFT, VK_SHIFT},
              {SDL_SCANCODE_7, '7'}};
  for (const auto& k : keys) {
    EXPECT_FALSE(Down(k.vk)) << k.vk;
    Tap(k.scancode);
    Drain();  // the loop pumps both events before the frame polls
    EXPECT_TRUE(Down(k.vk)) << k.vk;
    EXPECT_FALSE(Down(k.vk)) << k.vk << " again";
  }
  // The repeats of a key held down are no new presses (what is held shows in the key state).
  SDL_Event repeat = {};
  repeat.type = SDL_KEYDOWN;
  repeat.key.windowID = SDL_GetWindowID(window);
  repeat.key.state = SDL_PRESSED;
  repeat.key.repeat = 1;
  repeat.key.keysym.scancode = SDL_SCANCODE_Q;
  ASSERT_EQ(SDL_PushEvent(&repeat), 1);
  Drain();
  EXPECT_FALSE(Down('Q'));
  // A tap of one key is not reported for another.
  Tap(SDL_SCANCODE_F3);
  Drain();
  EXPECT_FALSE(Down(VK_F2));
  EXPECT_TRUE(Down(VK_F3));
}

// While scripted keys answer (a replay, the capture tool), a tap on the keyboard is not
// reported, then or after.
TEST_F(SdlWindowTest, TapIsNotReportedWhileScriptedKeysAnswer) {
  zplatform::UseScriptedKeys(true);
  Tap(SDL_SCANCODE_F2);
  Drain();
  EXPECT_FALSE(Down(VK_F2));
  zplatform::UseScriptedKeys(false);
  EXPECT_FALSE(Down(VK_F2));
}

TEST_F(SdlWindowTest, EscapeClosesTheWindowLikeTheCloseButton) {
  Tap(SDL_SCANCODE_ESCAPE);
  MSG msg = {};
  int guard = 0;
  while (msg.message != WM_QUIT && ++guard < 100) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  ASSERT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_FALSE(IsWindow(hwnd));
  ASSERT_FALSE(gSeen.empty());
  EXPECT_EQ(gSeen.front(), static_cast<UINT>(WM_CLOSE));
}

TEST_F(SdlWindowTest, F11AndAltEnterToggleFullScreen) {
  auto full = [&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; };
  ASSERT_FALSE(full());
  const struct {
    SDL_Scancode scancode;
    Uint16 mod;
    bool fullAfter;
  } steps[] = {{SDL_SCANCODE_F11, KMOD_NONE, true},
               {SDL_SCANCODE_F11, KMOD_NONE, false},
               {SDL_SCANCODE_RETURN, KMOD_LALT, true},
               {SDL_SCANCODE_RETURN, KMOD_NONE, true},  // Enter alone is not a window key
               {SDL_SCANCODE_RETURN, KMOD_RALT, false}};
  for (const auto& s : steps) {
    Tap(s.scancode, s.mod);
    Drain();
    EXPECT_EQ(full(), s.fullAfter) << SDL_GetScancodeName(s.scancode) << " mod " << s.mod;
  }
}

// A 624 x 441 white frame in a window twice as wide: black bars left and right, the frame
// scaled to the full height in the middle.
TEST_F(SdlWindowTest, FrameKeepsItsProportionsWithBlackBars) {
  SDL_SetWindowSize(window, 1248, 441);
  Drain();
  const std::vector<uint32_t> white(624 * 441, 0x00FFFFFFu);
  zplatform::PresentFrame(hwnd, white.data(), 624, 441, 624 * 4);
  SDL_Renderer* renderer = SDL_GetRenderer(window);
  ASSERT_NE(renderer, nullptr);
  int width = 0, height = 0;
  ASSERT_EQ(SDL_GetRendererOutputSize(renderer, &width, &height), 0);
  ASSERT_EQ(width, 1248);
  ASSERT_EQ(height, 441);
  std::vector<uint32_t> shown(static_cast<size_t>(width) * height);
  // Read back what the present drew: the dummy driver's software renderer keeps it.
  ASSERT_EQ(
      SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(), width * 4), 0);
  auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * width + x] & 0xFFFFFFu; };
  for (int y : {0, 220, 440}) {
    EXPECT_EQ(at(0, y), 0u) << y;
    EXPECT_EQ(at(311, y), 0u) << y;
    EXPECT_EQ(at(312, y), 0xFFFFFFu) << y;
    EXPECT_EQ(at(935, y), 0xFFFFFFu) << y;
    EXPECT_EQ(at(936, y), 0u) << y;
    EXPECT_EQ(at(1247, y), 0u) << y;
  }
}

}  // namespace

// Window classes, windows and the message queue of the Win32 stand-in on the memory back-end.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/seam.h"
#include "platform/win32/window_internal.h"

namespace {

// Collects, in arrival order, the code of every message RecordingProc receives. SetUp clears it,
// so what a test compares starts with the WM_CREATE of that test's own window.
std::vector<UINT> gSeen;

// Window procedure of TestClass. It logs each message and answers WM_DESTROY with a quit message
// carrying 7. It then hands every message to DefWindowProcA, whose default handling turns WM_CLOSE
// into a destroyed window.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back(msg);
  // The 7 comes back as the wParam of the WM_QUIT that MessagesComeOnePerPeekInOrderThenQuitLast
  // reads.
  if (msg == WM_DESTROY) PostQuitMessage(7);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  // The back-end is selected first, so the class, the window and the queue below all live on the
  // memory back-end.
  void SetUp() override {
    zplatform::SelectBackend(zplatform::Backend::Memory);
    gSeen.clear();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "TestClass";
    // A fatal failure here ends SetUp and gtest skips the test body.
    ASSERT_NE(RegisterClassA(&wc), 0);
    // Outer size 640 x 480 at the origin. WM_CREATE reaches RecordingProc during this call, before
    // any test dispatches anything, which is why it heads gSeen.
    hwnd = CreateWindowExA(0, "TestClass", "Test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
  }
  // DestroyWindow finds no window in the test that already closed it. The drain that follows
  // empties the queue of posted messages that were never removed, and of any quit posted on the
  // way.
  void TearDown() override {
    DestroyWindow(hwnd);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Unregistering comes last because UnregisterClassA fails while a window of the class still
    // exists.
    UnregisterClassA("TestClass", nullptr);
  }
  HWND hwnd = nullptr;
};

TEST_F(WindowTest, ClientAreaIsOuterSizeLessFrameAndCaption) {
  RECT client, outer;
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  ASSERT_TRUE(GetWindowRect(hwnd, &outer));
  // Width loses a frame on each side. Height loses the caption at the top and one frame at the
  // bottom only.
  EXPECT_EQ(client.right, 640 - 2 * kWindowFrameWidth);
  EXPECT_EQ(client.bottom, 480 - kWindowCaptionHeight - kWindowFrameWidth);
  // With the literals: 640 - 624 = 16 gives a frame of 8, and 480 - 441 = 39 gives a caption of 39
  // - 8 = 31.
  EXPECT_EQ(client.right, 624);
  EXPECT_EQ(client.bottom, 441);
  EXPECT_EQ(outer.right - outer.left, 640);
  EXPECT_EQ(outer.bottom - outer.top, 480);
}

TEST_F(WindowTest, MessagesComeOnePerPeekInOrderThenQuitLast) {
  PostMessageA(hwnd, 0x0401u, 1, 0);
  PostMessageA(hwnd, WM_CLOSE, 0, 0);
  MSG msg;
  // PM_NOREMOVE leaves the message at the head, so the next PM_REMOVE peek returns the same
  // 0x0401u.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, 0x0401u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, 0x0401u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_CLOSE);
  DispatchMessageA(&msg);  // default handling destroys the window: WM_DESTROY posts quit
  // Dispatching WM_CLOSE went through RecordingProc and DefWindowProcA; the handle is no longer a
  // window.
  EXPECT_FALSE(IsWindow(hwnd));
  // The quit posted during WM_DESTROY comes out after both posted messages.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // 0x0401u was removed from the queue but never dispatched, so it is absent from the log.
  EXPECT_EQ(gSeen, (std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
}

TEST_F(WindowTest, UnknownClassAndDeadWindowsFailCleanly) {
  EXPECT_EQ(
      CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_FALSE(UnregisterClassA("TestClass", nullptr));  // a window still uses it
  RECT r;
  EXPECT_FALSE(GetClientRect(reinterpret_cast<HWND>(0x1234), &r));
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x1234), WM_CLOSE, 0, 0));
}

TEST_F(WindowTest, MemoryBackendKeepsThePresentedFrame) {
  EXPECT_EQ(zplatform::LastPresentedFrame(hwnd), nullptr);
  // Pitch 12 bytes is 3 pixels of 4 bytes: row 0 is {1, 2} and row 1 is {3, 4}. The third value of
  // each row is padding.
  const uint32_t pixels[] = {1, 2, 0xdead, 3, 4, 0xbeef};  // 2 x 2 with a pitch of 3 pixels
  zplatform::PresentFrame(hwnd, pixels, 2, 2, 12);
  const zplatform::Frame* frame = zplatform::LastPresentedFrame(hwnd);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 2);
  // The kept frame is packed: padding dropped, rows back to back.
  EXPECT_EQ(frame->pixels, (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(WindowTest, PresentObserverSeesEveryPresentedFrame) {
  std::vector<uint32_t> seen;
  zplatform::SetPresentObserver(
      [&](HWND window, const uint32_t* pixels, int width, int height, int pitchBytes) {
        EXPECT_EQ(window, hwnd);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) seen.push_back(pixels[y * pitchBytes / 4 + x]);
      });
  const uint32_t pixels[] = {1, 2, 0xdead, 3, 4, 0xbeef};
  zplatform::PresentFrame(hwnd, pixels, 2, 2, 12);
  zplatform::PresentFrame(hwnd, pixels, 1, 1, 12);
  // With the observer removed, the third present adds nothing. seen therefore holds the four
  // pixels of the 2 x 2 frame, then the single pixel of the 1 x 1 frame.
  zplatform::SetPresentObserver(nullptr);
  zplatform::PresentFrame(hwnd, pixels, 1, 1, 12);
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 1}));
}

// The tick query answers the program only: the platform's own times (here a message's time)
// stay on the clock, and the observers see exactly the answers the program got.
TEST_F(WindowTest, TickQueryAnswersTheProgramAndObserversSeeTheAnswers) {
  // Virtual clock at 5000. Nothing in this test advances it, so every clock read the platform
  // makes for itself gives 5000.
  zplatform::UseVirtualClock(5000);
  DWORD next = 100;
  // Each program query returns the next counter value: 100, then 101.
  zplatform::SetTickQuery([&] { return next++; });
  std::vector<DWORD> ticks;
  zplatform::SetTickObserver([&](DWORD t) { ticks.push_back(t); });
  std::vector<std::pair<int, bool>> polls;
  zplatform::SetKeyPollObserver([&](int vk, bool down) { polls.emplace_back(vk, down); });
  zplatform::UseScriptedKeys(true);
  zplatform::SetScriptedKeyQuery([](int vk) { return vk == 'Q'; });

  EXPECT_EQ(GetTickCount(), 100u);
  EXPECT_EQ(GetTickCount(), 101u);
  PostMessageA(hwnd, 0x0401u, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // The message time comes from the virtual clock, not the query, so the counter did not advance
  // and the observer saw no third tick.
  EXPECT_EQ(msg.time, 5000u);
  // The scripted query answers down only for 'Q'. A down key shows in bit 15 (0x8000), and an up
  // key reads as 0.
  EXPECT_EQ(GetAsyncKeyState('Q') & 0x8000, 0x8000);
  EXPECT_EQ(GetAsyncKeyState('A'), 0);

  zplatform::SetScriptedKeyQuery(nullptr);
  zplatform::UseScriptedKeys(false);
  zplatform::SetKeyPollObserver(nullptr);
  zplatform::SetTickObserver(nullptr);
  zplatform::SetTickQuery(nullptr);
  // With the tick query gone, GetTickCount reads the virtual clock again. This read comes after
  // the observer was removed, so ticks stays {100, 101}.
  EXPECT_EQ(GetTickCount(), 5000u);
  zplatform::UseRealClock();
  EXPECT_EQ(ticks, (std::vector<DWORD>{100, 101}));
  // Each GetAsyncKeyState call reaches the poll observer with the key and the answer the program
  // got, in call order.
  EXPECT_EQ(polls, (std::vector<std::pair<int, bool>>{{'Q', true}, {'A', false}}));
}

TEST(InputTest, VirtualClockWrapsAndScriptedKeysSetBit15) {
  // 0xFFFFFFF0 is 16 ms before the 32-bit wrap.
  zplatform::UseVirtualClock(0xFFFFFFF0u);
  DWORD start = GetTickCount();
  // Advancing by 0x20 = 32 wraps the clock to 0x10. The unsigned 0x10 - 0xFFFFFFF0 is still 0x20.
  zplatform::AdvanceClock(0x20);
  EXPECT_EQ(GetTickCount() - start, 0x20u);  // unsigned difference across the wrap
  zplatform::UseRealClock();

  zplatform::UseScriptedKeys(true);
  int polls = 0;
  // The test expects three runs of the pump hook across the three key reads below.
  zplatform::SetPumpHook([&] { ++polls; });
  zplatform::SetScriptedKey(VK_F3, true);
  EXPECT_EQ(GetAsyncKeyState(VK_F3) & 0x8000, 0x8000);
  EXPECT_EQ(GetAsyncKeyState('H') & 0x8000, 0);
  zplatform::ReleaseAllScriptedKeys();
  // After the release, the whole value is 0, not only bit 15.
  EXPECT_EQ(GetAsyncKeyState(VK_F3), 0);
  EXPECT_EQ(polls, 3);
  zplatform::SetPumpHook(nullptr);
  zplatform::UseScriptedKeys(false);
}

}  // namespace

namespace {

// A frame keeps its proportions in a window of any shape: as large as fits, centred.
TEST(FitKeepingAspect, LargestCentredRectangleOfTheFramesShape) {
  const struct {
    int sourceWidth, sourceHeight, areaWidth, areaHeight;
    zplatform::FitRect expected;
  } cases[] = {
      {624, 441, 624, 441, {0, 0, 624, 441}},        // same size: every pixel as it is
      {624, 441, 1248, 882, {0, 0, 1248, 882}},      // twice the size, no bars
      {624, 441, 1920, 1080, {196, 0, 1528, 1080}},  // wider: bars left and right
      {624, 441, 624, 900, {0, 229, 624, 441}},      // taller: bars above and below
      {624, 441, 300, 441, {0, 114, 300, 212}},      // narrower than the frame
      {4, 3, 5, 3, {0, 0, 4, 3}},                    // one spare column goes to the right
      {624, 441, 0, 441, {0, 0, 0, 0}},              // minimised: nothing to draw
      {0, 441, 624, 441, {0, 0, 0, 0}},
  };
  // Worked case: 624 x 441 in 1920 x 1080 is limited by the height. The width is 624 * 1080 / 441
  // = 1528.16, kept as 1528, and x = (1920 - 1528) / 2 = 196. In 624 x 900, y = (900 - 441) / 2 =
  // 229.5, kept as 229. That rounding down is why the 4 x 3 case puts its spare column on the
  // right.
  for (const auto& c : cases) {
    const zplatform::FitRect r =
        zplatform::FitKeepingAspect(c.sourceWidth, c.sourceHeight, c.areaWidth, c.areaHeight);
    // The area size in the message tells which table row failed.
    EXPECT_EQ(r.x, c.expected.x) << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(r.y, c.expected.y) << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(r.width, c.expected.width) << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(r.height, c.expected.height) << c.areaWidth << "x" << c.areaHeight;
  }
}

}  // namespace

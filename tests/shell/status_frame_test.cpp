// The status text in a presented frame: the program's device in a memory window draws
// ShowStats over a black frame; the top-left shows white text, and the Korean help lines
// have anti-aliased glyph coverage.
#include <gtest/gtest.h>

#include "flight/flight.h"
#include "memory_device.h"
#include "platform/win32/seam.h"
#include "shell/shell.h"
#include "shell/status.h"
#include "text/d3dx8core.h"

namespace {

class StatusFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    zplatform::SelectBackend(zplatform::Backend::Memory);
    zplatform::SetAnsiCodePage(949);
    window_.Create("ZarvekStatusFrame", 640, 480);
    hwnd = window_.hwnd();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_EQ(hrInit3D(hwnd), S_OK);
    ASSERT_NE(pD3DXFont, nullptr);
    ObjectInfo[kPlayer1].position = D3DXVECTOR3(-10.0f, 0.0f, 10.0f);
    ObjectInfo[kPlayer1].speed = 0.15f;
  }
  void TearDown() override {
    if (pD3DXFont) pD3DXFont->Release();
    pD3DXFont = nullptr;
    if (hFont) DeleteObject(hFont);
    hFont = nullptr;
    if (pd3dDevice) pd3dDevice->Release();
    pd3dDevice = nullptr;
    if (pD3D) pD3D->Release();
    pD3D = nullptr;
    window_.Destroy();
  }

  const zplatform::Frame& DrawFrame(int32_t help) {
    bHelp = help;
    pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    pd3dDevice->BeginScene();
    ShowStats();
    pd3dDevice->EndScene();
    pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    const zplatform::Frame* frame = zplatform::LastPresentedFrame(hwnd);
    EXPECT_NE(frame, nullptr);
    return *frame;
  }

  struct Coverage {
    int lit = 0;       // pixels with any text
    int partial = 0;   // anti-aliased edge pixels
    int coloured = 0;  // pixels that are not grey
    int bright = 0;    // nearly full coverage of white
  };
  static Coverage Measure(const zplatform::Frame& f, int l, int t, int r, int b) {
    Coverage c;
    for (int y = t; y < b && y < f.height; ++y)
      for (int x = l; x < r && x < f.width; ++x) {
        const uint32_t p = f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF;
        const uint32_t red = p >> 16, green = (p >> 8) & 0xFF, blue = p & 0xFF;
        if (p == 0) continue;
        ++c.lit;
        c.partial += red < 0xF0;
        c.coloured += red != green || green != blue;
        c.bright += blue >= 0xC0;
      }
    return c;
  }

  ztool::MemoryWindow window_;
  HWND hwnd = nullptr;
};

TEST_F(StatusFrame, TopLeftShowsWhiteTextAndKoreanHelpHasCoverage) {
  const zplatform::Frame& frame = DrawFrame(1);
  ASSERT_GE(frame.width, 600);
  // Nothing above or left of the text rectangle.
  EXPECT_EQ(Measure(frame, 0, 0, frame.width, 10).lit, 0);
  EXPECT_EQ(Measure(frame, 0, 0, 10, frame.height).lit, 0);

  const Coverage status = Measure(frame, 10, 10, 400, 26);
  EXPECT_GT(status.lit, 100);
  EXPECT_GT(status.bright, 50);
  EXPECT_EQ(status.coloured, 0) << "white text over black stays grey";

  // Second line: "H", three spaces, then Korean; the Korean starts well right of the H.
  const Coverage korean = Measure(frame, 40, 26, 200, 42);
  EXPECT_GT(korean.lit, 50);
  EXPECT_GT(korean.partial, 10) << "glyph edges are anti-aliased";
  // Nine lines with the help shown, and nothing below them.
  EXPECT_GT(Measure(frame, 10, 10 + 8 * 16, 400, 10 + 9 * 16).lit, 20);
  EXPECT_EQ(Measure(frame, 0, 10 + 9 * 16 + 2, frame.width, frame.height).lit, 0);
}

TEST_F(StatusFrame, HintOnlyWhenHelpIsHidden) {
  const zplatform::Frame& frame = DrawFrame(0);
  EXPECT_GT(Measure(frame, 40, 26, 200, 42).lit, 50);
  EXPECT_EQ(Measure(frame, 0, 10 + 2 * 16 + 2, frame.width, frame.height).lit, 0);
}

}  // namespace

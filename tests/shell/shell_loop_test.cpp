// The program's start-up and main loop, run for real on the memory back-end: the device
// refusals, the back-buffer size, the first frame, and one message per pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d8/device_config.h"
#include "platform/win32/seam.h"
#include "shell/shell.h"

namespace {

// Runs WinMain with `onPass` called on every pass of its message loop; the test closes the
// window from there when it has seen enough.
int RunProgram(std::function<void(int pass)> onPass) {
  int pass = 0;
  zplatform::SetPeekHook([&] { onPass(pass++); });
  const int code = WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
  zplatform::SetPeekHook(nullptr);
  return code;
}

void CloseProgramWindow() {
  zplatform::PostSystemMessage(zplatform::LastPresentedWindow(), WM_CLOSE, 0, 0);
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zplatform::SelectBackend(zplatform::Backend::Memory);
    zplatform::UseVirtualClock(5000);
    zplatform::UseScriptedKeys(true);
    zplatform::ReleaseAllScriptedKeys();
    zd3d8::ResetProfile();
    g_dwFramesDrawn = 0;
    // An empty working directory: every model and image file is missing.
    dir_ = ::testing::TempDir() + "/shell_test_" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0755);
    ASSERT_EQ(getcwd(old_, sizeof(old_)), old_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_), 0);
    zd3d8::ResetProfile();
    zplatform::UseScriptedKeys(false);
  }
  std::string dir_;
  char old_[4096];
};

TEST_F(ShellTest, FirstFrameIsPresentedBeforeAnyMessageAndCloseReturnsZero) {
  DWORD framesAtFirstPass = 99;
  bool presented = false;
  const int code = RunProgram([&](int pass) {
    if (pass == 0) {
      framesAtFirstPass = g_dwFramesDrawn;
      presented = zplatform::LastPresentedFrame(nullptr) != nullptr;
    }
    if (pass == 5) CloseProgramWindow();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(framesAtFirstPass, 1u);
  EXPECT_TRUE(presented);
  EXPECT_EQ(pd3dDevice, nullptr);  // released by the clean-up
  EXPECT_EQ(pD3D, nullptr);
}

TEST_F(ShellTest, OneMessagePerPassAndNoFrameWhileMessagesWait) {
  std::vector<DWORD> frames;
  int postedAt = -1;
  const int code = RunProgram([&](int pass) {
    frames.push_back(g_dwFramesDrawn);
    if (pass == 3) {
      postedAt = pass;
      for (int i = 0; i < 3; ++i)
        zplatform::PostSystemMessage(zplatform::LastPresentedWindow(), WM_NULL, 0, 0);
    }
    if (pass == 10) CloseProgramWindow();
  });
  EXPECT_EQ(code, 0);
  ASSERT_GE(frames.size(), 9u);
  // Passes 3, 4 and 5 each take one message: no frame runs until pass 6 finds the queue empty.
  EXPECT_EQ(frames[postedAt + 1], frames[postedAt]);
  EXPECT_EQ(frames[postedAt + 2], frames[postedAt]);
  EXPECT_EQ(frames[postedAt + 3], frames[postedAt]);
  EXPECT_EQ(frames[postedAt + 4], frames[postedAt] + 1);
  EXPECT_EQ(frames[1], frames[0] + 1);  // an empty queue runs a frame every pass
}

TEST_F(ShellTest, QuitMessageEndsTheLoopWithItsCode) {
  const int code = RunProgram([&](int pass) {
    if (pass == 2) PostQuitMessage(42);
  });
  EXPECT_EQ(code, 42);
}

TEST_F(ShellTest, NoDeviceEndsWithOneBeforeAnyModelIsLoaded) {
  std::ofstream("spacesmall2.QM") << "*MESH_COUNT 0\n";
  zd3d8::DeviceProfile profile = zd3d8::DefaultProfile();
  profile.createDeviceFails = true;
  zd3d8::SetProfile(profile);
  bool looped = false;
  const int code = RunProgram([&](int) { looped = true; });
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(looped);
  EXPECT_EQ(g_dwFramesDrawn, 0u);
  EXPECT_EQ(QMeshSpace.vertexBuffer, nullptr);
  // Clean up what the refused start-up left, as the process exit would.
  UnregisterClassA(szWndClass, nullptr);
  if (pD3D) pD3D->Release();
  pD3D = nullptr;
}

TEST_F(ShellTest, SixteenBitDepthRefusedThirtyTwoAcceptedBackBufferIsClientSize) {
  zd3d8::DeviceProfile profile = zd3d8::DefaultProfile();
  profile.depthFormats = {D3DFMT_D32};
  zd3d8::SetProfile(profile);
  D3DSURFACE_DESC depth = {}, back = {}, backAfterResize = {};
  int presentedWidth = 0;
  const int code = RunProgram([&](int pass) {
    if (pass == 0) {
      IDirect3DSurface8* surface = nullptr;
      if (SUCCEEDED(pd3dDevice->GetDepthStencilSurface(&surface))) {
        surface->GetDesc(&depth);
        surface->Release();
      }
      if (SUCCEEDED(pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        surface->GetDesc(&back);
        surface->Release();
      }
      SetWindowPos(zplatform::LastPresentedWindow(), nullptr, 0, 0, 800, 600, 0);
    }
    if (pass == 3) {
      IDirect3DSurface8* surface = nullptr;
      if (SUCCEEDED(pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        surface->GetDesc(&backAfterResize);
        surface->Release();
      }
      presentedWidth = zplatform::LastPresentedFrame(nullptr)->width;
      CloseProgramWindow();
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(depth.Format, D3DFMT_D32);
  EXPECT_EQ(back.Width, 624u);
  EXPECT_EQ(back.Height, 441u);
  EXPECT_EQ(backAfterResize.Width, 624u);
  EXPECT_EQ(backAfterResize.Height, 441u);
  EXPECT_EQ(presentedWidth, 624);
}

}  // namespace

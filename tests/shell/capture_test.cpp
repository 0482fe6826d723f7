// A whole frame checked by pixel: the cockpit overlay covers the picture in view 1 and is
// gone in view 2. Runs the program's own start-up and loop on a small test cockpit image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "platform/win32/seam.h"
#include "shell/shell.h"

namespace {

// A 640 x 480 32-bit Targa image (uncompressed, rows bottom to top): the bottom half opaque
// red, the top half fully transparent.
void WriteCockpit(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 32, 8};
  out.write(reinterpret_cast<const char*>(header), sizeof(header));
  std::vector<uint8_t> row(640 * 4);
  for (int y = 0; y < 480; ++y) {  // file row 0 is the bottom of the image
    const bool opaque = y < 240;
    for (int x = 0; x < 640; ++x) {
      const uint8_t bgra[4] = {0, 0, static_cast<uint8_t>(opaque ? 255 : 0),
                               static_cast<uint8_t>(opaque ? 255 : 0)};
      std::copy(bgra, bgra + 4, row.begin() + 4 * x);
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
}

TEST(CaptureTest, CockpitOverlayInViewOneOnlyAndStatusTextAtTopLeft) {
  const std::string dir = ::testing::TempDir() + "/capture_test_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  char old[4096];
  ASSERT_EQ(getcwd(old, sizeof(old)), old);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  WriteCockpit("cockpit.tga");

  zplatform::SelectBackend(zplatform::Backend::Memory);
  zplatform::UseVirtualClock(10000);
  zplatform::UseScriptedKeys(true);
  zplatform::ReleaseAllScriptedKeys();
  std::vector<zplatform::Frame> frames;
  // The program's state as a fresh process has it: an earlier run in this process (a repeated
  // test) left its frame count and the view it ended in.
  g_dwFramesDrawn = 0;
  CamMode = 1;
  DWORD seen = 0;
  zplatform::SetPeekHook([&] {
    if (g_dwFramesDrawn == seen) return;
    seen = g_dwFramesDrawn;
    frames.push_back(*zplatform::LastPresentedFrame(nullptr));
    zplatform::AdvanceClock(16);
    zplatform::SetScriptedKey(VK_F2, seen == 1);  // frame 2 runs in view 2
    if (seen >= 2) zplatform::PostSystemMessage(zplatform::LastPresentedWindow(), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT), 0);
  zplatform::SetPeekHook(nullptr);
  zplatform::UseScriptedKeys(false);
  ASSERT_EQ(chdir(old), 0);

  ASSERT_EQ(frames.size(), 2u);
  const auto pixel = [](const zplatform::Frame& f, int x, int y) {
    return f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF;
  };
  // Bottom half: the opaque red of the cockpit image in view 1, the scene in view 2.
  EXPECT_EQ(pixel(frames[0], 300, 400), 0xFF0000u);
  EXPECT_EQ(pixel(frames[0], 600, 300), 0xFF0000u);
  EXPECT_NE(pixel(frames[1], 300, 400), 0xFF0000u);
  // Top half: transparent in the image, so view 1 shows the scene there too.
  EXPECT_NE(pixel(frames[0], 300, 150), 0xFF0000u);
  // The status line is white anti-aliased text starting at (10, 10).
  int white = 0;
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 200; ++x) {
      const uint32_t p = pixel(frames[1], x, y);
      white += (p >> 16) >= 0xC0 && ((p >> 8) & 0xFF) >= 0xC0 && (p & 0xFF) >= 0xC0;
    }
  EXPECT_GT(white, 20);
}

}  // namespace

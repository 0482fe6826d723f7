// Measures the program's real frame by running WinMain on the memory back-end and timing the
// loop in blocks of frames (start-up and model loading stay outside the measurement).
#include "real_frame.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/win32/seam.h"
#include "shell/shell.h"

std::vector<double> MeasureRealFrameBlocks(const std::string& runDir, int blocks, int blockFrames) {
  char old[4096];
  if (blocks <= 0 || blockFrames <= 0 || !getcwd(old, sizeof(old)) || chdir(runDir.c_str()) != 0)
    return {};
  constexpr DWORD kWarmUp = 20;
  const DWORD last = kWarmUp + static_cast<DWORD>(blocks) * static_cast<DWORD>(blockFrames);
  zplatform::SelectBackend(zplatform::Backend::Memory);
  zplatform::UseVirtualClock(1000);
  zplatform::UseFixedCalendarTime(1);
  zplatform::UseScriptedKeys(true);
  zplatform::ReleaseAllScriptedKeys();
  std::vector<double> seconds;
  std::chrono::steady_clock::time_point start;
  // The count goes on from an earlier run in this process.
  const DWORD before = g_dwFramesDrawn;
  DWORD seen = 0;
  zplatform::SetPeekHook([&] {
    if (g_dwFramesDrawn - before == seen) return;
    seen = g_dwFramesDrawn - before;
    zplatform::AdvanceClock(16);
    if (seen < kWarmUp || (seen - kWarmUp) % static_cast<DWORD>(blockFrames) != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (seen > kWarmUp) seconds.push_back(std::chrono::duration<double>(now - start).count());
    start = now;
    if (seen == last)
      zplatform::PostSystemMessage(zplatform::LastPresentedWindow(), WM_CLOSE, 0, 0);
  });
  const int code = WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
  zplatform::SetPeekHook(nullptr);
  zplatform::UseScriptedKeys(false);
  zplatform::UseRealCalendarTime();
  zplatform::UseRealClock();
  if (chdir(old) != 0 || code != 0 || seconds.size() != static_cast<size_t>(blocks)) return {};
  return seconds;
}

// Measures the program's real frame by running WinMain on the memory back-end and timing the
// loop between two frame counts (start-up and model loading stay outside the measurement).
#include "real_frame.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/win32/seam.h"
#include "shell/shell.h"

double MeasureRealFrameFps(const std::string& runDir, int frames) {
  char old[4096];
  if (!getcwd(old, sizeof(old)) || chdir(runDir.c_str()) != 0) return -1.0;
  constexpr DWORD kWarmUp = 20;
  const DWORD last = kWarmUp + static_cast<DWORD>(frames);
  zplatform::SelectBackend(zplatform::Backend::Memory);
  zplatform::UseVirtualClock(1000);
  zplatform::UseScriptedKeys(true);
  zplatform::ReleaseAllScriptedKeys();
  std::chrono::steady_clock::time_point start, end;
  // The count goes on from an earlier run in this process.
  const DWORD before = g_dwFramesDrawn;
  DWORD seen = 0;
  zplatform::SetPeekHook([&] {
    if (g_dwFramesDrawn - before == seen) return;
    seen = g_dwFramesDrawn - before;
    zplatform::AdvanceClock(16);
    if (seen == kWarmUp) start = std::chrono::steady_clock::now();
    if (seen == last) {
      end = std::chrono::steady_clock::now();
      zplatform::PostSystemMessage(zplatform::LastPresentedWindow(), WM_CLOSE, 0, 0);
    }
  });
  const int code = WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
  zplatform::SetPeekHook(nullptr);
  zplatform::UseScriptedKeys(false);
  zplatform::UseRealClock();
  if (chdir(old) != 0 || code != 0 || seen < last) return -1.0;
  const double seconds = std::chrono::duration<double>(end - start).count();
  return seconds > 0 ? frames / seconds : -1.0;
}

// Win32 stand-in: the tick count, the runtime's calendar time and asynchronous key state, with
// the virtual clock, the fixed calendar time and the scripted keys that tests and the capture
// tool drive through seam.h.
#include <time.h>

#include <bitset>

#include "platform/win32/seam.h"
#include "platform/win32/window_internal.h"

namespace zplatform {
namespace {

struct InputState {
  bool virtualClock = false;
  DWORD virtualTicks = 0;
  bool fixedCalendar = false;
  int64_t calendarSeconds = 0;
  bool scriptedKeys = false;
  std::bitset<256> scripted;
  std::bitset<256> pressedSincePoll;  // keys that went down since their last poll
  std::function<bool(int)> query;
  std::function<DWORD()> tickQuery;
  std::function<void(DWORD)> tickObserver;
  std::function<void(int, bool)> keyPollObserver;
};

InputState& State() {
  static InputState state;
  return state;
}

DWORD MonotonicMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Truncation to 32 bits is the wrap-around every 49.7 days that callers expect.
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                            static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace

void OnKeyPressed(int vk) {
  if (State().scriptedKeys) return;  // the keyboard is not asked while a script answers
  if (vk >= 0 && vk < 256) State().pressedSincePoll[static_cast<size_t>(vk)] = true;
}

void UseVirtualClock(DWORD startMs) {
  State().virtualClock = true;
  State().virtualTicks = startMs;
}

void AdvanceClock(DWORD ms) { State().virtualTicks += ms; }

void UseRealClock() { State().virtualClock = false; }

void UseFixedCalendarTime(int64_t seconds) {
  State().fixedCalendar = true;
  State().calendarSeconds = seconds;
}

void UseRealCalendarTime() { State().fixedCalendar = false; }

void UseScriptedKeys(bool on) { State().scriptedKeys = on; }

void SetScriptedKey(int vk, bool down) {
  if (vk >= 0 && vk < 256) State().scripted[static_cast<size_t>(vk)] = down;
}

void ReleaseAllScriptedKeys() { State().scripted.reset(); }

void SetScriptedKeyQuery(std::function<bool(int vk)> query) { State().query = std::move(query); }

void SetTickQuery(std::function<DWORD()> query) { State().tickQuery = std::move(query); }

void SetTickObserver(std::function<void(DWORD ticks)> observer) {
  State().tickObserver = std::move(observer);
}

void SetKeyPollObserver(std::function<void(int vk, bool down)> observer) {
  State().keyPollObserver = std::move(observer);
}

DWORD ClockTicks() { return State().virtualClock ? State().virtualTicks : MonotonicMilliseconds(); }

}  // namespace zplatform

using namespace zplatform;

extern "C" {

DWORD GetTickCount(void) {
  const DWORD ticks = State().tickQuery ? State().tickQuery() : ClockTicks();
  if (State().tickObserver) State().tickObserver(ticks);
  return ticks;
}

__time64_t _time64(__time64_t* timer) {
  const __time64_t now = State().fixedCalendar ? State().calendarSeconds : ::time(nullptr);
  if (timer) *timer = now;
  return now;
}

void Sleep(DWORD ms) {
  if (State().virtualClock) {
    State().virtualTicks += ms;
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// Bit 0x8000: the key is down now, or went down since this key's last poll (a tap shorter
// than the time between two polls still counts once). Polling pumps the window system
// first, so a loop that waits for a key's release sees it.
SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  bool down;
  if (State().scriptedKeys) {
    RunPumpHook();
    down = State().query ? State().query(vk) : State().scripted[static_cast<size_t>(vk)];
  } else {
    down = false;
    if (CurrentBackend() == Backend::Sdl && DisplayAvailable()) {
      SdlBackendOps().pump();
      down = SdlBackendOps().keyDown(vk);
    }
    RunPumpHook();
    // A key pressed and released again between two polls still counts as down once; scripted
    // and replayed keys answer exactly what they were given.
    if (State().pressedSincePoll[static_cast<size_t>(vk)]) {
      State().pressedSincePoll[static_cast<size_t>(vk)] = false;
      down = true;
    }
  }
  if (State().keyPollObserver) State().keyPollObserver(vk, down);
  return down ? static_cast<SHORT>(0x8000) : 0;
}

}  // extern "C"

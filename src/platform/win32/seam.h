// Controls of the Win32 stand-in for tests and tools: the window back-end (an SDL2
// window for the program, memory for tests and headless tools), a virtual clock,
// a fixed calendar time, scripted keys, observers and answers for recording and replaying a
// flight, the registry store, and the processor, version and code-page answers. The program
// itself never calls these; everything above reads the platform as Win32.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace zplatform {

// ---- Window back-end ----
// Chosen before the first window is created. The program uses Sdl; tests and tools ask
// for Memory explicitly. There is no silent fallback from one to the other.
enum class Backend { Sdl, Memory };
void SelectBackend(Backend backend);
Backend CurrentBackend();

// The last frame presented into a window (X8R8G8B8, rows top to bottom, pitch = width * 4).
// Empty until the first present.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
// A null window means the window presented to last.
const Frame* LastPresentedFrame(HWND hwnd);
HWND LastPresentedWindow();

// ---- Clock ----
// A virtual clock makes GetTickCount return `startMs` plus what AdvanceClock added.
void UseVirtualClock(DWORD startMs);
void AdvanceClock(DWORD ms);
void UseRealClock();

// ---- Calendar time ----
// A fixed calendar time makes _time64 (the runtime's time(), which seeds the program's
// random numbers) return `seconds` until UseRealCalendarTime.
void UseFixedCalendarTime(int64_t seconds);
void UseRealCalendarTime();

// ---- Keys ----
// With scripted keys on, GetAsyncKeyState answers from the script instead of the keyboard.
void UseScriptedKeys(bool on);
void SetScriptedKey(int vk, bool down);
void ReleaseAllScriptedKeys();
// With scripted keys on and a query set, GetAsyncKeyState asks the query for each key
// instead of the fixed script above (the capture tool answers per poll). Empty to remove.
void SetScriptedKeyQuery(std::function<bool(int vk)> query);

// Called on every GetAsyncKeyState and PeekMessageA (the places that pump events), so a
// test can change keys or the clock while code above waits in a loop. Empty to remove.
void SetPumpHook(std::function<void()> hook);
// Called on every PeekMessageA only, before it looks at the queue (after the pump hook):
// one call per pass of a message loop. Empty to remove.
void SetPeekHook(std::function<void()> hook);

// ---- Recording and replay ----
// With a tick query set, GetTickCount answers the program from it instead of the clock; the
// platform's own timing (present pacing, message times) keeps the clock. Empty to remove.
void SetTickQuery(std::function<DWORD()> query);
// Called with every value GetTickCount returns, and with every key GetAsyncKeyState is asked
// about with whether it answered "down" (whatever answered: keyboard, script or query).
// Empty to remove.
void SetTickObserver(std::function<void(DWORD ticks)> observer);
void SetKeyPollObserver(std::function<void(int vk, bool down)> observer);
// Called after every present into a window, with the frame shown (X8R8G8B8, rows top to
// bottom). Empty to remove.
using PresentObserver =
    std::function<void(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes)>;
void SetPresentObserver(PresentObserver observer);

// ---- Messages ----
// Posts a message to the thread queue as the window system would (for example WM_CLOSE).
void PostSystemMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Registry store ----
// Keys are paths under a root, such as "Software\\Direct3D". At start the store is seeded
// from the file named by ZARVEK_REGISTRY, one value per line:
//   HKLM\Software\Direct3D\DisableMMX=dword:1
void RegistrySetDword(HKEY root, const std::string& key, const std::string& name, DWORD value);
void RegistrySetString(HKEY root, const std::string& key, const std::string& name,
                       const std::string& value);
void RegistryDeleteValue(HKEY root, const std::string& key, const std::string& name);
void RegistryClear();
bool RegistryLoadFile(const std::string& path);

// ---- Processor, version and code page ----
// Overrides IsProcessorFeaturePresent for one feature number; -1 restores the real answer.
void OverrideProcessorFeature(DWORD feature, int present);
// Overrides GetVersionExA's answer; null restores the default (NT family, 5.1 build 2600).
void OverrideVersion(const OSVERSIONINFOA* info);
// The ANSI code page used by DrawTextA and WideCharToMultiByte with CP_ACP (949 unless
// ZARVEK_ACP says otherwise).
void SetAnsiCodePage(UINT codePage);
UINT AnsiCodePage();

}  // namespace zplatform

// Win32 stand-in: version and processor queries, the thread's last error, and module
// look-ups. This port loads no Windows modules, so LoadLibraryA and GetModuleHandleA find
// none (callers that look for optional runtime entries simply skip them).
#include <cpuid.h>

#include <cstring>
#include <map>

#include "platform/win32/seam.h"

namespace zplatform {
namespace {

// Test overrides: per-feature answers for IsProcessorFeaturePresent, and a whole version record
// that GetVersionExA returns while versionOverridden is set.
struct SystemState {
  std::map<DWORD, bool> featureOverrides;
  bool versionOverridden = false;
  OSVERSIONINFOA version{};
};

SystemState& State() {
  static SystemState state;
  return state;
}

// Each thread keeps its own last error.
thread_local DWORD gLastError = 0;
// Only its address is used, as the handle GetModuleHandleA returns for the main module.
int gMainModule;

struct Cpuid {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Cpuid Query(unsigned leaf) {
  Cpuid r;
  // __get_cpuid returns 0 for a leaf above the processor's highest. The registers are then zero,
  // so every feature of that leaf reads as absent.
  if (!__get_cpuid(leaf, &r.eax, &r.ebx, &r.ecx, &r.edx)) r = Cpuid{};
  return r;
}

bool RealFeature(DWORD feature) {
  const Cpuid basic = Query(1);
  switch (feature) {
    case PF_MMX_INSTRUCTIONS_AVAILABLE:
      return basic.edx & bit_MMX;
    case PF_XMMI_INSTRUCTIONS_AVAILABLE:
      return basic.edx & bit_SSE;
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
      return basic.edx & bit_SSE2;
    case PF_RDTSC_INSTRUCTION_AVAILABLE:
      return basic.edx & (1u << 4);  // TSC
    case PF_3DNOW_INSTRUCTIONS_AVAILABLE:
      // Leaf 0x80000000 reports the highest extended leaf, and 0x80000001 is read only when it
      // exists.
      return Query(0x80000000).eax >= 0x80000001 && (Query(0x80000001).edx & (1u << 31));
    case 13:  // PF_SSE3_INSTRUCTIONS_AVAILABLE
      return basic.ecx & bit_SSE3;
    default:
      return false;
  }
}

}  // namespace

// A negative present removes the override; any other value sets it, with non-zero meaning present.
void OverrideProcessorFeature(DWORD feature, int present) {
  if (present < 0)
    State().featureOverrides.erase(feature);
  else
    State().featureOverrides[feature] = present != 0;
}

void OverrideVersion(const OSVERSIONINFOA* info) {
  State().versionOverridden = info != nullptr;
  if (info) State().version = *info;
}

}  // namespace zplatform

using namespace zplatform;

extern "C" {

DWORD GetLastError(void) { return gLastError; }
void SetLastError(DWORD code) { gLastError = code; }

// The NT family, version 5.1 build 2600, unless a test says otherwise.
BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(122);  // ERROR_INSUFFICIENT_BUFFER
    return FALSE;
  }
  if (State().versionOverridden) {
    // The caller's size field is kept, not the stored record's.
    const DWORD size = info->dwOSVersionInfoSize;
    *info = State().version;
    info->dwOSVersionInfoSize = size;
    return TRUE;
  }
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  return TRUE;
}

BOOL IsProcessorFeaturePresent(DWORD feature) {
  auto it = State().featureOverrides.find(feature);
  // An override wins over the processor's answer, also for feature numbers that RealFeature does
  // not know.
  if (it != State().featureOverrides.end()) return it->second;
  return RealFeature(feature) ? TRUE : FALSE;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return reinterpret_cast<HMODULE>(&gMainModule);
  SetLastError(126);  // ERROR_MOD_NOT_FOUND
  return nullptr;
}

HMODULE LoadLibraryA(LPCSTR) {
  SetLastError(126);  // ERROR_MOD_NOT_FOUND
  return nullptr;
}

FARPROC GetProcAddress(HMODULE, LPCSTR) {
  SetLastError(127);  // ERROR_PROC_NOT_FOUND
  return nullptr;
}

// No module is ever loaded, so there is nothing to free; any non-null handle reports success.
BOOL FreeLibrary(HMODULE module) { return module ? TRUE : FALSE; }

}  // extern "C"

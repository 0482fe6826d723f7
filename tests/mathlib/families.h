// Test support for the math library: a fake processor behind CPUID and a way to install
// each family of implementations on this machine, whatever it really has.
#pragma once

#include <cstring>
#include <string>

#include "mathlib/dispatch.h"
#include "platform/win32/cpu.h"
#include "platform/win32/seam.h"

namespace mathtest {

struct FakeProcessor {
  uint32_t maxStandardLeaf = 1;
  uint32_t standardEdx = 0;  // leaf 1
  uint32_t maxExtendedLeaf = 0x80000000u;
  uint32_t extendedEdx = 0;  // leaf 0x80000001
  const char* vendor = "GenuineIntel";
  uint32_t standardEcx = 0;  // leaf 1
};

inline constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;
inline constexpr uint32_t k3DNow = 1u << 31;
inline constexpr uint32_t kFma = 1u << 12, kOsXsave = 1u << 27, kAvx = 1u << 28;

inline FakeProcessor gFake;
inline int gCpuidCalls = 0;

inline bool FakeCpuid(uint32_t leaf, zmath::CpuidRegisters* out) {
  ++gCpuidCalls;
  *out = zmath::CpuidRegisters{0, 0, 0, 0};
  if (leaf == 0) {
    out->eax = gFake.maxStandardLeaf;
    std::memcpy(&out->ebx, gFake.vendor, 4);
    std::memcpy(&out->edx, gFake.vendor + 4, 4);
    std::memcpy(&out->ecx, gFake.vendor + 8, 4);
  } else if (leaf == 1) {
    out->edx = gFake.standardEdx;
    out->ecx = gFake.standardEcx;
  } else if (leaf == 0x80000000u) {
    out->eax = gFake.maxExtendedLeaf;
  } else if (leaf == 0x80000001u) {
    out->edx = gFake.extendedEdx;
  }
  return true;
}

inline void SetVersion(DWORD platform, DWORD major, DWORD minor, DWORD build) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwPlatformId = platform;
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  info.dwBuildNumber = build;
  zplatform::OverrideVersion(&info);
}

inline const std::string kD3DKey = "Software\\Direct3D";

// Pretends to be an NT system with the given processor; the NT rules send features 6 and
// 7 to IsProcessorFeaturePresent, which follows the fake as well.
inline void UseProcessor(const FakeProcessor& p) {
  gFake = p;
  zmath::SetCpuidSource(FakeCpuid);
  zplatform::OverrideVersion(nullptr);
  bool sse = p.maxStandardLeaf >= 1 && (p.standardEdx & kSse);
  bool amd3DNow = p.maxExtendedLeaf >= 0x80000001u && (p.extendedEdx & k3DNow);
  zplatform::OverrideProcessorFeature(PF_XMMI_INSTRUCTIONS_AVAILABLE, sse ? 1 : 0);
  zplatform::OverrideProcessorFeature(PF_3DNOW_INSTRUCTIONS_AVAILABLE, amd3DNow ? 1 : 0);
}

inline void RestoreMachine() {
  zmath::SetCpuidSource(nullptr);
  zplatform::OverrideVersion(nullptr);
  zplatform::OverrideProcessorFeature(PF_XMMI_INSTRUCTIONS_AVAILABLE, -1);
  zplatform::OverrideProcessorFeature(PF_3DNOW_INSTRUCTIONS_AVAILABLE, -1);
  zplatform::RegistryDeleteValue(HKEY_LOCAL_MACHINE, kD3DKey, "DisableD3DXPSGP");
  zplatform::RegistryDeleteValue(HKEY_LOCAL_MACHINE, kD3DKey, "DisableMMX");
  SelectMathVariants(FALSE);
}

// Sse2Avx is the SSE2 family with its AVX and FMA products, on a processor that has
// them; elsewhere it falls back to the plain SSE2 family.
enum class Family { Plain, X86, Sse, Sse2, Sse2Avx };

inline const char* FamilyName(Family f) {
  switch (f) {
    case Family::Plain:
      return "Plain";
    case Family::X86:
      return "X86";
    case Family::Sse:
      return "Sse";
    case Family::Sse2:
      return "Sse2";
    case Family::Sse2Avx:
      return "Sse2Avx";
  }
  return "?";
}

// Installs one family through the selection, as the program would get it, and answers
// the state the selection reported.
inline DWORD InstallFamily(Family f) {
  SelectMathVariants(FALSE);
  zplatform::RegistryDeleteValue(HKEY_LOCAL_MACHINE, kD3DKey, "DisableD3DXPSGP");
  switch (f) {
    case Family::Plain:
      return SelectMathVariants(FALSE);
    case Family::X86:
      UseProcessor({1, kMmx | kSse | kSse2});
      zplatform::RegistrySetDword(HKEY_LOCAL_MACHINE, kD3DKey, "DisableD3DXPSGP", 1);
      break;
    case Family::Sse:
      UseProcessor({1, kMmx | kSse});
      break;
    case Family::Sse2:
      UseProcessor({1, kMmx | kSse | kSse2});
      break;
    case Family::Sse2Avx: {
      bool avx = zplatform::IsaUsable(zplatform::Isa::kAvx2);
      UseProcessor({1, kMmx | kSse | kSse2, 0x80000000u, 0, "GenuineIntel",
                    avx ? kFma | kOsXsave | kAvx : 0u});
      break;
    }
  }
  DWORD state = SelectMathVariants(TRUE);
  zplatform::RegistryDeleteValue(HKEY_LOCAL_MACHINE, kD3DKey, "DisableD3DXPSGP");
  return state;
}

inline constexpr Family kAllFamilies[] = {Family::Plain, Family::X86, Family::Sse, Family::Sse2,
                                          Family::Sse2Avx};

}  // namespace mathtest

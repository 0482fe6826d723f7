// Choosing the implementations: the first call's selection, the order of preference
// between families, the version and registry rules, switching optimisations off, the
// MMX query and its cache, and the generic x86 normalisation's secant table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "families.h"

namespace {

using mathtest::FakeProcessor;
using mathtest::k3DNow;
using mathtest::kD3DKey;
using mathtest::kMmx;
using mathtest::kSse;
using mathtest::kSse2;
using zmath::MathFunctionTable;
using zmath::PlainMathTable;
using zmath::SlotAddress;

// The table as the library loaded it, taken before any test makes a call.
const MathFunctionTable kInitialTable = zmath::DispatchTable();

// Builds the table a selection should produce. It starts from plain, applies the generic x86
// replacements, then applies the given family's installer if one is given. Passing nullptr gives
// the x86 state's table.
MathFunctionTable Expected(void (*install)(MathFunctionTable*)) {
  MathFunctionTable t = PlainMathTable;
  zmath::InstallX86Variants(&t);
  if (install) install(&t);
  return t;
}

// Reports every mismatching slot by index instead of stopping at the first one.
void ExpectTable(const MathFunctionTable& want) {
  for (int slot = 0; slot < zmath::kMathSlotCount; ++slot)
    EXPECT_EQ(SlotAddress(zmath::DispatchTable(), slot), SlotAddress(want, slot))
        << "slot " << slot;
}

// Restoring in SetUp as well as TearDown means each test starts from the real machine with
// optimisations off, even after a test that failed midway.
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override { mathtest::RestoreMachine(); }
  void TearDown() override { mathtest::RestoreMachine(); }
};

TEST_F(Dispatch, FirstCallSelectsThenComputesAndLaterCallsDoNotDetect) {
  // Puts back the table as loaded, whose slots all differ from plain (checked below). Together
  // with the off state, this recreates a library that has not yet selected.
  zmath::DispatchTable() = kInitialTable;
  zmath::OptimizationState = zmath::kOptimizationsOff;
  for (int slot = 0; slot < zmath::kMathSlotCount; ++slot)
    EXPECT_NE(SlotAddress(kInitialTable, slot), SlotAddress(PlainMathTable, slot)) << slot;
  // The processor is set before the first call, because the selection triggered by that call must
  // see SSE2.
  mathtest::UseProcessor({1, kMmx | kSse | kSse2});

  D3DXMATRIX m;
  // The first call must both select and compute: the translation lands in the fourth row, _41 to
  // _43.
  D3DXMatrixTranslation(&m, 1, 2, 3);
  EXPECT_EQ(m, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1));
  EXPECT_EQ(zmath::OptimizationState, uint32_t{zmath::kStateSse2});
  ExpectTable(Expected(zmath::InstallSse2Variants));

  // The counter is zeroed so the next call can show that detection is not rerun: zero CPUID calls
  // are expected.
  mathtest::gCpuidCalls = 0;
  D3DXMatrixTranslation(&m, 4, 5, 6);
  EXPECT_EQ(mathtest::gCpuidCalls, 0);
  EXPECT_EQ(m._41, 4.0f);
}

TEST_F(Dispatch, FirstCallOfAnOperationWithSeveralOutputsGoesThroughToo) {
  zmath::DispatchTable() = kInitialTable;
  zmath::OptimizationState = zmath::kOptimizationsOff;
  // A unit quaternion, since 0.36 + 0.64 = 1. The expected axis is its vector part as it stands,
  // and the expected angle is 2*acos(0.8), about 1.287.
  D3DXQUATERNION q(0, 0.6f, 0, 0.8f);
  D3DXVECTOR3 axis;
  float angle = 0;
  D3DXQuaternionToAxisAngle(&q, &axis, &angle);
  // The state is no longer off, so selection happened through an entry that writes two outputs.
  EXPECT_NE(zmath::OptimizationState, zmath::kOptimizationsOff);
  EXPECT_EQ(axis, D3DXVECTOR3(0, 0.6f, 0));
  EXPECT_NEAR(angle, 2 * std::acos(0.8f), 1e-6f);
}

// NoVersion gives a platform id that none of the rules recognise.
enum VersionKind { Nt, Win95, Win95Osr2, Win98, Win98Early, WinMe, Win32s, NoVersion };

struct SelectionCase {
  const char* name;
  FakeProcessor cpu;
  VersionKind version;
  int disablePsgp;  // -1: absent; -2: present as a string
  // The value both SelectMathVariants(TRUE) and OptimizationState must report.
  DWORD wantState;
};

void ApplyVersion(VersionKind v) {
  switch (v) {
    case Nt:
      // Clearing the override is what this suite uses for an NT system, as UseProcessor does.
      zplatform::OverrideVersion(nullptr);
      break;
    case Win95:
      mathtest::SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950);
      break;
    case Win95Osr2:
      mathtest::SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 3, 1212);
      break;
    case Win98:
      mathtest::SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A07CE);
      break;
    case Win98Early:
      mathtest::SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A055C);
      break;
    case WinMe:
      mathtest::SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000);
      break;
    case Win32s:
      mathtest::SetVersion(VER_PLATFORM_WIN32s, 3, 11, 0);
      break;
    case NoVersion:
      mathtest::SetVersion(99, 0, 0, 0);
      break;
  }
}

const FakeProcessor kPentium4{1, kMmx | kSse | kSse2};
const FakeProcessor kPentium3{1, kMmx | kSse};
// Reports the AMD vendor and a maximum extended leaf of 0x80000001, so the 3DNow! bit in that leaf
// is visible.
const FakeProcessor kAthlonXp{1, kMmx | kSse, 0x80000001u, k3DNow | (1u << 30) | (1u << 22),
                              "AuthenticAMD"};
const FakeProcessor kAthlon64{1, kMmx | kSse | kSse2, 0x80000001u, k3DNow, "AuthenticAMD"};
const FakeProcessor kPentium{1, kMmx};
// Leaf 0 says there is no leaf 1, whatever leaf 1 would answer.
const FakeProcessor kNoLeaf1{0, kMmx | kSse | kSse2};
// 3DNow! claimed in leaf 0x80000001 while leaf 0x80000000 says it does not exist.
const FakeProcessor kNoExtendedLeaf{1, kMmx | kSse, 0x80000000u, k3DNow};

// From these cases: 3DNow! wins over SSE and SSE2. Only a DWORD value of 1 disables, and a string
// value is ignored. Windows 95, OSR2 and the earlier 98 build refuse the SSE families, yet 95
// keeps 3DNow!. A 9x system whose extended leaf is missing falls back to SSE.
const SelectionCase kSelectionCases[] = {
    {"sse2 processor", kPentium4, Nt, -1, zmath::kStateSse2},
    {"sse processor", kPentium3, Nt, -1, zmath::kStateSse},
    {"3dnow before sse", kAthlonXp, Nt, -1, zmath::kState3DNow},
    {"3dnow before sse2", kAthlon64, Nt, -1, zmath::kState3DNow},
    {"mmx only", kPentium, Nt, -1, zmath::kStateX86},
    {"no leaf 1", kNoLeaf1, Nt, -1, zmath::kStateX86},
    {"disable switch 1", kPentium4, Nt, 1, zmath::kStateX86},
    {"disable switch 1 stops 3dnow", kAthlonXp, Nt, 1, zmath::kStateX86},
    {"disable switch 2 is no switch", kPentium4, Nt, 2, zmath::kStateSse2},
    {"disable switch 0", kPentium3, Nt, 0, zmath::kStateSse},
    {"disable switch as string", kPentium4, Nt, -2, zmath::kStateSse2},
    {"windows 95 refuses sse2", kPentium4, Win95, -1, zmath::kStateX86},
    {"windows 95 refuses sse", kPentium3, Win95, -1, zmath::kStateX86},
    {"windows 95 keeps 3dnow", kAthlonXp, Win95, -1, zmath::kState3DNow},
    {"windows 95 osr2", kPentium4, Win95Osr2, -1, zmath::kStateX86},
    {"windows 98 build 1998", kPentium4, Win98, -1, zmath::kStateSse2},
    {"windows 98 build 1372", kPentium3, Win98Early, -1, zmath::kStateX86},
    {"windows me", kPentium3, WinMe, -1, zmath::kStateSse},
    {"9x without extended leaf", kNoExtendedLeaf, Win98, -1, zmath::kStateSse},
    {"win32s", kPentium4, Win32s, -1, zmath::kStateX86},
    {"unknown platform", kAthlonXp, NoVersion, -1, zmath::kStateX86},
};

// UseProcessor resets the version to NT, so ApplyVersion must come after it. Each iteration also
// deletes the switch at its end, so one case cannot leak into the next.
TEST_F(Dispatch, SelectionFollowsProcessorVersionAndSwitch) {
  for (const auto& c : kSelectionCases) {
    SCOPED_TRACE(c.name);
    mathtest::UseProcessor(c.cpu);
    ApplyVersion(c.version);
    // DWORD values 0 and 2 are written too, to show that only 1 disables.
    if (c.disablePsgp >= 0)
      zplatform::RegistrySetDword(HKEY_LOCAL_MACHINE, kD3DKey, "DisableD3DXPSGP", c.disablePsgp);
    if (c.disablePsgp == -2)
      zplatform::RegistrySetString(HKEY_LOCAL_MACHINE, kD3DKey, "DisableD3DXPSGP", "1");
    // Switching off first forces a fresh selection; TRUE while already on does not reselect.
    SelectMathVariants(FALSE);
    EXPECT_EQ(SelectMathVariants(TRUE), c.wantState);
    EXPECT_EQ(zmath::OptimizationState, c.wantState);
    // The 3DNow! and x86 states both expect only the x86 replacements, since no installer is
    // chosen for either.
    void (*install)(MathFunctionTable*) = nullptr;
    if (c.wantState == zmath::kStateSse2) install = zmath::InstallSse2Variants;
    if (c.wantState == zmath::kStateSse) install = zmath::InstallSseVariants;
    ExpectTable(Expected(install));
    zplatform::RegistryDeleteValue(HKEY_LOCAL_MACHINE, kD3DKey, "DisableD3DXPSGP");
  }
}

TEST_F(Dispatch, FamiliesReplaceOnlyTheirSlots) {
  // The generic x86 family replaces slots 0 through 7 and no others.
  const MathFunctionTable x86 = Expected(nullptr);
  for (int slot = 0; slot < zmath::kMathSlotCount; ++slot)
    EXPECT_EQ(SlotAddress(x86, slot) != SlotAddress(PlainMathTable, slot), slot <= 7) << slot;
  // Both SSE families replace all of the generic x86 slots; the SSE2 one leaves the
  // quaternion inverse plain.
  for (auto install : {zmath::InstallSseVariants, zmath::InstallSse2Variants}) {
    MathFunctionTable t = Expected(install);
    for (int slot = 0; slot <= 7; ++slot)
      EXPECT_NE(SlotAddress(t, slot), SlotAddress(x86, slot)) << slot;
  }
  // Slot 44 is the quaternion inverse, which only the SSE family replaces.
  EXPECT_NE(SlotAddress(Expected(zmath::InstallSseVariants), 44), SlotAddress(PlainMathTable, 44));
  EXPECT_EQ(SlotAddress(Expected(zmath::InstallSse2Variants), 44), SlotAddress(PlainMathTable, 44));
}

TEST_F(Dispatch, SwitchingOffInstallsPlainAndSwitchingOnSelectsOnce) {
  mathtest::UseProcessor(kPentium3);
  // The off state must install the plain table in every slot.
  EXPECT_EQ(SelectMathVariants(FALSE), zmath::kOptimizationsOff);
  ExpectTable(PlainMathTable);
  EXPECT_EQ(SelectMathVariants(TRUE), uint32_t{zmath::kStateSse});

  // A change of processor is not seen until the optimisations are switched off again.
  mathtest::UseProcessor(kPentium4);
  // Zero CPUID calls show that TRUE on an already-selected state returns the earlier answer
  // without asking the processor.
  mathtest::gCpuidCalls = 0;
  EXPECT_EQ(SelectMathVariants(TRUE), uint32_t{zmath::kStateSse});
  EXPECT_EQ(mathtest::gCpuidCalls, 0);
  // Switching off and then on reruns detection, which now sees SSE2.
  EXPECT_EQ(SelectMathVariants(FALSE), zmath::kOptimizationsOff);
  EXPECT_EQ(SelectMathVariants(TRUE), uint32_t{zmath::kStateSse2});
}

TEST_F(Dispatch, TheRealProcessorGetsAFamily) {
  // Every x86-64 processor has SSE2.
  EXPECT_EQ(SelectMathVariants(TRUE), uint32_t{zmath::kStateSse2});
  ExpectTable(Expected(zmath::InstallSse2Variants));
}

TEST_F(Dispatch, Sse2UsesAvxOnlyWithProcessorAndSystemSupport) {
  // AvxFmaUsable also depends on the host cap, as the capped case below shows, so the true case
  // cannot hold on a host without AVX2.
  if (!zplatform::IsaUsable(zplatform::Isa::kAvx2))
    GTEST_SKIP() << "this processor has no AVX and FMA";
  using mathtest::kAvx;
  using mathtest::kFma;
  using mathtest::kOsXsave;
  const struct {
    const char* name;
    uint32_t ecx;
    bool avx;
  } cases[] = {
      {"avx, fma and system support", kAvx | kFma | kOsXsave, true},
      {"no fma", kAvx | kOsXsave, false},
      {"registers not saved by the system", kAvx | kFma, false},
      {"nothing", 0, false},
  };
  // The baseline has no ECX bits, so it is the SSE2 table without any AVX or FMA replacement.
  mathtest::UseProcessor(kPentium4);
  const MathFunctionTable without = Expected(zmath::InstallSse2Variants);
  for (const auto& c : cases) {
    FakeProcessor cpu = kPentium4;
    cpu.standardEcx = c.ecx;
    mathtest::UseProcessor(cpu);
    EXPECT_EQ(zmath::AvxFmaUsable(), c.avx) << c.name;
    const MathFunctionTable t = Expected(zmath::InstallSse2Variants);
    // The slots that the AVX and FMA code replaces: the two matrix multiplies, the 3-vector
    // normalisation and the 3-vector coordinate transform. All three ECX bits (AVX, FMA and
    // OSXSAVE) are needed.
    for (int slot : {3, 4, 7, 10})
      EXPECT_EQ(SlotAddress(t, slot) != SlotAddress(without, slot), c.avx) << c.name << " " << slot;
  }
  // A cap below AVX2 keeps the SSE2 family to its own code on any processor.
  FakeProcessor cpu = kPentium4;
  cpu.standardEcx = kAvx | kFma | kOsXsave;
  mathtest::UseProcessor(cpu);
  // A cap at SSSE3 hides AVX2 even with all three bits set.
  zplatform::CapIsa(zplatform::Isa::kSsse3);
  EXPECT_FALSE(zmath::AvxFmaUsable());
  const MathFunctionTable capped = Expected(zmath::InstallSse2Variants);
  // RestoreMachine does not touch the cap, so it is raised back here before the remaining checks.
  zplatform::CapIsa(zplatform::Isa::kAvx512);
  for (int slot : {3, 4, 7, 10}) EXPECT_EQ(SlotAddress(capped, slot), SlotAddress(without, slot));
}

TEST_F(Dispatch, MmxFollowsTheProcessorAndTheSwitchResetsTheCache) {
  // -1 marks the cache as unfilled, which forces the next call to query the processor.
  zmath::MmxCache = -1;
  mathtest::UseProcessor(kPentium);
  EXPECT_EQ(IsMmxAvailable(), 1);
  // The answer is cached: the processor is asked once.
  mathtest::UseProcessor({1, 0});
  EXPECT_EQ(IsMmxAvailable(), 1);

  // A DWORD value of 1 turns the answer to 0 whatever the cache held, and leaves 0 in the cache.
  zplatform::RegistrySetDword(HKEY_LOCAL_MACHINE, kD3DKey, "DisableMMX", 1);
  EXPECT_EQ(IsMmxAvailable(), 0);
  zplatform::RegistryDeleteValue(HKEY_LOCAL_MACHINE, kD3DKey, "DisableMMX");
  mathtest::UseProcessor(kPentium);
  EXPECT_EQ(IsMmxAvailable(), 0) << "the switch left the cache at 0";

  zmath::MmxCache = -1;
  // A processor with SSE but no MMX bit gets 0, so SSE does not stand in for MMX.
  mathtest::UseProcessor({1, kSse});  // no MMX bit
  EXPECT_EQ(IsMmxAvailable(), 0);
}

TEST_F(Dispatch, MmxSwitchValuesThatDoNotDisable) {
  struct Case {
    const char* name;
    // Captureless lambdas, which convert to this function pointer.
    void (*set)();
  } cases[] = {
      {"absent", [] {}},
      {"zero", [] { zplatform::RegistrySetDword(HKEY_LOCAL_MACHINE, kD3DKey, "DisableMMX", 0); }},
      {"string",
       [] { zplatform::RegistrySetString(HKEY_LOCAL_MACHINE, kD3DKey, "DisableMMX", "1"); }},
  };
  for (const auto& c : cases) {
    zmath::MmxCache = -1;
    mathtest::UseProcessor(kPentium);
    c.set();
    EXPECT_EQ(IsMmxAvailable(), 1) << c.name;
    zplatform::RegistryDeleteValue(HKEY_LOCAL_MACHINE, kD3DKey, "DisableMMX");
  }
}

TEST_F(Dispatch, ReadDirect3DDwordOnlyReadsDwords) {
  // Preset to 77 so the test can show that failed reads (value absent, or stored as a string)
  // leave the output untouched.
  DWORD v = 77;
  EXPECT_FALSE(zmath::ReadDirect3DDword("DisableD3DXPSGP", &v));
  EXPECT_EQ(v, 77u);
  zplatform::RegistrySetString(HKEY_LOCAL_MACHINE, kD3DKey, "DisableD3DXPSGP", "1");
  EXPECT_FALSE(zmath::ReadDirect3DDword("DisableD3DXPSGP", &v));
  zplatform::RegistrySetDword(HKEY_LOCAL_MACHINE, kD3DKey, "DisableD3DXPSGP", 5);
  ASSERT_TRUE(zmath::ReadDirect3DDword("DisableD3DXPSGP", &v));
  EXPECT_EQ(v, 5u);
}

// ---- Generic x86 normalisation ----

uint32_t Bits(float f) {
  uint32_t b;
  // Copying the bit pattern lets the checks demand bit-exact results rather than float equality.
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The table has 512 rows: rows 0 to 255 cover [0.5, 1) in steps of 1/512, and rows 256 to 511
// cover [1, 2) in steps of 1/256. For row 256, -0.49853516*1 + 1.4985352 = 1.0000000. For row 0 at
// a = 0.5, the line gives 1.4142137 against 1.4142136.
TEST(InvSqrtSegmentTable, TellingRowsAndTheRuleForEveryRow) {
  const struct {
    int k;
    float slope, intercept;
  } telling[] = {{0, -1.4100952f, 2.1192613f},
                 {255, -0.50073242f, 1.5007324f},
                 {256, -0.49853516f, 1.4985352f},
                 {511, -0.17703247f, 1.0611718f}};
  // The listed rows are the first and last of each half of the table.
  for (const auto& row : telling) {
    EXPECT_EQ(zmath::InvSqrtSegmentTable[row.k].slope, row.slope) << row.k;
    EXPECT_EQ(zmath::InvSqrtSegmentTable[row.k].intercept, row.intercept) << row.k;
  }
  for (int k = 0; k < 512; ++k) {
    double a = k < 256 ? 0.5 + k / 512.0 : 1.0 + (k - 256) / 256.0;
    double b = k < 256 ? a + 1 / 512.0 : a + 1 / 256.0;
    const auto& seg = zmath::InvSqrtSegmentTable[k];
    EXPECT_NEAR(seg.slope * a + seg.intercept, 1 / std::sqrt(a), 2e-7) << k;
    EXPECT_NEAR(seg.slope * b + seg.intercept, 1 / std::sqrt(b), 2e-7) << k;
  }
}

class X86Normalise : public ::testing::Test {
 protected:
  // Stops unless the selection reports 0, since otherwise another family's normalisation would be
  // measured.
  void SetUp() override { ASSERT_EQ(mathtest::InstallFamily(mathtest::Family::X86), 0u); }
  void TearDown() override { mathtest::RestoreMachine(); }
};

TEST_F(X86Normalise, KnownResults) {
  struct Case {
    D3DXVECTOR3 in, want;
  } cases[] = {
      {{3, 4, 0}, {0.59999996f, 0.79999995f, 0}},
      {{0, 0, 0}, {0, 0, 0}},
      // |s - 1| within 1e-5 is already unit: copied bit for bit.
      {{1.000004f, 0, 0}, {1.000004f, 0, 0}},
      {{0, -0.999996f, 0}, {0, -0.999996f, 0}},
  };
  for (const auto& c : cases) {
    // Preset to 9 so that a component the call leaves unwritten would show.
    D3DXVECTOR3 out(9, 9, 9);
    D3DXVec3Normalize(&out, &c.in);
    EXPECT_EQ(Bits(out.x), Bits(c.want.x)) << c.in.x << " " << c.in.y;
    EXPECT_EQ(Bits(out.y), Bits(c.want.y)) << c.in.x << " " << c.in.y;
    EXPECT_EQ(Bits(out.z), Bits(c.want.z)) << c.in.x << " " << c.in.y;
  }
}

TEST_F(X86Normalise, RelativeErrorStaysBelowTwoMillionths) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> mantissa(-1, 1);
  // Scaling by powers of two from 2^-40 to 2^40 makes s span many binades.
  std::uniform_int_distribution<int> exponent(-40, 40);
  for (int i = 0; i < 20000; ++i) {
    float scale = std::ldexp(1.0f, exponent(rng));
    D3DXVECTOR3 v(mantissa(rng) * scale, mantissa(rng) * scale, mantissa(rng) * scale), out;
    double s = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
    float sf = v.x * v.x + v.y * v.y + v.z * v.z;
    // Skips s below the smallest normal float, NaN (through the negated test), and the near-unit
    // band that is copied unchanged.
    if (!(sf >= 1.1754944e-38f) || std::fabs(sf - 1.0f) <= 1e-5f) continue;
    D3DXVec3Normalize(&out, &v);
    double len = std::sqrt(double(out.x) * out.x + double(out.y) * out.y + double(out.z) * out.z);
    // Compare with the length the single-precision s implies, so only r's error counts.
    EXPECT_NEAR(len * std::sqrt(s / sf), 1.0, 2.5e-6) << v.x << " " << v.y << " " << v.z;
  }
}

// Where the families' thresholds differ, on the same inputs.
TEST(NormaliseThresholds, EachFamilyKeepsItsOwnLimits) {
  using mathtest::Family;
  // Three outcomes are checked: all zeros, the input returned unchanged, or a new vector of unit
  // length.
  struct Case {
    const char* name;
    D3DXVECTOR3 in;
    Family family;
    enum { Zero, Unchanged, Unit } want;
  } cases[] = {
      {"s = 1e-20", {1e-10f, 0, 0}, Family::Plain, Case::Unit},
      {"s = 1e-20", {1e-10f, 0, 0}, Family::X86, Case::Unit},
      {"s = 1e-20", {1e-10f, 0, 0}, Family::Sse, Case::Zero},
      {"s = 1e-20", {1e-10f, 0, 0}, Family::Sse2, Case::Zero},
      {"s below the smallest normal", {1e-20f, 0, 0}, Family::Plain, Case::Zero},
      {"s = 1 + 6e-6", {1.000003f, 0, 0}, Family::Plain, Case::Unit},
      {"s = 1 + 6e-6", {1.000003f, 0, 0}, Family::X86, Case::Unchanged},
      {"s = 1 + 6e-6", {1.000003f, 0, 0}, Family::Sse2, Case::Unit},
      {"s = 1 + 6e-8", {0.6f, 0.8f, 0}, Family::Plain, Case::Unchanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + mathtest::FamilyName(c.family));
    // Each case reinstalls its family. The RestoreMachine after the loop is needed because this
    // plain TEST has no fixture TearDown.
    mathtest::InstallFamily(c.family);
    D3DXVECTOR3 out(9, 9, 9);
    D3DXVec3Normalize(&out, &c.in);
    switch (c.want) {
      case Case::Zero:
        EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));
        break;
      case Case::Unchanged:
        EXPECT_EQ(out, c.in);
        break;
      case Case::Unit:
        // Guards that a Unit result was really computed and not copied from the input.
        EXPECT_NE(out, c.in);
        EXPECT_NEAR(D3DXVec3Length(&out), 1.0f, 2e-6f);
        break;
    }
  }
  mathtest::RestoreMachine();
}

}  // namespace

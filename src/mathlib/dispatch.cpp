// The dispatch table behind the public math entries: the initialisers that run the
// processor selection on the first call, SelectMathVariants with its order of preference
// and registry switch, the CPUID and version feature tests, and IsMmxAvailable.
#include "mathlib/dispatch.h"

#include <cpuid.h>

#include <cstring>

#include "platform/win32/cpu.h"

namespace zmath {
namespace {

// An initialiser has the signature of its slot: it selects the implementations, then
// calls through the same slot, which now holds the selected one.
template <typename R, typename... A>
struct SlotType {
  // Called in place of the real implementation the first time any slot is used. It runs the
  // selection, which overwrites the whole table, and then forwards the same arguments through the
  // slot. The forwarding call depends on the selection having replaced this slot: if it still held
  // this initialiser, the call would recurse without end.
  template <R (*MathFunctionTable::*Slot)(A...)>
  static R Initialise(A... args) {
    // With TRUE, the first call performs the selection and stores a state other than
    // kOptimizationsOff. Every later call returns at once, so the selection runs only once until
    // SelectMathVariants(FALSE) resets it.
    SelectMathVariants(TRUE);
    // Reads the slot again after the selection instead of reusing a pointer taken beforehand. That
    // way the call reaches whichever implementation was just installed.
    return (MathDispatchTable.*Slot)(args...);
  }
};

// Only declared, never defined; it is used solely inside decltype. Given a pointer to a
// function-pointer member of MathFunctionTable, it deduces the return type R and the parameter
// pack A... so the matching SlotType can be named.
template <typename R, typename... A>
SlotType<R, A...> SlotTypeOf(R (*MathFunctionTable::*)(A...));

// Yields the address of SlotType<R, A...>::Initialise<Slot> for one member pointer. The
// initialiser therefore has exactly the slot's signature and can be stored in that slot. For
// example, &T::MatrixfDeterminant gives an initialiser taking const D3DXMATRIX* and returning
// FLOAT.
template <auto Slot>
constexpr auto InitialiserFor = &decltype(SlotTypeOf(Slot))::template Initialise<Slot>;

using T = MathFunctionTable;

// The default CPUID source. It fills *out only when __get_cpuid accepts the leaf and leaves *out
// untouched on false.
bool RealCpuid(uint32_t leaf, CpuidRegisters* out) {
  unsigned a, b, c, d;
  // __get_cpuid refuses leaves above the highest one of its range, like the processor
  // would answer with garbage.
  if (!__get_cpuid(leaf, &a, &b, &c, &d)) return false;
  *out = CpuidRegisters{a, b, c, d};
  // The registers are copied in eax, ebx, ecx, edx order, matching the CpuidRegisters aggregate.
  return true;
}

// The CPUID source behind QueryCpuid. StandardFeatures, Has3DNow and AvxFmaUsable all read through
// it, so replacing it with SetCpuidSource changes what every one of these tests sees.
CpuidSource gCpuid = RealCpuid;

// Bit 25 of leaf 1 EDX reports SSE.
constexpr uint32_t kSseBit = 1u << 25;
// Bit 26 of leaf 1 EDX reports SSE2.
constexpr uint32_t kSse2Bit = 1u << 26;
// Bit 23 of leaf 1 EDX reports MMX.
constexpr uint32_t kMmxBit = 1u << 23;
// Bit 31 of extended leaf 0x80000001 EDX reports 3DNow!; this bit is only read in Has3DNow, never
// in leaf 1.
constexpr uint32_t k3DNowBit = 1u << 31;

// Leaf 1 EDX, or 0 when the processor has no standard leaf beyond 0.
uint32_t StandardFeatures() {
  // The same register block is reused: leaf 0 is read into it first, and leaf 1 then overwrites
  // it.
  CpuidRegisters r;
  // Leaf 0 EAX holds the highest standard leaf. A value of 0 means leaf 1 cannot be asked for, so
  // the function reports no features at all.
  if (!QueryCpuid(0, &r) || r.eax == 0) return 0;
  if (!QueryCpuid(1, &r)) return 0;
  return r.edx;
}

// Asks 0x80000000 for the highest extended leaf before reading 0x80000001. A processor that
// answers 0x80000000 itself has no extended feature leaf and gets false.
bool Has3DNow() {
  CpuidRegisters r;
  if (!QueryCpuid(0x80000000u, &r) || r.eax < 0x80000001u) return false;
  if (!QueryCpuid(0x80000001u, &r)) return false;
  return (r.edx & k3DNowBit) != 0;
}

// Windows 95 before OSR2.1 (4.10.1373 on the 9x line) does not save the SSE registers on
// a task switch, so SSE code must not run there.
bool SystemSavesSseState() {
  // Zeroed first so that every field other than the size starts at 0 before GetVersionExA fills
  // it.
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  // If the version cannot be read, the SSE state is treated as not saved, which blocks SSE and
  // SSE2 on the 9x path.
  if (!GetVersionExA(&info)) return false;
  // Any platform id other than the 9x one (for example the NT line) counts as saving the SSE
  // state.
  if (info.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) return true;
  if (info.dwMajorVersion > 4) return true;
  // Version 4.0 fails here. Version 4.10 and later minor numbers, such as 4.90, pass on to the
  // build check.
  if (info.dwMajorVersion < 4 || info.dwMinorVersion < 10) return false;
  // Only the low 16 bits of the build number are compared. For example, a value of 0x040A0561
  // masks to 0x0561, which is 1377; since that is at least 1373, the result is true.
  return (info.dwBuildNumber & 0xFFFF) >= 1373;
}

}  // namespace

// Each member starts as its own initialiser, so the first call to any public entry triggers the
// selection. This is aggregate initialisation, so the entries must stay in the same order as the
// members of MathFunctionTable.
MathFunctionTable MathDispatchTable = {
    InitialiserFor<&T::Vec2Transform>,
    InitialiserFor<&T::Vec3Transform>,
    InitialiserFor<&T::Vec4Transform>,
    InitialiserFor<&T::MatrixMultiply>,
    InitialiserFor<&T::MatrixMultiplyTranspose>,
    InitialiserFor<&T::Vec2TransformNormal>,
    InitialiserFor<&T::Vec3TransformNormal>,
    InitialiserFor<&T::Vec3Normalize>,
    InitialiserFor<&T::Vec4Normalize>,
    InitialiserFor<&T::Vec2TransformCoord>,
    InitialiserFor<&T::Vec3TransformCoord>,
    InitialiserFor<&T::MatrixfDeterminant>,
    InitialiserFor<&T::PlaneFromPointNormal>,
    InitialiserFor<&T::PlaneFromPoints>,
    InitialiserFor<&T::Vec3Project>,
    InitialiserFor<&T::Vec3Unproject>,
    InitialiserFor<&T::Vec4Cross>,
    InitialiserFor<&T::Vec2Hermite>,
    InitialiserFor<&T::MatrixInverse>,
    InitialiserFor<&T::QuaternionMultiply>,
    InitialiserFor<&T::QuaternionNormalize>,
    InitialiserFor<&T::PlaneNormalize>,
    InitialiserFor<&T::PlaneIntersectLine>,
    InitialiserFor<&T::QuaternionToAxisAngle>,
    InitialiserFor<&T::QuaternionRotationMatrix>,
    InitialiserFor<&T::QuaternionRotationYawPitchRoll>,
    InitialiserFor<&T::MatrixTranslation>,
    InitialiserFor<&T::MatrixShadow>,
    InitialiserFor<&T::MatrixReflect>,
    InitialiserFor<&T::QuaternionRotationAxis>,
    InitialiserFor<&T::MatrixRotationX>,
    InitialiserFor<&T::MatrixRotationY>,
    InitialiserFor<&T::MatrixRotationZ>,
    InitialiserFor<&T::MatrixScaling>,
    InitialiserFor<&T::PlaneTransform>,
    InitialiserFor<&T::QuaternionSlerp>,
    InitialiserFor<&T::QuaternionBaryCentric>,
    InitialiserFor<&T::MatrixTranspose>,
    InitialiserFor<&T::MatrixRotationQuaternion>,
    InitialiserFor<&T::MatrixTransformation>,
    InitialiserFor<&T::MatrixRotationYawPitchRoll>,
    InitialiserFor<&T::MatrixAffineTransformation>,
    InitialiserFor<&T::MatrixRotationAxis>,
    InitialiserFor<&T::QuaternionSquad>,
    InitialiserFor<&T::QuaternionInverse>,
    InitialiserFor<&T::QuaternionSquadSetup>,
    InitialiserFor<&T::Vec2Normalize>,
    InitialiserFor<&T::Vec2CatmullRom>,
    InitialiserFor<&T::Vec2BaryCentric>,
    InitialiserFor<&T::Vec3Hermite>,
    InitialiserFor<&T::Vec3CatmullRom>,
    InitialiserFor<&T::Vec3BaryCentric>,
    InitialiserFor<&T::Vec4Hermite>,
    InitialiserFor<&T::Vec4CatmullRom>,
    InitialiserFor<&T::Vec4BaryCentric>,
    InitialiserFor<&T::QuaternionLn>,
    InitialiserFor<&T::QuaternionExp>,
};

// Returns the live table itself, not a copy, so callers see every later selection or reset.
MathFunctionTable& DispatchTable() { return MathDispatchTable; }

// Doubles as the "selection done" flag: SelectMathVariants(TRUE) does its work only while this
// equals kOptimizationsOff.
uint32_t OptimizationState = kOptimizationsOff;
// -1 means not yet probed, 0 means no MMX and 1 means MMX. IsMmxAvailable sets it.
int32_t MmxCache = -1;

// Reads one slot by index by copying the table's bytes into kMathSlotCount generic function
// pointers. This takes the table to be exactly that many pointers in declaration order. slot must
// lie in 0..kMathSlotCount-1, because the index is not checked.
const void* SlotAddress(const MathFunctionTable& table, int slot) {
  void (*slots[kMathSlotCount])();
  std::memcpy(slots, &table, sizeof slots);
  return reinterpret_cast<const void*>(slots[slot]);
}

// Passing null restores RealCpuid, so gCpuid never holds a null pointer.
void SetCpuidSource(CpuidSource source) { gCpuid = source ? source : RealCpuid; }

bool QueryCpuid(uint32_t leaf, CpuidRegisters* out) { return gCpuid(leaf, out); }

// Requires FMA (bit 12), OSXSAVE (bit 27) and AVX (bit 28) in leaf 1 ECX together. The masked
// compare fails if any one is missing; for example, ECX with AVX and FMA set but no OSXSAVE
// returns false.
bool AvxFmaUsable() {
  constexpr uint32_t kFma = 1u << 12, kOsXsave = 1u << 27, kAvx = 1u << 28;
  CpuidRegisters r;
  if (!QueryCpuid(0, &r) || r.eax == 0 || !QueryCpuid(1, &r)) return false;
  if ((r.ecx & (kFma | kOsXsave | kAvx)) != (kFma | kOsXsave | kAvx)) return false;
  // The platform's reading of the processor, which also checks that the system saves the
  // wide registers, and any cap on it.
  return zplatform::IsaUsable(zplatform::Isa::kAvx2);
}

// Reads one DWORD value from HKEY_LOCAL_MACHINE\Software\Direct3D. *value is written only on
// success, so callers keep their preset default when the key or value is absent.
bool ReadDirect3DDword(const char* name, DWORD* value) {
  HKEY key;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Direct3D", &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, data = 0, size = sizeof data;
  // size is four bytes. A value stored with more data than that fails the query and is reported as
  // absent.
  LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  // The key is closed before the status is examined, so every path after a successful open
  // releases it.
  RegCloseKey(key);
  // A value of any other registry type, such as a string "1", is treated as absent.
  if (status != ERROR_SUCCESS || type != REG_DWORD) return false;
  *value = data;
  return true;
}

// Answers whether a processor feature may be used, by platform. The 9x line is decided from CPUID,
// with SSE and SSE2 also gated on the system saving the SSE state. The NT line asks the system,
// except for SSE2, which comes straight from CPUID.
bool IsProcessorFeatureUsable(DWORD feature) {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  // A failed query leaves the platform id 0, which answers false below.
  if (!GetVersionExA(&info)) info.dwPlatformId = VER_PLATFORM_WIN32s;
  // Evaluated on every call, before the platform is looked at, whichever feature is asked for.
  bool sseState = SystemSavesSseState();
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
      if (feature == PF_XMMI_INSTRUCTIONS_AVAILABLE)
        return sseState && (StandardFeatures() & kSseBit) != 0;
      if (feature == PF_XMMI64_INSTRUCTIONS_AVAILABLE)
        return sseState && (StandardFeatures() & kSse2Bit) != 0;
      // 3DNow! on the 9x line is not gated on the SSE-state test.
      if (feature == PF_3DNOW_INSTRUCTIONS_AVAILABLE) return Has3DNow();
      // On the 9x line, any feature other than these three is reported as unusable.
      return false;
    case VER_PLATFORM_WIN32_NT:
      // SSE2 on the NT line comes from leaf 1 directly and bypasses IsProcessorFeaturePresent.
      if (feature == PF_XMMI64_INSTRUCTIONS_AVAILABLE) return (StandardFeatures() & kSse2Bit) != 0;
      return IsProcessorFeaturePresent(feature) != FALSE;
    // Win32s, a failed version query and any unknown platform id all end here.
    default:
      return false;
  }
}

// No 3DNow! implementations are built: no processor this code runs on has the
// instructions any more. The selection still reports the family; the slots keep what
// they hold (the generic x86 and plain implementations).
void Install3DNowVariants(MathFunctionTable*) {}

}  // namespace zmath

using namespace zmath;

extern "C" {

// With FALSE, the plain table is restored and the state set to off, so the next TRUE selects
// afresh. With TRUE, selection runs once: plain, then x86 variants, then stop if the registry
// disables it, then the first usable of 3DNow!, SSE2 and SSE, in that order of preference. The
// result is the state reached.
DWORD SelectMathVariants(BOOL enable) {
  if (!enable) {
    OptimizationState = kOptimizationsOff;
    MathDispatchTable = PlainMathTable;
    // After a reset no slot holds an initialiser, so the public entries run the plain
    // implementations until SelectMathVariants(TRUE) is called again.
    return OptimizationState;
  }
  // This early return is what keeps repeated initialiser calls from redoing the selection.
  if (OptimizationState != kOptimizationsOff) return OptimizationState;
  // The state becomes non-off before anything is installed. Even the early registry return below
  // therefore counts as a completed selection.
  OptimizationState = kStateX86;
  // Copying the plain table first replaces every initialiser in one step, before the x86 variants
  // override whichever slots they cover.
  MathDispatchTable = PlainMathTable;
  InstallX86Variants(&MathDispatchTable);
  DWORD disable = 0;
  // Only the exact value 1 stops here. A value of 2 or a missing value lets the processor tests go
  // ahead, and the state stays kStateX86 when it does stop.
  if (ReadDirect3DDword("DisableD3DXPSGP", &disable) && disable == 1) return OptimizationState;
  // Checked first, so a machine that reports both 3DNow! and SSE2 is given the 3DNow! state.
  if (IsProcessorFeatureUsable(PF_3DNOW_INSTRUCTIONS_AVAILABLE)) {
    Install3DNowVariants(&MathDispatchTable);
    OptimizationState = kState3DNow;
  } else if (IsProcessorFeatureUsable(PF_XMMI64_INSTRUCTIONS_AVAILABLE)) {
    InstallSse2Variants(&MathDispatchTable);
    OptimizationState = kStateSse2;
  } else if (IsProcessorFeatureUsable(PF_XMMI_INSTRUCTIONS_AVAILABLE)) {
    InstallSseVariants(&MathDispatchTable);
    OptimizationState = kStateSse;
  }
  return OptimizationState;
}

// The switch is read on every call, so turning MMX off takes effect at once and sticks
// (the cache is reset to "no MMX").
BOOL IsMmxAvailable(void) {
  DWORD disable = 0;
  // Any nonzero value disables MMX, unlike DisableD3DXPSGP, which needs exactly 1.
  if (ReadDirect3DDword("DisableMMX", &disable) && disable != 0) {
    MmxCache = 0;
    return 0;
  }
  // The processor is probed only once; after that the cached 0 or 1 is returned, unless the
  // registry switch has forced it to 0.
  if (MmxCache < 0) {
    MmxCache = 0;
    if (StandardFeatures() & kMmxBit) {
      // Executed only after the MMX bit has been seen, since the instruction exists only on
      // processors with MMX.
      __builtin_ia32_emms();
      MmxCache = 1;
    }
  }
  // The cache is 0 or 1 at this point, never -1, so the result is a proper BOOL.
  return MmxCache;
}

// Public entries: one indirect jump through the slot.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* o, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
  // Before any selection, this call lands in the slot's initialiser, which selects and then
  // forwards to the chosen implementation.
  return MathDispatchTable.Vec2Transform(o, v, m);
}
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* o, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  return MathDispatchTable.Vec3Transform(o, v, m);
}
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* o, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
  return MathDispatchTable.Vec4Transform(o, v, m);
}
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* o, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  return MathDispatchTable.MatrixMultiply(o, a, b);
}
D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* o, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  return MathDispatchTable.MatrixMultiplyTranspose(o, a, b);
}
D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* o, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
  return MathDispatchTable.Vec2TransformNormal(o, v, m);
}
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* o, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  return MathDispatchTable.Vec3TransformNormal(o, v, m);
}
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* o, const D3DXVECTOR3* v) {
  return MathDispatchTable.Vec3Normalize(o, v);
}
D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* o, const D3DXVECTOR4* v) {
  return MathDispatchTable.Vec4Normalize(o, v);
}
D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* o, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
  return MathDispatchTable.Vec2TransformCoord(o, v, m);
}
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* o, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  return MathDispatchTable.Vec3TransformCoord(o, v, m);
}
// Returns the determinant by value instead of through an output pointer, so the slot and its
// initialiser return FLOAT.
FLOAT D3DXMatrixfDeterminant(const D3DXMATRIX* m) {
  return MathDispatchTable.MatrixfDeterminant(m);
}
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* o, const D3DXVECTOR3* p, const D3DXVECTOR3* n) {
  return MathDispatchTable.PlaneFromPointNormal(o, p, n);
}
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* o, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                               const D3DXVECTOR3* c) {
  return MathDispatchTable.PlaneFromPoints(o, a, b, c);
}
D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* o, const D3DXVECTOR3* v, const D3DVIEWPORT8* vp,
                             const D3DXMATRIX* p, const D3DXMATRIX* view, const D3DXMATRIX* w) {
  return MathDispatchTable.Vec3Project(o, v, vp, p, view, w);
}
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* o, const D3DXVECTOR3* v, const D3DVIEWPORT8* vp,
                               const D3DXMATRIX* p, const D3DXMATRIX* view, const D3DXMATRIX* w) {
  return MathDispatchTable.Vec3Unproject(o, v, vp, p, view, w);
}
D3DXVECTOR4* D3DXVec4Cross(D3DXVECTOR4* o, const D3DXVECTOR4* a, const D3DXVECTOR4* b,
                           const D3DXVECTOR4* c) {
  return MathDispatchTable.Vec4Cross(o, a, b, c);
}
D3DXVECTOR2* D3DXVec2Hermite(D3DXVECTOR2* o, const D3DXVECTOR2* v1, const D3DXVECTOR2* t1,
                             const D3DXVECTOR2* v2, const D3DXVECTOR2* t2, FLOAT s) {
  return MathDispatchTable.Vec2Hermite(o, v1, t1, v2, t2, s);
}
// det is passed through unchanged; whether null is accepted is up to the installed implementation.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* o, FLOAT* det, const D3DXMATRIX* m) {
  return MathDispatchTable.MatrixInverse(o, det, m);
}
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* o, const D3DXQUATERNION* a,
                                       const D3DXQUATERNION* b) {
  return MathDispatchTable.QuaternionMultiply(o, a, b);
}
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* o, const D3DXQUATERNION* q) {
  return MathDispatchTable.QuaternionNormalize(o, q);
}
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* o, const D3DXPLANE* p) {
  return MathDispatchTable.PlaneNormalize(o, p);
}
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* o, const D3DXPLANE* p, const D3DXVECTOR3* a,
                                    const D3DXVECTOR3* b) {
  return MathDispatchTable.PlaneIntersectLine(o, p, a, b);
}
// Returns nothing; its results come back only through axis and angle.
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, FLOAT* angle) {
  MathDispatchTable.QuaternionToAxisAngle(q, axis, angle);
}
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* o, const D3DXMATRIX* m) {
  return MathDispatchTable.QuaternionRotationMatrix(o, m);
}
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* o, FLOAT yaw, FLOAT pitch,
                                                   FLOAT roll) {
  return MathDispatchTable.QuaternionRotationYawPitchRoll(o, yaw, pitch, roll);
}
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* o, FLOAT x, FLOAT y, FLOAT z) {
  return MathDispatchTable.MatrixTranslation(o, x, y, z);
}
D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* o, const D3DXVECTOR4* light, const D3DXPLANE* plane) {
  return MathDispatchTable.MatrixShadow(o, light, plane);
}
D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* o, const D3DXPLANE* plane) {
  return MathDispatchTable.MatrixReflect(o, plane);
}
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* o, const D3DXVECTOR3* v, FLOAT a) {
  return MathDispatchTable.QuaternionRotationAxis(o, v, a);
}
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* o, FLOAT a) {
  return MathDispatchTable.MatrixRotationX(o, a);
}
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* o, FLOAT a) {
  return MathDispatchTable.MatrixRotationY(o, a);
}
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* o, FLOAT a) {
  return MathDispatchTable.MatrixRotationZ(o, a);
}
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* o, FLOAT x, FLOAT y, FLOAT z) {
  return MathDispatchTable.MatrixScaling(o, x, y, z);
}
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* o, const D3DXPLANE* p, const D3DXMATRIX* m) {
  return MathDispatchTable.PlaneTransform(o, p, m);
}
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* o, const D3DXQUATERNION* a,
                                    const D3DXQUATERNION* b, FLOAT t) {
  return MathDispatchTable.QuaternionSlerp(o, a, b, t);
}
D3DXQUATERNION* D3DXQuaternionBaryCentric(D3DXQUATERNION* o, const D3DXQUATERNION* a,
                                          const D3DXQUATERNION* b, const D3DXQUATERNION* c, FLOAT f,
                                          FLOAT g) {
  return MathDispatchTable.QuaternionBaryCentric(o, a, b, c, f, g);
}
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* o, const D3DXMATRIX* m) {
  return MathDispatchTable.MatrixTranspose(o, m);
}
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* o, const D3DXQUATERNION* q) {
  return MathDispatchTable.MatrixRotationQuaternion(o, q);
}
D3DXMATRIX* D3DXMatrixTransformation(D3DXMATRIX* o, const D3DXVECTOR3* sc, const D3DXQUATERNION* sr,
                                     const D3DXVECTOR3* s, const D3DXVECTOR3* rc,
                                     const D3DXQUATERNION* r, const D3DXVECTOR3* t) {
  return MathDispatchTable.MatrixTransformation(o, sc, sr, s, rc, r, t);
}
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* o, FLOAT yaw, FLOAT pitch, FLOAT roll) {
  return MathDispatchTable.MatrixRotationYawPitchRoll(o, yaw, pitch, roll);
}
D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* o, FLOAT s, const D3DXVECTOR3* rc,
                                           const D3DXQUATERNION* r, const D3DXVECTOR3* t) {
  return MathDispatchTable.MatrixAffineTransformation(o, s, rc, r, t);
}
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* o, const D3DXVECTOR3* v, FLOAT a) {
  return MathDispatchTable.MatrixRotationAxis(o, v, a);
}
D3DXQUATERNION* D3DXQuaternionSquad(D3DXQUATERNION* o, const D3DXQUATERNION* q1,
                                    const D3DXQUATERNION* a, const D3DXQUATERNION* b,
                                    const D3DXQUATERNION* c, FLOAT t) {
  return MathDispatchTable.QuaternionSquad(o, q1, a, b, c, t);
}
D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* o, const D3DXQUATERNION* q) {
  return MathDispatchTable.QuaternionInverse(o, q);
}
void D3DXQuaternionSquadSetup(D3DXQUATERNION* a, D3DXQUATERNION* b, D3DXQUATERNION* c,
                              const D3DXQUATERNION* q0, const D3DXQUATERNION* q1,
                              const D3DXQUATERNION* q2, const D3DXQUATERNION* q3) {
  // Returns nothing and writes its three results through a, b and c.
  MathDispatchTable.QuaternionSquadSetup(a, b, c, q0, q1, q2, q3);
}
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* o, const D3DXVECTOR2* v) {
  return MathDispatchTable.Vec2Normalize(o, v);
}
D3DXVECTOR2* D3DXVec2CatmullRom(D3DXVECTOR2* o, const D3DXVECTOR2* v0, const D3DXVECTOR2* v1,
                                const D3DXVECTOR2* v2, const D3DXVECTOR2* v3, FLOAT s) {
  return MathDispatchTable.Vec2CatmullRom(o, v0, v1, v2, v3, s);
}
D3DXVECTOR2* D3DXVec2BaryCentric(D3DXVECTOR2* o, const D3DXVECTOR2* a, const D3DXVECTOR2* b,
                                 const D3DXVECTOR2* c, FLOAT f, FLOAT g) {
  return MathDispatchTable.Vec2BaryCentric(o, a, b, c, f, g);
}
D3DXVECTOR3* D3DXVec3Hermite(D3DXVECTOR3* o, const D3DXVECTOR3* v1, const D3DXVECTOR3* t1,
                             const D3DXVECTOR3* v2, const D3DXVECTOR3* t2, FLOAT s) {
  return MathDispatchTable.Vec3Hermite(o, v1, t1, v2, t2, s);
}
D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* o, const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                                const D3DXVECTOR3* v2, const D3DXVECTOR3* v3, FLOAT s) {
  return MathDispatchTable.Vec3CatmullRom(o, v0, v1, v2, v3, s);
}
D3DXVECTOR3* D3DXVec3BaryCentric(D3DXVECTOR3* o, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                                 const D3DXVECTOR3* c, FLOAT f, FLOAT g) {
  return MathDispatchTable.Vec3BaryCentric(o, a, b, c, f, g);
}
D3DXVECTOR4* D3DXVec4Hermite(D3DXVECTOR4* o, const D3DXVECTOR4* v1, const D3DXVECTOR4* t1,
                             const D3DXVECTOR4* v2, const D3DXVECTOR4* t2, FLOAT s) {
  return MathDispatchTable.Vec4Hermite(o, v1, t1, v2, t2, s);
}
D3DXVECTOR4* D3DXVec4CatmullRom(D3DXVECTOR4* o, const D3DXVECTOR4* v0, const D3DXVECTOR4* v1,
                                const D3DXVECTOR4* v2, const D3DXVECTOR4* v3, FLOAT s) {
  return MathDispatchTable.Vec4CatmullRom(o, v0, v1, v2, v3, s);
}
D3DXVECTOR4* D3DXVec4BaryCentric(D3DXVECTOR4* o, const D3DXVECTOR4* a, const D3DXVECTOR4* b,
                                 const D3DXVECTOR4* c, FLOAT f, FLOAT g) {
  return MathDispatchTable.Vec4BaryCentric(o, a, b, c, f, g);
}
D3DXQUATERNION* D3DXQuaternionLn(D3DXQUATERNION* o, const D3DXQUATERNION* q) {
  return MathDispatchTable.QuaternionLn(o, q);
}
D3DXQUATERNION* D3DXQuaternionExp(D3DXQUATERNION* o, const D3DXQUATERNION* q) {
  // Like every entry here, it reads the slot on each call, so a later reset or reselection takes
  // effect immediately.
  return MathDispatchTable.QuaternionExp(o, q);
}

}  // extern "C"

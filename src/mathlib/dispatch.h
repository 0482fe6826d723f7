// Private interface of the math library: the table of implementations the public entries
// jump through, the family installers, the processor and registry queries that choose
// between them, and the controls tests use to reach every family on one machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mathlib/d3dx8math.h"

namespace zmath {

// One pointer per dispatched operation, in slot order (slot 0 first). Each member has the
// public signature of its operation.
struct MathFunctionTable {
  decltype(&D3DXVec2Transform) Vec2Transform;                                    // 0
  decltype(&D3DXVec3Transform) Vec3Transform;                                    // 1
  decltype(&D3DXVec4Transform) Vec4Transform;                                    // 2
  decltype(&D3DXMatrixMultiply) MatrixMultiply;                                  // 3
  decltype(&D3DXMatrixMultiplyTranspose) MatrixMultiplyTranspose;                // 4
  decltype(&D3DXVec2TransformNormal) Vec2TransformNormal;                        // 5
  decltype(&D3DXVec3TransformNormal) Vec3TransformNormal;                        // 6
  decltype(&D3DXVec3Normalize) Vec3Normalize;                                    // 7
  decltype(&D3DXVec4Normalize) Vec4Normalize;                                    // 8
  decltype(&D3DXVec2TransformCoord) Vec2TransformCoord;                          // 9
  decltype(&D3DXVec3TransformCoord) Vec3TransformCoord;                          // 10
  decltype(&D3DXMatrixfDeterminant) MatrixfDeterminant;                          // 11
  decltype(&D3DXPlaneFromPointNormal) PlaneFromPointNormal;                      // 12
  decltype(&D3DXPlaneFromPoints) PlaneFromPoints;                                // 13
  decltype(&D3DXVec3Project) Vec3Project;                                        // 14
  decltype(&D3DXVec3Unproject) Vec3Unproject;                                    // 15
  decltype(&D3DXVec4Cross) Vec4Cross;                                            // 16
  decltype(&D3DXVec2Hermite) Vec2Hermite;                                        // 17
  decltype(&D3DXMatrixInverse) MatrixInverse;                                    // 18
  decltype(&D3DXQuaternionMultiply) QuaternionMultiply;                          // 19
  decltype(&D3DXQuaternionNormalize) QuaternionNormalize;                        // 20
  decltype(&D3DXPlaneNormalize) PlaneNormalize;                                  // 21
  decltype(&D3DXPlaneIntersectLine) PlaneIntersectLine;                          // 22
  decltype(&D3DXQuaternionToAxisAngle) QuaternionToAxisAngle;                    // 23
  decltype(&D3DXQuaternionRotationMatrix) QuaternionRotationMatrix;              // 24
  decltype(&D3DXQuaternionRotationYawPitchRoll) QuaternionRotationYawPitchRoll;  // 25
  decltype(&D3DXMatrixTranslation) MatrixTranslation;                            // 26
  decltype(&D3DXMatrixShadow) MatrixShadow;                                      // 27
  decltype(&D3DXMatrixReflect) MatrixReflect;                                    // 28
  decltype(&D3DXQuaternionRotationAxis) QuaternionRotationAxis;                  // 29
  decltype(&D3DXMatrixRotationX) MatrixRotationX;                                // 30
  decltype(&D3DXMatrixRotationY) MatrixRotationY;                                // 31
  decltype(&D3DXMatrixRotationZ) MatrixRotationZ;                                // 32
  decltype(&D3DXMatrixScaling) MatrixScaling;                                    // 33
  decltype(&D3DXPlaneTransform) PlaneTransform;                                  // 34
  decltype(&D3DXQuaternionSlerp) QuaternionSlerp;                                // 35
  decltype(&D3DXQuaternionBaryCentric) QuaternionBaryCentric;                    // 36
  decltype(&D3DXMatrixTranspose) MatrixTranspose;                                // 37
  decltype(&D3DXMatrixRotationQuaternion) MatrixRotationQuaternion;              // 38
  decltype(&D3DXMatrixTransformation) MatrixTransformation;                      // 39
  decltype(&D3DXMatrixRotationYawPitchRoll) MatrixRotationYawPitchRoll;          // 40
  decltype(&D3DXMatrixAffineTransformation) MatrixAffineTransformation;          // 41
  decltype(&D3DXMatrixRotationAxis) MatrixRotationAxis;                          // 42
  decltype(&D3DXQuaternionSquad) QuaternionSquad;                                // 43
  decltype(&D3DXQuaternionInverse) QuaternionInverse;                            // 44
  decltype(&D3DXQuaternionSquadSetup) QuaternionSquadSetup;                      // 45
  decltype(&D3DXVec2Normalize) Vec2Normalize;                                    // 46
  decltype(&D3DXVec2CatmullRom) Vec2CatmullRom;                                  // 47
  decltype(&D3DXVec2BaryCentric) Vec2BaryCentric;                                // 48
  decltype(&D3DXVec3Hermite) Vec3Hermite;                                        // 49
  decltype(&D3DXVec3CatmullRom) Vec3CatmullRom;                                  // 50
  decltype(&D3DXVec3BaryCentric) Vec3BaryCentric;                                // 51
  decltype(&D3DXVec4Hermite) Vec4Hermite;                                        // 52
  decltype(&D3DXVec4CatmullRom) Vec4CatmullRom;                                  // 53
  decltype(&D3DXVec4BaryCentric) Vec4BaryCentric;                                // 54
  decltype(&D3DXQuaternionLn) QuaternionLn;                                      // 55
  decltype(&D3DXQuaternionExp) QuaternionExp;                                    // 56
};

inline constexpr int kMathSlotCount = 57;
static_assert(sizeof(MathFunctionTable) == kMathSlotCount * sizeof(void (*)()),
              "one pointer per slot, no padding");

// The code address held in one slot, for comparing tables slot by slot.
const void* SlotAddress(const MathFunctionTable& table, int slot);

// What the public entries jump through. Holds the initialisers until the first call.
// Hidden, so that each entry is a single jump with no load from the offset table first.
extern MathFunctionTable MathDispatchTable __attribute__((visibility("hidden")));
// The same table, for tests outside the library.
MathFunctionTable& DispatchTable();
// The reference implementations.
extern const MathFunctionTable PlainMathTable;

inline constexpr uint32_t kOptimizationsOff = 0xFFFF;
enum : uint32_t { kStateX86 = 0, kState3DNow = 1, kStateSse2 = 2, kStateSse = 3 };
extern uint32_t OptimizationState;
// -1 until the first IsMmxAvailable, then 0 or 1.
extern int32_t MmxCache;

// Family installers: each overwrites only the slots its family implements.
void InstallX86Variants(MathFunctionTable* table);
void Install3DNowVariants(MathFunctionTable* table);
void InstallSse2Variants(MathFunctionTable* table);
void InstallSseVariants(MathFunctionTable* table);

// Windows processor-feature numbers 6 (SSE), 7 (3DNow!) and 10 (SSE2), answered with the
// operating system's version rules; any other number is false.
bool IsProcessorFeatureUsable(DWORD feature);
// A REG_DWORD under HKEY_LOCAL_MACHINE\Software\Direct3D; false when absent or another type.
bool ReadDirect3DDword(const char* name, DWORD* value);

// The processor query behind every feature test: fills eax, ebx, ecx, edx of one CPUID
// leaf and answers false when the processor has no such query. Tests substitute a fake
// processor; null restores the real instruction.
struct CpuidRegisters {
  uint32_t eax, ebx, ecx, edx;
};
using CpuidSource = bool (*)(uint32_t leaf, CpuidRegisters* out);
void SetCpuidSource(CpuidSource source);
bool QueryCpuid(uint32_t leaf, CpuidRegisters* out);
// AVX and FMA reported by CPUID and the AVX register state enabled by the system.
bool AvxFmaUsable();

// The generic x86 normalisation's table: (slope, intercept) of the secant of 1/sqrt(m)
// over each of the 512 mantissa segments.
struct InvSqrtSegment {
  float slope, intercept;
};
extern const InvSqrtSegment InvSqrtSegmentTable[512];

}  // namespace zmath

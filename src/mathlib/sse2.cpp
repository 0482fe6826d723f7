// The SSE2 family: the shared kernels with pshufd broadcasts for the 3-D and 4-D
// transforms, products, normalisation and inverse, and the SSE family's code for the
// 2-D transforms and the 4-D normalisation. The quaternion inverse stays plain. The
// matrix products, the projective transform and the normalisation use AVX and FMA where the
// processor has them.
#include "mathlib/avx_family.h"
#include "mathlib/simd_kernels.h"
#include "mathlib/sse_family.h"

namespace zmath {

using simd::PshufdSplat;

void InstallSse2Variants(MathFunctionTable* table) {
  table->Vec2Transform = SseVec2Transform;
  table->Vec3Transform = simd::Vec3Transform<PshufdSplat>;
  table->Vec4Transform = simd::Vec4Transform<PshufdSplat>;
  table->MatrixMultiply = simd::MatrixMultiply<PshufdSplat>;
  table->MatrixMultiplyTranspose = simd::MatrixMultiplyTranspose<PshufdSplat>;
  table->Vec2TransformNormal = SseVec2TransformNormal;
  table->Vec3TransformNormal = simd::Vec3TransformNormal<PshufdSplat>;
  table->Vec3Normalize = simd::Vec3Normalize<PshufdSplat>;
  table->Vec4Normalize = SseVec4Normalize;
  table->Vec2TransformCoord = SseVec2TransformCoord;
  table->Vec3TransformCoord = simd::Vec3TransformCoord<PshufdSplat>;
  table->MatrixfDeterminant = simd::MatrixfDeterminant<PshufdSplat>;
  table->MatrixInverse = simd::MatrixInverse<PshufdSplat>;
  if (AvxFmaUsable()) {
    table->MatrixMultiply = AvxMatrixMultiply;
    table->MatrixMultiplyTranspose = AvxMatrixMultiplyTranspose;
    table->Vec3Normalize = AvxVec3Normalize;
    table->Vec3TransformCoord = AvxVec3TransformCoord;
  }
}

}  // namespace zmath

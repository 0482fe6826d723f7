// The SSE family: the shared kernels with shufps broadcasts, plus the 2-D transforms,
// 4-D normalisation and quaternion inverse, which the SSE2 family borrows (all but the
// inverse) as they are.
#include "mathlib/simd_kernels.h"
#include "mathlib/sse_family.h"

namespace zmath {

using simd::ShufpsSplat;

// Computes x*row0 + y*row1 + row3, as for a point with z 0 and w 1; all four lanes are stored, so
// the w of the result is kept.
D3DXVECTOR4* SseVec2Transform(D3DXVECTOR4* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
  simd::Rows m = simd::Load(pM);
  _mm_storeu_ps(&pOut->x, _mm_add_ps(simd::Transform2(pV->x, pV->y, m), m.r[3]));
  return pOut;
}

// Only rows 0 and 1 contribute, so translation is ignored, and only lanes 0-1 are written,
// touching exactly the 8 bytes of the output.
D3DXVECTOR2* SseVec2TransformNormal(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV,
                                    const D3DXMATRIX* pM) {
  simd::StoreXy(pOut, simd::Transform2(pV->x, pV->y, simd::Load(pM)));
  return pOut;
}

// The same sum as SseVec2Transform, divided by its lane 3 before x and y are stored.
D3DXVECTOR2* SseVec2TransformCoord(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
  simd::Rows m = simd::Load(pM);
  simd::StoreXy(pOut, simd::DivideByW(_mm_add_ps(simd::Transform2(pV->x, pV->y, m), m.r[3])));
  return pOut;
}

D3DXVECTOR4* SseVec4Normalize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV) {
  __m128 v = _mm_loadu_ps(&pV->x);
  __m128 sq = _mm_mul_ps(v, v);
  // Lane 0 becomes x*x + z*z and lane 1 y*y + w*w; for (1, 2, 2, 4) that is 5 and 20, summed on
  // the next line to 25, which scales the vector by about 0.2 to (0.2, 0.4, 0.4, 0.8).
  sq = _mm_add_ps(sq, _mm_movehl_ps(sq, sq));
  float s = _mm_cvtss_f32(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1))));
  // The negated comparison also sends a NaN squared length to the zero vector.
  if (!(s >= simd::kTinySquaredLength)) {
    _mm_storeu_ps(&pOut->x, _mm_setzero_ps());
    return pOut;
  }
  _mm_storeu_ps(&pOut->x, _mm_mul_ps(v, _mm_set1_ps(simd::InvSqrt(s))));
  return pOut;
}

// The conjugate over the squared length, with the reciprocal estimated and refined once.
D3DXQUATERNION* SseQuaternionInverse(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  __m128 q = _mm_loadu_ps(&pQ->x);
  __m128 sq = _mm_mul_ps(q, q);
  sq = _mm_add_ps(sq, _mm_movehl_ps(sq, sq));
  __m128 len = _mm_add_ss(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1)));
  __m128 r = _mm_rcp_ss(len);
  r = _mm_mul_ss(r, _mm_sub_ss(_mm_set_ss(2.0f), _mm_mul_ss(len, r)));
  r = _mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 0, 0, 0));
  // _mm_set_epi32 lists lanes 3 down to 0, so the sign bits flip x, y and z and leave w; for (0,
  // 0, 0, 2) the squared length is 4 and the result about (-0, -0, -0, 0.5).
  const __m128 conjugate = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, INT32_MIN, INT32_MIN));
  _mm_storeu_ps(&pOut->x, _mm_mul_ps(_mm_xor_ps(q, conjugate), r));
  return pOut;
}

// Fills every slot that InstallSse2Variants fills, plus QuaternionInverse; InstallSse2Variants
// reuses the four 2-D and 4-D functions defined here.
void InstallSseVariants(MathFunctionTable* table) {
  table->Vec2Transform = SseVec2Transform;
  table->Vec3Transform = simd::Vec3Transform<ShufpsSplat>;
  table->Vec4Transform = simd::Vec4Transform<ShufpsSplat>;
  table->MatrixMultiply = simd::MatrixMultiply<ShufpsSplat>;
  table->MatrixMultiplyTranspose = simd::MatrixMultiplyTranspose<ShufpsSplat>;
  table->Vec2TransformNormal = SseVec2TransformNormal;
  table->Vec3TransformNormal = simd::Vec3TransformNormal<ShufpsSplat>;
  table->Vec3Normalize = simd::Vec3Normalize<ShufpsSplat>;
  table->Vec4Normalize = SseVec4Normalize;
  table->Vec2TransformCoord = SseVec2TransformCoord;
  table->Vec3TransformCoord = simd::Vec3TransformCoord<ShufpsSplat>;
  table->MatrixfDeterminant = simd::MatrixfDeterminant<ShufpsSplat>;
  table->MatrixInverse = simd::MatrixInverse<ShufpsSplat>;
  table->QuaternionInverse = SseQuaternionInverse;
}

}  // namespace zmath

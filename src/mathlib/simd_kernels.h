// SSE kernels shared by the SSE and SSE2 families. Each is a template over how a lane is
// broadcast: shufps for the SSE family, pshufd (an SSE2 instruction, one register
// operand and no dependency on the destination) for the SSE2 family.
//
// Every kernel reads all of its inputs before it stores anything, so outputs may alias
// inputs, and touches exactly the bytes of its arguments (12-byte vectors are read and
// written element by element).
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>

#include "mathlib/dispatch.h"

namespace zmath::simd {

struct ShufpsSplat {
  template <int i>
  static __m128 Lane(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
  }
};

struct PshufdSplat {
  template <int i>
  static __m128 Lane(__m128 v) {
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(i, i, i, i)));
  }
};

struct Rows {
  __m128 r[4];
};

inline Rows Load(const D3DXMATRIX* pM) {
  return Rows{{_mm_loadu_ps(pM->m[0]), _mm_loadu_ps(pM->m[1]), _mm_loadu_ps(pM->m[2]),
               _mm_loadu_ps(pM->m[3])}};
}

inline void Store(D3DXMATRIX* pOut, const Rows& m) {
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(pOut->m[i], m.r[i]);
}

// The row vector v times b.
template <typename S>
__m128 RowTimes(__m128 v, const Rows& b) {
  __m128 r = _mm_mul_ps(S::template Lane<0>(v), b.r[0]);
  r = _mm_add_ps(r, _mm_mul_ps(S::template Lane<1>(v), b.r[1]));
  r = _mm_add_ps(r, _mm_mul_ps(S::template Lane<2>(v), b.r[2]));
  return _mm_add_ps(r, _mm_mul_ps(S::template Lane<3>(v), b.r[3]));
}

template <typename S>
Rows Product(const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
  Rows a = Load(pM1), b = Load(pM2);
  return Rows{{RowTimes<S>(a.r[0], b), RowTimes<S>(a.r[1], b), RowTimes<S>(a.r[2], b),
               RowTimes<S>(a.r[3], b)}};
}

template <typename S>
D3DXMATRIX* MatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
  Store(pOut, Product<S>(pM1, pM2));
  return pOut;
}

template <typename S>
D3DXMATRIX* MatrixMultiplyTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                    const D3DXMATRIX* pM2) {
  Rows p = Product<S>(pM1, pM2);
  _MM_TRANSPOSE4_PS(p.r[0], p.r[1], p.r[2], p.r[3]);
  Store(pOut, p);
  return pOut;
}

// x*row0 + y*row1 (+ z*row2) (+ row3), the last terms chosen by the caller's w and z.
inline __m128 Transform2(float x, float y, const Rows& m) {
  return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(x), m.r[0]), _mm_mul_ps(_mm_set1_ps(y), m.r[1]));
}

inline __m128 Transform3(float x, float y, float z, const Rows& m) {
  return _mm_add_ps(Transform2(x, y, m), _mm_mul_ps(_mm_set1_ps(z), m.r[2]));
}

inline void StoreXyz(D3DXVECTOR3* pOut, __m128 v) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  pOut->x = f[0];
  pOut->y = f[1];
  pOut->z = f[2];
}

inline void StoreXy(D3DXVECTOR2* pOut, __m128 v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(&pOut->x), v);
}

inline __m128 DivideByW(__m128 v) {
  return _mm_div_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
}

template <typename S>
D3DXVECTOR4* Vec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  Rows m = Load(pM);
  _mm_storeu_ps(&pOut->x, _mm_add_ps(Transform3(pV->x, pV->y, pV->z, m), m.r[3]));
  return pOut;
}

template <typename S>
D3DXVECTOR4* Vec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM) {
  _mm_storeu_ps(&pOut->x, RowTimes<S>(_mm_loadu_ps(&pV->x), Load(pM)));
  return pOut;
}

template <typename S>
D3DXVECTOR3* Vec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  StoreXyz(pOut, Transform3(pV->x, pV->y, pV->z, Load(pM)));
  return pOut;
}

template <typename S>
D3DXVECTOR3* Vec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  Rows m = Load(pM);
  StoreXyz(pOut, DivideByW(_mm_add_ps(Transform3(pV->x, pV->y, pV->z, m), m.r[3])));
  return pOut;
}

// Squared lengths below 2^-46 (and NaN ones) give zero; otherwise the hardware estimate of
// 1/sqrt(s) with one Newton step, r * 0.5 * (3 - s * r * r): about 23 good bits.
constexpr float kTinySquaredLength = 1.4210855e-14f;

// The refinement as r * 1.5 - (0.5 * s * r) * (r * r): the same step, with the
// multiplications paired so that it takes three dependent operations instead of four.
inline __m128 RefinedInvSqrt(__m128 s) {
  __m128 r = _mm_rsqrt_ss(s);
  __m128 halfSr = _mm_mul_ss(_mm_mul_ss(s, _mm_set_ss(0.5f)), r);
  return _mm_sub_ss(_mm_mul_ss(r, _mm_set_ss(1.5f)), _mm_mul_ss(halfSr, _mm_mul_ss(r, r)));
}

inline float InvSqrt(float s) { return _mm_cvtss_f32(RefinedInvSqrt(_mm_set_ss(s))); }

// Loads element by element: callers often have just written the input one float at a
// time, and a load spanning two pending stores stalls until both retire. The result goes
// out as x and then (y, z) together, the pair a cross product reads next.
template <typename S>
D3DXVECTOR3* Vec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV) {
  __m128 x = _mm_load_ss(&pV->x), y = _mm_load_ss(&pV->y), z = _mm_load_ss(&pV->z);
  __m128 s = _mm_add_ss(_mm_add_ss(_mm_mul_ss(x, x), _mm_mul_ss(y, y)), _mm_mul_ss(z, z));
  if (!(_mm_cvtss_f32(s) >= kTinySquaredLength)) {
    *pOut = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return pOut;
  }
  __m128 r = RefinedInvSqrt(s);
  _mm_store_ss(&pOut->x, _mm_mul_ss(x, r));
  __m128 yz = _mm_mul_ps(_mm_unpacklo_ps(y, z), _mm_shuffle_ps(r, r, 0));
  _mm_storel_pi(reinterpret_cast<__m64*>(&pOut->y), yz);
  return pOut;
}

// Cofactors of the 4x4 matrix, four at a time. The lanes of each product are ordered
// (row 1, row 0, row 3, row 2) so that one set of 2x2 minors - rows 2-3 in lanes 0-1,
// rows 0-1 in lanes 2-3 - serves all sixteen cofactors.
struct Adjugate {
  Rows n;  // n.r[i] lane j: the cofactor C[j][i]
  float det;
};

template <typename S>
Adjugate ComputeAdjugate(const D3DXMATRIX* pM) {
  Rows m = Load(pM);
  // lo/hi: columns 0-1 and 2-3 of rows 2 and 0; lo3/hi3 the same of rows 3 and 1.
  __m128 lo = _mm_movelh_ps(m.r[2], m.r[0]);
  __m128 hi = _mm_movehl_ps(m.r[0], m.r[2]);
  __m128 lo3 = _mm_movelh_ps(m.r[3], m.r[1]);
  __m128 hi3 = _mm_movehl_ps(m.r[1], m.r[3]);
  // A[c] = (m2c, m2c, m0c, m0c), B[c] = (m3c, m3c, m1c, m1c)
  const __m128 A[4] = {_mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 2, 0, 0)),
                       _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(3, 3, 1, 1)),
                       _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(2, 2, 0, 0)),
                       _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(3, 3, 1, 1))};
  const __m128 B[4] = {_mm_shuffle_ps(lo3, lo3, _MM_SHUFFLE(2, 2, 0, 0)),
                       _mm_shuffle_ps(lo3, lo3, _MM_SHUFFLE(3, 3, 1, 1)),
                       _mm_shuffle_ps(hi3, hi3, _MM_SHUFFLE(2, 2, 0, 0)),
                       _mm_shuffle_ps(hi3, hi3, _MM_SHUFFLE(3, 3, 1, 1))};
  auto minor = [&](int i, int j) {
    return _mm_sub_ps(_mm_mul_ps(A[i], B[j]), _mm_mul_ps(A[j], B[i]));
  };
  const __m128 k0 = minor(0, 1), k1 = minor(0, 2), k2 = minor(0, 3), k3 = minor(1, 2),
               k4 = minor(1, 3), k5 = minor(2, 3);
  // C[c] = column c of m as (m1c, m0c, m3c, m2c).
  Rows t = m;
  _MM_TRANSPOSE4_PS(t.r[0], t.r[1], t.r[2], t.r[3]);
  __m128 C[4];
  for (int c = 0; c < 4; ++c) C[c] = _mm_shuffle_ps(t.r[c], t.r[c], _MM_SHUFFLE(2, 3, 0, 1));
  auto terms = [](__m128 a, __m128 x, __m128 b, __m128 y, __m128 c, __m128 z) {
    return _mm_add_ps(_mm_sub_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y)), _mm_mul_ps(c, z));
  };
  const __m128 even = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));  // + - + -
  const __m128 odd = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));   // - + - +
  Adjugate a;
  a.n.r[0] = _mm_xor_ps(even, terms(C[1], k5, C[2], k4, C[3], k3));
  a.n.r[1] = _mm_xor_ps(odd, terms(C[0], k5, C[2], k2, C[3], k1));
  a.n.r[2] = _mm_xor_ps(even, terms(C[0], k4, C[1], k2, C[3], k0));
  a.n.r[3] = _mm_xor_ps(odd, terms(C[0], k3, C[1], k1, C[2], k0));
  // Expansion along the first column: (m00, m10, m20, m30) . (C00, C10, C20, C30).
  __m128 d = _mm_mul_ps(t.r[0], a.n.r[0]);
  d = _mm_add_ps(d, _mm_movehl_ps(d, d));
  d = _mm_add_ss(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1)));
  a.det = _mm_cvtss_f32(d);
  return a;
}

template <typename S>
float MatrixfDeterminant(const D3DXMATRIX* pM) {
  return ComputeAdjugate<S>(pM).det;
}

// A zero or NaN determinant gives null without storing it. The reciprocal is the hardware
// estimate with one Newton step; a determinant so small that it is not finite also gives
// null, rather than a matrix of infinities reported as an inverse.
template <typename S>
D3DXMATRIX* MatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM) {
  Adjugate a = ComputeAdjugate<S>(pM);
  if (a.det == 0.0f || std::isnan(a.det)) return nullptr;
  if (pDeterminant) *pDeterminant = a.det;
  __m128 d = _mm_set_ss(a.det);
  __m128 r = _mm_rcp_ss(d);
  r = _mm_mul_ss(r, _mm_sub_ss(_mm_set_ss(2.0f), _mm_mul_ss(d, r)));
  if (!std::isfinite(_mm_cvtss_f32(r))) return nullptr;
  r = S::template Lane<0>(r);
  for (int i = 0; i < 4; ++i) a.n.r[i] = _mm_mul_ps(a.n.r[i], r);
  Store(pOut, a.n);
  return pOut;
}

}  // namespace zmath::simd

// The SSE2 family's matrix products and normalisation on processors with AVX and FMA (chosen at run
// time, never assumed by the build): each element of the first matrix is broadcast straight from
// memory, which keeps the shuffle unit free, and the sums are fused.
#include <immintrin.h>

#include "mathlib/avx_family.h"

namespace zmath {
namespace {

struct Rows {
  __m128 r[4];
};

// Row i of m1 times m2, as two independent halves so the fused steps overlap.
__attribute__((target("avx,fma"))) inline __m128 Row(const float* a, __m128 b0, __m128 b1,
                                                     __m128 b2, __m128 b3) {
  __m128 lo = _mm_mul_ps(_mm_broadcast_ss(&a[0]), b0);
  __m128 hi = _mm_mul_ps(_mm_broadcast_ss(&a[2]), b2);
  lo = _mm_fmadd_ps(_mm_broadcast_ss(&a[1]), b1, lo);
  hi = _mm_fmadd_ps(_mm_broadcast_ss(&a[3]), b3, hi);
  return _mm_add_ps(lo, hi);
}

__attribute__((target("avx,fma"))) inline Rows Product(const D3DXMATRIX* pM1,
                                                       const D3DXMATRIX* pM2) {
  const __m128 b0 = _mm_loadu_ps(pM2->m[0]), b1 = _mm_loadu_ps(pM2->m[1]),
               b2 = _mm_loadu_ps(pM2->m[2]), b3 = _mm_loadu_ps(pM2->m[3]);
  return Rows{{Row(pM1->m[0], b0, b1, b2, b3), Row(pM1->m[1], b0, b1, b2, b3),
               Row(pM1->m[2], b0, b1, b2, b3), Row(pM1->m[3], b0, b1, b2, b3)}};
}

}  // namespace

// The whole product is formed before the first store, so the output may be either input.
__attribute__((target("avx,fma"))) D3DXMATRIX* AvxMatrixMultiply(D3DXMATRIX* pOut,
                                                                 const D3DXMATRIX* pM1,
                                                                 const D3DXMATRIX* pM2) {
  Rows p = Product(pM1, pM2);
  _mm_storeu_ps(pOut->m[0], p.r[0]);
  _mm_storeu_ps(pOut->m[1], p.r[1]);
  _mm_storeu_ps(pOut->m[2], p.r[2]);
  _mm_storeu_ps(pOut->m[3], p.r[3]);
  return pOut;
}

__attribute__((target("avx,fma"))) D3DXMATRIX* AvxMatrixMultiplyTranspose(D3DXMATRIX* pOut,
                                                                          const D3DXMATRIX* pM1,
                                                                          const D3DXMATRIX* pM2) {
  Rows p = Product(pM1, pM2);
  _MM_TRANSPOSE4_PS(p.r[0], p.r[1], p.r[2], p.r[3]);
  for (int i = 0; i < 4; ++i) _mm_storeu_ps(pOut->m[i], p.r[i]);
  return pOut;
}

// The SSE2 family's normalisation (zero below 2^-46, the estimate refined once), with the
// sums and the refinement fused. Loads x and y together and stores y and z together:
// the pairs in which the program's callers write and read their vectors.
__attribute__((target("avx,fma"))) D3DXVECTOR3* AvxVec3Normalize(D3DXVECTOR3* pOut,
                                                                 const D3DXVECTOR3* pV) {
  __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&pV->x)));
  __m128 z = _mm_load_ss(&pV->z);
  __m128 y = _mm_movehdup_ps(xy);
  __m128 s = _mm_fmadd_ss(z, z, _mm_fmadd_ss(y, y, _mm_mul_ss(xy, xy)));
  if (_mm_comilt_ss(s, _mm_set_ss(1.4210855e-14f))) {
    *pOut = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return pOut;
  }
  __m128 r = _mm_rsqrt_ss(s);
  __m128 halfSr = _mm_mul_ss(_mm_mul_ss(s, _mm_set_ss(0.5f)), r);
  r = _mm_fnmadd_ss(halfSr, _mm_mul_ss(r, r), _mm_mul_ss(r, _mm_set_ss(1.5f)));
  r = _mm_shuffle_ps(r, r, 0);
  __m128 yz = _mm_unpacklo_ps(y, z);
  _mm_store_ss(&pOut->x, _mm_mul_ss(xy, r));
  _mm_storel_pi(reinterpret_cast<__m64*>(&pOut->y), _mm_mul_ps(yz, r));
  return pOut;
}

}  // namespace zmath

// The SSE2 family's matrix products, transforms and normalisation on processors with AVX and FMA
// (chosen at run time, never assumed by the build): each element of the first matrix is broadcast
// straight from memory, which keeps the shuffle unit free, and the sums are fused.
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

// row3 + x*row0, then + y*row1, then + z*row2, each step fused, divided by its w; each
// element is broadcast straight from memory. The chain is as deep as summing two halves and
// one operation shorter, which counts here: the call around it costs more than the work.
// The input is read completely before the first store, so the output may alias it.
__attribute__((target("avx,fma"))) D3DXVECTOR3* AvxVec3TransformCoord(D3DXVECTOR3* pOut,
                                                                      const D3DXVECTOR3* pV,
                                                                      const D3DXMATRIX* pM) {
  __m128 r = _mm_fmadd_ps(_mm_broadcast_ss(&pV->x), _mm_loadu_ps(pM->m[0]), _mm_loadu_ps(pM->m[3]));
  r = _mm_fmadd_ps(_mm_broadcast_ss(&pV->y), _mm_loadu_ps(pM->m[1]), r);
  r = _mm_fmadd_ps(_mm_broadcast_ss(&pV->z), _mm_loadu_ps(pM->m[2]), r);
  r = _mm_div_ps(r, _mm_permute_ps(r, _MM_SHUFFLE(3, 3, 3, 3)));
  _mm_storel_pi(reinterpret_cast<__m64*>(&pOut->x), r);
  _mm_store_ss(&pOut->z, _mm_movehl_ps(r, r));
  return pOut;
}

namespace {

// Squared length summed as x*x, then + y*y, then + z*z, each step fused, in lane 0. The
// whole-register forms accumulate in place, where the single-lane ones would copy y and z
// first to keep their upper lanes.
__attribute__((target("avx,fma"))) inline __m128 SquaredLength(__m128 x, __m128 y, __m128 z) {
  return _mm_fmadd_ps(z, z, _mm_fmadd_ps(y, y, _mm_mul_ps(x, x)));
}

// The hardware estimate of 1/sqrt(s) with one Newton step, r * (1.5 - (0.5 * s) * r * r):
// 0.5 * s runs beside the estimate, so the step adds three dependent operations.
__attribute__((target("avx,fma"))) inline __m128 RefinedInvSqrt(__m128 s) {
  __m128 r = _mm_rsqrt_ss(s);
  __m128 halfS = _mm_mul_ss(s, _mm_set_ss(0.5f));
  return _mm_mul_ss(r, _mm_fnmadd_ss(halfS, _mm_mul_ss(r, r), _mm_set_ss(1.5f)));
}

constexpr float kTinySquaredLength = 1.4210855e-14f;

// A vector read element by element (so that it forwards from however the caller wrote it)
// into lanes 0-2, lane 3 zero.
__attribute__((target("avx,fma"))) inline __m128 Load3(const D3DXVECTOR3* p) {
  __m128 v = _mm_insert_ps(_mm_load_ss(&p->x), _mm_load_ss(&p->y), 0x10);
  return _mm_insert_ps(v, _mm_load_ss(&p->z), 0x20);
}

// AvxVec3Normalize on lanes 0-2 of a register, rounding every step the same way.
__attribute__((target("avx,fma"))) inline __m128 NormalisedLanes(__m128 v) {
  __m128 s = SquaredLength(v, _mm_movehdup_ps(v), _mm_movehl_ps(v, v));
  if (!(_mm_cvtss_f32(s) >= kTinySquaredLength)) return _mm_setzero_ps();
  __m128 r = RefinedInvSqrt(s);
  return _mm_mul_ps(v, _mm_shuffle_ps(r, r, 0));
}

// a x b lane by lane as (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x): the
// differences are formed rotated by one lane, which saves a shuffle, and rotated back.
__attribute__((target("avx,fma"))) inline __m128 Cross(__m128 a, __m128 b) {
  __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
  __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  __m128 c = _mm_sub_ps(_mm_mul_ps(a, bYzx), _mm_mul_ps(aYzx, b));
  return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}

}  // namespace

// The SSE2 family's normalisation (zero below 2^-46 or NaN, the estimate refined once), with the
// sums and the refinement fused. Reads the three elements one by one, which forwards from
// any way a caller has just written them, and stores y and z together: the pair in which
// the program's callers read their vectors next.
__attribute__((target("avx,fma"))) D3DXVECTOR3* AvxVec3Normalize(D3DXVECTOR3* pOut,
                                                                 const D3DXVECTOR3* pV) {
  __m128 x = _mm_load_ss(&pV->x), y = _mm_load_ss(&pV->y), z = _mm_load_ss(&pV->z);
  __m128 s = SquaredLength(x, y, z);
  if (!(_mm_cvtss_f32(s) >= kTinySquaredLength)) {
    *pOut = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return pOut;
  }
  __m128 r = RefinedInvSqrt(s);
  __m128 yz = _mm_mul_ps(_mm_unpacklo_ps(y, z), _mm_shuffle_ps(r, r, 0));
  _mm_store_ss(&pOut->x, _mm_mul_ss(x, r));
  _mm_storel_pi(reinterpret_cast<__m64*>(&pOut->y), yz);
  return pOut;
}

// The view matrix with AvxVec3Normalize's rounding, built in registers: the same steps as
// the reference look-at calling that normalisation twice through its slot, bit for bit
// (this file is compiled without contracting separate multiplications and additions).
__attribute__((target("avx,fma"))) D3DXMATRIX* AvxLookAt(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                                         const D3DXVECTOR3* pAt,
                                                         const D3DXVECTOR3* pUp, float handed) {
  __m128 eye = Load3(pEye);
  __m128 z = NormalisedLanes(_mm_mul_ps(_mm_sub_ps(Load3(pAt), eye), _mm_set1_ps(handed)));
  __m128 x = NormalisedLanes(Cross(Load3(pUp), z));
  __m128 y = Cross(z, x);
  // The axes become columns; lane 3 of rows 0-2 comes from the zero beside z.
  __m128 xy01 = _mm_unpacklo_ps(x, y), xy2 = _mm_unpackhi_ps(x, y);
  __m128 z01 = _mm_unpacklo_ps(z, _mm_setzero_ps()), z2 = _mm_unpackhi_ps(z, _mm_setzero_ps());
  __m128 r0 = _mm_movelh_ps(xy01, z01), r1 = _mm_movehl_ps(z01, xy01);
  __m128 r2 = _mm_movelh_ps(xy2, z2);
  // Lane j of r0*e.x + r1*e.y + r2*e.z is the dot of axis j with the eye, summed in the
  // reference order.
  __m128 dots = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, _mm_shuffle_ps(eye, eye, 0x00)),
                                      _mm_mul_ps(r1, _mm_shuffle_ps(eye, eye, 0x55))),
                           _mm_mul_ps(r2, _mm_shuffle_ps(eye, eye, 0xAA)));
  __m128 r3 =
      _mm_blend_ps(_mm_xor_ps(dots, _mm_set1_ps(-0.0f)), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f), 0x8);
  _mm_storeu_ps(pOut->m[0], r0);
  _mm_storeu_ps(pOut->m[1], r1);
  _mm_storeu_ps(pOut->m[2], r2);
  _mm_storeu_ps(pOut->m[3], r3);
  return pOut;
}

}  // namespace zmath

// The reference implementations of the dispatched math operations (the plain family,
// installed when processor-specific code is off) and the non-dispatched view and
// projection builders. Every other family is measured against these.
#include <cfloat>
#include <cmath>

#include "mathlib/avx_family.h"
#include "mathlib/dispatch.h"

namespace {

// Single-precision epsilon: a squared length this close to 1 is already unit.
constexpr float kUnitTolerance = FLT_EPSILON;

D3DXMATRIX Identity() { return D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }

// out = m1 * m2, formed in a temporary so out may alias either input.
D3DXMATRIX* MatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
  // Accumulating into r and copying at the end lets callers pass the same matrix as output and
  // first input, as MatrixRotationYawPitchRoll does; writing pOut directly would read entries
  // already overwritten.
  D3DXMATRIX r;
  // Row i of m1 dotted with column j of m2: with m1 the identity and m2 a translation by (5, 0,
  // 0), row 3 becomes (5, 0, 0, 1).
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = pM1->m[i][0] * pM2->m[0][j] + pM1->m[i][1] * pM2->m[1][j] +
                  pM1->m[i][2] * pM2->m[2][j] + pM1->m[i][3] * pM2->m[3][j];
  *pOut = r;
  return pOut;
}

D3DXMATRIX* MatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM) {
  // A temporary again, so the in-place call MatrixTranspose(&m, &m) does not swap each pair twice.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = pM->m[j][i];
  *pOut = r;
  return pOut;
}

D3DXMATRIX* MatrixMultiplyTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                    const D3DXMATRIX* pM2) {
  D3DXMATRIX r;
  // The product (m1 * m2) goes into a local first, and is then transposed into pOut.
  MatrixMultiply(&r, pM1, pM2);
  return MatrixTranspose(pOut, &r);
}

// The row vector (x, y, z, w) times m.
D3DXVECTOR4 Transform4(float x, float y, float z, float w, const D3DXMATRIX* pM) {
  // The input is a row vector on the left, so row 3 of m is added scaled by w: the fourth
  // component decides whether translation applies.
  const auto& m = pM->m;
  return D3DXVECTOR4(x * m[0][0] + y * m[1][0] + z * m[2][0] + w * m[3][0],
                     x * m[0][1] + y * m[1][1] + z * m[2][1] + w * m[3][1],
                     x * m[0][2] + y * m[1][2] + z * m[2][2] + w * m[3][2],
                     x * m[0][3] + y * m[1][3] + z * m[2][3] + w * m[3][3]);
}

// z = 0 and w = 1: a translation by (5, 0, 0) takes (1, 2) to (6, 2, 0, 1), returned without
// dividing by w.
D3DXVECTOR4* Vec2Transform(D3DXVECTOR4* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
  *pOut = Transform4(pV->x, pV->y, 0.0f, 1.0f, pM);
  return pOut;
}

D3DXVECTOR4* Vec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  *pOut = Transform4(pV->x, pV->y, pV->z, 1.0f, pM);
  return pOut;
}

// The caller's own w is used, so a direction with w = 0 is not translated.
D3DXVECTOR4* Vec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM) {
  *pOut = Transform4(pV->x, pV->y, pV->z, pV->w, pM);
  return pOut;
}

D3DXVECTOR2* Vec2TransformNormal(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
  // w = 0 drops row 3: with a translation by (5, 0, 0) the direction (1, 2) stays (1, 2), while
  // rotation and scale still apply.
  D3DXVECTOR4 r = Transform4(pV->x, pV->y, 0.0f, 0.0f, pM);
  *pOut = D3DXVECTOR2(r.x, r.y);
  return pOut;
}

D3DXVECTOR3* Vec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  D3DXVECTOR4 r = Transform4(pV->x, pV->y, pV->z, 0.0f, pM);
  *pOut = D3DXVECTOR3(r.x, r.y, r.z);
  return pOut;
}

// Projective transforms divide by w; a point on the plane w = 0 gives non-finite values,
// as the formula does.
D3DXVECTOR2* Vec2TransformCoord(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
  D3DXVECTOR4 r = Transform4(pV->x, pV->y, 0.0f, 1.0f, pM);
  // One reciprocal serves every component: if a projection gives w = 2, the point (4, 6) comes out
  // as (2, 3). With an affine m, w stays 1 and nothing changes.
  float k = 1.0f / r.w;
  *pOut = D3DXVECTOR2(r.x * k, r.y * k);
  return pOut;
}

D3DXVECTOR3* Vec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  D3DXVECTOR4 r = Transform4(pV->x, pV->y, pV->z, 1.0f, pM);
  float k = 1.0f / r.w;
  *pOut = D3DXVECTOR3(r.x * k, r.y * k, r.z * k);
  return pOut;
}

// Shared rule of the plain normalisations: a squared length within epsilon of 1 is left
// as it is, a denormal, zero or NaN one gives zero, anything else is scaled by 1/sqrt(s).
// Returns the factor, or 1 for "copy unchanged", or 0 for "zero". The zero case writes
// zeros rather than scaling by 0, which would keep NaN and infinite elements.
float NormaliseFactor(float s) {
  // Example: s = 1 + 1e-8 lies within FLT_EPSILON of 1 and yields 1, meaning copy unchanged rather
  // than rescale.
  if (std::fabs(s - 1.0f) <= kUnitTolerance) return 1.0f;
  // Written as a negated comparison so NaN, which fails every comparison, lands here together with
  // zero, negative and denormal sums.
  if (!(s > FLT_MIN)) return 0.0f;
  // Example: (3, 4) gives s = 25, factor 0.2, result (0.6, 0.8).
  return 1.0f / std::sqrt(s);
}

D3DXVECTOR3* Vec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV) {
  float s = pV->x * pV->x + pV->y * pV->y + pV->z * pV->z;
  // The near-unit test is made here directly, so such input is a plain copy and an aliased call
  // with pOut == pV writes nothing.
  if (std::fabs(s - 1.0f) <= kUnitTolerance) {
    if (pOut != pV) *pOut = *pV;
    return pOut;
  }
  // Past the test above only 0 or 1/sqrt(s) can come back.
  float r = NormaliseFactor(s);
  *pOut = r == 0.0f ? D3DXVECTOR3(0, 0, 0) : D3DXVECTOR3(pV->x * r, pV->y * r, pV->z * r);
  return pOut;
}

D3DXVECTOR2* Vec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV) {
  // Near-unit input still goes through the multiply, with factor 1, which leaves each element as
  // it was.
  float r = NormaliseFactor(pV->x * pV->x + pV->y * pV->y);
  *pOut = r == 0.0f ? D3DXVECTOR2(0, 0) : D3DXVECTOR2(pV->x * r, pV->y * r);
  return pOut;
}

D3DXVECTOR4* Vec4Normalize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV) {
  float r = NormaliseFactor(D3DXVec4LengthSq(pV));
  *pOut = r == 0.0f ? D3DXVECTOR4(0, 0, 0, 0) : *pV * r;
  return pOut;
}

D3DXQUATERNION* QuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  // A zero quaternion becomes (0, 0, 0, 0), not the identity.
  float r = NormaliseFactor(D3DXQuaternionLengthSq(pQ));
  *pOut = r == 0.0f ? D3DXQUATERNION(0, 0, 0, 0) : *pQ * r;
  return pOut;
}

D3DXPLANE* PlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP) {
  // Only the normal (a, b, c) sets the length, and d is scaled with it so the plane stays put: (0,
  // 0, 2, -4) becomes (0, 0, 1, -2), still z = 2.
  float r = NormaliseFactor(pP->a * pP->a + pP->b * pP->b + pP->c * pP->c);
  *pOut = r == 0.0f ? D3DXPLANE(0, 0, 0, 0) : D3DXPLANE(pP->a * r, pP->b * r, pP->c * r, pP->d * r);
  return pOut;
}

// Cofactors from the 2x2 minors of rows 0-1 (s) and rows 2-3 (c). n[i][j] is the
// cofactor C[j][i], i.e. the inverse times the determinant.
struct Adjugate {
  // Transposed cofactors, so multiplying by 1/det gives the inverse directly.
  float n[4][4];
  // Taken from the same cofactors, so inverse and determinant share one pass.
  float det;
};

Adjugate ComputeAdjugate(const D3DXMATRIX& mat) {
  const auto& m = mat.m;
  // s0 to s5 are the 2x2 minors of rows 0 and 1 over column pairs (0,1), (0,2), (0,3), (1,2),
  // (1,3), (2,3); c0 to c5 are the same minors of rows 2 and 3.
  float s0 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  float s1 = m[0][0] * m[1][2] - m[0][2] * m[1][0];
  float s2 = m[0][0] * m[1][3] - m[0][3] * m[1][0];
  float s3 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  float s4 = m[0][1] * m[1][3] - m[0][3] * m[1][1];
  float s5 = m[0][2] * m[1][3] - m[0][3] * m[1][2];
  float c0 = m[2][0] * m[3][1] - m[2][1] * m[3][0];
  float c1 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
  float c2 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
  float c3 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
  float c4 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
  float c5 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
  Adjugate a;
  auto& n = a.n;
  // Each 3x3 cofactor is entries times complementary 2x2 minors. Example diag(2, 3, 4, 1): c5 = 4,
  // so n[0][0] = 3 * 4 = 12.
  n[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;
  n[0][1] = -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3;
  n[0][2] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;
  n[0][3] = -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3;
  n[1][0] = -m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1;
  n[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;
  n[1][2] = -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1;
  n[1][3] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;
  n[2][0] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;
  n[2][1] = -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0;
  n[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;
  n[2][3] = -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0;
  n[3][0] = -m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0;
  n[3][1] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;
  n[3][2] = -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0;
  n[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;
  // Expansion along the first column: C[k][0] = n[0][k].
  a.det = m[0][0] * n[0][0] + m[1][0] * n[0][1] + m[2][0] * n[0][2] + m[3][0] * n[0][3];
  // For diag(2, 3, 4, 1) this gives det = 2 * 12 = 24, and n[0][0] / det = 0.5, the reciprocal of
  // the first diagonal entry.
  return a;
}

// Builds the whole adjugate and keeps only its determinant.
float MatrixfDeterminant(const D3DXMATRIX* pM) { return ComputeAdjugate(*pM).det; }

D3DXMATRIX* MatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM) {
  // The adjugate is complete before pOut is written, so pOut may be pM itself, as Vec3Unproject
  // uses it.
  Adjugate a = ComputeAdjugate(*pM);
  // Reported even when inversion fails, so a caller can read 0 for a singular matrix.
  if (pDeterminant) *pDeterminant = a.det;
  float k = 1.0f / a.det;
  // det = 0 makes k infinite and a NaN det makes it NaN; a det so small that 1/det overflows float
  // also gives infinity. Each returns null with pOut unchanged.
  if (!std::isfinite(k)) return nullptr;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) pOut->m[i][j] = k * a.n[i][j];
  return pOut;
}

D3DXMATRIX* MatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z) {
  *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
  return pOut;
}

D3DXMATRIX* MatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz) {
  *pOut = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
  return pOut;
}

D3DXMATRIX* MatrixRotationX(D3DXMATRIX* pOut, FLOAT angle) {
  // A quarter turn (s = 1, c = 0) makes row 1 (0, 0, 1, 0), so (0, 1, 0) maps to (0, 0, 1).
  float s = std::sin(angle), c = std::cos(angle);
  *pOut = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
  return pOut;
}

D3DXMATRIX* MatrixRotationY(D3DXMATRIX* pOut, FLOAT angle) {
  // A quarter turn makes row 0 (0, 0, -1, 0), taking x to -z, and row 2 takes z to x.
  float s = std::sin(angle), c = std::cos(angle);
  *pOut = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
  return pOut;
}

D3DXMATRIX* MatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle) {
  // A quarter turn takes x to y and y to -x.
  float s = std::sin(angle), c = std::cos(angle);
  *pOut = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return pOut;
}

// The axis is normalised through the dispatch table, so the selected normalisation (and
// its thresholds) applies here as well.
D3DXMATRIX* MatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
  D3DXVECTOR3 n = *pV;
  // A copy is normalised, so the caller's axis is untouched; with the plain family a zero axis
  // becomes (0, 0, 0) and the matrix reduces to cos(angle) on the first three diagonal entries.
  zmath::MathDispatchTable.Vec3Normalize(&n, &n);
  float s, c;
  sincosf(angle, &s, &c);
  // t weights the axis outer product: at angle 0, c = 1, s = 0, t = 0 and the matrix is the
  // identity.
  float t = 1.0f - c;
  float x = n.x, y = n.y, z = n.z;
  *pOut = D3DXMATRIX(t * x * x + c, t * x * y + z * s, t * x * z - y * s, 0,  //
                     t * x * y - z * s, t * y * y + c, t * y * z + x * s, 0,  //
                     t * x * z + y * s, t * y * z - x * s, t * z * z + c, 0,  //
                     0, 0, 0, 1);
  return pOut;
}

D3DXMATRIX* MatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ) {
  // The input is not normalised here, so only a unit quaternion yields a pure rotation. Example:
  // (0, 0, sin 45°, cos 45°) gives m[0][1] = 1, a quarter turn about z taking x to y.
  float x = pQ->x, y = pQ->y, z = pQ->z, w = pQ->w;
  *pOut = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,  //
                     2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,  //
                     2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,  //
                     0, 0, 0, 1);
  return pOut;
}

// Roll about z first, then pitch about x, then yaw about y.
D3DXMATRIX* MatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll) {
  D3DXMATRIX z, x, y;
  // Built as roll, pitch, yaw and multiplied in that order, because with row vectors the leftmost
  // factor acts first.
  MatrixRotationZ(&z, roll);
  MatrixRotationX(&x, pitch);
  MatrixRotationY(&y, yaw);
  MatrixMultiply(&z, &z, &x);
  return MatrixMultiply(pOut, &z, &y);
}

// Normalises a copy, leaving the caller's plane as it was.
D3DXPLANE NormalisedPlane(const D3DXPLANE* pP) {
  D3DXPLANE p;
  PlaneNormalize(&p, pP);
  return p;
}

D3DXMATRIX* MatrixShadow(D3DXMATRIX* pOut, const D3DXVECTOR4* pLight, const D3DXPLANE* pPlane) {
  D3DXPLANE p = NormalisedPlane(pPlane);
  const float pl[4] = {p.a, p.b, p.c, p.d};
  const float l[4] = {pLight->x, pLight->y, pLight->z, pLight->w};
  float dot = pl[0] * l[0] + pl[1] * l[1] + pl[2] * l[2] + pl[3] * l[3];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) pOut->m[r][c] = (r == c ? dot : 0.0f) - pl[r] * l[c];
  return pOut;
}

D3DXMATRIX* MatrixReflect(D3DXMATRIX* pOut, const D3DXPLANE* pPlane) {
  D3DXPLANE p = NormalisedPlane(pPlane);
  const float pl[4] = {p.a, p.b, p.c, p.d};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) pOut->m[r][c] = (r == c ? 1.0f : 0.0f) - 2.0f * pl[r] * pl[c];
  // Column 3 is set to (0, 0, 0, 1), so w passes through unchanged.
  for (int r = 0; r < 4; ++r) pOut->m[r][3] = r == 3 ? 1.0f : 0.0f;
  return pOut;
}

// sign -1 moves the centre to the origin, +1 moves it back.
D3DXMATRIX Translation(const D3DXVECTOR3* pV, float sign) {
  D3DXMATRIX t;
  MatrixTranslation(&t, sign * pV->x, sign * pV->y, sign * pV->z);
  return t;
}

// Scaling about a centre along a rotated frame, rotation about a centre, translation;
// each missing argument is the identity.
D3DXMATRIX* MatrixTransformation(D3DXMATRIX* pOut, const D3DXVECTOR3* pScalingCenter,
                                 const D3DXQUATERNION* pScalingRotation,
                                 const D3DXVECTOR3* pScaling, const D3DXVECTOR3* pRotationCenter,
                                 const D3DXQUATERNION* pRotation, const D3DXVECTOR3* pTranslation) {
  // With every argument null, r stays the identity.
  D3DXMATRIX r = Identity();
  if (pScalingCenter) r = Translation(pScalingCenter, -1.0f);
  D3DXMATRIX sr = Identity();
  // The scaling axes are turned into place by undoing sr before the scale and reapplying it after.
  if (pScalingRotation) {
    MatrixRotationQuaternion(&sr, pScalingRotation);
    D3DXMATRIX inv;
    MatrixTranspose(&inv, &sr);  // the inverse of a pure rotation
    MatrixMultiply(&r, &r, &inv);
  }
  if (pScaling) {
    D3DXMATRIX s;
    MatrixScaling(&s, pScaling->x, pScaling->y, pScaling->z);
    MatrixMultiply(&r, &r, &s);
  }
  // Applied even without a scaling rotation, when sr is still the identity.
  MatrixMultiply(&r, &r, &sr);
  if (pScalingCenter) {
    D3DXMATRIX t = Translation(pScalingCenter, 1.0f);
    MatrixMultiply(&r, &r, &t);
  }
  if (pRotation) {
    D3DXMATRIX rot;
    MatrixRotationQuaternion(&rot, pRotation);
    // The rotation centre is read only inside this branch, so a centre without a rotation has no
    // effect.
    if (pRotationCenter) {
      D3DXMATRIX t = Translation(pRotationCenter, -1.0f);
      MatrixMultiply(&r, &r, &t);
    }
    MatrixMultiply(&r, &r, &rot);
    if (pRotationCenter) {
      D3DXMATRIX t = Translation(pRotationCenter, 1.0f);
      MatrixMultiply(&r, &r, &t);
    }
  }
  if (pTranslation) {
    D3DXMATRIX t = Translation(pTranslation, 1.0f);
    MatrixMultiply(&r, &r, &t);
  }
  *pOut = r;
  return pOut;
}

D3DXMATRIX* MatrixAffineTransformation(D3DXMATRIX* pOut, FLOAT scaling,
                                       const D3DXVECTOR3* pRotationCenter,
                                       const D3DXQUATERNION* pRotation,
                                       const D3DXVECTOR3* pTranslation) {
  // Uniform scaling with no scaling centre or scaling rotation, then the same rotation and
  // translation stages.
  D3DXVECTOR3 s(scaling, scaling, scaling);
  return MatrixTransformation(pOut, nullptr, nullptr, &s, pRotationCenter, pRotation, pTranslation);
}

// d = -point·normal puts the point on the plane: normal (0, 0, 1) through (0, 0, 5) gives (0, 0,
// 1, -5). The normal is stored unnormalised.
D3DXPLANE* PlaneFromPointNormal(D3DXPLANE* pOut, const D3DXVECTOR3* pPoint,
                                const D3DXVECTOR3* pNormal) {
  *pOut = D3DXPLANE(pNormal->x, pNormal->y, pNormal->z, -D3DXVec3Dot(pPoint, pNormal));
  return pOut;
}

D3DXPLANE* PlaneFromPoints(D3DXPLANE* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                           const D3DXVECTOR3* pV3) {
  // The winding v1, v2, v3 sets the normal's direction; swapping two points flips the plane's
  // sign.
  D3DXVECTOR3 e1 = *pV2 - *pV1, e2 = *pV3 - *pV1, n;
  D3DXVec3Cross(&n, &e1, &e2);
  // The plain Vec3Normalize, not the dispatch table; collinear points give a zero cross product
  // and hence a zero plane.
  Vec3Normalize(&n, &n);
  D3DXVECTOR3 p = *pV1;
  return PlaneFromPointNormal(pOut, &p, &n);
}

D3DXPLANE* PlaneTransform(D3DXPLANE* pOut, const D3DXPLANE* pP, const D3DXMATRIX* pM) {
  // (a, b, c, d) is transformed as a row vector; moving a plane by a point transform M takes the
  // inverse transpose of M as m.
  D3DXVECTOR4 r = Transform4(pP->a, pP->b, pP->c, pP->d, pM);
  *pOut = D3DXPLANE(r.x, r.y, r.z, r.w);
  return pOut;
}

// A line parallel to the plane has no single intersection: null, out untouched.
D3DXVECTOR3* PlaneIntersectLine(D3DXVECTOR3* pOut, const D3DXPLANE* pP, const D3DXVECTOR3* pV1,
                                const D3DXVECTOR3* pV2) {
  D3DXVECTOR3 d = *pV2 - *pV1;
  // denom is normal·direction; zero means the line runs parallel to the plane.
  float denom = pP->a * d.x + pP->b * d.y + pP->c * d.z;
  if (denom == 0.0f) return nullptr;
  // t is not clamped to [0, 1], so the point may lie beyond either endpoint. Example: plane (0, 0,
  // 1, 0), v1 = (0, 0, 2), v2 = (0, 0, -2): denom = -4, t = 0.5, result the origin.
  float t = -D3DXPlaneDotCoord(pP, pV1) / denom;
  *pOut = *pV1 + d * t;
  return pOut;
}

// World, view and projection combined; a null matrix stands for the identity.
D3DXMATRIX WorldViewProjection(const D3DXMATRIX* pProjection, const D3DXMATRIX* pView,
                               const D3DXMATRIX* pWorld) {
  // World first, then view, then projection, since the leftmost factor acts first on row vectors.
  D3DXMATRIX m = pWorld ? *pWorld : Identity();
  if (pView) MatrixMultiply(&m, &m, pView);
  if (pProjection) MatrixMultiply(&m, &m, pProjection);
  return m;
}

D3DXVECTOR3* Vec3Project(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT8* pViewport,
                         const D3DXMATRIX* pProjection, const D3DXMATRIX* pView,
                         const D3DXMATRIX* pWorld) {
  D3DXMATRIX m = WorldViewProjection(pProjection, pView, pWorld);
  D3DXVECTOR3 v;
  Vec3TransformCoord(&v, pV, &m);
  if (pViewport) {
    // [-1, 1] onto [X, X + Width]: with X = 0 and Width = 640, x = 0 lands at 320.
    v.x = pViewport->X + (1.0f + v.x) * pViewport->Width * 0.5f;
    // y is flipped, so device y = 1 lands on the viewport's top row Y.
    v.y = pViewport->Y + (1.0f - v.y) * pViewport->Height * 0.5f;
    v.z = pViewport->MinZ + v.z * (pViewport->MaxZ - pViewport->MinZ);
  }
  *pOut = v;
  return pOut;
}

// The inverse of Vec3Project. A combined matrix that cannot be inverted has no answer:
// null, out untouched.
D3DXVECTOR3* Vec3Unproject(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT8* pViewport,
                           const D3DXMATRIX* pProjection, const D3DXMATRIX* pView,
                           const D3DXMATRIX* pWorld) {
  D3DXMATRIX m = WorldViewProjection(pProjection, pView, pWorld);
  // Inverted in place; a singular combination returns null before pOut is touched.
  if (!MatrixInverse(&m, nullptr, &m)) return nullptr;
  D3DXVECTOR3 v = *pV;
  // Without a viewport, pV is taken as already in device coordinates.
  if (pViewport) {
    // Each line undoes the matching mapping in Vec3Project: x = 320 with Width 640 returns to 0.
    v.x = 2.0f * (v.x - pViewport->X) / pViewport->Width - 1.0f;
    v.y = 1.0f - 2.0f * (v.y - pViewport->Y) / pViewport->Height;
    v.z = (v.z - pViewport->MinZ) / (pViewport->MaxZ - pViewport->MinZ);
  }
  return Vec3TransformCoord(pOut, &v, &m);
}

// The vector orthogonal to all three, from the 2x2 minors of the last two.
D3DXVECTOR4* Vec4Cross(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2,
                       const D3DXVECTOR4* pV3) {
  // a to f are the six 2x2 minors of v2 and v3; each output is a cofactor of a 4x4 determinant
  // with rows v1, v2, v3, so its dot with any input is a determinant with a repeated row, zero.
  float a = pV2->x * pV3->y - pV2->y * pV3->x;
  float b = pV2->x * pV3->z - pV2->z * pV3->x;
  float c = pV2->x * pV3->w - pV2->w * pV3->x;
  float d = pV2->y * pV3->z - pV2->z * pV3->y;
  float e = pV2->y * pV3->w - pV2->w * pV3->y;
  float f = pV2->z * pV3->w - pV2->w * pV3->z;
  *pOut = D3DXVECTOR4(pV1->y * f - pV1->z * e + pV1->w * d, -pV1->x * f + pV1->z * c - pV1->w * b,
                      pV1->x * e - pV1->y * c + pV1->w * a, -pV1->x * d + pV1->y * b - pV1->z * a);
  return pOut;
}

// Curves, written once for the three vector sizes.
template <typename V>
V* Hermite(V* pOut, const V* pV1, const V* pT1, const V* pV2, const V* pT2, float s) {
  // At s = 0 only h1 = 1, giving v1; at s = 1 only h3 = 1, giving v2; at s = 0.5, h1 = h3 = 0.5,
  // h2 = 0.125 and h4 = -0.125.
  float s2 = s * s, s3 = s2 * s;
  float h1 = 2 * s3 - 3 * s2 + 1, h2 = s3 - 2 * s2 + s, h3 = -2 * s3 + 3 * s2, h4 = s3 - s2;
  *pOut = *pV1 * h1 + *pT1 * h2 + *pV2 * h3 + *pT2 * h4;
  return pOut;
}

template <typename V>
V* CatmullRom(V* pOut, const V* pV0, const V* pV1, const V* pV2, const V* pV3, float s) {
  // Runs from v1 at s = 0 to v2 at s = 1; at s = 1 the coefficients of v0, v1 and v3 sum to zero
  // and 2 v2 halves to v2.
  float s2 = s * s, s3 = s2 * s;
  *pOut = (*pV1 * 2.0f + (*pV2 - *pV0) * s + (*pV0 * 2.0f - *pV1 * 5.0f + *pV2 * 4.0f - *pV3) * s2 +
           (*pV1 * 3.0f - *pV0 - *pV2 * 3.0f + *pV3) * s3) *
          0.5f;
  return pOut;
}

// f weights v2 and g weights v3: f = g = 0 gives v1, f = 1 gives v2, g = 1 gives v3; f + g above 1
// lands outside the triangle.
template <typename V>
V* BaryCentric(V* pOut, const V* pV1, const V* pV2, const V* pV3, float f, float g) {
  *pOut = *pV1 + (*pV2 - *pV1) * f + (*pV3 - *pV1) * g;
  return pOut;
}

// Rotation q1 followed by rotation q2.
D3DXQUATERNION* QuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                   const D3DXQUATERNION* pQ2) {
  // Copies let pOut alias either input; the swap makes the Hamilton product a * b equal q2 * q1.
  const D3DXQUATERNION a = *pQ2, b = *pQ1;
  *pOut = D3DXQUATERNION(
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
  return pOut;
}

D3DXQUATERNION* QuaternionInverse(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  // Conjugate over squared length; for a unit quaternion k = 1. A zero quaternion gives non-finite
  // elements.
  float k = 1.0f / D3DXQuaternionLengthSq(pQ);
  *pOut = D3DXQUATERNION(-pQ->x * k, -pQ->y * k, -pQ->z * k, pQ->w * k);
  return pOut;
}

void QuaternionToAxisAngle(const D3DXQUATERNION* pQ, D3DXVECTOR3* pAxis, FLOAT* pAngle) {
  // The vector part as it stands, of length sin(angle / 2) for a unit quaternion.
  if (pAxis) *pAxis = D3DXVECTOR3(pQ->x, pQ->y, pQ->z);
  // w is clamped so acos stays in its domain; w = 1 gives angle 0, w = 0 gives pi.
  if (pAngle) *pAngle = 2.0f * std::acos(std::fmax(-1.0f, std::fmin(1.0f, pQ->w)));
}

D3DXQUATERNION* QuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
  D3DXVECTOR3 n;
  Vec3Normalize(&n, pV);
  float s, c;
  // Half angle: angle pi about z gives (0, 0, 1, 0).
  sincosf(angle * 0.5f, &s, &c);
  *pOut = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, c);
  return pOut;
}

// The largest of w, x, y, z is found from the diagonal first, so the square root is taken
// of the largest sum and the divisions stay well conditioned.
D3DXQUATERNION* QuaternionRotationMatrix(D3DXQUATERNION* pOut, const D3DXMATRIX* pM) {
  const auto& m = pM->m;
  float trace = m[0][0] + m[1][1] + m[2][2];
  D3DXQUATERNION q;
  // Positive trace means w is largest. Identity: trace 3, s = 4, result (0, 0, 0, 1).
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = D3DXQUATERNION((m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s,
                       0.25f * s);
  } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
    // x largest: a half turn about x has diagonal (1, -1, -1), trace -1, s = 4 and x = 1.
    float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
    q = D3DXQUATERNION(0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s,
                       (m[1][2] - m[2][1]) / s);
  } else if (m[1][1] >= m[2][2]) {
    float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
    q = D3DXQUATERNION((m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s,
                       (m[2][0] - m[0][2]) / s);
  } else {
    float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
    q = D3DXQUATERNION((m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s,
                       (m[0][1] - m[1][0]) / s);
  }
  *pOut = q;
  return pOut;
}

D3DXQUATERNION* QuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, FLOAT yaw, FLOAT pitch,
                                               FLOAT roll) {
  float sy, cy, sp, cp, sr, cr;
  // Each axis enters at half its angle; with pitch and roll zero the result is (0, sin(yaw/2), 0,
  // cos(yaw/2)), a turn about y.
  sincosf(yaw * 0.5f, &sy, &cy);
  sincosf(pitch * 0.5f, &sp, &cp);
  sincosf(roll * 0.5f, &sr, &cr);
  *pOut = D3DXQUATERNION(cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr,
                         cy * cp * sr - sy * sp * cr, cy * cp * cr + sy * sp * sr);
  return pOut;
}

// Spherical interpolation along the shorter arc; nearly equal rotations fall back to a
// straight blend, where sin(theta) would vanish.
D3DXQUATERNION* QuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                const D3DXQUATERNION* pQ2, FLOAT t) {
  float dot = D3DXQuaternionDot(pQ1, pQ2);
  float sign = 1.0f;
  // A negative dot means opposite hemispheres; q2 is then used negated, the same rotation reached
  // along the shorter arc.
  if (dot < 0.0f) {
    dot = -dot;
    sign = -1.0f;
  }
  float k1 = 1.0f - t, k2 = t;
  // Example: dot = 0, theta = pi/2, t = 0.5 gives both weights about 0.707. Below the 0.001 gap
  // the weights stay 1 - t and t; neither result is renormalised.
  if (1.0f - dot > 0.001f) {
    float theta = std::acos(dot);
    float inv = 1.0f / std::sin(theta);
    k1 = std::sin((1.0f - t) * theta) * inv;
    k2 = std::sin(t * theta) * inv;
  }
  *pOut = *pQ1 * k1 + *pQ2 * (k2 * sign);
  return pOut;
}

D3DXQUATERNION* QuaternionBaryCentric(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                      const D3DXQUATERNION* pQ2, const D3DXQUATERNION* pQ3, FLOAT f,
                                      FLOAT g) {
  float fg = f + g;
  // g / fg would divide by zero, and q1 is the answer there.
  if (fg == 0.0f) {
    *pOut = *pQ1;
    return pOut;
  }
  D3DXQUATERNION a, b;
  // Both slerps go the fraction f + g from q1; the last blends them by g / (f + g). f = g = 0.25
  // gives 0.5 and 0.5.
  QuaternionSlerp(&a, pQ1, pQ2, fg);
  QuaternionSlerp(&b, pQ1, pQ3, fg);
  return QuaternionSlerp(pOut, &a, &b, g / fg);
}

D3DXQUATERNION* QuaternionSquad(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                const D3DXQUATERNION* pA, const D3DXQUATERNION* pB,
                                const D3DXQUATERNION* pC, FLOAT t) {
  D3DXQUATERNION a, b;
  QuaternionSlerp(&a, pQ1, pC, t);
  QuaternionSlerp(&b, pA, pB, t);
  // 2t(1 - t) is 0 at both ends and 0.5 at t = 0.5, so the curve meets q1 at t = 0 and pC at t =
  // 1.
  return QuaternionSlerp(pOut, &a, &b, 2.0f * t * (1.0f - t));
}

// For a unit quaternion (v sin(theta), cos(theta)): (v theta, 0).
D3DXQUATERNION* QuaternionLn(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  float w = std::fmax(-1.0f, std::fmin(1.0f, pQ->w));
  float theta = std::acos(w), s = std::sin(theta);
  // w = ±1 makes sin(theta) zero; k = 1 then passes the vector part through. Example (0, 0, sin
  // 0.5, cos 0.5) gives (0, 0, 0.5, 0).
  float k = s != 0.0f ? theta / s : 1.0f;
  *pOut = D3DXQUATERNION(pQ->x * k, pQ->y * k, pQ->z * k, 0.0f);
  return pOut;
}

// For a pure quaternion (v theta, 0) with unit v: (v sin(theta), cos(theta)).
D3DXQUATERNION* QuaternionExp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  // The input w is ignored.
  float theta = std::sqrt(pQ->x * pQ->x + pQ->y * pQ->y + pQ->z * pQ->z);
  float s, c;
  sincosf(theta, &s, &c);
  // (0, 0, 0.5, 0) gives (0, 0, sin 0.5, cos 0.5), undoing the QuaternionLn example; a zero vector
  // part gives (0, 0, 0, 1).
  float k = theta != 0.0f ? s / theta : 1.0f;
  *pOut = D3DXQUATERNION(pQ->x * k, pQ->y * k, pQ->z * k, c);
  return pOut;
}

// Control points for Squad between q1 and q2, with q0 and q3 as neighbours; each
// neighbour is first moved to the hemisphere of the key it follows, so the curve takes
// the shorter arc.
void QuaternionSquadSetup(D3DXQUATERNION* pAOut, D3DXQUATERNION* pBOut, D3DXQUATERNION* pCOut,
                          const D3DXQUATERNION* pQ0, const D3DXQUATERNION* pQ1,
                          const D3DXQUATERNION* pQ2, const D3DXQUATERNION* pQ3) {
  // |q + ref|² - |q - ref|² = 4 (q·ref), so q is negated exactly when its dot with ref is
  // negative.
  auto nearer = [](const D3DXQUATERNION& q, const D3DXQUATERNION& ref) {
    D3DXQUATERNION sum = q + ref, diff = q - ref;
    return D3DXQuaternionLengthSq(&sum) < D3DXQuaternionLengthSq(&diff) ? -q : q;
  };
  D3DXQUATERNION q1 = *pQ1;
  D3DXQUATERNION q0 = nearer(*pQ0, q1);
  D3DXQUATERNION q2 = nearer(*pQ2, q1);
  // q3 is checked against q2 after q2 may have flipped, keeping the chain in one hemisphere.
  D3DXQUATERNION q3 = nearer(*pQ3, q2);
  auto control = [](const D3DXQUATERNION& prev, const D3DXQUATERNION& key,
                    const D3DXQUATERNION& next) {
    D3DXQUATERNION inv, a, b, la, lb, e, out;
    QuaternionInverse(&inv, &key);
    QuaternionMultiply(&a, &inv, &next);
    QuaternionMultiply(&b, &inv, &prev);
    QuaternionLn(&la, &a);
    QuaternionLn(&lb, &b);
    // The logarithms of the relative rotations from key to next and to prev are summed and scaled
    // by -1/4, then exponentiated and applied after key.
    D3DXQUATERNION sum = (la + lb) * -0.25f;
    QuaternionExp(&e, &sum);
    QuaternionMultiply(&out, &key, &e);
    return out;
  };
  D3DXQUATERNION a = control(q0, q1, q2);
  // Outputs are written only after both control points exist, so they may share storage with the
  // inputs; pCOut receives q2 as possibly negated.
  D3DXQUATERNION b = control(q1, q2, q3);
  *pAOut = a;
  *pBOut = b;
  *pCOut = q2;
}

}  // namespace

namespace zmath {

// Filled in declaration order; a wrong signature fails to compile, but two same-signature
// operations, such as MatrixRotationX and MatrixRotationY, could swap unnoticed.
const MathFunctionTable PlainMathTable = {
    Vec2Transform,
    Vec3Transform,
    Vec4Transform,
    MatrixMultiply,
    MatrixMultiplyTranspose,
    Vec2TransformNormal,
    Vec3TransformNormal,
    Vec3Normalize,
    Vec4Normalize,
    Vec2TransformCoord,
    Vec3TransformCoord,
    MatrixfDeterminant,
    PlaneFromPointNormal,
    PlaneFromPoints,
    Vec3Project,
    Vec3Unproject,
    Vec4Cross,
    Hermite<D3DXVECTOR2>,
    MatrixInverse,
    QuaternionMultiply,
    QuaternionNormalize,
    PlaneNormalize,
    PlaneIntersectLine,
    QuaternionToAxisAngle,
    QuaternionRotationMatrix,
    QuaternionRotationYawPitchRoll,
    MatrixTranslation,
    MatrixShadow,
    MatrixReflect,
    QuaternionRotationAxis,
    MatrixRotationX,
    MatrixRotationY,
    MatrixRotationZ,
    MatrixScaling,
    PlaneTransform,
    QuaternionSlerp,
    QuaternionBaryCentric,
    MatrixTranspose,
    MatrixRotationQuaternion,
    MatrixTransformation,
    MatrixRotationYawPitchRoll,
    MatrixAffineTransformation,
    MatrixRotationAxis,
    QuaternionSquad,
    QuaternionInverse,
    QuaternionSquadSetup,
    Vec2Normalize,
    CatmullRom<D3DXVECTOR2>,
    BaryCentric<D3DXVECTOR2>,
    Hermite<D3DXVECTOR3>,
    CatmullRom<D3DXVECTOR3>,
    BaryCentric<D3DXVECTOR3>,
    Hermite<D3DXVECTOR4>,
    CatmullRom<D3DXVECTOR4>,
    BaryCentric<D3DXVECTOR4>,
    QuaternionLn,
    QuaternionExp,
};

}  // namespace zmath

namespace {

// View matrix from the camera's frame: rows 0-2 hold the axes as columns, row 3 moves the
// eye to the origin. `handed` is +1 for left-handed (view along +z), -1 for right-handed.
D3DXMATRIX* LookAt(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                   const D3DXVECTOR3* pUp, float handed) {
  // The AVX normalisation has a twin that builds the whole matrix in registers with the
  // same results, sparing the two calls and the round trips of the axes through memory.
  if (zmath::MathDispatchTable.Vec3Normalize == zmath::AvxVec3Normalize)
    return zmath::AvxLookAt(pOut, pEye, pAt, pUp, handed);
  // handed = -1 reverses z. LH example: eye (0, 0, -5), at origin, up (0, 1, 0) gives x, y, z as
  // the unit axes and row 3 (0, 0, 5), which maps the eye to the origin.
  D3DXVECTOR3 z = (*pAt - *pEye) * handed, x, y;
  zmath::MathDispatchTable.Vec3Normalize(&z, &z);
  // If up is parallel to the view direction, the cross product is zero and the plain normalisation
  // leaves x zero.
  D3DXVec3Cross(&x, pUp, &z);
  zmath::MathDispatchTable.Vec3Normalize(&x, &x);
  // z and x are unit and perpendicular, so y is unit without normalising.
  D3DXVec3Cross(&y, &z, &x);
  *pOut = D3DXMATRIX(x.x, y.x, z.x, 0,  //
                     x.y, y.y, z.y, 0,  //
                     x.z, y.z, z.z, 0,  //
                     -D3DXVec3Dot(&x, pEye), -D3DXVec3Dot(&y, pEye), -D3DXVec3Dot(&z, pEye), 1);
  return pOut;
}

// `handed` as above: the right-handed forms look along -z, so w = -z.
D3DXMATRIX* PerspectiveScaled(D3DXMATRIX* pOut, float xscale, float yscale, float zn, float zf,
                              float handed) {
  // zn maps to depth 0 and zf to 1 after the divide: zn = 1, zf = 101 gives q = 1.01; z = 101
  // gives 101 / 101 = 1. With handed = -1, z = -zn gives 0.
  float q = zf / (zf - zn);
  *pOut = D3DXMATRIX(xscale, 0, 0, 0,  //
                     0, yscale, 0, 0,  //
                     0, 0, q * handed, handed, 0, 0, -zn * q, 0);
  return pOut;
}

// cot(fovy / 2): fovy = pi/2 gives 1, fovy = pi/3 about 1.732.
float FovScale(float fovy) {
  float h = fovy * 0.5f;
  float s = std::sin(h), c = std::cos(h);
  return c / s;
}

D3DXMATRIX* Ortho(D3DXMATRIX* pOut, float w, float h, float zn, float zf, float handed) {
  // w stays 1, so no divide: z in [zn, zf] maps to [0, 1], and w = 800 takes x = 400 to 1.
  float q = 1.0f / (zf - zn);
  *pOut = D3DXMATRIX(2.0f / w, 0, 0, 0,  //
                     0, 2.0f / h, 0, 0,  //
                     0, 0, q * handed, 0, 0, 0, -zn * q, 1);
  return pOut;
}

}  // namespace

extern "C" {

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp) {
  return LookAt(pOut, pEye, pAt, pUp, 1.0f);
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp) {
  return LookAt(pOut, pEye, pAt, pUp, -1.0f);
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn,
                                       FLOAT zf) {
  // yscale 1 with aspect 16/9 gives xscale 0.5625.
  float yscale = FovScale(fovy);
  return PerspectiveScaled(pOut, yscale / aspect, yscale, zn, zf, 1.0f);
}

D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn,
                                       FLOAT zf) {
  float yscale = FovScale(fovy);
  return PerspectiveScaled(pOut, yscale / aspect, yscale, zn, zf, -1.0f);
}

D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
  // w and h are the volume's size at the near plane: w = 2 and zn = 1 give xscale 1.
  return PerspectiveScaled(pOut, 2.0f * zn / w, 2.0f * zn / h, zn, zf, 1.0f);
}

D3DXMATRIX* D3DXMatrixPerspectiveRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
  return PerspectiveScaled(pOut, 2.0f * zn / w, 2.0f * zn / h, zn, zf, -1.0f);
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
  return Ortho(pOut, w, h, zn, zf, 1.0f);
}

D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
  return Ortho(pOut, w, h, zn, zf, -1.0f);
}

}  // extern "C"

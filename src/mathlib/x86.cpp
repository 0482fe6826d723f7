// The generic x86 family (slots 0-7), installed on every processor: transforms and
// products that write their output in place without a temporary matrix, and a
// normalisation free of square root and division, from the 512-segment secant table.
#include <cfloat>
#include <cstring>

#include "mathlib/dispatch.h"

namespace zmath {
namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float FromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Row i of m1 times m2, in the order the plain product sums.
void ProductRow(float out[4], const float row[4], const D3DXMATRIX& m2) {
  for (int j = 0; j < 4; ++j)
    out[j] = row[0] * m2.m[0][j] + row[1] * m2.m[1][j] + row[2] * m2.m[2][j] + row[3] * m2.m[3][j];
}

// Column j of m1 times m2 needs all of m1 and column j of m2 only.
void ProductColumn(D3DXMATRIX* pOut, const D3DXMATRIX& m1, const float col[4], int j) {
  float r[4];
  for (int i = 0; i < 4; ++i)
    r[i] = m1.m[i][0] * col[0] + m1.m[i][1] * col[1] + m1.m[i][2] * col[2] + m1.m[i][3] * col[3];
  for (int i = 0; i < 4; ++i) pOut->m[i][j] = r[i];
}

D3DXMATRIX* MatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
  if (pOut == pM2 && pOut != pM1) {
    for (int j = 0; j < 4; ++j) {
      const float col[4] = {pM2->m[0][j], pM2->m[1][j], pM2->m[2][j], pM2->m[3][j]};
      ProductColumn(pOut, *pM1, col, j);
    }
    return pOut;
  }
  D3DXMATRIX copy;
  const D3DXMATRIX* m2 = pM2;
  if (pOut == pM2) {  // and pM1: the second input must survive the first row
    copy = *pM2;
    m2 = &copy;
  }
  for (int i = 0; i < 4; ++i) {
    const float row[4] = {pM1->m[i][0], pM1->m[i][1], pM1->m[i][2], pM1->m[i][3]};
    ProductRow(pOut->m[i], row, *m2);
  }
  return pOut;
}

D3DXMATRIX* MatrixMultiplyTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                    const D3DXMATRIX* pM2) {
  D3DXMATRIX r;
  MatrixMultiply(&r, pM1, pM2);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) pOut->m[i][j] = r.m[j][i];
  return pOut;
}

void Transform(float out[4], float x, float y, float z, float w, const D3DXMATRIX& m) {
  for (int j = 0; j < 4; ++j)
    out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + w * m.m[3][j];
}

D3DXVECTOR4* Vec2Transform(D3DXVECTOR4* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
  float r[4];
  Transform(r, pV->x, pV->y, 0.0f, 1.0f, *pM);
  *pOut = D3DXVECTOR4(r);
  return pOut;
}

D3DXVECTOR4* Vec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  float r[4];
  Transform(r, pV->x, pV->y, pV->z, 1.0f, *pM);
  *pOut = D3DXVECTOR4(r);
  return pOut;
}

D3DXVECTOR4* Vec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM) {
  float r[4];
  Transform(r, pV->x, pV->y, pV->z, pV->w, *pM);
  *pOut = D3DXVECTOR4(r);
  return pOut;
}

D3DXVECTOR2* Vec2TransformNormal(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM) {
  float r[4];
  Transform(r, pV->x, pV->y, 0.0f, 0.0f, *pM);
  *pOut = D3DXVECTOR2(r[0], r[1]);
  return pOut;
}

D3DXVECTOR3* Vec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  float r[4];
  Transform(r, pV->x, pV->y, pV->z, 0.0f, *pM);
  *pOut = D3DXVECTOR3(r[0], r[1], r[2]);
  return pOut;
}

// |s - 1| at most 9.9999997e-6 counts as unit; compared as bit patterns, which order
// like the non-negative floats they encode.
constexpr uint32_t kNearOneBits = 0x3727C5AC;

D3DXVECTOR3* Vec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV) {
  float s = pV->x * pV->x + pV->y * pV->y + pV->z * pV->z;
  // Zero, denormal and NaN squared lengths give zero: the table has no segment for them.
  if (!(s > FLT_MIN)) {
    *pOut = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return pOut;
  }
  float d = s - 1.0f;
  if ((Bits(d) & 0x7FFFFFFFu) <= kNearOneBits) {
    if (pOut != pV) *pOut = *pV;
    return pOut;
  }
  // The lowest exponent bit picks the half of the table: an even exponent puts the
  // mantissa in [0.5, 1), an odd one in [1, 2), so the remaining power of two has an
  // exact square root, which e applies.
  uint32_t b = Bits(s);
  const InvSqrtSegment& seg = InvSqrtSegmentTable[(b >> 15) & 0x1FF];
  float m = FromBits((b & 0x00FFFFFFu) | 0x3F000000u);
  float e = FromBits(((0xBEFFFFFFu - b) >> 1) & 0xFF800000u);
  float r = (m * seg.slope + seg.intercept) * e;
  *pOut = D3DXVECTOR3(pV->x * r, pV->y * r, pV->z * r);
  return pOut;
}

}  // namespace

void InstallX86Variants(MathFunctionTable* table) {
  table->Vec2Transform = Vec2Transform;
  table->Vec3Transform = Vec3Transform;
  table->Vec4Transform = Vec4Transform;
  table->MatrixMultiply = MatrixMultiply;
  table->MatrixMultiplyTranspose = MatrixMultiplyTranspose;
  table->Vec2TransformNormal = Vec2TransformNormal;
  table->Vec3TransformNormal = Vec3TransformNormal;
  table->Vec3Normalize = Vec3Normalize;
}

}  // namespace zmath

// Matrix products, the projective transform and normalisation for processors with AVX and FMA,
// installed by the SSE2 family when AvxFmaUsable() says the processor and the operating system
// support them.
#pragma once

#include "mathlib/dispatch.h"

namespace zmath {

D3DXMATRIX* AvxMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2);
D3DXMATRIX* AvxMatrixMultiplyTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                       const D3DXMATRIX* pM2);
D3DXVECTOR3* AvxVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV);
D3DXVECTOR3* AvxVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// The look-at matrix (handed: 1 for left-handed, -1 for right-handed) with exactly the
// results of the reference look-at while AvxVec3Normalize is the installed normalisation.
D3DXMATRIX* AvxLookAt(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                      const D3DXVECTOR3* pUp, float handed);

}  // namespace zmath

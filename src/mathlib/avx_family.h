// Matrix products and normalisation for processors with AVX and FMA, installed by the SSE2 family
// when AvxFmaUsable() says the processor and the operating system support them.
#pragma once

#include "mathlib/dispatch.h"

namespace zmath {

D3DXMATRIX* AvxMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2);
D3DXMATRIX* AvxMatrixMultiplyTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                       const D3DXMATRIX* pM2);
D3DXVECTOR3* AvxVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV);

}  // namespace zmath

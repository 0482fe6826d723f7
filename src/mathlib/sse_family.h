// The SSE family's own implementations that the SSE2 family installs unchanged.
#pragma once

#include "mathlib/dispatch.h"

namespace zmath {

D3DXVECTOR4* SseVec2Transform(D3DXVECTOR4* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM);
D3DXVECTOR2* SseVec2TransformNormal(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM);
D3DXVECTOR2* SseVec2TransformCoord(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM);
D3DXVECTOR4* SseVec4Normalize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV);
D3DXQUATERNION* SseQuaternionInverse(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ);

}  // namespace zmath

// Private to the flight simulation: the globals it reads from the rest of the program and
// the small vector helpers its steps share.
#pragma once

#include <cmath>

#include "flight/flight.h"
#include "models/qm.h"
#include "platform/d3d8/d3d8.h"

// Owned by the shell: the three craft models and the device.
extern _QxMesh QxMesh[kCraftCount];
extern IDirect3DDevice8* pd3dDevice;

namespace flight {

// v times the upper-left 3x3 of m: turns a direction by a rotation matrix (row vectors).
inline D3DXVECTOR3 Rotate(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  return D3DXVECTOR3(v.x * m._11 + v.y * m._21 + v.z * m._31,
                     v.x * m._12 + v.y * m._22 + v.z * m._32,
                     v.x * m._13 + v.y * m._23 + v.z * m._33);
}

inline float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The model a craft's hit tests use.
inline const _QxMesh& ModelOf(int32_t craftIndex) {
  return QxMesh[ObjectInfo[craftIndex].modelIndex];
}

}  // namespace flight

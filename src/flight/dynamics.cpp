// Flight dynamics: one frame's roll, pitch and yaw steps turn a craft's axes and orientation.
#include "flight/flight_internal.h"

void UpdateInfoFromdYawdPitchdRoll(int32_t craftIndex, float yaw, float pitch, float roll) {
  _ObjectInfo& craft = ObjectInfo[craftIndex];
  craft.yawAngle += yaw;
  craft.rollAngle += roll;
  craft.pitchAngle += pitch;
  CorrectAngle2(craft.rollAngle);
  CorrectAngle2(craft.yawAngle);
  CorrectAngle2(craft.pitchAngle);

  // Roll, then pitch, then yaw, each about the axis as the earlier steps left it. A zero
  // step applies no matrix at all, so the axes stay bit-for-bit as they were.
  D3DXMATRIX r;
  if (roll != 0) {
    D3DXMatrixRotationAxis(&r, &craft.forwardAxis, roll);
    craft.rightAxis = flight::Rotate(craft.rightAxis, r);
    craft.upAxis = flight::Rotate(craft.upAxis, r);
    D3DXMatrixMultiply(&craft.orientation, &craft.orientation, &r);
  }
  if (pitch != 0) {
    D3DXMatrixRotationAxis(&r, &craft.rightAxis, pitch);
    craft.forwardAxis = flight::Rotate(craft.forwardAxis, r);
    craft.upAxis = flight::Rotate(craft.upAxis, r);
    D3DXMatrixMultiply(&craft.orientation, &craft.orientation, &r);
  }
  if (yaw != 0) {
    D3DXMatrixRotationAxis(&r, &craft.upAxis, yaw);
    craft.forwardAxis = flight::Rotate(craft.forwardAxis, r);
    craft.rightAxis = flight::Rotate(craft.rightAxis, r);
    D3DXMatrixMultiply(&craft.orientation, &craft.orientation, &r);
  }
}

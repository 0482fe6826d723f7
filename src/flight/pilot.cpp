// The computer pilot: steers a craft toward a lead point on its target by setting roll and
// pitch bits for the current frame. It never yaws, never changes speed and never fires.
#include "flight/flight_internal.h"

namespace {

constexpr float kLeadFactor = 4;
constexpr float kRollThreshold = 0.5f;
constexpr float kAlignThreshold = 0.3f;
constexpr float kAimTolerance = 0.001f;
constexpr float kUpThreshold = 0.5f;
constexpr float kCloseRange = 10;

}  // namespace

void ApproachTarget(int32_t self, int32_t target) {
  _ObjectInfo& s = ObjectInfo[self];
  const _ObjectInfo& t = ObjectInfo[target];
  const D3DXVECTOR3& f = s.forwardAxis;

  // Aim where the target will be after 4 x distance frames on its present heading.
  D3DXVECTOR3 d = t.position - s.position;
  const float l = D3DXVec3Length(&d);
  d += t.forwardAxis * t.speed * l * kLeadFactor;
  D3DXVec3Normalize(&d, &d);

  // Turning the nose about u by a negative angle brings it toward d.
  D3DXVECTOR3 u;
  D3DXVec3Cross(&u, &d, &f);
  D3DXVec3Normalize(&u, &u);

  D3DXVECTOR3 r;
  D3DXVec3Cross(&r, &s.rightAxis, &u);
  D3DXVec3Normalize(&r, &r);
  const D3DXVECTOR3 rightToU = s.rightAxis - u;
  const D3DXVECTOR3 rToF = r - f;
  const float a = D3DXVec3Length(&rightToU);
  const float b = D3DXVec3Length(&rToF);

  // Roll the right axis toward u; there is no dead band.
  s.controlFlags |= b < kRollThreshold ? kRollPlus : kRollMinus;

  // Pitch only once the right axis lies along the turn axis and the nose is off the aim.
  const D3DXVECTOR3 aimError = d - f;
  if (a < kAlignThreshold && D3DXVec3Length(&aimError) > kAimTolerance) {
    const D3DXVECTOR3 upToU = s.upAxis - u;
    s.controlFlags |= D3DXVec3Length(&upToU) < kUpThreshold ? kPitchPlus : kPitchMinus;
  }

  // Close in, pull the nose off the target.
  const D3DXVECTOR3 between = t.position - s.position;
  if (D3DXVec3Length(&between) < kCloseRange) {
    s.controlFlags &= ~kPitchMinus;
    s.controlFlags |= kPitchPlus;
  }
}

// Cameras: the nine views of CamMode, the view transform and the sprite-facing matrix.
#include <iterator>

#include "flight/flight_internal.h"

namespace {

struct View {
  D3DXVECTOR3 eye;
  D3DXVECTOR3 at;
  D3DXVECTOR3 up;
};

const D3DXVECTOR3 kWorldUp(0, 1, 0);

// Cockpit: one unit ahead of the origin, along the nose, rolling with the craft.
View Cockpit(const _ObjectInfo& c, const _ObjectInfo&) {
  return {c.position + c.forwardAxis, c.position + c.forwardAxis * 10, c.upAxis};
}

// From 20 units toward world -z, whatever the heading.
View Rear(const _ObjectInfo& c, const _ObjectInfo&) {
  return {D3DXVECTOR3(c.position.x, c.position.y, c.position.z - 20), c.position, kWorldUp};
}

// 20 units behind along the nose, the eye 10 units above the craft.
View Follow(const _ObjectInfo& c, const _ObjectInfo&) {
  D3DXVECTOR3 eye = c.position - c.forwardAxis * 20;
  eye.y = c.position.y + 10;
  return {eye, c.position, kWorldUp};
}

// As Follow, higher with a climbing nose and barely lower with a diving one.
View FollowClimb(const _ObjectInfo& c, const _ObjectInfo&) {
  const float h = c.forwardAxis.y > 0 ? c.forwardAxis.y : c.forwardAxis.y / 100;
  D3DXVECTOR3 eye = c.position - c.forwardAxis * 20;
  eye.y = c.position.y + 10 + 10 * h;
  return {eye, c.position, kWorldUp};
}

// Beyond the watched craft on the side away from the other, looking at the other.
View Both(const _ObjectInfo& watched, const _ObjectInfo& other) {
  D3DXVECTOR3 d = watched.position - other.position;
  D3DXVec3Normalize(&d, &d);
  D3DXVECTOR3 eye = watched.position + d * 20;
  eye.y += 5;
  return {eye, other.position, kWorldUp};
}

// Views 1 to 5 watch the player craft, 6 to 9 its opponent; 6 to 9 are 1, 2, 4 and 5 with the
// two crafts exchanged.
struct ViewRule {
  View (*build)(const _ObjectInfo& watched, const _ObjectInfo& other);
  bool watchesOpponent;
};
constexpr ViewRule kViews[] = {
    {Cockpit, false}, {Rear, false}, {Follow, false},     {FollowClimb, false}, {Both, false},
    {Cockpit, true},  {Rear, true},  {FollowClimb, true}, {Both, true},
};

constexpr int32_t kViewCount = static_cast<int32_t>(std::size(kViews));

View ViewFor(int32_t mode, const _ObjectInfo& p, const _ObjectInfo& q) {
  if (mode < 1 || mode > kViewCount) return {vecCameraSource, vecCameraTarget, kWorldUp};
  const ViewRule& rule = kViews[mode - 1];
  return rule.watchesOpponent ? rule.build(q, p) : rule.build(p, q);
}

}  // namespace

int32_t CameraViewCount() { return kViewCount; }

bool IsCockpitView(int32_t mode) {
  return mode >= 1 && mode <= kViewCount && kViews[mode - 1].build == Cockpit;
}

void vSetupView(int32_t playerIndex) {
  const _ObjectInfo& p = ObjectInfo[playerIndex];
  const _ObjectInfo& q = ObjectInfo[p.opponentIndex];
  const View view = ViewFor(CamMode, p, q);
  vecCameraSource = view.eye;
  vecCameraTarget = view.at;

  D3DXMatrixLookAtLH(&matCameraView, &vecCameraSource, &vecCameraTarget, &view.up);
  if (pd3dDevice) pd3dDevice->SetTransform(D3DTS_VIEW, &matCameraView);

  // The camera's rotation alone; the sprite drawing fills in the translation row.
  D3DXMatrixIdentity(&matBillBoard);
  D3DXMatrixInverse(&matBillBoard, nullptr, &matCameraView);
  matBillBoard._41 = matBillBoard._42 = matBillBoard._43 = 0;
  matBillBoard._44 = 1;
}

// Shots and hits: launching at a limited rate, moving and retiring shots, the sphere-then-box
// hit test, and the player craft's collision test.
#include "flight/flight_internal.h"
#include "platform/win32/win32.h"

namespace {

constexpr uint32_t kLaunchIntervalMs = 200;

}  // namespace

void Fire(int32_t craftIndex) {
  _ObjectInfo& craft = ObjectInfo[craftIndex];
  // A request is good for one frame only, whether or not a shot leaves.
  craft.controlFlags &= ~kFire;
  if (GetTickCount() - craft.lastFireTime < kLaunchIntervalMs) return;

  int32_t j = 0;
  while (j < kShotSlots && craft.shots[j].active) ++j;
  if (j == kShotSlots) return;
  if (j > craft.highestShot) craft.highestShot = j;

  _bullet& shot = craft.shots[j];
  shot.active = 1;
  shot.fireTime = GetTickCount();
  craft.lastFireTime = shot.fireTime;
  shot.typeIndex = 0;
  shot.direction = craft.forwardAxis;
  // From the edge of the shooter's sphere, straight ahead.
  shot.position = craft.position + craft.forwardAxis * flight::ModelOf(craftIndex).maxBoundRadius;
  shot.speed = craft.speed + BulletInfo[0].speed;
}

void ProcessBullet(int32_t craftIndex) {
  _ObjectInfo& craft = ObjectInfo[craftIndex];
  int32_t last = 0;
  for (int32_t j = 0; j <= craft.highestShot; ++j) {
    _bullet& shot = craft.shots[j];
    if (!shot.active) continue;
    if (GetTickCount() - shot.fireTime > BulletInfo[shot.typeIndex].lifetimeMs) {
      shot.active = 0;
      continue;
    }
    last = j;
    shot.position += shot.direction * shot.speed;
    if (PointCollisionTest(craftIndex, shot.position)) shot.active = 0;
  }
  // Every live slot stays at or below highestShot, so later scans can stop there.
  craft.highestShot = last;
}

int32_t PointCollisionTest(int32_t shooterIndex, D3DXVECTOR3 point) {
  for (int32_t i = 0; i < kCraftCount; ++i) {
    if (i == shooterIndex) continue;
    _ObjectInfo& target = ObjectInfo[i];
    const D3DXVECTOR3 d = point - target.position;
    const float r = flight::ModelOf(i).maxBoundRadius;
    if (flight::Dot(d, d) < r * r && PointCollisionBoundBox(i, point)) {
      target.stateFlags |= kHitEffect;
      target.hitTime = GetTickCount();
      return 1;
    }
  }
  return 0;
}

char PointCollisionBoundBox(int32_t craftIndex, D3DXVECTOR3 point) {
  _ObjectInfo& craft = ObjectInfo[craftIndex];
  const D3DXMATRIX& m = craft.inverseWorld;
  // The point in the model's own coordinates, as of the craft's last drawing.
  const D3DXVECTOR3 q(point.x * m._11 + point.y * m._21 + point.z * m._31 + m._41,
                      point.x * m._12 + point.y * m._22 + point.z * m._32 + m._42,
                      point.x * m._13 + point.y * m._23 + point.z * m._33 + m._43);
  const _QxMesh& model = flight::ModelOf(craftIndex);
  // Only the first box that holds the point counts; a box of type 0 holds it without a hit.
  for (int32_t k = 0; k < model.boxCount; ++k) {
    const _BoundBox& box = model.boxes[k];
    if (box.minBound.x < q.x && q.x < box.maxBound.x && box.minBound.y < q.y &&
        q.y < box.maxBound.y && box.minBound.z < q.z && q.z < box.maxBound.z) {
      craft.effectOffset = point - craft.position;
      return box.boxType;
    }
  }
  return 0;
}

void CollisionTestAll1(int32_t craftIndex) {
  _ObjectInfo& a = ObjectInfo[craftIndex];
  for (int32_t j = 0; j < kCraftCount; ++j) {
    if (j == craftIndex) continue;
    _ObjectInfo& other = ObjectInfo[j];
    const D3DXVECTOR3 d = a.position - other.position;
    const float s = flight::ModelOf(craftIndex).maxBoundRadius + flight::ModelOf(j).maxBoundRadius;
    if (!(flight::Dot(d, d) < s * s)) continue;
    // Only the first craft whose sphere overlaps is examined, and not while it is exploding.
    if (other.stateFlags & kCrashEffect) return;
    if (PointCollisionBoundBox(j, a.position)) {
      a.stateFlags |= kCrashEffect;
      a.crashTime = GetTickCount();
      a.effectOffset = D3DXVECTOR3(0, 0, 0);
      // other.effectOffset was just set by the box test: both explosions meet at a's origin.
      other.stateFlags |= kCrashEffect;
      other.crashTime = GetTickCount();
    }
    return;
  }
}

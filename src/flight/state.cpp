// The craft and shot records, the game's module-level values and their start-up values.
#include <cstdlib>
#include <cstring>

#include "flight/flight_internal.h"

_ObjectInfo ObjectInfo[kCraftCount];
_WeaponInfo BulletInfo[1];
int32_t CamMode = 1;
int32_t bHelp = 0;
int32_t bPlayByCom = 1;
D3DXVECTOR3 vecCameraSource;
D3DXVECTOR3 vecCameraTarget;
D3DXMATRIX matCameraView;
D3DXMATRIX matBillBoard;

namespace {

// Start positions by craft index: Player2, Player1, the third craft.
constexpr float kStartPositions[kCraftCount][3] = {{0, 0, 0}, {-10, 0, 10}, {30, 20, 10}};
// The craft each one's Player2 views watch.
constexpr int32_t kOpponents[kCraftCount] = {1, 0, 0};

constexpr float kTwoPi = 6.2831855f;

}  // namespace

void InitObjectInfo() {
  // One rand() per craft, in craft order, so a seed fixes all three speeds.
  for (int32_t i = 0; i < kCraftCount; ++i) {
    std::memset(static_cast<void*>(&ObjectInfo[i]), 0, sizeof(ObjectInfo[i]));
    std::memset(static_cast<void*>(ObjectInfo[i].shots), 0, sizeof(ObjectInfo[i].shots));
    ObjectInfo[i].speed = static_cast<float>((std::rand() % 20) * 0.01 + 0.1);
  }
  for (int32_t i = 0; i < kCraftCount; ++i) {
    _ObjectInfo& craft = ObjectInfo[i];
    craft.modelIndex = i;
    craft.yawAngle = craft.rollAngle = craft.pitchAngle = 0;
    D3DXMatrixIdentity(&craft.orientation);
    craft.position =
        D3DXVECTOR3(kStartPositions[i][0], kStartPositions[i][1], kStartPositions[i][2]);
    craft.forwardAxis = D3DXVECTOR3(0, 0, 1);
    craft.rightAxis = D3DXVECTOR3(1, 0, 0);
    craft.upAxis = D3DXVECTOR3(0, 1, 0);
    craft.opponentIndex = kOpponents[i];
  }
}

void InitWeaponInfo() {
  BulletInfo[0].firstInt = 10;
  BulletInfo[0].lifetimeMs = 5000;
  BulletInfo[0].speed = 0.3f;
  BulletInfo[0].spriteIndex = 0;
  BulletInfo[0].lastInt = -1;
}

void CorrectAngle2(float& angle) {
  if (angle > kTwoPi) angle -= kTwoPi;
  if (angle < 0) angle += kTwoPi;
}

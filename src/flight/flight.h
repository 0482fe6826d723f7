// The flight simulation's interface: the craft and shot records, the module-level game state,
// and the per-frame procedures (update, flight dynamics, shots and hits, pilot, cameras).
//
// Units: positions in model units of the left-handed world (y up at start); speeds in
// distance per frame (there is no time step: every call of Main advances one frame);
// angles in radians, rotations as built by D3DXMatrixRotationAxis with row vectors;
// times are GetTickCount milliseconds, and every elapsed time is an unsigned 32-bit
// difference so the counter's wrap is harmless.
//
// The program defines two globals this code reads: the craft models `QxMesh[3]` (radius and
// bounding boxes for the hit tests) and the device `pd3dDevice` (the view transform).
#pragma once

#include <cstdint>

#include "mathlib/d3dx8math.h"

// Craft roles by index.
constexpr int32_t kPlayer2 = 0;  // always flown by the computer pilot, chasing Player1
constexpr int32_t kPlayer1 = 1;  // keyboard, or the computer pilot while bPlayByCom is set
constexpr int32_t kCraftCount = 3;
constexpr int32_t kShotSlots = 30;

// Bits of _ObjectInfo::controlFlags: the commands of the current frame.
constexpr uint32_t kRollPlus = 0x01;
constexpr uint32_t kRollMinus = 0x02;
constexpr uint32_t kPitchPlus = 0x04;   // the nose drops
constexpr uint32_t kPitchMinus = 0x08;  // the nose rises
constexpr uint32_t kYawPlus = 0x10;     // the nose turns toward the right axis
constexpr uint32_t kYawMinus = 0x20;
constexpr uint32_t kFire = 0x40;
constexpr uint32_t kTurnBits =
    kRollPlus | kRollMinus | kPitchPlus | kPitchMinus | kYawPlus | kYawMinus;

// Bits of _ObjectInfo::stateFlags; the frame drawing ends each effect after its time.
constexpr uint32_t kHitEffect = 0x1;    // started by a shot hit, at hitTime
constexpr uint32_t kCrashEffect = 0x2;  // started by a collision, at crashTime

// One shot slot.
struct _bullet {
  int32_t active;         // nonzero while in flight; zero marks a free slot
  D3DXVECTOR3 position;   // world position
  D3DXVECTOR3 direction;  // the shooter's forwardAxis at launch
  float speed;            // distance per frame
  uint32_t fireTime;      // tick of the launch
  int32_t typeIndex;      // index into BulletInfo
};

// One shot type.
struct _WeaponInfo {
  int32_t firstInt;     // 10; read by nothing
  uint32_t lifetimeMs;  // a shot older than this is retired
  float speed;          // added to the shooter's speed at launch
  int32_t spriteIndex;  // which shot sprite the effect drawing uses
  int32_t lastInt;      // -1; read by nothing
};

// One craft. The axes are unit vectors at start and afterwards only rotated; nothing
// re-normalises them, and the angle sums are bookkeeping only.
struct _ObjectInfo {
  float yawAngle;    // sum of the yaw steps, kept in 0..2pi
  float rollAngle;   // sum of the roll steps
  float pitchAngle;  // sum of the pitch steps
  D3DXVECTOR3 position;
  D3DXVECTOR3 rightAxis;     // the axis of pitch
  D3DXVECTOR3 upAxis;        // the axis of yaw
  D3DXVECTOR3 forwardAxis;   // the axis of roll and the direction of travel
  D3DXMATRIX orientation;    // accumulated rotation; rows follow right, up, forward
  D3DXMATRIX worldMatrix;    // orientation with position; written by the frame drawing
  D3DXMATRIX inverseWorld;   // inverse of worldMatrix, as of the last drawing; the hit tests use it
  int32_t effectFrame;       // explosion sprite frame 0..7, advanced by the drawing
  uint32_t stateFlags;       // kHitEffect, kCrashEffect
  uint32_t controlFlags;     // kRollPlus ... kFire
  uint32_t lastFireTime;     // tick of the last launch
  uint32_t hitTime;          // tick at which the hit effect started
  uint32_t crashTime;        // tick at which the crash effect started
  D3DXVECTOR3 effectOffset;  // where the explosion is drawn, relative to position
  int32_t modelIndex;        // index into QxMesh: the drawn model and its radius and boxes
  int32_t opponentIndex;     // the craft that the Player2 views watch
  float speed;               // distance per frame along forwardAxis
  int32_t highestShot;       // highest slot the shot scans visit
  _bullet shots[kShotSlots];
};

// ---- Module-level game state, one instance each for the life of the process ----
extern _ObjectInfo ObjectInfo[kCraftCount];
extern _WeaponInfo BulletInfo[1];
extern int32_t CamMode;     // view 1..9 (F1..F9); starts at 1, the Player1 cockpit
extern int32_t bHelp;       // help panel shown; toggled by H
extern int32_t bPlayByCom;  // Player1 under the computer pilot; toggled by C; starts at 1
extern D3DXVECTOR3 vecCameraSource;
extern D3DXVECTOR3 vecCameraTarget;
extern D3DXMATRIX matCameraView;
extern D3DXMATRIX matBillBoard;  // camera rotation without translation, for facing sprites

// ---- Start-up ----
// Seed the generator (srand) before InitObjectInfo: it draws one rand() per craft for its speed.
void InitObjectInfo();
void InitWeaponInfo();

// ---- Per frame, in this order: Main, vSetupView, then the drawing ----
// Keys, pilots, flight of crafts 0, 1, 2 with their shots, then the collision test of the
// player craft. While H or C is held it polls until the release.
void Main(int32_t playerIndex);
// View matrix for CamMode (set on the device as D3DTS_VIEW) and matBillBoard.
void vSetupView(int32_t playerIndex);
// The camera table: views 1 to CameraViewCount() (keys F1 onward), and which of them look
// out of a cockpit (the panel is drawn over those).
int32_t CameraViewCount();
bool IsCockpitView(int32_t mode);

// ---- Steps of the update, exposed for the drawing and for tests ----
void CorrectAngle2(float& angle);  // one turn at most into 0..2pi
void UpdateInfoFromdYawdPitchdRoll(int32_t craftIndex, float yaw, float pitch, float roll);
void Fire(int32_t craftIndex);
void ProcessBullet(int32_t craftIndex);
int32_t PointCollisionTest(int32_t shooterIndex, D3DXVECTOR3 point);
char PointCollisionBoundBox(int32_t craftIndex, D3DXVECTOR3 point);
void CollisionTestAll1(int32_t craftIndex);
void ApproachTarget(int32_t self, int32_t target);

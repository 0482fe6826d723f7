// Test support for the flight simulation: globals the program's shell owns, and the fixture.
#include "flight_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/seam.h"

// One model slot per craft, read by the simulation through `QxMesh[i]`. `SetUp` and `TearDown`
// zero the whole array, and `SetModel` fills one slot.
_QxMesh QxMesh[kCraftCount];
IDirect3DDevice8* pd3dDevice = nullptr;

// The platform seams are set first, so any clock or key read during the init already sees the
// virtual clock at `kStartTicks` and an empty key script. `std::srand(1)` comes before
// `InitObjectInfo` so the craft speeds repeat from run to run. `DrawCrafts` runs last so the world
// matrices match the start positions before any test runs.
void FlightTest::SetUp() {
  zplatform::SelectBackend(zplatform::Backend::Memory);
  zplatform::UseVirtualClock(kStartTicks);
  zplatform::UseScriptedKeys(true);
  zplatform::ReleaseAllScriptedKeys();
  zplatform::SetPumpHook({});
  zplatform::SetScriptedKeyQuery({});
  std::memset(static_cast<void*>(QxMesh), 0, sizeof(QxMesh));
  for (int i = 0; i < kCraftCount; ++i) SetModel(i, 1.0f, {});
  std::srand(1);
  InitObjectInfo();
  InitWeaponInfo();
  CamMode = 1;
  bHelp = 0;
  bPlayByCom = 1;
  DrawCrafts();
}

void FlightTest::TearDown() {
  zplatform::SetPumpHook({});
  zplatform::ReleaseAllScriptedKeys();
  zplatform::UseScriptedKeys(false);
  zplatform::UseRealClock();
  std::memset(static_cast<void*>(QxMesh), 0, sizeof(QxMesh));
}

// The boxes are copied into `boxes_[i]`, and `QxMesh[i].boxes` points into that vector's storage.
// A later call for the same `i` clears and refills the vector, so the pointer is rewritten every
// time. An empty list gives a null pointer and a count of 0.
void FlightTest::SetModel(int i, float radius, std::vector<BoxSpec> boxes) {
  boxes_[i].clear();
  for (const BoxSpec& given : boxes) {
    _BoundBox box{};
    box.boxType = given.type;
    box.minBound = given.min;
    box.maxBound = given.max;
    boxes_[i].push_back(box);
  }
  QxMesh[i].maxBoundRadius = radius;
  QxMesh[i].boxCount = static_cast<int32_t>(boxes_[i].size());
  QxMesh[i].boxes = boxes_[i].empty() ? nullptr : boxes_[i].data();
}

// The world matrix is the orientation with the position written into its fourth row (`_41`, `_42`,
// `_43`), and its inverse is stored beside it. The box tests see crafts only as of the last call
// to this.
void FlightTest::DrawCrafts() {
  for (_ObjectInfo& craft : ObjectInfo) {
    craft.worldMatrix = craft.orientation;
    craft.worldMatrix._41 = craft.position.x;
    craft.worldMatrix._42 = craft.position.y;
    craft.worldMatrix._43 = craft.position.z;
    D3DXMatrixInverse(&craft.inverseWorld, nullptr, &craft.worldMatrix);
  }
}

// The order is update, then camera, then matrix write-back, matching one frame of the program.
void FlightTest::Frame() {
  Main(kPlayer1);
  vSetupView(kPlayer1);
  DrawCrafts();
}

void FlightTest::Key(int vk, bool down) { zplatform::SetScriptedKey(vk, down); }

void FlightTest::Advance(uint32_t ms) { zplatform::AdvanceClock(ms); }

// Only the axes and orientation are reset. The world matrices keep their old values until
// `DrawCrafts` runs.
void FlightTest::Place(int i, D3DXVECTOR3 position, float speed) {
  _ObjectInfo& craft = ObjectInfo[i];
  craft.position = position;
  craft.speed = speed;
  craft.rightAxis = D3DXVECTOR3(1, 0, 0);
  craft.upAxis = D3DXVECTOR3(0, 1, 0);
  craft.forwardAxis = D3DXVECTOR3(0, 0, 1);
  D3DXMatrixIdentity(&craft.orientation);
}

// Each component is compared inclusively, so a tolerance of 0 demands exact equality.
bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.z - b.z) <= tolerance;
}

std::string Show(const D3DXVECTOR3& v) {
  std::ostringstream out;
  out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return out.str();
}

// The computer pilot: which roll and pitch bits it sets for a given geometry.
#include <algorithm>

#include "flight_fixture.h"

namespace {

using PilotTest = FlightTest;

struct Case {
  const char* name;
  D3DXVECTOR3 target;         // target position; the pilot's craft sits at the origin
  D3DXVECTOR3 targetForward;  // target heading
  float targetSpeed;
  D3DXVECTOR3 up;  // the pilot craft's up axis (right (1,0,0), forward (0,0,1))
  uint32_t expected;
};

TEST_F(PilotTest, RollAndPitchChoices) {
  const D3DXVECTOR3 z(0, 0, 1), y(0, 1, 0);
  const Case cases[] = {
      {"straight ahead and far: roll only", {0, 0, 50}, z, 0, y, kRollMinus},
      {"straight ahead, lead on the line of sight", {0, 0, 50}, z, 0.2f, y, kRollMinus},
      {"above: right axis on the turn axis, nose up",
       {0, 50, 0},
       z,
       0,
       y,
       kRollMinus | kPitchMinus},
      {"above and ahead", {0, 30, 30}, z, 0, y, kRollMinus | kPitchMinus},
      {"below: roll over first, no pitch yet", {0, -50, 0}, z, 0, y, kRollMinus},
      {"to the right: roll right", {50, 0, 0}, z, 0, y, kRollMinus},
      {"to the left: roll left", {-50, 0, 0}, z, 0, y, kRollPlus},
      {"behind", {0, 0, -50}, z, 0, y, kRollMinus},
      // Straight ahead, but moving left: the lead point is to the left.
      {"lead point to the left", {0, 0, 20}, {-1, 0, 0}, 0.1f, y, kRollPlus},
      {"lead point to the right", {0, 0, 20}, {1, 0, 0}, 0.1f, y, kRollMinus},
      // Close range overrides the pitch choice with pitch plus.
      {"close above", {0, 5, 0}, z, 0, y, kRollMinus | kPitchPlus},
      {"close ahead", {0, 0, 9.99f}, z, 0, y, kRollMinus | kPitchPlus},
      {"exactly 10 away is not close", {0, 0, 10}, z, 0, y, kRollMinus},
      {"coincident positions", {0, 0, 0}, z, 0.2f, y, kRollMinus | kPitchPlus},
      // An up axis skewed onto the turn axis makes the pitch choice pitch plus.
      {"skewed up axis", {0, 50, 0}, z, 0, {1, 0, 0}, kRollMinus | kPitchPlus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(0, D3DXVECTOR3(0, 0, 0), 0.15f);
    ObjectInfo[0].upAxis = c.up;
    Place(1, c.target, c.targetSpeed);
    ObjectInfo[1].forwardAxis = c.targetForward;
    ObjectInfo[0].controlFlags = kFire;
    ApproachTarget(0, 1);
    EXPECT_EQ(ObjectInfo[0].controlFlags, c.expected | kFire);
    EXPECT_EQ(ObjectInfo[1].controlFlags, 0u) << "only the pilot's own craft is steered";
  }
}

TEST_F(PilotTest, PitchMinusSetEarlierIsReplacedAtCloseRange) {
  Place(0, D3DXVECTOR3(0, 0, 0), 0.15f);
  Place(1, D3DXVECTOR3(3, 0, 3), 0);
  ObjectInfo[0].controlFlags = kPitchMinus;
  ApproachTarget(0, 1);
  EXPECT_EQ(ObjectInfo[0].controlFlags & (kPitchPlus | kPitchMinus), kPitchPlus);
  EXPECT_EQ(ObjectInfo[0].controlFlags & (kYawPlus | kYawMinus), 0u) << "the pilot never yaws";
}

TEST_F(PilotTest, AChaserClosesOnItsTarget) {
  // Player2 behind and below Player1: run the real frames and watch it close in.
  bPlayByCom = 0;
  Place(0, D3DXVECTOR3(0, 0, 0), 0.3f);
  Place(1, D3DXVECTOR3(0, 40, 60), 0.1f);
  const float speed = ObjectInfo[0].speed;
  D3DXVECTOR3 toTarget = ObjectInfo[1].position - ObjectInfo[0].position;
  const float startDistance = D3DXVec3Length(&toTarget);
  float closest = startDistance;
  for (int i = 0; i < 600; ++i) {
    Advance(16);
    Frame();
    toTarget = ObjectInfo[1].position - ObjectInfo[0].position;
    closest = std::min(closest, D3DXVec3Length(&toTarget));
  }
  EXPECT_LT(closest, 10.0f) << "from " << startDistance;
  EXPECT_EQ(ObjectInfo[0].speed, speed) << "the pilot never changes speed";
}

}  // namespace

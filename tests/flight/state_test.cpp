// Start values of the crafts and the shot type, and the angle wrap.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "flight_fixture.h"

namespace {

using StateTest = FlightTest;

TEST_F(StateTest, SpeedsComeFromThreeRandValuesInCraftOrder) {
  for (unsigned seed : {1u, 2u, 42u, 1234567u, 0xFFFFFFFFu}) {
    std::srand(seed);
    int draws[kCraftCount];
    for (int& d : draws) d = std::rand() % 20;
    std::srand(seed);
    InitObjectInfo();
    for (int i = 0; i < kCraftCount; ++i) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " craft " << i);
      EXPECT_EQ(ObjectInfo[i].speed, static_cast<float>(draws[i] * 0.01 + 0.1));
      // The bounds are widened slightly to allow for float rounding of 0.1 and 0.29.
      EXPECT_GE(ObjectInfo[i].speed, 0.0999f);
      EXPECT_LE(ObjectInfo[i].speed, 0.2901f);
    }
  }
}

// Reseeding with the same value must reproduce every speed exactly.
TEST_F(StateTest, SameSeedRepeatsTheSpeeds) {
  std::srand(99);
  InitObjectInfo();
  float first[kCraftCount];
  for (int i = 0; i < kCraftCount; ++i) first[i] = ObjectInfo[i].speed;
  std::srand(99);
  InitObjectInfo();
  for (int i = 0; i < kCraftCount; ++i) EXPECT_EQ(ObjectInfo[i].speed, first[i]);
}

TEST_F(StateTest, InitialCraftRecords) {
  // Dirty everything first: the init must not keep anything from before.
  for (_ObjectInfo& craft : ObjectInfo) {
    // Filling each record with a nonzero byte pattern makes any field the init leaves untouched
    // show up as wrong.
    std::memset(static_cast<void*>(&craft), 0x5A, sizeof(craft));
  }
  std::srand(5);
  InitObjectInfo();
  const D3DXVECTOR3 positions[] = {{0, 0, 0}, {-10, 0, 10}, {30, 20, 10}};
  // Craft 0 targets craft 1, and crafts 1 and 2 both target craft 0.
  const int opponents[] = {1, 0, 0};
  for (int i = 0; i < kCraftCount; ++i) {
    SCOPED_TRACE(i);
    const _ObjectInfo& c = ObjectInfo[i];
    EXPECT_EQ(c.modelIndex, i);
    EXPECT_EQ(c.opponentIndex, opponents[i]);
    EXPECT_TRUE(Near(c.position, positions[i], 0));
    EXPECT_TRUE(Near(c.rightAxis, D3DXVECTOR3(1, 0, 0), 0));
    EXPECT_TRUE(Near(c.upAxis, D3DXVECTOR3(0, 1, 0), 0));
    EXPECT_TRUE(Near(c.forwardAxis, D3DXVECTOR3(0, 0, 1), 0));
    EXPECT_EQ(c.yawAngle, 0);
    EXPECT_EQ(c.rollAngle, 0);
    EXPECT_EQ(c.pitchAngle, 0);
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c.orientation.m[r][k], r == k ? 1.0f : 0.0f);
        // Both matrices are expected to be zero, not identity.
        EXPECT_EQ(c.worldMatrix.m[r][k], 0.0f);
        EXPECT_EQ(c.inverseWorld.m[r][k], 0.0f);
      }
    }
    EXPECT_EQ(c.stateFlags, 0u);
    EXPECT_EQ(c.controlFlags, 0u);
    EXPECT_EQ(c.lastFireTime, 0u);
    EXPECT_EQ(c.highestShot, 0);
    EXPECT_EQ(c.effectFrame, 0);
    for (const _bullet& shot : c.shots) {
      EXPECT_EQ(shot.active, 0);
      EXPECT_EQ(shot.fireTime, 0u);
    }
  }
}

TEST_F(StateTest, ShotTypeTable) {
  // The nonzero fill ensures each field checked below was written by `InitWeaponInfo` itself.
  std::memset(static_cast<void*>(BulletInfo), 0x33, sizeof(BulletInfo));
  InitWeaponInfo();
  EXPECT_EQ(BulletInfo[0].firstInt, 10);
  EXPECT_EQ(BulletInfo[0].lifetimeMs, 5000u);
  EXPECT_EQ(BulletInfo[0].speed, 0.3f);
  EXPECT_EQ(BulletInfo[0].spriteIndex, 0);
  EXPECT_EQ(BulletInfo[0].lastInt, -1);
}

// At most one turn of 2π is added or removed. Exactly 2π and exactly 0 stay as they are, so both
// ends of the range count as inside it. For example, 13.0 becomes 6.7168, still over one turn, and
// -7.0 becomes about -0.7168, still negative.
TEST(CorrectAngle2Test, WrapsAtMostOneTurn) {
  const float twoPi = 6.2831855f;
  struct Case {
    float in;
    float out;
  } cases[] = {
      {6.3f, 6.3f - twoPi},      // just over one turn
      {-0.01f, -0.01f + twoPi},  // just under zero
      {twoPi, twoPi},            // exactly one turn stays
      {13.0f, 13.0f - twoPi},    // two turns: only one removed
      {0.0f, 0.0f},
      {3.0f, 3.0f},
      {-7.0f, -7.0f + twoPi},  // still negative after one correction
  };
  for (const Case& c : cases) {
    float angle = c.in;
    CorrectAngle2(angle);
    EXPECT_EQ(angle, c.out) << "in " << c.in;
  }
  // These repeat two cases as decimal values, independent of the `twoPi` constant above.
  float angle = 6.3f;
  CorrectAngle2(angle);
  EXPECT_NEAR(angle, 0.0168f, 1e-4f);
  angle = 13.0f;
  CorrectAngle2(angle);
  EXPECT_NEAR(angle, 6.7168f, 1e-4f);
}

}  // namespace

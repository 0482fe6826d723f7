// Shots and hits: the launch rule, flight and retirement of shots, the sphere-then-box hit
// test on small model fixtures, and the player craft's collision test.
#include <algorithm>

#include "flight_fixture.h"
#include "platform/win32/seam.h"
#include "platform/win32/win32.h"

namespace {

using ShotsTest = FlightTest;

int LiveShots(int i) {
  int n = 0;
  for (const _bullet& s : ObjectInfo[i].shots) n += s.active != 0;
  return n;
}

// The craft far apart, so that no shot or collision touches another craft.
void Scatter() {
  FlightTest::Place(0, D3DXVECTOR3(0, 0, 0), 0.1f);
  FlightTest::Place(1, D3DXVECTOR3(1000, 0, 0), 0.2f);
  FlightTest::Place(2, D3DXVECTOR3(-1000, 0, 0), 0.1f);
}

TEST_F(ShotsTest, LaunchStartsAtTheSphereEdgeWithTheShootersSpeedPlusTheShotSpeed) {
  SetModel(1, 2.5f, {});
  Scatter();
  _ObjectInfo& p = ObjectInfo[1];
  p.forwardAxis = D3DXVECTOR3(0.6f, 0, 0.8f);
  p.controlFlags = kFire;
  Fire(1);
  const _bullet& s = p.shots[0];
  EXPECT_EQ(s.active, 1);
  EXPECT_EQ(s.fireTime, GetTickCount());
  EXPECT_EQ(p.lastFireTime, GetTickCount());
  EXPECT_EQ(s.typeIndex, 0);
  EXPECT_TRUE(Near(s.direction, p.forwardAxis, 0));
  EXPECT_TRUE(Near(s.position, D3DXVECTOR3(1000 + 0.6f * 2.5f, 0, 0.8f * 2.5f), 1e-4f));
  EXPECT_FLOAT_EQ(s.speed, 0.5f);
  EXPECT_EQ(p.controlFlags & kFire, 0u);

  // The shot does not move in its launch frame, then 0.5 per frame along its direction.
  const D3DXVECTOR3 at = s.position;
  ProcessBullet(1);
  EXPECT_TRUE(Near(s.position, at + D3DXVECTOR3(0.3f, 0, 0.4f), 1e-5f));
}

TEST_F(ShotsTest, LaunchesAreAtLeast200MsApart) {
  Scatter();
  struct Case {
    uint32_t sinceLast;
    bool launches;
  } cases[] = {{0, false}, {1, false}, {199, false}, {200, true}, {201, true}, {5000, true}};
  for (const Case& c : cases) {
    SetUp();
    Scatter();
    ObjectInfo[1].lastFireTime = GetTickCount() - c.sinceLast;
    ObjectInfo[1].controlFlags = kFire;
    Fire(1);
    EXPECT_EQ(LiveShots(1), c.launches ? 1 : 0) << c.sinceLast << " ms";
    EXPECT_EQ(ObjectInfo[1].controlFlags & kFire, 0u) << "cleared even when nothing leaves";
  }
}

TEST_F(ShotsTest, LaunchRuleAcrossTheTickCounterWrap) {
  Scatter();
  struct Case {
    uint32_t last, now;
    bool launches;
  } cases[] = {
      {0xFFFFFF00u, 0x00000010u, true},   // 272 ms across the wrap
      {0xFFFFFFA0u, 0x00000010u, false},  // 112 ms across the wrap
      {0x00000010u, 0xFFFFFFF0u, true},   // far in the future: a huge unsigned difference
  };
  for (const Case& c : cases) {
    SetUp();
    Scatter();
    zplatform::UseVirtualClock(c.now);
    ObjectInfo[1].lastFireTime = c.last;
    Fire(1);
    EXPECT_EQ(LiveShots(1), c.launches ? 1 : 0) << std::hex << c.last << " -> " << c.now;
  }
}

TEST_F(ShotsTest, HeldFireKeepsAtMost26ShotsAliveAndNeverRunsOutOfSlots) {
  Scatter();
  bPlayByCom = 0;
  Key(VK_TAB, true);
  int most = 0;
  std::vector<uint32_t> launches;
  for (int frame = 0; frame < 400; ++frame) {  // 20 s at 50 ms a frame
    Advance(50);
    const uint32_t before = ObjectInfo[1].lastFireTime;
    Frame();
    if (ObjectInfo[1].lastFireTime != before) launches.push_back(ObjectInfo[1].lastFireTime);
    most = std::max(most, LiveShots(1));
    ASSERT_LE(ObjectInfo[1].highestShot, 29);
    for (int j = ObjectInfo[1].highestShot + 1; j < kShotSlots; ++j) {
      ASSERT_EQ(ObjectInfo[1].shots[j].active, 0) << "a live shot above highestShot";
    }
  }
  EXPECT_EQ(most, 26);
  ASSERT_GT(launches.size(), 90u);
  for (size_t k = 1; k < launches.size(); ++k) {
    EXPECT_EQ(launches[k] - launches[k - 1], 200u) << "launch " << k;
  }
}

TEST_F(ShotsTest, ShotsRetireAfterTheirLifetimeAndHighestShotFallsBackToZero) {
  Scatter();
  _ObjectInfo& p = ObjectInfo[1];
  for (int k = 0; k < 5; ++k) {
    p.controlFlags = kFire;
    Fire(1);
    Advance(200);
  }
  ASSERT_EQ(p.highestShot, 4);
  const uint32_t firstLaunch = p.shots[0].fireTime;
  // Exactly 5000 ms old is still alive; one more millisecond retires it, wherever it is.
  zplatform::UseVirtualClock(firstLaunch + 5000);
  ProcessBullet(1);
  EXPECT_EQ(p.shots[0].active, 1);
  Advance(1);
  ProcessBullet(1);
  EXPECT_EQ(p.shots[0].active, 0);
  EXPECT_EQ(p.highestShot, 4);
  Advance(800);  // all five are now older than 5000 ms
  ProcessBullet(1);
  EXPECT_EQ(LiveShots(1), 0);
  EXPECT_EQ(p.highestShot, 0);

  // A freed slot is reused lowest first.
  p.controlFlags = kFire;
  Fire(1);
  EXPECT_EQ(p.shots[0].active, 1);
  EXPECT_EQ(p.highestShot, 0);
}

TEST_F(ShotsTest, HighestShotFollowsTheHighestLiveSlot) {
  Scatter();
  _ObjectInfo& p = ObjectInfo[1];
  for (int k = 0; k < 4; ++k) {
    Fire(1);
    Advance(200);
  }
  p.shots[3].active = 0;
  p.shots[1].active = 0;
  ProcessBullet(1);
  EXPECT_EQ(p.highestShot, 2);
  Fire(1);  // lowest free slot: 1
  EXPECT_EQ(p.shots[1].active, 1);
  EXPECT_EQ(p.highestShot, 2);
}

TEST_F(ShotsTest, ShotLifetimeAcrossTheTickCounterWrap) {
  Scatter();
  zplatform::UseVirtualClock(0xFFFFF000u);
  Fire(1);
  zplatform::UseVirtualClock(0x00000100u);  // 4352 ms later
  ProcessBullet(1);
  EXPECT_EQ(ObjectInfo[1].shots[0].active, 1);
  zplatform::UseVirtualClock(0x00000800u);  // 6144 ms later
  ProcessBullet(1);
  EXPECT_EQ(ObjectInfo[1].shots[0].active, 0);
}

// Craft 0 at the origin with radius 5 and boxes; shots are put right in front of it.
class HitTest : public ShotsTest {
 protected:
  void SetUp() override {
    ShotsTest::SetUp();
    Scatter();
    Place(0, D3DXVECTOR3(10, 0, 0), 0);
    Place(2, D3DXVECTOR3(10, 0, 0), 0);
    Place(1, D3DXVECTOR3(-50, 0, 0), 0);
    DrawCrafts();
  }
  // One shot of craft 1 that will be at `to` after its next move.
  static void ShotArrivingAt(D3DXVECTOR3 to) {
    _bullet& s = ObjectInfo[1].shots[0];
    s.active = 1;
    s.fireTime = GetTickCount();
    s.direction = D3DXVECTOR3(1, 0, 0);
    s.speed = 0.5f;
    s.position = to - D3DXVECTOR3(0.5f, 0, 0);
    s.typeIndex = 0;
  }
};

TEST_F(HitTest, SphereThenFirstContainingBox) {
  struct Case {
    const char* name;
    float radius0;
    std::vector<BoxSpec> boxes0;
    D3DXVECTOR3 point;  // relative to craft 0
    bool hit;
    bool offsetSet;
  } cases[] = {
      {"inside box", 5, {{'A', {-1, -1, -1}, {1, 1, 1}}}, {0.5f, 0, 0}, true, true},
      {"inside sphere, outside every box",
       5,
       {{'A', {-1, -1, -1}, {1, 1, 1}}},
       {3, 0, 0},
       false,
       false},
      {"inside box but outside sphere",
       0.4f,
       {{'A', {-1, -1, -1}, {1, 1, 1}}},
       {0.5f, 0, 0},
       false,
       false},
      {"on the sphere's surface", 2, {{'A', {-3, -3, -3}, {3, 3, 3}}}, {2, 0, 0}, false, false},
      {"on a box face", 5, {{'A', {-1, -1, -1}, {1, 1, 1}}}, {1, 0, 0}, false, false},
      {"box of type 0 holds it without a hit",
       5,
       {{0, {-1, -1, -1}, {1, 1, 1}}, {'A', {-2, -2, -2}, {2, 2, 2}}},
       {0.5f, 0, 0},
       false,
       true},
      {"second box",
       5,
       {{'A', {2, 2, 2}, {3, 3, 3}}, {'B', {-1, -1, -1}, {1, 1, 1}}},
       {0.5f, 0.5f, 0.5f},
       true,
       true},
      {"no boxes", 5, {}, {0.5f, 0, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    SetModel(0, c.radius0, c.boxes0);
    SetModel(2, 0, {});  // craft 2 sits at the same place but can never be hit
    ObjectInfo[0].effectOffset = D3DXVECTOR3(-7, -7, -7);
    const D3DXVECTOR3 target = ObjectInfo[0].position + c.point;
    ShotArrivingAt(target);
    Advance(10);
    ProcessBullet(1);
    EXPECT_EQ(ObjectInfo[1].shots[0].active, c.hit ? 0 : 1) << "a hit ends the shot";
    EXPECT_EQ(ObjectInfo[0].stateFlags & kHitEffect, c.hit ? kHitEffect : 0u);
    if (c.hit) {
      EXPECT_EQ(ObjectInfo[0].hitTime, GetTickCount());
    }
    EXPECT_TRUE(
        Near(ObjectInfo[0].effectOffset, c.offsetSet ? c.point : D3DXVECTOR3(-7, -7, -7), 1e-5f))
        << Show(ObjectInfo[0].effectOffset);
    EXPECT_EQ(ObjectInfo[2].stateFlags, 0u);
    TearDown();
  }
}

TEST_F(HitTest, TheFirstCraftInIndexOrderTakesTheHit) {
  const std::vector<BoxSpec> box = {{'A', {-1, -1, -1}, {1, 1, 1}}};
  SetModel(0, 5, box);
  SetModel(2, 5, box);
  ShotArrivingAt(D3DXVECTOR3(10.5f, 0, 0));
  ProcessBullet(1);
  EXPECT_EQ(ObjectInfo[0].stateFlags, kHitEffect);
  EXPECT_EQ(ObjectInfo[2].stateFlags, 0u);

  // Craft 0's own shot passes through itself and hits craft 2.
  SetUp();
  SetModel(0, 5, box);
  SetModel(2, 5, box);
  _bullet& s = ObjectInfo[0].shots[0];
  s.active = 1;
  s.fireTime = GetTickCount();
  s.direction = D3DXVECTOR3(1, 0, 0);
  s.speed = 0.5f;
  s.position = D3DXVECTOR3(10, 0, 0);
  ProcessBullet(0);
  EXPECT_EQ(ObjectInfo[0].stateFlags, 0u);
  EXPECT_EQ(ObjectInfo[2].stateFlags, kHitEffect);
}

TEST_F(HitTest, BoxesAreInTheModelsOwnFrameAsOfTheLastDrawing) {
  // Craft 0 yawed a quarter turn: its long box along model x lies along world -z.
  SetModel(0, 10, {{'A', {-4, -0.5f, -0.5f}, {4, 0.5f, 0.5f}}});
  for (int k = 0; k < 157; ++k) UpdateInfoFromdYawdPitchdRoll(0, 0.01f, 0, 0);
  DrawCrafts();
  EXPECT_EQ(PointCollisionBoundBox(0, D3DXVECTOR3(13, 0, 0)), 0);
  EXPECT_EQ(PointCollisionBoundBox(0, D3DXVECTOR3(10, 0, -3)), 'A');

  // Moving the craft without drawing it leaves the boxes where it was drawn.
  ObjectInfo[0].position = D3DXVECTOR3(100, 0, 0);
  EXPECT_EQ(PointCollisionBoundBox(0, D3DXVECTOR3(10, 0, -3)), 'A');
  EXPECT_TRUE(Near(ObjectInfo[0].effectOffset, D3DXVECTOR3(-90, 0, -3), 1e-4f));
}

TEST_F(HitTest, HitWhileTheEffectRunsRestartsItsTime) {
  SetModel(0, 5, {{'A', {-1, -1, -1}, {1, 1, 1}}});
  ShotArrivingAt(D3DXVECTOR3(10.5f, 0, 0));
  ProcessBullet(1);
  const uint32_t first = ObjectInfo[0].hitTime;
  Advance(300);
  ShotArrivingAt(D3DXVECTOR3(10.5f, 0, 0));
  ProcessBullet(1);
  EXPECT_EQ(ObjectInfo[0].hitTime, first + 300);
}

// Player1 (craft 1) against the others, with box fixtures on crafts 0 and 2.
class CrashTest : public ShotsTest {
 protected:
  void SetUp() override {
    ShotsTest::SetUp();
    Place(0, D3DXVECTOR3(0, 0, 0), 0);
    Place(2, D3DXVECTOR3(30, 20, 10), 0);
    Place(1, D3DXVECTOR3(-100, 0, 0), 0);
    SetModel(0, 3, {{'A', {-1, -1, -1}, {1, 1, 1}}});
    SetModel(1, 2, {{'A', {-1, -1, -1}, {1, 1, 1}}});
    SetModel(2, 6, {{'X', {-4, -2, -2}, {4, 2, 2}}});
    DrawCrafts();
  }
};

TEST_F(CrashTest, FlyingIntoABoxStartsTheCrashOnBothCrafts) {
  ObjectInfo[1].position = D3DXVECTOR3(32, 21, 10);
  ObjectInfo[1].effectOffset = D3DXVECTOR3(5, 5, 5);
  CollisionTestAll1(1);
  EXPECT_EQ(ObjectInfo[1].stateFlags, kCrashEffect);
  EXPECT_EQ(ObjectInfo[2].stateFlags, kCrashEffect);
  EXPECT_EQ(ObjectInfo[1].crashTime, GetTickCount());
  EXPECT_EQ(ObjectInfo[2].crashTime, GetTickCount());
  // Player1's explosion at its own origin, the other's at the same point.
  EXPECT_TRUE(Near(ObjectInfo[1].effectOffset, D3DXVECTOR3(0, 0, 0), 0));
  EXPECT_TRUE(Near(ObjectInfo[2].effectOffset, D3DXVECTOR3(2, 1, 0), 1e-5f));
  EXPECT_EQ(ObjectInfo[0].stateFlags, 0u);
}

TEST_F(CrashTest, CasesThatRegisterNoCrash) {
  struct Case {
    const char* name;
    D3DXVECTOR3 player;
    uint32_t craft2Flags;
  } cases[] = {
      {"spheres apart", {20, 20, 10}, 0},
      {"spheres overlap, origin outside the boxes", {30, 24, 10}, 0},
      {"box hit while craft 2's crash runs", {32, 21, 10}, kCrashEffect},
      {"on the sphere boundary", {22, 20, 10}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ObjectInfo[1].position = c.player;
    ObjectInfo[2].stateFlags = c.craft2Flags;
    ObjectInfo[2].crashTime = 1234;
    CollisionTestAll1(1);
    EXPECT_EQ(ObjectInfo[1].stateFlags, 0u);
    EXPECT_EQ(ObjectInfo[2].stateFlags, c.craft2Flags);
    EXPECT_EQ(ObjectInfo[2].crashTime, 1234u);
    TearDown();
  }
}

TEST_F(CrashTest, OnlyTheFirstOverlappingSphereIsExamined) {
  // Craft 0's sphere overlaps but its box misses; craft 2's box would hold the point.
  Place(0, D3DXVECTOR3(31, 21, 10), 0);
  SetModel(0, 3, {{'A', {5, 5, 5}, {6, 6, 6}}});
  DrawCrafts();
  ObjectInfo[1].position = D3DXVECTOR3(32, 21, 10);
  CollisionTestAll1(1);
  EXPECT_EQ(ObjectInfo[1].stateFlags, 0u);
  EXPECT_EQ(ObjectInfo[2].stateFlags, 0u);
}

TEST_F(CrashTest, NoNewCrashUntilTheRunningOneEnds) {
  ObjectInfo[1].position = D3DXVECTOR3(32, 21, 10);
  CollisionTestAll1(1);
  const uint32_t started = GetTickCount();
  // The drawing ends Player1's effect; craft 2's still runs.
  ObjectInfo[1].stateFlags = 0;
  Advance(500);
  CollisionTestAll1(1);
  EXPECT_EQ(ObjectInfo[1].stateFlags, 0u);
  EXPECT_EQ(ObjectInfo[2].crashTime, started);
  // Once craft 2's effect has ended too, the crash registers again.
  ObjectInfo[2].stateFlags = 0;
  CollisionTestAll1(1);
  EXPECT_EQ(ObjectInfo[1].stateFlags, kCrashEffect);
  EXPECT_EQ(ObjectInfo[2].crashTime, started + 500);
}

TEST_F(CrashTest, MainTestsPlayer1AfterTheMove) {
  bPlayByCom = 0;
  // One frame at speed 1 carries Player1 into craft 2's box: the test follows the move.
  Place(1, D3DXVECTOR3(32, 21, 7.5f), 1);
  SetModel(0, 0.5f, {});
  Place(0, D3DXVECTOR3(-500, 0, 0), 0);
  DrawCrafts();
  Main(kPlayer1);
  EXPECT_EQ(ObjectInfo[1].stateFlags & kCrashEffect, kCrashEffect);
  EXPECT_EQ(ObjectInfo[2].stateFlags & kCrashEffect, kCrashEffect);
}

}  // namespace

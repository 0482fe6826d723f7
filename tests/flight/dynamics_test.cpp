// Flight dynamics: the effect of each turn step on the axes and the orientation, the fixed
// order roll-pitch-yaw about the moved axes, and zero steps that apply nothing.
#include <cmath>
#include <cstring>

#include "flight_fixture.h"

namespace {

using DynamicsTest = FlightTest;

// Reference rotation of v about a unit axis n by angle a, in double precision, with the
// left-handed convention the craft uses (a positive roll raises the right side).
D3DXVECTOR3 Turn(const D3DXVECTOR3& v, D3DXVECTOR3 n, double a) {
  const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
  const double x = n.x / len, y = n.y / len, z = n.z / len;
  const double c = std::cos(a), s = std::sin(a), dot = v.x * x + v.y * y + v.z * z;
  // v cos a + (v x n) sin a ... written out for row vectors times the rotation matrix.
  const double cx = v.y * z - v.z * y, cy = v.z * x - v.x * z, cz = v.x * y - v.y * x;
  return D3DXVECTOR3(float(v.x * c - cx * s + x * dot * (1 - c)),
                     float(v.y * c - cy * s + y * dot * (1 - c)),
                     float(v.z * c - cz * s + z * dot * (1 - c)));
}

struct Axes {
  D3DXVECTOR3 right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
};

// Roll about forward, pitch about the new right, yaw about the new up.
Axes Reference(float yaw, float pitch, float roll) {
  Axes a;
  if (roll != 0) {
    a.right = Turn(a.right, a.forward, roll);
    a.up = Turn(a.up, a.forward, roll);
  }
  if (pitch != 0) {
    a.forward = Turn(a.forward, a.right, pitch);
    a.up = Turn(a.up, a.right, pitch);
  }
  if (yaw != 0) {
    a.forward = Turn(a.forward, a.up, yaw);
    a.right = Turn(a.right, a.up, yaw);
  }
  return a;
}

void ExpectAxes(int i, const Axes& a, float tolerance) {
  const _ObjectInfo& c = ObjectInfo[i];
  EXPECT_TRUE(Near(c.rightAxis, a.right, tolerance)) << Show(c.rightAxis) << Show(a.right);
  EXPECT_TRUE(Near(c.upAxis, a.up, tolerance)) << Show(c.upAxis) << Show(a.up);
  EXPECT_TRUE(Near(c.forwardAxis, a.forward, tolerance)) << Show(c.forwardAxis) << Show(a.forward);
}

// The orientation's first three rows follow right, up and forward.
void ExpectOrientationFollowsAxes(int i, float tolerance) {
  const _ObjectInfo& c = ObjectInfo[i];
  const D3DXMATRIX& m = c.orientation;
  EXPECT_TRUE(Near(D3DXVECTOR3(m._11, m._12, m._13), c.rightAxis, tolerance));
  EXPECT_TRUE(Near(D3DXVECTOR3(m._21, m._22, m._23), c.upAxis, tolerance));
  EXPECT_TRUE(Near(D3DXVECTOR3(m._31, m._32, m._33), c.forwardAxis, tolerance));
  EXPECT_EQ(m._41, 0);
  EXPECT_EQ(m._42, 0);
  EXPECT_EQ(m._43, 0);
  EXPECT_NEAR(m._44, 1, 1e-6f);
}

TEST_F(DynamicsTest, SingleStepsFromTheStartAxes) {
  const float s = std::sin(0.01f), c = std::cos(0.01f);
  struct Case {
    const char* name;
    float yaw, pitch, roll;
    Axes expected;
  } cases[] = {
      {"roll +: right side rises", 0, 0, 0.01f, {{c, s, 0}, {-s, c, 0}, {0, 0, 1}}},
      {"roll -", 0, 0, -0.01f, {{c, -s, 0}, {s, c, 0}, {0, 0, 1}}},
      {"pitch +: nose drops", 0, 0.01f, 0, {{1, 0, 0}, {0, c, s}, {0, -s, c}}},
      {"pitch -: nose rises", 0, -0.01f, 0, {{1, 0, 0}, {0, c, -s}, {0, s, c}}},
      {"yaw +: nose turns right", 0.01f, 0, 0, {{c, 0, -s}, {0, 1, 0}, {s, 0, c}}},
      {"yaw -: nose turns left", -0.01f, 0, 0, {{c, 0, s}, {0, 1, 0}, {-s, 0, c}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    UpdateInfoFromdYawdPitchdRoll(2, k.yaw, k.pitch, k.roll);
    ExpectAxes(2, k.expected, 1e-6f);
    ExpectOrientationFollowsAxes(2, 1e-6f);
    // The angle sums are wrapped into 0..2pi.
    EXPECT_GE(ObjectInfo[2].yawAngle, 0);
    EXPECT_GE(ObjectInfo[2].pitchAngle, 0);
    EXPECT_GE(ObjectInfo[2].rollAngle, 0);
    TearDown();
  }
}

TEST_F(DynamicsTest, OneCallTurnsRollThenPitchThenYawAboutTheMovedAxes) {
  UpdateInfoFromdYawdPitchdRoll(0, 0.01f, 0.01f, 0.01f);
  ExpectAxes(0, Reference(0.01f, 0.01f, 0.01f), 2e-7f);
  ExpectOrientationFollowsAxes(0, 1e-6f);

  // Other orders give other axes: the order is part of the motion.
  Axes yawFirst;
  yawFirst.forward = Turn(yawFirst.forward, yawFirst.up, 0.01);
  yawFirst.right = Turn(yawFirst.right, yawFirst.up, 0.01);
  yawFirst.forward = Turn(yawFirst.forward, yawFirst.right, 0.01);
  yawFirst.up = Turn(yawFirst.up, yawFirst.right, 0.01);
  yawFirst.right = Turn(yawFirst.right, yawFirst.forward, 0.01);
  yawFirst.up = Turn(yawFirst.up, yawFirst.forward, 0.01);
  const _ObjectInfo& c = ObjectInfo[0];
  EXPECT_FALSE(Near(c.rightAxis, yawFirst.right, 2e-5f) && Near(c.upAxis, yawFirst.up, 2e-5f) &&
               Near(c.forwardAxis, yawFirst.forward, 2e-5f));
}

TEST_F(DynamicsTest, ZeroStepsLeaveTheAxesAndOrientationUntouched) {
  // Start from a skewed, non-unit state: nothing may be normalised or rebuilt.
  _ObjectInfo& c = ObjectInfo[1];
  c.rightAxis = D3DXVECTOR3(0.9f, 0.1f, 0.0001f);
  c.upAxis = D3DXVECTOR3(0.2f, 1.1f, 0.3f);
  c.forwardAxis = D3DXVECTOR3(-0.1f, 0.2f, 0.95f);
  c.orientation._12 = 0.123f;
  c.yawAngle = 6.3f;
  c.rollAngle = -0.01f;
  const _ObjectInfo before = c;
  UpdateInfoFromdYawdPitchdRoll(1, 0, 0, 0);
  EXPECT_EQ(std::memcmp(&c.rightAxis, &before.rightAxis, sizeof(D3DXVECTOR3)), 0);
  EXPECT_EQ(std::memcmp(&c.upAxis, &before.upAxis, sizeof(D3DXVECTOR3)), 0);
  EXPECT_EQ(std::memcmp(&c.forwardAxis, &before.forwardAxis, sizeof(D3DXVECTOR3)), 0);
  EXPECT_EQ(std::memcmp(&c.orientation, &before.orientation, sizeof(D3DXMATRIX)), 0);
  // Only the sums are wrapped again.
  EXPECT_NEAR(c.yawAngle, 6.3f - 6.2831855f, 1e-6f);
  EXPECT_NEAR(c.rollAngle, 6.2831855f - 0.01f, 1e-6f);
}

TEST_F(DynamicsTest, FullTurnsOnEachAxisComeBackNearTheStart) {
  struct Case {
    const char* name;
    float yaw, pitch, roll;
    float _ObjectInfo::*angle;
    int wraps;  // a negative sum wraps at its first step and again after a full turn
  } cases[] = {
      {"roll", 0, 0, 0.01f, &_ObjectInfo::rollAngle, 1},
      {"pitch", 0, 0.01f, 0, &_ObjectInfo::pitchAngle, 1},
      {"yaw", 0.01f, 0, 0, &_ObjectInfo::yawAngle, 1},
      {"yaw -", -0.01f, 0, 0, &_ObjectInfo::yawAngle, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    int wraps = 0;
    float previous = 0;
    for (int f = 0; f < 629; ++f) {
      UpdateInfoFromdYawdPitchdRoll(0, k.yaw, k.pitch, k.roll);
      const float now = ObjectInfo[0].*k.angle;
      if (std::fabs(now - previous) > 1) ++wraps;
      previous = now;
    }
    EXPECT_EQ(wraps, k.wraps);
    // 629 x 0.01 overshoots one turn by 0.0068 rad.
    const Axes start;
    ExpectAxes(0, start, 0.01f);
    EXPECT_FALSE(Near(ObjectInfo[0].forwardAxis, start.forward, 0) &&
                 Near(ObjectInfo[0].rightAxis, start.right, 0) &&
                 Near(ObjectInfo[0].upAxis, start.up, 0));
    ExpectOrientationFollowsAxes(0, 1e-4f);
    TearDown();
  }
}

TEST_F(DynamicsTest, CraftAtSpeedZeroTurnsInPlace) {
  bPlayByCom = 0;
  ObjectInfo[kPlayer1].speed = 0;
  const D3DXVECTOR3 start = ObjectInfo[kPlayer1].position;
  Key(VK_UP, true);
  for (int i = 0; i < 10; ++i) Main(kPlayer1);
  EXPECT_TRUE(Near(ObjectInfo[kPlayer1].position, start, 0));
  EXPECT_NEAR(ObjectInfo[kPlayer1].pitchAngle, 0.1f, 1e-6f);
}

TEST_F(DynamicsTest, TravelIsAlongTheTurnedNoseAfterTheTurn) {
  bPlayByCom = 0;
  ObjectInfo[kPlayer1].speed = 1;
  const D3DXVECTOR3 start = ObjectInfo[kPlayer1].position;
  Key('X', true);
  Main(kPlayer1);
  const _ObjectInfo& p = ObjectInfo[kPlayer1];
  EXPECT_TRUE(Near(p.position - start, p.forwardAxis, 1e-6f));
  EXPECT_GT(p.forwardAxis.x, 0) << "yaw plus turns the nose right";
}

}  // namespace

// The per-frame update: keys through the platform's key script, the pilots' shares of the
// commands, the toggles that hold the program while their key is down, and the view keys.
#include <cmath>

#include "flight_fixture.h"
#include "platform/win32/seam.h"
#include "platform/win32/win32.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

class UpdateTest : public FlightTest {
 protected:
  void SetUp() override {
    FlightTest::SetUp();
    bPlayByCom = 0;  // Player1 on the keyboard unless a test says otherwise
  }
};

// The signed step a craft's three angle sums show after one frame from zero.
float Signed(float angle) { return angle > 3.0f ? angle - kTwoPi : angle; }

struct TurnCase {
  const char* name;
  std::vector<int> keys;
  float yaw, pitch, roll;
};

TEST_F(UpdateTest, TurnKeysSetTheirStepOnPlayer1) {
  const TurnCase cases[] = {
      {"left", {VK_LEFT}, 0, 0, 0.01f},
      {"keypad 4", {VK_NUMPAD4}, 0, 0, 0.01f},
      {"right", {VK_RIGHT}, 0, 0, -0.01f},
      {"keypad 6", {VK_NUMPAD6}, 0, 0, -0.01f},
      {"up", {VK_UP}, 0, 0.01f, 0},
      {"keypad 8", {VK_NUMPAD8}, 0, 0.01f, 0},
      {"down", {VK_DOWN}, 0, -0.01f, 0},
      {"keypad 2", {VK_NUMPAD2}, 0, -0.01f, 0},
      {"keypad 5", {VK_NUMPAD5}, 0, -0.01f, 0},
      {"Z", {'Z'}, -0.01f, 0, 0},
      {"keypad 1", {VK_NUMPAD1}, -0.01f, 0, 0},
      {"X", {'X'}, 0.01f, 0, 0},
      {"keypad 3", {VK_NUMPAD3}, 0.01f, 0, 0},
      // A row's keys together count once.
      {"left + keypad 4", {VK_LEFT, VK_NUMPAD4}, 0, 0, 0.01f},
      {"down + keypad 2 + keypad 5", {VK_DOWN, VK_NUMPAD2, VK_NUMPAD5}, 0, -0.01f, 0},
      // Opposite keys cancel exactly.
      {"left + right", {VK_LEFT, VK_RIGHT}, 0, 0, 0},
      {"keypad 4 + keypad 6", {VK_NUMPAD4, VK_NUMPAD6}, 0, 0, 0},
      {"up + down", {VK_UP, VK_DOWN}, 0, 0, 0},
      {"keypad 8 + keypad 5", {VK_NUMPAD8, VK_NUMPAD5}, 0, 0, 0},
      {"Z + X", {'Z', 'X'}, 0, 0, 0},
      {"keypad 1 + keypad 3", {VK_NUMPAD1, VK_NUMPAD3}, 0, 0, 0},
      {"all three axes", {VK_LEFT, VK_UP, 'X'}, 0.01f, 0.01f, 0.01f},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (int vk : c.keys) Key(vk, true);
    Main(kPlayer1);
    const _ObjectInfo& p = ObjectInfo[kPlayer1];
    EXPECT_NEAR(Signed(p.yawAngle), c.yaw, 1e-6f);
    EXPECT_NEAR(Signed(p.pitchAngle), c.pitch, 1e-6f);
    EXPECT_NEAR(Signed(p.rollAngle), c.roll, 1e-6f);
    EXPECT_EQ(p.controlFlags & kTurnBits, 0u) << "turn bits live for one frame";
    if (c.yaw == 0 && c.pitch == 0 && c.roll == 0) {
      // No rotation at all: the axes keep their exact start values.
      EXPECT_TRUE(Near(p.rightAxis, D3DXVECTOR3(1, 0, 0), 0));
      EXPECT_TRUE(Near(p.upAxis, D3DXVECTOR3(0, 1, 0), 0));
      EXPECT_TRUE(Near(p.forwardAxis, D3DXVECTOR3(0, 0, 1), 0));
    }
    // The keyboard only steers Player1.
    EXPECT_EQ(ObjectInfo[2].rollAngle, 0);
    EXPECT_EQ(ObjectInfo[2].pitchAngle, 0);
    EXPECT_EQ(ObjectInfo[2].yawAngle, 0);
    TearDown();
  }
}

TEST_F(UpdateTest, SpeedKeysAndTheClampAtZero) {
  struct Case {
    const char* name;
    float start;
    bool q, a;
    float expected;
  } cases[] = {
      {"Q", 0.2f, true, false, 0.2f + 0.001f},
      {"A", 0.2f, false, true, 0.2f - 0.001f},
      {"A below zero clamps", 0.0005f, false, true, 0.0f},
      {"A at zero stays", 0.0f, false, true, 0.0f},
      {"Q and A", 0.2f, true, true, (0.2f + 0.001f) - 0.001f},
      {"Q from zero", 0.0f, true, false, 0.001f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectInfo[kPlayer1].speed = c.start;
    Key('Q', c.q);
    Key('A', c.a);
    const D3DXVECTOR3 before = ObjectInfo[kPlayer1].position;
    Main(kPlayer1);
    EXPECT_EQ(ObjectInfo[kPlayer1].speed, c.expected);
    // The craft travels at the new speed in the same frame.
    const D3DXVECTOR3 moved = ObjectInfo[kPlayer1].position - before;
    EXPECT_NEAR(moved.z, c.expected, 1e-6f);
  }
}

TEST_F(UpdateTest, ManyFramesOfQHaveNoUpperLimit) {
  ObjectInfo[kPlayer1].speed = 0.1f;
  Key('Q', true);
  for (int i = 0; i < 2000; ++i) Main(kPlayer1);
  EXPECT_NEAR(ObjectInfo[kPlayer1].speed, 2.1f, 0.01f);
}

TEST_F(UpdateTest, HighestViewKeyWinsAndTheViewStays) {
  struct Case {
    std::vector<int> keys;
    int expected;
  } cases[] = {
      {{VK_F1}, 1}, {{VK_F2}, 2},        {{VK_F3}, 3},        {{VK_F4}, 4},
      {{VK_F5}, 5}, {{VK_F6}, 6},        {{VK_F7}, 7},        {{VK_F8}, 8},
      {{VK_F9}, 9}, {{VK_F2, VK_F7}, 7}, {{VK_F9, VK_F1}, 9}, {{VK_F3, VK_F4, VK_F5}, 5},
      {{}, 5},  // kept
  };
  for (const auto& c : cases) {
    zplatform::ReleaseAllScriptedKeys();
    for (int vk : c.keys) Key(vk, true);
    Main(kPlayer1);
    EXPECT_EQ(CamMode, c.expected) << "keys held: " << c.keys.size();
  }
}

TEST_F(UpdateTest, HoldingHForTwoSecondsTogglesHelpOnceAndHoldsTheFrame) {
  const DWORD pressed = GetTickCount();
  int polls = 0;
  Key('H', true);
  // While Main waits for the release, the clock runs on; the key is let go after 2 s.
  zplatform::SetPumpHook([&] {
    ++polls;
    Advance(1);
    if (GetTickCount() - pressed >= 2000) Key('H', false);
  });
  const D3DXVECTOR3 before = ObjectInfo[2].position;
  const float speed = ObjectInfo[2].speed;
  Main(kPlayer1);
  zplatform::SetPumpHook({});
  EXPECT_EQ(bHelp, 1);
  EXPECT_GE(GetTickCount() - pressed, 2000u) << "Main returned before the release";
  EXPECT_GT(polls, 1000);
  // One frame only, however long the key was held.
  EXPECT_NEAR(ObjectInfo[2].position.z, before.z + speed, 1e-6f);

  Main(kPlayer1);
  EXPECT_EQ(bHelp, 1) << "the release must not toggle again";
  Key('H', true);
  zplatform::SetPumpHook([] {
    if (bHelp == 0) Key('H', false);
  });
  Main(kPlayer1);
  EXPECT_EQ(bHelp, 0) << "a second press toggles back";
}

TEST_F(UpdateTest, CTogglesThePilotOnceAndHandsPlayer1Back) {
  struct Step {
    bool pressC;
    int32_t expected;
  } steps[] = {{true, 1}, {false, 1}, {true, 0}, {false, 0}, {true, 1}};
  for (const Step& s : steps) {
    const int32_t before = bPlayByCom;
    if (s.pressC) {
      Key('C', true);
      // Let go only once the press has been acted on, while Main waits for the release.
      zplatform::SetPumpHook([before] {
        if (bPlayByCom != before) zplatform::SetScriptedKey('C', false);
      });
    }
    Main(kPlayer1);
    zplatform::SetPumpHook({});
    EXPECT_EQ(bPlayByCom, s.expected);
  }
}

TEST_F(UpdateTest, PilotFiresForPlayer1OnlyWhileInCharge) {
  Advance(1000);
  bPlayByCom = 1;
  Main(kPlayer1);
  EXPECT_EQ(ObjectInfo[kPlayer1].shots[0].active, 1);
  EXPECT_EQ(ObjectInfo[kPlayer2].shots[0].active, 1) << "Player2 always asks for shots";
  EXPECT_EQ(ObjectInfo[2].shots[0].active, 0) << "the third craft never fires";

  SetUp();
  Advance(1000);
  Main(kPlayer1);
  EXPECT_EQ(ObjectInfo[kPlayer1].shots[0].active, 0) << "keyboard control, no Tab";
  EXPECT_EQ(ObjectInfo[kPlayer2].shots[0].active, 1);
  Advance(1000);
  Key(VK_TAB, true);
  Main(kPlayer1);
  EXPECT_EQ(ObjectInfo[kPlayer1].shots[0].active, 1);
  EXPECT_EQ(ObjectInfo[kPlayer1].controlFlags & kFire, 0u) << "Fire consumes the request";
}

TEST_F(UpdateTest, HeldKeyAndPilotChoiceCancelOnTheirAxis) {
  // Craft 0 to Player1's left: the pilot asks for roll plus; Right held cancels it.
  bPlayByCom = 1;
  Place(kPlayer1, D3DXVECTOR3(0, 0, 0), 0);
  Place(kPlayer2, D3DXVECTOR3(-50, 0, 0), 0);
  ApproachTarget(kPlayer1, kPlayer2);
  ASSERT_EQ(ObjectInfo[kPlayer1].controlFlags & (kRollPlus | kRollMinus), kRollPlus);
  ObjectInfo[kPlayer1].controlFlags = 0;

  Key(VK_RIGHT, true);
  Main(kPlayer1);
  EXPECT_EQ(ObjectInfo[kPlayer1].rollAngle, 0);
  EXPECT_TRUE(Near(ObjectInfo[kPlayer1].rightAxis, D3DXVECTOR3(1, 0, 0), 0));

  // The same key with the pilot's own choice counts once.
  SetUp();
  bPlayByCom = 1;
  Place(kPlayer1, D3DXVECTOR3(0, 0, 0), 0);
  Place(kPlayer2, D3DXVECTOR3(-50, 0, 0), 0);
  Key(VK_LEFT, true);
  Main(kPlayer1);
  EXPECT_FLOAT_EQ(ObjectInfo[kPlayer1].rollAngle, 0.01f);
}

TEST_F(UpdateTest, HeldRollKeyFor629FramesComesRoundOnce) {
  Key(VK_LEFT, true);
  for (int i = 0; i < 629; ++i) Main(kPlayer1);
  const _ObjectInfo& p = ObjectInfo[kPlayer1];
  // 629 x 0.01 is just over one turn: the sum was wrapped once.
  EXPECT_NEAR(p.rollAngle, 6.29f - kTwoPi, 1e-3f);
  EXPECT_TRUE(Near(p.rightAxis, D3DXVECTOR3(1, 0, 0), 0.01f)) << Show(p.rightAxis);
  EXPECT_TRUE(Near(p.upAxis, D3DXVECTOR3(0, 1, 0), 0.01f)) << Show(p.upAxis);
  EXPECT_TRUE(Near(p.forwardAxis, D3DXVECTOR3(0, 0, 1), 1e-4f)) << Show(p.forwardAxis);
  // Roll about the nose never moves it off its line of travel.
  EXPECT_NEAR(p.position.x, -10, 1e-3f);
  EXPECT_NEAR(p.position.y, 0, 1e-3f);
}

TEST_F(UpdateTest, ThirdCraftFliesStraightForEver) {
  const D3DXVECTOR3 start = ObjectInfo[2].position;
  const float speed = ObjectInfo[2].speed;
  Key(VK_LEFT, true);
  Key(VK_TAB, true);
  for (int i = 0; i < 500; ++i) {
    Advance(16);
    Frame();
  }
  const _ObjectInfo& c = ObjectInfo[2];
  EXPECT_EQ(c.speed, speed);
  EXPECT_TRUE(Near(c.forwardAxis, D3DXVECTOR3(0, 0, 1), 0));
  EXPECT_TRUE(Near(c.rightAxis, D3DXVECTOR3(1, 0, 0), 0));
  EXPECT_EQ(c.position.x, start.x);
  EXPECT_EQ(c.position.y, start.y);
  EXPECT_NEAR(c.position.z, start.z + 500 * speed, 1e-3f);
  EXPECT_EQ(c.shots[0].active, 0);
}

}  // namespace

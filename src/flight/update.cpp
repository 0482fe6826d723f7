// The per-frame update: computer pilots, the polled keyboard, the flight step of every craft
// with its shots, then the player craft's collision test.
#include "flight/flight_internal.h"
#include "platform/win32/win32.h"

namespace {

constexpr SHORT kKeyDown = static_cast<SHORT>(0x8000);
constexpr float kTurnStep = 0.01f;
constexpr float kSpeedStep = 0.001f;
constexpr int kKeyQ = 0x51;
constexpr int kKeyA = 0x41;
constexpr int kKeyH = 0x48;
constexpr int kKeyC = 0x43;

// Turn keys, in the order they are polled; any key of a row sets its bit.
struct TurnKeys {
  uint32_t bit;
  int keys[3];  // 0 ends the list
};
constexpr TurnKeys kTurnKeys[] = {
    {kRollPlus, {VK_LEFT, VK_NUMPAD4, 0}}, {kRollMinus, {VK_RIGHT, VK_NUMPAD6, 0}},
    {kPitchPlus, {VK_UP, VK_NUMPAD8, 0}},  {kPitchMinus, {VK_DOWN, VK_NUMPAD2, VK_NUMPAD5}},
    {kYawMinus, {'Z', VK_NUMPAD1, 0}},     {kYawPlus, {'X', VK_NUMPAD3, 0}},
};

// Step contributed by each turn bit: {bit, which step (0 yaw, 1 pitch, 2 roll), sign}.
struct TurnStep {
  uint32_t bit;
  int axis;
  float step;
};
constexpr TurnStep kTurnSteps[] = {
    {kYawPlus, 0, kTurnStep},     {kYawMinus, 0, -kTurnStep}, {kPitchPlus, 1, kTurnStep},
    {kPitchMinus, 1, -kTurnStep}, {kRollPlus, 2, kTurnStep},  {kRollMinus, 2, -kTurnStep},
};

bool KeyDown(int vk) { return (GetAsyncKeyState(vk) & kKeyDown) != 0; }

// A toggle key acts once per press: the whole program waits here until it is let go. The
// platform pumps window events on every poll, so the release is seen.
void ToggleOnPress(int vk, int32_t& value) {
  if (!KeyDown(vk)) return;
  value = value == 0 ? 1 : 0;
  while (KeyDown(vk)) {
  }
}

void FlightStep(int32_t i) {
  _ObjectInfo& craft = ObjectInfo[i];
  float steps[3] = {0, 0, 0};  // yaw, pitch, roll
  for (const TurnStep& t : kTurnSteps) {
    if (craft.controlFlags & t.bit) steps[t.axis] += t.step;
  }
  craft.controlFlags &= ~kTurnBits;
  UpdateInfoFromdYawdPitchdRoll(i, steps[0], steps[1], steps[2]);
  // Shots in flight move before a new one leaves, and a new shot starts from where the craft
  // was before this frame's move.
  ProcessBullet(i);
  if (craft.controlFlags & kFire) Fire(i);
  craft.position += craft.forwardAxis * craft.speed;
}

}  // namespace

void Main(int32_t playerIndex) {
  _ObjectInfo& player = ObjectInfo[playerIndex];

  ApproachTarget(kPlayer2, playerIndex);
  if (bPlayByCom) {
    ApproachTarget(kPlayer1, kPlayer2);
    player.controlFlags |= kFire;
  }
  // Player2 asks for a shot every frame; the launch interval limits how many leave.
  ObjectInfo[kPlayer2].controlFlags |= kFire;

  // Keyboard bits add to the pilot's: a key and the pilot's opposite choice cancel.
  for (const TurnKeys& row : kTurnKeys) {
    for (int vk : row.keys) {
      if (vk != 0 && KeyDown(vk)) {
        player.controlFlags |= row.bit;
        break;
      }
    }
  }
  if (KeyDown(kKeyQ)) player.speed += kSpeedStep;
  if (KeyDown(kKeyA)) player.speed -= kSpeedStep;
  if (player.speed < 0) player.speed = 0;
  if (KeyDown(VK_TAB)) player.controlFlags |= kFire;

  // The highest view key held wins.
  for (int32_t view = 1; view <= CameraViewCount(); ++view) {
    if (KeyDown(VK_F1 + view - 1)) CamMode = view;
  }

  ToggleOnPress(kKeyH, bHelp);
  ToggleOnPress(kKeyC, bPlayByCom);

  for (int32_t i = 0; i < kCraftCount; ++i) FlightStep(i);

  CollisionTestAll1(playerIndex);
}

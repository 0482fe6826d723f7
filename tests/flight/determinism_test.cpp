// Same seed, clock and key script: the game state after many frames is bit-identical.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "flight_fixture.h"
#include "platform/win32/seam.h"

namespace {

using DeterminismTest = FlightTest;

void Hold(int vk) { FlightTest::Key(vk, true); }

// Values of the toggles when the frame began: a toggle key is let go once it has acted.
int32_t helpAtStart = 0;
int32_t pilotAtStart = 0;

// A key script that exercises turns, speed, fire, views and both toggles.
void ScriptFor(int frame) {
  zplatform::ReleaseAllScriptedKeys();
  const int phase = frame % 900;
  if (phase < 120) Hold(VK_LEFT);
  if (phase >= 100 && phase < 260) Hold(VK_UP);
  if (phase >= 300 && phase < 420) Hold('X');
  if (phase >= 400 && phase < 450) Hold('Q');
  if (phase >= 600 && phase < 640) Hold('A');
  if (phase % 7 == 0) Hold(VK_TAB);
  if (phase == 500) Hold(VK_F1 + (frame / 900) % 9);
  if (frame % 2500 == 10) Hold('C');
  if (frame % 3100 == 20) Hold('H');
}

std::vector<unsigned char> RunFrames(unsigned seed) {
  std::srand(seed);
  InitObjectInfo();
  InitWeaponInfo();
  CamMode = 1;
  bHelp = 0;
  bPlayByCom = 1;
  zplatform::UseVirtualClock(5000);
  // Toggle keys are let go while Main waits for their release.
  zplatform::SetPumpHook([] {
    if (bHelp != helpAtStart) zplatform::SetScriptedKey('H', false);
    if (bPlayByCom != pilotAtStart) zplatform::SetScriptedKey('C', false);
  });
  vSetupView(kPlayer1);
  FlightTest::DrawCrafts();
  for (int frame = 0; frame < 10000; ++frame) {
    ScriptFor(frame);
    zplatform::AdvanceClock(13 + frame % 5);
    helpAtStart = bHelp;
    pilotAtStart = bPlayByCom;
    Main(kPlayer1);
    vSetupView(kPlayer1);
    FlightTest::DrawCrafts();
  }
  zplatform::SetPumpHook({});
  std::vector<unsigned char> state(sizeof(ObjectInfo) + 3 * sizeof(int32_t) +
                                   2 * sizeof(D3DXMATRIX));
  unsigned char* out = state.data();
  auto put = [&out](const void* p, size_t n) {
    std::memcpy(out, p, n);
    out += n;
  };
  put(ObjectInfo, sizeof(ObjectInfo));
  put(&CamMode, sizeof(CamMode));
  put(&bHelp, sizeof(bHelp));
  put(&bPlayByCom, sizeof(bPlayByCom));
  put(&matCameraView, sizeof(matCameraView));
  put(&matBillBoard, sizeof(matBillBoard));
  return state;
}

TEST_F(DeterminismTest, TenThousandFramesAreBitIdentical) {
  // Boxes on every craft so that hits and crashes happen along the way.
  for (int i = 0; i < kCraftCount; ++i) {
    SetModel(i, 4, {{'A', {-2, -1, -3}, {2, 1, 3}}, {0, {-3, -3, -3}, {3, 3, 3}}});
  }
  const std::vector<unsigned char> first = RunFrames(2024);
  const std::vector<unsigned char> second = RunFrames(2024);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size()), 0);
  // Another seed gives other speeds, so another end state.
  const std::vector<unsigned char> other = RunFrames(2025);
  EXPECT_NE(std::memcmp(first.data(), other.data(), first.size()), 0);
}

}  // namespace

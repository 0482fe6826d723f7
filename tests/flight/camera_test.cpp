// Cameras: eye, target and up of each view, the degenerate views, and the sprite-facing
// matrix that goes with the view.
#include <cmath>
#include <cstring>

#include "flight_fixture.h"
#include "memory_device.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/win32.h"

namespace {

// Each test starts with P at (5,6,7) and Q at (-3,2,40), with axes chosen so every view gets a
// distinct, checkable eye.
class CameraTest : public FlightTest {
 protected:
  void SetUp() override {
    FlightTest::SetUp();
    // Player1 (P) climbing and banked, its opponent Player2 (Q) elsewhere.
    _ObjectInfo& p = ObjectInfo[kPlayer1];
    p.position = D3DXVECTOR3(5, 6, 7);
    p.forwardAxis = D3DXVECTOR3(0, 0.6f, 0.8f);
    p.upAxis = D3DXVECTOR3(0.6f, 0.64f, -0.48f);
    _ObjectInfo& q = ObjectInfo[kPlayer2];
    q.position = D3DXVECTOR3(-3, 2, 40);
    q.forwardAxis = D3DXVECTOR3(0.8f, -0.6f, 0);
    q.upAxis = D3DXVECTOR3(0.6f, 0.8f, 0);
  }
};

// Compares every element, and the message names the row and column, for example "element 21".
void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << c;
    }
  }
}

// Views 1 to 5 follow P and views 6 to 9 follow Q. For example, view 2 puts the eye 20 behind P in
// z, (5,6,-13), and view 7 puts it 20 behind Q, (-3,2,20). View 4 adds 10 times the nose's y, 0.6,
// to the height of 16, giving 22.
TEST_F(CameraTest, EachViewsEyeTargetAndUp) {
  const D3DXVECTOR3 pp(5, 6, 7), pf(0, 0.6f, 0.8f), pu(0.6f, 0.64f, -0.48f);
  const D3DXVECTOR3 qp(-3, 2, 40), qf(0.8f, -0.6f, 0), qu(0.6f, 0.8f, 0);
  const D3DXVECTOR3 worldUp(0, 1, 0);
  // Direction from Q to P and back, for the two-craft views.
  D3DXVECTOR3 qToP = pp - qp;
  D3DXVec3Normalize(&qToP, &qToP);
  struct Case {
    int mode;
    D3DXVECTOR3 eye, at, up;
  } cases[] = {
      {1, pp + pf, pp + pf * 10, pu},
      {2, {5, 6, -13}, pp, worldUp},
      {3, {5 - 0, 6 + 10, 7 - 16}, pp, worldUp},
      {4, {5, 6 + 10 + 10 * 0.6f, 7 - 16}, pp, worldUp},
      {5, pp + qToP * 20 + D3DXVECTOR3(0, 5, 0), qp, worldUp},
      {6, qp + qf, qp + qf * 10, qu},
      {7, {-3, 2, 20}, qp, worldUp},
      // Q's nose dips: the eye is barely less than 10 above.
      {8, {-3 - 16, 2 + 10 + 10 * (-0.6f / 100), 40}, qp, worldUp},
      {9, qp - qToP * 20 + D3DXVECTOR3(0, 5, 0), pp, worldUp},
  };
  // vSetupView gets kPlayer1 even for Q's views, so the mode alone decides which craft is watched.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "view " << c.mode);
    CamMode = c.mode;
    vSetupView(kPlayer1);
    EXPECT_TRUE(Near(vecCameraSource, c.eye, 1e-5f)) << Show(vecCameraSource) << Show(c.eye);
    EXPECT_TRUE(Near(vecCameraTarget, c.at, 1e-5f)) << Show(vecCameraTarget) << Show(c.at);
    D3DXMATRIX expected;
    // The expected matrix is rebuilt from the same eye, target and up, and is compared with a
    // looser tolerance than the positions.
    D3DXMatrixLookAtLH(&expected, &c.eye, &c.at, &c.up);
    ExpectMatrixNear(matCameraView, expected, 1e-4f);
  }
}

TEST_F(CameraTest, BillboardIsTheCameraRotationWithoutTranslation) {
  for (int mode = 1; mode <= 9; ++mode) {
    SCOPED_TRACE(mode);
    CamMode = mode;
    vSetupView(kPlayer1);
    D3DXMATRIX product;
    // The billboard's upper 3x3 must undo the view's rotation for every mode.
    D3DXMatrixMultiply(&product, &matBillBoard, &matCameraView);
    // Billboard x view leaves only the view's translation.
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << r << c;
      }
    }
    EXPECT_EQ(matBillBoard._41, 0);
    EXPECT_EQ(matBillBoard._42, 0);
    EXPECT_EQ(matBillBoard._43, 0);
    EXPECT_EQ(matBillBoard._44, 1);
  }
}

TEST_F(CameraTest, DegenerateViewsKeepAnIdentityBillboard) {
  struct Case {
    const char* name;
    int mode;
    D3DXVECTOR3 forward;
    bool coincident;
    D3DXVECTOR3 eyeFromP;
  } cases[] = {
      {"view 5, crafts coincident", 5, {0, 0, 1}, true, {0, 5, 0}},
      {"view 9, crafts coincident", 9, {0, 0, 1}, true, {0, 5, 0}},
      {"view 4, nose straight down", 4, {0, -1, 0}, false, {0, 9.9f, 0}},
      {"view 4, nose straight up", 4, {0, 1, 0}, false, {0, 20, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rerun so that each case starts again from P and Q as set up.
    SetUp();
    ObjectInfo[kPlayer1].forwardAxis = c.forward;
    if (c.coincident) ObjectInfo[kPlayer2].position = ObjectInfo[kPlayer1].position;
    // Filled with a non-identity pattern, so the identity checked below must be written by
    // vSetupView.
    std::memset(static_cast<void*>(&matBillBoard), 0x7F, sizeof(matBillBoard));
    CamMode = c.mode;
    vSetupView(kPlayer1);
    const D3DXVECTOR3 p = ObjectInfo[kPlayer1].position;
    EXPECT_TRUE(Near(vecCameraSource, p + c.eyeFromP, 1e-5f)) << Show(vecCameraSource);
    // The target is exactly P, while the eye lies straight above it, so the view looks along world
    // up.
    EXPECT_TRUE(Near(vecCameraTarget, p, 0));
    // The look direction is parallel to the up vector: the x and y columns collapse.
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(matCameraView.m[r][0], 0) << r;
      EXPECT_EQ(matCameraView.m[r][1], 0) << r;
    }
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(matBillBoard.m[r][k], r == k ? 1.0f : 0.0f) << r << k;
      }
    }
  }
}

// With opponentIndex set to 2, craft 2 is the one watched in view 7, and the eye sits 20 behind it
// in z.
TEST_F(CameraTest, OpponentIndexChoosesTheWatchedCraft) {
  ObjectInfo[kPlayer1].opponentIndex = 2;
  CamMode = 7;
  vSetupView(kPlayer1);
  const D3DXVECTOR3 third = ObjectInfo[2].position;
  EXPECT_TRUE(Near(vecCameraTarget, third, 0));
  EXPECT_TRUE(Near(vecCameraSource, third - D3DXVECTOR3(0, 0, 20), 0));
}

TEST_F(CameraTest, ViewFollowsTheCraftInTheSameFrame) {
  bPlayByCom = 0;
  // The same Frame that reads F3 must also move P and set a view aimed at P's new position.
  Key(VK_F3, true);
  Frame();
  EXPECT_EQ(CamMode, 3);
  const _ObjectInfo& p = ObjectInfo[kPlayer1];
  EXPECT_TRUE(Near(vecCameraTarget, p.position, 0));
  // F3 is released first, so only F2 is down in the second frame.
  Key(VK_F3, false);
  Key(VK_F2, true);
  Frame();
  EXPECT_TRUE(Near(vecCameraSource, p.position - D3DXVECTOR3(0, 0, 20), 1e-5f));
}

// The view reaches the device: a memory-backed device stands in for the program's.
TEST_F(CameraTest, ViewIsSetOnTheDevice) {
  // The window is 64x48 and the device surface is 32x24.
  ztool::MemoryDevice memory;
  ASSERT_EQ(memory.Create({.windowClass = "FlightCameraTest",
                           .windowWidth = 64,
                           .windowHeight = 48,
                           .width = 32,
                           .height = 24}),
            S_OK);
  IDirect3DDevice8* device = memory.device();
  // vSetupView sets the view through this global. It is cleared at the end, because the memory
  // device is destroyed when the test ends.
  pd3dDevice = device;
  for (int mode : {1, 5, 8}) {
    CamMode = mode;
    vSetupView(kPlayer1);
    D3DMATRIX onDevice = {};
    ASSERT_EQ(device->GetTransform(D3DTS_VIEW, &onDevice), S_OK);
    // The device must hold the view matrix bit for bit.
    EXPECT_EQ(std::memcmp(&onDevice, &matCameraView, sizeof(onDevice)), 0) << "view " << mode;
  }
  pd3dDevice = nullptr;
}

}  // namespace

namespace {

// Nine views on F1 to F9; the two cockpit views (1 and 6, each craft's own) are the ones
// the panel is drawn over.
TEST(CameraTable, ViewCountAndCockpits) {
  EXPECT_EQ(CameraViewCount(), 9);
  // The range runs past both ends, so -1, 0, 10 and 11 must also report no cockpit.
  for (int32_t mode = -1; mode <= 11; ++mode)
    EXPECT_EQ(IsCockpitView(mode), mode == 1 || mode == 6) << mode;
}

}  // namespace

// Tests of the device's front through the recording back-end: what reaches the back-end
// after the front's checks, and nothing of what they refuse.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "d3d8_fixture.h"

namespace {

// Runs each test against the recording back-end, whose call log this fixture shares, so a test
// compares the exact calls that got past the device's checks.
class RecordedDeviceTest : public DeviceFixture {
 protected:
  // The profile is set before Create so the device is made with the recording back-end; TearDown
  // destroys the device before resetting the profile, so later tests start from the default.
  void SetUp() override {
    zd3d8::DeviceProfile profile = zd3d8::DefaultProfile();
    profile.backend = zd3d8::BackendKind::Recording;
    profile.callLog = log;
    zd3d8::SetProfile(profile);
    Create(16, 16);
  }
  void TearDown() override {
    Destroy();
    zd3d8::ResetProfile();
  }

  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
};

TEST_F(RecordedDeviceTest, ClearsReachTheBackEndLimitedToTheViewport) {
  D3DVIEWPORT8 vp = {4, 4, 8, 8, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  const D3DRECT rects[] = {{0, 0, 6, 6}, {20, 20, 30, 30}, {10, 10, 16, 16}};
  // Against the viewport spanning 4 to 12 on both axes, the first rect clips to 4..6, the second
  // lies wholly outside and is dropped, and the third clips to 10..12, so the log shows rects=2.
  ASSERT_EQ(device->Clear(3, rects, D3DCLEAR_TARGET, 0xff102030, 1.0f, 0), D3D_OK);
  // With no rects the whole viewport is cleared, logged as a single rect.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
  // Refused clears reach nothing.
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 2.0f, 0), D3DERR_INVALIDCALL);
  // The z of 2.0 above lies outside 0..1, and here a count of one comes with no rectangles;
  // neither call is logged.
  EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  const std::vector<std::string> expected = {
      "Clear rects=2 flags=1 color=ff102030 z=1",
      "Clear rects=1 flags=2 color=00000000 z=0.5",
  };
  EXPECT_EQ(*log, expected);
}

TEST_F(RecordedDeviceTest, DrawsThatPassTheChecksReachTheBackEnd) {
  PlainStates();
  const auto quad = Rect(0, 0, 8, 8, 0.5f, 0xffffffff);
  // The quad reaches the back-end as a list of two triangles over six vertices; the strip below
  // draws one triangle from its first three vertices.
  ASSERT_EQ(DrawTriangles(quad), D3D_OK);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 1, quad.data(), sizeof(TLVertex)), D3D_OK);
  // Refused: points, no primitives, a stride shorter than the format, no stream.
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, quad.data(), sizeof(TLVertex)),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, quad.data(), sizeof(TLVertex)),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, quad.data(), 8), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  const std::vector<std::string> expected = {
      "Draw list primitives=2 vertices=6 fvf=044 textures=0",
      "Draw strip primitives=1 vertices=3 fvf=044 textures=0",
  };
  EXPECT_EQ(*log, expected);
}

TEST_F(RecordedDeviceTest, LocksAndCopiesCallTheStorageHooks) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(
      device->CreateTexture(8, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
      D3D_OK);
  D3DLOCKED_RECT lr;
  // A discarding lock on the dynamic texture is logged as LockLevel with the flags in hex, 2000
  // being D3DLOCK_DISCARD; the read-only lock that follows logs nothing.
  ASSERT_EQ(texture->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
  texture->UnlockRect(0);
  // A read-only lock changes nothing that queued work reads.
  ASSERT_EQ(texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  texture->UnlockRect(0);
  // The back buffer's pixels are finished before a lock hands them out.
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  ASSERT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  back->UnlockRect();
  back->Release();
  // The discarded level's WriteTexture is logged last, after Present, and not at its UnlockRect.
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  texture->Release();
  const std::vector<std::string> expected = {"LockLevel 8x4 flags=2000", "Flush", "Present",
                                             "WriteTexture 8x4"};
  EXPECT_EQ(*log, expected);
}

// An out-of-range BackendKind still lets Direct3DCreate8 succeed, but CreateDevice refuses it with
// D3DERR_NOTAVAILABLE and leaves the out pointer null.
TEST(DeviceBackEnd, AnUnknownBackEndIsRefusedAtCreation) {
  zd3d8::DeviceProfile profile = zd3d8::DefaultProfile();
  profile.backend = zd3d8::BackendKind(99);
  zd3d8::SetProfile(profile);
  zplatform::SelectBackend(zplatform::Backend::Memory);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp = {};
  pp.BackBufferWidth = pp.BackBufferHeight = 8;
  pp.Windowed = TRUE;
  IDirect3DDevice8* device = nullptr;
  EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device, nullptr);
  d3d->Release();
  zd3d8::ResetProfile();
}

}  // namespace

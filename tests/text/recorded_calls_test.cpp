// What the sprite asks of a real device, seen at the device's back-end: one fan of two
// triangles per sprite drawn, with the texture bound, and nothing drawn twice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_config.h"
#include "platform/win32/seam.h"
#include "text/d3dx8core.h"

namespace {

// Installs a profile whose recording back-end writes one line per draw into log, selects the
// in-memory platform, and creates a 64 x 32 windowed device. TearDown releases both objects and
// restores the default profile so later tests are unaffected.
class RecordedSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zd3d8::DeviceProfile profile = zd3d8::DefaultProfile();
    profile.backend = zd3d8::BackendKind::Recording;
    // The profile shares the vector through the shared_ptr, so the test reads the lines the device
    // wrote.
    profile.callLog = log;
    zd3d8::SetProfile(profile);
    zplatform::SelectBackend(zplatform::Backend::Memory);
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 32;
    pp.Windowed = TRUE;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device),
              D3D_OK);
  }
  void TearDown() override {
    if (device) device->Release();
    if (d3d) d3d->Release();
    zd3d8::ResetProfile();
  }

  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
};

// Two draws inside one Begin/End, one opaque and one half-transparent, give exactly two identical
// fan lines. The refused draw after End adds none.
TEST_F(RecordedSpriteTest, EachSpriteIsOneTexturedFan) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
            D3D_OK);
  ID3DXSprite* sprite = nullptr;
  ASSERT_EQ(D3DXCreateSprite(device, &sprite), S_OK);
  const float at[2] = {4.0f, 4.0f};
  // The two floats are read as a D3DXVECTOR2 translation of (4, 4).
  const auto* translation = reinterpret_cast<const D3DXVECTOR2*>(at);
  ASSERT_EQ(sprite->Begin(), S_OK);
  ASSERT_EQ(sprite->Draw(texture, nullptr, nullptr, nullptr, 0.0f, translation, 0xffffffff), S_OK);
  ASSERT_EQ(sprite->Draw(texture, nullptr, nullptr, nullptr, 0.0f, translation, 0x80ffffff), S_OK);
  ASSERT_EQ(sprite->End(), S_OK);
  // A refused source rectangle draws nothing.
  const RECT outside = {0, 0, 17, 16};
  EXPECT_EQ(sprite->Draw(texture, &outside, nullptr, nullptr, 0.0f, translation, 0xffffffff),
            D3DERR_INVALIDCALL);
  const std::vector<std::string> expected = {
      "Draw fan primitives=2 vertices=4 fvf=144 textures=1",
      "Draw fan primitives=2 vertices=4 fvf=144 textures=1",
  };
  EXPECT_EQ(*log, expected);
  sprite->Release();
  texture->Release();
}

}  // namespace

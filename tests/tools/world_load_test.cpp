// The generated world loaded the way the program loads it: every model through the real
// loader and every picture through the library's texture creation, on a device that
// presents into memory, from the run directory. No diagnostic, no missing texture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "memory_device.h"
#include "models/qm.h"
#include "textures/d3dx8tex.h"

namespace {

class WorldLoad : public testing::Test {
 protected:
  void SetUp() override {
    // Materials name their pictures relative to the working directory, as the program does.
    ASSERT_EQ(chdir(ZARVEK_RUN_DIR), 0);
    ASSERT_EQ(memory_.Create({.width = 64, .height = 48, .depth = D3DFMT_D16}), S_OK);
    device_ = memory_.device();
  }

  ztool::MemoryDevice memory_;
  IDirect3DDevice8* device_ = nullptr;
};

// A texture with the full mipmap chain of a picture at least `minSize` on its larger side.
void ExpectMipmapped(IDirect3DTexture8* texture, const std::string& what) {
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK) << what;
  UINT levels = 1;
  for (UINT side = desc.Width > desc.Height ? desc.Width : desc.Height; side > 1; side /= 2)
    ++levels;
  EXPECT_EQ(texture->GetLevelCount(), levels) << what;
}

TEST_F(WorldLoad, EveryModelLoadsWithEveryTexture) {
  for (const char* file :
       {"spacesmall2.QM", "4small.QM", "1small.QM", "hqsmall.QM", "spaceset.QM"}) {
    _QxMesh mesh{};
    char diagnostic[512] = "";
    EXPECT_EQ(hrLoadQM(device_, file, &mesh, diagnostic, sizeof diagnostic), S_OK) << diagnostic;
    EXPECT_STREQ(diagnostic, "") << file;
    EXPECT_NE(mesh.vertexBuffer, nullptr) << file;
    EXPECT_GT(mesh.materialCount, 0) << file;
    for (int i = 0; i < mesh.materialCount; ++i) {
      const std::string what = std::string(file) + " material " + mesh.materials[i].name;
      ASSERT_NE(mesh.materials[i].texture, nullptr) << what;
      ExpectMipmapped(mesh.materials[i].texture, what);
    }
    DeleteQxMesh(&mesh);
  }
}

TEST_F(WorldLoad, OverlayAndSpriteSheetMakeTextures) {
  for (const char* file : {"cockpit.tga", "texture1.tga"}) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device_, file, &texture), D3D_OK) << file;
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    // The alpha channel carries the canopy and the sprite shapes: it must survive.
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8) << file;
    ExpectMipmapped(texture, file);
    texture->Release();
  }
}

}  // namespace

// A triangle whose texels all fail the alpha test draws nothing, and is dropped before it is
// rasterised when the texture's tiles show it. Whatever is dropped, the pixels must be those
// drawn when nothing can be: the same draw with the texel alpha reached through an
// operation that the tiles do not vouch for (adding a zero texture factor).
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "d3d8_fixture.h"

namespace {

struct Case {
  const char* name;
  DWORD filter;   // minification and magnification
  DWORD mip;      // mip filter
  DWORD address;  // both axes
  DWORD func;     // alpha test
};

class RasterAlphaTilesTest : public DeviceFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    Create(200, 150);
    ASSERT_EQ(device->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
      D3DLOCKED_RECT lr;
      ASSERT_EQ(texture->LockRect(level, &lr, nullptr, 0), D3D_OK);
      const int side = 64 >> level;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          // Blocks of 8 x 8 (the tiles) mostly see-through, some with one opaque texel on
          // their edge or corner, and alphas just under and at the reference.
          const int block = (x / 8) * 7 + (y / 8) * 3 + int(level);
          uint32_t alpha = block % 3 == 0 ? 0xff : uint32_t(block % 5) + 4;
          if (block % 4 == 1 && ((x % 8 == 7 && y % 8 == 3) || (x % 8 == 0 && y % 8 == 0)))
            alpha = 0xc0;
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
              (alpha << 24) | uint32_t(x * 4 << 16) | uint32_t(y * 4 << 8) | (level * 50u);
        }
      texture->UnlockRect(level);
    }
  }
  void TearDown() override {
    if (texture) texture->Release();
    Destroy();
  }

  std::vector<uint32_t> Draw(bool alphaThroughAdd) {
    const Case& c = GetParam();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff203040, 1.0f, 0);
    device->BeginScene();
    LookDown(0.5f, 0.5f, 5.0f);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00ffffff);
    device->SetVertexShader(kLitFormat);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP,
                                 alphaThroughAdd ? D3DTOP_ADD : D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, c.filter);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, c.filter);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, c.mip);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.address);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, c.address);
    // Small triangles near and large ones far; coordinates run over the texture several
    // times (and past its edges, where clamped).
    for (int quads : {40, 6}) {
      std::vector<LitVertex> sheet = Sheet(quads, 7.0f, 0.4f);
      for (LitVertex& v : sheet) {
        v.u = v.u * 0.37f - 0.3f;
        v.v = v.v * 0.29f - 0.2f;
      }
      EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(sheet.size() / 3), sheet.data(),
                                        sizeof(LitVertex)),
                D3D_OK);
    }
    device->EndScene();
    return Pixels();
  }

  IDirect3DTexture8* texture = nullptr;
};

TEST_P(RasterAlphaTilesTest, DroppedTrianglesDrewNothing) {
  const std::vector<uint32_t> reference = Draw(true);
  // The sheet shows in places and not in others.
  const std::set<uint32_t> colours(reference.begin(), reference.end());
  EXPECT_GT(colours.size(), 100u);
  EXPECT_GT(std::count_if(reference.begin(), reference.end(),
                          [](uint32_t p) { return (p & 0xffffff) == 0x203040; }),
            1000);
  // The tiles are made once the texture has been drawn unchanged: by the second frame,
  // every draw has them.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(Differing(Draw(false), reference), 0u) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Samplers, RasterAlphaTilesTest,
    ::testing::Values(
        Case{"PointWrap", D3DTEXF_POINT, D3DTEXF_NONE, D3DTADDRESS_WRAP, D3DCMP_GREATEREQUAL},
        Case{"LinearWrap", D3DTEXF_LINEAR, D3DTEXF_NONE, D3DTADDRESS_WRAP, D3DCMP_GREATER},
        Case{"PointClampMips", D3DTEXF_POINT, D3DTEXF_POINT, D3DTADDRESS_CLAMP,
             D3DCMP_GREATEREQUAL},
        Case{"LinearClampMips", D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTADDRESS_CLAMP, D3DCMP_GREATER},
        Case{"LinearWrapMips", D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTADDRESS_WRAP,
             D3DCMP_GREATEREQUAL}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

// Sprites: screen-aligned quads whose texture is mostly see-through. Where the alpha test
// fails along a row, a quad draws nothing, and such runs are left out of its spans, beside
// what a later overlay hides. Whatever is left out, the pixels and depths must be those of
// the same frame drawn when nothing can be: the sprites' texel alpha reached through an
// operation that the texture's alpha tiles do not vouch for (adding a zero texture factor).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "d3d8_fixture.h"

namespace {

struct Case {
  const char* name;
  DWORD srcBlend, destBlend;
  DWORD func;    // alpha test, reference 8
  bool overlay;  // an opaque-framed overlay drawn last, which hides what lies under its frame
};

IDirect3DTexture8* MakeTexture(IDirect3DDevice8* device, int width, int height,
                               uint32_t (*texel)(int x, int y)) {
  IDirect3DTexture8* texture = nullptr;
  if (device->CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                            &texture) != D3D_OK)
    return nullptr;
  D3DLOCKED_RECT lr;
  if (texture->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            texel(x, y);
    texture->UnlockRect(0);
  }
  return texture;
}

// Two sprite cells side by side, 32 x 32 each: a disc, opaque, ringed by alphas at and just
// under the reference, with a few stray passing texels out in the see-through part.
uint32_t SpriteTexel(int x, int y) {
  const int cx = x % 32 - 16, cy = y - 16, d2 = cx * cx + cy * cy;
  const int radius = x < 32 ? 12 : 7;
  uint32_t alpha = 0;
  if (d2 <= radius * radius)
    alpha = 0xff;
  else if (d2 <= (radius + 1) * (radius + 1))
    alpha = (x + y) % 2 ? 8 : 7;
  else if ((x * 5 + y * 3) % 97 == 0)
    alpha = 0x40;
  return (alpha << 24) | uint32_t(x * 4 << 16) | uint32_t(y * 8 << 8) | 0x30u;
}

// A frame opaque at the sides and bottom, see-through elsewhere.
uint32_t OverlayTexel(int x, int y) {
  const bool frame = x < 6 || x >= 34 || y >= 24;
  return (frame ? 0xff000000u : 0u) | uint32_t(x * 6 << 16) | uint32_t(y * 8);
}

class RasterIdleRunsTest : public DeviceFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    Create(240, 180);
    sprites = MakeTexture(device, 64, 32, SpriteTexel);
    overlay = MakeTexture(device, 40, 30, OverlayTexel);
    ASSERT_NE(sprites, nullptr);
    ASSERT_NE(overlay, nullptr);
  }
  void TearDown() override {
    if (sprites) sprites->Release();
    if (overlay) overlay->Release();
    Destroy();
  }

  std::vector<uint32_t> DrawFrame(bool alphaThroughAdd) {
    const Case& c = GetParam();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff203040, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, c.srcBlend);
    device->SetRenderState(D3DRS_DESTBLEND, c.destBlend);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00ffffff);
    device->SetVertexShader(kTLTexFormat);
    device->SetTexture(0, sprites);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP,
                                 alphaThroughAdd ? D3DTOP_ADD : D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    // Large and small, overlapping, at fractional places, partly off the target, one cell
    // or the other, nearer ones later; one mirrored (its u falls along x).
    EXPECT_EQ(DrawScreenQuad(20.3f, 10.6f, 190.7f, 170.2f, 0.5f, 0.0f, 0.5f), D3D_OK);
    EXPECT_EQ(DrawScreenQuad(-40.5f, 60.25f, 100.5f, 150.5f, 0.4f, 0.5f, 1.0f), D3D_OK);
    EXPECT_EQ(DrawScreenQuad(150.0f, -20.0f, 260.0f, 90.0f, 0.3f, 0.0f, 0.5f), D3D_OK);
    EXPECT_EQ(DrawScreenQuad(90.5f, 80.5f, 131.5f, 121.5f, 0.2f, 0.5f, 0.0f), D3D_OK);
    EXPECT_EQ(DrawScreenQuad(60.0f, 100.0f, 75.0f, 115.0f, 0.1f, 0.0f, 0.5f), D3D_OK);
    if (c.overlay) {
      device->SetTexture(0, overlay);
      device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
      device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      EXPECT_EQ(DrawScreenQuad(-0.5f, -0.5f, 239.5f, 179.5f, 0.0f), D3D_OK);
    }
    device->EndScene();
    return PixelsAndDepths(D3DFMT_D16);
  }

  IDirect3DTexture8* sprites = nullptr;
  IDirect3DTexture8* overlay = nullptr;
};

TEST_P(RasterIdleRunsTest, LeftOutRunsDrewNothing) {
  const std::vector<uint32_t> reference = DrawFrame(true);
  // The sprites show, and leave the background between them.
  const size_t pixels = size_t(w) * size_t(h);
  const auto background = std::count_if(reference.begin(), reference.begin() + ptrdiff_t(pixels),
                                        [](uint32_t p) { return (p & 0xffffff) == 0x203040; });
  EXPECT_GT(background, 2000);
  EXPECT_LT(background, ptrdiff_t(pixels) - 4000);
  // The tiles, and with them the idle runs, come once the texture has been drawn unchanged:
  // by the second frame, every draw has them.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(Differing(DrawFrame(false), reference), 0u) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sprites, RasterIdleRunsTest,
    ::testing::Values(
        Case{"Additive", D3DBLEND_ONE, D3DBLEND_ONE, D3DCMP_GREATEREQUAL, false},
        Case{"AdditiveUnderOverlay", D3DBLEND_ONE, D3DBLEND_ONE, D3DCMP_GREATEREQUAL, true},
        Case{"BlendedUnderOverlay", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCMP_GREATER, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

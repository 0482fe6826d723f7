// The software rasteriser shares the vertex work, the set-up of large draws and the bands
// of a frame among its render threads, and with more than one it starts on the bands while
// later draws are still being queued: the pixels must not depend on how many threads there
// are, nor on the order in which they finish their shares.
#include <cmath>
#include <set>
#include <vector>

#include "d3d8_fixture.h"

namespace {

// Everything the threads share, drawn twice (two frames, so storage kept from the first
// is reused), and the back buffer after each frame.
class RasterThreadsTest : public DeviceFixture {
 protected:
  void SetUp() override {}
  void TearDown() override {
    Destroy();
    zd3d8::SetRenderThreads(0);
  }

  std::vector<std::vector<uint32_t>> DrawFrames(int threads) {
    zd3d8::SetRenderThreads(threads);
    Create(200, 150);
    std::vector<std::vector<uint32_t>> frames;
    // The overlay: opaque over the lower third, elsewhere see-through runs between opaque
    // ones, one texel per pixel.
    IDirect3DTexture8* overlay = nullptr;
    EXPECT_EQ(device->CreateTexture(200, 150, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &overlay),
              D3D_OK);
    if (!overlay) return frames;
    D3DLOCKED_RECT lr;
    overlay->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            (y >= 100 || (x + y / 4) % 9 < 2 ? 0xff000000u : 0x10000000u) |
            uint32_t(x * 97 + y * 31) % 0xffffffu;
    overlay->UnlockRect(0);
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    if (!texture) return frames;
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
      D3DLOCKED_RECT lr;
      texture->LockRect(level, &lr, nullptr, 0);
      const int side = 64 >> level;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
              0xff000000u | uint32_t(x * 4 << 16) | uint32_t(y * 4 << 8) | (level * 40u) |
              (((x >> 2) ^ (y >> 2)) & 1 ? 0x00202020u : 0u);
      texture->UnlockRect(level);
    }
    // The second frame starts on the bands the first one's overlay left mostly visible.
    for (int frame = 0; frame < 2; ++frame) {
      DrawFrame(texture, overlay, float(frame) * 0.7f);
      frames.push_back(Pixels());
    }
    texture->Release();
    overlay->Release();
    return frames;
  }

  void DrawFrame(IDirect3DTexture8* texture, IDirect3DTexture8* overlay, float phase) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff203040, 1.0f, 0);
    device->BeginScene();
    D3DMATRIX proj = {};
    const float ys = 1.0f / std::tan(0.6f), xs = ys * 150.0f / 200.0f;
    proj._11 = xs;
    proj._22 = ys;
    proj._33 = 100.0f / 99.9f;
    proj._34 = 1.0f;
    proj._43 = -0.1f * 100.0f / 99.9f;
    D3DMATRIX view = {};
    view._11 = view._44 = 1;
    view._22 = std::cos(0.4f);
    view._23 = std::sin(0.4f);
    view._32 = -std::sin(0.4f);
    view._33 = std::cos(0.4f);
    view._42 = -1.5f;
    view._43 = 6.0f;
    D3DMATRIX world = {};
    world._11 = std::cos(phase);
    world._13 = -std::sin(phase);
    world._22 = 1;
    world._31 = std::sin(phase);
    world._33 = std::cos(phase);
    world._44 = 1;
    device->SetTransform(D3DTS_PROJECTION, &proj);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_WORLD, &world);
    D3DMATERIAL8 mat = {};
    mat.Diffuse = mat.Ambient = {1, 0.9f, 0.8f, 1};
    mat.Emissive = {0.1f, 0.1f, 0.1f, 0};
    MaterialAndLight(mat, {1, 1, 1, 0}, {0.3f, -1, 0.5f});
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetVertexShader(kLitFormat);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    // Minified and magnified triangles sample differently, and take different spans.
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    // A large sheet reaching behind the camera and far past the sides, and a small one.
    const std::vector<LitVertex> sheets[] = {Sheet(48, 60.0f, phase), Sheet(30, 6.0f, phase)};
    for (const auto& s : sheets)
      ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(s.size() / 3), s.data(),
                                        sizeof(LitVertex)),
                D3D_OK);
    // A ribbon as one long strip and a disc as one fan, lit and culled alike.
    std::vector<LitVertex> strip, fan = {{0, 2.5f, 0, 0, 1, 0, 0.5f, 0.5f}};
    for (int i = 0; i <= 400; ++i) {
      const float a = float(i) * 0.05f;
      strip.push_back({std::cos(a) * 3, 0.5f + float(i) * 0.004f, std::sin(a) * 3, std::cos(a), 0,
                       std::sin(a), float(i) / 8.0f, 0});
      strip.push_back({std::cos(a) * 3, 1.0f + float(i) * 0.004f, std::sin(a) * 3, std::cos(a), 0,
                       std::sin(a), float(i) / 8.0f, 1});
    }
    for (int i = 0; i <= 300; ++i) {
      const float a = -float(i) * 6.2831853f / 300.0f;
      fan.push_back({std::cos(a) * 2, 2.5f, std::sin(a) * 2, 0, 1, 0, std::cos(a), std::sin(a)});
    }
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, UINT(strip.size() - 2), strip.data(),
                                      sizeof(LitVertex)),
              D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, UINT(fan.size() - 2), fan.data(),
                                      sizeof(LitVertex)),
              D3D_OK);
    // Texels that queued draws sample change: what was queued is drawn with the old ones.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int x = 0; x < 64; ++x) static_cast<uint32_t*>(lr.pBits)[x] ^= 0x00ff00ffu;
    texture->UnlockRect(0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(sheets[1].size() / 3),
                                      sheets[1].data(), sizeof(LitVertex)),
              D3D_OK);
    // Overlapping see-through triangles without depth: blending over each other, their
    // pixels show the order in which they were queued.
    std::vector<TLVertex> glass;
    for (int i = 0; i < 900; ++i) {
      const float x = float((i * 37) % 190), y = float((i * 53) % 140);
      const D3DCOLOR c = (0x60u << 24) | uint32_t(i * 2654435761u >> 8 & 0xffffffu);
      glass.insert(
          glass.end(),
          {{x, y, 0, 1, c}, {x + 14.5f, y + 3.25f, 0, 1, c}, {x + 4.75f, y + 11, 0, 1, c}});
    }
    PlainStates();
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(DrawTriangles(glass), D3D_OK);
    // Many small triangles in the first band, more than it has room for while the threads
    // are drawing what was queued before them.
    std::vector<TLVertex> crowd;
    for (int i = 0; i < 3000; ++i) {
      const float x = float((i * 29) % 196), y = float((i * 7) % 13);
      const D3DCOLOR c = (0x80u << 24) | uint32_t(i * 40503u & 0xffffffu);
      crowd.insert(crowd.end(),
                   {{x, y, 0, 1, c}, {x + 3.5f, y + 0.5f, 0, 1, c}, {x, y + 2.5f, 0, 1, c}});
    }
    EXPECT_EQ(DrawTriangles(crowd), D3D_OK);
    // A full-size overlay over any depth, which hides what lies under its opaque texels.
    device->SetVertexShader(kTLTexFormat);
    device->SetTexture(0, overlay);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    EXPECT_EQ(DrawScreenQuad(-0.5f, -0.5f, 199.5f, 149.5f, 0.5f), D3D_OK);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->EndScene();
  }
};

TEST_F(RasterThreadsTest, PixelsDoNotDependOnTheNumberOfThreads) {
  const auto one = DrawFrames(1);
  ASSERT_EQ(one.size(), 2u);
  for (const auto& frame : one) {
    // The scene covers the target with many colours, so a lost or misplaced share shows.
    const std::set<uint32_t> colours(frame.begin(), frame.end());
    EXPECT_GT(colours.size(), 1000u);
  }
  EXPECT_NE(one[0], one[1]);
  for (int threads : {2, 3, 4, 8}) {
    SCOPED_TRACE(threads);
    const auto many = DrawFrames(threads);
    ASSERT_EQ(many.size(), one.size());
    for (size_t f = 0; f < one.size(); ++f) {
      size_t differ = 0;
      for (size_t i = 0; i < one[f].size(); ++i) differ += one[f][i] != many[f][i];
      EXPECT_EQ(differ, 0u) << "frame " << f;
    }
  }
}

}  // namespace

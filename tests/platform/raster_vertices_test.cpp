// A draw from a vertex buffer reuses what was worked out from the buffer's bytes (which of
// its vertices repeat earlier ones) for as long as the buffer is not locked again. Whatever
// is kept, the pixels must be those of the same vertices drawn from memory: after the
// buffer is rewritten, while it is still locked, and where vertices share a position but
// not their other values.
#include <algorithm>
#include <cmath>
#include <vector>

#include "d3d8_fixture.h"

namespace {

// The same corners, but every stored copy of a corner with texture coordinates of its own:
// no two vertices are alike, though many share a position.
std::vector<LitVertex> Unshared(std::vector<LitVertex> v) {
  for (size_t i = 0; i < v.size(); ++i) v[i].u += float(i % 7) * 0.37f;
  return v;
}

class RasterVerticesTest : public DeviceFixture {
 protected:
  void SetUp() override {
    // Two threads: large draws are set up in shares, small ones on the calling thread.
    zd3d8::SetRenderThreads(2);
    Create(160, 120);
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            0xff000000u | uint32_t(x * 8 << 16) | uint32_t(y * 8 << 8) | uint32_t((x ^ y) * 8);
    texture->UnlockRect(0);
  }
  void TearDown() override {
    if (buffer) buffer->Release();
    if (texture) texture->Release();
    Destroy();
    zd3d8::SetRenderThreads(0);
  }

  void Begin() {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff102030, 1.0f, 0);
    device->BeginScene();
    LookDown(0.6f, 0.0f, 7.0f);
    D3DMATERIAL8 mat = {};
    mat.Diffuse = mat.Ambient = {1, 0.9f, 0.8f, 1};
    MaterialAndLight(mat, {1, 1, 1, 0}, {0.3f, -1, 0.5f});
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(kLitFormat);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  }

  std::vector<uint32_t> End() {
    device->EndScene();
    return Pixels();
  }

  // The sheet drawn from memory: what a draw of the same vertices from the buffer must give.
  std::vector<uint32_t> FromMemory(const std::vector<LitVertex>& v) {
    Begin();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(v.size() / 3), v.data(),
                                      sizeof(LitVertex)),
              D3D_OK);
    return End();
  }

  void MakeBuffer(size_t vertices) {
    ASSERT_EQ(device->CreateVertexBuffer(UINT(vertices * sizeof(LitVertex)), 0, kLitFormat,
                                         D3DPOOL_MANAGED, &buffer),
              D3D_OK);
  }

  void Fill(const std::vector<LitVertex>& v) {
    BYTE* bytes = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &bytes, 0), D3D_OK);
    std::memcpy(bytes, v.data(), v.size() * sizeof(LitVertex));
    buffer->Unlock();
  }

  void DrawBuffer(size_t vertices) {
    device->SetStreamSource(0, buffer, sizeof(LitVertex));
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertices / 3)), D3D_OK);
  }

  IDirect3DTexture8* texture = nullptr;
  IDirect3DVertexBuffer8* buffer = nullptr;
};

TEST_F(RasterVerticesTest, DrawsFromABufferMatchDrawsFromMemoryAsItChanges) {
  // 1,800 triangles are set up in shares; 98 on the calling thread alone.
  for (int quads : {30, 7}) {
    SCOPED_TRACE(quads);
    const std::vector<LitVertex> shared = Sheet(quads, 8.0f, 0.0f), unshared = Unshared(shared);
    MakeBuffer(shared.size());
    const size_t n = shared.size();

    Fill(shared);
    const std::vector<uint32_t> wantShared = FromMemory(shared);
    for (int again = 0; again < 2; ++again) {
      Begin();
      DrawBuffer(n);
      EXPECT_EQ(End(), wantShared) << "draw " << again;
    }
    // Rewritten: the repeats of the old bytes no longer hold.
    Fill(unshared);
    const std::vector<uint32_t> wantUnshared = FromMemory(unshared);
    EXPECT_NE(wantUnshared, wantShared);
    Begin();
    DrawBuffer(n);
    EXPECT_EQ(End(), wantUnshared);
    // Drawn while locked, between writes: each draw sees the bytes as they are then.
    BYTE* bytes = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &bytes, 0), D3D_OK);
    std::memcpy(bytes, shared.data(), n * sizeof(LitVertex));
    Begin();
    DrawBuffer(n);
    EXPECT_EQ(End(), wantShared);
    std::memcpy(bytes, unshared.data(), n * sizeof(LitVertex));
    Begin();
    DrawBuffer(n);
    EXPECT_EQ(End(), wantUnshared);
    buffer->Unlock();
    buffer->Release();
    buffer = nullptr;
  }
}

// A draw from a buffer whose vertices all lie outside one clip plane is dropped before its
// vertices are worked out. Meshes wholly outside, crossing and just inside the near and far
// planes and the sides must give the pixels and depths of the same draws from memory, which
// are never dropped whole.
TEST_F(RasterVerticesTest, DrawsAroundTheClipVolumeMatchDrawsFromMemory) {
  // A wavy floor 2 across and 2 deep, and a needle 2 long pointing away from the camera,
  // whose far end alone crosses the near plane when its middle is at depth -0.8.
  std::vector<LitVertex> needle;
  for (float z : {-1.0f, 1.0f})
    needle.insert(needle.end(), {{-0.02f, -0.02f, -z, 0, 1, 0, 0, 0},
                                 {0.02f, -0.02f, -z, 0, 1, 0, 1, 0},
                                 {0.0f, 0.02f, z, 0, 1, 0, 0.5f, 1}});
  int shown = 0;
  for (const std::vector<LitVertex>& mesh : {Sheet(3, 2.0f, 0.3f), needle}) {
    MakeBuffer(mesh.size());
    Fill(mesh);
    // The camera at the origin looks along z (near 0.1, far 100).
    auto frame = [&](const D3DMATRIX& world, bool fromBuffer) {
      Begin();
      D3DMATRIX view = {};
      view._11 = view._22 = view._33 = view._44 = 1.0f;
      device->SetTransform(D3DTS_VIEW, &view);
      device->SetTransform(D3DTS_WORLD, &world);
      device->SetStreamSource(0, buffer, sizeof(LitVertex));
      const UINT triangles = UINT(mesh.size() / 3);
      if (fromBuffer)
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles), D3D_OK);
      else
        EXPECT_EQ(
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, mesh.data(), sizeof(LitVertex)),
            D3D_OK);
      device->EndScene();
      return PixelsAndDepths(D3DFMT_D16);
    };
    for (float z :
         {-20.0f, -1.2f, -0.8f, -0.6f, 0.0f, 1.5f, 40.0f, 92.0f, 99.0f, 105.0f, 108.0f, 300.0f})
      for (float x : {0.0f, 1.05f * z + 1.0f, -30.0f * z - 3.0f}) {
        SCOPED_TRACE(testing::Message() << "x " << x << ", z " << z);
        // Larger far away, so that it still covers pixels.
        const float scale = std::max(1.0f, std::fabs(z) / 10.0f);
        D3DMATRIX world = {};
        world._11 = world._22 = world._33 = scale;
        world._44 = 1.0f;
        world._41 = x;
        world._43 = z;
        const std::vector<uint32_t> want = frame(world, false);
        shown += std::any_of(want.begin(), want.begin() + w * h,
                             [](uint32_t p) { return (p & 0xffffff) != 0x102030; });
        for (int again = 0; again < 2; ++again) EXPECT_EQ(frame(world, true), want);
      }
    buffer->Release();
    buffer = nullptr;
  }
  // Some places show the meshes, others nothing.
  EXPECT_GE(shown, 14);
  EXPECT_LT(shown, 40);
}

}  // namespace

// Tests of the sprite: its two vertex layouts, source rectangles, transformation, the
// alpha switch, and Begin/End.
#include <gtest/gtest.h>

#include <cmath>

#include "fake_device.h"
#include "mathlib/d3dx8math.h"
#include "text/d3dx8core.h"

namespace {

using texttest::FakeDevice;

// Make creates the sprite plus two 64 x 16 managed textures, one with an alpha channel and one
// without. TearDown checks that the sprite's last release returns 0 and that the device's count is
// back to 1.
class SpriteTest : public ::testing::Test {
 protected:
  void Make() {
    ASSERT_EQ(D3DXCreateSprite(&device, &sprite), S_OK);
    device.CreateTexture(64, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &alphaTexture);
    device.CreateTexture(64, 16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &opaqueTexture);
  }
  void TearDown() override {
    if (sprite) {
      EXPECT_EQ(sprite->Release(), 0u);
    }
    if (alphaTexture) alphaTexture->Release();
    if (opaqueTexture) opaqueTexture->Release();
    EXPECT_EQ(device.refs, 1);
  }
  // Wraps Draw with no rotation centre and a translation of (x, y), passed as a D3DXVECTOR2 built
  // from two floats.
  HRESULT DrawAt(IDirect3DTexture8* t, const RECT* source, float x, float y, D3DCOLOR colour,
                 const D3DXVECTOR2* scaling = nullptr, float rotation = 0.0f) {
    const float translation[2] = {x, y};
    return sprite->Draw(t, source, reinterpret_cast<const D3DXVECTOR2*>(scaling), nullptr, rotation,
                        reinterpret_cast<const D3DXVECTOR2*>(translation), colour);
  }

  FakeDevice device;
  ID3DXSprite* sprite = nullptr;
  IDirect3DTexture8* alphaTexture = nullptr;
  IDirect3DTexture8* opaqueTexture = nullptr;
};

// A source rectangle is accepted only if 0 <= left <= right <= 64 and 0 <= top <= bottom <= 16. An
// empty rectangle at the far corner (64, 16) still passes. A null texture and a null DrawTransform
// texture are refused.
TEST_F(SpriteTest, SourceRectanglesOutsideTheTextureAreRefused) {
  Make();
  struct Case {
    RECT source;
    HRESULT result;
  };
  const Case cases[] = {
      {{0, 0, 64, 16}, S_OK},
      {{64, 16, 64, 16}, S_OK},
      {{-1, 0, 10, 10}, D3DERR_INVALIDCALL},
      {{5, 0, 4, 10}, D3DERR_INVALIDCALL},
      {{0, 0, 65, 16}, D3DERR_INVALIDCALL},
      {{0, -1, 10, 10}, D3DERR_INVALIDCALL},
      {{0, 5, 10, 4}, D3DERR_INVALIDCALL},
      {{0, 0, 64, 17}, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DrawAt(alphaTexture, &c.source, 0, 0, 0xFFFFFFFF), c.result)
        << c.source.left << "," << c.source.top << "," << c.source.right << "," << c.source.bottom;
  EXPECT_EQ(DrawAt(nullptr, nullptr, 0, 0, 0xFFFFFFFF), D3DERR_INVALIDCALL);
  EXPECT_EQ(sprite->DrawTransform(nullptr, nullptr, nullptr, 0xFFFFFFFF), D3DERR_INVALIDCALL);
}

// The 32 x 8 source at (16, 4) is divided by the 64 x 16 texture: u runs 16/64 = 0.25 to 48/64 =
// 0.75 and v runs 4/16 = 0.25 to 12/16 = 0.75. The corners span 100..132 by 50..58. The 24-byte
// stride is six floats: x, y, z, colour, u, v.
TEST_F(SpriteTest, UntransformedQuadWithTextureCoordinatesOfTheSource) {
  Make();
  const RECT source{16, 4, 48, 12};
  ASSERT_EQ(DrawAt(alphaTexture, &source, 100, 50, 0xFF336699), S_OK);
  ASSERT_EQ(device.draws.size(), 1u);
  const texttest::Draw& d = device.draws[0];
  EXPECT_EQ(d.stride, 24u);
  EXPECT_EQ(d.shader, 0x142u);
  // Corners (0,0), (0,h), (w,h), (w,0), moved by the translation; then u, v.
  const float expected[4][4] = {{100, 50, 0.25f, 0.25f},
                                {100, 58, 0.25f, 0.75f},
                                {132, 58, 0.75f, 0.75f},
                                {132, 50, 0.75f, 0.25f}};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(d.vertices[v * 6 + 0], expected[v][0]) << v;
    EXPECT_EQ(d.vertices[v * 6 + 1], expected[v][1]) << v;
    EXPECT_EQ(d.vertices[v * 6 + 2], 0.0f) << v;
    EXPECT_EQ(d.Colour(v), 0xFF336699u) << v;
    EXPECT_EQ(d.vertices[v * 6 + 4], expected[v][2]) << v;
    EXPECT_EQ(d.vertices[v * 6 + 5], expected[v][3]) << v;
  }
}

// When the caps allow clipping of transformed vertices, or the device is pure, the sprite uses
// 28-byte vertices (x, y, z, rhw, colour, u, v) in screen pixels. X(0) = 10 - 0.5 = 9.5 and Y(2) =
// 20 + 16 - 0.5 = 35.5. A fresh sprite is created after each change to caps and behavior.
TEST_F(SpriteTest, PretransformedLayoutWhereTheDeviceClipsTransformedVertices) {
  struct Case {
    const char* name;
    DWORD miscCaps;
    DWORD behavior;
  };
  const Case cases[] = {
      {"clips transformed vertices", D3DPMISCCAPS_CLIPTLVERTS, 0},
      {"pure device", 0, D3DCREATE_PUREDEVICE},
  };
  for (const Case& c : cases) {
    device.caps.PrimitiveMiscCaps = c.miscCaps;
    device.behavior = c.behavior;
    device.draws.clear();
    if (sprite) sprite->Release();
    ASSERT_EQ(D3DXCreateSprite(&device, &sprite), S_OK);
    if (!alphaTexture)
      device.CreateTexture(64, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &alphaTexture);
    ASSERT_EQ(DrawAt(alphaTexture, nullptr, 10, 20, 0xFFFFFFFF), S_OK) << c.name;
    // at(0) throws if no draw was recorded, instead of reading past the end.
    const texttest::Draw& d = device.draws.at(0);
    EXPECT_EQ(d.stride, 28u) << c.name;
    EXPECT_EQ(d.shader, 0x144u) << c.name;
    EXPECT_EQ(d.X(0), 9.5f) << c.name << ": half a pixel to line texels up with pixels";
    EXPECT_EQ(d.Y(2), 35.5f) << c.name;
    EXPECT_EQ(d.vertices[3], 1.0f) << c.name << ": rhw";
    // Without a matrix the corners are taken as they are.
    device.draws.clear();
    ASSERT_EQ(sprite->DrawTransform(alphaTexture, nullptr, nullptr, 0xFFFFFFFF), S_OK);
    EXPECT_EQ(device.draws.at(0).X(0), 0.0f) << c.name;
  }
}

// Untransformed sprites go through a world matrix from pixels to clip space, with the
// half-pixel offset; a viewport side of 0 counts as 1, never a division by zero.
TEST_F(SpriteTest, WorldMatrixFollowsTheViewport) {
  // The viewport origin (7, 9) does not enter the matrix. For 640 x 480, m00 = 2/640 and m30 = -1
  // - 1/640. For a height of 200, m11 = -2/200 = -0.01 and m31 = 1 + 1/200 = 1.005. A zero side
  // counts as 1, which gives 2 and -2.
  Make();
  struct Case {
    DWORD width, height;
    float m00, m11, m30, m31;
  };
  const Case cases[] = {
      {640, 480, 2.0f / 640, -2.0f / 480, -1.0f / 640 - 1, 1.0f / 480 + 1},
      {0, 0, 2, -2, -2, 2},
      {0, 200, 2, -0.01f, -2, 1.005f},
      {100, 0, 0.02f, -2, -1.01f, 2},
  };
  for (const Case& c : cases) {
    device.viewport = D3DVIEWPORT8{7, 9, c.width, c.height, 0.0f, 1.0f};
    // Cleared before each draw so a matrix left over from the previous case cannot pass.
    device.world = D3DMATRIX{};
    ASSERT_EQ(DrawAt(alphaTexture, nullptr, 0, 0, 0xFFFFFFFF), S_OK);
    const D3DMATRIX& w = device.world;
    EXPECT_FLOAT_EQ(w.m[0][0], c.m00) << c.width << " x " << c.height;
    EXPECT_FLOAT_EQ(w.m[1][1], c.m11) << c.width << " x " << c.height;
    EXPECT_FLOAT_EQ(w.m[3][0], c.m30) << c.width << " x " << c.height;
    EXPECT_FLOAT_EQ(w.m[3][1], c.m31) << c.width << " x " << c.height;
    EXPECT_EQ(w.m[3][3], 1.0f);
    EXPECT_EQ(w.m[2][2], 0.0f);
  }
}

// Scaling (2, 3) sends the corner (64, 16) to (128, 48), and the translation then adds (5, 7).
// Under a quarter turn the corner (64, 0) lands near (0, -64); the tolerance covers the rotation's
// float rounding.
TEST_F(SpriteTest, ScalingAndRotation) {
  Make();
  const D3DXVECTOR2 scaling(2.0f, 3.0f);
  ASSERT_EQ(DrawAt(alphaTexture, nullptr, 5, 7, 0xFFFFFFFF, &scaling), S_OK);
  EXPECT_EQ(device.draws[0].X(2), 5 + 128.0f);
  EXPECT_EQ(device.draws[0].Y(2), 7 + 48.0f);
  // A quarter turn: the corner (w, 0) goes to (0, -w).
  device.draws.clear();
  ASSERT_EQ(DrawAt(alphaTexture, nullptr, 0, 0, 0xFFFFFFFF, nullptr, 1.5707964f), S_OK);
  EXPECT_NEAR(device.draws[0].X(3), 0.0f, 1e-4);
  EXPECT_NEAR(device.draws[0].Y(3), -64.0f, 1e-4);
}

// Blending is off only for an opaque format drawn with an opaque colour. A fully transparent
// colour on an alpha texture still turns it on.
TEST_F(SpriteTest, AlphaIsOnForTranslucentColoursAndTexturesWithAlpha) {
  Make();
  struct Case {
    bool alphaFormat;
    D3DCOLOR colour;
    DWORD alpha;
  };
  const Case cases[] = {
      {false, 0xFFFFFFFF, 0}, {false, 0x80FFFFFF, 1}, {true, 0xFFFFFFFF, 1}, {true, 0x00FFFFFF, 1}};
  for (const Case& c : cases) {
    device.draws.clear();
    ASSERT_EQ(DrawAt(c.alphaFormat ? alphaTexture : opaqueTexture, nullptr, 0, 0, c.colour), S_OK);
    EXPECT_EQ(device.draws.at(0).alphaBlend, c.alpha) << c.alphaFormat << " " << c.colour;
  }
}

// End without Begin and a second Begin both fail. The count of two recordings is checked first.
// After OnLostDevice deletes the blocks, two more recordings have happened by the time the next
// draw succeeds, bringing the total to 4.
TEST_F(SpriteTest, BeginAndEndPair) {
  Make();
  EXPECT_EQ(sprite->End(), E_FAIL);
  EXPECT_EQ(sprite->Begin(), S_OK);
  EXPECT_EQ(sprite->Begin(), E_FAIL);
  EXPECT_EQ(DrawAt(alphaTexture, nullptr, 0, 0, 0xFFFFFFFF), S_OK);
  EXPECT_EQ(sprite->End(), S_OK);
  EXPECT_EQ(sprite->End(), E_FAIL);
  EXPECT_EQ(device.begins, 2);
  EXPECT_EQ(sprite->OnLostDevice(), S_OK);
  EXPECT_TRUE(device.blocks.empty());
  EXPECT_EQ(sprite->OnResetDevice(), S_OK);
  EXPECT_EQ(DrawAt(alphaTexture, nullptr, 0, 0, 0xFFFFFFFF), S_OK);
  EXPECT_EQ(device.begins, 4) << "recorded again after the loss";
}

}  // namespace

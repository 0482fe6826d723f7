// Exact pixels from the software rasteriser on small render targets: the fill rule, depth,
// culling, strips, alpha test, blending, lighting, near-plane clipping and sampling.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d8_fixture.h"

namespace {

using RasterTest = DeviceFixture;

int CountPixels(const std::vector<uint32_t>& px, uint32_t value) {
  int n = 0;
  for (uint32_t p : px) n += p == value;
  return n;
}

// ---- Fill rule ----------------------------------------------------------------------------

struct QuadCase {
  const char* name;
  float x[4], y[4];  // corners in order around the quad
};

// Two triangles sharing a diagonal, blended additively: a pixel touched twice would show
// twice the colour, a gap would show none.
TEST_F(RasterTest, SharedEdgeIsDrawnOnce) {
  const QuadCase cases[] = {
      {"axis aligned", {2, 12, 12, 2}, {2, 2, 12, 12}},
      // Corners on the 1/16 pixel grid that vertices are snapped to.
      {"fractional corners", {1.3125f, 13.6875f, 14.1875f, 0.625f}, {2.25f, 1.5f, 13.75f, 12.125f}},
      {"diamond", {8, 15, 8, 1}, {1, 8, 15, 8}},
      {"thin sliver", {0.5f, 15.5f, 15.5f, 0.5f}, {7.0f, 7.375f, 8.125f, 7.875f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTo(0);
    PlainStates();
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    const D3DCOLOR k = 0xff404040;
    std::vector<TLVertex> v = {{c.x[0], c.y[0], 0, 1, k}, {c.x[1], c.y[1], 0, 1, k},
                               {c.x[2], c.y[2], 0, 1, k}, {c.x[0], c.y[0], 0, 1, k},
                               {c.x[2], c.y[2], 0, 1, k}, {c.x[3], c.y[3], 0, 1, k}};
    ASSERT_EQ(DrawTriangles(v), D3D_OK);
    auto px = Pixels();
    EXPECT_EQ(CountPixels(px, 0x808080), 0) << "pixels drawn twice";
    // Pixel centres inside the quad (by an exact point-in-polygon test) are all drawn once.
    int inside = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool in = true;
        for (int i = 0; i < 4; ++i) {
          int j = (i + 1) % 4;
          double cross = (c.x[j] - c.x[i]) * (y - c.y[i]) - (c.y[j] - c.y[i]) * (x - c.x[i]);
          in &= cross > 1e-6;
        }
        if (in) {
          ++inside;
          EXPECT_EQ(px[y * w + x], 0x404040u) << "gap at " << x << "," << y;
        }
      }
    EXPECT_GT(inside, 0);
  }
}

TEST_F(RasterTest, TopLeftRuleOnPixelCentres) {
  // A rectangle whose edges lie exactly on pixel centres covers its top and left rows of
  // centres but not its bottom and right ones.
  ClearTo(0);
  PlainStates();
  ASSERT_EQ(DrawTriangles(Rect(2, 3, 6, 8, 0.5f, 0xffffffff)), D3D_OK);
  auto px = Pixels();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool in = x >= 2 && x < 6 && y >= 3 && y < 8;
      EXPECT_EQ(px[y * w + x], in ? 0xffffffu : 0u) << x << "," << y;
    }
}

// ---- Depth ----------------------------------------------------------------------------------

TEST_F(RasterTest, DepthOrderDoesNotDependOnDrawOrder) {
  for (bool nearFirst : {false, true}) {
    SCOPED_TRACE(nearFirst ? "near first" : "far first");
    ClearTo(0);
    PlainStates();
    auto nearRect = Rect(0, 0, 16, 16, 0.25f, 0xff00ff00);
    auto farRect = Rect(0, 0, 16, 16, 0.75f, 0xffff0000);
    DrawTriangles(nearFirst ? nearRect : farRect);
    DrawTriangles(nearFirst ? farRect : nearRect);
    EXPECT_EQ(Pixel(8, 8), 0x00ff00u);
  }
}

TEST_F(RasterTest, DepthFunctionsAndWrites) {
  struct Case {
    DWORD func;
    float z;      // of the second rectangle; the first is at 0.5
    DWORD write;  // D3DRS_ZWRITEENABLE of the second
    bool drawn;   // the second rectangle shows
  };
  const Case cases[] = {
      {D3DCMP_LESSEQUAL, 0.5f, TRUE, true},   {D3DCMP_LESS, 0.5f, TRUE, false},
      {D3DCMP_GREATER, 0.75f, TRUE, true},    {D3DCMP_GREATER, 0.25f, TRUE, false},
      {D3DCMP_EQUAL, 0.5f, TRUE, true},       {D3DCMP_NOTEQUAL, 0.5f, TRUE, false},
      {D3DCMP_NEVER, 0.0f, TRUE, false},      {D3DCMP_ALWAYS, 0.9f, TRUE, true},
      {D3DCMP_GREATEREQUAL, 0.5f, TRUE, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "func " << c.func << " z " << c.z);
    ClearTo(0);
    PlainStates();
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    DrawTriangles(Rect(0, 0, 16, 16, 0.5f, 0xff0000ff));
    device->SetRenderState(D3DRS_ZFUNC, c.func);
    DrawTriangles(Rect(0, 0, 16, 16, c.z, 0xffff0000));
    EXPECT_EQ(Pixel(5, 5), c.drawn ? 0xff0000u : 0x0000ffu);
  }
  // Without depth writes a later nearer test still compares against the first surface.
  ClearTo(0);
  PlainStates();
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  DrawTriangles(Rect(0, 0, 16, 16, 0.2f, 0xff0000ff));
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  DrawTriangles(Rect(0, 0, 16, 16, 0.6f, 0xffff0000));
  EXPECT_EQ(Pixel(5, 5), 0xff0000u);
  // With depth testing off, nothing is tested or written.
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  DrawTriangles(Rect(0, 0, 16, 16, 0.9f, 0xff00ff00));
  EXPECT_EQ(Pixel(5, 5), 0x00ff00u);
}

// ---- Culling and winding ----------------------------------------------------------------

TEST_F(RasterTest, CullModes) {
  struct Case {
    DWORD mode;
    bool clockwiseDrawn, counterClockwiseDrawn;
  };
  const Case cases[] = {
      {D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
  // On screen, with y down: (1,1) -> (14,1) -> (1,14) turns clockwise.
  std::vector<TLVertex> cw = {
      {1, 1, 0, 1, 0xffffffff}, {14, 1, 0, 1, 0xffffffff}, {1, 14, 0, 1, 0xffffffff}};
  std::vector<TLVertex> ccw = {cw[0], cw[2], cw[1]};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cull " << c.mode);
    for (bool clockwise : {true, false}) {
      ClearTo(0);
      PlainStates();
      device->SetRenderState(D3DRS_CULLMODE, c.mode);
      DrawTriangles(clockwise ? cw : ccw);
      bool drawn = Pixel(3, 3) == 0xffffffu;
      EXPECT_EQ(drawn, clockwise ? c.clockwiseDrawn : c.counterClockwiseDrawn);
    }
  }
}

TEST_F(RasterTest, DefaultCullingIsCounterClockwise) {
  DWORD cull = 0;
  device->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
}

TEST_F(RasterTest, StripAndFanKeepOneWinding) {
  // A strip of two triangles, both clockwise by the strip rule, under counter-clockwise
  // culling: both halves are drawn. The same quad as a fan, likewise.
  const D3DCOLOR k = 0xffffffff;
  TLVertex strip[4] = {{2, 2, 0, 1, k}, {14, 2, 0, 1, k}, {2, 14, 0, 1, k}, {14, 14, 0, 1, k}};
  TLVertex fan[4] = {{2, 2, 0, 1, k}, {14, 2, 0, 1, k}, {14, 14, 0, 1, k}, {2, 14, 0, 1, k}};
  struct Case {
    D3DPRIMITIVETYPE type;
    const TLVertex* v;
  };
  for (const Case& c : {Case{D3DPT_TRIANGLESTRIP, strip}, Case{D3DPT_TRIANGLEFAN, fan}}) {
    ClearTo(0);
    PlainStates();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    ASSERT_EQ(device->DrawPrimitiveUP(c.type, 2, c.v, sizeof(TLVertex)), D3D_OK);
    EXPECT_EQ(Pixel(4, 11), 0xffffffu) << "lower-left half";
    EXPECT_EQ(Pixel(11, 4), 0xffffffu) << "upper-right half";
    EXPECT_EQ(CountPixels(Pixels(), 0xffffff), 12 * 12);
  }
}

// ---- Alpha test and blending ---------------------------------------------------------------

TEST_F(RasterTest, AlphaTestAtTheReference) {
  struct Case {
    DWORD func;
    BYTE alpha;
    bool passes;
  };
  const DWORD ref = 8;
  const Case cases[] = {
      {D3DCMP_GREATEREQUAL, 8, true}, {D3DCMP_GREATEREQUAL, 7, false}, {D3DCMP_GREATER, 8, false},
      {D3DCMP_GREATER, 9, true},      {D3DCMP_LESS, 8, false},         {D3DCMP_LESSEQUAL, 8, true},
      {D3DCMP_EQUAL, 8, true},        {D3DCMP_NOTEQUAL, 8, false},     {D3DCMP_NEVER, 255, false},
      {D3DCMP_ALWAYS, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "func " << c.func << " alpha " << int(c.alpha));
    ClearTo(0);
    PlainStates();
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, ref);
    device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    DrawTriangles(Rect(0, 0, 16, 16, 0.5f, D3DCOLOR_ARGB(c.alpha, 0, 0, 255)));
    EXPECT_EQ(Pixel(8, 8), c.passes ? 0x0000ffu : 0u);
  }
}

TEST_F(RasterTest, AlphaTestFailureWritesNoDepth) {
  ClearTo(0);
  PlainStates();
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHAREF, 8);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  DrawTriangles(Rect(0, 0, 16, 16, 0.1f, D3DCOLOR_ARGB(0, 255, 0, 0)));
  DrawTriangles(Rect(0, 0, 16, 16, 0.5f, D3DCOLOR_ARGB(255, 0, 255, 0)));
  EXPECT_EQ(Pixel(8, 8), 0x00ff00u);
}

TEST_F(RasterTest, BlendFactorArithmetic) {
  // Source colour (r 200, g 100, b 50, a 128) over destination (r 100, g 60, b 20): each
  // channel is (s * sf + d * df) / 255 rounded to nearest, clamped to 255.
  struct Case {
    const char* name;
    DWORD src, dest;
    uint32_t expected;
  };
  const Case cases[] = {
      {"zero/one", D3DBLEND_ZERO, D3DBLEND_ONE, 0x643c14},
      {"one/zero", D3DBLEND_ONE, D3DBLEND_ZERO, 0xc86432},
      {"one/one", D3DBLEND_ONE, D3DBLEND_ONE, 0xffa046},
      // r: (200*128 + 100*127) / 255 = 150.2; g: (100*128 + 60*127) / 255 = 80.1; b: 35.1
      {"srcalpha/invsrcalpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x965023},
      // r: (200*200 + 100*55) / 255 = 178.4; g: (100*100 + 60*155) / 255 = 75.7; b: 25.9
      {"srccolor/invsrccolor", D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, 0xb24c1a},
      // The target has no alpha: destination alpha reads as 1.
      {"destalpha/zero", D3DBLEND_DESTALPHA, D3DBLEND_ZERO, 0xc86432},
      // r: 200*128/255 + 100 = 200.4; g: 50.2 + 60 = 110.2; b: 25.1 + 20 = 45.1
      {"srcalpha/one", D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xc86e2d},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTo(D3DCOLOR_XRGB(100, 60, 20));
    PlainStates();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, c.src);
    device->SetRenderState(D3DRS_DESTBLEND, c.dest);
    DrawTriangles(Rect(0, 0, 16, 16, 0.5f, D3DCOLOR_ARGB(128, 200, 100, 50)));
    EXPECT_EQ(Pixel(8, 8), c.expected) << std::hex << Pixel(8, 8);
  }
}

// ---- Transform, lighting, clipping ------------------------------------------------------------

struct LitVertex {  // D3DFVF_XYZ | D3DFVF_NORMAL
  float x, y, z, nx, ny, nz;
};

void Perspective(D3DMATRIX& m, float fovY, float aspect, float zn, float zf) {
  std::memset(&m, 0, sizeof m);
  float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
  m._11 = xs;
  m._22 = ys;
  m._33 = zf / (zf - zn);
  m._34 = 1.0f;
  m._43 = -zn * zf / (zf - zn);
}

TEST_F(RasterTest, LitColourFromLightAndMaterial) {
  // A quad facing -z toward a camera at the origin, lit by a directional light along
  // (0, 0, 1) at 60 degrees (cosine 0.5) or head-on: colour = emissive + ambient * global
  // ambient + diffuse * light * cos.
  struct Case {
    const char* name;
    D3DVECTOR direction;
    bool normals;
    uint32_t expected;
  };
  const float s = std::sqrt(3.0f) / 2.0f;
  const Case cases[] = {
      // r: 0.1 + 0.2*0.5 + 0.8*1*1 = 1.0; g: 0 + 0.5*0.5 + 0.5*0.5 = 0.5; b: 0.2 + 0 + 0
      {"head-on", {0, 0, 1}, true, 0xff80 << 8 | 0x33},
      // r: 0.1 + 0.1 + 0.8*0.5 = 0.6; g: 0.25 + 0.125 = 0.375; b 0.2
      {"sixty degrees", {s, 0, 0.5f}, true, 0x996033},
      // Without normals: no diffuse light, only emissive and ambient.
      {"no normal", {0, 0, 1}, false, 0x334033},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTo(0);
    D3DMATRIX proj;
    Perspective(proj, 1.5707964f, 1.0f, 1.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &proj);
    D3DMATERIAL8 mat = {};
    mat.Diffuse = {0.8f, 0.5f, 0.0f, 1.0f};
    mat.Ambient = {0.2f, 0.5f, 0.0f, 1.0f};
    mat.Emissive = {0.1f, 0.0f, 0.2f, 0.0f};
    device->SetMaterial(&mat);
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(128, 128, 128));
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 0.5f, 1, 0};
    // The light shines onto the quad, whose normal points back at the camera.
    light.Direction = c.direction;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, nullptr);
    if (c.normals) {
      device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
      LitVertex v[4] = {
          {-5, 5, 5, 0, 0, -1}, {5, 5, 5, 0, 0, -1}, {-5, -5, 5, 0, 0, -1}, {5, -5, 5, 0, 0, -1}};
      ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    } else {
      device->SetVertexShader(D3DFVF_XYZ);
      float v[4][3] = {{-5, 5, 5}, {5, 5, 5}, {-5, -5, 5}, {5, -5, 5}};
      ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    }
    uint32_t p = Pixel(8, 8);
    // Colours within one step of the exact value.
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(int((p >> (8 * k)) & 255), int((c.expected >> (8 * k)) & 255), 1)
          << std::hex << p;
  }
}

TEST_F(RasterTest, TriangleCrossingTheNearPlaneIsClipped) {
  // One corner behind the camera: the part in front of the near plane is drawn, with no
  // wrap-around to the other side of the screen.
  ClearTo(0);
  D3DMATRIX proj;
  Perspective(proj, 1.5707964f, 1.0f, 1.0f, 100.0f);
  device->SetTransform(D3DTS_PROJECTION, &proj);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  struct V {
    float x, y, z;
    D3DCOLOR c;
  };
  // A floor below the eye reaching from behind the camera to far ahead.
  V v[3] = {{-2, -1, -5, 0xffffffff}, {2, -1, -5, 0xffffffff}, {0, -1, 50, 0xffffffff}};
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
  auto px = Pixels();
  // The floor lies below the horizon (row 8): nothing above, something below.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(px[y * w + x], 0u) << x << "," << y;
  EXPECT_EQ(px[15 * w + 8], 0xffffffu);
  EXPECT_EQ(px[9 * w + 8], 0xffffffu);
  // Entirely behind the camera: nothing.
  ClearTo(0);
  V behind[3] = {{-2, -1, -5, 0xffffffff}, {2, -1, -5, 0xffffffff}, {0, -1, -1, 0xffffffff}};
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, behind, sizeof behind[0]);
  EXPECT_EQ(CountPixels(Pixels(), 0xffffff), 0);
}

// Pre-transformed corners are drawn where they say, but one too far out to snap to the
// sub-pixel grid (finite, yet past the float range once scaled) leaves nothing sensible to
// draw: its triangle is dropped, whichever corner it is, and the others are drawn.
TEST_F(RasterTest, CornerBeyondTheFloatRangeDrawsNothing) {
  const float far[] = {3.0e38f, -3.0e38f};
  for (float f : far)
    for (int corner = 0; corner < 3; ++corner)
      for (int axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(testing::Message() << f << " at corner " << corner << " axis " << axis);
        ClearTo(0);
        PlainStates();
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        std::vector<TLVertex> v = {
            {2, 2, 0, 1, 0xffff0000}, {14, 3, 0, 1, 0xffff0000}, {4, 13, 0, 1, 0xffff0000}};
        (axis ? v[size_t(corner)].y : v[size_t(corner)].x) = f;
        const auto sane = Rect(12, 12, 16, 16, 0, 0xff00ff00);
        v.insert(v.end(), sane.begin(), sane.end());
        ASSERT_EQ(DrawTriangles(v), D3D_OK);
        const auto px = Pixels();
        EXPECT_EQ(CountPixels(px, 0x00ff00), 16);
        EXPECT_EQ(CountPixels(px, 0), w * h - 16);
      }
}

// Corners far out but within the float range once snapped: the edges' crossings lie far
// beyond the target (and the range of int). Rows wholly outside draw nothing; rows that
// enter the target are drawn to its side.
TEST_F(RasterTest, CornersFarOutsideAreLimitedToTheTarget) {
  for (float f : {1.0e37f, -1.0e37f}) {
    SCOPED_TRACE(f);
    ClearTo(0);
    PlainStates();
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Beyond the side from its middle on, rows 5 to 12 wholly outside.
    const float near = f > 0 ? 8.0f : 7.0f;
    std::vector<TLVertex> v = {
        {near, 4, 0, 1, 0xffff0000}, {f, 8, 0, 1, 0xffff0000}, {f, 12, 0, 1, 0xffff0000}};
    // From the side's middle to a corner far along x: rows 5 to 11 cross the whole target.
    const float side = f > 0 ? 0.0f : 16.0f;
    const std::vector<TLVertex> across = {
        {side, 4, 0, 1, 0xff00ff00}, {f, 8, 0, 1, 0xff00ff00}, {side, 12, 0, 1, 0xff00ff00}};
    ASSERT_EQ(DrawTriangles(v), D3D_OK);
    EXPECT_EQ(CountPixels(Pixels(), 0), w * h);
    ASSERT_EQ(DrawTriangles(across), D3D_OK);
    const auto px = Pixels();
    EXPECT_EQ(CountPixels(px, 0x00ff00), 7 * w);
    EXPECT_EQ(CountPixels(px, 0), w * h - 7 * w);
  }
}

// ---- Sampling -------------------------------------------------------------------------------

class SamplingTest : public DeviceFixture {
 protected:
  // A 2 x 2 texture: red, green / blue, white.
  IDirect3DTexture8* MakeTexture() {
    IDirect3DTexture8* tex = nullptr;
    EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    auto* row0 = static_cast<uint32_t*>(lr.pBits);
    auto* row1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + lr.Pitch);
    row0[0] = 0xffff0000;
    row0[1] = 0xff00ff00;
    row1[0] = 0xff0000ff;
    row1[1] = 0xffffffff;
    tex->UnlockRect(0);
    return tex;
  }

  // The texture stretched over the 16 x 16 target, texel centres at the quad's quarters.
  void DrawQuad(IDirect3DTexture8* tex, DWORD filter, DWORD address) {
    device->SetTexture(0, tex);
    device->SetVertexShader(kTLTexFormat);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
    // Pixel centres at x + 0.5 offsets map u = (x + 0.5) / 16.
    TLTexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xffffffff, 0, 0},
                        {15.5f, -0.5f, 0, 1, 0xffffffff, 1, 0},
                        {-0.5f, 15.5f, 0, 1, 0xffffffff, 0, 1},
                        {15.5f, 15.5f, 0, 1, 0xffffffff, 1, 1}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]);
  }
};

TEST_F(SamplingTest, PointSamplingPicksTexels) {
  IDirect3DTexture8* tex = MakeTexture();
  ClearTo(0);
  DrawQuad(tex, D3DTEXF_POINT, D3DTADDRESS_WRAP);
  EXPECT_EQ(Pixel(0, 0), 0xff0000u);
  EXPECT_EQ(Pixel(7, 7), 0xff0000u);
  EXPECT_EQ(Pixel(8, 0), 0x00ff00u);
  EXPECT_EQ(Pixel(0, 8), 0x0000ffu);
  EXPECT_EQ(Pixel(15, 15), 0xffffffu);
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(SamplingTest, LinearSamplingBlendsNeighbours) {
  IDirect3DTexture8* tex = MakeTexture();
  ClearTo(0);
  DrawQuad(tex, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
  // Pixel 4 sits on the first texel centre (u = 4.5/16 ... = 0.28 -> 0.5625 texels - 0.5):
  // clamped corners keep the texel colour exactly.
  EXPECT_EQ(Pixel(0, 0), 0xff0000u);
  EXPECT_EQ(Pixel(15, 15), 0xffffffu);
  // Between pixels 7 and 8 lies the middle: pixel 7 is u = 7.5/16 -> 0.4375 texels from the
  // first centre, so red weighs 1 - 0.4375 = 0.5625 against green.
  uint32_t p = Pixel(7, 0);
  EXPECT_NEAR(int((p >> 16) & 255), 143, 1) << std::hex << p;  // 255 * 0.5625
  EXPECT_NEAR(int((p >> 8) & 255), 112, 1) << std::hex << p;   // 255 * 0.4375
  // The centre of the four texels mixes all four.
  uint32_t c = Pixel(7, 7);
  EXPECT_GT((c >> 16) & 255, 80u);
  EXPECT_GT(c & 255, 40u);
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(SamplingTest, MissingTextureReadsOpaqueWhite) {
  ClearTo(0);
  DrawQuad(nullptr, D3DTEXF_POINT, D3DTADDRESS_WRAP);
  EXPECT_EQ(Pixel(5, 5), 0xffffffu);
}

}  // namespace

namespace {

// A draw large enough for the vertex stage to be shared among the render threads leaves
// the same pixels as the same triangles drawn a few at a time.
TEST_F(RasterTest, LargeDrawsMatchSmallOnes) {
  Create(64, 48);
  struct V {
    float x, y, z;
    D3DCOLOR c;
  };
  std::vector<V> v;
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 30; ++i) {
      float x0 = -3.0f + 0.2f * float(i), y0 = -2.0f + 0.2f * float(j), z = 4.0f + 0.1f * float(i);
      D3DCOLOR c = D3DCOLOR_ARGB(255, i * 8, j * 12, (i * j) & 255);
      v.insert(v.end(), {{x0, y0, z, c},
                         {x0, y0 + 0.2f, z, c},
                         {x0 + 0.2f, y0, z + 0.1f, c},
                         {x0 + 0.2f, y0, z + 0.1f, c},
                         {x0, y0 + 0.2f, z, c},
                         {x0 + 0.2f, y0 + 0.2f, z + 0.1f, c}});
    }
  D3DMATRIX proj;
  Perspective(proj, 1.2f, 64.0f / 48.0f, 1.0f, 50.0f);
  auto draw = [&](UINT perCall) {
    ClearTo(0);
    device->SetTransform(D3DTS_PROJECTION, &proj);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    UINT total = UINT(v.size() / 3);
    for (UINT first = 0; first < total; first += perCall)
      EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, std::min(perCall, total - first),
                                        &v[first * 3], sizeof(V)),
                D3D_OK);
    return Pixels();
  };
  std::vector<uint32_t> large = draw(100000), small = draw(7);
  EXPECT_EQ(large, small);
  EXPECT_GT(std::count(large.begin(), large.end(), 0u), 0);
  EXPECT_LT(std::count(large.begin(), large.end(), 0u), long(large.size()));
}

}  // namespace

namespace {

// Corners at the same place with different colours are different vertices: each
// triangle of a list keeps its own corners' colours, drawn in one call or one by one.
TEST_F(RasterTest, CornersAtOnePlaceKeepTheirOwnColours) {
  PlainStates();
  const D3DCOLOR red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff;
  // Two triangles sharing the edge (12, 0) - (0, 12), and a third over the second's corners
  // again with the first's colour: the same position bytes three times, other colour bytes.
  const std::vector<TLVertex> v = {
      {0, 0, 0.5f, 1, red},    {12, 0, 0.5f, 1, red},    {0, 12, 0.5f, 1, red},
      {12, 0, 0.5f, 1, green}, {12, 12, 0.5f, 1, green}, {0, 12, 0.5f, 1, green},
      {12, 0, 0.5f, 1, blue},  {16, 0, 0.5f, 1, blue},   {12, 12, 0.5f, 1, blue}};
  ClearTo(0);
  ASSERT_EQ(DrawTriangles(v), D3D_OK);
  const std::vector<uint32_t> together = Pixels();
  EXPECT_EQ(together[size_t(2) * w + 2], 0xff0000u);
  EXPECT_EQ(together[size_t(10) * w + 10], 0x00ff00u);
  EXPECT_EQ(together[size_t(4) * w + 14], 0x0000ffu);
  ClearTo(0);
  for (size_t i = 0; i < v.size(); i += 3)
    ASSERT_EQ(DrawTriangles({v[i], v[i + 1], v[i + 2]}), D3D_OK);
  EXPECT_EQ(Pixels(), together);
}

TEST_F(RasterTest, ClearFillsRectanglesInsideTheViewportInOrder) {
  ClearTo(0xff000000);
  D3DVIEWPORT8 vp = {2, 2, 12, 12, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  const D3DRECT rects[2] = {{0, 0, 8, 8}, {6, 6, 20, 20}};  // both reach past the viewport
  ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->Clear(1, &rects[1], D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0), D3D_OK);
  auto px = Pixels();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool inView = x >= 2 && x < 14 && y >= 2 && y < 14;
      bool first = inView && x < 8 && y < 8, second = inView && x >= 6 && y >= 6;
      uint32_t want = second ? 0x00ff00u : (first ? 0x0000ffu : 0u);
      EXPECT_EQ(px[y * w + x], want) << x << "," << y;
    }
  // A clear after a draw comes after it.
  D3DVIEWPORT8 all = {0, 0, 16, 16, 0.0f, 1.0f};
  device->SetViewport(&all);
  PlainStates();
  DrawTriangles(Rect(0, 0, 16, 16, 0.5f, 0xffffffff));
  const D3DRECT corner = {0, 0, 4, 4};
  device->Clear(1, &corner, D3DCLEAR_TARGET, 0xff123456, 1.0f, 0);
  EXPECT_EQ(Pixel(1, 1), 0x123456u);
  EXPECT_EQ(Pixel(8, 8), 0xffffffu);
}

}  // namespace

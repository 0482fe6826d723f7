// Quads, as sprites and text draw them: a quad drawn in one two-triangle draw (which the
// device may queue as one rectangle, and whose spans may read the texture row by row when
// it is drawn texel for pixel) must leave the same pixels as its two triangles drawn one
// by one through the plain span.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_config.h"
#include "platform/win32/cpu.h"
#include "platform/win32/seam.h"

namespace {

// Vertex layout the device reads for kFormat: a pre-transformed position with rhw, one diffuse
// colour and one texture coordinate pair. The field order must follow that FVF order, and
// DrawPrimitiveUP walks the vertices by sizeof(Vertex).
struct Vertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
// Passed to SetVertexShader as the vertex format, so it has to describe Vertex field for field.
constexpr DWORD kFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// kBlendedAndTested: source-alpha blending with the alpha test the program leaves on.
enum class Blend { kSourceAlpha, kBlendedAndTested, kAdditive, kOpaque, kAlphaTest };
// Which primitive type the one-draw path uses. Each shape yields the same two triangles as the
// reference.
enum class Shape { kFan, kStrip, kList };

// Fields are set by position in kCases, so reordering them changes every case; scale and alphaFunc
// may be left off and take their defaults.
struct QuadCase {
  const char* name;
  float x, y;              // top-left corner of the quad in pixels (the sprite's translation)
  float w, h;              // size in pixels
  float u0, v0;            // texel of the top-left corner
  UINT texW, texH;         // texture size
  DWORD address;           // D3DTADDRESS_CLAMP or D3DTADDRESS_WRAP
  DWORD filter;            // D3DTEXF_POINT or D3DTEXF_LINEAR
  // Index order matches corner[] in Render, so kShaded gives each corner its own colour and alpha.
  const D3DCOLOR* colors;  // corners: top-left, bottom-left, bottom-right, top-right
  Blend blend;
  D3DFORMAT target;  // back buffer format
  Shape shape;
  // Below 1 the quad stretches the texture; "stretched" uses 0.4, so 80 pixels cover 32 texels and
  // u1 = (0 + 80 * 0.4) / 32 = 1.
  float scale = 1.0f;  // texels per pixel
  DWORD alphaFunc = D3DCMP_GREATEREQUAL;
};

// Lets gtest print a failing parameter by its name instead of dumping the raw struct bytes.
void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.name; }

constexpr D3DCOLOR kWhite[4] = {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff};
constexpr D3DCOLOR kHalf[4] = {0x80ffffff, 0x80ffffff, 0x80ffffff, 0x80ffffff};
constexpr D3DCOLOR kBlue[4] = {0xff0000ff, 0xff0000ff, 0xff0000ff, 0xff0000ff};
// Every corner differs in colour and alpha, so the modulated diffuse changes along both axes of
// the quad.
constexpr D3DCOLOR kShaded[4] = {0xffffffff, 0x80ff0000, 0x4000ff00, 0xc00000ff};

// Back buffer size; neither 97 nor 53 is a multiple of four or eight, so rows end in partial span
// groups.
constexpr int kWidth = 97, kHeight = 53;

class RasterQuadsTest : public ::testing::TestWithParam<QuadCase> {
 protected:
  // The test switches the span mode and the ISA cap for the whole process; this puts fast spans
  // back on and the cap back at kAvx512, so later tests do not inherit the plain span or the SSE2
  // cap.
  void TearDown() override {
    zd3d8::SetFastSpans(true);
    zplatform::CapIsa(zplatform::Isa::kAvx512);
  }

  // Draws the case's quad over a noisy back buffer and returns every 32-bit word of it.
  static std::vector<uint32_t> Render(const QuadCase& c, bool oneDraw) {
    // Stays empty if the device cannot be made; the callers' size assertions turn that into a
    // failure.
    std::vector<uint32_t> out;
    // The Memory backend is selected before Direct3DCreate8, so the device it creates uses that
    // backend.
    zplatform::SelectBackend(zplatform::Backend::Memory);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) return out;
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = c.target;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    IDirect3DDevice8* device = nullptr;
    if (d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device) != D3D_OK) {
      d3d->Release();
      return out;
    }
    // Noise in every byte of the back buffer, alpha included, and in the texture: runs of
    // transparent, opaque and partly covered texels, as glyph tiles have.
    uint32_t seed = 12345;
    // Linear congruential generator. The seed restarts at 12345 on every call, so the reference
    // and each draw under test begin from the same back buffer and texture bytes.
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed;
    };
    IDirect3DSurface8* back = nullptr;
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT lr;
    back->LockRect(&lr, nullptr, 0);
    // Pitch is in bytes, hence the divide by four. The alpha byte is filled too, even for X8R8G8B8
    // targets, so a path that treats that byte differently leaves different words.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = next();
    back->UnlockRect();
    IDirect3DTexture8* tex = nullptr;
    // One mip level, A8R8G8B8, managed, so LockRect(0) below gives direct access to the only
    // level.
    EXPECT_EQ(device->CreateTexture(c.texW, c.texH, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex),
              D3D_OK);
    tex->LockRect(0, &lr, nullptr, 0);
    for (UINT y = 0; y < c.texH; ++y)
      for (UINT x = 0; x < c.texW; ++x) {
        // Texels come in runs of five along x, shifted by three per row. Run 0 is fully
        // transparent, run 1 opaque, and runs 2 and 3 take a random alpha. For example, on row 0,
        // x = 0..4 give run 0, x = 5..9 give 7 % 4 = 3, and x = 15..19 give 21 % 4 = 1.
        const uint32_t run = ((x / 5) * 7 + y * 3) % 4, noise = next();
        // noise is drawn for every texel, even when its alpha is unused, so the sequence stays the
        // same whichever runs occur.
        const uint32_t alpha = run == 0 ? 0 : (run == 1 ? 0xff : noise >> 24);
        static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = (alpha << 24) | (noise & 0xffffff);
      }
    tex->UnlockRect(0);

    device->SetVertexShader(kFormat);
    device->SetTexture(0, tex);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Blending is off only for kOpaque and kAlphaTest, so the blend factors below are ignored in
    // those cases.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE,
                           c.blend != Blend::kOpaque && c.blend != Blend::kAlphaTest);
    // kAdditive uses ONE/ONE; every other case uses SRCALPHA/INVSRCALPHA.
    device->SetRenderState(D3DRS_SRCBLEND,
                           c.blend == Blend::kAdditive ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND,
                           c.blend == Blend::kAdditive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE,
                           c.blend == Blend::kAlphaTest || c.blend == Blend::kBlendedAndTested);
    device->SetRenderState(D3DRS_ALPHAFUNC, c.alphaFunc);
    // A reference of 8 for the blended-and-tested cases and 127 otherwise, compared with the
    // function taken from the case (GREATEREQUAL unless the case sets one).
    device->SetRenderState(D3DRS_ALPHAREF, c.blend == Blend::kBlendedAndTested ? 8 : 127);
    // Colour and alpha are both texture times diffuse, so the corner colours scale each texel and
    // the corner alpha scales its coverage.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, c.filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, c.filter);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.address);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, c.address);

    // The sprite's corners: (0, 0), (0, h), (w, h), (w, 0), moved by the translation and
    // by half a pixel back.
    const float x0 = c.x - 0.5f, y0 = c.y - 0.5f, x1 = x0 + c.w, y1 = y0 + c.h;
    // Texel positions become normalised coordinates. For "inside a larger texture", u runs from
    // 17/64 to (17 + 23)/64 = 0.625 and v from 5/32 to 14/32. A negative u0 or v0, as in the
    // wrapped case, gives a coordinate below zero.
    const float u0 = c.u0 / float(c.texW), v0 = c.v0 / float(c.texH);
    const float u1 = (c.u0 + c.w * c.scale) / float(c.texW);
    const float v1 = (c.v0 + c.h * c.scale) / float(c.texH);
    // z 0 and rhw 1 for every corner; each corner takes the colour at the same index of c.colors.
    const Vertex corner[4] = {{x0, y0, 0, 1, c.colors[0], u0, v0},
                              {x0, y1, 0, 1, c.colors[1], u0, v1},
                              {x1, y1, 0, 1, c.colors[2], u1, v1},
                              {x1, y0, 0, 1, c.colors[3], u1, v0}};
    // Both halves share the diagonal from corner 0 to corner 2. These are the same two triangles a
    // fan over corner[] draws, so only the drawing path differs.
    const Vertex halves[2][3] = {{corner[0], corner[1], corner[2]},
                                 {corner[0], corner[2], corner[3]}};
    // Reference path: each half is drawn alone as a one-triangle list.
    if (!oneDraw) {
      for (const auto& half : halves)
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, half, sizeof(Vertex)), D3D_OK);
    } else if (c.shape == Shape::kFan) {
      EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, corner, sizeof(Vertex)), D3D_OK);
    } else if (c.shape == Shape::kStrip) {
      // Strip order 1, 0, 2, 3 gives the triangles (1, 0, 2) and (2, 0, 3) turned round.
      const Vertex strip[4] = {corner[1], corner[0], corner[2], corner[3]};
      // Culling is off, so the strip's flipped second triangle is still drawn.
      EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), D3D_OK);
    } else {
      // halves is contiguous, so it passes as six vertices forming two list triangles.
      EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, halves, sizeof(Vertex)), D3D_OK);
    }

    // Copies only the visible kWidth words of each row, skipping pitch padding, so out is
    // row-major with kWidth * kHeight entries.
    back->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        out.push_back(static_cast<const uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x]);
    back->UnlockRect();
    back->Release();
    // The texture is unbound from stage 0 before it is released.
    device->SetTexture(0, nullptr);
    tex->Release();
    device->Release();
    d3d->Release();
    return out;
  }
};

// Six renders per case: the two-draw reference and one draw, both through the plain span, then
// with fast spans on under each ISA cap in both one-draw and two-draw form. Every result must
// equal the reference word for word.
TEST_P(RasterQuadsTest, OneDrawMatchesItsTrianglesThroughThePlainSpan) {
  const QuadCase& c = GetParam();
  zd3d8::SetFastSpans(false);
  const std::vector<uint32_t> reference = Render(c, false);
  ASSERT_EQ(reference.size(), size_t(kWidth) * kHeight);
  // Some pixels change, and one draw through the plain span leaves the same ones.
  const std::vector<uint32_t> plainOneDraw = Render(c, true);
  ASSERT_EQ(plainOneDraw.size(), reference.size());
  int differ = 0;
  // Counts every differing word instead of stopping at the first, so a failure reports how many
  // pixels moved.
  for (size_t i = 0; i < reference.size(); ++i) differ += reference[i] != plainOneDraw[i];
  EXPECT_EQ(differ, 0) << "one draw through the plain span";
  // The AVX-512 cap is traced as eight-pixel spans and the SSE2 cap as four-pixel spans.
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "eight-pixel spans" : "four-pixel spans");
    zd3d8::SetFastSpans(true);
    zplatform::CapIsa(wide ? zplatform::Isa::kAvx512 : zplatform::Isa::kSse2);
    for (bool oneDraw : {true, false}) {
      SCOPED_TRACE(oneDraw ? "one draw" : "two draws");
      const std::vector<uint32_t> fast = Render(c, oneDraw);
      ASSERT_EQ(fast.size(), reference.size());
      // Shadows the outer count, so each fast render is judged on its own differences.
      int differ = 0;
      for (size_t i = 0; i < fast.size(); ++i) differ += fast[i] != reference[i];
      EXPECT_EQ(differ, 0);
    }
  }
}

// Each case changes one or two things from the text tile. "partly off the target" runs to x = 134
// and y = 61, past 97 by 53. "left of and above" starts at (-20, -9). "between pixels" uses
// fractional corners. The alpha-function cases cover all eight compare functions. "one pixel"
// draws a single 1 by 1 quad.
const QuadCase kCases[] = {
    {"text tile", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kWhite,
     Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
    {"narrow text tile", 74, 26, 40, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kWhite,
     Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
    {"short tile, odd width", 3, 40, 37, 7, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_POINT, kWhite,
     Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
    {"target with alpha", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kWhite,
     Blend::kSourceAlpha, D3DFMT_A8R8G8B8, Shape::kFan},
    {"half transparent", 5, 3, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kHalf,
     Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
    {"blue", 5, 3, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kBlue,
     Blend::kSourceAlpha, D3DFMT_A8R8G8B8, Shape::kFan},
    {"blended and alpha tested", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR,
     kWhite, Blend::kBlendedAndTested, D3DFMT_X8R8G8B8, Shape::kFan},
    {"blended and alpha tested, odd width", 7, 20, 45, 13, 0, 0, 64, 16, D3DTADDRESS_CLAMP,
     D3DTEXF_LINEAR, kWhite, Blend::kBlendedAndTested, D3DFMT_A8R8G8B8, Shape::kFan},
    {"half transparent, blended and alpha tested", 7, 20, 45, 13, 0, 0, 64, 16, D3DTADDRESS_CLAMP,
     D3DTEXF_LINEAR, kHalf, Blend::kBlendedAndTested, D3DFMT_X8R8G8B8, Shape::kFan},
    {"blended, alpha less", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kWhite,
     Blend::kBlendedAndTested, D3DFMT_X8R8G8B8, Shape::kFan, 1.0f, D3DCMP_LESS},
    {"blended, alpha equal", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR,
     kWhite, Blend::kBlendedAndTested, D3DFMT_X8R8G8B8, Shape::kFan, 1.0f, D3DCMP_EQUAL},
    {"blended, alpha not equal", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR,
     kWhite, Blend::kBlendedAndTested, D3DFMT_A8R8G8B8, Shape::kFan, 1.0f, D3DCMP_NOTEQUAL},
    {"blended, alpha greater", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR,
     kWhite, Blend::kBlendedAndTested, D3DFMT_X8R8G8B8, Shape::kFan, 1.0f, D3DCMP_GREATER},
    {"blended, alpha less or equal", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP,
     D3DTEXF_LINEAR, kWhite, Blend::kBlendedAndTested, D3DFMT_X8R8G8B8, Shape::kFan, 1.0f,
     D3DCMP_LESSEQUAL},
    {"blended, alpha never", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR,
     kWhite, Blend::kBlendedAndTested, D3DFMT_X8R8G8B8, Shape::kFan, 1.0f, D3DCMP_NEVER},
    {"blended, alpha always", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR,
     kWhite, Blend::kBlendedAndTested, D3DFMT_X8R8G8B8, Shape::kFan, 1.0f, D3DCMP_ALWAYS},
    {"alpha tested", 20, 30, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kWhite,
     Blend::kAlphaTest, D3DFMT_X8R8G8B8, Shape::kFan},
    {"additive", 20, 30, 61, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_POINT, kWhite,
     Blend::kAdditive, D3DFMT_X8R8G8B8, Shape::kFan},
    {"opaque", 20, 30, 64, 16, 0, 0, 64, 16, D3DTADDRESS_WRAP, D3DTEXF_POINT, kWhite,
     Blend::kOpaque, D3DFMT_A8R8G8B8, Shape::kFan},
    {"inside a larger texture", 11, 7, 23, 9, 17, 5, 64, 32, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR,
     kWhite, Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
    {"past the texture, clamped", 11, 7, 50, 20, 30, 4, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_POINT,
     kWhite, Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
    {"past the texture, wrapped", 11, 7, 50, 20, 30, -6, 64, 16, D3DTADDRESS_WRAP, D3DTEXF_POINT,
     kWhite, Blend::kSourceAlpha, D3DFMT_A8R8G8B8, Shape::kFan},
    {"partly off the target", 70, 45, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR,
     kWhite, Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
    {"left of and above the target", -20, -9, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP,
     D3DTEXF_LINEAR, kWhite, Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
    {"between pixels", 10.25f, 9.75f, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR,
     kWhite, Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
    {"between pixels, point sampled", 10.5f, 9.5f, 64, 16, 0, 0, 64, 16, D3DTADDRESS_WRAP,
     D3DTEXF_POINT, kWhite, Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
    {"stretched", 4, 4, 80, 40, 0, 0, 32, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kWhite,
     Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan, 0.4f},
    {"shaded corners", 4, 4, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kShaded,
     Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
    {"strip", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kWhite,
     Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kStrip},
    {"list", 10, 10, 64, 16, 0, 0, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kWhite,
     Blend::kSourceAlpha, D3DFMT_A8R8G8B8, Shape::kList},
    {"one pixel", 50, 20, 1, 1, 3, 3, 64, 16, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, kWhite,
     Blend::kSourceAlpha, D3DFMT_X8R8G8B8, Shape::kFan},
};

// Test names are made from the case names, with each non-alphanumeric character replaced by an
// underscore, so "short tile, odd width" becomes "short_tile__odd_width".
INSTANTIATE_TEST_SUITE_P(Quads, RasterQuadsTest, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  // The cast keeps std::isalnum from receiving a negative char, which it does not accept.
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace

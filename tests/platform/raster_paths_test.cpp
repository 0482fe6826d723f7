// The rasteriser's fast spans (scalar, four- and eight-pixel) against its plain span: the same
// draws with the fast spans on and off must leave the same pixels and depths.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>

#include "d3d8_fixture.h"
#include "platform/win32/cpu.h"

namespace {

// One render-state configuration. Render builds a lit scene when lit is set, otherwise the aligned
// quad when aligned is set, otherwise two pre-transformed triangles.
struct PathCase {
  const char* name;
  D3DFORMAT depth;
  // Passed straight to D3DRS_ALPHABLENDENABLE; src and dest are set even when it is off.
  DWORD blend;  // 0 off, else source/destination pair below
  DWORD src, dest;
  bool alphaTest;
  DWORD filter;
  DWORD address;
  // With 0, no texture is created and stage 0 is bound to null.
  UINT texSize;  // 0: no texture
  // Pre-transformed corners all get c0. For lit geometry, the material becomes black diffuse with
  // white emissive.
  bool flat;     // one vertex colour
  bool lit;      // 3-D lit geometry in perspective instead of pre-transformed
  // Read only when lit is false.
  bool aligned;  // a quad drawn texel for pixel, as text is
  // The alpha of stage 0 the texture's times the diffuse (else the texture's alone).
  bool modulateAlpha = false;
  // For lit geometry, a material whose diffuse alpha is zero, as the program's backdrop has.
  bool transparentMaterial = false;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class RasterPathsTest : public SpanPathFixture, public ::testing::WithParamInterface<PathCase> {
 protected:
  // Draws the case's scene and returns the colour and depth buffers.
  std::vector<uint32_t> Render(const PathCase& c, bool fast) {
    // The fast-span setting is chosen before Create makes this render's device.
    zd3d8::SetFastSpans(fast);
    Create(61, 47, c.depth);
    IDirect3DTexture8* tex = nullptr;
    if (c.texSize) {
      // Odd sizes lose two rows, so 13 gives a 13 x 11 texture. Even sizes stay square.
      EXPECT_EQ(device->CreateTexture(c.texSize, c.texSize - 2 * (c.texSize % 2), 1, 0,
                                      D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex),
                D3D_OK);
      // The loop bounds come from the level's own description rather than from texSize.
      D3DSURFACE_DESC d;
      tex->GetLevelDesc(0, &d);
      D3DLOCKED_RECT lr;
      tex->LockRect(0, &lr, nullptr, 0);
      // The alpha mask is XORed in, so beyond column 0 the hash also changes the alpha byte. In
      // column 0, alpha is exactly 0xff, or 0x05 (under reference 8) where y is a multiple of 3.
      for (UINT y = 0; y < d.Height; ++y)
        for (UINT x = 0; x < d.Width; ++x)
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
              (x * 2654435761u) ^ (y * 40503u) ^ ((x + y) % 3 ? 0xff000000u : 0x05000000u);
      tex->UnlockRect(0);
    }
    // Depth is cleared only when a depth buffer exists; D3DFMT_UNKNOWN is zero.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | (c.depth ? D3DCLEAR_ZBUFFER : 0), 0xff336699, 1.0f,
                  0);
    device->SetTexture(0, tex);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
    device->SetRenderState(D3DRS_SRCBLEND, c.src);
    device->SetRenderState(D3DRS_DESTBLEND, c.dest);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaTest);
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, c.filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, c.filter);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.address);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, c.address);
    // SELECTARG1 takes the first argument's alpha alone, while MODULATE multiplies the two.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP,
                                 c.modulateAlpha ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
    if (c.lit) {
      // With w equal to view z, depth is 1.01 (z - 1) / z. So z 1 maps to 0 and z 101 maps to 1.01
      // * 100 / 101 = 1.
      D3DMATRIX proj = {};
      proj._11 = 1.2f;
      proj._22 = 1.6f;
      proj._33 = 1.01f;
      proj._34 = 1.0f;
      proj._43 = -1.01f;
      device->SetTransform(D3DTS_PROJECTION, &proj);
      D3DMATERIAL8 mat = {};
      mat.Diffuse = {0.9f, 0.7f, 0.5f, 0.8f};
      mat.Emissive = {0.1f, 0.2f, 0.1f, 0};
      // Diffuse and ambient are zero, so the white emissive alone sets one colour for every
      // corner.
      if (c.flat) mat.Diffuse = {0, 0, 0, 1}, mat.Emissive = {1, 1, 1, 1};
      if (c.transparentMaterial) mat.Diffuse.a = 0;
      MaterialAndLight(mat, {1, 1, 1, 0}, {0.3f, -0.5f, 1.0f});
      device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
      struct V {
        float x, y, z, nx, ny, nz, u, v;
      };
      // A slanted strip reaching into the distance, and a second one crossing it.
      std::vector<V> v;
      // Seven pairs from z 2 to 20 give 14 vertices and 12 triangles. v reaches 7.8, so the
      // texture repeats along the strip, and the normals tilt with sin(i).
      for (int i = 0; i <= 6; ++i) {
        float z = 2.0f + 3.0f * float(i), s = std::sin(float(i));
        v.push_back({-2.0f, -1.0f + 0.2f * s, z, 0.2f * s, 1, -0.3f, 0, 1.3f * float(i)});
        v.push_back({2.5f, -0.6f, z + 0.5f, -0.1f, 1, -0.2f, 2.7f, 1.3f * float(i)});
      }
      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, UINT(v.size() - 2), v.data(), sizeof(V));
      // A quad slanting from z 4 to 9 with u and v from -0.5 to 1.5, so the address mode decides
      // the texels outside 0 to 1.
      V cross[4] = {{-3, 2, 4, 0, 0, -1, -0.5f, -0.5f},
                    {3, 2, 9, 0, 0, -1, 1.5f, -0.5f},
                    {-3, -2, 4, 0, 0, -1, -0.5f, 1.5f},
                    {3, -2, 9, 0, 0, -1, 1.5f, 1.5f}};
      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, cross, sizeof(V));
    } else if (c.aligned) {
      device->SetVertexShader(kTLTexFormat);
      const float x0 = 3.5f, y0 = 2.5f, side = float(c.texSize);
      TLTexVertex v[4] = {{x0, y0, 0.5f, 1, 0xffffffff, 0, 0},
                          {x0 + side, y0, 0.5f, 1, 0xffffffff, 1, 0},
                          {x0, y0 + side, 0.5f, 1, 0xffffffff, 0, 1},
                          {x0 + side, y0 + side, 0.5f, 1, 0xffffffff, 1, 1}};
      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]);
    } else {
      device->SetVertexShader(kTLTexFormat);
      // c0 has alpha 0xc0 and c1 has 0x40, so blending and modulated alpha see differing values.
      D3DCOLOR c0 = 0xc0ffffff, c1 = c.flat ? c0 : 0x40ff8020, c2 = c.flat ? c0 : 0xff2080ff;
      // Two triangles reaching past the target. The second has rhw 0.5, 0.25 and 1, and texture
      // coordinates run outside 0 to 1.
      TLTexVertex v[6] = {
          {-3.3f, 2.1f, 0.3f, 1, c0, -0.3f, 0.1f},     {58.7f, 5.4f, 0.7f, 1, c1, 2.1f, -0.2f},
          {20.2f, 49.9f, 0.5f, 1, c2, 0.4f, 1.9f},     {5.5f, 40.25f, 0.2f, 0.5f, c2, 0.1f, 0.2f},
          {55.1f, 44.0f, 0.9f, 0.25f, c1, 0.9f, 0.3f}, {30.0f, -1.0f, 0.4f, 1.0f, c0, 0.5f, 0.9f}};
      device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof v[0]);
    }
    // Unbinds stage 0 before the texture is released; tex is null when texSize is 0.
    device->SetTexture(0, nullptr);
    if (tex) tex->Release();
    return PixelsAndDepths(c.depth);
  }
};

TEST_P(RasterPathsTest, FastSpansMatchThePlainSpan) {
  const PathCase& c = GetParam();
  // The plain-span reference, rendered once and compared with all three processor levels.
  std::vector<uint32_t> plain = Render(c, false);
  // The sixteen- and eight-pixel spans where the processor has them, and the four-pixel ones.
  for (const auto& [isa, name] : {std::pair{zplatform::Isa::kAvx512, "sixteen-pixel spans"},
                                  std::pair{zplatform::Isa::kAvx2, "eight-pixel spans"},
                                  std::pair{zplatform::Isa::kSse2, "four-pixel spans"}}) {
    SCOPED_TRACE(name);
    // Caps the processor level for the fast render that follows.
    zplatform::CapIsa(isa);
    std::vector<uint32_t> fast = Render(c, true);
    ASSERT_EQ(plain.size(), fast.size());
    // Colour and depth words are counted together, so a mismatch reports one number.
    int differ = 0;
    for (size_t i = 0; i < plain.size(); ++i) differ += plain[i] != fast[i];
    EXPECT_EQ(differ, 0);
  }
  // The scene draws something at all.
  EXPECT_LT(std::count(plain.begin(), plain.begin() + w * h, 0x336699u), w * h);
}

// Fields are given by position. Cases that stop after lit leave aligned, modulateAlpha and
// transparentMaterial false; later cases pass false for the fields before the one they set.
const PathCase kCases[] = {
    {"overlay", D3DFMT_D16, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, D3DTEXF_POINT,
     D3DTADDRESS_WRAP, 64, true, false},
    {"additive", D3DFMT_D16, TRUE, D3DBLEND_ONE, D3DBLEND_ONE, true, D3DTEXF_POINT,
     D3DTADDRESS_WRAP, 16, true, false},
    {"opaque gouraud", D3DFMT_D32, FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, false, D3DTEXF_POINT,
     D3DTADDRESS_WRAP, 0, false, false},
    {"gouraud additive", D3DFMT_D16, TRUE, D3DBLEND_ONE, D3DBLEND_ONE, false, D3DTEXF_POINT,
     D3DTADDRESS_WRAP, 16, false, false},
    {"text", D3DFMT_UNKNOWN, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, D3DTEXF_LINEAR,
     D3DTADDRESS_CLAMP, 32, true, false},
    {"text texel for pixel", D3DFMT_D16, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true,
     D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 32, true, false, true},
    {"point clamped", D3DFMT_D16, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false,
     D3DTEXF_POINT, D3DTADDRESS_CLAMP, 16, true, false},
    {"odd-sized texture", D3DFMT_D16, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true,
     D3DTEXF_POINT, D3DTADDRESS_WRAP, 13, true, false},
    {"odd-sized texture inside", D3DFMT_D16, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false,
     D3DTEXF_POINT, D3DTADDRESS_WRAP, 13, true, false, true},
    {"odd-sized texture in perspective", D3DFMT_D16, FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, false,
     D3DTEXF_POINT, D3DTADDRESS_WRAP, 13, false, true},
    {"other blend", D3DFMT_D16, TRUE, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, false, D3DTEXF_POINT,
     D3DTADDRESS_CLAMP, 8, false, false},
    {"backdrop", D3DFMT_D16, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, D3DTEXF_POINT,
     D3DTADDRESS_WRAP, 32, true, true},
    {"lit mesh", D3DFMT_D16, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, D3DTEXF_POINT,
     D3DTADDRESS_WRAP, 32, false, true},
    {"lit mesh, linear, d32", D3DFMT_D32, FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, false, D3DTEXF_LINEAR,
     D3DTADDRESS_WRAP, 16, false, true},
    {"untextured backdrop", D3DFMT_D16, FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, false, D3DTEXF_POINT,
     D3DTADDRESS_WRAP, 0, true, true},
    // White but not opaque diffuse colours: modulating the colour by them changes nothing,
    // modulating the alpha does.
    {"overlay, alpha modulated", D3DFMT_D16, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false,
     D3DTEXF_POINT, D3DTADDRESS_WRAP, 64, true, false, false, true},
    {"backdrop, material alpha zero", D3DFMT_D16, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
     false, D3DTEXF_POINT, D3DTADDRESS_WRAP, 32, true, true, false, false, true},
};

// Characters that are not letters or digits become '_', so "lit mesh, linear, d32" becomes
// "lit_mesh__linear__d32".
INSTANTIATE_TEST_SUITE_P(States, RasterPathsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace

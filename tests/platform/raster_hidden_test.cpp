// Hidden-surface removal under overlays: a scene drawn under a rectangle whose opaque texels
// replace what lies below must leave the same pixels and depths whether or not the device
// leaves out what the rectangle hides (the plain span removes nothing).
#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "d3d8_fixture.h"
#include "platform/win32/cpu.h"

namespace {

// One overlay configuration. Only the overlay draw reads zfunc, zwrite, alphaTest, blend and
// address; the scene beneath always uses less-or-equal depth with writes, alpha test and
// source-alpha blending.
struct OverlayCase {
  const char* name;
  // D3DFMT_UNKNOWN, which is zero, means no depth buffer, so DrawFrame then clears only the
  // target.
  D3DFORMAT depth;
  float z;  // of the overlay
  DWORD zfunc, zwrite;
  bool alphaTest, blend;
  UINT texWidth, texHeight;
  float x0, y0, x1, y1;  // the overlay's corners on screen
  // When u0 is greater than u1, as in the mirrored case (1 to 0), the texture runs backwards
  // across the screen. A span of 2 repeats it twice under wrapping.
  float u0, u1;          // texture coordinates across it (v runs 0 to 1)
  // Applied to both U and V of stage 0, and still set when the next frame's scene is drawn.
  DWORD address;
};

// Lets googletest print a case by its name in failure messages.
void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

// Neither size is a multiple of four or eight, so no row splits evenly into four- or eight-pixel
// spans.
constexpr int kWidth = 61, kHeight = 47;

class RasterHiddenTest : public SpanPathFixture, public ::testing::WithParamInterface<OverlayCase> {
 protected:
  // A texture of the given size with `alpha` for each texel.
  template <typename Alpha>
  IDirect3DTexture8* MakeTexture(UINT width, UINT height, Alpha alpha) {
    IDirect3DTexture8* tex = nullptr;
    EXPECT_EQ(device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex),
              D3D_OK);
    Fill(tex, width, height, alpha);
    return tex;
  }

  template <typename Alpha>
  static void Fill(IDirect3DTexture8* tex, UINT width, UINT height, Alpha alpha) {
    // Locks the whole of level 0. Rows are reached through lr.Pitch because a row may be longer
    // than width texels.
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    // The low 24 bits of each texel come from a hash of x and y, and the top byte comes from
    // alpha(x, y). Any alpha above 255 would have its upper bits shifted out.
    for (UINT y = 0; y < height; ++y)
      for (UINT x = 0; x < width; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            (((x * 2654435761u) ^ (y * 40503u)) & 0x00ffffffu) | (alpha(x, y) << 24);
    tex->UnlockRect(0);
  }

  // Opaque, transparent and half-transparent runs that change from row to row, moved along
  // by `shift` texels.
  static auto CockpitAlpha(UINT shift) {
    // k repeats every 11 texels along x and moves by one every three rows. k 0 to 3 gives opaque
    // 255, 4 to 7 gives 0, 8 and 9 give 128, and 10 gives 7, which fails against reference 8.
    // Example: x 2, y 7, shift 0 gives k 4 (transparent); shift 5 gives k 9 (half).
    return [shift](UINT x, UINT y) {
      const UINT k = (x + shift + y / 3) % 11;
      return k < 4 ? 255u : (k < 8 ? 0u : (k < 10 ? 128u : 7u));
    };
  }

  // Two frames of the scene: under the overlay, depth-tested textured triangles at several
  // depths and an additive one; after it, text-like tiles. Between the frames the overlay's
  // texels change. Colours and depths of both frames out.
  std::vector<uint32_t> Render(const OverlayCase& c, bool fast, bool overlay = true) {
    zd3d8::SetFastSpans(fast);
    Create(kWidth, kHeight, c.depth);
    // Alpha is 255 except where (x + y) % 5 is 0. There it is 3, which the scene's alpha test
    // rejects.
    IDirect3DTexture8* pattern =
        MakeTexture(16, 16, [](UINT x, UINT y) { return (x + y) % 5 ? 255u : 3u; });
    IDirect3DTexture8* cockpit = MakeTexture(c.texWidth, c.texHeight, CockpitAlpha(0));
    // With overlay false, a null cockpit makes DrawFrame skip the quad.
    std::vector<uint32_t> out = DrawFrame(c, pattern, overlay ? cockpit : nullptr);
    // Rewrites the same texture object with the pattern moved five texels, so the second frame
    // draws through changed texels.
    Fill(cockpit, c.texWidth, c.texHeight, CockpitAlpha(5));
    const std::vector<uint32_t> second = DrawFrame(c, pattern, overlay ? cockpit : nullptr);
    out.insert(out.end(), second.begin(), second.end());
    pattern->Release();
    cockpit->Release();
    return out;
  }

  std::vector<uint32_t> DrawFrame(const OverlayCase& c, IDirect3DTexture8* pattern,
                                  IDirect3DTexture8* cockpit) {
    // Depth state is set again every frame because the previous frame left behind the overlay's
    // zfunc and zwrite and the tiles' disabled depth test.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | (c.depth ? D3DCLEAR_ZBUFFER : 0), 0xff336699, 1.0f,
                  0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetVertexShader(kTLTexFormat);
    device->SetTexture(0, pattern);
    // Vertices 0 to 5 form two textured triangles that reach past the edges, at different depths
    // and w; vertices 3 to 5 carry half vertex alpha. Vertices 6 to 8 form a dark triangle at
    // depth 0.1, nearer than the rest.
    const TLTexVertex scene[9] = {{-4.0f, 1.5f, 0.6f, 0.5f, 0xffc08040, -0.2f, 0.1f},
                                  {66.0f, 9.25f, 0.2f, 1.0f, 0xff80ff20, 2.3f, -0.4f},
                                  {12.0f, 52.0f, 0.9f, 0.25f, 0xffffffff, 0.5f, 2.0f},
                                  {30.5f, -3.0f, 0.3f, 1.0f, 0x80ffffff, 0.0f, 0.0f},
                                  {63.0f, 40.0f, 0.4f, 1.0f, 0x80ffffff, 1.0f, 0.5f},
                                  {2.0f, 44.7f, 0.5f, 1.0f, 0x80ffffff, 0.2f, 1.0f},
                                  {5.0f, 5.0f, 0.1f, 1.0f, 0xff404040, 0.0f, 0.0f},
                                  {40.0f, 8.0f, 0.1f, 1.0f, 0xff404040, 1.0f, 0.0f},
                                  {20.0f, 30.0f, 0.1f, 1.0f, 0xff404040, 0.0f, 1.0f}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, scene, sizeof scene[0]);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // The third triangle alone, blended one/one, so it adds to what lies below.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, scene + 6, sizeof scene[0]);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

    if (cockpit) {
      device->SetTexture(0, cockpit);
      device->SetRenderState(D3DRS_ZFUNC, c.zfunc);
      device->SetRenderState(D3DRS_ZWRITEENABLE, c.zwrite);
      device->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaTest);
      device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
      device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.address);
      device->SetTextureStageState(0, D3DTSS_ADDRESSV, c.address);
      // Strip order is top-left, top-right, bottom-left, bottom-right. v runs from 0 at the top to
      // 1 at the bottom, and rhw is 1.
      const TLTexVertex quad[4] = {{c.x0, c.y0, c.z, 1, 0xffffffff, c.u0, 0},
                                   {c.x1, c.y0, c.z, 1, 0xffffffff, c.u1, 0},
                                   {c.x0, c.y1, c.z, 1, 0xffffffff, c.u0, 1},
                                   {c.x1, c.y1, c.z, 1, 0xffffffff, c.u1, 1}};
      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
    }
    // Tiles drawn after the overlay, without depth, as the status text is.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // The "unblended" case turned blending off, so it is turned on again for the tiles.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTexture(0, pattern);
    // A 16 x 16 quad on half-pixel corners with u and v running 0 to 1, so the 16 x 16 pattern
    // lands one texel per pixel in the lower left.
    const TLTexVertex tile[4] = {{3.5f, 30.5f, 0, 1, 0xffffffff, 0, 0},
                                 {19.5f, 30.5f, 0, 1, 0xffffffff, 1, 0},
                                 {3.5f, 46.5f, 0, 1, 0xffffffff, 0, 1},
                                 {19.5f, 46.5f, 0, 1, 0xffffffff, 1, 1}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, tile, sizeof tile[0]);
    // Unbinds the pattern before Render releases both textures.
    device->SetTexture(0, nullptr);

    return PixelsAndDepths(c.depth);
  }
};

TEST_P(RasterHiddenTest, SameAsDrawingEverything) {
  const OverlayCase& c = GetParam();
  const std::vector<uint32_t> plain = Render(c, false);
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "eight-pixel spans" : "four-pixel spans");
    // Caps the processor level for the fast render that follows.
    zplatform::CapIsa(wide ? zplatform::Isa::kAvx512 : zplatform::Isa::kSse2);
    const std::vector<uint32_t> fast = Render(c, true);
    // Sizes must match before the loop indexes both vectors; ASSERT ends the test otherwise.
    ASSERT_EQ(plain.size(), fast.size());
    int differ = 0;
    // Counting differing words makes a mismatch report a single number.
    for (size_t i = 0; i < plain.size(); ++i) differ += plain[i] != fast[i];
    EXPECT_EQ(differ, 0);
  }
  // The overlay changes the picture: there is something under it to hide.
  EXPECT_NE(plain, Render(c, false, false));
}

// The cockpit overlay as the program draws it (z 0, less-or-equal, alpha test, blended by
// source alpha), magnified and minified, then variations, some of which hide nothing.
const OverlayCase kCases[] = {
    {"cockpit", D3DFMT_D16, 0.0f, D3DCMP_LESSEQUAL, TRUE, true, true, 40, 30, -0.5f, -0.5f,
     kWidth - 0.5f, kHeight - 0.5f, 0, 1, D3DTADDRESS_WRAP},
    {"cockpit minified", D3DFMT_D16, 0.0f, D3DCMP_LESSEQUAL, TRUE, true, true, 150, 97, 0.0f, 0.0f,
     64.0f, 48.0f, 0, 1, D3DTADDRESS_WRAP},
    {"cockpit on a 32-bit depth buffer", D3DFMT_D32, 0.0f, D3DCMP_LESSEQUAL, TRUE, true, true, 40,
     30, -0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0, 1, D3DTADDRESS_WRAP},
    {"without alpha test", D3DFMT_D16, 0.0f, D3DCMP_LESSEQUAL, TRUE, false, true, 40, 30, -0.5f,
     -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0, 1, D3DTADDRESS_WRAP},
    {"unblended", D3DFMT_D16, 0.0f, D3DCMP_LESSEQUAL, TRUE, true, false, 40, 30, -0.5f, -0.5f,
     kWidth - 0.5f, kHeight - 0.5f, 0, 1, D3DTADDRESS_WRAP},
    {"always at some depth", D3DFMT_D16, 0.3f, D3DCMP_ALWAYS, TRUE, true, true, 40, 30, -0.5f,
     -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0, 1, D3DTADDRESS_WRAP},
    {"no depth buffer", D3DFMT_UNKNOWN, 0.0f, D3DCMP_LESSEQUAL, TRUE, true, true, 40, 30, -0.5f,
     -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0, 1, D3DTADDRESS_WRAP},
    {"part of the screen, clamped beyond the texture", D3DFMT_D16, 0.0f, D3DCMP_LESSEQUAL, TRUE,
     true, true, 23, 17, -7.3f, 5.6f, 50.2f, 70.0f, -0.2f, 1.3f, D3DTADDRESS_CLAMP},
    {"wrapped twice across", D3DFMT_D16, 0.0f, D3DCMP_LESSEQUAL, TRUE, true, true, 16, 16, 0.0f,
     0.0f, 61.0f, 47.0f, 0, 2, D3DTADDRESS_WRAP},
    {"mirrored", D3DFMT_D16, 0.0f, D3DCMP_LESSEQUAL, TRUE, true, true, 16, 16, 0.0f, 0.0f, 61.0f,
     47.0f, 1, 0, D3DTADDRESS_WRAP},
    {"behind some of the scene", D3DFMT_D16, 0.35f, D3DCMP_LESSEQUAL, TRUE, true, true, 40, 30,
     -0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0, 1, D3DTADDRESS_WRAP},
    {"without depth writes", D3DFMT_D16, 0.0f, D3DCMP_LESSEQUAL, FALSE, true, true, 40, 30, -0.5f,
     -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0, 1, D3DTADDRESS_WRAP},
};

INSTANTIATE_TEST_SUITE_P(Overlays, RasterHiddenTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // Each character that is not a letter or digit becomes '_', so "cockpit
                           // on a 32-bit depth buffer" becomes "cockpit_on_a_32_bit_depth_buffer".
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace

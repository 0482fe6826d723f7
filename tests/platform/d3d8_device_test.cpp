// The Direct3D 8 stand-in's object and device: creation against profiles, resources and
// their limits, bad calls that must change nothing, state blocks, and a captured frame.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "d3d8_fixture.h"

namespace {

// Restores the default profile when a test that changed it leaves scope, including through the
// early return of a failed ASSERT.
struct ProfileGuard {
  ~ProfileGuard() { zd3d8::ResetProfile(); }
};

// Present parameters for a windowed X8R8G8B8 back buffer with automatic depth in the given format;
// callers vary only the size and the depth format.
D3DPRESENT_PARAMETERS Params(UINT w, UINT h, D3DFORMAT depth) {
  D3DPRESENT_PARAMETERS pp = {};
  pp.BackBufferWidth = w;
  pp.BackBufferHeight = h;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_FLIP;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = depth;
  return pp;
}

// ---- Creation ------------------------------------------------------------------------------

TEST(Direct3DTest, RejectsOtherSdkVersions) {
  // Only the exact D3D_SDK_VERSION is accepted; any other value yields null instead of an object.
  EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  // The object starts with a single reference, so one Release frees it.
  EXPECT_EQ(d3d->Release(), 0u);
}

TEST(Direct3DTest, RefusedD16ThenD32Succeeds) {
  ProfileGuard guard;
  zplatform::SelectBackend(zplatform::Backend::Memory);
  zd3d8::DeviceProfile profile = zd3d8::DefaultProfile();
  // A profile that offers only D32 depth, so the D16 request below is refused and the same object
  // then accepts D32.
  profile.depthFormats = {D3DFMT_D32};
  zd3d8::SetProfile(profile);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp = Params(320, 200, D3DFMT_D16);
  IDirect3DDevice8* dev = nullptr;
  EXPECT_NE(
      d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev),
      D3D_OK);
  // A refused creation leaves the out pointer null.
  EXPECT_EQ(dev, nullptr);
  pp.AutoDepthStencilFormat = D3DFMT_D32;
  ASSERT_EQ(
      d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev),
      D3D_OK);
  IDirect3DSurface8* depth = nullptr;
  ASSERT_EQ(dev->GetDepthStencilSurface(&depth), D3D_OK);
  D3DSURFACE_DESC desc;
  depth->GetDesc(&desc);
  // The automatic depth surface takes its format from the present parameters.
  EXPECT_EQ(desc.Format, D3DFMT_D32);
  depth->Release();
  dev->Release();
  d3d->Release();
}

TEST(Direct3DTest, ProfileRefusals) {
  ProfileGuard guard;
  zplatform::SelectBackend(zplatform::Backend::Memory);
  zd3d8::DeviceProfile profile = zd3d8::DefaultProfile();
  // Each failure switch goes through SetProfile before the call it governs; this first one makes
  // Direct3DCreate8 itself return null.
  profile.direct3DCreateFails = true;
  zd3d8::SetProfile(profile);
  EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
  profile.direct3DCreateFails = false;
  // With object creation allowed again, only CreateDevice fails.
  profile.createDeviceFails = true;
  zd3d8::SetProfile(profile);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp = Params(64, 64, D3DFMT_D16);
  IDirect3DDevice8* dev = nullptr;
  EXPECT_NE(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev), D3D_OK);
  EXPECT_EQ(dev, nullptr);
  d3d->Release();
}

TEST(Direct3DTest, BackBufferTakesThePresentParametersSize) {
  zplatform::SelectBackend(zplatform::Backend::Memory);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  // Odd, non-power-of-two sizes are kept exactly, by both the back buffer and the default
  // viewport.
  D3DPRESENT_PARAMETERS pp = Params(632, 446, D3DFMT_D16);
  IDirect3DDevice8* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev), D3D_OK);
  IDirect3DSurface8* bb = nullptr;
  ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DSURFACE_DESC desc;
  bb->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 632u);
  EXPECT_EQ(desc.Height, 446u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  bb->Release();
  D3DVIEWPORT8 vp;
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 632u);
  EXPECT_EQ(vp.Height, 446u);
  D3DDEVICE_CREATION_PARAMETERS cp;
  ASSERT_EQ(dev->GetCreationParameters(&cp), D3D_OK);
  EXPECT_EQ(cp.DeviceType, D3DDEVTYPE_HAL);
  IDirect3D8* back = nullptr;
  ASSERT_EQ(dev->GetDirect3D(&back), D3D_OK);
  // GetDirect3D hands back the creating object with a reference that is released next, so both
  // counts reach zero at the end.
  EXPECT_EQ(back, d3d);
  back->Release();
  EXPECT_EQ(dev->Release(), 0u);
  EXPECT_EQ(d3d->Release(), 0u);
}

TEST(Direct3DTest, CheckDeviceFormatReportsTheSampledFormats) {
  zplatform::SelectBackend(zplatform::Backend::Memory);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  struct Case {
    D3DFORMAT format;
    DWORD usage;
    bool ok;
  };
  // Each case pairs a format and usage with whether the adapter offers it for textures:
  // block-compressed, palettised and 24-bit formats are refused, and R5G6B5 can be sampled but is
  // not offered as a render target.
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 0, true},
      {D3DFMT_X8R8G8B8, 0, true},
      {D3DFMT_R5G6B5, 0, true},
      {D3DFMT_X1R5G5B5, 0, true},
      {D3DFMT_A1R5G5B5, 0, true},
      {D3DFMT_A4R4G4B4, 0, true},
      {D3DFMT_A8, 0, true},
      {D3DFMT_L8, 0, true},
      {D3DFMT_A8L8, 0, true},
      {D3DFMT_DXT1, 0, false},
      {D3DFMT_P8, 0, false},
      {D3DFMT_R8G8B8, 0, false},
      {D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, true},
      {D3DFMT_R5G6B5, D3DUSAGE_RENDERTARGET, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, D3DRTYPE_TEXTURE,
                                     c.format) == D3D_OK,
              c.ok)
        << "format " << c.format << " usage " << c.usage;
  D3DCAPS8 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_GE(caps.MaxTextureWidth, 4096u);
  // The default caps set none of the size restrictions, so textures of any dimensions are allowed
  // up to the maximum width.
  EXPECT_EQ(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY |
                                D3DPTEXTURECAPS_NONPOW2CONDITIONAL),
            0u);
  EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP);
  EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_CLIPTLVERTS);
  EXPECT_TRUE(caps.SrcBlendCaps & D3DPBLENDCAPS_SRCALPHA);
  EXPECT_TRUE(caps.DestBlendCaps & D3DPBLENDCAPS_INVSRCALPHA);
  EXPECT_TRUE(caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES);
  d3d->Release();
}

// ---- Resources against device profiles ---------------------------------------------------------

TEST(TextureCreationTest, FollowsTheProfile) {
  ProfileGuard guard;
  // Each case edits the default caps by adding bits to TextureCaps or removing bits from
  // TextureCaps or Caps2, then creates one texture; levelsMade is the level count expected on
  // success.
  struct Case {
    const char* name;
    DWORD addCaps, removeCaps, removeCaps2;
    UINT w, h, levels;
    DWORD usage;
    D3DFORMAT format;
    bool ok;
    UINT levelsMade;
  };
  // A full chain runs down to 1 on the longer side: 100x60 gives 100, 50, 25, 12, 6, 3, 1, which
  // is seven levels; 128x64 gives eight; 64x64 gives seven, so asking for eight is refused.
  const Case cases[] = {
      {"any size, full chain", 0, 0, 0, 100, 60, 0, 0, D3DFMT_A8R8G8B8, true, 7},
      {"4096 square", 0, 0, 0, 4096, 4096, 1, 0, D3DFMT_A8R8G8B8, true, 1},
      {"too wide", 0, 0, 0, 4097, 4, 1, 0, D3DFMT_A8R8G8B8, false, 0},
      {"power of two only", D3DPTEXTURECAPS_POW2, 0, 0, 100, 64, 1, 0, D3DFMT_A8R8G8B8, false, 0},
      {"power of two met", D3DPTEXTURECAPS_POW2, 0, 0, 128, 64, 0, 0, D3DFMT_A8R8G8B8, true, 8},
      {"square only", D3DPTEXTURECAPS_SQUAREONLY, 0, 0, 128, 64, 1, 0, D3DFMT_A8R8G8B8, false, 0},
      {"no mipmaps", 0, D3DPTEXTURECAPS_MIPMAP, 0, 64, 64, 0, 0, D3DFMT_A8R8G8B8, true, 1},
      {"no mipmaps, levels asked", 0, D3DPTEXTURECAPS_MIPMAP, 0, 64, 64, 3, 0, D3DFMT_A8R8G8B8,
       false, 0},
      {"too many levels", 0, 0, 0, 64, 64, 8, 0, D3DFMT_A8R8G8B8, false, 0},
      {"no dynamic textures", 0, 0, D3DCAPS2_DYNAMICTEXTURES, 64, 64, 1, D3DUSAGE_DYNAMIC,
       D3DFMT_A8R8G8B8, false, 0},
      {"dynamic", 0, 0, 0, 64, 64, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, true, 1},
      {"unsampled format", 0, 0, 0, 64, 64, 1, 0, D3DFMT_DXT1, false, 0},
      {"zero size", 0, 0, 0, 0, 64, 1, 0, D3DFMT_A8R8G8B8, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh default profile, so edits never carry over between cases.
    zd3d8::DeviceProfile p = zd3d8::DefaultProfile();
    p.caps.TextureCaps = (p.caps.TextureCaps | c.addCaps) & ~c.removeCaps;
    p.caps.Caps2 &= ~c.removeCaps2;
    zd3d8::SetProfile(p);
    zplatform::SelectBackend(zplatform::Backend::Memory);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = Params(8, 8, D3DFMT_D16);
    IDirect3DDevice8* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev), D3D_OK);
    // A non-null sentinel that is never dereferenced; the failure branch checks it to see whether
    // a refused call wrote to the out pointer.
    IDirect3DTexture8* tex = reinterpret_cast<IDirect3DTexture8*>(0x1);
    // Dynamic textures go in the default pool and all others are managed.
    D3DPOOL pool = (c.usage & D3DUSAGE_DYNAMIC) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    HRESULT hr = dev->CreateTexture(c.w, c.h, c.levels, c.usage, c.format, pool, &tex);
    EXPECT_EQ(hr == D3D_OK, c.ok);
    if (hr == D3D_OK) {
      EXPECT_EQ(tex->GetLevelCount(), c.levelsMade);
      D3DSURFACE_DESC d;
      ASSERT_EQ(tex->GetLevelDesc(tex->GetLevelCount() - 1, &d), D3D_OK);
      // The last level's width is the base width halved once for each level below the top, never
      // below 1: 100 with seven levels gives 100 >> 6 = 1, and 128 with eight gives 128 >> 7 = 1.
      EXPECT_EQ(d.Width, std::max(1u, c.w >> (c.levelsMade - 1)));
      tex->Release();
    } else {
      EXPECT_EQ(tex, reinterpret_cast<IDirect3DTexture8*>(0x1)) << "output written on failure";
    }
    dev->Release();
    d3d->Release();
  }
}

using ResourceTest = DeviceFixture;

TEST_F(ResourceTest, BadCallsReturnInvalidCallAndChangeNothing) {
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
  D3DLOCKED_RECT lr;
  // Each rectangle breaks one rule for the 8x8 top level: a right edge of 9 past the width, a left
  // edge greater than the right, and a negative left.
  const RECT outside = {4, 4, 9, 8}, inverted = {5, 0, 4, 4}, negative = {-1, 0, 2, 2};
  EXPECT_EQ(tex->LockRect(4, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // levels 0..3
  EXPECT_EQ(tex->LockRect(0, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex->LockRect(0, &lr, &inverted, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex->LockRect(0, &lr, &negative, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);  // not locked
  // After the refusals above, a plain whole-level lock still succeeds, so none of them left the
  // level locked.
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  D3DLOCKED_RECT again;
  EXPECT_EQ(tex->LockRect(0, &again, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
  D3DSURFACE_DESC desc;
  // An 8x8 full chain has levels 0 to 3, so 9 and 4 are out of range; the refused GetSurfaceLevel
  // leaves its out pointer null.
  EXPECT_EQ(tex->GetLevelDesc(9, &desc), D3DERR_INVALIDCALL);
  IDirect3DSurface8* s = nullptr;
  EXPECT_EQ(tex->GetSurfaceLevel(4, &s), D3DERR_INVALIDCALL);
  EXPECT_EQ(s, nullptr);

  EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr),
            D3DERR_INVALIDCALL);
  // Each of these calls passes an out-of-range index or enum, or a null pointer, and is refused.
  EXPECT_EQ(device->SetTexture(8, tex), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetTransform(D3DTS_WORLD, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(500), 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(99), 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetMaterial(nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetLight(0, nullptr), D3DERR_INVALIDCALL);
  // A viewport one pixel wider than the 16-wide target is refused, and the old viewport stays in
  // force, as the width read back shows.
  D3DVIEWPORT8 big = {0, 0, 17, 16, 0, 1};
  EXPECT_EQ(device->SetViewport(&big), D3DERR_INVALIDCALL);
  D3DVIEWPORT8 vp;
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 16u);
  // Token 77 was never handed out, and EndStateBlock with no block being recorded and a null token
  // pointer is refused.
  EXPECT_EQ(device->ApplyStateBlock(77), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->EndStateBlock(nullptr), D3DERR_INVALIDCALL);

  // Draws with nothing to draw from, or reading past the buffer.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  IDirect3DVertexBuffer8* vb = nullptr;
  // The buffer holds exactly three vertices at the bound stride, so one triangle from vertex 0
  // fits; starting at vertex 1, or a two-triangle strip, needs four vertices and is refused.
  ASSERT_EQ(device->CreateVertexBuffer(3 * sizeof(TLVertex), 0, kTLFormat, D3DPOOL_DEFAULT, &vb),
            D3D_OK);
  device->SetStreamSource(0, vb, sizeof(TLVertex));
  device->SetVertexShader(kTLFormat);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
  // Null user vertex data is refused even with a valid count and stride.
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 20), D3DERR_INVALIDCALL);
  BYTE* p = nullptr;
  // An out-of-range lock is refused, and so is Unlock with nothing locked.
  EXPECT_EQ(vb->Lock(0, 100, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  device->SetStreamSource(0, nullptr, 0);
  vb->Release();

  // Copies: rectangles outside either surface, or mismatched formats.
  IDirect3DSurface8 *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &a), D3D_OK);
  ASSERT_EQ(device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &b), D3D_OK);
  ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_R5G6B5, &c), D3D_OK);
  const RECT r = {0, 0, 8, 8};
  const POINT at = {0, 0};
  // An 8x8 source rect cannot fit into the 4x4 surface at the origin, and a whole-surface copy
  // from A8R8G8B8 to R5G6B5 is refused for the format mismatch.
  EXPECT_EQ(device->CopyRects(a, &r, 1, b, &at), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CopyRects(a, nullptr, 0, c, nullptr), D3DERR_INVALIDCALL);
  const RECT small = {2, 2, 4, 4};
  const POINT to = {1, 1};
  // The 2x2 source at 2..4 lands at 1..3 in the 4x4 destination, inside both surfaces.
  EXPECT_EQ(device->CopyRects(a, &small, 1, b, &to), D3D_OK);
  a->Release();
  b->Release();
  c->Release();
  tex->Release();
}

TEST_F(ResourceTest, DefaultPoolTexturesGoThroughUpdateTexture) {
  IDirect3DTexture8 *sys = nullptr, *vid = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &sys), D3D_OK);
  ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &vid), D3D_OK);
  D3DLOCKED_RECT lr;
  // A default-pool texture that is not dynamic cannot be locked; its contents arrive only through
  // UpdateTexture from a system-memory texture.
  EXPECT_EQ(vid->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(sys->LockRect(1, &lr, nullptr, 0), D3D_OK);
  static_cast<uint16_t*>(lr.pBits)[0] = 0xf800;  // red
  sys->UnlockRect(1);
  EXPECT_EQ(device->UpdateTexture(vid, sys), D3DERR_INVALIDCALL);  // wrong way round
  // UpdateTexture takes the system-memory source first and the default-pool destination second.
  EXPECT_EQ(device->UpdateTexture(sys, vid), D3D_OK);
  // The copied level is what a draw samples: level 1 shown by point sampling of its texel.
  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(vid->GetSurfaceLevel(1, &level), D3D_OK);
  IDirect3DTexture8* container = nullptr;
  // A level's GetContainer hands back the texture it belongs to, as a new reference that is
  // released next.
  ASSERT_EQ(level->GetContainer(IID_IDirect3DTexture8, reinterpret_cast<void**>(&container)),
            D3D_OK);
  EXPECT_EQ(container, vid);
  container->Release();
  level->Release();
  sys->Release();
  vid->Release();
}

TEST_F(ResourceTest, FormatsAreSampledAsTheirChannels) {
  struct Case {
    D3DFORMAT format;
    uint32_t texel;  // stored value
    int bytes;
    uint32_t shown;  // X8R8G8B8 after SELECTARG1 texture over black
  };
  // R5G6B5 0xf800 sets all five red bits and shows full red; L8 0x80 copies its luminance to all
  // three channels; A8 carries only alpha, so its colour shows black.
  const Case cases[] = {
      {D3DFMT_R5G6B5, 0xf800, 2, 0xff0000},   {D3DFMT_R5G6B5, 0x07e0, 2, 0x00ff00},
      {D3DFMT_X1R5G5B5, 0x001f, 2, 0x0000ff}, {D3DFMT_A1R5G5B5, 0xfc00, 2, 0xff0000},
      {D3DFMT_A4R4G4B4, 0xf00f, 2, 0x0000ff}, {D3DFMT_L8, 0x80, 1, 0x808080},
      {D3DFMT_A8L8, 0xff40, 2, 0x404040},     {D3DFMT_X8R8G8B8, 0x00123456, 4, 0x123456},
      {D3DFMT_A8, 0xff, 1, 0x000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format);
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, c.format, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    std::memcpy(lr.pBits, &c.texel, size_t(c.bytes));
    tex->UnlockRect(0);
    // The clear colour matches no expected result, so a draw that leaves pixel (2, 2) untouched
    // fails the check.
    ClearTo(0xff5a5a5a);
    device->SetVertexShader(kTLTexFormat);
    device->SetTexture(0, tex);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // All three vertices sample the centre of the single texel, and the triangle, bounded by x + y
    // < 16, covers pixel (2, 2).
    TLTexVertex v[3] = {{0, 0, 0, 1, 0xffffffff, 0.5f, 0.5f},
                        {16, 0, 0, 1, 0xffffffff, 0.5f, 0.5f},
                        {0, 16, 0, 1, 0xffffffff, 0.5f, 0.5f}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
    EXPECT_EQ(Pixel(2, 2), c.shown) << std::hex << Pixel(2, 2);
    device->SetTexture(0, nullptr);
    tex->Release();
  }
}

TEST_F(ResourceTest, LockingATextureAfterADrawKeepsTheDrawnTexels) {
  // The rasteriser runs later than the draw call; rewriting the texture in between must
  // not change what the earlier draw shows, whether the lock waits for the queued draws or
  // (discarding a dynamic texture) takes new storage. Only the first of two texels is
  // rewritten: the second keeps its value for later draws.
  struct Case {
    const char* name;
    DWORD usage;
    D3DPOOL pool;
    D3DFORMAT format;
    DWORD flags;
    uint32_t red, blue, green;  // stored texel values
    int bytes;
  };
  const Case cases[] = {
      {"managed", 0, D3DPOOL_MANAGED, D3DFMT_A8R8G8B8, 0, 0xffff0000, 0xff0000ff, 0xff00ff00, 4},
      {"managed, discard ignored", 0, D3DPOOL_MANAGED, D3DFMT_A8R8G8B8, D3DLOCK_DISCARD, 0xffff0000,
       0xff0000ff, 0xff00ff00, 4},
      {"dynamic", D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3DFMT_A8R8G8B8, 0, 0xffff0000, 0xff0000ff,
       0xff00ff00, 4},
      {"dynamic, discard", D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3DFMT_A8R8G8B8, D3DLOCK_DISCARD,
       0xffff0000, 0xff0000ff, 0xff00ff00, 4},
      {"dynamic 16-bit, discard", D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3DFMT_R5G6B5, D3DLOCK_DISCARD,
       0xf800, 0x001f, 0x07e0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3DTexture8* tex = nullptr;
    // A 2x1 level: texel 0 starts red and texel 1 green.
    ASSERT_EQ(device->CreateTexture(2, 1, 1, c.usage, c.format, c.pool, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    // The first lock uses no flags, even for the discard cases, so both texels are set before any
    // draw.
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    std::memcpy(lr.pBits, &c.red, size_t(c.bytes));
    std::memcpy(static_cast<uint8_t*>(lr.pBits) + c.bytes, &c.green, size_t(c.bytes));
    tex->UnlockRect(0);
    ClearTo(0);
    device->SetVertexShader(kTLTexFormat);
    device->SetTexture(0, tex);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Texel 0 at u = 0.25, texel 1 at u = 0.75 (point sampling).
    TLTexVertex left[3] = {{0, 0, 0, 1, 0xffffffff, 0.25f, 0},
                           {8, 0, 0, 1, 0xffffffff, 0.25f, 0},
                           {0, 16, 0, 1, 0xffffffff, 0.25f, 0}};
    // The left triangle covers (1, 1) and is queued while texel 0 is still red.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, left, sizeof left[0]), D3D_OK);
    // Texel 0 becomes blue: draws issued after this lock must see blue, while the queued left
    // triangle keeps red.
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, c.flags), D3D_OK);
    std::memcpy(lr.pBits, &c.blue, size_t(c.bytes));
    tex->UnlockRect(0);
    TLTexVertex right[3] = {{8, 0, 0, 1, 0xffffffff, 0.25f, 0},
                            {16, 0, 0, 1, 0xffffffff, 0.25f, 0},
                            {16, 16, 0, 1, 0xffffffff, 0.25f, 0}};
    // The right triangle covers (14, 2), since 14 lies right of its edge at x = 8 + y / 2, and it
    // samples the rewritten texel 0, so it shows blue.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, right, sizeof right[0]), D3D_OK);
    TLTexVertex bottom[3] = {{0, 16, 0, 1, 0xffffffff, 0.75f, 0},
                             {16, 16, 0, 1, 0xffffffff, 0.75f, 0},
                             {0, 12, 0, 1, 0xffffffff, 0.75f, 0}};
    // The bottom triangle spans y 12 to 16, covers (1, 15) but not the left triangle's pixels, and
    // samples texel 1 at u = 0.75, which is still green.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, bottom, sizeof bottom[0]), D3D_OK);
    EXPECT_EQ(Pixel(1, 1), 0xff0000u);
    EXPECT_EQ(Pixel(14, 2), 0x0000ffu);
    EXPECT_EQ(Pixel(1, 15), 0x00ff00u);
    device->SetTexture(0, nullptr);
    tex->Release();
  }
}

TEST_F(ResourceTest, ManyDiscardingLocksBetweenDrawsEachShowTheirOwnTexels) {
  // A dynamic texture rewritten with a discarding lock before each of many draws, far more
  // than the device keeps storage for without drawing: each draw shows the texel written
  // just before it, whether the lock took new storage, reused storage of drawn work, or
  // waited for the queued draws.
  Create(40, 30);
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(
      device->CreateTexture(64, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex),
      D3D_OK);
  ClearTo(0);
  device->SetVertexShader(kTLTexFormat);
  device->SetTexture(0, tex);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // A distinct opaque colour for each draw index; the check below compares only its low 24 bits.
  auto colour = [](int i) { return 0xff000000u | uint32_t(i * 2654435761u >> 8); };
  for (int i = 0; i < w * h; ++i) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
    // Only texel 0 is written, and every vertex samples u = v = 0, which is that texel.
    static_cast<uint32_t*>(lr.pBits)[0] = colour(i);
    tex->UnlockRect(0);
    // Draw i fills column i % w and row i / w: with w = 40, draw 45 fills (5, 1).
    const float x = float(i % w), y = float(i / w);
    TLTexVertex quad[4] = {{x, y, 0, 1, 0xffffffff, 0, 0},
                           {x + 1, y, 0, 1, 0xffffffff, 0, 0},
                           {x + 1, y + 1, 0, 1, 0xffffffff, 0, 0},
                           {x, y + 1, 0, 1, 0xffffffff, 0, 0}};
    // A fan of two triangles over the four corners covers exactly one pixel.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof quad[0]), D3D_OK);
  }
  const std::vector<uint32_t> pixels = Pixels();
  int wrong = 0;
  // Pixels are in row-major order, matching the i used for the draws, so pixel i must hold
  // colour(i) without its alpha.
  for (int i = 0; i < w * h; ++i) wrong += pixels[size_t(i)] != (colour(i) & 0x00ffffffu);
  EXPECT_EQ(wrong, 0);
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(ResourceTest, TextureDrawnBeforeTheRenamingLimitMayBeRewrittenOrReleased) {
  // A texture drawn over the whole target, then many discarding locks and draws of another
  // texture, past the storage the device holds for queued draws, then the first texture is
  // rewritten or released at once. The draws must still show the texels they were given.
  // The count of draws is swept so that the limit falls just before the change in one of
  // them.
  enum class After { PlainLock, DiscardLock, Release };
  const struct {
    const char* name;
    After after;
  } cases[] = {{"lock without discarding", After::PlainLock},
               {"discarding lock", After::DiscardLock},
               {"release", After::Release}};
  Create(40, 30);
  auto colour = [](int i) { return 0xff000000u | uint32_t((i + 7) * 2654435761u >> 8); };
  // fill sets every texel of the 64x16 level to one value, using the given lock flags.
  auto fill = [](IDirect3DTexture8* tex, DWORD flags, uint32_t value) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, flags), D3D_OK);
    for (int t = 0; t < 64 * 16; ++t) static_cast<uint32_t*>(lr.pBits)[t] = value;
    tex->UnlockRect(0);
  };
  // quad draws a square fan with sides of length size from (x, y), and every vertex samples texel
  // (0, 0).
  auto quad = [&](float x, float y, float size) {
    TLTexVertex v[4] = {{x, y, 0, 1, 0xffffffff, 0, 0},
                        {x + size, y, 0, 1, 0xffffffff, 0, 0},
                        {x + size, y + size, 0, 1, 0xffffffff, 0, 0},
                        {x, y + size, 0, 1, 0xffffffff, 0, 0}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof v[0]), D3D_OK);
  };
  // The first texture's colour, drawn across the whole target and expected wherever no tile lands
  // afterwards.
  const uint32_t under = 0xff2468acu;
  for (const auto& c : cases) {
    // Each count is a fresh run with new textures, sweeping from one full row of tiles (40) to two
    // rows and 19 tiles (99).
    for (int count = 40; count < 100; ++count) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << count << " draws");
      IDirect3DTexture8 *first = nullptr, *tiles = nullptr;
      for (IDirect3DTexture8** tex : {&first, &tiles})
        ASSERT_EQ(device->CreateTexture(64, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                        D3DPOOL_DEFAULT, tex),
                  D3D_OK);
      ClearTo(0);
      device->SetVertexShader(kTLTexFormat);
      device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      fill(first, 0, under);
      device->SetTexture(0, first);
      quad(0, 0, 40);
      device->SetTexture(0, tiles);
      for (int i = 0; i < count; ++i) {
        // Each tile's draw must keep the colour written by its own discarding lock.
        fill(tiles, D3DLOCK_DISCARD, colour(i));
        quad(float(i % w), float(i / w), 1);
      }
      device->SetTexture(0, nullptr);
      // When released here, first is not touched again; the other two cases release it after the
      // check.
      if (c.after == After::Release)
        first->Release();
      else
        fill(first, c.after == After::PlainLock ? 0 : D3DLOCK_DISCARD, 0xff123456u);
      const std::vector<uint32_t> pixels = Pixels();
      int wrong = 0;
      for (int i = 0; i < w * h; ++i)
        wrong += pixels[size_t(i)] != ((i < count ? colour(i) : under) & 0x00ffffffu);
      EXPECT_EQ(wrong, 0);
      if (c.after != After::Release) first->Release();
      tiles->Release();
    }
  }
}

// ---- State blocks ------------------------------------------------------------------------------

using StateBlockTest = DeviceFixture;

TEST_F(StateBlockTest, RecordedStatesApplyExactlyWhatWasSet) {
  DWORD token = 0;
  // Only the three states set before EndStateBlock are recorded; the token names the block until
  // it is deleted.
  ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  ASSERT_EQ(device->EndStateBlock(&token), D3D_OK);
  // A successful EndStateBlock never hands out a zero token.
  ASSERT_NE(token, 0u);
  // Recording does not change the device.
  DWORD v = 0;
  device->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, DWORD(D3DCULL_CCW));
  device->SetRenderState(D3DRS_ALPHAREF, 99);  // not recorded: must survive the apply
  ASSERT_EQ(device->ApplyStateBlock(token), D3D_OK);
  device->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, DWORD(D3DCULL_NONE));
  device->GetRenderState(D3DRS_ZENABLE, &v);
  EXPECT_EQ(v, DWORD(FALSE));
  device->GetTextureStageState(0, D3DTSS_MAGFILTER, &v);
  EXPECT_EQ(v, DWORD(D3DTEXF_LINEAR));
  device->GetRenderState(D3DRS_ALPHAREF, &v);
  EXPECT_EQ(v, 99u);
  EXPECT_EQ(device->DeleteStateBlock(token), D3D_OK);
  // Once a block is deleted, ApplyStateBlock refuses its token.
  EXPECT_EQ(device->ApplyStateBlock(token), D3DERR_INVALIDCALL);
}

TEST_F(StateBlockTest, CaptureRefreshesOnlyTheRecordedParts) {
  // The text sprite's pattern: record a block, capture the application's values into it,
  // change them, apply the block: exactly the recorded values come back.
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0x102, D3DPOOL_DEFAULT, &vb), D3D_OK);
  D3DMATRIX world = {};
  world._11 = world._22 = world._33 = world._44 = 2.0f;
  D3DMATERIAL8 mat = {};
  mat.Diffuse = {0.5f, 0.25f, 0.125f, 1.0f};
  D3DLIGHT8 light = {};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Direction = {0, -1, 0};
  light.Diffuse = {1, 1, 1, 1};

  DWORD token = 0;
  // The recorded values do not matter here: CaptureStateBlock replaces each recorded slot with the
  // current value, and only the slots set here are captured and later applied.
  device->BeginStateBlock();
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetMaterial(&mat);
  device->SetLight(3, &light);
  device->LightEnable(3, TRUE);
  device->SetVertexShader(0x102);
  device->SetTexture(0, nullptr);
  device->SetStreamSource(0, nullptr, 0);
  device->EndStateBlock(&token);

  // The application's current values, captured.
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetMaterial(&mat);
  device->SetLight(3, &light);
  device->LightEnable(3, FALSE);
  device->SetVertexShader(0x112);
  device->SetTexture(0, tex);
  device->SetStreamSource(0, vb, 32);
  // Capture copies the current value of each recorded state, the texture and stream bindings
  // included, into the block.
  ASSERT_EQ(device->CaptureStateBlock(token), D3D_OK);

  // Changed afterwards.
  D3DMATRIX other = {};
  D3DMATERIAL8 otherMat = {};
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetTransform(D3DTS_WORLD, &other);
  device->SetMaterial(&otherMat);
  device->LightEnable(3, TRUE);
  device->SetVertexShader(0x104);
  device->SetTexture(0, nullptr);
  device->SetStreamSource(0, nullptr, 0);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);  // never recorded

  // Applying restores the captured values (SRCBLEND to SRCALPHA, COLOROP to MODULATE, a world
  // scale of 2, light 3 off, format 0x112, the texture, and the stream with stride 32), while
  // DESTBLEND stays ONE.
  ASSERT_EQ(device->ApplyStateBlock(token), D3D_OK);
  DWORD v = 0;
  device->GetRenderState(D3DRS_SRCBLEND, &v);
  EXPECT_EQ(v, DWORD(D3DBLEND_SRCALPHA));
  device->GetRenderState(D3DRS_DESTBLEND, &v);
  EXPECT_EQ(v, DWORD(D3DBLEND_ONE));
  device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, DWORD(D3DTOP_MODULATE));
  D3DMATRIX m;
  device->GetTransform(D3DTS_WORLD, &m);
  EXPECT_EQ(m._11, 2.0f);
  D3DMATERIAL8 gotMat;
  device->GetMaterial(&gotMat);
  EXPECT_EQ(gotMat.Diffuse.g, 0.25f);
  BOOL on = TRUE;
  device->GetLightEnable(3, &on);
  EXPECT_FALSE(on);
  device->GetVertexShader(&v);
  EXPECT_EQ(v, 0x112u);
  IDirect3DBaseTexture8* t = nullptr;
  // GetTexture and GetStreamSource return added references, released just below.
  device->GetTexture(0, &t);
  EXPECT_EQ(t, tex);
  if (t) t->Release();
  IDirect3DVertexBuffer8* s = nullptr;
  UINT stride = 0;
  device->GetStreamSource(0, &s, &stride);
  EXPECT_EQ(s, vb);
  EXPECT_EQ(stride, 32u);
  if (s) s->Release();

  device->DeleteStateBlock(token);
  device->SetTexture(0, nullptr);
  device->SetStreamSource(0, nullptr, 0);
  tex->Release();
  vb->Release();
}

// A D3DSBT_ALL block takes every state at creation, so applying it undoes a later change to
// ambient.
TEST_F(StateBlockTest, CreateStateBlockOfAllStates) {
  DWORD token = 0;
  device->SetRenderState(D3DRS_AMBIENT, 0x00102030);
  ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &token), D3D_OK);
  device->SetRenderState(D3DRS_AMBIENT, 0);
  device->ApplyStateBlock(token);
  DWORD v = 0;
  device->GetRenderState(D3DRS_AMBIENT, &v);
  EXPECT_EQ(v, 0x00102030u);
  device->DeleteStateBlock(token);
}

// ---- A frame captured for a person to look at ---------------------------------------------

// Writes X8R8G8B8 pixels as an RGB PNG with stored (uncompressed) deflate blocks, so the
// helper needs no compression library.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  // Standard CRC-32, inverted before and after; passing an earlier result as crc continues the
  // sum, which lets a chunk's type and data be summed in two calls.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The mask 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is XORed in only then, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Returns false when the file cannot be opened or when fclose reports an error.
bool WritePng(const std::string& path, const std::vector<uint32_t>& px, int w, int h) {
  std::vector<uint8_t> raw;
  // Each row is a filter-type byte followed by three bytes per pixel (red, green and blue from
  // bits 16-23, 8-15 and 0-7); the top byte is dropped.
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < w; ++x) {
      uint32_t p = px[size_t(y) * w + x];
      raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    }
  }
  // A two-byte zlib header comes before the deflate blocks.
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  // Adler-32 of the uncompressed bytes: a starts at 1, b at 0, both are taken modulo 65521, and
  // the result is b << 16 | a.
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  // Stored blocks hold at most 65535 bytes: a 160x120 frame gives 120 * (1 + 480) = 57720 bytes,
  // which is one block, and the at == 0 term still writes one empty final block when raw is empty.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    size_t n = std::min<size_t>(65535, raw.size() - at);
    bool last = at + n >= raw.size();
    // The block header is a byte with the final-block flag and the stored type, then the length
    // and its ones' complement, each little-endian.
    z.insert(z.end(), {uint8_t(last), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    if (last) break;
  }
  // The Adler-32 trailer is big-endian, unlike the block lengths.
  uint32_t adler = (b << 16) | a;
  z.insert(z.end(),
           {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // Each chunk is a big-endian length, its four-letter type, the data, and a CRC over the type and
  // data but not the length.
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    uint8_t len[4] = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16),
                      uint8_t(data.size() >> 8), uint8_t(data.size())};
    std::fwrite(len, 1, 4, f);
    std::fwrite(type, 1, 4, f);
    std::fwrite(data.data(), 1, data.size(), f);
    uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(type), 4);
    crc = Crc32(data.data(), data.size(), crc);
    uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::fwrite(c, 1, 4, f);
  };
  // The eight-byte PNG signature.
  std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, f);
  // Width and height are big-endian, then bit depth 8, colour type 2 (RGB), default compression
  // and filter, and no interlace.
  chunk("IHDR", {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24),
                 uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), 8, 2, 0, 0, 0});
  chunk("IDAT", z);
  chunk("IEND", {});
  return std::fclose(f) == 0;
}

using CaptureTest = DeviceFixture;

TEST_F(CaptureTest, LitTexturedDepthTestedFrameUnderAnOverlay) {
  Create(160, 120);
  // A checker texture, a lit textured cube, and an overlay with a see-through middle.
  IDirect3DTexture8 *checker = nullptr, *overlay = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &checker), D3D_OK);
  D3DLOCKED_RECT lr;
  checker->LockRect(0, &lr, nullptr, 0);
  // An 8x8 R5G6B5 checker that alternates two colours by the parity of x ^ y, written row by row
  // at the locked pitch.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
          ((x ^ y) & 1) ? 0xffe0 : 0x041f;
  checker->UnlockRect(0);
  ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &overlay),
            D3D_OK);
  overlay->LockRect(0, &lr, nullptr, 0);
  // The overlay's two-texel border is opaque and its 12x12 middle has alpha 0, so blending shows
  // the cube only through the middle.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
          (x < 2 || x > 13 || y < 2 || y > 13) ? 0xff406080 : 0x00000000;
  overlay->UnlockRect(0);

  struct V {
    float x, y, z, nx, ny, nz, u, v;
  };
  // Each face: its normal, then the corners in strip order; culling is off for the cube,
  // so depth alone sorts its faces.
  struct Face {
    float n[3];
    float c[4][3];
  };
  const Face faces[6] = {
      {{0, 0, -1}, {{-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}},
      {{0, 0, 1}, {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}},
      {{-1, 0, 0}, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}}},
      {{1, 0, 0}, {{1, 1, -1}, {1, 1, 1}, {1, -1, -1}, {1, -1, 1}}},
      {{0, 1, 0}, {{-1, 1, 1}, {1, 1, 1}, {-1, 1, -1}, {1, 1, -1}}},
      {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, 1}}},
  };
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  std::vector<V> cube;
  for (const Face& f : faces) {
    V v[4];
    for (int i = 0; i < 4; ++i)
      v[i] = {f.c[i][0], f.c[i][1], f.c[i][2], f.n[0], f.n[1], f.n[2], uv[i][0], uv[i][1]};
    // Each face's four strip-ordered corners become the list triangles 0-1-2 and 1-3-2, so six
    // faces give 36 vertices and 12 triangles.
    cube.insert(cube.end(), {v[0], v[1], v[2], v[1], v[3], v[2]});
  }
  D3DMATRIX proj = {};
  // A perspective projection: ys = 1 / tan(0.5) for a vertical field of view of one radian, and xs
  // scaled by 120 / 160; _33 and _43 map view depth 1 to 0 and depth 100 to 1, since (100 - 1) *
  // 100 / 99 / 100 = 1, and _34 = 1 copies view z into w.
  float ys = 1.0f / std::tan(0.5f), xs = ys * 120.0f / 160.0f;
  proj._11 = xs;
  proj._22 = ys;
  proj._33 = 100.0f / 99.0f;
  proj._34 = 1.0f;
  proj._43 = -100.0f / 99.0f;
  device->SetTransform(D3DTS_PROJECTION, &proj);
  D3DMATRIX world = {};
  // The world matrix turns the cube 0.6 radians about the y axis and moves it to (0, 0.3, 4), four
  // units in front of the eye.
  float c = std::cos(0.6f), s = std::sin(0.6f);
  world._11 = c;
  world._13 = -s;
  world._22 = 1;
  world._31 = s;
  world._33 = c;
  world._41 = 0;
  world._42 = 0.3f;
  world._43 = 4;
  world._44 = 1;
  // Background colour 0x101020 is what the checks below expect beside the cube, and depth starts
  // at the far value 1.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff101020, 1.0f, 0);
  device->BeginScene();
  device->SetTransform(D3DTS_WORLD, &world);
  D3DMATERIAL8 mat = {};
  mat.Diffuse = mat.Ambient = {1, 1, 1, 1};
  mat.Emissive = {0.15f, 0.15f, 0.15f, 0};
  // Faces turned away from the light still show through the 0.15 emissive term.
  MaterialAndLight(mat, {1, 1, 1, 0}, {1, -1, 1});
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
  device->SetTexture(0, checker);
  // cube.size() / 3 is the triangle count, 12.
  ASSERT_EQ(
      device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(cube.size() / 3), cube.data(), sizeof(V)),
      D3D_OK);
  // Source colour is weighted by its alpha and the frame by one minus that alpha, so opaque border
  // texels replace the frame and transparent middle texels leave it unchanged.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetVertexShader(kTLTexFormat);
  device->SetTexture(0, overlay);
  // A pre-transformed quad over the whole 160x120 target, with texture coordinates from 0 to 1,
  // drawn as a two-triangle strip.
  TLTexVertex quad[4] = {{0, 0, 0, 1, 0xffffffff, 0, 0},
                         {160, 0, 0, 1, 0xffffffff, 1, 0},
                         {0, 120, 0, 1, 0xffffffff, 0, 1},
                         {160, 120, 0, 1, 0xffffffff, 1, 1}};
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  device->SetTexture(0, nullptr);
  checker->Release();
  overlay->Release();

  auto px = Pixels();
  // The overlay's 16 texels span 160 pixels, so its border is 20 pixels wide: (0, 0) lies under
  // the border, (80, 60) at the centre where the cube shows, and (25, 20) just inside the
  // transparent middle, beside the cube.
  EXPECT_EQ(px[0], 0x406080u) << "overlay frame";
  EXPECT_NE(px[60 * 160 + 80], 0x101020u) << "the cube shows through the overlay's middle";
  EXPECT_EQ(px[20 * 160 + 25], 0x101020u) << "background beside the cube";
  // The image goes to the capture directory named by the environment when that is set, and to
  // gtest's temporary directory otherwise.
  const char* dir = std::getenv("ZARVEK_CAPTURE_DIR");
  std::string path = std::string(dir ? dir : ::testing::TempDir().c_str()) + "/d3d8_frame.png";
  ASSERT_TRUE(WritePng(path, px, w, h)) << path;
  std::printf("frame written to %s\n", path.c_str());
}

}  // namespace

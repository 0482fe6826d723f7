// Tests of text drawing through the font object: measuring and placement, clipping, the
// growing bitmap, the tiles and their textures, Begin/End and the device state, colours.
#include <gtest/gtest.h>

#include <string>

#include "fake_device.h"
#include "platform/win32/seam.h"
#include "text/d3dx8core.h"
#include "text/text_internal.h"

namespace {

using texttest::FakeDevice;

// The font is made on a FakeDevice. The renderer pointer is kept so tests can read its growing
// bitmap and its texture counter directly.
class Drawing : public ::testing::Test {
 protected:
  // Caps2 is set before the font is made because the font reads the device's capabilities when it
  // is created. With 0 the tests see eight textures used in turn; with D3DCAPS2_DYNAMICTEXTURES
  // they see one.
  void Make(DWORD caps2) {
    device.caps.Caps2 = caps2;
    LOGFONTA lf{};
    ASSERT_EQ(D3DXCreateFontIndirect(&device, &lf, &font), S_OK);
    renderer = ztext::FirstRenderer();
  }
  void SetUp() override { Make(0); }  // managed textures unless a test remakes it
  void TearDown() override {
    if (font) font->Release();
  }
  // The list of created textures is cleared before remaking. Otherwise created[0] would still name
  // a texture of the released font, and the index checks would read the wrong one.
  void Remake(DWORD caps2) {
    font->Release();
    font = nullptr;
    device.created.clear();
    Make(caps2);
  }

  // Width and height of the text as measured in a large rectangle.
  SIZE Measure(const std::string& text) {
    // The rectangle is large so that measuring is limited by the text and not by the rectangle.
    // DT_CALCRECT rewrites r to the block's extent.
    RECT r{0, 0, 4000, 4000};
    font->DrawTextA(text.c_str(), -1, &r, DT_CALCRECT, 0xFFFFFFFF);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  // Repeats `unit` until the text is wider than `atLeast`.
  std::string WiderThan(LONG atLeast, const std::string& unit = "W") {
    std::string text;
    while (Measure(text).cx <= atLeast) text += unit;
    return text;
  }
  // This sums the widths of the quads whose top edge matches the first quad's, which is the first
  // row of tiles. For example, tiles of 64, 64, 64, 64 and 44 give 300.
  LONG DrawnWidthOfFirstBand() const {
    LONG total = 0;
    for (const texttest::Draw& d : device.draws)
      if (d.Y(0) == device.draws.front().Y(0)) total += static_cast<LONG>(d.X(2) - d.X(0));
    return total;
  }

  FakeDevice device;
  ID3DXFont* font = nullptr;
  ztext::TextRenderer* renderer = nullptr;
};

// Null text or a null rectangle returns 0 before anything is set up, so the device sees no Begin
// and no draw.
TEST_F(Drawing, NullTextOrRectangleDrawsNothing) {
  RECT r{10, 10, 630, 470};
  EXPECT_EQ(font->DrawTextA(nullptr, -1, &r, 0, 0xFFFFFFFF), 0);
  EXPECT_EQ(font->DrawTextW(nullptr, -1, &r, 0, 0xFFFFFFFF), 0);
  EXPECT_EQ(font->DrawTextA("text", -1, nullptr, 0, 0xFFFFFFFF), 0);
  EXPECT_TRUE(device.draws.empty());
  EXPECT_EQ(device.begins, 0);
}

// The returned 16 is the height of one line. Centring uses left plus right, here 640: a block 100
// wide gives left (640 - 100) >> 1 = 270 and right 370. Measuring never grows the bitmap, so it
// stays at 256.
TEST_F(Drawing, CalcRectPlacesTheBlockAndDrawsNothing) {
  const SIZE block = Measure("status line");
  ASSERT_GT(block.cx, 0);
  struct Case {
    UINT format;
    RECT expected;
  };
  const Case cases[] = {
      {DT_RIGHT, {630 - block.cx, 10, 630, 10 + block.cy}},
      {DT_RIGHT | DT_CENTER, {630 - block.cx, 10, 630, 10 + block.cy}},  // right wins
      {DT_CENTER, {(640 - block.cx) >> 1, 10, ((640 - block.cx) >> 1) + block.cx, 10 + block.cy}},
      {DT_BOTTOM | DT_SINGLELINE, {10, 470 - block.cy, 10 + block.cx, 470}},
      {DT_VCENTER | DT_SINGLELINE,
       {10, (480 - block.cy) >> 1, 10 + block.cx, ((480 - block.cy) >> 1) + block.cy}},
  };
  for (const Case& c : cases) {
    RECT r{10, 10, 630, 470};
    EXPECT_EQ(font->DrawTextA("status line", -1, &r, c.format | DT_CALCRECT, 0xFFFFFFFF), 16);
    EXPECT_EQ(r.left, c.expected.left) << c.format;
    EXPECT_EQ(r.top, c.expected.top) << c.format;
    EXPECT_EQ(r.right, c.expected.right) << c.format;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.format;
  }
  EXPECT_TRUE(device.draws.empty());
  EXPECT_EQ(renderer->bitmapInfo.bmiHeader.biWidth, 256);
}

TEST_F(Drawing, WideBlocksAreClippedUnlessNoClipAndTheBitmapGrowsByHalves) {
  // The first line is wider than the 620-pixel rectangle and two short lines follow, so the block
  // is 3 × 16 = 48 high. The width is capped at 864 so that exactly three growth steps of one and
  // a half times are needed.
  const std::string text = WiderThan(620) + "\n" + "W\nW";
  const SIZE block = Measure(text);
  ASSERT_GT(block.cx, 620);
  ASSERT_LE(block.cx, 864) << "the test text should need three growth steps";

  RECT r{10, 10, 630, 470};
  EXPECT_EQ(font->DrawTextA(text.c_str(), -1, &r, 0, 0xFFFFFFFF), 48);
  EXPECT_EQ(DrawnWidthOfFirstBand(), 620);
  EXPECT_EQ(renderer->bitmapInfo.bmiHeader.biWidth, 864);  // 256, 384, 576, 864
  EXPECT_EQ(renderer->bitmapInfo.bmiHeader.biHeight, 256);

  // With DT_NOCLIP the whole first band is drawn. The bitmap already fits the block, so it keeps
  // its size.
  device.draws.clear();
  EXPECT_EQ(font->DrawTextA(text.c_str(), -1, &r, DT_NOCLIP, 0xFFFFFFFF), 48);
  EXPECT_EQ(DrawnWidthOfFirstBand(), block.cx);
  EXPECT_EQ(renderer->bitmapInfo.bmiHeader.biWidth, 864) << "the bitmap never shrinks";
}

TEST_F(Drawing, GrowthStepsAreHalvesOfTheCurrentSize) {
  struct Case {
    LONG wider;
    LONG width;
  };
  // The bitmap carries over from one case to the next, so each case is one step past the previous
  // size. The 2000-wide rectangle keeps clipping out of the way.
  const Case cases[] = {{256, 384}, {384, 576}, {576, 864}};
  for (const Case& c : cases) {
    const std::string text = WiderThan(c.wider);
    RECT r{0, 0, 2000, 100};
    font->DrawTextA(text.c_str(), -1, &r, 0, 0xFFFFFFFF);
    EXPECT_EQ(renderer->bitmapInfo.bmiHeader.biWidth, c.width) << c.wider;
  }
}

// The three lines are clipped to 300 × 40. Columns of 64, 64, 64, 64 and 44 make 300, and bands of
// 16, 16 and 8 make 40, so there are 15 tiles. The texture index wraps modulo 8 from wherever the
// counter started.
TEST_F(Drawing, BlockIsCutIntoTilesOfTheTextureSize) {
  const std::string line = WiderThan(300);
  const std::string text = line + "\n" + line + "\n" + line;
  const UINT start = renderer->currentTexture;
  RECT r{0, 0, 300, 40};
  font->DrawTextA(text.c_str(), -1, &r, 0, 0xFFFFFFFF);
  ASSERT_EQ(device.draws.size(), 15u);
  const float widths[] = {64, 64, 64, 64, 44};
  const float heights[] = {16, 16, 8};
  for (int band = 0; band < 3; ++band)
    for (int column = 0; column < 5; ++column) {
      const texttest::Draw& d = device.draws[band * 5 + column];
      EXPECT_EQ(d.X(0), column * 64.0f);
      EXPECT_EQ(d.Y(0), band * 16.0f);
      EXPECT_EQ(d.X(2) - d.X(0), widths[column]);
      EXPECT_EQ(d.Y(2) - d.Y(0), heights[band]);
      // Eight tiles in a row use eight different textures.
      EXPECT_EQ(d.texture, device.created[(start + band * 5 + column) % 8]);
    }
  EXPECT_EQ(renderer->currentTexture, (start + 15) % 8);
}

// Only the tile's rectangle is locked, not the whole surface. Texels are read with a row stride of
// 64, the tile width seen above. The colour is always white, and the glyph coverage is carried in
// alpha alone.
TEST_F(Drawing, TilesAreWhiteWithCoverageAsAlpha) {
  RECT r{0, 0, 200, 40};
  font->DrawTextA("Wg", -1, &r, 0, 0xFFFFFFFF);
  ASSERT_FALSE(device.draws.empty());
  const texttest::FakeTexture* t = device.created[0];
  ASSERT_EQ(t->locks.size(), 1u);
  EXPECT_FALSE(t->locks[0].wholeSurface);
  EXPECT_EQ(t->locks[0].flags, static_cast<DWORD>(D3DLOCK_NOSYSLOCK));
  const RECT tile = t->locks[0].rect;
  EXPECT_EQ(tile.left, 0);
  EXPECT_EQ(tile.top, 0);
  EXPECT_EQ(tile.bottom, 16);
  int covered = 0;
  for (LONG y = 0; y < tile.bottom; ++y)
    for (LONG x = 0; x < tile.right; ++x) {
      const uint32_t texel = t->texels[y * 64 + x];
      EXPECT_EQ(texel & 0xFFFFFF, 0xFFFFFFu);
      covered += (texel >> 24) != 0;
    }
  EXPECT_GT(covered, 10);
}

// With dynamic textures a single texture serves every tile. Each tile's lock discards the whole
// surface, so the counter never moves from 0.
TEST_F(Drawing, DynamicTextureIsDiscardedForEveryTile) {
  Remake(D3DCAPS2_DYNAMICTEXTURES);
  ASSERT_EQ(device.created.size(), 1u);
  RECT r{0, 0, 300, 16};
  font->DrawTextA(WiderThan(200).c_str(), -1, &r, 0, 0xFFFFFFFF);
  ASSERT_GE(device.draws.size(), 4u);
  for (const texttest::Draw& d : device.draws) EXPECT_EQ(d.texture, device.created[0]);
  for (const texttest::Lock& lock : device.created[0]->locks) {
    EXPECT_TRUE(lock.wholeSurface);
    EXPECT_EQ(lock.flags, static_cast<DWORD>(D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK));
  }
  EXPECT_EQ(renderer->currentTexture, 0u);
}

// Shifting right drops the half pixel: a width of 31 in 200 starts at (200 - 31) >> 1 = 84, not
// 84.5.
TEST_F(Drawing, CentringHalvesArithmetically) {
  // Find a text of odd width so that the halving has something to drop.
  std::string text = "i";
  while (Measure(text).cx % 2 == 0) text += "l";
  const LONG w = Measure(text).cx;
  RECT r{0, 0, 200, 100};
  font->DrawTextA(text.c_str(), -1, &r, DT_CENTER, 0xFFFFFFFF);
  ASSERT_FALSE(device.draws.empty());
  EXPECT_EQ(device.draws[0].X(0), static_cast<float>((200 - w) >> 1));
}

// End without Begin fails, and so does a nested Begin. Begin records four state blocks. Draws made
// inside an outer Begin record, capture and apply nothing more.
TEST_F(Drawing, BeginEndSetUpTheStatesOnce) {
  RECT r{0, 0, 200, 40};
  EXPECT_EQ(font->End(), D3DERR_INVALIDCALL);
  EXPECT_EQ(font->Begin(), S_OK);
  EXPECT_EQ(font->Begin(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device.begins, 4) << "the renderer's two blocks and the sprite's two";
  const int applies = device.applies, captures = device.captures;
  font->DrawTextA("one", -1, &r, 0, 0xFFFFFFFF);
  font->DrawTextA("two", -1, &r, 0, 0xFFFFFFFF);
  EXPECT_EQ(device.begins, 4);
  EXPECT_EQ(device.applies, applies);
  EXPECT_EQ(device.captures, captures);
  EXPECT_EQ(font->End(), S_OK);
  EXPECT_EQ(font->End(), D3DERR_INVALIDCALL);
}

// The application's depth test, blending and shader are set beforehand and must be back after the
// draw. Meanwhile the quads are drawn with the depth test off and with the renderer's own shader
// value.
TEST_F(Drawing, DeviceStateIsTheApplicationsAgainAfterADraw) {
  device.SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device.SetVertexShader(0x112);
  RECT r{0, 0, 200, 40};
  font->DrawTextA("depth", -1, &r, 0, 0xFFFFFFFF);
  ASSERT_FALSE(device.draws.empty());
  EXPECT_EQ(device.draws[0].zEnable, 0u) << "text is drawn without the depth test";
  EXPECT_EQ(device.draws[0].shader, 0x142u);
  EXPECT_EQ(device.renderStates[D3DRS_ZENABLE], static_cast<DWORD>(D3DZB_TRUE));
  EXPECT_EQ(device.renderStates[D3DRS_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(device.shader, 0x112u);
}

// Each of the four vertices carries the caller's colour unchanged, including its alpha. Blending
// stays on because the glyph alpha must combine with that colour.
TEST_F(Drawing, ColourModulatesEveryQuad) {
  struct Case {
    D3DCOLOR colour;
  };
  const Case cases[] = {{0x80FFFFFF}, {0xFF0000FF}, {0xFFFFFFFF}};
  for (const Case& c : cases) {
    device.draws.clear();
    RECT r{0, 0, 200, 40};
    font->DrawTextA("colour", -1, &r, 0, c.colour);
    ASSERT_FALSE(device.draws.empty());
    for (const texttest::Draw& d : device.draws) {
      for (int v = 0; v < 4; ++v) EXPECT_EQ(d.Colour(v), c.colour);
      EXPECT_EQ(d.alphaBlend, 1u) << "the glyph texture has alpha";
    }
  }
}

// SrcBlendCaps is cleared before Remake so that the new font is created seeing no blend support.
// It then falls back to an alpha test at reference 127 with GREATEREQUAL, and the block that sets
// that test does not touch blending.
TEST_F(Drawing, WithoutBlendingTheGlyphsAreAlphaTested) {
  device.caps.SrcBlendCaps = 0;
  Remake(0);
  RECT r{0, 0, 200, 40};
  font->DrawTextA("tested", -1, &r, 0, 0xFFFFFFFF);
  ASSERT_FALSE(device.draws.empty());
  EXPECT_EQ(device.draws[0].alphaTest, 1u);
  bool found = false;
  for (const auto& [token, calls] : device.blocks) {
    if (device.BlockValue(token, D3DRS_ALPHAREF) == 127) {
      found = true;
      EXPECT_EQ(device.BlockValue(token, D3DRS_ALPHAFUNC), D3DCMP_GREATEREQUAL);
      EXPECT_EQ(device.BlockValue(token, D3DRS_ALPHABLENDENABLE), -1);
    }
  }
  EXPECT_TRUE(found);
}

// When every lock fails, no tile is drawn but the line height is still returned. The Begin that
// follows succeeds, which shows that the draw's own Begin was ended.
TEST_F(Drawing, FailedUploadStopsTheTilesButStillEnds) {
  for (texttest::FakeTexture* t : device.created) t->failLocks = true;
  RECT r{0, 0, 400, 40};
  EXPECT_EQ(font->DrawTextA("failing upload", -1, &r, 0, 0xFFFFFFFF), 16);
  EXPECT_TRUE(device.draws.empty());
  EXPECT_EQ(font->Begin(), S_OK) << "the call's own Begin was ended";
  EXPECT_EQ(font->End(), S_OK);
}

// The first failed sprite draw stops the loop, so only that one draw is recorded.
TEST_F(Drawing, FailedSpriteDrawStopsTheTiles) {
  device.drawResult = E_FAIL;
  RECT r{0, 0, 400, 40};
  font->DrawTextA(WiderThan(200).c_str(), -1, &r, 0, 0xFFFFFFFF);
  EXPECT_EQ(device.draws.size(), 1u);
}

// Version 4.10 on the Windows platform moves wide text onto the code-page 949 path, which must
// give as many tiles as the wide path. The override is cleared at the end, and that still runs
// when an EXPECT fails, since EXPECT does not leave the test.
TEST_F(Drawing, WideTextOutsideTheNtFamilyGoesThroughTheAnsiPath) {
  zplatform::SetAnsiCodePage(949);
  RECT r{0, 0, 400, 40};
  font->DrawTextW(u"도움말 보기", -1, &r, 0, 0xFFFFFFFF);
  const size_t nt = device.draws.size();
  ASSERT_GT(nt, 0u);
  OSVERSIONINFOA old{};
  old.dwOSVersionInfoSize = sizeof(old);
  old.dwMajorVersion = 4;
  old.dwMinorVersion = 10;
  old.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  zplatform::OverrideVersion(&old);
  device.draws.clear();
  EXPECT_EQ(font->DrawTextW(u"도움말 보기", -1, &r, 0, 0xFFFFFFFF), 16);
  EXPECT_EQ(device.draws.size(), nt);
  zplatform::OverrideVersion(nullptr);
}

}  // namespace

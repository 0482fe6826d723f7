// Tests of the font object: creation and its failures, the renderer shared per device,
// the LOGFONTA round trip, QueryInterface, and the glyph textures across a lost device.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_device.h"
#include "text/d3dx8core.h"
#include "text/text_internal.h"

namespace {

using texttest::FakeDevice;

// All sizes and flags are zero and the face name is null, so GDI picks its default font.
HFONT DefaultGdiFont() { return CreateFontA(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr); }

// Walks the library's list of renderers through next. The list is shared by every test, so each
// test must release its fonts to leave the count at 0.
int RendererCount() {
  int n = 0;
  for (ztext::TextRenderer* r = ztext::FirstRenderer(); r; r = r->next) ++n;
  return n;
}

// Two fonts on one device share a renderer that holds two references and one set of glyph
// textures. The renderer survives the first release and is torn down by the last.
TEST(Font, TwoFontsOfOneDeviceShareOneRenderer) {
  FakeDevice device;
  HFONT gdi = DefaultGdiFont();
  ID3DXFont *first = nullptr, *second = nullptr;
  ASSERT_EQ(D3DXCreateFont(&device, gdi, &first), S_OK);
  ASSERT_EQ(D3DXCreateFont(&device, gdi, &second), S_OK);
  ASSERT_EQ(RendererCount(), 1);
  EXPECT_EQ(ztext::FirstRenderer()->refs, 2);
  EXPECT_EQ(device.created.size(), 1u) << "one set of glyph textures";

  EXPECT_EQ(first->Release(), 0u);
  ASSERT_EQ(RendererCount(), 1);
  RECT r{10, 10, 630, 470};
  // DrawTextA returns the height of the text it drew.
  EXPECT_EQ(second->DrawTextA("Still drawing", -1, &r, 0, 0xFFFFFFFF), 16);
  EXPECT_FALSE(device.draws.empty());

  // The last font's release must give back every device reference, texture and state block, and
  // must leave the caller's GDI font deselected so DeleteObject succeeds.
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(RendererCount(), 0);
  EXPECT_EQ(device.refs, 1) << "every device reference is given back";
  EXPECT_EQ(device.liveTextures, 0);
  EXPECT_TRUE(device.blocks.empty()) << "every state block is deleted";
  EXPECT_TRUE(DeleteObject(gdi)) << "the GDI font the caller made is not selected anywhere";
}

// Each device gets its own renderer; releasing a's font leaves only b's renderer at the head of
// the list.
TEST(Font, FontsOfTwoDevicesGetTwoRenderers) {
  FakeDevice a, b;
  ID3DXFont *fa = nullptr, *fb = nullptr;
  LOGFONTA lf{};
  ASSERT_EQ(D3DXCreateFontIndirect(&a, &lf, &fa), S_OK);
  ASSERT_EQ(D3DXCreateFontIndirect(&b, &lf, &fb), S_OK);
  EXPECT_EQ(RendererCount(), 2);
  fa->Release();
  EXPECT_EQ(RendererCount(), 1);
  EXPECT_EQ(ztext::FirstRenderer()->device, &b);
  fb->Release();
  EXPECT_EQ(RendererCount(), 0);
}

TEST(Font, CreationFailuresLeaveNothingBehind) {
  FakeDevice device;
  LOGFONTA lf{};
  HDC dc = CreateCompatibleDC(nullptr);
  // A sentinel that is never dereferenced: every failing call must leave out as it was.
  ID3DXFont* const untouched = reinterpret_cast<ID3DXFont*>(0x1234);
  struct Case {
    const char* name;
    HRESULT result;
  };
  ID3DXFont* out = untouched;
  // The calls run in order while the array is initialised. The first passes a memory DC's handle
  // where a font handle is expected.
  const Case cases[] = {
      {"not a font handle", D3DXCreateFont(&device, reinterpret_cast<HFONT>(dc), &out)},
      {"null font handle", D3DXCreateFont(&device, nullptr, &out)},
      {"null device", D3DXCreateFontIndirect(nullptr, &lf, &out)},
      {"null description", D3DXCreateFontIndirect(&device, nullptr, &out)},
      {"null out pointer", D3DXCreateFontIndirect(&device, &lf, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.name;
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(RendererCount(), 0);
  EXPECT_EQ(device.refs, 1);
  DeleteDC(dc);
}

TEST(Font, GetLogFontReturnsTheDescriptionByteForByte) {
  FakeDevice device;
  LOGFONTA lf;
  // Every byte, padding and face name included, is 0x5A, so memcmp checks that the whole structure
  // is copied back unchanged.
  std::memset(&lf, 0x5A, sizeof(lf));
  lf.lfHeight = -13;
  ID3DXFont* font = nullptr;
  ASSERT_EQ(D3DXCreateFontIndirect(&device, &lf, &font), S_OK);
  LOGFONTA back;
  std::memset(&back, 0, sizeof(back));
  EXPECT_EQ(font->GetLogFont(&back), S_OK);
  EXPECT_EQ(std::memcmp(&back, &lf, sizeof(lf)), 0);
  EXPECT_EQ(font->GetLogFont(nullptr), D3DERR_INVALIDCALL);
  font->Release();

  // From a GDI font: the description GetObjectA reports.
  HFONT gdi = CreateFontA(20, 0, 0, 0, FW_BOLD, 0, 0, 0, HANGUL_CHARSET, 0, 0, 0, 0, "NanumGothic");
  LOGFONTA reported;
  // 60 is sizeof(LOGFONTA): the call filled the whole structure.
  ASSERT_EQ(GetObjectA(gdi, sizeof(reported), &reported), 60);
  ASSERT_EQ(D3DXCreateFont(&device, gdi, &font), S_OK);
  EXPECT_EQ(font->GetLogFont(&back), S_OK);
  EXPECT_EQ(std::memcmp(&back, &reported, sizeof(reported)), 0);
  font->Release();
  DeleteObject(gdi);
}

TEST(Font, QueryInterfaceAndGetDeviceCountReferences) {
  FakeDevice device;
  ID3DXFont* font = nullptr;
  LOGFONTA lf{};
  ASSERT_EQ(D3DXCreateFontIndirect(&device, &lf, &font), S_OK);
  void* same = nullptr;
  // Creation gives one reference and the two successful QueryInterface calls add two, so AddRef
  // returns 4.
  EXPECT_EQ(font->QueryInterface(IID_ID3DXFont, &same), S_OK);
  EXPECT_EQ(same, font);
  EXPECT_EQ(font->QueryInterface(IID_IUnknown, &same), S_OK);
  EXPECT_EQ(font->AddRef(), 4u);
  void* other = &device;
  // A refused interface must leave the out pointer as it was.
  EXPECT_EQ(font->QueryInterface(IID_IDirect3DTexture8, &other), E_NOINTERFACE);
  EXPECT_EQ(other, &device);

  const LONG before = device.refs;
  IDirect3DDevice8* got = nullptr;
  EXPECT_EQ(font->GetDevice(&got), S_OK);
  EXPECT_EQ(got, &device);
  // GetDevice adds one device reference, which the test gives back at once.
  EXPECT_EQ(device.refs, before + 1);
  got->Release();
  EXPECT_EQ(font->GetDevice(nullptr), D3DERR_INVALIDCALL);

  EXPECT_EQ(font->Release(), 3u);
  EXPECT_EQ(font->Release(), 2u);
  EXPECT_EQ(font->Release(), 1u);
  EXPECT_EQ(font->Release(), 0u);
}

// With dynamic textures there is one 64 x 16 texture in the default pool, which a lost device
// frees. Without them there are eight managed textures, which survive the loss. State blocks go in
// both cases, and a reset rebuilds only what is missing.
TEST(Font, GlyphTexturesAcrossALostDevice) {
  struct Case {
    const char* name;
    DWORD caps2;
    size_t textures;
    D3DPOOL pool;
    DWORD usage;
    int liveAfterLoss;
  };
  const Case cases[] = {
      {"dynamic textures", D3DCAPS2_DYNAMICTEXTURES, 1, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, 0},
      {"managed textures", 0, 8, D3DPOOL_MANAGED, 0, 8},
  };
  for (const Case& c : cases) {
    FakeDevice device;
    device.caps.Caps2 = c.caps2;
    ID3DXFont* font = nullptr;
    LOGFONTA lf{};
    ASSERT_EQ(D3DXCreateFontIndirect(&device, &lf, &font), S_OK) << c.name;
    ASSERT_EQ(device.created.size(), c.textures) << c.name;
    for (texttest::FakeTexture* t : device.created) {
      EXPECT_EQ(t->pool, c.pool) << c.name;
      EXPECT_EQ(t->usage, c.usage) << c.name;
      EXPECT_EQ(t->width, 64u) << c.name;
      EXPECT_EQ(t->height, 16u) << c.name;
      EXPECT_EQ(t->format, D3DFMT_A8R8G8B8) << c.name;
    }
    RECT r{0, 0, 100, 100};
    // Drawing once makes sure state blocks exist before the loss.
    font->DrawTextA("x", -1, &r, 0, 0xFFFFFFFF);
    EXPECT_FALSE(device.blocks.empty()) << c.name;

    EXPECT_EQ(font->OnLostDevice(), S_OK) << c.name;
    EXPECT_EQ(device.liveTextures, c.liveAfterLoss) << c.name;
    EXPECT_TRUE(device.blocks.empty()) << c.name << ": state blocks go with the device";

    EXPECT_EQ(font->OnResetDevice(), S_OK) << c.name;
    EXPECT_EQ(device.liveTextures, static_cast<int>(c.textures)) << c.name;
    const size_t made = device.created.size();
    // A second reset must create no textures because they already exist.
    EXPECT_EQ(font->OnResetDevice(), S_OK) << c.name << ": nothing to do when textures exist";
    EXPECT_EQ(device.created.size(), made) << c.name;

    const size_t draws = device.draws.size();
    font->DrawTextA("x", -1, &r, 0, 0xFFFFFFFF);
    EXPECT_GT(device.draws.size(), draws) << c.name << ": draws again after the reset";
    font->Release();
    EXPECT_EQ(device.liveTextures, 0) << c.name;
  }
}

}  // namespace

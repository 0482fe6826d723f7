// The shared reference counting and interface look-up: each device object answers its own
// interface, those it extends and IUnknown, and nothing else; a failed look-up leaves the
// out pointer alone; the last Release frees the object.
#include "platform/win32/com_object.h"

#include <gtest/gtest.h>

#include "d3d8_fixture.h"

namespace {

using ComTest = DeviceFixture;

// Checks every identifier against what the object should answer to.
void ExpectAnswers(IUnknown* object, std::initializer_list<const IID*> answered) {
  // Every identifier probed on each object; those in the answered list and IUnknown must succeed,
  // and each of the others must fail with E_NOINTERFACE.
  const IID* all[] = {&IID_IUnknown,
                      &IID_IDirect3D8,
                      &IID_IDirect3DDevice8,
                      &IID_IDirect3DResource8,
                      &IID_IDirect3DBaseTexture8,
                      &IID_IDirect3DTexture8,
                      &IID_IDirect3DSurface8,
                      &IID_IDirect3DVertexBuffer8};
  for (const IID* iid : all) {
    bool expected = *iid == IID_IUnknown;
    for (const IID* a : answered) expected |= a == iid;
    // The out pointer starts out pointing at itself, a value no look-up returns, so a refused
    // look-up that writes anything, even null, fails the check below.
    void* out = &out;
    const HRESULT hr = object->QueryInterface(*iid, &out);
    if (expected) {
      EXPECT_EQ(hr, S_OK);
      ASSERT_NE(out, nullptr);
      // A successful look-up adds a reference, given back here so the object's count is where the
      // caller left it for its own Release checks.
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_EQ(out, &out);
    }
  }
  // A null out pointer is refused with E_POINTER, even for IUnknown, which every object answers.
  EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ComTest, EachObjectAnswersItsInterfaces) {
  ExpectAnswers(d3d, {&IID_IDirect3D8});
  ExpectAnswers(device, {&IID_IDirect3DDevice8});
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  ExpectAnswers(texture,
                {&IID_IDirect3DResource8, &IID_IDirect3DBaseTexture8, &IID_IDirect3DTexture8});
  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  ExpectAnswers(level, {&IID_IDirect3DSurface8});
  level->Release();
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
  ExpectAnswers(vb, {&IID_IDirect3DResource8, &IID_IDirect3DVertexBuffer8});
  // Each was made with one reference and every look-up was released, so a single Release brings
  // each to zero; the level's own reference was already given back.
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(texture->Release(), 0u);
}

// A texture level counts as its texture: references to either keep both.
TEST_F(ComTest, LevelsShareTheirTexturesCount) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
  // Texture and level share one count: 1 at creation, 2 after GetSurfaceLevel, 3 after this
  // AddRef.
  EXPECT_EQ(texture->AddRef(), 3u);
  // Releasing through the level lowers the same shared count, from 3 to 2.
  EXPECT_EQ(level->Release(), 2u);
  EXPECT_EQ(texture->Release(), 1u);
  EXPECT_EQ(texture->Release(), 0u);
}

struct Counted : IUnknown {};
// A minimal object on the shared template that answers IID_IDirect3D8; its destructor sets the
// caller's flag, so the test sees exactly when the last Release frees it.
struct Probe final : zplatform::ComObject<Counted, IID_IDirect3D8> {
  explicit Probe(bool* freed) : freed(freed) {}
  ~Probe() override { *freed = true; }
  bool* freed;
};

TEST(ComObject, TheLastReleaseFreesTheObject) {
  bool freed = false;
  Probe* probe = new Probe(&freed);
  // A new object starts with one reference, so the first AddRef returns 2 and the look-up below
  // makes it 3.
  EXPECT_EQ(probe->AddRef(), 2u);
  void* out = nullptr;
  EXPECT_EQ(probe->QueryInterface(IID_IDirect3D8, &out), S_OK);
  EXPECT_EQ(out, static_cast<Counted*>(probe));
  // The count falls 3, 2, 1 without freeing; only the Release that reaches 0 runs the destructor.
  EXPECT_EQ(probe->Release(), 2u);
  EXPECT_EQ(probe->Release(), 1u);
  EXPECT_FALSE(freed);
  EXPECT_EQ(probe->Release(), 0u);
  EXPECT_TRUE(freed);
}

}  // namespace

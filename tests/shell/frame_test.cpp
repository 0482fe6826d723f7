// One frame's device calls through a recording device, and captured frames checked by pixel.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "memory_device.h"
#include "platform/d3d8/device_config.h"
#include "platform/win32/seam.h"
#include "recording_device.h"
#include "shell/scene.h"
#include "shell/shell.h"

namespace {

// A craft model whose objects are told apart by their base vertex: model m's object k
// starts at vertex 100 * (m + 1) + 10 * k.
struct ObjectSpec {
  // The detail level as the scene pass reads it. In the cases below, a craft's lodId 0 objects
  // draw at every level, one of 1 to 3 is picked by distance, and lodId 5 never draws. The
  // backdrop still draws its lodId 7 object.
  int32_t lodId;
  // Copied with snprintf into the object's fixed name buffer. A leading upper-case B makes the
  // object draw additive.
  const char* name;
};

// Each test starts with a 64 x 48 memory device (in a 640 x 480 window) behind a recorder
// installed as pd3dDevice. It also gets a two-object backdrop, three craft models with craft m
// using model m, and an empty call list.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zplatform::SelectBackend(zplatform::Backend::Memory);
    zplatform::UseVirtualClock(100000);
    zd3d8::ResetProfile();
    ASSERT_EQ(memory_.Create({.windowClass = "FrameTest",
                              .windowWidth = 640,
                              .windowHeight = 480,
                              .width = 64,
                              .height = 48,
                              .depth = D3DFMT_D16,
                              .swapEffect = D3DSWAPEFFECT_FLIP}),
              S_OK);
    real_ = memory_.device();
    // The recorder forwards every call to real_, so the frame still draws while its calls are
    // listed.
    recorder_ = new RecordingDevice(real_);
    pd3dDevice = recorder_;
    // These run through the recorder, and their calls are cleared at the end of SetUp, so a test
    // sees only the calls of the frames it renders.
    InitObjectInfo();
    InitWeaponInfo();
    InitEffect(pd3dDevice);
    InitPanel(pd3dDevice);
    // Model -1 gives base 0, so the backdrop's objects start at vertices 0 and 10.
    QMeshSpace = MakeModel(-1, {{0, "stars"}, {7, "nebula"}}, 1.0f);
    for (int m = 0; m < 3; ++m) {
      // Craft m's six objects start at 100(m+1) and go up by 10 per object: craft 1's Bglow is at
      // 200 and its bwing at 250.
      QxMesh[m] = MakeModel(
          m, {{0, "Bglow"}, {1, "hull1"}, {2, "hull2"}, {3, "hull3"}, {5, "odd"}, {0, "bwing"}},
          5.0f);
      ObjectInfo[m].modelIndex = m;
      ObjectInfo[m].stateFlags = 0;
      ObjectInfo[m].highestShot = 0;
      // With every shot inactive and no effect flags set, only the models draw unless a test arms
      // them.
      for (_bullet& shot : ObjectInfo[m].shots) shot.active = 0;
    }
    ObjectInfo[kPlayer1].position = D3DXVECTOR3(0, 0, 0);
    CamMode = 1;
    // Drops the calls made while the effect and panel were set up.
    recorder_->calls.clear();
  }

  void TearDown() override {
    // Frees the four models and then the scene's resources, before the device they were made on is
    // released.
    for (_QxMesh* mesh : {&QMeshSpace, &QxMesh[0], &QxMesh[1], &QxMesh[2]}) DeleteQxMesh(mesh);
    vReleaseSceneResources();
    pd3dDevice = nullptr;
    // The recorder does not own real_. memory_.Release frees that device afterwards.
    delete recorder_;
    memory_.Release();
  }

  _QxMesh MakeModel(int m, std::vector<ObjectSpec> objects, float radius) {
    _QxMesh mesh = {};
    const int base = 100 * (m + 1);
    mesh.materialCount = 1;
    // calloc zeroes the table, so every material field except the emissive colour starts at zero.
    mesh.materials = static_cast<_MaterialInfo*>(std::calloc(1, sizeof(_MaterialInfo)));
    mesh.materials[0].material.Emissive = {0.7f, 0.7f, 0.7f, 0.0f};
    mesh.meshCount = static_cast<int32_t>(objects.size());
    mesh.objects = static_cast<_GeoObject*>(std::calloc(objects.size(), sizeof(_GeoObject)));
    for (size_t k = 0; k < objects.size(); ++k) {
      _GeoObject& o = mesh.objects[k];
      o.lodId = objects[k].lodId;
      std::snprintf(o.name, sizeof(o.name), "%s", objects[k].name);
      o.baseVertex = base + 10 * static_cast<int32_t>(k);
      o.numVertex = 3;
      o.numFaces = 1;
    }
    mesh.maxBoundRadius = radius;
    // Covers vertices up to base + 100, the whole range this model's objects use.
    mesh.numTotVertex = base + 100;
    // Made on real_ directly, so creating the buffer never appears among the recorded calls.
    real_->CreateVertexBuffer(static_cast<UINT>(mesh.numTotVertex) * sizeof(ModelVertex), 0,
                              kModelVertexFVF, D3DPOOL_DEFAULT, &mesh.vertexBuffer);
    return mesh;
  }

  // Objects of model m drawn in the last frame, by their index in the model.
  std::vector<int> DrawnObjects(int m) const {
    std::vector<int> drawn;
    for (const std::string& call : recorder_->calls) {
      int type, start, count;
      // DrawPrimitiveUP entries fail the match at "UP", so only buffered draws count. A start of
      // 250 gives model 250 / 100 - 1 = 1 and object (250 % 100) / 10 = 5.
      if (std::sscanf(call.c_str(), "DrawPrimitive %d %d %d", &type, &start, &count) == 3 &&
          type == D3DPT_TRIANGLELIST && start / 100 == m + 1)
        drawn.push_back((start % 100) / 10);
    }
    return drawn;
  }

  // Returns the index of the first call equal to call at or after from, or calls.size() when there
  // is none.
  size_t IndexOf(const std::string& call, size_t from = 0) const {
    auto it = std::find(recorder_->calls.begin() + static_cast<ptrdiff_t>(from),
                        recorder_->calls.end(), call);
    return static_cast<size_t>(it - recorder_->calls.begin());
  }

  ztool::MemoryDevice memory_;
  IDirect3DDevice8* real_ = nullptr;  // memory_'s device, under the recorder
  RecordingDevice* recorder_ = nullptr;
};

TEST_F(FrameTest, PassesRunInOrderAndTheBackdropDrawsEveryObject) {
  vRenderScene();
  const auto& calls = recorder_->calls;
  ASSERT_FALSE(calls.empty());
  // std::to_string builds the expected colour in the same decimal form the recorder writes.
  EXPECT_EQ(calls.front(), "Clear 3 " + std::to_string(0xFF000000u));
  EXPECT_EQ(calls[1], "BeginScene");
  EXPECT_EQ(calls[2], "SetTransform " + std::to_string(D3DTS_WORLD));
  EXPECT_EQ(DrawnObjects(-1), (std::vector<int>{0, 1}));  // lodId 7 too
  // The panel draw. Finding it proves the overlay was drawn, and its position bounds the sprite
  // blend check.
  const size_t panel = IndexOf("DrawPrimitiveUP 5 2 24");
  ASSERT_LT(panel, calls.size());
  const size_t spriteBlend = IndexOf("SetRenderState 19 2");
  EXPECT_LT(spriteBlend, panel);
  // EndScene and Present close the frame, with no call between them.
  EXPECT_EQ(calls[calls.size() - 2], "EndScene");
  EXPECT_EQ(calls.back(), "Present");
}

TEST_F(FrameTest, DetailLevelFollowsDistanceAndRadius) {
  struct Case {
    float distance;
    float radius;
    std::vector<int> objects;  // of craft 0's model, in draw order
  } cases[] = {
      {50.0f, 5.0f, {0, 1, 5}},   {100.0f, 5.0f, {0, 2, 5}},  {199.0f, 5.0f, {0, 2, 5}},
      {250.0f, 5.0f, {0, 3, 5}},  {250.0f, 10.5f, {0, 2, 5}}, {300.0f, 10.5f, {0, 3, 5}},
      {1400.0f, 5.0f, {0, 3, 5}}, {1400.5f, 5.0f, {}},
  };
  // At radius 5, distance 100 gives level 2 and 250 gives level 3, but at radius 10.5 distance 250
  // still gives level 2: a larger radius moves each switch farther out. Past 1400 the craft is not
  // drawn at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "distance " << c.distance << " radius " << c.radius);
    ObjectInfo[0].position = D3DXVECTOR3(0, 0, c.distance);
    // Craft 2 is put 5000 away, beyond the farthest distance at which a craft is drawn.
    ObjectInfo[2].position = D3DXVECTOR3(0, 5000, 0);
    QxMesh[0].maxBoundRadius = c.radius;
    // Reset so the check below sees an inverse written by this frame, not by the previous case.
    ObjectInfo[0].inverseWorld = D3DXMATRIX();
    recorder_->calls.clear();
    vRenderScene();
    EXPECT_EQ(DrawnObjects(0), c.objects);
    // The matrices are brought up to date whether or not the craft is drawn.
    EXPECT_FLOAT_EQ(ObjectInfo[0].worldMatrix._43, c.distance);
    EXPECT_FLOAT_EQ(ObjectInfo[0].inverseWorld._43, -c.distance);
  }
  // After the last case, craft 1 is still drawn at level 1 (objects 0, 1 and 5).
  EXPECT_EQ(DrawnObjects(1), (std::vector<int>{0, 1, 5}));  // the player craft: level 1
}

TEST_F(FrameTest, LeadingUpperCaseBObjectsDrawAdditive) {
  // Both other craft are past the draw distance, so craft 1 is the only craft drawn.
  ObjectInfo[0].position = D3DXVECTOR3(0, 0, 5000);
  ObjectInfo[2].position = D3DXVECTOR3(0, 0, 5000);
  vRenderScene();
  const auto& calls = recorder_->calls;
  const std::string additive[] = {"SetRenderState 19 2", "SetRenderState 20 2"};
  const std::string ordinary[] = {"SetRenderState 19 5", "SetRenderState 20 6"};
  // Craft 1's objects: Bglow (additive), hull1, bwing (ordinary).
  const size_t glow = IndexOf("DrawPrimitive 4 200 1");
  const size_t wing = IndexOf("DrawPrimitive 4 250 1");
  ASSERT_LT(wing, calls.size());
  // The blend states sit four and three calls before each draw. Bglow gets the pair named
  // additive, and bwing, with its lower-case b, gets the ordinary pair.
  EXPECT_EQ(calls[glow - 4], additive[0]);
  EXPECT_EQ(calls[glow - 3], additive[1]);
  EXPECT_EQ(calls[wing - 4], ordinary[0]);
  EXPECT_EQ(calls[wing - 3], ordinary[1]);
}

TEST_F(FrameTest, SpritesAdvanceTheEffectFrameAndShotsUseTheirSprite) {
  ObjectInfo[0].position = D3DXVECTOR3(0, 0, 50);
  // Both effects are armed, and the crash is 2001 ms old, so it expires this frame.
  ObjectInfo[0].stateFlags = kHitEffect | kCrashEffect;
  ObjectInfo[0].effectFrame = 3;
  ObjectInfo[0].hitTime = GetTickCount();
  ObjectInfo[0].crashTime = GetTickCount() - 2001;
  ObjectInfo[2].shots[0].active = 1;
  ObjectInfo[2].shots[0].typeIndex = 0;
  ObjectInfo[2].highestShot = 0;
  vRenderScene();
  // Frame 3's sprite at vertex 12 (4 x 3) draws before frame 4's at 16, and the shot's sprite at
  // 32 is drawn too. The frame counter ends at 5, two steps past 3.
  EXPECT_LT(IndexOf("DrawPrimitive 5 12 2"), IndexOf("DrawPrimitive 5 16 2"));
  EXPECT_LT(IndexOf("DrawPrimitive 5 32 2"), recorder_->calls.size());
  EXPECT_EQ(ObjectInfo[0].effectFrame, 5);
  EXPECT_EQ(ObjectInfo[0].stateFlags, kHitEffect);  // the crash effect's 2000 ms are over
  // From frame 7, one step wraps to 0, giving eight frames numbered 0 to 7.
  ObjectInfo[0].effectFrame = 7;
  vRenderScene();
  EXPECT_EQ(ObjectInfo[0].effectFrame, 0);
}

// An object naming a material its model lacks draws untextured, without setting a material
// read from past the table.
TEST_F(FrameTest, MaterialIndexOutsideTheModelDrawsUntextured) {
  struct Case {
    int32_t materialId;
    bool setsMaterial;
  } cases[] = {{0, true}, {1, false}, {-1, false}, {1 << 30, false}};
  // The model has only material 0, so 1, -1 and 1 << 30 all lie outside its table.
  ObjectInfo[0].position = D3DXVECTOR3(0, 0, 50);
  ObjectInfo[2].position = D3DXVECTOR3(0, 0, 5000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.materialId);
    QxMesh[0].objects[1].materialId = c.materialId;  // hull1, drawn at detail level 1
    recorder_->calls.clear();
    vRenderScene();
    const size_t draw = IndexOf("DrawPrimitive 4 110 1");
    ASSERT_LT(draw, recorder_->calls.size());
    // The texture is cleared directly before the draw, and SetMaterial comes just before that only
    // for a valid index.
    EXPECT_EQ(recorder_->calls[draw - 1], "SetTexture 0 null");
    EXPECT_EQ(recorder_->calls[draw - 2] == "SetMaterial", c.setsMaterial);
  }
}

// A hit's explosion lasts 1000 ms and a crash's 2000 ms: still drawn at exactly that age,
// gone a millisecond later.
TEST_F(FrameTest, EffectsEndAfterTheirExactTime) {
  struct Case {
    uint32_t flag;
    DWORD age;
    bool kept;
  } cases[] = {{kHitEffect, 999, true},    {kHitEffect, 1000, true},   {kHitEffect, 1001, false},
               {kCrashEffect, 1999, true}, {kCrashEffect, 2000, true}, {kCrashEffect, 2001, false}};
  ObjectInfo[0].position = D3DXVECTOR3(0, 0, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flag << " at " << c.age << " ms");
    ObjectInfo[0].stateFlags = c.flag;
    // Both times are set age ms before the clock's current tick, so either flag sees the same age.
    ObjectInfo[0].hitTime = ObjectInfo[0].crashTime = GetTickCount() - c.age;
    vRenderScene();
    // An expired effect's flag is cleared, while at exactly 1000 or 2000 ms the flag stays.
    EXPECT_EQ(ObjectInfo[0].stateFlags, c.kept ? c.flag : 0u);
  }
}

TEST_F(FrameTest, OverlayOnlyInCockpitViews) {
  for (int view = 1; view <= 9; ++view) {
    CamMode = view;
    recorder_->calls.clear();
    vRenderScene();
    const bool overlay = IndexOf("DrawPrimitiveUP 5 2 24") < recorder_->calls.size();
    // Of the nine views, only 1 and 6 draw the panel.
    EXPECT_EQ(overlay, view == 1 || view == 6) << "view " << view;
  }
}

TEST_F(FrameTest, SpriteBufferHoldsEightFramesAndTheShotSprite) {
  ASSERT_NE(Effect.vertexBuffer, nullptr);
  D3DVERTEXBUFFER_DESC desc;
  ASSERT_EQ(Effect.vertexBuffer->GetDesc(&desc), S_OK);
  // 36 = 8 explosion frames x 4 vertices, plus 4 for the shot sprite.
  EXPECT_EQ(desc.Size, 36u * sizeof(_BillBoardVertex));
  // Frame k starts at vertex 4k, and the shot sprite follows at 32.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Effect.explosionFrames[k], 4 * k);
  EXPECT_EQ(Effect.shotSprites[0], 32);
  BYTE* data = nullptr;
  ASSERT_EQ(Effect.vertexBuffer->Lock(0, 0, &data, 0), S_OK);
  const auto* v = reinterpret_cast<const _BillBoardVertex*>(data);
  // Frame 5, at vertex 20, spans ±1.5 in position and 0.25 to 0.5 in both u and v.
  const _BillBoardVertex frame5[4] = {{-1.5f, -1.5f, 0, 0.25f, 0.25f},
                                      {-1.5f, 1.5f, 0, 0.25f, 0.5f},
                                      {1.5f, -1.5f, 0, 0.5f, 0.25f},
                                      {1.5f, 1.5f, 0, 0.5f, 0.5f}};
  // The shot sprite spans ±1 in position, u 0 to 0.125 and v 0.5 to 0.625.
  const _BillBoardVertex shot[4] = {{-1, -1, 0, 0, 0.5f},
                                    {-1, 1, 0, 0, 0.625f},
                                    {1, -1, 0, 0.125f, 0.5f},
                                    {1, 1, 0, 0.125f, 0.625f}};
  for (int i = 0; i < 4; ++i) {
    for (auto [got, want] : {std::pair{v[20 + i], frame5[i]}, std::pair{v[32 + i], shot[i]}}) {
      EXPECT_FLOAT_EQ(got.x, want.x);
      EXPECT_FLOAT_EQ(got.y, want.y);
      EXPECT_FLOAT_EQ(got.u, want.u);
      EXPECT_FLOAT_EQ(got.v, want.v);
    }
  }
  Effect.vertexBuffer->Unlock();
}

}  // namespace

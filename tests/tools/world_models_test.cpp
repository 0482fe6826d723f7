// The generated models, read by the program's own QM reader: each reads without a
// diagnostic, names pictures that exist, and its radius, boxes, detail levels, windings
// and triangle counts fit how the frame draws it and how the hit tests use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "models/qm.h"
#include "models/qm_reader.h"

namespace {

const std::string kRunDir = ZARVEK_RUN_DIR;

enum class Role { Backdrop, Fighter, Carrier, SetPiece };

struct ModelCase {
  const char* file;
  Role role;
  int triangleBudget;  // most triangles one draw of the model may cost at its finest level
};

const ModelCase kModels[] = {
    {"spacesmall2.QM", Role::Backdrop, 2100}, {"1small.QM", Role::Fighter, 1600},
    {"4small.QM", Role::Fighter, 1600},       {"hqsmall.QM", Role::Carrier, 1800},
    {"spaceset.QM", Role::SetPiece, 1000},
};

struct V3 {
  float x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(V3 a) { return std::sqrt(Dot(a, a)); }
V3 Position(const ModelVertex& v) { return {v.x, v.y, v.z}; }
V3 Normal(const ModelVertex& v) { return {v.nx, v.ny, v.nz}; }

IDirect3DTexture8* RecordName(void* context, const char* fileName) {
  static_cast<std::vector<std::string>*>(context)->push_back(fileName);
  return nullptr;
}

// One model read by the real reader, with the picture names its materials asked for.
struct Loaded {
  _QxMesh mesh{};
  std::vector<std::string> bitmaps;
  HRESULT result = E_FAIL;
  std::string diagnostic;
  ~Loaded() { DeleteQxMesh(&mesh); }
};

void Read(const std::string& file, Loaded* out) {
  std::ifstream in(kRunDir + "/" + file, std::ios::binary);
  ASSERT_TRUE(in) << file << " was not generated";
  std::stringstream text;
  text << in.rdbuf();
  qm::ReadOptions options;
  options.fileName = file.c_str();
  options.makeTexture = RecordName;
  options.textureContext = &out->bitmaps;
  char diagnostic[512] = "";
  const std::string content = text.str();
  out->result = qm::ReadModel(content, options, &out->mesh, diagnostic, sizeof diagnostic);
  out->diagnostic = diagnostic;
}

bool IsLit(const _MaterialInfo& m) {
  return m.material.Emissive.r > 0 || m.material.Emissive.g > 0 || m.material.Emissive.b > 0;
}

// The objects DrawObject draws at detail level `level`, in drawing order.
std::vector<const _GeoObject*> DrawnAt(const _QxMesh& mesh, int level) {
  std::vector<const _GeoObject*> drawn;
  for (int i = 0; i < mesh.meshCount; ++i)
    if (mesh.objects[i].lodId == 0 || mesh.objects[i].lodId == level)
      drawn.push_back(&mesh.objects[i]);
  return drawn;
}

int Triangles(const std::vector<const _GeoObject*>& objects) {
  int total = 0;
  for (const _GeoObject* o : objects) total += o->numFaces;
  return total;
}

class WorldModel : public testing::TestWithParam<ModelCase> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Read(GetParam().file, &model_)); }
  Loaded model_;
};

TEST_P(WorldModel, ReadsWithoutDiagnosticAndConsistentTotals) {
  ASSERT_EQ(model_.result, S_OK) << model_.diagnostic;
  const _QxMesh& m = model_.mesh;
  ASSERT_GT(m.meshCount, 0);
  int vertices = 0, faces = 0;
  for (int i = 0; i < m.meshCount; ++i) {
    const _GeoObject& o = m.objects[i];
    EXPECT_EQ(o.numVertex, 3 * o.numFaces) << o.name;
    EXPECT_GT(o.numFaces, 0) << o.name;
    EXPECT_GE(o.materialId, 0);
    EXPECT_LT(o.materialId, m.materialCount);
    vertices += o.numVertex;
    faces += o.numFaces;
  }
  EXPECT_EQ(m.numTotVertex, vertices);
  EXPECT_EQ(m.numTotFace, faces);
}

// The frame draws under an alpha test: an untextured object would take the material's
// zero diffuse alpha and vanish, so every material names a picture, and the picture exists.
TEST_P(WorldModel, EveryMaterialNamesAnExistingPicture) {
  ASSERT_EQ(model_.result, S_OK) << model_.diagnostic;
  EXPECT_EQ(static_cast<int>(model_.bitmaps.size()), model_.mesh.materialCount);
  for (const std::string& name : model_.bitmaps) {
    std::ifstream picture(kRunDir + "/" + name, std::ios::binary);
    EXPECT_TRUE(picture.good()) << name;
  }
}

TEST_P(WorldModel, RadiusEnclosesEveryVertexAndBox) {
  ASSERT_EQ(model_.result, S_OK) << model_.diagnostic;
  const _QxMesh& m = model_.mesh;
  const float r = m.maxBoundRadius;
  EXPECT_GT(r, 0.0f);
  EXPECT_LE(m.minBoundRadius, r);
  for (int i = 0; i < m.meshCount; ++i)
    for (int k = 0; k < m.objects[i].numVertex; ++k)
      ASSERT_LE(Length(Position(m.objects[i].vertices[k])), r * 1.0001f)
          << m.objects[i].name << " vertex " << k;
  for (int b = 0; b < m.boxCount; ++b) {
    const _BoundBox& box = m.boxes[b];
    EXPECT_NE(box.boxType, 0) << "box " << b << " could never report a hit";
    EXPECT_LT(box.minBound.x, box.maxBound.x);
    EXPECT_LT(box.minBound.y, box.maxBound.y);
    EXPECT_LT(box.minBound.z, box.maxBound.z);
    for (int k = 0; k < 8; ++k) {
      const V3 corner{k & 1 ? box.maxBound.x : box.minBound.x,
                      k & 2 ? box.maxBound.y : box.minBound.y,
                      k & 4 ? box.maxBound.z : box.minBound.z};
      EXPECT_LE(Length(corner), r) << "box " << b << " corner " << k;
    }
  }
}

// Triangles must be front faces from the side their normals light: a wrong winding would
// have the culling drop the visible side and show the inside of the hull.
TEST_P(WorldModel, WindingAgreesWithTheSideThatIsSeen) {
  ASSERT_EQ(model_.result, S_OK) << model_.diagnostic;
  const _QxMesh& m = model_.mesh;
  for (int i = 0; i < m.meshCount; ++i) {
    const _GeoObject& o = m.objects[i];
    for (int f = 0; f < o.numFaces; ++f) {
      const ModelVertex* v = &o.vertices[3 * f];
      const V3 facing =
          Cross(Sub(Position(v[1]), Position(v[0])), Sub(Position(v[2]), Position(v[0])));
      ASSERT_GT(Length(facing), 0.0f) << o.name << " face " << f << " is degenerate";
      if (GetParam().role == Role::Backdrop) {
        // Seen from inside: the face points back toward the centre.
        ASSERT_LT(Dot(facing, Position(v[0])), 0.0f) << o.name << " face " << f;
      } else {
        for (int k = 0; k < 3; ++k)
          ASSERT_GT(Dot(facing, Normal(v[k])), 0.0f) << o.name << " face " << f << " vertex " << k;
      }
    }
  }
}

TEST_P(WorldModel, TriangleCountFitsTheFrame) {
  ASSERT_EQ(model_.result, S_OK) << model_.diagnostic;
  const _QxMesh& m = model_.mesh;
  const int finest = GetParam().role == Role::Fighter || GetParam().role == Role::Carrier
                         ? Triangles(DrawnAt(m, 1))
                         : m.numTotFace;  // the backdrop draws every object
  EXPECT_LE(finest, GetParam().triangleBudget);
}

INSTANTIATE_TEST_SUITE_P(Files, WorldModel, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           return "m" + name;
                         });

class Craft : public testing::TestWithParam<ModelCase> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Read(GetParam().file, &model_)); }
  Loaded model_;
};

TEST_P(Craft, DetailFallsFromLevelOneToThree) {
  ASSERT_EQ(model_.result, S_OK) << model_.diagnostic;
  int perLevel[4] = {};
  for (int i = 0; i < model_.mesh.meshCount; ++i) {
    const _GeoObject& o = model_.mesh.objects[i];
    ASSERT_GE(o.lodId, 0);
    ASSERT_LE(o.lodId, 3) << o.name << " would never be drawn";
    perLevel[o.lodId] += o.numFaces;
  }
  EXPECT_GT(perLevel[0], 0) << "no parts shared by every level";
  EXPECT_GT(perLevel[3], 0);
  EXPECT_GT(perLevel[2], perLevel[3]);
  EXPECT_GT(perLevel[1], perLevel[2]);
}

// The explosion and shot sprites drawn after the crafts are lit by whatever material the
// last craft object left set: it must glow, or the sprites come out black.
TEST_P(Craft, LastObjectAtEveryLevelIsSelfLit) {
  ASSERT_EQ(model_.result, S_OK) << model_.diagnostic;
  for (int level = 1; level <= 3; ++level) {
    const auto drawn = DrawnAt(model_.mesh, level);
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(IsLit(model_.mesh.materials[drawn.back()->materialId])) << "level " << level;
  }
}

TEST_P(Craft, EngineGlowsAreAdditiveSelfLitAndShared) {
  ASSERT_EQ(model_.result, S_OK) << model_.diagnostic;
  int glows = 0;
  for (int i = 0; i < model_.mesh.meshCount; ++i) {
    const _GeoObject& o = model_.mesh.objects[i];
    if (o.name[0] != 'B') continue;
    ++glows;
    EXPECT_EQ(o.lodId, 0) << o.name;
    EXPECT_TRUE(IsLit(model_.mesh.materials[o.materialId])) << o.name;
  }
  EXPECT_GE(glows, 2);
}

// A shot hits only inside a box: every vertex of the solid parts at the finest level lies in
// some box, so the whole visible hull can be hit.
TEST_P(Craft, BoxesCoverTheSolidParts) {
  ASSERT_EQ(model_.result, S_OK) << model_.diagnostic;
  const _QxMesh& m = model_.mesh;
  ASSERT_GT(m.boxCount, 0);
  for (const _GeoObject* o : DrawnAt(m, 1)) {
    if (o->name[0] == 'B') continue;
    for (int k = 0; k < o->numVertex; ++k) {
      const V3 p = Position(o->vertices[k]);
      bool inside = false;
      for (int b = 0; b < m.boxCount && !inside; ++b) {
        const _BoundBox& box = m.boxes[b];
        inside = box.minBound.x < p.x && p.x < box.maxBound.x && box.minBound.y < p.y &&
                 p.y < box.maxBound.y && box.minBound.z < p.z && p.z < box.maxBound.z;
      }
      ASSERT_TRUE(inside) << o->name << " vertex " << k;
    }
  }
}

// Detail selection treats radii above 10 as large craft: the fighters stay below it, the
// carrier above.
TEST_P(Craft, RadiusMatchesTheCraftClass) {
  ASSERT_EQ(model_.result, S_OK) << model_.diagnostic;
  if (GetParam().role == Role::Carrier)
    EXPECT_GT(model_.mesh.maxBoundRadius, 10.0f);
  else
    EXPECT_LE(model_.mesh.maxBoundRadius, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(Files, Craft, testing::Values(kModels[1], kModels[2], kModels[3]),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                           std::string name = info.param.file;
                           return "m" + name.substr(0, name.find('.'));
                         });

// The cockpit camera sits one unit ahead of the craft's origin; for the fighters that point
// must be inside the hull, or the pilot would look at the inside of the nose.
TEST(Fighters, CockpitEyeIsInsideTheFuselage) {
  for (const char* file : {"1small.QM", "4small.QM"}) {
    Loaded model;
    ASSERT_NO_FATAL_FAILURE(Read(file, &model));
    ASSERT_EQ(model.result, S_OK) << model.diagnostic;
    bool found = false;
    for (int i = 0; i < model.mesh.meshCount && !found; ++i) {
      const _GeoObject& o = model.mesh.objects[i];
      if (o.lodId != 1 || std::string(o.name) != "fuselage") continue;
      found = true;
      // Every face of the closed hull faces away from the eye: it is seen from inside.
      const V3 eye{0, 0, 1};
      for (int f = 0; f < o.numFaces; ++f) {
        const ModelVertex* v = &o.vertices[3 * f];
        const V3 facing =
            Cross(Sub(Position(v[1]), Position(v[0])), Sub(Position(v[2]), Position(v[0])));
        ASSERT_LT(Dot(facing, Sub(eye, Position(v[0]))), 0.0f) << file << " face " << f;
      }
    }
    EXPECT_TRUE(found) << file;
  }
}

// The backdrop must lie inside the far plane (1000) from every camera, which stays within
// about 25 units of the Player1 craft it is centred on.
TEST(Backdrop, InsideTheFarPlaneFromEveryCamera) {
  Loaded model;
  ASSERT_NO_FATAL_FAILURE(Read("spacesmall2.QM", &model));
  ASSERT_EQ(model.result, S_OK) << model.diagnostic;
  for (int i = 0; i < model.mesh.meshCount; ++i)
    for (int k = 0; k < model.mesh.objects[i].numVertex; ++k)
      ASSERT_LT(Length(Position(model.mesh.objects[i].vertices[k])) + 25.0f, 1000.0f);
}

TEST(Fighters, PlayersLookDifferent) {
  Loaded one, two;
  ASSERT_NO_FATAL_FAILURE(Read("1small.QM", &one));
  ASSERT_NO_FATAL_FAILURE(Read("4small.QM", &two));
  ASSERT_FALSE(one.bitmaps.empty());
  ASSERT_FALSE(two.bitmaps.empty());
  EXPECT_NE(one.bitmaps[0], two.bitmaps[0]);
}

}  // namespace

// The model loader over files and a device: the worked outline model end to end, objects
// packed into the vertex buffer in slot order, device and file failures, and the release.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fake_device.h"
#include "memory_device.h"
#include "models/qm.h"
#include "textures/d3dx8tex.h"

namespace {

using models_test::FakeDevice;
using models_test::FakeVertexBuffer;

// Test programs run side by side: each writes its files in a folder of its own.
std::string TestDir() {
  const std::string dir = testing::TempDir() + "qm-" + std::to_string(getpid()) + "/";
  mkdir(dir.c_str(), 0755);
  return dir;
}

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = TestDir() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

// One textured material and one object of two triangles, as an exporter lays it out.
const char kOutline[] =
    "*NUMTOTVERTEX 6\n"
    "*NUMTOTFACE 2\n"
    "*MINBOUNDRADIUS 1.5\n"
    "*MAXBOUNDRADIUS 12.0\n"
    "*MATERIAL_COUNT 1\n"
    "*MATERIAL 0 {\n"
    "\t*MATERIAL_NAME hull\n"
    "\t*MATERIAL_AMBIENT 0.2 0.2 0.2\n"
    "\t*MATERIAL_DIFFUSE 0.8 0.8 0.8\n"
    "\t*BITMAP hull.tga\n"
    "}\n"
    "*MESH_COUNT 1\n"
    "*GEOOBJECT 0 {\n"
    "\t*NAME body *LODID 0 *MATERIAL_ID 0\n"
    "\t*NUM_FACES 2 *NUM_VERTEX 6\n"
    "\t*VERTEX 0 0 0 0 0 0 -1 0 0\n"
    "\t*VERTEX 1 0 1 0 0 0 -1 0 1\n"
    "\t*VERTEX 2 1 0 0 0 0 -1 1 0\n"
    "\t*VERTEX 3 1 0 0 0 0 -1 1 0\n"
    "\t*VERTEX 4 0 1 0 0 0 -1 0 1\n"
    "\t*VERTEX 5 1 1 0 0 0 -1 1 1\n"
    "}\n"
    "*BBOX_COUNT 1 *BBOX 0 { *BBOX_TYPE AABB *MIN_BOUND -1 -1 -1 *MAX_BOUND 1 1 1 }\n"
    "*MINVERTICES 0 0 0 *MAXVERTICES 1 1 0 *SIZE 1 1 0\n";

class LoaderTest : public testing::Test {
 protected:
  HRESULT Load(const std::string& name, const std::string& text) {
    const std::string path = WriteFile(name, text);
    diagnostic_[0] = '\0';
    return hrLoadQM(&device_, path.c_str(), &mesh_, diagnostic_, sizeof diagnostic_);
  }
  const ModelVertex* BufferVertices() const {
    return reinterpret_cast<const ModelVertex*>(device_.lastBuffer->bytes.data());
  }
  void TearDown() override {
    DeleteQxMesh(&mesh_);
    EXPECT_EQ(device_.buffersReleased, static_cast<ULONG>(device_.createCount) -
                                           (device_.failCreate ? device_.createCount : 0));
  }

  FakeDevice device_;
  _QxMesh mesh_ = {};
  char diagnostic_[512];
};

TEST_F(LoaderTest, WorkedOutline) {
  ASSERT_EQ(Load("outline.QM", kOutline), S_OK) << diagnostic_;
  const _QxMesh& m = mesh_;
  EXPECT_EQ(m.numTotVertex, 6);
  EXPECT_EQ(m.numTotFace, 2);
  EXPECT_EQ(m.minBoundRadius, 1.5f);
  EXPECT_EQ(m.maxBoundRadius, 12.0f);
  EXPECT_EQ(m.maxVertices.y, 1.0f);
  EXPECT_EQ(m.size.x, 1.0f);

  ASSERT_EQ(m.materialCount, 1);
  const _MaterialInfo& mat = m.materials[0];
  EXPECT_STREQ(mat.name, "hull");
  EXPECT_EQ(mat.material.Ambient.r, 0.2f);
  EXPECT_EQ(mat.material.Ambient.a, 0.0f);
  EXPECT_EQ(mat.material.Diffuse.g, 0.8f);
  EXPECT_EQ(mat.material.Diffuse.a, 0.0f);
  EXPECT_EQ(mat.material.Emissive.r, 0.0f);
  // No image file beside the test model: the material stays untextured.
  EXPECT_EQ(mat.texture, nullptr);

  ASSERT_EQ(m.meshCount, 1);
  const _GeoObject& o = m.objects[0];
  EXPECT_STREQ(o.name, "body");
  EXPECT_EQ(o.lodId, 0);
  EXPECT_EQ(o.materialId, 0);
  EXPECT_EQ(o.parentId, -1);
  EXPECT_EQ(o.numFaces, 2);
  EXPECT_EQ(o.numVertex, 6);
  EXPECT_EQ(o.baseVertex, 0);
  ASSERT_NE(o.vertices, nullptr);  // kept after the copy
  EXPECT_EQ(o.vertices[5].x, 1.0f);
  EXPECT_EQ(o.vertices[5].nz, -1.0f);
  EXPECT_EQ(o.vertices[5].v, 1.0f);

  ASSERT_EQ(m.boxCount, 1);
  EXPECT_EQ(m.boxes[0].boxType, 'B');
  EXPECT_EQ(m.boxes[0].minBound.x, -1.0f);
  EXPECT_EQ(m.boxes[0].maxBound.z, 1.0f);

  // One buffer of numTotVertex 32-byte vertices, as the renderer streams it.
  ASSERT_NE(m.vertexBuffer, nullptr);
  EXPECT_EQ(device_.createCount, 1);
  const FakeVertexBuffer& vb = *device_.lastBuffer;
  EXPECT_EQ(vb.bytes.size(), 6 * sizeof(ModelVertex));
  EXPECT_EQ(vb.fvf, 0x112u);
  EXPECT_EQ(vb.usage, 0u);
  EXPECT_EQ(vb.pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(vb.lockCount, 1);
  EXPECT_EQ(vb.unlockCount, 1);
  EXPECT_EQ(std::memcmp(vb.bytes.data(), o.vertices, 6 * sizeof(ModelVertex)), 0);
}

TEST(ModelVertexLayout, MatchesTheStream) {
  EXPECT_EQ(sizeof(ModelVertex), 32u);
  EXPECT_EQ(kModelVertexFVF, 0x112u);
}

// Object 1 first in the file; object 0 still comes first in the buffer.
TEST_F(LoaderTest, SlotOrderBeatsFileOrder) {
  const char text[] =
      "*NUMTOTVERTEX 8 *MESH_COUNT 3\n"
      "*GEOOBJECT 1 { *NUM_VERTEX 3 *VERTEX 0 10 0 0 0 0 0 0 0 *VERTEX 1 11 0 0 0 0 0 0 0 "
      "*VERTEX 2 12 0 0 0 0 0 0 0 }\n"
      "*GEOOBJECT 2 { }\n"
      "*GEOOBJECT 0 { *NUM_VERTEX 2 *VERTEX 1 1 0 0 0 0 0 0 0 *VERTEX 0 0 0 0 0 0 0 0 0 }\n";
  ASSERT_EQ(Load("order.QM", text), S_OK) << diagnostic_;
  EXPECT_EQ(mesh_.objects[0].baseVertex, 0);
  EXPECT_EQ(mesh_.objects[1].baseVertex, 2);
  EXPECT_EQ(mesh_.objects[2].baseVertex, 5);
  const ModelVertex* v = BufferVertices();
  const float expected[] = {0, 1, 10, 11, 12};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i].x, expected[i]) << "entry " << i;
}

// With no vertices there is nothing to draw and no buffer is asked for.
TEST_F(LoaderTest, NoVerticesNoBuffer) {
  ASSERT_EQ(Load("novertex.QM", "*MAXBOUNDRADIUS 3 *MESH_COUNT 1 *GEOOBJECT 0 { }"), S_OK)
      << diagnostic_;
  EXPECT_EQ(device_.createCount, 0);
  EXPECT_EQ(mesh_.vertexBuffer, nullptr);
  EXPECT_EQ(mesh_.maxBoundRadius, 3.0f);
}

TEST_F(LoaderTest, MissingFileIsTheEmptyModel) {
  const std::string path = TestDir() + "no-such-model.QM";
  std::remove(path.c_str());
  EXPECT_EQ(hrLoadQM(&device_, path.c_str(), &mesh_, diagnostic_, sizeof diagnostic_),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(mesh_.meshCount, 0);
  EXPECT_EQ(mesh_.objects, nullptr);
  EXPECT_EQ(device_.createCount, 0);
  EXPECT_NE(std::string(diagnostic_).find(path + ": the file cannot be read"), std::string::npos)
      << diagnostic_;
}

// An empty file is the empty model, as before, but the caller is told.
TEST_F(LoaderTest, EmptyFileIsTheEmptyModelWithANote) {
  const std::string path = WriteFile("empty.QM", "");
  EXPECT_EQ(hrLoadQM(&device_, path.c_str(), &mesh_, diagnostic_, sizeof diagnostic_), S_OK);
  EXPECT_EQ(mesh_.meshCount, 0);
  EXPECT_EQ(mesh_.objects, nullptr);
  EXPECT_EQ(std::string(diagnostic_), path + ": the file is empty (loaded as the empty model)");
}

struct DeviceFailure {
  const char* name;
  bool failCreate;
  bool failLock;
};

class DeviceFailureTest : public LoaderTest, public testing::WithParamInterface<DeviceFailure> {};

TEST_P(DeviceFailureTest, LeavesTheEmptyModelAndNoBuffer) {
  device_.failCreate = GetParam().failCreate;
  device_.failLock = GetParam().failLock;
  EXPECT_EQ(Load("devicefail.QM", kOutline), D3DERR_INVALIDCALL);
  EXPECT_EQ(mesh_.materials, nullptr);
  EXPECT_EQ(mesh_.objects, nullptr);
  EXPECT_EQ(mesh_.vertexBuffer, nullptr);
  EXPECT_NE(std::string(diagnostic_).find("no vertex buffer can be made for 6 vertices"),
            std::string::npos)
      << diagnostic_;
  // TearDown checks that a buffer that was created has been released.
}

INSTANTIATE_TEST_SUITE_P(Loader, DeviceFailureTest,
                         testing::Values(DeviceFailure{"CreateFails", true, false},
                                         DeviceFailure{"LockFails", false, true}),
                         [](const testing::TestParamInfo<DeviceFailure>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(LoaderTest, DeleteReleasesEverythingAndKeepsCounts) {
  ASSERT_EQ(Load("delete.QM", kOutline), S_OK) << diagnostic_;
  DeleteQxMesh(&mesh_);
  EXPECT_EQ(device_.buffersReleased, 1u);
  EXPECT_EQ(mesh_.vertexBuffer, nullptr);
  EXPECT_EQ(mesh_.materials, nullptr);
  EXPECT_EQ(mesh_.objects, nullptr);
  EXPECT_EQ(mesh_.boxes, nullptr);
  EXPECT_EQ(mesh_.meshCount, 1);
  EXPECT_EQ(mesh_.materialCount, 1);
  DeleteQxMesh(&mesh_);  // a second release finds nothing left to free
  EXPECT_EQ(device_.buffersReleased, 1u);
}

TEST(DeleteQxMesh, NeverLoadedModelDoesNothing) {
  _QxMesh mesh = {};
  DeleteQxMesh(&mesh);
  EXPECT_EQ(mesh.objects, nullptr);
}

// LoadQM itself: a bad file gives the empty model and its line on stderr, and the caller
// goes on.
TEST(LoadQM, BadFileSaysWhyOnStderr) {
  FakeDevice device;
  const std::string path = WriteFile("bad.QM", "*MATERIAL_COUNT 1\n*MATERIAL 4 { }\n");
  testing::internal::CaptureStderr();
  _QxMesh mesh = LoadQM(&device, path.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, path + ":2: token 4 \"4\": *MATERIAL 4 outside *MATERIAL_COUNT 1\n");
  EXPECT_EQ(mesh.materials, nullptr);
  EXPECT_EQ(mesh.materialCount, 0);
  DeleteQxMesh(&mesh);
}

// A good file whose pictures all load is quiet (a missing picture gets its own line).
TEST(LoadQM, GoodFileIsQuiet) {
  FakeDevice device;
  std::string text = kOutline;
  const std::string bitmap = "\t*BITMAP hull.tga\n";
  text.erase(text.find(bitmap), bitmap.size());
  const std::string path = WriteFile("quiet.QM", text);
  testing::internal::CaptureStderr();
  _QxMesh mesh = LoadQM(&device, path.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(mesh.meshCount, 1);
  EXPECT_NE(mesh.vertexBuffer, nullptr);
  DeleteQxMesh(&mesh);
  EXPECT_EQ(device.buffersReleased, 1u);
}

// ---- On the real device (memory back-end) ---------------------------------------------------

class RealDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(memory_.Create({.windowClass = "QmLoaderTest",
                              .windowWidth = 64,
                              .windowHeight = 64,
                              .width = 64,
                              .height = 64,
                              .format = D3DFMT_UNKNOWN}),
              S_OK);
    device_ = memory_.device();
  }
  void TearDown() override {
    DeleteQxMesh(&mesh_);
    memory_.Release();
  }

  ztool::MemoryDevice memory_;
  IDirect3DDevice8* device_ = nullptr;
  _QxMesh mesh_ = {};
};

// A 2 x 2 true-colour Targa image, top row first.
std::string TinyTarga() {
  const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
  std::string image(reinterpret_cast<const char*>(header), sizeof header);
  for (int i = 0; i < 4; ++i) image += std::string("\x10\x20\x30\xff", 4);
  return image;
}

// The bitmap name resolves against the working directory, as the program's models do.
TEST_F(RealDeviceTest, TexturedModelWithItsVertexBuffer) {
  WriteFile("hull.tga", TinyTarga());
  const std::string path = WriteFile("textured.QM", kOutline);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(TestDir().c_str()), 0);
  char diagnostic[512];
  const HRESULT hr = hrLoadQM(device_, path.c_str(), &mesh_, diagnostic, sizeof diagnostic);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_EQ(hr, S_OK) << diagnostic;

  EXPECT_NE(mesh_.materials[0].texture, nullptr);
  ASSERT_NE(mesh_.vertexBuffer, nullptr);
  D3DVERTEXBUFFER_DESC desc;
  ASSERT_EQ(mesh_.vertexBuffer->GetDesc(&desc), S_OK);
  EXPECT_EQ(desc.Size, 6 * sizeof(ModelVertex));
  EXPECT_EQ(desc.FVF, kModelVertexFVF);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  BYTE* data = nullptr;
  ASSERT_EQ(mesh_.vertexBuffer->Lock(0, 0, &data, 0), S_OK);
  EXPECT_EQ(std::memcmp(data, mesh_.objects[0].vertices, 6 * sizeof(ModelVertex)), 0);
  mesh_.vertexBuffer->Unlock();
}

TEST_F(RealDeviceTest, MissingBitmapLeavesTheMaterialUntextured) {
  std::string text = kOutline;
  text.replace(text.find("hull.tga"), 8, "none.tga");
  const std::string path = WriteFile("untextured.QM", text);
  char diagnostic[512];
  testing::internal::CaptureStderr();
  const HRESULT hr = hrLoadQM(device_, path.c_str(), &mesh_, diagnostic, sizeof diagnostic);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(hr, S_OK) << diagnostic;
  EXPECT_EQ(mesh_.materials[0].texture, nullptr);
  EXPECT_NE(mesh_.vertexBuffer, nullptr);
  // The model loads; the image it names gets its own line.
  EXPECT_EQ(err, "none.tga: image not loaded: the file is missing\n");
  EXPECT_STREQ(diagnostic, "");
}

}  // namespace

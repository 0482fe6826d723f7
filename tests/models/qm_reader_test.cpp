// The QM reader on text: the lexical and block rules on good files, and every broken rule
// rejected with the empty model and a diagnostic that names file, position and rule.
#include "models/qm_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_device.h"
#include "textures/d3dx8tex.h"

namespace {

using models_test::FakeTexture;

// Owns one read's outcome: the status, which starts at E_FAIL until a read stores its own, the
// model, and the diagnostic text. The destructor hands the model to DeleteQxMesh, so every test
// frees what a read left behind, whether the read succeeded or not.
struct ReadResult {
  HRESULT hr = E_FAIL;
  _QxMesh mesh = {};
  std::string diagnostic;
  ReadResult() = default;
  // Copying is refused, so two results never hold the same model pointers and free them twice.
  ReadResult(const ReadResult&) = delete;
  ~ReadResult() { DeleteQxMesh(&mesh); }
};

// Textures of the material records: fake ones that remember their file name.
struct TextureLog {
  // Counts the textures MakeFakeTexture created.
  int made = 0;
  // Each fake texture is given this counter's address, and the tests read it as the number of
  // textures released. Compared with made, it shows whether any texture was left unreleased.
  ULONG released = 0;
};
// Texture factory handed to the reader through ReadOptions. The context is the TextureLog the test
// passed, and each call makes a fake texture that keeps the file name it was asked for.
IDirect3DTexture8* MakeFakeTexture(void* context, const char* fileName) {
  auto* log = static_cast<TextureLog*>(context);
  // The check runs before the count, so made counts only textures that exist.
  if (std::strcmp(fileName, "missing.tga") == 0) return nullptr;  // creation fails
  ++log->made;
  auto* texture = new FakeTexture;
  texture->fileName = fileName;
  texture->released = &log->released;
  return texture;
}

// Reads text as a file named test.QM, the name every diagnostic must begin with. Without a log the
// options set no texture factory, so *BITMAP names make no texture.
void Read(const std::string& text, ReadResult* out, TextureLog* log = nullptr) {
  qm::ReadOptions options;
  options.fileName = "test.QM";
  if (log != nullptr) {
    options.makeTexture = MakeFakeTexture;
    options.textureContext = log;
  }
  // Seeded with non-empty text so that a good read, whose diagnostic the tests expect empty,
  // proves the reader cleared the buffer rather than leaving it alone.
  char diagnostic[512] = "untouched";
  out->hr = qm::ReadModel(text, options, &out->mesh, diagnostic, sizeof diagnostic);
  out->diagnostic = diagnostic;
}

// The state a refused file must leave: no materials, objects or boxes, no totals and no vertex
// buffer. An empty text reads to the same state.
bool IsEmptyModel(const _QxMesh& m) {
  return m.materialCount == 0 && m.materials == nullptr && m.meshCount == 0 &&
         m.objects == nullptr && m.boxCount == 0 && m.boxes == nullptr && m.numTotVertex == 0 &&
         m.vertexBuffer == nullptr && m.maxBoundRadius == 0.0f;
}

// Joins n copies of s; used to pad files with tokens after the part under test.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ---- Good files: what each rule makes of them ----------------------------------------------

struct GoodCase {
  // Becomes the test's name, so each entry must be a distinct identifier.
  const char* name;
  std::string text;
  // Run on the mesh after a read that returned S_OK with an empty diagnostic.
  void (*check)(const _QxMesh&);
};

// Texts the reader must accept; each case's check states what the rule under test made of the
// text.
const GoodCase kGoodCases[] = {
    {"UnknownKeywordsSkippedWithTheirOperands",
     "*COMMENT hello 3 4 { } *NUMTOTFACE 7 *SCENE_FRAME 1 2 *MAXBOUNDRADIUS 2.5",
     [](const _QxMesh& m) {
       // The unknown *COMMENT and *SCENE_FRAME and their operands are passed over, and the known
       // keywords after each of them are still read.
       EXPECT_EQ(m.numTotFace, 7);
       EXPECT_EQ(m.maxBoundRadius, 2.5f);
     }},
    {"NoCountsGiveNoMaterialsObjectsOrBoxes", "*NUMTOTFACE 0 *SIZE 1 2 3",
     [](const _QxMesh& m) {
       // Without *MATERIAL_COUNT, *MESH_COUNT or *BBOX_COUNT the arrays stay null and the counts
       // zero, while other top-level values such as *SIZE are still kept.
       EXPECT_EQ(m.materialCount, 0);
       EXPECT_EQ(m.materials, nullptr);
       EXPECT_EQ(m.meshCount, 0);
       EXPECT_EQ(m.objects, nullptr);
       EXPECT_EQ(m.boxCount, 0);
       EXPECT_EQ(m.boxes, nullptr);
       EXPECT_EQ(m.size.y, 2.0f);
     }},
    {"EmptyFile", "", [](const _QxMesh& m) { EXPECT_TRUE(IsEmptyModel(m)); }},
    // The block is the one token after the index: a keyword there still takes its operand,
    // and what follows is top level again.
    {"BlockWithoutBraceIsItsSingleToken",
     "*MATERIAL_COUNT 2 *MATERIAL 0 *MATERIAL_NAME hull *MATERIAL_DIFFUSE 1 1 1 "
     "*MATERIAL 1 junk *MATERIAL_NAME lost *MAXBOUNDRADIUS 4",
     [](const _QxMesh& m) {
       EXPECT_STREQ(m.materials[0].name, "hull");
       EXPECT_EQ(m.materials[0].material.Diffuse.r, 0.0f);  // top level: ignored
       // Material 1's block is the single token junk, so the *MATERIAL_NAME after it is at top
       // level and ignored, and the name stays empty.
       EXPECT_STREQ(m.materials[1].name, "");
       // After both one-token blocks the top-level keyword is read again, giving 4.
       EXPECT_EQ(m.maxBoundRadius, 4.0f);
     }},
    {"SpecularAlwaysBlackPowerZero",
     "*MATERIAL_COUNT 1 *MATERIAL 0 { *MATERIAL_SPECULAR 0.9 0.8 0.7 *MATERIAL_AMBIENT .1 .2 "
     ".3 }",
     [](const _QxMesh& m) {
       const D3DMATERIAL8& d = m.materials[0].material;
       // Specular is zeroed even though the block gives 0.9 0.8 0.7, and the power stays 0 too.
       EXPECT_EQ(d.Specular.r, 0.0f);
       EXPECT_EQ(d.Specular.g, 0.0f);
       EXPECT_EQ(d.Specular.b, 0.0f);
       EXPECT_EQ(d.Specular.a, 0.0f);
       EXPECT_EQ(d.Power, 0.0f);
       EXPECT_EQ(d.Ambient.b, 0.3f);
       // Three operands fill r, g and b; alpha stays 0 for ambient, as it does for the other
       // colours.
       EXPECT_EQ(d.Ambient.a, 0.0f);
     }},
    {"SelfIllumZeroStillGrey", "*MATERIAL_COUNT 1 *MATERIAL 0 { *MATERIAL_SELFILLUM 0 }",
     [](const _QxMesh& m) {
       const D3DCOLORVALUE& e = m.materials[0].material.Emissive;
       // An operand of 0 still sets the emissive to 0.7 grey on each channel. The next case shows
       // that without the keyword the emissive is 0.
       EXPECT_EQ(e.r, 0.7f);
       EXPECT_EQ(e.g, 0.7f);
       EXPECT_EQ(e.b, 0.7f);
       EXPECT_EQ(e.a, 0.0f);
     }},
    {"NoSelfIllumIsBlack", "*MATERIAL_COUNT 1 *MATERIAL 0 { *MATERIAL_NAME x }",
     [](const _QxMesh& m) { EXPECT_EQ(m.materials[0].material.Emissive.r, 0.0f); }},
    {"BoxTypeKeepsThirdCharacter",
     "*BBOX_COUNT 4 *BBOX 0 { *BBOX_TYPE AABB } *BBOX 1 { *BBOX_TYPE AA } "
     "*BBOX 2 { *BBOX_TYPE A } *BBOX 3 { *MIN_BOUND -1 -2 -3 *MAX_BOUND 1 2 3 }",
     [](const _QxMesh& m) {
       // B is the third character of AABB, and that character is what boxType keeps.
       EXPECT_EQ(m.boxes[0].boxType, 'B');
       EXPECT_EQ(m.boxes[1].boxType, 0);  // two characters: no type, as the hit test sees it
       EXPECT_EQ(m.boxes[2].boxType, 0);  // shorter still: read as no type too
       EXPECT_EQ(m.boxes[3].boxType, 0);
       EXPECT_EQ(m.boxes[3].minBound.z, -3.0f);
       EXPECT_EQ(m.boxes[3].maxBound.y, 2.0f);
     }},
    {"ObjectDefaults", "*MESH_COUNT 1 *GEOOBJECT 0 { *NAME a }",
     [](const _QxMesh& m) {
       // A block that only names the object leaves parentId at -1 and every other count and id at
       // 0.
       EXPECT_EQ(m.objects[0].parentId, -1);
       EXPECT_EQ(m.objects[0].lodId, 0);
       EXPECT_EQ(m.objects[0].materialId, 0);
       EXPECT_EQ(m.objects[0].numVertex, 0);
       EXPECT_EQ(m.objects[0].vertices, nullptr);
       // With no *PARENT_NAME the parent name is the empty string.
       EXPECT_STREQ(m.objects[0].parentName, "");
     }},
    // "{" glued to a keyword is one token, neither brace nor keyword: the block is that token.
    {"GluedBraceIsNoBrace", "*MATERIAL_COUNT 1 *MATERIAL 0 {*MATERIAL_NAME hull }",
     [](const _QxMesh& m) { EXPECT_STREQ(m.materials[0].name, ""); }},
    {"GluedKeywordIsNoKeyword",
     "*NUMTOTVERTEX 3 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 1 *VERTEX 0 1 2 3 4 5 6 7 8 "
     "*VERTEX0 9 9 9 9 9 9 9 9 9 }",
     [](const _QxMesh& m) { EXPECT_EQ(m.objects[0].vertices[0].x, 1.0f); }},
    {"KeywordsAreCaseSensitiveAndWhole",
     "*material_count 3 *MATERIAL_COUNTS 3 *MAXBOUNDRADIUSX 9 *maxboundradius 9",
     [](const _QxMesh& m) {
       // Lower-case keywords, and keywords with extra trailing characters, are unknown, so the
       // count and the radius keep their zero defaults.
       EXPECT_EQ(m.materialCount, 0);
       EXPECT_EQ(m.maxBoundRadius, 0.0f);
     }},
    {"LastValueWins",
     "*MAXBOUNDRADIUS 1 *MAXBOUNDRADIUS 2 *MATERIAL_COUNT 1 *MATERIAL 0 { *MATERIAL_NAME a "
     "*MATERIAL_NAME b } *MESH_COUNT 1 *GEOOBJECT 0 { *LODID 1 *LODID 3 *NUM_VERTEX 3 "
     "*NUM_VERTEX 0 }",
     [](const _QxMesh& m) {
       // Each repeated keyword overwrites the one before it: radius 2, name b, lodId 3, and
       // numVertex 0 from the second *NUM_VERTEX.
       EXPECT_EQ(m.maxBoundRadius, 2.0f);
       EXPECT_STREQ(m.materials[0].name, "b");
       EXPECT_EQ(m.objects[0].lodId, 3);
       EXPECT_EQ(m.objects[0].numVertex, 0);
     }},
    {"NestedBracesKeepTheBlockOpen",
     "*MATERIAL_COUNT 1 *MATERIAL 0 { { *MATERIAL_NAME deep } *MATERIAL_DIFFUSE 1 0 1 } "
     "*MINBOUNDRADIUS 3",
     [](const _QxMesh& m) {
       // The inner braces nest inside the material block, so the name inside them still belongs to
       // material 0, and the diffuse after the inner close still counts. Only the outer close
       // returns to top level, where *MINBOUNDRADIUS is read.
       EXPECT_STREQ(m.materials[0].name, "deep");
       EXPECT_EQ(m.materials[0].material.Diffuse.b, 1.0f);
       EXPECT_EQ(m.minBoundRadius, 3.0f);
     }},
    // Inside a block only that block's keywords count.
    {"TopLevelKeywordInsideBlockIgnored", "*MATERIAL_COUNT 1 *MATERIAL 0 { *MESH_COUNT 5 *NAME x }",
     [](const _QxMesh& m) {
       // *MESH_COUNT inside a material block is not a material keyword, so no objects are made.
       // *NAME, an object keyword, leaves the material name empty.
       EXPECT_EQ(m.meshCount, 0);
       EXPECT_STREQ(m.materials[0].name, "");
     }},
    {"TopLevelBracesIgnored", "{ } } *NUMTOTFACE 2 {",
     [](const _QxMesh& m) { EXPECT_EQ(m.numTotFace, 2); }},
    {"AllWhiteSpaceSeparates", "*NUMTOTFACE\t5\r\n*SIZE\v1\f2 3",
     [](const _QxMesh& m) {
       // Tab, carriage return, newline, vertical tab and form feed each end a token.
       EXPECT_EQ(m.numTotFace, 5);
       EXPECT_EQ(m.size.x, 1.0f);
       EXPECT_EQ(m.size.y, 2.0f);
     }},
    {"NumberForms", "*NUMTOTFACE +12 *MINVERTICES -1.5e2 +.25 7. *MAXBOUNDRADIUS 1e40",
     [](const _QxMesh& m) {
       // +12 is a signed integer and -1.5e2 is -150. +.25 has no leading digits and 7. has no
       // trailing ones. 1e40 is beyond the float range, so it reads as infinity.
       EXPECT_EQ(m.numTotFace, 12);
       EXPECT_EQ(m.minVertices.x, -150.0f);
       EXPECT_EQ(m.minVertices.y, 0.25f);
       EXPECT_EQ(m.minVertices.z, 7.0f);
       EXPECT_TRUE(std::isinf(m.maxBoundRadius));
     }},
    {"LimitsExactlyReached",
     "*MATERIAL_COUNT 1 *MATERIAL 0 { *MATERIAL_NAME " + std::string(19, 'n') + " *" +
         std::string(62, 'k') + " }",
     [](const _QxMesh& m) { EXPECT_EQ(std::strlen(m.materials[0].name), 19u); }},
    {"VerticesInAnyOrder",
     "*NUMTOTVERTEX 3 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_FACES 1 *NUM_VERTEX 3 "
     "*VERTEX 2 7 0 0 0 0 0 0 0 *VERTEX 0 5 0 0 0 0 0 0 0 *VERTEX 1 6 0 0 0 0 1 .5 .75 }",
     [](const _QxMesh& m) {
       // Each *VERTEX index chooses its slot, so the vertex given first, index 2, still lands in
       // slot 2.
       EXPECT_EQ(m.objects[0].vertices[0].x, 5.0f);
       EXPECT_EQ(m.objects[0].vertices[1].x, 6.0f);
       // After the index come eight reals, x y z nx ny nz u v, so index 1 reads x 6, nz 1, u 0.5
       // and v 0.75.
       EXPECT_EQ(m.objects[0].vertices[1].nz, 1.0f);
       EXPECT_EQ(m.objects[0].vertices[1].u, 0.5f);
       EXPECT_EQ(m.objects[0].vertices[1].v, 0.75f);
       EXPECT_EQ(m.objects[0].vertices[2].x, 7.0f);
     }},
    // A second "*NUM_VERTEX" starts the object's vertices afresh.
    {"SecondNumVertexStartsAfresh",
     "*NUMTOTVERTEX 2 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 2 *VERTEX 1 9 9 9 9 9 9 9 9 "
     "*NUM_VERTEX 1 *VERTEX 0 4 0 0 0 0 0 0 0 }",
     [](const _QxMesh& m) {
       // The second *NUM_VERTEX 1 drops the vertex of nines given at index 1 and sizes the object
       // for one vertex, which index 0 then fills.
       EXPECT_EQ(m.objects[0].numVertex, 1);
       EXPECT_EQ(m.objects[0].vertices[0].x, 4.0f);
     }},
    {"MaterialIdAbsentWithoutMaterials", "*MESH_COUNT 1 *GEOOBJECT 0 { }",
     [](const _QxMesh& m) { EXPECT_EQ(m.objects[0].materialId, 0); }},
    {"MoreTotalVerticesThanObjectsHold", "*NUMTOTVERTEX 100",
     [](const _QxMesh& m) { EXPECT_EQ(m.numTotVertex, 100); }},
};

// Runs every kGoodCases entry as its own test.
class GoodFile : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodFile, ReadsAsTheRulesSay) {
  ReadResult r;
  Read(GetParam().text, &r);
  ASSERT_EQ(r.hr, S_OK) << r.diagnostic;
  // A good read leaves the diagnostic empty, replacing the seed text that Read put there.
  EXPECT_EQ(r.diagnostic, "");
  GetParam().check(r.mesh);
}

// The name printer uses each case's name as the test's name.
INSTANTIATE_TEST_SUITE_P(Reader, GoodFile, testing::ValuesIn(kGoodCases),
                         [](const testing::TestParamInfo<GoodCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Broken rules: rejected whole, with where and why ---------------------------------------

struct BadCase {
  const char* name;
  std::string text;
  // The status the reader must return; every case listed expects D3DXERR_INVALIDDATA.
  HRESULT hr;
  const char* where;  // the position part of the diagnostic
  const char* rule;   // the rule part
};

// Twenty characters, one more than the nineteen a name may hold; LimitsExactlyReached accepts
// nineteen.
const std::string kLongName(20, 'n');
// A star and 63 letters make 64 characters, one more than the longest token allowed; a star and 62
// letters are accepted.
const std::string kLongToken = "*" + std::string(63, 'k');

const BadCase kBadCases[] = {
    {"MaterialIndexOutOfRange", "*MATERIAL_COUNT 1\n*MATERIAL 1 { }", D3DXERR_INVALIDDATA,
     "test.QM:2: token 4 \"1\"", "*MATERIAL 1 outside *MATERIAL_COUNT 1"},
    {"ObjectIndexNegative", "*MESH_COUNT 1 *GEOOBJECT -1 { }", D3DXERR_INVALIDDATA, "token 4",
     "*GEOOBJECT -1 outside *MESH_COUNT 1"},
    {"BoxIndexOutOfRange", "*BBOX_COUNT 2 *BBOX 0 { } *BBOX 2 { }", D3DXERR_INVALIDDATA,
     "token 8 \"2\"", "*BBOX 2 outside *BBOX_COUNT 2"},
    {"BlockBeforeCount", "*MATERIAL 0 { } *MATERIAL_COUNT 1", D3DXERR_INVALIDDATA, "token 2",
     "*MATERIAL comes before *MATERIAL_COUNT"},
    {"BlockWithoutAnyCount", "*GEOOBJECT 0 { }", D3DXERR_INVALIDDATA, "token 2",
     "*GEOOBJECT comes before *MESH_COUNT"},
    {"SlotGivenTwice", "*BBOX_COUNT 2 *BBOX 1 { } *BBOX 1 { }", D3DXERR_INVALIDDATA, "token 8",
     "*BBOX 1 is given twice"},
    {"SlotNeverGiven", "*MESH_COUNT 2 *GEOOBJECT 1 { }", D3DXERR_INVALIDDATA,
     "at the end of the file after token 6", "*GEOOBJECT 0 of *MESH_COUNT 2 is never given"},
    {"CountGivenTwice", "*MATERIAL_COUNT 1 *MATERIAL_COUNT 1", D3DXERR_INVALIDDATA, "token 3",
     "*MATERIAL_COUNT is given twice"},
    {"VertexBeforeNumVertex",
     "*NUMTOTVERTEX 3 *MESH_COUNT 1 *GEOOBJECT 0 { *VERTEX 0 0 0 0 0 0 0 0 0 *NUM_VERTEX 3 }",
     D3DXERR_INVALIDDATA, "token 9", "*VERTEX comes before *NUM_VERTEX"},
    {"VertexIndexOutOfRange",
     "*NUMTOTVERTEX 3 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 1 *VERTEX 1 0 0 0 0 0 0 0 0 }",
     D3DXERR_INVALIDDATA, "token 11", "vertex 1 outside *NUM_VERTEX 1"},
    {"VertexIndexNegative",
     "*NUMTOTVERTEX 3 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 1 *VERTEX -1 0 0 0 0 0 0 0 0 }",
     D3DXERR_INVALIDDATA, "token 11", "vertex -1 outside *NUM_VERTEX 1"},
    {"VertexGivenTwice",
     "*NUMTOTVERTEX 3 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 2 *VERTEX 0 0 0 0 0 0 0 0 0 "
     "*VERTEX 0 0 0 0 0 0 0 0 0 }",
     D3DXERR_INVALIDDATA, "token 21", "vertex 0 is given twice"},
    {"VertexNeverGiven",
     "*NUMTOTVERTEX 3 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 2 *VERTEX 1 0 0 0 0 0 0 0 0 }",
     D3DXERR_INVALIDDATA, "\"}\"", "vertex 0 of *GEOOBJECT 0 is never given"},
    {"VerticesBeforeSecondNumVertexDropped",
     "*NUMTOTVERTEX 3 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 1 *VERTEX 0 0 0 0 0 0 0 0 0 "
     "*NUM_VERTEX 1 }",
     D3DXERR_INVALIDDATA, "\"}\"", "vertex 0 of *GEOOBJECT 0 is never given"},
    {"TooFewTotalVertices",
     "*NUMTOTVERTEX 2 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 3 *VERTEX 0 0 0 0 0 0 0 0 0 "
     "*VERTEX 1 0 0 0 0 0 0 0 0 *VERTEX 2 0 0 0 0 0 0 0 0 }",
     D3DXERR_INVALIDDATA, "token 2 \"2\"",
     "the objects hold 3 vertices, more than *NUMTOTVERTEX 2"},
    {"NoTotalVerticesAtAll",
     "*MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 1 *VERTEX 0 0 0 0 0 0 0 0 0 }", D3DXERR_INVALIDDATA,
     "at the end of the file", "the objects hold 1 vertices, more than *NUMTOTVERTEX 0"},
    {"FacesNeedMoreVerticesThanGiven",
     "*NUMTOTVERTEX 3 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_FACES 2 *NUM_VERTEX 3 "
     "*VERTEX 0 0 0 0 0 0 0 0 0 *VERTEX 1 0 0 0 0 0 0 0 0 *VERTEX 2 0 0 0 0 0 0 0 0 }",
     D3DXERR_INVALIDDATA, "\"}\"", "*NUM_FACES 2 needs 6 vertices, *NUM_VERTEX is 3"},
    {"NegativeFaces", "*MESH_COUNT 1 *GEOOBJECT 0 { *NUM_FACES -1 }", D3DXERR_INVALIDDATA, "\"}\"",
     "*NUM_FACES -1 needs"},
    {"MaterialIdOutOfRange",
     "*MATERIAL_COUNT 1 *MATERIAL 0 { } *MESH_COUNT 1 *GEOOBJECT 0 { *MATERIAL_ID 1 }",
     D3DXERR_INVALIDDATA, "token 13 \"1\"", "*MATERIAL_ID 1 outside *MATERIAL_COUNT 1"},
    {"MaterialIdWithoutMaterials", "*MESH_COUNT 1 *GEOOBJECT 0 { *MATERIAL_ID 0 }",
     D3DXERR_INVALIDDATA, "token 7", "*MATERIAL_ID 0 outside *MATERIAL_COUNT 0"},
    {"TokenOver63Characters", "*NUMTOTFACE 1 " + kLongToken, D3DXERR_INVALIDDATA, "token 3 \"*kkkk",
     "token longer than 63 characters"},
    {"OverlongTokenInsideBlock",
     "*MATERIAL_COUNT 1 *MATERIAL 0 { *BITMAP " + std::string(64, 'p') + " }", D3DXERR_INVALIDDATA,
     "token 7", "token longer than 63 characters"},
    {"MaterialNameOver19", "*MATERIAL_COUNT 1 *MATERIAL 0 { *MATERIAL_NAME " + kLongName + " }",
     D3DXERR_INVALIDDATA, "token 7", "*MATERIAL_NAME name longer than 19 characters"},
    {"ObjectNameOver19", "*MESH_COUNT 1 *GEOOBJECT 0 { *NAME " + kLongName + " }",
     D3DXERR_INVALIDDATA, "token 7", "*NAME name longer than 19 characters"},
    {"ParentNameOver19", "*MESH_COUNT 1 *GEOOBJECT 0 { *PARENT_NAME " + kLongName + " }",
     D3DXERR_INVALIDDATA, "token 7", "*PARENT_NAME name longer than 19 characters"},
    {"BlockOpenAtEnd", "*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*MATERIAL_NAME a\n", D3DXERR_INVALIDDATA,
     "test.QM:4: at the end of the file after token 7", "*MATERIAL 0 is still open"},
    {"NestedBlockOpenAtEnd", "*BBOX_COUNT 1 *BBOX 0 { { }", D3DXERR_INVALIDDATA,
     "at the end of the file", "*BBOX 0 is still open"},
    {"ClosingBraceFirstNeverCloses", "*BBOX_COUNT 1 *BBOX 0 } }", D3DXERR_INVALIDDATA,
     "at the end of the file", "*BBOX 0 is still open"},
    {"IntegerOperandNotANumber", "*NUMTOTVERTEX six", D3DXERR_INVALIDDATA, "token 2 \"six\"",
     "*NUMTOTVERTEX needs an integer here"},
    {"IntegerOperandWithFraction", "*MESH_COUNT 1.0", D3DXERR_INVALIDDATA, "token 2",
     "*MESH_COUNT needs an integer here"},
    {"IntegerOperandTooBig", "*NUMTOTFACE 2147483648", D3DXERR_INVALIDDATA, "token 2",
     "*NUMTOTFACE needs an integer here"},
    {"RealOperandNotANumber", "*SIZE 1 2 z", D3DXERR_INVALIDDATA, "token 4 \"z\"",
     "*SIZE needs a real number here"},
    {"RealOperandBadSigns", "*MAXBOUNDRADIUS +-1", D3DXERR_INVALIDDATA, "token 2",
     "*MAXBOUNDRADIUS needs a real number here"},
    {"VertexRealNotANumber",
     "*NUMTOTVERTEX 1 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 1 *VERTEX 0 1 2 3 x 5 6 7 8 }",
     D3DXERR_INVALIDDATA, "token 15 \"x\"", "*VERTEX needs a real number here"},
    {"VertexIndexOver63Characters",
     "*NUMTOTVERTEX 1 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 1 *VERTEX " + std::string(64, '0') +
         " 1 2 3 4 5 6 7 8 }",
     D3DXERR_INVALIDDATA, "token 11", "token longer than 63 characters"},
    {"VertexShortOfReals",
     "*NUMTOTVERTEX 1 *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX 1 *VERTEX 0 1 2 3 4 5 6 7 }",
     D3DXERR_INVALIDDATA, "\"}\"", "*VERTEX needs a real number here"},
    {"OperandMissingAtEnd", "*MINVERTICES 1 2", D3DXERR_INVALIDDATA,
     "at the end of the file after token 3", "the file ends where *MINVERTICES needs a real"},
    {"IndexMissingAtEnd", "*MATERIAL_COUNT 1 *MATERIAL", D3DXERR_INVALIDDATA,
     "at the end of the file", "the file ends where *MATERIAL needs an integer"},
    {"NegativeCount", "*BBOX_COUNT -2", D3DXERR_INVALIDDATA, "token 2", "*BBOX_COUNT is negative"},
    {"NegativeVertexCount", "*MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX -1 }", D3DXERR_INVALIDDATA,
     "token 7", "*NUM_VERTEX is negative"},
    {"CountTheFileCannotFill", "*MESH_COUNT 2000000000", D3DXERR_INVALIDDATA, "token 2",
     "*MESH_COUNT 2000000000 cannot be allocated"},
    // Each count alone would fit; together they ask more slots than the file could fill.
    {"CountsTogetherTheFileCannotFill", "*MESH_COUNT 30 *BBOX_COUNT 30" + std::string(60, ' '),
     D3DXERR_INVALIDDATA, "token 4", "*BBOX_COUNT 30 cannot be allocated"},
    {"TotalVerticesTooLargeForABuffer", "*NUMTOTVERTEX 2000000000", D3DXERR_INVALIDDATA, "token 2",
     "*NUMTOTVERTEX 2000000000 is too large for a buffer"},
    {"NegativeTotalVertices", "*NUMTOTVERTEX -1 " + Repeat("x ", 4), D3DXERR_INVALIDDATA, "token 2",
     "*NUMTOTVERTEX -1"},
};

// Runs every kBadCases entry through both tests below.
class BadFile : public testing::TestWithParam<BadCase> {};

// A refused file must leave the empty model, whatever the reader had read before the broken rule.
TEST_P(BadFile, RejectedAsTheEmptyModel) {
  const BadCase& c = GetParam();
  ReadResult r;
  Read(c.text, &r);
  EXPECT_EQ(r.hr, c.hr) << r.diagnostic;
  EXPECT_TRUE(IsEmptyModel(r.mesh));
  // rfind from position 0 can only match at the start, so this checks that the diagnostic begins
  // with the file name.
  EXPECT_EQ(r.diagnostic.rfind("test.QM:", 0), 0u) << r.diagnostic;
  EXPECT_NE(r.diagnostic.find(c.where), std::string::npos) << r.diagnostic;
  EXPECT_NE(r.diagnostic.find(c.rule), std::string::npos) << r.diagnostic;
  // The diagnostic is a single line with no newline, even though it names file, position and rule.
  EXPECT_EQ(r.diagnostic.find('\n'), std::string::npos) << "one line";
}

// The same files with plenty of text after them, where the reader takes a vertex line whole:
// the same rule at the same token. (Not where the end of the file or its size is the point.)
TEST_P(BadFile, SameDiagnosticWithTextAfter) {
  const BadCase& c = GetParam();
  // Appending text moves the end of the file and grows its size. Cases reported at the end, or
  // refused for counts the file's size cannot fill, would therefore change, so they are skipped.
  if (std::strstr(c.where, "end of the file") != nullptr ||
      std::strstr(c.rule, "cannot be allocated") != nullptr)
    GTEST_SKIP();
  ReadResult alone, followed;
  Read(c.text, &alone);
  // One hundred extra x tokens, 200 bytes, on a line of their own after the case's text.
  Read(c.text + "\n" + Repeat("x ", 100), &followed);
  EXPECT_EQ(followed.hr, alone.hr);
  // The same status and the same diagnostic, down to the token number, show that the trailing text
  // changes neither where nor why the file is refused.
  EXPECT_EQ(followed.diagnostic, alone.diagnostic);
}

INSTANTIATE_TEST_SUITE_P(Reader, BadFile, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& info) {
                           return std::string(info.param.name);
                         });

// The diagnostic shows the offending token as printable text whatever bytes it holds.
TEST(ReaderDiagnostic, UnprintableTokenShownSafely) {
  ReadResult r;
  // The length is given as 15 so that the three bytes after the 12 characters of the keyword and
  // its space are all kept in the string.
  Read(std::string("*NUMTOTFACE \x01\"\xff", 15), &r);
  EXPECT_EQ(r.hr, D3DXERR_INVALIDDATA);
  // Token 2 is those three bytes, and each is shown as a question mark inside the quotes.
  EXPECT_NE(r.diagnostic.find("token 2 \"???\""), std::string::npos) << r.diagnostic;
}

TEST(ReaderDiagnostic, LongDiagnosticIsCutAndTerminated) {
  qm::ReadOptions options;
  options.fileName = "a-rather-long-file-name.QM";
  _QxMesh mesh = {};
  // Sixteen bytes filled with z, too few for the file name and the rule, so a missing terminator
  // would show as stray z characters.
  char small[16];
  std::memset(small, 'z', sizeof small);
  EXPECT_EQ(qm::ReadModel("*MESH_COUNT x", options, &mesh, small, sizeof small),
            D3DXERR_INVALIDDATA);
  // The text fills 15 bytes, and the 16th holds the terminator.
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
  // With no buffer and a size of 0, the reader still refuses the file and returns its status.
  EXPECT_EQ(qm::ReadModel("*MESH_COUNT x", options, &mesh, nullptr, 0), D3DXERR_INVALIDDATA);
}

// ---- Real operands: the same float the C library's conversion gives ------------------------

// Reads `values` as the reals of vertex lines (where the reader takes its quick path for plain
// decimals) and as "*SIZE" operands (the general path), and compares each with strtof.
void ExpectRealsAsStrtof(const std::vector<std::string>& values) {
  // Eight reals fill one *VERTEX line after its index.
  const size_t perLine = 8;
  // Rounds up: 45 values need (45 + 7) / 8 = 6 lines, and the last line's final three reals are
  // written as 0.
  const size_t lines = (values.size() + perLine - 1) / perLine;
  std::string text = "*NUMTOTVERTEX " + std::to_string(lines) +
                     " *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX " + std::to_string(lines);
  for (size_t k = 0; k < lines; ++k) {
    text += "\n*VERTEX " + std::to_string(k);
    for (size_t j = 0; j < perLine; ++j) {
      const size_t i = k * perLine + j;
      // Past the end of values the line is padded with 0, so every *VERTEX has its eight reals.
      text += ' ' + (i < values.size() ? values[i] : std::string("0"));
    }
  }
  text += " }\n";
  ReadResult r;
  Read(text, &r);
  ASSERT_EQ(r.hr, S_OK) << r.diagnostic;
  for (size_t i = 0; i < values.size(); ++i) {
    // strtof's result is the reference each read must match.
    const float expected = std::strtof(values[i].c_str(), nullptr);
    // The vertex's eight floats are taken as a run starting at x, matching the 32-byte vertex. For
    // example, value 13 is vertex 1, float 5, which is nz.
    const float* v = &r.mesh.objects[0].vertices[i / perLine].x;
    const float got = v[i % perLine];
    // Bytes are compared rather than values, so -0 and 0 count as different, and infinities and
    // subnormals must match exactly.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << values[i] << ": " << got << " instead of " << expected;

    ReadResult single;
    // Each value is read alone as the first *SIZE operand, through the general path.
    Read("*SIZE " + values[i] + " 0 0", &single);
    ASSERT_EQ(single.hr, S_OK) << single.diagnostic;
    EXPECT_EQ(std::memcmp(&single.mesh.size.x, &expected, sizeof expected), 0) << values[i];
  }
}

TEST(ReaderReals, EdgeValues) {
  // Covers signs and zero forms, rounding cases around 2^24 where floats are 2 apart, the largest
  // and smallest normal floats, and values that underflow or overflow.
  ExpectRealsAsStrtof({"0",
                       "-0",
                       "0.000000",
                       "-0.000000",
                       "+1",
                       "1.",
                       ".5",
                       "-.5",
                       "+.25",
                       "7",
                       "-7.0",
                       "1234567",
                       "-1234567.1234567",
                       "12345678",
                       "0.1",
                       "0.2",
                       "0.3",
                       "3.4028234e38",
                       "16777216",
                       "16777217",  // 2^24 + 1: halfway, ties to even
                       "16777219",
                       "8388608.5",
                       "8388609.5",
                       "33554435",
                       "0.000001",
                       "1e-7",
                       "1.17549435e-38",
                       "1e-40",  // subnormal
                       "1e-50",  // to zero
                       "1e39",   // to infinity
                       "-1e39",
                       "inf",
                       "-inf",
                       "1.5E3",
                       "2.5e-3",
                       "0.99999994",
                       "0.999999970198",
                       "1.00000005960464477539062500001",
                       "1.000000059604644775390625",  // halfway exactly
                       "123456.789012345",
                       "0.1234567",
                       "9.9999999",
                       "99999999.5",
                       "1234567.5",
                       "0.00000001"});
}

// The way exporters write reals: fixed decimals at several widths, over a wide range.
TEST(ReaderReals, FixedDecimalsMatchStrtof) {
  // Forty thousand reals in the shape exporters print, each compared with strtof through both read
  // paths.
  std::vector<std::string> values;
  // A fixed seed, so every run checks the same values.
  uint32_t seed = 2463534242u;
  const char* const formats[] = {"%.6f", "%.7f", "%.3f", "%.1f", "%.9g", "%.8f", "%.0f"};
  for (int i = 0; i < 40000; ++i) {
    // Three shift-and-xor steps give the next pseudo-random seed.
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    // A fraction below 1 in steps of 0.00001, scaled by a power of two from 2^-12 to 2^19 taken
    // from the top five bits. A top value of 31 gives 2^19.
    const double magnitude = std::ldexp(static_cast<double>(seed % 100000) / 100000.0,
                                        static_cast<int>(seed >> 27) - 12);
    char text[64];
    // The format cycles with i, and the seed's low bit picks the sign.
    std::snprintf(text, sizeof text, formats[i % 7], (seed & 1) ? -magnitude : magnitude);
    values.push_back(text);
  }
  ExpectRealsAsStrtof(values);
}

// Vertex lines read whole and token by token (their tokens spread too far apart to be taken
// at once) give the same vertices, bit for bit, whatever form their reals take.
TEST(ReaderReals, VertexLinesReadAlikeWhateverTheSpacing) {
  // A fixed seed, so both texts and every run hold the same reals.
  uint32_t seed = 88172645u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  // Fixed, general and exponent forms, so both spacings see every form.
  const char* const formats[] = {"%.5f", "%.6f", "%.3f", "%.9g", "%.2e", "%.0f", "%.7f"};
  // Three thousand vertices, each written into both texts.
  const int lines = 3000;
  std::string close, spread;
  for (int k = 0; k < lines; ++k) {
    close += "\t*VERTEX " + std::to_string(k);
    // Forty spaces before every token put the tokens too far apart to be taken together.
    spread += "\t*VERTEX" + std::string(40, ' ') + std::to_string(k);
    for (int j = 0; j < 8; ++j) {
      char real[64];
      // An integer from -1000000 to 1000000 divided by a power of two from 2^0 to 2^19. Each real
      // is formatted once and written into both texts, so both hold the same digits.
      const double value = (static_cast<double>(next() % 2000001) - 1000000.0) /
                           static_cast<double>(1u << (next() % 20));
      std::snprintf(real, sizeof real, formats[next() % 7], value);
      close += std::string(" ") + real;
      spread += std::string(40, ' ') + real;
    }
    close += "\n";
    spread += "\n";
  }
  // Both texts share this head: one object whose vertex count equals the number of lines.
  const std::string head = "*NUMTOTVERTEX " + std::to_string(lines) +
                           " *MESH_COUNT 1 *GEOOBJECT 0 { *NUM_VERTEX " + std::to_string(lines) +
                           "\n";
  ReadResult a, b;
  Read(head + close + "}\n", &a);
  Read(head + spread + "}\n", &b);
  ASSERT_EQ(a.hr, S_OK) << a.diagnostic;
  ASSERT_EQ(b.hr, S_OK) << b.diagnostic;
  // All 3000 vertices, 96000 bytes, must match bit for bit.
  EXPECT_EQ(std::memcmp(a.mesh.objects[0].vertices, b.mesh.objects[0].vertices,
                        lines * sizeof(ModelVertex)),
            0);
}

// ---- Material textures ----------------------------------------------------------------------

TEST(ReaderTextures, EachBitmapMakesTheMaterialsTexture) {
  // Material 0 names a texture, material 1 names none, and material 2 names one the factory
  // refuses.
  TextureLog log;
  ReadResult r;
  Read(
      "*MATERIAL_COUNT 3 *MATERIAL 0 { *BITMAP hull.tga } *MATERIAL 1 { *MATERIAL_NAME x } "
      "*MATERIAL 2 { *BITMAP missing.tga }",
      &r, &log);
  ASSERT_EQ(r.hr, S_OK) << r.diagnostic;
  ASSERT_NE(r.mesh.materials[0].texture, nullptr);
  // The fake texture was made for the name given after *BITMAP.
  EXPECT_EQ(static_cast<FakeTexture*>(r.mesh.materials[0].texture)->fileName, "hull.tga");
  EXPECT_EQ(r.mesh.materials[1].texture, nullptr);  // no "*BITMAP"
  EXPECT_EQ(r.mesh.materials[2].texture, nullptr);  // creation failed: loading went on
  // Freeing the mesh here releases material 0's texture. The ReadResult destructor frees the mesh
  // again later and finds nothing left.
  DeleteQxMesh(&r.mesh);
  // Only one texture was made, so one release means none was left unreleased.
  EXPECT_EQ(log.released, 1u);
}

TEST(ReaderTextures, SecondBitmapReplacesAndReleasesTheFirst) {
  TextureLog log;
  ReadResult r;
  Read("*MATERIAL_COUNT 1 *MATERIAL 0 { *BITMAP a.tga *BITMAP b.tga }", &r, &log);
  ASSERT_EQ(r.hr, S_OK) << r.diagnostic;
  // Both names made a texture, and the first was released when the second took its place.
  EXPECT_EQ(log.made, 2);
  EXPECT_EQ(log.released, 1u);
  // The material keeps the texture of the last *BITMAP.
  EXPECT_EQ(static_cast<FakeTexture*>(r.mesh.materials[0].texture)->fileName, "b.tga");
}

TEST(ReaderTextures, RejectedFileReleasesTexturesAlreadyMade) {
  TextureLog log;
  ReadResult r;
  // Material 1's block is never closed, so the file is refused after both textures have been made.
  Read("*MATERIAL_COUNT 2 *MATERIAL 0 { *BITMAP a.tga } *MATERIAL 1 { *BITMAP b.tga", &r, &log);
  EXPECT_EQ(r.hr, D3DXERR_INVALIDDATA);
  EXPECT_EQ(log.made, 2);
  // Refusal releases each texture already made: two made, two released.
  EXPECT_EQ(log.released, 2u);
  EXPECT_TRUE(IsEmptyModel(r.mesh));
}

}  // namespace

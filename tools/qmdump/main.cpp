// qmdump [--vertices] FILE: loads a QM model with the program's loader, on a device that
// presents into memory, and prints the model as one JSON object. Exit 0 when the file
// loads; 1 with the loader's diagnostic on stderr when it is rejected; 2 on bad usage or
// when no device can be made.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "memory_device.h"
#include "models/qm.h"
#include "models/qm_reader.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/win32.h"

namespace {

const char kUsage[] = "usage: qmdump [--vertices] FILE\n";
const char kClassName[] = "QmDump";

// ---- JSON output --------------------------------------------------------------------------

// A finite float as the shortest text that reads back to the same float; JSON has no
// infinity or NaN, so those print as null.
void Real(std::string* out, float f) {
  if (!std::isfinite(f)) {
    *out += "null";
    return;
  }
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
    if (std::strtof(text, nullptr) == f) break;
  }
  *out += text;
}

void Int(std::string* out, long long n) { *out += std::to_string(n); }

// The file's names are 8-bit text of no stated code page: bytes outside printable ASCII are
// written as \u00XX escapes so the output is always valid JSON.
void String(std::string* out, const char* s) {
  *out += '"';
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p != 0; ++p) {
    if (*p == '"' || *p == '\\') {
      *out += '\\';
      *out += static_cast<char>(*p);
    } else if (*p < 0x20 || *p >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", *p);
      *out += escape;
    } else {
      *out += static_cast<char>(*p);
    }
  }
  *out += '"';
}

void Reals(std::string* out, const float* v, int n) {
  *out += '[';
  for (int i = 0; i < n; ++i) {
    if (i != 0) *out += ',';
    Real(out, v[i]);
  }
  *out += ']';
}

void Vector(std::string* out, const D3DXVECTOR3& v) {
  const float xyz[3] = {v.x, v.y, v.z};
  Reals(out, xyz, 3);
}

void Color(std::string* out, const D3DCOLORVALUE& c) {
  const float rgba[4] = {c.r, c.g, c.b, c.a};
  Reals(out, rgba, 4);
}

// Writes `"key":`, with the comma before every key but the first of its object.
void Key(std::string* out, const char* key) {
  if (out->back() != '{') *out += ',';
  String(out, key);
  *out += ':';
}

void Material(std::string* out, const _MaterialInfo& m, const char* bitmap) {
  *out += '{';
  Key(out, "name"), String(out, m.name);
  Key(out, "diffuse"), Color(out, m.material.Diffuse);
  Key(out, "ambient"), Color(out, m.material.Ambient);
  Key(out, "specular"), Color(out, m.material.Specular);
  Key(out, "emissive"), Color(out, m.material.Emissive);
  Key(out, "power"), Real(out, m.material.Power);
  Key(out, "bitmap"), String(out, bitmap);
  Key(out, "textureLoaded"), *out += m.texture != nullptr ? "true" : "false";
  *out += '}';
}

void Object(std::string* out, const _QxMesh& mesh, const _GeoObject& o, bool withVertices) {
  *out += '{';
  Key(out, "name"), String(out, o.name);
  Key(out, "lodId"), Int(out, o.lodId);
  Key(out, "parentId"), Int(out, o.parentId);
  Key(out, "parentName"), String(out, o.parentName);
  Key(out, "materialId"), Int(out, o.materialId);
  Key(out, "numVertex"), Int(out, o.numVertex);
  Key(out, "numFaces"), Int(out, o.numFaces);
  Key(out, "baseVertex"), Int(out, o.baseVertex);
  if (withVertices) {
    Key(out, "vertices");
    *out += '[';
    for (int32_t k = 0; k < o.numVertex; ++k) {
      const ModelVertex& v = o.vertices[k];
      if (k != 0) *out += ',';
      *out += '{';
      const float position[3] = {v.x, v.y, v.z}, normal[3] = {v.nx, v.ny, v.nz}, uv[2] = {v.u, v.v};
      Key(out, "position"), Reals(out, position, 3);
      Key(out, "normal"), Reals(out, normal, 3);
      Key(out, "uv"), Reals(out, uv, 2);
      *out += '}';
    }
    *out += ']';
  }
  *out += '}';
}

void Box(std::string* out, const _BoundBox& b) {
  *out += '{';
  Key(out, "boxType"), Int(out, static_cast<unsigned char>(b.boxType));
  Key(out, "minBound"), Vector(out, b.minBound);
  Key(out, "maxBound"), Vector(out, b.maxBound);
  *out += '}';
}

// `bitmaps` holds the "*BITMAP" name of each material as the loader read it.
std::string Dump(const _QxMesh& m, const std::string* bitmaps, bool withVertices) {
  std::string out = "{";
  Key(&out, "materialCount"), Int(&out, m.materialCount);
  Key(&out, "materials");
  out += '[';
  for (int32_t i = 0; i < m.materialCount; ++i) {
    if (i != 0) out += ',';
    Material(&out, m.materials[i], bitmaps[i].c_str());
  }
  out += ']';
  Key(&out, "meshCount"), Int(&out, m.meshCount);
  Key(&out, "objects");
  out += '[';
  for (int32_t i = 0; i < m.meshCount; ++i) {
    if (i != 0) out += ',';
    Object(&out, m, m.objects[i], withVertices);
  }
  out += ']';
  Key(&out, "boxCount"), Int(&out, m.boxCount);
  Key(&out, "boxes");
  out += '[';
  for (int32_t i = 0; i < m.boxCount; ++i) {
    if (i != 0) out += ',';
    Box(&out, m.boxes[i]);
  }
  out += ']';
  Key(&out, "minBoundRadius"), Real(&out, m.minBoundRadius);
  Key(&out, "maxBoundRadius"), Real(&out, m.maxBoundRadius);
  Key(&out, "numTotVertex"), Int(&out, m.numTotVertex);
  Key(&out, "numTotFace"), Int(&out, m.numTotFace);
  Key(&out, "minVertices"), Vector(&out, m.minVertices);
  Key(&out, "maxVertices"), Vector(&out, m.maxVertices);
  Key(&out, "size"), Vector(&out, m.size);
  out += "}\n";
  return out;
}

}  // namespace

namespace {

void NoteBitmap(void* context, int32_t material, const char* fileName) {
  auto* bitmaps = static_cast<std::vector<std::string>*>(context);
  if (material >= 0 && static_cast<size_t>(material) >= bitmaps->size())
    bitmaps->resize(static_cast<size_t>(material) + 1);
  if (material >= 0) (*bitmaps)[static_cast<size_t>(material)] = fileName;
}

}  // namespace

int main(int argc, char** argv) {
  bool withVertices = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--vertices") == 0 && !withVertices) {
      withVertices = true;
    } else if (file == nullptr && (argv[i][0] != '-' || argv[i][1] == '\0')) {
      file = argv[i];
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (file == nullptr) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // The loader needs a device for the vertex buffer and the textures.
  ztool::MemoryDevice memory;
  if (FAILED(memory.Create({.windowClass = kClassName,
                            .windowWidth = 64,
                            .windowHeight = 64,
                            .width = 64,
                            .height = 64,
                            .format = D3DFMT_UNKNOWN}))) {
    std::fputs("qmdump: no Direct3D device can be made\n", stderr);
    return 2;
  }

  std::vector<std::string> bitmaps;
  qm::ReadOptions options;
  options.noteBitmap = NoteBitmap;
  options.noteContext = &bitmaps;
  _QxMesh mesh;
  char diagnostic[512];
  if (FAILED(qm::LoadModel(memory.device(), file, options, &mesh, diagnostic, sizeof diagnostic))) {
    std::fprintf(stderr, "%s\n", diagnostic);
    return 1;
  }
  if (diagnostic[0] != '\0') std::fprintf(stderr, "%s\n", diagnostic);  // a note: empty file
  bitmaps.resize(static_cast<size_t>(mesh.materialCount));
  const std::string json = Dump(mesh, bitmaps.data(), withVertices);
  DeleteQxMesh(&mesh);
  std::fwrite(json.data(), 1, json.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

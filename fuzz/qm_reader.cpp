// Fuzz target for the QM reader: any bytes must give either a model that keeps the loader's
// invariants or the empty model with a diagnostic, and nothing read or written out of bounds.
#include "models/qm_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckModel(const _QxMesh& m) {
  Check(m.materialCount >= 0 && (m.materialCount == 0) == (m.materials == nullptr));
  Check(m.meshCount >= 0 && (m.meshCount == 0) == (m.objects == nullptr));
  Check(m.boxCount >= 0 && (m.boxCount == 0) == (m.boxes == nullptr));
  int64_t vertices = 0;
  for (int32_t i = 0; i < m.meshCount; ++i) {
    const _GeoObject& o = m.objects[i];
    Check(o.numVertex >= 0 && (o.numVertex == 0) == (o.vertices == nullptr));
    Check(o.numFaces >= 0 && 3 * static_cast<int64_t>(o.numFaces) <= o.numVertex);
    Check(o.name[19] == '\0' && o.parentName[19] == '\0');
    if (m.materialCount > 0) Check(o.materialId >= 0 && o.materialId < m.materialCount);
    vertices += o.numVertex;
    // Every vertex was written: reading them all is defined.
    float sum = 0;
    for (int32_t k = 0; k < o.numVertex; ++k) sum += o.vertices[k].x + o.vertices[k].v;
    (void)sum;
  }
  Check(vertices <= m.numTotVertex);
  for (int32_t i = 0; i < m.materialCount; ++i) Check(m.materials[i].name[19] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qm::ReadOptions options;
  options.fileName = "fuzz.QM";
  _QxMesh mesh = {};
  char diagnostic[256];
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (SUCCEEDED(qm::ReadModel(text, options, &mesh, diagnostic, sizeof diagnostic))) {
    CheckModel(mesh);
  } else {
    Check(mesh.materials == nullptr && mesh.objects == nullptr && mesh.boxes == nullptr);
    Check(diagnostic[0] != '\0');
  }
  DeleteQxMesh(&mesh);
  return 0;
}

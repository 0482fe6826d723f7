// Fuzz target for the QM reader: any bytes must give either a model that keeps the loader's
// invariants or the empty model with a diagnostic, and nothing read or written out of bounds.
// The same bytes check the token scan against a byte-at-a-time split, and every batch variant
// of the real conversion against the general one.
#include "models/qm_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "models/qm_lex.h"
#include "models/qm_reals.h"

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

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Every batch variant of the real conversion gives, for each token it takes, ParseReal's float.
void CheckBatch(std::string_view text, const std::string_view* batch, int n) {
  const char* const base = batch[0].data();
  uint64_t starts = 0, ends = 0;
  for (int k = 0; k < n; ++k) {
    if (batch[k].data() + batch[k].size() - base > 255) return;  // offsets are bytes
    starts |= static_cast<uint64_t>(batch[k].data() - base) << 8 * k;
    ends |= static_cast<uint64_t>(batch[k].data() + batch[k].size() - base) << 8 * k;
  }
  const qm::ConvertRealsFn variants[] = {qm::ConvertRealsPlain, qm::ConvertRealsAvx2(),
                                         qm::ConvertRealsAvx512()};
  for (const qm::ConvertRealsFn convert : variants) {
    if (convert == nullptr) continue;
    float out[qm::kMaxBatch];
    const uint32_t done =
        convert(base, starts, ends, n, text.data(), text.data() + text.size(), out);
    Check(done >> n == 0);
    for (int k = 0; k < n; ++k) {
      float expected;
      if (done >> k & 1)
        Check(qm::ParseReal(batch[k], &expected) && std::memcmp(&expected, &out[k], 4) == 0);
    }
  }
}

// The token scan gives the byte-at-a-time split; its tokens, eight at a time, go through the
// batch conversions.
void CheckTokensAndReals(std::string_view text) {
  qm::TokenScan scan(text);
  std::string_view batch[qm::kMaxBatch];
  int n = 0;
  size_t i = 0;
  std::string_view token;
  while (scan.Next(&token)) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    Check(token.data() == text.data() + i);
    while (i < text.size() && !IsSpace(text[i])) ++i;
    Check(token.data() + token.size() == text.data() + i);
    batch[n++] = token;
    if (n == qm::kMaxBatch) {
      CheckBatch(text, batch, n);
      n = 0;
    }
  }
  if (n > 0) CheckBatch(text, batch, n);
  while (i < text.size() && IsSpace(text[i])) ++i;
  Check(i == text.size());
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
  CheckTokensAndReals(text);
  return 0;
}

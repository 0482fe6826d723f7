// bench-qm: loads a generated QM model of about 200,000 vertices with LoadQM's own path on a
// memory device, and reads the same file's tokens with a plain fscanf("%s") loop, the
// classic way; the load must be at least 5 times faster than that token loop alone.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "memory_device.h"
#include "models/qm.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/win32.h"

namespace {

constexpr int kObjects = 100;
constexpr int kVerticesPerObject = 2000;
constexpr int kMaterials = 4;
constexpr int kRuns = 7;
constexpr double kGoal = 5.0;

// A model as an exporter writes it: totals, materials, objects with one vertex a line,
// boxes, reals with five decimals as the program's own model files have them. Values from a
// fixed linear congruential sequence.
std::string Generate() {
  std::string text;
  char line[256];
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
  };
  const int total = kObjects * kVerticesPerObject;
  std::snprintf(line, sizeof line,
                "*NUMTOTVERTEX %d\n*NUMTOTFACE %d\n*MINBOUNDRADIUS 1.5\n*MAXBOUNDRADIUS 40.0\n"
                "*MINVERTICES -1 -1 -1\n*MAXVERTICES 1 1 1\n*SIZE 2 2 2\n",
                total, total / 3);
  text += line;
  std::snprintf(line, sizeof line, "*MATERIAL_COUNT %d\n", kMaterials);
  text += line;
  for (int m = 0; m < kMaterials; ++m) {
    std::snprintf(line, sizeof line,
                  "*MATERIAL %d {\n\t*MATERIAL_NAME mat%d\n\t*MATERIAL_AMBIENT 0.2 0.2 0.2\n"
                  "\t*MATERIAL_DIFFUSE 0.8 0.7 0.6\n\t*MATERIAL_SPECULAR 1 1 1\n}\n",
                  m, m);
    text += line;
  }
  std::snprintf(line, sizeof line, "*MESH_COUNT %d\n", kObjects);
  text += line;
  for (int o = 0; o < kObjects; ++o) {
    std::snprintf(line, sizeof line,
                  "*GEOOBJECT %d {\n\t*NAME part%d\n\t*LODID %d\n\t*PARENT_ID -1\n"
                  "\t*MATERIAL_ID %d\n\t*NUM_FACES %d\n\t*NUM_VERTEX %d\n",
                  o, o, o % 4, o % kMaterials, kVerticesPerObject / 3, kVerticesPerObject);
    text += line;
    for (int k = 0; k < kVerticesPerObject; ++k) {
      const float x = next() * 40, y = next() * 40, z = next() * 40;
      const float nx = next(), ny = next(), nz = next(), u = (next() + 1) / 2, v = (next() + 1) / 2;
      std::snprintf(line, sizeof line, "\t*VERTEX %d %.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f\n", k,
                    x, y, z, nx, ny, nz, u, v);
      text += line;
    }
    text += "}\n";
  }
  text +=
      "*BBOX_COUNT 2\n*BBOX 0 { *BBOX_TYPE AABB *MIN_BOUND -1 -1 -1 *MAX_BOUND 1 1 1 }\n"
      "*BBOX 1 { *BBOX_TYPE BBCC *MIN_BOUND -2 -2 -2 *MAX_BOUND 2 2 2 }\n";
  return text;
}

// Processor time of the process, not wall time: the machine is shared, and both sides are
// single-threaded work measured the same way.
double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

template <typename Body>
double BestMs(Body body) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const double start = CpuMs();
    body();
    best = std::min(best, CpuMs() - start);
  }
  return best;
}

}  // namespace

int main() {
  char dir[] = "/tmp/bench-qm-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 2;
  const std::string path = std::string(dir) + "/generated.QM";
  const std::string text = Generate();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 2;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);

  ztool::MemoryDevice memory;
  IDirect3DDevice8* device = SUCCEEDED(memory.Create({.windowClass = "BenchQm",
                                                      .windowWidth = 64,
                                                      .windowHeight = 64,
                                                      .width = 64,
                                                      .height = 64,
                                                      .format = D3DFMT_UNKNOWN}))
                                 ? memory.device()
                                 : nullptr;
  if (device == nullptr) {
    std::fputs("bench-qm: no Direct3D device can be made\n", stderr);
    return 2;
  }

  long tokens = 0;
  const double scanMs = BestMs([&] {
    FILE* in = std::fopen(path.c_str(), "rb");
    char token[64];
    long n = 0;
    while (std::fscanf(in, "%63s", token) == 1) ++n;
    std::fclose(in);
    tokens = n;
  });

  // Only the load is timed; the release of each loaded model is not part of it.
  int32_t loadedVertices = 0;
  double loadMs = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    _QxMesh mesh;
    const double start = CpuMs();
    const HRESULT hr = hrLoadQM(device, path.c_str(), &mesh, nullptr, 0);
    loadMs = std::min(loadMs, CpuMs() - start);
    if (SUCCEEDED(hr)) loadedVertices = mesh.numTotVertex;
    DeleteQxMesh(&mesh);
  }

  std::remove(path.c_str());
  rmdir(dir);

  if (loadedVertices != kObjects * kVerticesPerObject) {
    std::fputs("bench-qm: the generated model did not load\n", stderr);
    return 1;
  }
  const double ratio = scanMs / loadMs;
  std::printf("file: %zu bytes, %ld tokens, %d vertices\n", text.size(), tokens, loadedVertices);
  std::printf("fscanf(\"%%s\") token loop: %.2f ms (best of %d)\n", scanMs, kRuns);
  std::printf("LoadQM whole load:        %.2f ms (best of %d)\n", loadMs, kRuns);
  std::printf("target qm-load-speedup-vs-fscanf-tokens %.2f %.1f %s\n", ratio, kGoal,
              ratio >= kGoal ? "met" : "missed");
  return 0;
}

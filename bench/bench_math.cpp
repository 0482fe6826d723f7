// Time per call of the math operations the program leans on: through the public entries
// with the family this machine selects and with the plain family, and glm doing the same
// operation on the same inputs. Ends with the ratios and one target line per goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mathlib/d3dx8math.h"

// The reference entry of bench-math-call-floor: same shape as the public entries, no work.
extern "C" D3DXVECTOR3* CallFloorVec3(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV);

namespace {

constexpr size_t kInputs = 256;  // cycled, so the data stays in the first-level cache

struct Data {
  std::vector<D3DXMATRIX> matrices;
  std::vector<D3DXVECTOR3> vectors, eyes, targets;
  std::vector<float> angles;
};

// Rigid motions with a little projective part, so inverses exist and w stays near 1.
const Data& Inputs() {
  static const Data data = [] {
    Data d;
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> u(-1, 1);
    for (size_t i = 0; i < kInputs; ++i) {
      D3DXVECTOR3 axis(u(rng), u(rng), u(rng) + 2);
      D3DXMATRIX r, t;
      D3DXMatrixRotationAxis(&r, &axis, u(rng) * 3);
      D3DXMatrixTranslation(&t, u(rng) * 50, u(rng) * 50, u(rng) * 50);
      D3DXMATRIX m = r * t;
      m._14 = u(rng) * 0.01f;
      d.matrices.push_back(m);
      d.vectors.emplace_back(u(rng) * 10, u(rng) * 10, u(rng) * 10);
      d.eyes.emplace_back(u(rng) * 100, u(rng) * 100, u(rng) * 100);
      d.targets.emplace_back(u(rng) * 100, u(rng) * 100, u(rng) * 100 + 300);
      d.angles.push_back(u(rng) * 3);
    }
    return d;
  }();
  return data;
}

// D3DX matrices are row-major for row vectors; read as glm's column-major matrices they
// are the transposes, so the same memory gives the same products in reverse order.
const glm::mat4& AsGlm(const D3DXMATRIX& m) { return *reinterpret_cast<const glm::mat4*>(&m); }
glm::vec3 AsGlm(const D3DXVECTOR3& v) { return glm::vec3(v.x, v.y, v.z); }

enum class Family { Selected, Plain };

void Use(Family f) {
  SelectMathVariants(FALSE);
  if (f == Family::Selected) SelectMathVariants(TRUE);
}

void Multiply(benchmark::State& state, Family f) {
  Use(f);
  const Data& d = Inputs();
  D3DXMATRIX out;
  size_t i = 0;
  for (auto _ : state) {
    D3DXMatrixMultiply(&out, &d.matrices[i], &d.matrices[(i + 1) % kInputs]);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

void MultiplyGlm(benchmark::State& state) {
  const Data& d = Inputs();
  glm::mat4 out;
  size_t i = 0;
  for (auto _ : state) {
    out = AsGlm(d.matrices[(i + 1) % kInputs]) * AsGlm(d.matrices[i]);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

void Inverse(benchmark::State& state, Family f) {
  Use(f);
  const Data& d = Inputs();
  D3DXMATRIX out;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(D3DXMatrixInverse(&out, nullptr, &d.matrices[i]));
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

void InverseGlm(benchmark::State& state) {
  const Data& d = Inputs();
  glm::mat4 out;
  size_t i = 0;
  for (auto _ : state) {
    out = glm::inverse(AsGlm(d.matrices[i]));
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

// One vector in, one out, through an entry of a shared library, on the cycled inputs.
template <D3DXVECTOR3* (*Entry)(D3DXVECTOR3*, const D3DXVECTOR3*)>
void Vec3Entry(benchmark::State& state) {
  const Data& d = Inputs();
  D3DXVECTOR3 out;
  size_t i = 0;
  for (auto _ : state) {
    Entry(&out, &d.vectors[i]);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

void Normalize(benchmark::State& state, Family f) {
  Use(f);
  Vec3Entry<D3DXVec3Normalize>(state);
}

void NormalizeGlm(benchmark::State& state) {
  const Data& d = Inputs();
  glm::vec3 out;
  size_t i = 0;
  for (auto _ : state) {
    out = glm::normalize(AsGlm(d.vectors[i]));
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

// The call alone, on the same inputs as the normalisation: the least any operation reached
// through a public entry of a shared library can take on this machine.
void CallFloor(benchmark::State& state) { Vec3Entry<CallFloorVec3>(state); }

void TransformCoord(benchmark::State& state, Family f) {
  Use(f);
  const Data& d = Inputs();
  D3DXVECTOR3 out;
  size_t i = 0;
  for (auto _ : state) {
    D3DXVec3TransformCoord(&out, &d.vectors[i], &d.matrices[i]);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

void TransformCoordGlm(benchmark::State& state) {
  const Data& d = Inputs();
  glm::vec3 out;
  size_t i = 0;
  for (auto _ : state) {
    glm::vec4 r = AsGlm(d.matrices[i]) * glm::vec4(AsGlm(d.vectors[i]), 1.0f);
    out = glm::vec3(r) / r.w;
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

void RotationAxis(benchmark::State& state, Family f) {
  Use(f);
  const Data& d = Inputs();
  D3DXMATRIX out;
  size_t i = 0;
  for (auto _ : state) {
    D3DXMatrixRotationAxis(&out, &d.vectors[i], d.angles[i]);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

void RotationAxisGlm(benchmark::State& state) {
  const Data& d = Inputs();
  glm::mat4 out;
  size_t i = 0;
  for (auto _ : state) {
    out = glm::rotate(glm::mat4(1.0f), d.angles[i], AsGlm(d.vectors[i]));
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

void LookAt(benchmark::State& state, Family f) {
  Use(f);
  const Data& d = Inputs();
  const D3DXVECTOR3 up(0, 1, 0);
  D3DXMATRIX out;
  size_t i = 0;
  for (auto _ : state) {
    D3DXMatrixLookAtLH(&out, &d.eyes[i], &d.targets[i], &up);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

void LookAtGlm(benchmark::State& state) {
  const Data& d = Inputs();
  const glm::vec3 up(0, 1, 0);
  glm::mat4 out;
  size_t i = 0;
  for (auto _ : state) {
    out = glm::lookAtLH(AsGlm(d.eyes[i]), AsGlm(d.targets[i]), up);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kInputs;
  }
}

struct Operation {
  const char* name;
  void (*zarvek)(benchmark::State&, Family);
  void (*glm)(benchmark::State&);
  double plainSpeedupGoal;  // 0: no goal against the plain family
};

const Operation kOperations[] = {
    {"D3DXMatrixMultiply", Multiply, MultiplyGlm, 1.5},
    {"D3DXMatrixInverse", Inverse, InverseGlm, 1.5},
    {"D3DXVec3Normalize", Normalize, NormalizeGlm, 0},
    {"D3DXVec3TransformCoord", TransformCoord, TransformCoordGlm, 0},
    {"D3DXMatrixRotationAxis", RotationAxis, RotationAxisGlm, 0},
    {"D3DXMatrixLookAtLH", LookAt, LookAtGlm, 0},
};

// Keeps the fastest repetition's processor time per call, in nanoseconds, by benchmark
// name: on a shared machine the slower repetitions measure the neighbours.
class Recorder : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      std::string name = run.run_name.function_name;
      double t = run.GetAdjustedCPUTime();
      if (!ns.count(name) || t < ns[name]) ns[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& name) const {
    auto it = ns.find(name);
    return it == ns.end() ? 0.0 : it->second;
  }
};

void Target(const std::string& name, double value, double goal, bool met) {
  std::printf("target %s %.3f %.3f %s\n", name.c_str(), value, goal, met ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
  Inputs();
  for (const auto& op : kOperations) {
    std::string base = op.name;
    benchmark::RegisterBenchmark((base + "/selected").c_str(), op.zarvek, Family::Selected);
    benchmark::RegisterBenchmark((base + "/plain").c_str(), op.zarvek, Family::Plain);
    benchmark::RegisterBenchmark((base + "/glm").c_str(), op.glm);
  }
  benchmark::RegisterBenchmark("call_floor", CallFloor);
  // Repetitions interleaved across all benchmarks, so that a busy moment of the machine
  // does not fall on one side of a comparison only; arguments given still win.
  std::vector<char*> args(argv, argv + argc);
  static char repetitions[] = "--benchmark_repetitions=7";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char minTime[] = "--benchmark_min_time=0.05";
  args.insert(args.begin() + 1, {repetitions, interleave, minTime});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  SelectMathVariants(FALSE);
  std::printf("selected family: state %u\n", static_cast<unsigned>(SelectMathVariants(TRUE)));

  std::printf("%-24s %10s %10s %10s %14s %14s\n", "operation", "selected", "plain", "glm",
              "glm/selected", "plain/selected");
  for (const auto& op : kOperations) {
    std::string base = op.name;
    double sel = recorder.Get(base + "/selected"), plain = recorder.Get(base + "/plain"),
           glm = recorder.Get(base + "/glm");
    if (sel <= 0 || glm <= 0 || plain <= 0) continue;  // filtered out
    std::printf("%-24s %8.2fns %8.2fns %8.2fns %14.2f %14.2f\n", op.name, sel, plain, glm,
                glm / sel, plain / sel);
  }
  if (double floor = recorder.Get("call_floor"); floor > 0)
    std::printf("%-24s %8.2fns  (an entry of the same shape doing nothing)\n", "call floor", floor);
  for (const auto& op : kOperations) {
    std::string base = op.name;
    double sel = recorder.Get(base + "/selected"), glm = recorder.Get(base + "/glm");
    double plain = recorder.Get(base + "/plain");
    if (sel <= 0 || glm <= 0 || plain <= 0) continue;
    // The selected family's time over glm's: at most 1.
    Target(base + "_selected_over_glm", sel / glm, 1.0, sel <= glm);
    if (op.plainSpeedupGoal > 0) {
      double speedup = plain / sel;
      Target(base + "_plain_over_selected", speedup, op.plainSpeedupGoal,
             speedup >= op.plainSpeedupGoal);
    }
  }
  benchmark::Shutdown();
  return 0;
}

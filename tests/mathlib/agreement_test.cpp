// Each processor-specific family against the plain one on many random inputs: every slot
// a family replaces must have a comparison here and stay within single-precision
// rounding of the reference (the thresholds of the normalisations aside).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "families.h"

namespace {

using mathtest::Family;
using zmath::MathFunctionTable;
using zmath::PlainMathTable;

constexpr int kRounds = 2000;

// Input generator for the checks. A fresh instance is made for each check, so each check draws the
// same fixed-seed sequence whichever checks ran or were skipped before it.
struct Inputs {
  // A fixed seed keeps the inputs the same from run to run, so a failure seen once shows up again
  // with the same values.
  std::mt19937 rng{20260412};
  // A new distribution is built on each call, so only rng carries state from one draw to the next.
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  D3DXVECTOR2 Vec2() { return D3DXVECTOR2(Uniform(-10, 10), Uniform(-10, 10)); }
  D3DXVECTOR3 Vec3() { return D3DXVECTOR3(Uniform(-10, 10), Uniform(-10, 10), Uniform(-10, 10)); }
  D3DXVECTOR4 Vec4() {
    return D3DXVECTOR4(Uniform(-10, 10), Uniform(-10, 10), Uniform(-10, 10), Uniform(-10, 10));
  }
  // Diagonally dominant, so well conditioned for the inverse and the determinant.
  D3DXMATRIX Matrix() {
    // Each diagonal entry lands in [2, 4] and every other entry lands in [-1, 1].
    D3DXMATRIX m;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m.m[r][c] = Uniform(-1, 1) + (r == c ? 3.0f : 0.0f);
    return m;
  }
  // A projective matrix whose w stays near 2 for vectors within [-1, 1].
  D3DXMATRIX Projective() {
    // Starts from the dominant matrix, so the upper-left part stays well conditioned and only the
    // w column changes.
    D3DXMATRIX m = Matrix();
    m._14 = Uniform(-0.1f, 0.1f);
    m._24 = Uniform(-0.1f, 0.1f);
    m._34 = Uniform(-0.1f, 0.1f);
    // For x, y and z within [-1, 1], w = x*_14 + y*_24 + z*_34 + _44 falls in [1.7, 2.3]. For a
    // 2-vector the z term drops out, so w falls in [1.8, 2.2].
    m._44 = 2.0f;
    return m;
  }
  // Components stay in [-1, 1], which Projective's bound on w depends on.
  D3DXVECTOR3 SmallVec3() { return D3DXVECTOR3(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)); }
};

// Largest difference over the floats of two results, relative to the reference where it
// is above 1.
double Difference(const float* got, const float* want, int n) {
  // The divisor never goes below 1, so near-zero reference values are judged by absolute error.
  // For example, got 100.0001 against 100 gives 1e-6, and got 0.5000001 against 0.5 gives 1e-7.
  double worst = 0;
  for (int i = 0; i < n; ++i)
    worst = std::max(
        worst, std::fabs(double(got[i]) - want[i]) / std::max(1.0, std::fabs(double(want[i]))));
  return worst;
}

// One entry per table slot that some family may replace.
struct SlotCheck {
  // The index given to SlotAddress. It must be the slot that the lambda's operation occupies,
  // because the test skips or checks an entry by this index.
  int slot;
  const char* name;
  double tolerance;
  // Runs kRounds comparisons of the given table against PlainMathTable and returns the largest
  // difference seen.
  double (*worst)(const MathFunctionTable& t, Inputs& in);
};

// The second loop of the test fails for any replaced slot that has no entry here. Giving a family
// a new replacement therefore requires a new entry.
const SlotCheck kChecks[] = {
    {0, "Vec2Transform", 1e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         D3DXVECTOR2 v = in.Vec2();
         D3DXMATRIX m = in.Matrix();
         D3DXVECTOR4 a, b;
         // The output is a four-component vector, so all four floats are compared even though the
         // input has two.
         t.Vec2Transform(&a, &v, &m);
         PlainMathTable.Vec2Transform(&b, &v, &m);
         // The D3DX types convert to float pointers, which lets Difference walk their components
         // in order.
         w = std::max(w, Difference(a, b, 4));
       }
       return w;
     }},
    {1, "Vec3Transform", 1e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         D3DXVECTOR3 v = in.Vec3();
         D3DXMATRIX m = in.Matrix();
         D3DXVECTOR4 a, b;
         t.Vec3Transform(&a, &v, &m);
         PlainMathTable.Vec3Transform(&b, &v, &m);
         w = std::max(w, Difference(a, b, 4));
       }
       return w;
     }},
    {2, "Vec4Transform", 1e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         D3DXVECTOR4 v = in.Vec4(), a, b;
         D3DXMATRIX m = in.Matrix();
         t.Vec4Transform(&a, &v, &m);
         PlainMathTable.Vec4Transform(&b, &v, &m);
         w = std::max(w, Difference(a, b, 4));
       }
       return w;
     }},
    {3, "MatrixMultiply", 1e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         D3DXMATRIX m1 = in.Matrix(), m2 = in.Matrix(), a, b;
         t.MatrixMultiply(&a, &m1, &m2);
         PlainMathTable.MatrixMultiply(&b, &m1, &m2);
         w = std::max(w, Difference(a, b, 16));
       }
       return w;
     }},
    {4, "MatrixMultiplyTranspose", 1e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         D3DXMATRIX m1 = in.Matrix(), m2 = in.Matrix(), a, b;
         t.MatrixMultiplyTranspose(&a, &m1, &m2);
         PlainMathTable.MatrixMultiplyTranspose(&b, &m1, &m2);
         w = std::max(w, Difference(a, b, 16));
       }
       return w;
     }},
    {5, "Vec2TransformNormal", 1e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         // TransformNormal keeps the input's dimension, so only two floats are compared.
         D3DXVECTOR2 v = in.Vec2(), a, b;
         D3DXMATRIX m = in.Matrix();
         t.Vec2TransformNormal(&a, &v, &m);
         PlainMathTable.Vec2TransformNormal(&b, &v, &m);
         w = std::max(w, Difference(a, b, 2));
       }
       return w;
     }},
    {6, "Vec3TransformNormal", 1e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         D3DXVECTOR3 v = in.Vec3(), a, b;
         D3DXMATRIX m = in.Matrix();
         t.Vec3TransformNormal(&a, &v, &m);
         PlainMathTable.Vec3TransformNormal(&b, &v, &m);
         w = std::max(w, Difference(a, b, 3));
       }
       return w;
     }},
    // The generic x86 table is good to 2e-6 relative and counts |s - 1| up to 1e-5 as
    // unit; the SSE estimate refined once is good to a few units in the last place.
    {7, "Vec3Normalize", 6e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         D3DXVECTOR3 v = in.Vec3(), a, b;
         t.Vec3Normalize(&a, &v);
         PlainMathTable.Vec3Normalize(&b, &v);
         w = std::max(w, Difference(a, b, 3));
       }
       return w;
     }},
    {8, "Vec4Normalize", 2e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         D3DXVECTOR4 v = in.Vec4(), a, b;
         t.Vec4Normalize(&a, &v);
         PlainMathTable.Vec4Normalize(&b, &v);
         w = std::max(w, Difference(a, b, 4));
       }
       return w;
     }},
    {9, "Vec2TransformCoord", 2e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         // Inputs stay inside [-1, 1] so that w from Projective stays near 2. With the range of
         // Vec2, w could approach zero, and the division by w would magnify tiny differences.
         D3DXVECTOR2 v(in.Uniform(-1, 1), in.Uniform(-1, 1)), a, b;
         D3DXMATRIX m = in.Projective();
         t.Vec2TransformCoord(&a, &v, &m);
         PlainMathTable.Vec2TransformCoord(&b, &v, &m);
         w = std::max(w, Difference(a, b, 2));
       }
       return w;
     }},
    {10, "Vec3TransformCoord", 2e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         D3DXVECTOR3 v = in.SmallVec3(), a, b;
         D3DXMATRIX m = in.Projective();
         t.Vec3TransformCoord(&a, &v, &m);
         PlainMathTable.Vec3TransformCoord(&b, &v, &m);
         w = std::max(w, Difference(a, b, 3));
       }
       return w;
     }},
    {11, "MatrixfDeterminant", 1e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         D3DXMATRIX m = in.Matrix();
         float a = t.MatrixfDeterminant(&m), b = PlainMathTable.MatrixfDeterminant(&m);
         // This divides by the plain determinant with no floor, unlike Difference. A zero
         // determinant would give an infinite or NaN value, and the EXPECT_LE in the test would
         // fail.
         w = std::max(w, std::fabs(double(a) - b) / std::fabs(double(b)));
       }
       return w;
     }},
    {18, "MatrixInverse", 2e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         D3DXMATRIX m = in.Matrix(), a, b;
         float da = 0, db = 0;
         // If either side reports failure, the check returns 1.0, far above the tolerance. A
         // failed inversion therefore fails the test instead of comparing outputs that were never
         // set.
         if (!t.MatrixInverse(&a, &da, &m) || !PlainMathTable.MatrixInverse(&b, &db, &m))
           return 1.0;
         // The list form of max folds the matrix difference and the determinant's relative
         // difference into one worst value, so both are held to the same tolerance.
         w = std::max(
             {w, Difference(a, b, 16), std::fabs(double(da) - db) / std::fabs(double(db))});
       }
       return w;
     }},
    {44, "QuaternionInverse", 2e-6,
     [](const MathFunctionTable& t, Inputs& in) {
       double w = 0;
       for (int i = 0; i < kRounds; ++i) {
         // w is drawn from [0.5, 1], so the squared norm is at least 0.25 and the inverse's
         // division by it stays well behaved.
         D3DXQUATERNION q(in.Uniform(-1, 1), in.Uniform(-1, 1), in.Uniform(-1, 1),
                          in.Uniform(0.5f, 1)),
             a, b;
         t.QuaternionInverse(&a, &q);
         PlainMathTable.QuaternionInverse(&b, &q);
         w = std::max(w, Difference(a, b, 4));
       }
       return w;
     }},
};

// TearDown puts back the real CPUID source, version and registry values, so the fake processor a
// family needed does not reach later tests.
class Agreement : public ::testing::TestWithParam<Family> {
 protected:
  void TearDown() override { mathtest::RestoreMachine(); }
};

// Plain is left out: every slot would equal the plain one, so both loops would check nothing.
INSTANTIATE_TEST_SUITE_P(Families, Agreement,
                         ::testing::Values(Family::X86, Family::Sse, Family::Sse2, Family::Sse2Avx),
                         [](const auto& info) { return mathtest::FamilyName(info.param); });

TEST_P(Agreement, EveryReplacedSlotAgreesWithThePlainImplementation) {
  // Installs through the selection itself, so the table compared is the one the program would get.
  mathtest::InstallFamily(GetParam());
  // A copy taken after installation; the comparisons below run through this copy.
  const MathFunctionTable table = zmath::DispatchTable();
  std::set<int> checked;
  for (const auto& check : kChecks) {
    // A slot is recorded before the skip, so a listed slot that this family leaves plain still
    // counts as covered.
    checked.insert(check.slot);
    // Slots this family leaves plain are skipped, since plain against plain passes trivially. For
    // example, the SSE2 family leaves slot 44 plain.
    if (zmath::SlotAddress(table, check.slot) == zmath::SlotAddress(PlainMathTable, check.slot))
      continue;
    Inputs in;
    EXPECT_LE(check.worst(table, in), check.tolerance) << check.name;
  }
  // Coverage guard: any slot that differs from plain but has no entry in kChecks fails here.
  for (int slot = 0; slot < zmath::kMathSlotCount; ++slot) {
    if (zmath::SlotAddress(table, slot) != zmath::SlotAddress(PlainMathTable, slot)) {
      EXPECT_TRUE(checked.count(slot)) << "slot " << slot << " is replaced but never compared";
    }
  }
}

}  // namespace

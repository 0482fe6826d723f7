// The vector and matrix operations through their public entries, on every family: the
// degenerate cases each must handle, aliasing of outputs, and the matrices the program
// builds for its camera and projection.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "families.h"

namespace {

using mathtest::Family;

// Outputs are pre-filled with NaN, so an element a function leaves unwritten fails equality.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Writes the 16 floats from _11 onward as one contiguous run.
D3DXMATRIX Filled(float v) {
  D3DXMATRIX m;
  for (int i = 0; i < 16; ++i) (&m._11)[i] = v;
  return m;
}

// Bitwise equality: unlike ==, it tells -0 from +0, and two NaNs compare equal here.
bool SameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

void ExpectNear(const D3DXMATRIX& got, const D3DXMATRIX& want, float tol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(got.m[r][c], want.m[r][c], tol) << "element [" << r << "][" << c << "]";
}

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  return *D3DXMatrixIdentity(&m);
}

// A craft's world matrix: a rotation about a skew axis and a translation.
D3DXMATRIX RigidMotion() {
  D3DXMATRIX r, t;
  D3DXVECTOR3 axis(0.3f, -0.8f, 0.5f);
  D3DXMatrixRotationAxis(&r, &axis, 1.1f);
  D3DXMatrixTranslation(&t, 12.5f, -3.0f, 40.0f);
  return r * t;
}

class EveryFamily : public ::testing::TestWithParam<Family> {
 protected:
  // Installing the family in SetUp and restoring it in TearDown keeps one family's choice from
  // reaching the next test.
  void SetUp() override { mathtest::InstallFamily(GetParam()); }
  void TearDown() override { mathtest::RestoreMachine(); }
};

// One instantiation runs for each entry of kAllFamilies, named by FamilyName.
INSTANTIATE_TEST_SUITE_P(Families, EveryFamily, ::testing::ValuesIn(mathtest::kAllFamilies),
                         [](const auto& info) { return mathtest::FamilyName(info.param); });

TEST_P(EveryFamily, NormaliseZeroGivesZeroWithoutNonFiniteValues) {
  D3DXVECTOR3 v(0, 0, 0), out(kNaN, kNaN, kNaN);
  D3DXVec3Normalize(&out, &v);
  EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));
}

// A squared length that is NaN or at most the smallest normal value gives zeros, never
// the input's NaN elements scaled by zero; so do the other normalisations.
TEST_P(EveryFamily, NormaliseOfNaNAndDenormalSquaredLengthsGivesZeros) {
  // 1e-30 squared is 1e-60, which rounds to 0 in single precision.
  constexpr float kDenormalSquare = 1e-20f;  // squares to about 1e-40, below 1.1754944e-38
  const struct {
    const char* name;
    float x, y, z, w;
  } cases[] = {
      {"one NaN element", kNaN, 1, 0, 0},
      {"all NaN", kNaN, kNaN, kNaN, kNaN},
      {"NaN last", 0, 2, kNaN, 0},
      {"denormal square", kDenormalSquare, 0, 0, 0},
      {"denormal squares summed", -kDenormalSquare, kDenormalSquare, 0, 0},
      {"square underflows to zero", 1e-30f, 0, -1e-30f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXVECTOR3 v3(c.x, c.y, c.z), o3(9, 9, 9), inPlace = v3;
    EXPECT_EQ(*D3DXVec3Normalize(&o3, &v3), D3DXVECTOR3(0, 0, 0));
    // The in-place call checks that the zero result holds when input and output alias.
    EXPECT_EQ(*D3DXVec3Normalize(&inPlace, &inPlace), D3DXVECTOR3(0, 0, 0));
    // Two elements: the z case moves into y so that every row keeps its NaN.
    D3DXVECTOR2 v2(c.x, std::isnan(c.z) ? c.z : c.y), o2(9, 9);
    EXPECT_EQ(*D3DXVec2Normalize(&o2, &v2), D3DXVECTOR2(0, 0));
    D3DXVECTOR4 v4(c.x, c.y, c.z, c.w), o4(9, 9, 9, 9);
    EXPECT_EQ(*D3DXVec4Normalize(&o4, &v4), D3DXVECTOR4(0, 0, 0, 0));
    D3DXQUATERNION q(c.x, c.y, c.z, c.w), oq(9, 9, 9, 9);
    EXPECT_EQ(*D3DXQuaternionNormalize(&oq, &q), D3DXQUATERNION(0, 0, 0, 0));
    // The plane's d of 5 must also be zeroed, not kept.
    D3DXPLANE p(c.x, c.y, c.z, 5), op(9, 9, 9, 9);
    EXPECT_EQ(*D3DXPlaneNormalize(&op, &p), D3DXPLANE(0, 0, 0, 0));
  }
}

TEST_P(EveryFamily, NormaliseGivesUnitLengthAndInPlaceMatchesSeparate) {
  // The cases run from lengths near 2e-3 to near 1.3e6, whose square (about 1.6e12) still fits a
  // single.
  const D3DXVECTOR3 cases[] = {
      {3, 4, 0}, {-1e-3f, 2e-3f, 5e-4f}, {1e6f, -3e5f, 7e5f}, {0, 0, -0.25f}, {1, 1, 1}};
  for (const auto& v : cases) {
    D3DXVECTOR3 out, inPlace = v;
    D3DXVec3Normalize(&out, &v);
    D3DXVec3Normalize(&inPlace, &inPlace);
    EXPECT_NEAR(D3DXVec3Length(&out), 1.0f, 4e-6f) << v.x << " " << v.y << " " << v.z;
    // In-place and separate outputs must agree bit for bit, not just within tolerance.
    EXPECT_TRUE(SameBits(&out, &inPlace, sizeof out));
  }
}

TEST_P(EveryFamily, MultiplyGivesTheSameProductWhateverTheOutputAliases) {
  const D3DXMATRIX a = RigidMotion();
  D3DXMATRIX b(1, 2, 3, 4, 5, 6, 7, 8, -1, 0.5f, 2, 0, 3, -2, 1, 1);
  D3DXMATRIX separate;
  D3DXMatrixMultiply(&separate, &a, &b);

  D3DXMATRIX out = a;
  // Each aliased call must read every input element it needs before overwriting it, or it will
  // differ from separate.
  D3DXMatrixMultiply(&out, &out, &b);
  EXPECT_TRUE(SameBits(&out, &separate, sizeof out)) << "output is the first input";
  out = b;
  D3DXMatrixMultiply(&out, &a, &out);
  EXPECT_TRUE(SameBits(&out, &separate, sizeof out)) << "output is the second input";

  D3DXMATRIX square;
  D3DXMatrixMultiply(&square, &b, &b);
  out = b;
  D3DXMatrixMultiply(&out, &out, &out);
  EXPECT_TRUE(SameBits(&out, &square, sizeof out)) << "output is both inputs";

  D3DXMATRIX transposed;
  // MultiplyTranspose must give exactly the transpose of the plain product.
  D3DXMatrixMultiplyTranspose(&transposed, &a, &b);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(transposed.m[r][c], separate.m[c][r]);
}

TEST_P(EveryFamily, InverseOfRigidMotionUndoesIt) {
  D3DXMATRIX m = RigidMotion(), inv;
  float det = 0;
  // A rotation with a translation has determinant 1, and the inverse must undo the motion from
  // either side.
  ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
  EXPECT_NEAR(det, 1.0f, 1e-5f);
  ExpectNear(inv * m, Identity(), 2e-5f);
  ExpectNear(m * inv, Identity(), 2e-5f);

  D3DXMATRIX inPlace = m;
  // The in-place inverse returns its output pointer, with the same bits as the separate one.
  ASSERT_EQ(D3DXMatrixInverse(&inPlace, nullptr, &inPlace), &inPlace);
  EXPECT_TRUE(SameBits(&inPlace, &inv, sizeof inv));
  EXPECT_NEAR(D3DXMatrixfDeterminant(&m), 1.0f, 1e-5f);
}

TEST_P(EveryFamily, InverseOfASingularMatrixFailsAndLeavesTheOutput) {
  // The SSE families report no determinant for a zero one; the others store it first.
  const bool storesZeroDeterminant = GetParam() == Family::Plain || GetParam() == Family::X86;
  struct Case {
    const char* name;
    D3DXMATRIX m;
  } cases[] = {
      {"all zero", Filled(0)},
      {"two equal rows", D3DXMATRIX(1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 0, 1)},
      {"zero column", D3DXMATRIX(0, 2, 3, 4, 0, 1, 5, 1, 0, 1, 2, 0, 0, 7, 0, 1)},
  };
  for (const auto& c : cases) {
    // The sentinels 7 and 42 show whether anything was written on failure.
    D3DXMATRIX out = Filled(7.0f);
    float det = 42.0f;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &c.m), nullptr) << c.name;
    EXPECT_EQ(out, Filled(7.0f)) << c.name;
    EXPECT_EQ(det, storesZeroDeterminant ? 0.0f : 42.0f) << c.name;
  }
}

TEST_P(EveryFamily, InverseWithAReciprocalBeyondRangeFails) {
  // det = 1e-39, a denormal: 1/det is not a finite single.
  D3DXMATRIX m(1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-9f);
  D3DXMATRIX out = Filled(7.0f);
  EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &m), nullptr);
  EXPECT_EQ(out, Filled(7.0f));
}

TEST_P(EveryFamily, TranslationWritesEveryElement) {
  // The NaN pre-fill makes every one of the 16 elements show up if left unwritten.
  D3DXMATRIX out = Filled(kNaN);
  D3DXMatrixTranslation(&out, 1.5f, -2, 3);
  EXPECT_EQ(out, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5f, -2, 3, 1));
}

TEST_P(EveryFamily, RotationAxisDirectionAndDegenerateAxes) {
  const float a = 0.7f;
  D3DXVECTOR3 z(0, 0, 1), x(1, 0, 0), mapped;
  D3DXMATRIX m;
  D3DXMatrixRotationAxis(&m, &z, a);
  // A positive angle about z turns x toward y: (cos 0.7, sin 0.7, 0).
  D3DXVec3TransformNormal(&mapped, &x, &m);
  EXPECT_NEAR(mapped.x, std::cos(a), 1e-6f);
  EXPECT_NEAR(mapped.y, std::sin(a), 1e-6f);
  EXPECT_NEAR(mapped.z, 0.0f, 1e-6f);

  D3DXVECTOR3 zero(0, 0, 0);
  D3DXMatrixRotationAxis(&m, &zero, a);
  const float c = std::cos(a);
  // A zero axis leaves only the cosine term on the diagonal, with 1 in the corner.
  ExpectNear(m, D3DXMATRIX(c, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, 0, 0, 0, 1), 1e-6f);

  D3DXVECTOR3 unit(0.6f, 0, 0.8f), long5(3, 0, 4);
  D3DXMATRIX fromUnit, fromLong;
  D3DXMatrixRotationAxis(&fromUnit, &unit, a);
  D3DXMatrixRotationAxis(&fromLong, &long5, a);
  // (3, 0, 4) has length 5 and points along (0.6, 0, 0.8), so the two must build the same
  // rotation: the axis is normalised.
  ExpectNear(fromLong, fromUnit, 4e-6f);

  // The single-axis rotations are the same turns.
  D3DXMATRIX about, axisOnly;
  const D3DXVECTOR3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  decltype(&D3DXMatrixRotationX) single[] = {D3DXMatrixRotationX, D3DXMatrixRotationY,
                                             D3DXMatrixRotationZ};
  for (int i = 0; i < 3; ++i) {
    D3DXMatrixRotationAxis(&about, &axes[i], a);
    single[i](&axisOnly, a);
    // Each single-axis builder must match the general one about the matching unit axis.
    ExpectNear(axisOnly, about, 1e-6f);
  }
}

TEST_P(EveryFamily, LookAtPlacesTheEyeAtTheOriginLookingAlongZ) {
  D3DXVECTOR3 eye(10, 5, -20), at(10, 5, 0), up(0, 1, 0);
  D3DXMATRIX v;
  D3DXMatrixLookAtLH(&v, &eye, &at, &up);
  D3DXVECTOR3 e, t;
  D3DXVec3TransformCoord(&e, &eye, &v);
  D3DXVec3TransformCoord(&t, &at, &v);
  // The eye maps to the origin and the target, 20 units ahead, to (0, 0, 20).
  EXPECT_NEAR(D3DXVec3Length(&e), 0.0f, 1e-5f);
  EXPECT_NEAR(t.x, 0.0f, 1e-5f);
  EXPECT_NEAR(t.y, 0.0f, 1e-5f);
  EXPECT_NEAR(t.z, 20.0f, 1e-4f);
  EXPECT_EQ(v._14, 0.0f);
  EXPECT_EQ(v._44, 1.0f);
}

TEST_P(EveryFamily, LookAtWithEyeAtTargetCollapsesToZero) {
  D3DXVECTOR3 eye(1, 2, 3), up(0, 1, 0);
  D3DXMATRIX v = Filled(kNaN);
  D3DXMatrixLookAtLH(&v, &eye, &eye, &up);
  // With eye equal to target every direction is zero, so only _44 = 1 remains; the NaN pre-fill
  // checks that every element is written.
  ExpectNear(v, D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 0.0f);
}

TEST_P(EveryFamily, LookAtWithUpAlongTheViewKeepsOnlyTheViewColumn) {
  D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 5), up(0, 0, 1);
  D3DXMATRIX v = Filled(kNaN);
  D3DXMatrixLookAtLH(&v, &eye, &at, &up);
  for (int r = 0; r < 4; ++r) {
    // An up along the view makes up × z zero, so the x and y columns are zero.
    EXPECT_EQ(v.m[r][0], 0.0f) << r;
    EXPECT_EQ(v.m[r][1], 0.0f) << r;
  }
  EXPECT_FLOAT_EQ(v._33, 1.0f);
  // _43 = -dot(z, eye) = -(0·0 + 0·0 + 1·(-5)) = 5.
  EXPECT_FLOAT_EQ(v._43, 5.0f);
  EXPECT_EQ(v._44, 1.0f);
}

// The view matrix composed step by step with the installed normalisation called through
// its slot: what both look-at builders must give, bit for bit, on every family.
D3DXMATRIX ComposedLookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up,
                          float handed) {
  // Calling through the installed slot gives the same rounding as the builders; a handed of -1
  // flips z for the right-handed form, and x = up × z, y = z × x.
  auto normalise = zmath::DispatchTable().Vec3Normalize;
  D3DXVECTOR3 z = (at - eye) * handed, x, y;
  normalise(&z, &z);
  D3DXVec3Cross(&x, &up, &z);
  normalise(&x, &x);
  D3DXVec3Cross(&y, &z, &x);
  return D3DXMATRIX(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -D3DXVec3Dot(&x, &eye),
                    -D3DXVec3Dot(&y, &eye), -D3DXVec3Dot(&z, &eye), 1);
}

TEST_P(EveryFamily, LookAtUsesTheInstalledNormalisationExactly) {
  struct Case {
    D3DXVECTOR3 eye, at, up;
  };
  std::vector<Case> cases = {
      {{10, 5, -20}, {10, 5, 0}, {0, 1, 0}},
      {{0.3f, -7.1f, 2.9f}, {-41.7f, 13.3f, 96.1f}, {0, 1, 0}},
      {{1e4f, -2e4f, 3e4f}, {1e4f + 0.37f, -2e4f, 3e4f - 0.11f}, {0.2f, 0.9f, -0.1f}},
      // view direction just above and below the length where the SIMD normalisations give zero
      {{1, 2, 3}, {1, 2, 3.0000005f}, {0, 1, 0}},
      {{0, 0, 0}, {1e-7f, 0, 0}, {0, 1, 0}},
      {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}},
      {{0, 0, -5}, {0, 0, 5}, {0, 0, 1}},
      {{-3, 8, 1}, {4, -2, 6}, {0.577f, 0.577f, -0.577f}},
  };
  // Camera-like positions and targets, as the pilot views produce them.
  for (int i = 0; i < 64; ++i) {
    // The sines and cosines sweep the eye, target and up over 64 varied, camera-like placements.
    float a = 0.37f * static_cast<float>(i), b = 1.3f * static_cast<float>(i);
    cases.push_back({{100 * std::sin(a), 40 * std::cos(b), 250 * std::cos(a)},
                     {30 * std::cos(b), -60 * std::sin(a), 500 * std::sin(b) + 300},
                     {0.1f * std::sin(b), 1, 0.1f * std::cos(a)}});
  }
  for (const auto& c : cases) {
    D3DXMATRIX lh, rh;
    D3DXMatrixLookAtLH(&lh, &c.eye, &c.at, &c.up);
    D3DXMatrixLookAtRH(&rh, &c.eye, &c.at, &c.up);
    D3DXMATRIX wantLh = ComposedLookAt(c.eye, c.at, c.up, 1.0f);
    D3DXMATRIX wantRh = ComposedLookAt(c.eye, c.at, c.up, -1.0f);
    // Both builders must match the composition bit for bit.
    EXPECT_TRUE(SameBits(&lh, &wantLh, sizeof lh))
        << "left-handed, eye " << c.eye.x << " " << c.eye.y << " " << c.eye.z;
    EXPECT_TRUE(SameBits(&rh, &wantRh, sizeof rh))
        << "right-handed, eye " << c.eye.x << " " << c.eye.y << " " << c.eye.z;
  }
}

TEST(Projection, TheProgramsPerspective) {
  D3DXMATRIX p = Filled(kNaN);
  D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 4, 1.2f, 1.0f, 1000.0f);
  // _22 = cot(π/8) ≈ 2.4142134, _11 = _22 / 1.2 ≈ 2.0118444, _33 = far / (far - near) = 1000 / 999
  // ≈ 1.001001, and _43 = -near · _33.
  EXPECT_FLOAT_EQ(p._22, 2.4142134f);
  EXPECT_FLOAT_EQ(p._11, 2.0118444f);
  EXPECT_FLOAT_EQ(p._33, 1.001001f);
  EXPECT_FLOAT_EQ(p._43, -1.001001f);
  EXPECT_EQ(p._34, 1.0f);
  EXPECT_EQ(p._44, 0.0f);
  for (float v : {p._12, p._13, p._14, p._21, p._23, p._24, p._31, p._32, p._41, p._42})
    EXPECT_EQ(v, 0.0f);

  // Near and far planes land on depth 0 and 1.
  for (auto [z, depth] : {std::pair{1.0f, 0.0f}, std::pair{1000.0f, 1.0f}}) {
    D3DXVECTOR3 in(0, 0, z), out;
    D3DXVec3TransformCoord(&out, &in, &p);
    // At z = 1 the depth is (1.001001 - 1.001001) / 1 = 0; at z = 1000 it is (1001.001 - 1.001001)
    // / 1000 = 1.
    EXPECT_NEAR(out.z, depth, 1e-6f) << z;
  }

  D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 4, 1.2f, 5.0f, 5.0f);
  // With near equal to far, far - near is zero, so _33 is not finite.
  EXPECT_FALSE(std::isfinite(p._33));
}

TEST(Projection, RightHandedFormsMirrorTheLeftHanded) {
  D3DXMATRIX lh, rh;
  D3DXMatrixPerspectiveFovLH(&lh, 1.0f, 1.5f, 0.5f, 100.0f);
  D3DXMatrixPerspectiveFovRH(&rh, 1.0f, 1.5f, 0.5f, 100.0f);
  EXPECT_EQ(rh._11, lh._11);
  EXPECT_EQ(rh._33, -lh._33);
  EXPECT_EQ(rh._34, -1.0f);
  // The right-handed form negates _33 and puts -1 in _34, while _11 and _43 are unchanged.
  EXPECT_EQ(rh._43, lh._43);

  D3DXMATRIX o;
  D3DXMatrixOrthoLH(&o, 800, 600, 0, 10);
  D3DXVECTOR3 corner(400, 300, 10), out;
  // x = 400 · 2/800 = 1, y = 300 · 2/600 = 1 and z = 10 / (10 - 0) = 1: the corner maps to the far
  // corner of the unit volume.
  D3DXVec3TransformCoord(&out, &corner, &o);
  EXPECT_FLOAT_EQ(out.x, 1.0f);
  EXPECT_FLOAT_EQ(out.y, 1.0f);
  EXPECT_FLOAT_EQ(out.z, 1.0f);
}

}  // namespace

// The rest of the math library through its public entries: quaternions against the
// rotation matrices they stand for, planes, projections, curves, the composite matrix
// builders and the colour type, each checked by a property the result must have.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "families.h"

namespace {

// Compares element by element and names the row and column of each mismatch.
void ExpectNear(const D3DXMATRIX& got, const D3DXMATRIX& want, float tol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(got.m[r][c], want.m[r][c], tol) << "element [" << r << "][" << c << "]";
}

void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, float tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// q and -q are the same rotation.
void ExpectSameRotation(const D3DXQUATERNION& got, const D3DXQUATERNION& want, float tol) {
  // A negative dot product means the two lie in opposite hemispheres, so got is flipped before the
  // comparison; got (0, 0, 0, -1) against want (0, 0, 0, 1) gives dot -1, sign -1, and then
  // matches.
  float sign = D3DXQuaternionDot(&got, &want) < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(got.x * sign, want.x, tol);
  EXPECT_NEAR(got.y * sign, want.y, tol);
  EXPECT_NEAR(got.z * sign, want.z, tol);
  EXPECT_NEAR(got.w * sign, want.w, tol);
}

// The builder returns its output pointer, and the pointed-to matrix is copied out before the local
// m goes away.
D3DXMATRIX FromQuaternion(const D3DXQUATERNION& q) {
  D3DXMATRIX m;
  return *D3DXMatrixRotationQuaternion(&m, &q);
}

// The axis is taken by value so that its address can be passed to the builder.
D3DXQUATERNION AxisAngle(D3DXVECTOR3 axis, float angle) {
  D3DXQUATERNION q;
  return *D3DXQuaternionRotationAxis(&q, &axis, angle);
}

class Geometry : public ::testing::Test {
 protected:
  // Every test of this fixture runs after SelectMathVariants(TRUE).
  void SetUp() override { SelectMathVariants(TRUE); }
};

// The matrix is row-major with the translation in the last row, so the row vector (1, 1, 1, 1)
// gives x = 1·2 + 10 = 12, y = 3 + 20 = 23, z = 4 + 30 = 34. Vec2Transform takes z = 0 and w = 1,
// so its z is only the 30. A w of 0 in Vec4Transform drops the translation row, and the Normal
// forms drop it too.
TEST_F(Geometry, VectorTransformsWithAffineMatrix) {
  // Scale by (2, 3, 4), then move by (10, 20, 30).
  D3DXMATRIX m(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1);
  D3DXVECTOR2 v2(1, 1), out2;
  D3DXVECTOR3 v3(1, 1, 1), out3;
  D3DXVECTOR4 v4(1, 1, 1, 0), out4;
  EXPECT_EQ(*D3DXVec2Transform(&out4, &v2, &m), D3DXVECTOR4(12, 23, 30, 1));
  EXPECT_EQ(*D3DXVec3Transform(&out4, &v3, &m), D3DXVECTOR4(12, 23, 34, 1));
  EXPECT_EQ(*D3DXVec4Transform(&out4, &v4, &m), D3DXVECTOR4(2, 3, 4, 0));
  EXPECT_EQ(*D3DXVec2TransformCoord(&out2, &v2, &m), D3DXVECTOR2(12, 23));
  EXPECT_EQ(*D3DXVec2TransformNormal(&out2, &v2, &m), D3DXVECTOR2(2, 3));
  EXPECT_EQ(*D3DXVec3TransformNormal(&out3, &v3, &m), D3DXVECTOR3(2, 3, 4));
  // A w of 2 halves the coordinates.
  m._44 = 2;
  // With _44 = 2 the row vector (1, 1, 1, 1) gets w = 2, so (12, 23, 34) is divided to (6, 11.5,
  // 17).
  EXPECT_EQ(*D3DXVec3TransformCoord(&out3, &v3, &m), D3DXVECTOR3(6, 11.5f, 17));
}

// The cases include negative angles, unnormalised axes and turns of almost pi, where w is near
// zero and the matrix-to-quaternion path must not divide by it.
TEST_F(Geometry, QuaternionAndMatrixRotationsAgree) {
  const struct {
    D3DXVECTOR3 axis;
    float angle;
  } cases[] = {{{1, 0, 0}, 0.5f},     {{0, 1, 0}, -1.2f},    {{0, 0, 1}, 3.0f},
               {{1, 2, 3}, 2.0f},     {{-1, 0.5f, 0}, 3.1f}, {{0, 1, 0}, 3.14159f},
               {{1, 0, 0}, 3.14159f}, {{0, 0, 1}, -3.14159f}};
  for (const auto& c : cases) {
    // Failures are labelled with the angle of the case.
    SCOPED_TRACE(c.angle);
    D3DXQUATERNION q = AxisAngle(c.axis, c.angle);
    D3DXMATRIX fromAxis;
    D3DXMatrixRotationAxis(&fromAxis, &c.axis, c.angle);
    ExpectNear(FromQuaternion(q), fromAxis, 2e-6f);
    // Back from the matrix, through whichever diagonal element is largest.
    D3DXQUATERNION back;
    D3DXQuaternionRotationMatrix(&back, &fromAxis);
    ExpectSameRotation(back, q, 2e-6f);
    D3DXVECTOR3 axis;
    float angle;
    D3DXQuaternionToAxisAngle(&q, &axis, &angle);
    // Only the cosine of half the angle survives in w, so a turn of -1.2 reads back as 1.2 with
    // the axis reversed; hence the fabs.
    EXPECT_NEAR(angle, std::fabs(c.angle), 2e-6f);
  }
}

TEST_F(Geometry, QuaternionProductIsFirstRotationThenSecond) {
  D3DXQUATERNION a = AxisAngle({1, 2, 0}, 0.7f), b = AxisAngle({0, -1, 3}, 1.9f), ab;
  D3DXQuaternionMultiply(&ab, &a, &b);
  // With row vectors, Ma * Mb applies a first, then b, so the product quaternion must match that
  // order.
  ExpectNear(FromQuaternion(ab), FromQuaternion(a) * FromQuaternion(b), 2e-6f);
  // A tolerance of 0 means the operator and the function must give equal values.
  ExpectNear(FromQuaternion(a * b), FromQuaternion(ab), 0.0f);

  D3DXQUATERNION inv, id;
  D3DXQuaternionInverse(&inv, &a);
  D3DXQuaternionMultiply(&id, &a, &inv);
  // a times its inverse must be the identity rotation, up to sign.
  ExpectSameRotation(id, D3DXQUATERNION(0, 0, 0, 1), 2e-6f);

  D3DXQUATERNION scaled = a * 3.0f, unit;
  D3DXQuaternionNormalize(&unit, &scaled);
  // Because a is unit length, normalising 3a must return a.
  ExpectSameRotation(unit, a, 2e-6f);
}

TEST_F(Geometry, YawPitchRollIsRollThenPitchThenYaw) {
  const float yaw = 0.4f, pitch = -0.9f, roll = 2.2f;
  D3DXMATRIX m, x, y, z;
  D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, roll);
  D3DXMatrixRotationX(&x, pitch);
  D3DXMatrixRotationY(&y, yaw);
  D3DXMatrixRotationZ(&z, roll);
  // With row vectors, z * x * y applies the roll (about Z) first, then the pitch (about X), then
  // the yaw (about Y).
  ExpectNear(m, z * x * y, 2e-6f);
  D3DXQUATERNION q;
  D3DXQuaternionRotationYawPitchRoll(&q, yaw, pitch, roll);
  ExpectNear(FromQuaternion(q), m, 2e-6f);
}

TEST_F(Geometry, SlerpAndItsCompositions) {
  D3DXQUATERNION a = AxisAngle({0, 1, 0}, 0.2f), b = AxisAngle({0, 1, 0}, 1.4f);
  D3DXQUATERNION c = AxisAngle({1, 0, 0}, 0.9f), out;
  // Slerp at t = 0 and t = 1 must return the end keys, and at 0.5 the mean turn (0.2 + 1.4) / 2 =
  // 0.8 about the same axis.
  ExpectSameRotation(*D3DXQuaternionSlerp(&out, &a, &b, 0), a, 1e-6f);
  ExpectSameRotation(*D3DXQuaternionSlerp(&out, &a, &b, 1), b, 1e-6f);
  ExpectSameRotation(*D3DXQuaternionSlerp(&out, &a, &b, 0.5f), AxisAngle({0, 1, 0}, 0.8f), 1e-6f);
  // The other sign of b is the same rotation: the shorter arc is still taken.
  D3DXQUATERNION negB = -b;
  ExpectSameRotation(*D3DXQuaternionSlerp(&out, &a, &negB, 0.5f), AxisAngle({0, 1, 0}, 0.8f),
                     1e-6f);
  // Nearly equal rotations.
  D3DXQUATERNION a2 = AxisAngle({0, 1, 0}, 0.2001f);
  // The keys are only 0.0001 rad apart, yet the midpoint must still be 0.20005 within 1e-6.
  ExpectSameRotation(*D3DXQuaternionSlerp(&out, &a, &a2, 0.5f), AxisAngle({0, 1, 0}, 0.20005f),
                     1e-6f);

  // The weights (f, g) pick a at (0, 0), b at (1, 0) and c at (0, 1).
  ExpectSameRotation(*D3DXQuaternionBaryCentric(&out, &a, &b, &c, 0, 0), a, 1e-6f);
  ExpectSameRotation(*D3DXQuaternionBaryCentric(&out, &a, &b, &c, 1, 0), b, 1e-6f);
  ExpectSameRotation(*D3DXQuaternionBaryCentric(&out, &a, &b, &c, 0, 1), c, 1e-6f);

  D3DXQUATERNION q0 = AxisAngle({0, 0, 1}, 0.0f), q3 = AxisAngle({0, 0, 1}, 1.8f), ca, cb, cc;
  D3DXQUATERNION q1 = AxisAngle({0, 0, 1}, 0.6f), q2 = AxisAngle({0, 0, 1}, 1.2f);
  // The keys are 0.6 rad apart about Z, and the controls are built from all four; the curve then
  // runs from q1 at t = 0 to q2 at t = 1.
  D3DXQuaternionSquadSetup(&ca, &cb, &cc, &q0, &q1, &q2, &q3);
  ExpectSameRotation(*D3DXQuaternionSquad(&out, &q1, &ca, &cb, &cc, 0), q1, 2e-6f);
  ExpectSameRotation(*D3DXQuaternionSquad(&out, &q1, &ca, &cb, &cc, 1), q2, 2e-6f);
  // Evenly spaced turns about one axis: the curve is the plain interpolation.
  ExpectSameRotation(*D3DXQuaternionSquad(&out, &q1, &ca, &cb, &cc, 0.5f),
                     AxisAngle({0, 0, 1}, 0.9f), 2e-6f);
}

TEST_F(Geometry, LnAndExpAreInverse) {
  D3DXQUATERNION q = AxisAngle({1, -2, 2}, 1.3f), ln, back;
  D3DXQuaternionLn(&ln, &q);
  // For a unit quaternion the log has w = 0 and a vector part as long as half the angle, 1.3 / 2 =
  // 0.65.
  EXPECT_EQ(ln.w, 0.0f);
  EXPECT_NEAR(std::sqrt(ln.x * ln.x + ln.y * ln.y + ln.z * ln.z), 0.65f, 1e-6f);
  ExpectSameRotation(*D3DXQuaternionExp(&back, &ln), q, 1e-6f);
  D3DXQUATERNION identity(0, 0, 0, 1), zero(0, 0, 0, 0);
  // The identity has zero angle, so its log is all zeros, and exp of zero gives the identity back.
  EXPECT_EQ(*D3DXQuaternionLn(&back, &identity), zero);
  EXPECT_EQ(*D3DXQuaternionExp(&back, &zero), identity);
}

TEST_F(Geometry, Planes) {
  D3DXVECTOR3 p1(1, 0, 0), p2(0, 1, 0), p3(0, 0, 1), n(0, 0, 2);
  D3DXPLANE plane;
  // The three unit points span a plane with normal along (1, 1, 1); its unit normal has every
  // element 1/√3 ≈ 0.577, and each point must give zero distance.
  D3DXPlaneFromPoints(&plane, &p1, &p2, &p3);
  const float k = 1 / std::sqrt(3.0f);
  EXPECT_NEAR(plane.a, k, 1e-6f);
  EXPECT_NEAR(plane.b, k, 1e-6f);
  EXPECT_NEAR(plane.c, k, 1e-6f);
  for (const auto& p : {p1, p2, p3}) EXPECT_NEAR(D3DXPlaneDotCoord(&plane, &p), 0, 1e-6f);

  // d = -dot(p3, n) = -2, and the normal is kept unnormalised; Normalize then divides all four
  // elements by |n| = 2.
  D3DXPlaneFromPointNormal(&plane, &p3, &n);
  EXPECT_EQ(plane, D3DXPLANE(0, 0, 2, -2));
  D3DXPLANE unit;
  EXPECT_EQ(*D3DXPlaneNormalize(&unit, &plane), D3DXPLANE(0, 0, 1, -1));

  D3DXVECTOR3 from(3, 4, -5), to(3, 4, 5), hit(9, 9, 9);
  // On z = 1, from gives -5 - 1 = -6 and the direction is (0, 0, 10), so t = 0.6 and the hit is
  // (3, 4, -5 + 6) = (3, 4, 1).
  ASSERT_NE(D3DXPlaneIntersectLine(&hit, &unit, &from, &to), nullptr);
  EXPECT_EQ(hit, D3DXVECTOR3(3, 4, 1));
  D3DXVECTOR3 alongX(10, 4, -5);
  hit = D3DXVECTOR3(9, 9, 9);
  // The segment runs along x, parallel to the plane, so there is no hit, a null return, and the
  // output is left untouched.
  EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &unit, &from, &alongX), nullptr);
  EXPECT_EQ(hit, D3DXVECTOR3(9, 9, 9));

  // A plane moves with the points on it when given the inverse transpose.
  D3DXMATRIX move, inv, invT;
  D3DXVECTOR3 axis(1, 1, 0);
  D3DXMatrixRotationAxis(&move, &axis, 0.8f);
  move._41 = 5;
  move._42 = -2;
  D3DXMatrixInverse(&inv, nullptr, &move);
  D3DXMatrixTranspose(&invT, &inv);
  D3DXPLANE moved;
  // Points move by move, planes by the inverse transpose; (2, -7, 1) lies on z = 1, so its image
  // must lie on the moved plane.
  D3DXPlaneTransform(&moved, &unit, &invT);
  D3DXVECTOR3 onPlane(2, -7, 1), movedPoint;
  D3DXVec3TransformCoord(&movedPoint, &onPlane, &move);
  EXPECT_NEAR(D3DXPlaneDotCoord(&moved, &movedPoint), 0, 1e-5f);
}

TEST_F(Geometry, ReflectionAndShadowMatrices) {
  D3DXPLANE floor(0, 2, 0, -2);  // y = 1, not normalised
  D3DXMATRIX reflect;
  D3DXMatrixReflect(&reflect, &floor);
  D3DXVECTOR3 p(3, 5, -1), out;
  // (3, 5, -1) lies 4 above y = 1, so its mirror image is at y = 1 - 4 = -3; the factor 2 in the
  // plane must not change that.
  D3DXVec3TransformCoord(&out, &p, &reflect);
  ExpectNear(out, D3DXVECTOR3(3, -3, -1), 1e-6f);
  D3DXMATRIX twice = reflect * reflect, identity;
  // Reflecting twice must give back the identity.
  ExpectNear(twice, *D3DXMatrixIdentity(&identity), 1e-6f);

  // A point light straight above: the shadow falls straight down onto the floor.
  D3DXVECTOR4 light(3, 10, -1, 1);
  D3DXMATRIX shadow;
  D3DXMatrixShadow(&shadow, &light, &floor);
  D3DXVec3TransformCoord(&out, &p, &shadow);
  // The light lies straight above p, so the ray from the light through p meets y = 1 at (3, 1,
  // -1).
  ExpectNear(out, D3DXVECTOR3(3, 1, -1), 1e-5f);
  // A directional light (w = 0) along -y as well.
  D3DXVECTOR4 sun(0, 1, 0, 0);
  D3DXMatrixShadow(&shadow, &sun, &floor);
  D3DXVec3TransformCoord(&out, &p, &shadow);
  // A w of 0 makes the light a direction: along y the projection is straight down and gives the
  // same point.
  ExpectNear(out, D3DXVECTOR3(3, 1, -1), 1e-5f);
}

TEST_F(Geometry, CompositeTransformations) {
  D3DXVECTOR3 scaling(2, 3, 4), scalingCenter(1, 1, 1), rotationCenter(0, 5, 0), move(7, 8, 9);
  D3DXQUATERNION scalingRotation = AxisAngle({0, 0, 1}, 0.5f),
                 rotation = AxisAngle({1, 0, 0}, 1.0f);
  D3DXMATRIX got, s, sr, srInv, sc, scInv, rc, rcInv, r, t;
  D3DXMatrixTransformation(&got, &scalingCenter, &scalingRotation, &scaling, &rotationCenter,
                           &rotation, &move);
  D3DXMatrixScaling(&s, 2, 3, 4);
  sr = FromQuaternion(scalingRotation);
  // A rotation's transpose is its inverse.
  D3DXMatrixTranspose(&srInv, &sr);
  D3DXMatrixTranslation(&sc, 1, 1, 1);
  D3DXMatrixTranslation(&scInv, -1, -1, -1);
  D3DXMatrixTranslation(&rc, 0, 5, 0);
  D3DXMatrixTranslation(&rcInv, 0, -5, 0);
  r = FromQuaternion(rotation);
  D3DXMatrixTranslation(&t, 7, 8, 9);
  // Read left to right: move the scaling centre to the origin, undo the scaling rotation, scale,
  // redo the rotation, move back, then rotate about the rotation centre, then translate.
  ExpectNear(got, scInv * srInv * s * sr * sc * rcInv * r * rc * t, 1e-5f);

  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  // Every argument null must give exactly the identity.
  D3DXMatrixTransformation(&got, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(got, identity);

  D3DXMatrixAffineTransformation(&got, 2.0f, &rotationCenter, &rotation, &move);
  D3DXMatrixScaling(&s, 2, 2, 2);
  // The affine form scales uniformly about the origin before the same centred rotation and the
  // translation.
  ExpectNear(got, s * rcInv * r * rc * t, 1e-5f);
  D3DXMatrixAffineTransformation(&got, 1.0f, nullptr, nullptr, nullptr);
  EXPECT_EQ(got, identity);
}

TEST_F(Geometry, ProjectAndUnprojectRoundTrip) {
  // The fields are X = 10, Y = 20, Width = 640, Height = 480, MinZ = 0 and MaxZ = 1, so x must
  // land in (10, 650) and depth in (0, 1).
  D3DVIEWPORT8 vp{10, 20, 640, 480, 0.0f, 1.0f};
  D3DXMATRIX proj, view, world;
  D3DXVECTOR3 eye(0, 3, -10), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 4, 640.0f / 480, 1, 100);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixTranslation(&world, 1, 0, 2);
  D3DXVECTOR3 p(0.5f, 1, -1), screen, back;
  D3DXVec3Project(&screen, &p, &vp, &proj, &view, &world);
  EXPECT_GT(screen.x, 10);
  EXPECT_LT(screen.x, 650);
  EXPECT_GT(screen.z, 0);
  EXPECT_LT(screen.z, 1);
  ASSERT_NE(D3DXVec3Unproject(&back, &screen, &vp, &proj, &view, &world), nullptr);
  ExpectNear(back, p, 1e-4f);

  // The origin of view space projects to the centre of the viewport.
  D3DXVECTOR3 ahead(0, 0, 10), centre;
  D3DXVec3Project(&centre, &ahead, &vp, &proj, nullptr, nullptr);
  // A point on the view axis maps to the viewport centre: x = 10 + 640 / 2 = 330 and y = 20 + 480
  // / 2 = 260; null view and world matrices act as the identity.
  EXPECT_FLOAT_EQ(centre.x, 330);
  EXPECT_FLOAT_EQ(centre.y, 260);

  // No inverse, no answer: the output is left as it was.
  D3DXMATRIX flat;
  D3DXMatrixScaling(&flat, 1, 1, 0);
  back = D3DXVECTOR3(9, 9, 9);
  // A z scale of 0 makes the chain's determinant zero, so Unproject returns null and does not
  // write back.
  EXPECT_EQ(D3DXVec3Unproject(&back, &screen, &vp, &proj, &view, &flat), nullptr);
  EXPECT_EQ(back, D3DXVECTOR3(9, 9, 9));
}

TEST_F(Geometry, FourDimensionalCrossIsOrthogonalToItsInputs) {
  D3DXVECTOR4 a(1, 2, 3, 4), b(-2, 0, 1, 5), c(0.5f, -1, 2, 0), out;
  D3DXVec4Cross(&out, &a, &b, &c);
  for (const auto& v : {a, b, c}) EXPECT_NEAR(D3DXVec4Dot(&out, &v), 0, 1e-4f);
  // The length check keeps an all-zero result from passing the orthogonality test.
  EXPECT_GT(D3DXVec4Length(&out), 1);
  D3DXVECTOR4 e1(1, 0, 0, 0), e2(0, 1, 0, 0), e3(0, 0, 1, 0);
  D3DXVec4Cross(&out, &e1, &e2, &e3);
  // The three x, y and z units span everything but w, so the result is ± the w unit.
  EXPECT_EQ(std::fabs(out.w), 1.0f);
  EXPECT_EQ(out.x * out.x + out.y * out.y + out.z * out.z, 0.0f);
  // Two equal inputs span no volume.
  D3DXVec4Cross(&out, &a, &a, &c);
  EXPECT_EQ(out, D3DXVECTOR4(0, 0, 0, 0));
}

// Curves through their end points, for the three vector sizes.
template <typename V>
void CheckCurves(V (*make)(float, float)) {
  V p0 = make(0, 0), p1 = make(1, 2), p2 = make(4, -1), p3 = make(6, 6), t1 = make(1, 0),
    t2 = make(0, 1), out;
  // The pointer types must match the D3DX signatures exactly, and each V takes exactly one if
  // constexpr branch.
  struct Ops {
    V* (*hermite)(V*, const V*, const V*, const V*, const V*, FLOAT);
    V* (*catmull)(V*, const V*, const V*, const V*, const V*, FLOAT);
    V* (*bary)(V*, const V*, const V*, const V*, FLOAT, FLOAT);
  };
  Ops ops;
  if constexpr (std::is_same_v<V, D3DXVECTOR2>)
    ops = {D3DXVec2Hermite, D3DXVec2CatmullRom, D3DXVec2BaryCentric};
  if constexpr (std::is_same_v<V, D3DXVECTOR3>)
    ops = {D3DXVec3Hermite, D3DXVec3CatmullRom, D3DXVec3BaryCentric};
  if constexpr (std::is_same_v<V, D3DXVECTOR4>)
    ops = {D3DXVec4Hermite, D3DXVec4CatmullRom, D3DXVec4BaryCentric};
  // Hermite with s = 0 and 1, and Catmull-Rom with 0 and 1, must return exactly the inner keys p1
  // and p2.
  EXPECT_EQ(*ops.hermite(&out, &p1, &t1, &p2, &t2, 0), p1);
  EXPECT_EQ(*ops.hermite(&out, &p1, &t1, &p2, &t2, 1), p2);
  EXPECT_EQ(*ops.catmull(&out, &p0, &p1, &p2, &p3, 0), p1);
  EXPECT_EQ(*ops.catmull(&out, &p0, &p1, &p2, &p3, 1), p2);
  // Points on a line, evenly spaced: the curve runs along it at constant speed.
  V q0 = make(0, 0), q1 = make(1, 1), q2 = make(2, 2), q3 = make(3, 3);
  EXPECT_EQ(*ops.catmull(&out, &q0, &q1, &q2, &q3, 0.5f), make(1.5f, 1.5f));
  // The weights (f, g) pick p1 at (0, 0), p2 at (1, 0) and p3 at (0, 1).
  EXPECT_EQ(*ops.bary(&out, &p1, &p2, &p3, 0, 0), p1);
  EXPECT_EQ(*ops.bary(&out, &p1, &p2, &p3, 1, 0), p2);
  EXPECT_EQ(*ops.bary(&out, &p1, &p2, &p3, 0, 1), p3);
}

TEST_F(Geometry, CurvesPassThroughTheirKeys) {
  CheckCurves<D3DXVECTOR2>([](float a, float b) { return D3DXVECTOR2(a, b); });
  // The extra elements are linear in a and b, or constant, so the evenly spaced collinear keys
  // stay that way in every size.
  CheckCurves<D3DXVECTOR3>([](float a, float b) { return D3DXVECTOR3(a, b, a - b); });
  CheckCurves<D3DXVECTOR4>([](float a, float b) { return D3DXVECTOR4(a, b, a + b, 1); });
}

TEST_F(Geometry, OtherNormalisationsOfZeroGiveZero) {
  D3DXVECTOR2 v2(0, 0), o2(5, 5);
  D3DXVECTOR4 v4(0, 0, 0, 0), o4(5, 5, 5, 5);
  D3DXQUATERNION q(0, 0, 0, 0), oq(5, 5, 5, 5);
  D3DXPLANE p(0, 0, 0, 3), op(5, 5, 5, 5);
  EXPECT_EQ(*D3DXVec2Normalize(&o2, &v2), v2);
  EXPECT_EQ(*D3DXVec4Normalize(&o4, &v4), v4);
  EXPECT_EQ(*D3DXQuaternionNormalize(&oq, &q), q);
  // A zero normal zeroes the whole plane, the d of 3 included.
  EXPECT_EQ(*D3DXPlaneNormalize(&op, &p), D3DXPLANE(0, 0, 0, 0));
  D3DXVECTOR2 v(3, 4);
  // (3, 4) has length 5, and its normalised form must have unit length.
  EXPECT_NEAR(D3DXVec2Length(D3DXVec2Normalize(&o2, &v)), 1.0f, 1e-6f);
}

TEST(Color, PackedColourConversions) {
  const struct {
    DWORD argb;
    D3DXCOLOR c;
  } exact[] = {
      {0xFF000000u, {0, 0, 0, 1}},
      {0x00FFFFFFu, {1, 1, 1, 0}},
      {0x80FF0000u, {1, 0, 0, 128 / 255.0f}},
  };
  for (const auto& e : exact) {
    // Each channel is its byte divided by 255; an alpha of 0x80 gives 128/255.
    D3DXCOLOR c(e.argb);
    EXPECT_FLOAT_EQ(c.r, e.c.r);
    EXPECT_FLOAT_EQ(c.g, e.c.g);
    EXPECT_FLOAT_EQ(c.b, e.c.b);
    EXPECT_FLOAT_EQ(c.a, e.c.a);
    EXPECT_EQ(static_cast<DWORD>(c), e.argb);
  }
  for (DWORD v = 0; v < 256; ++v) {
    // Alpha runs up with v while red runs down, with green v and blue v/2, so every byte value
    // appears in three channels and the conversion back must undo the division by 255 exactly.
    DWORD argb = (v << 24) | ((255 - v) << 16) | (v << 8) | (v / 2);
    EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(argb)), argb);
  }
  // Out of range and NaN channels clamp instead of wrapping into their neighbours.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Red 2 clamps to 0xFF, green -1 to 0, the NaN blue to 0 and alpha 1e30 to 0xFF, giving
  // 0xFFFF0000.
  EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(2.0f, -1.0f, nan, 1e30f)), 0xFFFF0000u);
}

}  // namespace

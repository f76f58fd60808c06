/*
 * Checks CoordinateTransform3D against hand-computed mappings and against itself: the identity
 * default, the round trip through both matrices, normalisation of q, inversion and composition
 * order, relative transforms, the projective 3x4 path with its rejected shapes, and spherical
 * angles. SameMapping compares both cached matrices element by element, so each test checks G and
 * L together.
 */
#include "Geometry/CoordinateTransform3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Base/Geometry/GeometryTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::NearVec;

Quaternion AxisAngle(double ax, double ay, double az, double angle) {
  Quaternion q;
  q.SetFromAxisAngle(ax, ay, az, angle);
  return q;
}

CoordinateTransform3D Make(const Quaternion& q, const Vector3& c, double s) {
  CoordinateTransform3D T;
  T.Set(q, c, s);
  return T;
}

// A few transforms with rotation, translation and scale.
std::vector<CoordinateTransform3D> Samples() {
  // Identity, a scale of 2 and of 0.25, and rotations about axes that are not unit length.
  return {
      Make(Quaternion(0, 0, 0, 1), Vector3(0, 0, 0), 1),
      Make(AxisAngle(0, 0, 1, M_PI / 2), Vector3(1, 2, 3), 2),
      Make(AxisAngle(1, -2, 0.5, 2.7), Vector3(-4, 0.5, 10), 0.25),
      Make(AxisAngle(0.3, 0.3, -1, -1.1), Vector3(100, -200, 5), 1),
  };
}

::testing::AssertionResult SameMapping(const CoordinateTransform3D& a,
                                       const CoordinateTransform3D& b, double tol) {
  const Matrix<double>* ms[4] = {&a, &b, &a.GetLocalToGlobalMatrix(), &b.GetLocalToGlobalMatrix()};
  for (int p = 0; p < 4; p += 2)
    for (int k = 0; k < 16; ++k)
      if (!(std::fabs(ms[p]->begin()[k] - ms[p + 1]->begin()[k]) <= tol))
        return ::testing::AssertionFailure()
               << (p == 0 ? "G" : "L") << " element " << k << ": " << ms[p]->begin()[k] << " vs "
               << ms[p + 1]->begin()[k];
  return ::testing::AssertionSuccess();
}

TEST(CoordinateTransform3DTest, DefaultIsTheIdentity) {
  const CoordinateTransform3D T;
  const HomgPoint3D x(1.5, -2, 3, 0.5);
  EXPECT_TRUE(NearVec(T.LocalToGlobal(x), {1.5, -2, 3, 0.5}, 0.0));
  EXPECT_TRUE(NearVec(T.GlobalToLocal(x), {1.5, -2, 3, 0.5}, 0.0));
  const Matrix3x4<double> G = T.GetGlobalToLocalMatrix();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(G[i][j], i == j ? 1 : 0);
  EXPECT_TRUE(NearVec(T.GetQ(), {0, 0, 0, 1}, 0.0));
  EXPECT_EQ(T.GetScale(), 1);
}

TEST(CoordinateTransform3DTest, MapsLocalToGlobalAndBack) {
  const CoordinateTransform3D T = Make(AxisAngle(0, 0, 1, M_PI / 2), Vector3(1, 2, 3), 2);
  // (1,0,0) turned 90° about z is (0,1,0), scaled by 2 is (0,2,0), and moved by (1,2,3) gives
  // (1,4,3).
  EXPECT_TRUE(NearVec(T.LocalToGlobal(HomgPoint3D(1, 0, 0, 1)), {1, 4, 3, 1}, 1e-15));
  EXPECT_TRUE(NearVec(T.GlobalToLocal(HomgPoint3D(1, 4, 3, 1)), {1, 0, 0, 1}, 1e-15));
  // Directions (w = 0) are rotated and scaled, not moved.
  EXPECT_TRUE(NearVec(T.LocalToGlobal(HomgPoint3D(1, 0, 0, 0)), {0, 2, 0, 0}, 1e-15));

  for (const CoordinateTransform3D& S : Samples()) {
    const HomgPoint3D x(0.7, -1.3, 2.2, 1);
    const HomgPoint3D y = S.GlobalToLocal(S.LocalToGlobal(x));
    EXPECT_TRUE(NearVec(y, {x[0], x[1], x[2], 1}, 1e-12));
  }
}

TEST(CoordinateTransform3DTest, RotationComesFromTheNormalisedQuaternion) {
  // q = (0,0,2,2) has length 2√2; normalised it is a 90° turn about z, taking (1,0,0) to (0,1,0).
  CoordinateTransform3D T = Make(Quaternion(0, 0, 2, 2), Vector3(0, 0, 0), 1);
  EXPECT_TRUE(NearVec(T.LocalToGlobal(HomgPoint3D(1, 0, 0, 1)), {0, 1, 0, 1}, 1e-15));
  EXPECT_TRUE(NearVec(T.GetR() * Vector3(1, 0, 0), {0, 1, 0}, 1e-15));
  EXPECT_TRUE(NearVec(T.GetQ(), {0, 0, 2, 2}, 0.0));  // stored as given
}

TEST(CoordinateTransform3DTest, SetRKeepsCentreAndScale) {
  CoordinateTransform3D T = Make(Quaternion(0, 0, 0, 1), Vector3(1, 2, 3), 2);
  RMatrixBase R;
  R.SetFromEulerAnglesXYZ(0, 0, M_PI / 2);
  T.SetR(R);
  EXPECT_TRUE(NearVec(T.GetC(), {1, 2, 3}, 0.0));
  EXPECT_EQ(T.GetScale(), 2);
  EXPECT_TRUE(SameMapping(T, Make(AxisAngle(0, 0, 1, M_PI / 2), Vector3(1, 2, 3), 2), 1e-15));
}

TEST(CoordinateTransform3DTest, InverseIdentities) {
  for (const CoordinateTransform3D& S : Samples()) {
    CoordinateTransform3D inv(S);
    inv.Invert();
    // The inverse swaps the two matrices.
    for (int k = 0; k < 16; ++k) {
      // The inverse's G equals the original's L and its L equals the original's G.
      EXPECT_NEAR(inv.begin()[k], S.GetLocalToGlobalMatrix().begin()[k], 1e-12);
      EXPECT_NEAR(inv.GetLocalToGlobalMatrix().begin()[k], S.begin()[k], 1e-12);
    }
    CoordinateTransform3D twice(inv);
    twice.Invert();
    // Zero tolerance for q: conjugating twice restores every element exactly.
    EXPECT_TRUE(NearVec(twice.GetQ(), {S.GetQ()[0], S.GetQ()[1], S.GetQ()[2], S.GetQ()[3]}, 0.0));
    EXPECT_TRUE(NearVec(twice.GetC(), {S.GetC()[0], S.GetC()[1], S.GetC()[2]}, 1e-12));
    EXPECT_NEAR(twice.GetScale(), S.GetScale(), 1e-15);

    CoordinateTransform3D product;
    S.Concat(inv, product);
    EXPECT_TRUE(SameMapping(product, CoordinateTransform3D(), 1e-12));
    inv.Concat(S, product);
    EXPECT_TRUE(SameMapping(product, CoordinateTransform3D(), 1e-12));
  }
}

TEST(CoordinateTransform3DTest, ConcatAppliesTheArgumentFirst) {
  const std::vector<CoordinateTransform3D> samples = Samples();
  const HomgPoint3D x(0.7, -1.3, 2.2, 1);
  for (const CoordinateTransform3D& A : samples) {
    for (const CoordinateTransform3D& B : samples) {
      CoordinateTransform3D AB;
      A.Concat(B, AB);
      const HomgPoint3D expected = A.LocalToGlobal(B.LocalToGlobal(x));
      EXPECT_TRUE(NearVec(AB.LocalToGlobal(x), {expected[0], expected[1], expected[2], 1}, 1e-11));
      CoordinateTransform3D inPlace(A);
      inPlace.Concat(B, inPlace);  // the output may be this transform
      EXPECT_TRUE(SameMapping(inPlace, AB, 1e-15));
    }
  }
}

TEST(CoordinateTransform3DTest, RelativeTransform) {
  const std::vector<CoordinateTransform3D> samples = Samples();
  for (const CoordinateTransform3D& A : samples) {
    CoordinateTransform3D rel;
    rel.SetRelativeTransform(A, A);
    EXPECT_TRUE(SameMapping(rel, CoordinateTransform3D(), 1e-12));
    // Relative to the identity frame, A comes back unchanged.
    rel.SetRelativeTransform(A, CoordinateTransform3D());
    EXPECT_TRUE(SameMapping(rel, A, 1e-13));
    for (const CoordinateTransform3D& B : samples) {
      // A in the frame of B: going through rel, then B, is going through A.
      rel.SetRelativeTransform(A, B);
      CoordinateTransform3D back;
      B.Concat(rel, back);
      EXPECT_TRUE(SameMapping(back, A, 1e-11));
    }
  }
}

TEST(CoordinateTransform3DTest, GlobalToLocalMatrixOfAProjectiveCamera) {
  RMatrixBase R;
  R.SetFromEulerAnglesXYZ(0.2, -0.5, 1.0);
  const Vector3 t(1, -2, 3);
  Matrix<double> M(3, 4);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) M[i][j] = R[i][j];
    M[i][3] = t[i];
  }
  // Non-trivial parameters beforehand show that SetGlobalToLocalMatrix zeroes them.
  CoordinateTransform3D T = Make(AxisAngle(1, 0, 0, 1), Vector3(5, 5, 5), 3);
  T.SetGlobalToLocalMatrix(M);
  EXPECT_TRUE(NearVec(T.GetQ(), {0, 0, 0, 0}, 0.0));
  EXPECT_TRUE(NearVec(T.GetC(), {0, 0, 0}, 0.0));
  EXPECT_EQ(T.GetScale(), 0);
  const Vector3 c = R.Transpose() * t;
  const Matrix4x4<double>& L = T.GetLocalToGlobalMatrix();
  for (int i = 0; i < 3; ++i) {
    // For the rigid input, L's rotation part is Rᵀ and its translation is -Rᵀ t.
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(L[i][j], R[j][i], 1e-15);
    EXPECT_NEAR(L[i][3], -c[i], 1e-14);
  }
  EXPECT_TRUE(NearVec(L[3], {0, 0, 0, 1}, 1e-15));
  const Matrix3x4<double> G = T.GetGlobalToLocalMatrix();
  for (int k = 0; k < 12; ++k) EXPECT_EQ(G.begin()[k], M.begin()[k]);

  // A copy takes the matrices as they are: nothing is refreshed from the zeroed parameters.
  const CoordinateTransform3D copy(T);
  EXPECT_TRUE(SameMapping(copy, T, 0.0));
  CoordinateTransform3D assigned;
  assigned = T;
  EXPECT_TRUE(SameMapping(assigned, T, 0.0));
}

TEST(CoordinateTransform3DTest, GlobalToLocalMatrixOfAnotherShapeIsRefused) {
  const CoordinateTransform3D original = Make(AxisAngle(1, 0, 0, 1), Vector3(5, 5, 5), 3);
  // Too few rows, too few columns and an empty matrix.
  for (const auto& shape : {std::pair<int, int>{2, 4}, {3, 3}, {0, 0}}) {
    CoordinateTransform3D T = original;
    Matrix<double> M(shape.first, shape.second);
    testing::internal::CaptureStdout();
    T.SetGlobalToLocalMatrix(M);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("TARV::CoordinateTransform3D::SetGlobalToLocalMatrix\n  need a 3x4 matrix"),
              std::string::npos)
        << out;
    // A refused matrix leaves both matrices and the scale of 3 untouched.
    EXPECT_TRUE(SameMapping(T, original, 0.0));
    EXPECT_EQ(T.GetScale(), 3);
  }
}

TEST(CoordinateTransform3DTest, SphericalAnglesInTheLocalFrame) {
  const CoordinateTransform3D I;
  struct Case {
    HomgPoint3D x;
    double radius, phi, theta;
  } cases[] = {
      {{1, 0, 0, 1}, 1, 0, M_PI / 2},
      {{0, -2, 0, 1}, 2, -M_PI / 2, M_PI / 2},
      {{1, 1, -std::sqrt(2.0), 1}, 2, M_PI / 4, 3 * M_PI / 4},
      {{0, 0, 2, 1}, 0, 0, 0},  // on the axis: no azimuth
      {{0, 0, 0, 1}, 0, 0, 0},
      {{2, 0, 0, 7}, 2, 0, M_PI / 2},  // w is not divided out
  };
  for (const Case& c : cases) {
    // Sentinel 9s make the zeroing on the axis visible.
    double r = 9, phi = 9, theta = 9;
    I.GlobalToLocalSpherical(c.x, r, phi, theta);
    EXPECT_NEAR(r, c.radius, 1e-15) << c.x;
    EXPECT_NEAR(phi, c.phi, 1e-15) << c.x;
    EXPECT_NEAR(theta, c.theta, 1e-15) << c.x;
  }

  // Through a moved and turned frame, a local direction comes back to its angles.
  const CoordinateTransform3D T = Make(AxisAngle(1, 2, 3, 0.8), Vector3(4, -1, 2), 1);
  HomgPoint3D direction;
  T.LocalSphericalToGlobal(0.6, 1.1, direction);
  // The direction keeps w = 0, so the way back gives radius 1.
  EXPECT_EQ(direction[3], 0);
  double r, phi, theta;
  T.GlobalToLocalSpherical(direction, r, phi, theta);
  EXPECT_NEAR(r, 1, 1e-15);
  EXPECT_NEAR(phi, 0.6, 1e-14);
  EXPECT_NEAR(theta, 1.1, 1e-14);
}

}  // namespace
}  // namespace TARV

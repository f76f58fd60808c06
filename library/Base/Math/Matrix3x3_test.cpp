/*
 * Tests Matrix3x3: construction and conversion to and from general matrices, the aborts on a bad
 * init type or shape, arithmetic against hand-worked products, inversion including exactly
 * singular cases, tolerant equality, the column, row and cross-product helpers, and the print
 * form.
 */
#include "Base/Math/Matrix3x3.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Base/Math/CovMatrix3x3.h"
#include "Base/Math/MathTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::Mat;

// Building through a general matrix also exercises the 3 x 3 shape check of the converting
// constructor.
Matrix3x3<double> M33(std::initializer_list<double> values) {
  return Matrix3x3<double>(Mat(3, 3, values));
}

TEST(Matrix3x3Test, ConstructionAndConversion) {
  const Matrix3x3<double> I(MatrixIdentity), Z(MatrixZero);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(I[i][j], i == j ? 1.0 : 0.0);
      EXPECT_EQ(Z[i][j], 0.0);
    }
  // The final 10 makes the matrix invertible: its determinant is 2 + 4 - 9 = -3.
  const Matrix3x3<double> m = M33({1, 2, 3, 4, 5, 6, 7, 8, 10});
  EXPECT_EQ(m[1][2], 6);
  const Matrix<double> general(m);
  EXPECT_EQ(general.num_rows(), 3);
  EXPECT_EQ(general[2][2], 10);
  const CovMatrix3x3 cov(m);
  EXPECT_EQ(cov[2][1], 8);
}

TEST(Matrix3x3DeathTest, RefusedInitTypeAndShape) {
  // 7 is no MatrixInitType value. The regex expects the function name line, the message, and then
  // the aborting line.
  KOV_EXPECT_DEATH_REPORT(Matrix3x3<double>(static_cast<MatrixInitType>(7)),
                          " : TARV::Matrix3x3<double>::Matrix3x3\n"
                          "  undefined MatrixInitType\n[^\n]*\\([0-9]+\\) : aborting.");
  const Matrix<double> m34(3, 4);
  // Braces are needed here: Matrix3x3<double>(m34); as a statement would declare a variable named
  // m34 instead of converting it.
  KOV_EXPECT_DEATH_REPORT(Matrix3x3<double>{m34},
                          " : TARV::Matrix3x3<double>::Matrix3x3\n"
                          "  wrong matrix size 3x4\n.*aborting");
}

TEST(Matrix3x3Test, Arithmetic) {
  const Matrix3x3<double> a = M33({1, 2, 3, 4, 5, 6, 7, 8, 10});
  const Matrix3x3<double> I(MatrixIdentity);
  EXPECT_TRUE(a * I == a);
  EXPECT_TRUE(I * a == a);
  const Matrix3x3<double> sq = a * a;
  // Row 0 times column 0 is 1 * 1 + 2 * 4 + 3 * 7 = 30.
  EXPECT_EQ(sq[0][0], 1 + 8 + 21);
  EXPECT_EQ(sq[2][2], 21 + 48 + 100);
  const Matrix3x3<double> sum = a + I, twice = 2.0 * a, twice2 = a * 2.0;
  EXPECT_EQ(sum[1][1], 6);
  EXPECT_EQ(twice[2][2], 20);
  EXPECT_TRUE(twice == twice2);
  Matrix3x3<double> c = a;
  c -= a;
  EXPECT_TRUE(c == Matrix3x3<double>(MatrixZero));
  c = a;
  c /= 2.0;
  EXPECT_EQ(c[0][1], 1);
  c *= 4.0;
  EXPECT_EQ(c[0][1], 4);
  // Row 0 gives 1 - 3 = -2 and row 2 gives 7 - 10 = -3.
  const Vector3 v = a * Vector3(1, 0, -1);
  EXPECT_EQ(v[0], -2);
  EXPECT_EQ(v[2], -3);
  const Matrix3x3<double> t = a.Transpose();
  EXPECT_EQ(t[0][2], 7);
  EXPECT_EQ(t[2][0], 3);
  EXPECT_EQ(a.GetDeterminant(), -3);
}

TEST(Matrix3x3Test, Inverse) {
  struct Case {
    Matrix3x3<double> m;
    int status;
  };
  // With integer entries every product is exact, so the dependent-row and zero-row determinants
  // are exactly 0 and take the -1 path.
  const Case cases[] = {
      {M33({2, 0, 0, 0, 4, 0, 0, 0, 8}), 0},
      {M33({1, 2, 3, 4, 5, 6, 7, 8, 10}), 0},
      {M33({1, 2, 3, 0, 0, 0, 7, 8, 10}), -1},  // zero row
      {M33({1, 2, 3, 2, 4, 6, 7, 8, 10}), -1},  // dependent rows
  };
  for (const Case& c : cases) {
    Matrix3x3<double> inPlace = c.m;
    // result starts as the identity so that any write on a refused inversion would show.
    Matrix3x3<double> result(MatrixIdentity);
    EXPECT_EQ(c.m.GetInverse(result), c.status);
    EXPECT_EQ(inPlace.InvertInPlace(), c.status);
    if (c.status != 0) {
      EXPECT_TRUE(inPlace == c.m);
      EXPECT_TRUE(result == Matrix3x3<double>(MatrixIdentity));
      continue;
    }
    // In-place and out-of-place inverses agree because GetInverse computes all nine values before
    // writing any.
    EXPECT_TRUE(inPlace == result);
    const Matrix3x3<double> p = c.m * result;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(p[i][j], i == j ? 1 : 0, 1e-14);
  }
  Matrix3x3<double> d = M33({2, 0, 0, 0, 4, 0, 0, 0, 8});
  ASSERT_EQ(d.InvertInPlace(), 0);
  // Powers of two invert exactly, so exact comparison is used.
  EXPECT_EQ(d[0][0], 0.5);
  EXPECT_EQ(d[1][1], 0.25);
  EXPECT_EQ(d[2][2], 0.125);
  EXPECT_EQ(d[0][1], 0.0);
}

TEST(Matrix3x3Test, EqualityUsesOneUlpTolerance) {
  const Matrix3x3<double> a(MatrixIdentity);
  Matrix3x3<double> b(MatrixIdentity);
  // This is 1 + DBL_EPSILON, the next double above 1, and it must still compare equal;
  // 1.0000000001 is far outside that tolerance.
  b[2][2] = 1.0000000000000002;
  EXPECT_TRUE(a == b);
  b[2][2] = 1.0000000001;
  EXPECT_FALSE(a == b);
  b[2][2] = 1.0;
  b[0][1] = 1e-17;  // absolute rule against 0
  EXPECT_TRUE(a == b);
}

TEST(Matrix3x3Test, VectorsAndCrossProductMatrix) {
  Matrix3x3<double> m;
  // Column j takes cj, so [0][1] holds c1's first value, 4, and row 1 reads (2, 5, 8).
  m.SetFromColumnVectors(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
  EXPECT_EQ(m[0][1], 4);
  EXPECT_EQ(m[2][0], 3);
  Vector3 row;
  m.GetRow(1, row);
  EXPECT_EQ(row[0], 2);
  EXPECT_EQ(row[2], 8);

  const Vector3 v(1, -2, 3), w(0.5, 4, -1);
  m.SetAsCrossProductMatrix(v);
  const Vector3 viaMatrix = m * w;
  Vector3 cross;
  v.CrossProduct(w, cross);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(viaMatrix[i], cross[i]);
  // A cross-product matrix is skew-symmetric, so its transpose equals its negation.
  EXPECT_TRUE(m.Transpose() == -1.0 * m);

  Matrix3x3<double> outer;
  v.OuterProduct(w, outer);
  // The expected values are v[i] * w[j]: -2 * -1 = 2 and 3 * 4 = 12.
  EXPECT_EQ(outer[1][2], 2);
  EXPECT_EQ(outer[2][1], 12);
}

TEST(Matrix3x3Test, PrintsAsAGeneralMatrix) {
  std::ostringstream os, general;
  const Matrix3x3<double> m = M33({1, 2, 3, 4, 5, 6, 7, 8, 10});
  os << m;
  Matrix<double>(m).Print(general);
  // The print form begins with the shape line "3 3".
  EXPECT_EQ(os.str().substr(0, 4), "3 3\n");
  EXPECT_EQ(os.str(), general.str());
}

}  // namespace
}  // namespace TARV

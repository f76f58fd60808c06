// The general matrices of fixed shape: Matrix2x2, Matrix3x4, Matrix4x4.
#include <gtest/gtest.h>

#include "Base/Math/MathTestHelpers.h"
#include "Base/Math/Matrix2x2.h"
#include "Base/Math/Matrix3x4.h"
#include "Base/Math/Matrix4x4.h"

namespace TARV {
namespace {

using testing_helpers::Mat;

TEST(FixedSizeMatrixTest, InitTypes) {
  // The default constructor gives zeros, and MatrixIdentity gives ones on the diagonal.
  const Matrix2x2<double> i2(MatrixIdentity), z2;
  const Matrix4x4<double> i4(MatrixIdentity), z4;
  const Matrix3x4<double> z34;
  EXPECT_EQ(z34.num_rows(), 3);
  EXPECT_EQ(z34.num_cols(), 4);
  for (double e : z34) EXPECT_EQ(e, 0.0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(i4[i][j], i == j ? 1.0 : 0.0);
      EXPECT_EQ(z4[i][j], 0.0);
      if (i < 2 && j < 2) {
        EXPECT_EQ(i2[i][j], i == j ? 1.0 : 0.0);
        EXPECT_EQ(z2[i][j], 0.0);
      }
    }
}

TEST(FixedSizeMatrixDeathTest, RefusedInitTypesAndShapes) {
  // An init value outside the enum aborts with a report that names the constructor.
  KOV_EXPECT_DEATH_REPORT(Matrix2x2<double>(static_cast<MatrixInitType>(3)),
                          " : TARV::Matrix2x2<double>::Matrix2x2\n  undefined MatrixInitType\n"
                          ".*aborting");
  KOV_EXPECT_DEATH_REPORT(Matrix4x4<double>(static_cast<MatrixInitType>(-1)),
                          " : TARV::Matrix4x4<double>::Matrix4x4\n  undefined MatrixInitType\n"
                          ".*aborting");
  const Matrix<double> m32(3, 2), m33(3, 3);
  // Braces keep the statement an expression; written with parentheses it would declare a variable
  // named m32.
  KOV_EXPECT_DEATH_REPORT(Matrix2x2<double>{m32},
                          " : TARV::Matrix2x2<double>::Matrix2x2\n"
                          "  wrong matrix size 3x2\n.*aborting");
  Matrix4x4<double> m4;
  // Assigning a general matrix whose shape is not 4 x 4 aborts instead of copying.
  KOV_EXPECT_DEATH_REPORT(m4 = m33,
                          " : TARV::Matrix4x4<double>::operator =\n"
                          "  cannot assign with operator= , num_rows=3 num_cols= 3 are'nt "
                          "appropriate for a 4x4 Matrix4x4<T>. \n.*aborting");
}

TEST(FixedSizeMatrixTest, ClearKeepsTheShape) {
  Matrix2x2<double> a(MatrixIdentity);
  Matrix3x4<double> b;
  b.Fill(2.0);
  Matrix4x4<double> c(MatrixIdentity);
  // Clear is called through the base class and must zero the elements without changing the shape.
  Matrix<double>* all[] = {&a, &b, &c};
  for (Matrix<double>* m : all) {
    const int rows = m->num_rows(), cols = m->num_cols();
    m->Clear();
    EXPECT_EQ(m->num_rows(), rows);
    EXPECT_EQ(m->num_cols(), cols);
    for (double e : *m) EXPECT_EQ(e, 0.0);
  }
}

// Reading a text matrix may leave a fixed-size matrix with the file's shape; assignment then
// takes the source's shape instead of copying a fixed number of elements.
template <class Fixed>
void ExpectAssignmentFollowsTheShape() {
  Fixed reshaped;
  // newsize gives a fixed-size matrix a 1 x 3 shape, as a file read might.
  reshaped.newsize(1, 3);
  reshaped.Fill(5.0);
  Fixed full;
  full.Fill(1.0);
  const int rows = full.num_rows(), cols = full.num_cols();

  struct Case {
    const Fixed* source;
    int rows, cols;
    double value;
  };
  const Case cases[] = {{&reshaped, 1, 3, 5.0}, {&full, rows, cols, 1.0}};
  for (const Case& c : cases) {
    // Each source is assigned over both starting shapes, and the destination always ends up with
    // the source's shape and values.
    for (const Fixed* start : {&full, &reshaped}) {
      Fixed dest(*start);
      dest = *c.source;
      ASSERT_EQ(dest.num_rows(), c.rows);
      ASSERT_EQ(dest.num_cols(), c.cols);
      for (double e : dest) EXPECT_EQ(e, c.value);
    }
  }
}

TEST(FixedSizeMatrixTest, AssignmentFollowsAReshapedOperand) {
  ExpectAssignmentFollowsTheShape<Matrix2x2<double>>();
  ExpectAssignmentFollowsTheShape<Matrix3x4<double>>();
  ExpectAssignmentFollowsTheShape<Matrix4x4<double>>();
}

TEST(FixedSizeMatrixTest, Matrix2x2InverseAndProduct) {
  // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is [[6, -7], [-2, 4]] / 10, which gives
  // the expected values.
  const Matrix2x2<double> a{Mat(2, 2, {4, 7, 2, 6})};
  Matrix2x2<double> inv;
  ASSERT_EQ(a.GetInverse(inv), 0);
  EXPECT_DOUBLE_EQ(inv[0][0], 0.6);
  EXPECT_DOUBLE_EQ(inv[0][1], -0.7);
  EXPECT_DOUBLE_EQ(inv[1][0], -0.2);
  EXPECT_DOUBLE_EQ(inv[1][1], 0.4);
  const Matrix2x2<double> inv2 = a.Invert();
  EXPECT_EQ(inv2[1][1], inv[1][1]);

  // The determinant is 1 * 4 - 2 * 2 = 0: GetInverse returns -1 and leaves its output untouched,
  // while Invert returns zeros.
  const Matrix2x2<double> singular{Mat(2, 2, {1, 2, 2, 4})};
  Matrix2x2<double> untouched(MatrixIdentity);
  EXPECT_EQ(singular.GetInverse(untouched), -1);
  EXPECT_EQ(untouched[0][0], 1.0);
  for (double e : singular.Invert()) EXPECT_EQ(e, 0.0);

  // (4 * 1 + 7 * -1, 2 * 1 + 6 * -1) = (-3, -4).
  const Vector2 v = a * Vector2(1, -1);
  EXPECT_EQ(v[0], -3);
  EXPECT_EQ(v[1], -4);
  Matrix2x2<double> copy;
  copy = a;
  EXPECT_EQ(copy[0][1], 7);
}

TEST(FixedSizeMatrixTest, Matrix3x4TimesHomogeneousVector) {
  Matrix3x4<double> p;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) p[i][j] = i * 4 + j;
  // Row i of p holds 4i, 4i+1, 4i+2, 4i+3, so the last component weighted by 2 gives 9 and 49.
  const Vector3 x = p * Vector4(1, 1, 1, 2);  // no division by the last component
  EXPECT_EQ(x[0], 0 + 1 + 2 + 6);
  EXPECT_EQ(x[2], 8 + 9 + 10 + 22);
}

TEST(FixedSizeMatrixTest, Matrix4x4TransformsAndProducts) {
  Matrix3x3<double> R(MatrixZero);
  // R maps the x axis onto the y axis.
  R[0][1] = -1, R[1][0] = 1, R[2][2] = 1;  // 90 degrees about z
  const Matrix4x4<double> T(R, Vector3(1, 2, 3));
  EXPECT_EQ(T[0][1], -1);
  EXPECT_EQ(T[2][3], 3);
  EXPECT_EQ(T[3][3], 1);
  EXPECT_EQ(T[3][0], 0);

  const Matrix4x4<double> TT = T * T;
  EXPECT_EQ(TT[0][0], -1);
  // The product's translation is R t + t: R (1, 2, 3) = (-2, 1, 3), and adding t gives (-1, 3, 6).
  EXPECT_EQ(TT[0][3], 1 - 2);  // R t + t
  EXPECT_EQ(TT[1][3], 1 + 2);
  EXPECT_EQ(TT[2][3], 6);

  // Mult into one of its own factors still gives the product.
  Matrix4x4<double> a = T, b = T;
  // The output aliases the right factor; the next line aliases both the right factor and the
  // output, and both must still give T * T.
  a.Mult(T, a);
  T.Mult(b, b);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(a.begin()[k], TT.begin()[k]);
    EXPECT_EQ(b.begin()[k], TT.begin()[k]);
  }

  const Matrix4x4<double> Tt = T.Transpose();
  EXPECT_EQ(Tt[3][2], 3);
  Matrix4x4<double> assigned;
  // Assigning a general 4 x 4 matrix copies into the existing storage, so the element block's
  // address stays the same.
  const double* block = assigned.begin();
  assigned = Matrix<double>(4, 4, MatrixIdentity);
  EXPECT_EQ(assigned.begin(), block);
  EXPECT_EQ(assigned[3][3], 1);
}

TEST(FixedSizeMatrixTest, MixedProductsGoThroughTheGeneralMatrix) {
  Matrix3x4<double> P;
  for (int i = 0; i < 3; ++i) P[i][i] = 2;
  P[0][3] = 1;
  const Matrix4x4<double> T(Matrix3x3<double>(MatrixIdentity), Vector3(1, 2, 3));
  const Matrix<double> PT = P * T;  // 3x4 times 4x4
  ASSERT_EQ(PT.num_rows(), 3);
  ASSERT_EQ(PT.num_cols(), 4);
  // Row 0 of P is (2, 0, 0, 1) and column 3 of T is (1, 2, 3, 1), so the entry is 2 * 1 + 1 * 1 =
  // 3.
  EXPECT_EQ(PT[0][3], 2 * 1 + 1);
  EXPECT_EQ(PT[2][3], 2 * 3);
  const Matrix3x3<double> K(MatrixIdentity);
  // Products between different fixed types go through Matrix<double>, so K is converted before
  // multiplying.
  const Matrix<double> KP = Matrix<double>(K) * P;
  EXPECT_EQ(KP[1][1], 2);
  // The general product is converted back into a Matrix3x3 and compared element by element with K.
  const Matrix3x3<double> back{Matrix<double>(K) * Matrix<double>(K)};
  EXPECT_TRUE(back == K);
}

}  // namespace
}  // namespace TARV

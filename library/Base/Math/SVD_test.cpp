#include "Base/Math/SVD.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Base/Math/MathTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::Mat;

Matrix<double> Diag(std::initializer_list<double> d) {
  const int n = static_cast<int>(d.size());
  Matrix<double> m(n, n);
  int i = 0;
  for (double v : d) m[i][i] = v, ++i;
  return m;
}

void ExpectNear(const TNT::Matrix<double>& a, const TNT::Matrix<double>& b, double tol) {
  ASSERT_EQ(a.num_rows(), b.num_rows());
  ASSERT_EQ(a.num_cols(), b.num_cols());
  for (int k = 0; k < a.size(); ++k) EXPECT_NEAR(a.begin()[k], b.begin()[k], tol) << k;
}

TEST(SVDTest, DecomposesAndReconstructs) {
  const auto A = Mat(3, 2, {1, 2, 3, 4, 5, 6});
  SVD svd(A);
  ASSERT_TRUE(svd.IsValid());
  ASSERT_EQ(svd.GetS().size(), 2);
  ASSERT_EQ(svd.GetU().num_rows(), 3);
  ASSERT_EQ(svd.GetU().num_cols(), 3);
  ASSERT_EQ(svd.GetVT().num_rows(), 2);
  EXPECT_GE(svd.GetS()[0], svd.GetS()[1]);
  Matrix<double> S(3, 2);
  S[0][0] = svd.GetS()[0];
  S[1][1] = svd.GetS()[1];
  ExpectNear(svd.GetU() * S * svd.GetVT(), A, 1e-13);
  ExpectNear(svd.GetV(), svd.GetVT().Transpose(), 0);
  // The pseudo-inverse of a full-rank tall matrix is a left inverse.
  ExpectNear(svd.Invert() * A, Diag({1, 1}), 1e-13);
}

TEST(SVDTest, ZeroAndEmptyMatricesAreNotValid) {
  for (const Matrix<double>& m : {Matrix<double>(3, 3), Matrix<double>()}) {
    SVD svd;
    EXPECT_EQ(svd.Compute(m, 1e-8), -1);
    EXPECT_FALSE(svd.IsValid());
    const Matrix<double> inv = svd.Invert();
    EXPECT_EQ(inv.num_rows(), 0);
    EXPECT_EQ(inv.num_cols(), 0);
  }
}

TEST(SVDTest, NullSpaceUnderBothThresholdReadings) {
  struct Case {
    Matrix<double> m;
    double threshold;
    int absoluteDim, relativeDim;
  };
  const Case cases[] = {
      {Diag({3, 2, 1e-12}), 1e-8, 1, 1},
      // 1e-8 is not below 1e-8 absolutely, but 1e-8 / 10 is below it relatively.
      {Diag({10, 1e-8}), 1e-8, 0, 1},
      // Rank 2 with fewer rows than columns: n - m without any small singular value.
      {Mat(2, 3, {1, 0, 0, 0, 1, 0}), 1e-8, 1, 1},
      // Large values below a large threshold: all absolute; relatively S[0] is not examined.
      {Diag({4e8, 2e8}), 1e9, 2, 1},
      // The largest value only counts relatively when it is the only one.
      {Diag({5, 4}), 2, 0, 1},
      {Diag({5}), 2, 0, 1},
      {Diag({5}), 1, 0, 0},
  };
  for (const Case& c : cases) {
    SVD absolute(c.m, c.threshold, true), relative(c.m, c.threshold, false);
    ASSERT_TRUE(absolute.IsValid());
    EXPECT_EQ(absolute.GetAbsoluteNullspaceDim(), c.absoluteDim) << c.m;
    EXPECT_EQ(absolute.GetRelativeNullspaceDim(), c.relativeDim) << c.m;
    Vector<double> v;
    EXPECT_EQ(absolute.GetNullvector(v, 0), c.absoluteDim >= 1) << c.m;
    EXPECT_EQ(relative.GetNullvector(v, 0), c.relativeDim >= 1) << c.m;
    EXPECT_EQ(v.size(), c.m.num_cols());
  }
}

TEST(SVDTest, NullvectorAndPseudoInverseOfARankDeficientMatrix) {
  SVD svd(Diag({3, 2, 1e-12}), 1e-8, true);
  Vector<double> v;
  EXPECT_TRUE(svd.GetNullvector(v, 0));
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_EQ(std::fabs(v[2]), 1.0);
  EXPECT_FALSE(svd.GetNullvector(v, 1));  // the second-smallest is outside the null space
  EXPECT_EQ(std::fabs(v[1]), 1.0);
  const Vector<double> byValue = svd.GetNullvector();
  EXPECT_EQ(std::fabs(byValue[2]), 1.0);
  EXPECT_FALSE(svd.GetNullvector(v, 3));  // no such row
  EXPECT_FALSE(svd.GetNullvector(v, -1));

  ExpectNear(svd.Invert(), Diag({1.0 / 3, 0.5, 0}), 1e-16);
  // A singular value equal to the threshold is kept by the pseudo-inverse.
  SVD atThreshold(Diag({1, 1e-8}), 1e-8, true);
  EXPECT_NEAR(atThreshold.Invert()[1][1], 1e8, 1e-6);
}

TEST(SVDTest, SolveThroughNormalEquations) {
  struct Case {
    Matrix<double> A;
    Vector<double> x;
    int status;
  };
  const Vector<double> b(std::vector<double>{1, 2, 3});
  const Case cases[] = {
      {Mat(3, 2, {1, 0, 0, 1, 0, 0}), Vector<double>(std::vector<double>{1, 2}), 0},
      {Mat(3, 2, {1, 0, 0, 0, 0, 0}), Vector<double>(std::vector<double>{1, 0}), -1},
      {Mat(3, 2, {0, 0, 0, 0, 0, 0}), Vector<double>(std::vector<double>{0, 0}), -2},
  };
  for (const Case& c : cases) {
    SVD svd(false);
    Vector<double> x;
    EXPECT_EQ(svd.Solve(c.A, b, x), c.status);
    ASSERT_EQ(x.size(), 2);
    EXPECT_NEAR(x[0], c.x[0], 1e-15);
    EXPECT_NEAR(x[1], c.x[1], 1e-15);
    EXPECT_EQ(svd.GetThreshold(), 1e-8);
  }
  // Least squares of an overdetermined consistent system.
  const auto A = Mat(3, 2, {1, 1, 1, 2, 1, 3});
  Vector<double> x;
  SVD svd;
  EXPECT_EQ(svd.Solve(A, Vector<double>(std::vector<double>{3, 5, 7}), x), 0);
  EXPECT_NEAR(x[0], 1, 1e-12);
  EXPECT_NEAR(x[1], 2, 1e-12);
}

TEST(SVDTest, EigenvaluesKeepTheirSigns) {
  SVD svd(Diag({2, -1}));
  EXPECT_EQ(svd.GetS()[0], 2);
  EXPECT_EQ(svd.GetS()[1], 1);
  const Vector<double> ev = svd.GetEigenvalues();
  ASSERT_EQ(ev.size(), 2);
  EXPECT_NEAR(ev[0], -1, 1e-15);
  EXPECT_NEAR(ev[1], 2, 1e-15);

  SVD sym(Mat(3, 3, {2, -1, 0, -1, 2, -1, 0, -1, 2}));
  const Vector<double> e3 = sym.GetEigenvalues();
  EXPECT_NEAR(e3[0], 2 - std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(e3[1], 2, 1e-14);
  EXPECT_NEAR(e3[2], 2 + std::sqrt(2.0), 1e-14);
}

TEST(SVDTest, SquareRoot) {
  SVD svd;
  const Matrix<double> L = svd.Sqrt(Diag({4, 9}));
  ExpectNear(L * L.Transpose(), Diag({4, 9}), 1e-14);
  EXPECT_NEAR(std::fabs(L[0][1]) + std::fabs(L[1][1]), 2, 1e-15);  // column scaled by 2
  EXPECT_NEAR(std::fabs(L[0][0]) + std::fabs(L[1][0]), 3, 1e-15);  // column scaled by 3

  const auto C = Mat(3, 3, {4, 2, 0.6, 2, 2, 0.5, 0.6, 0.5, 3});
  SVD cov(C);
  const Matrix<double> root = cov.Sqrt();
  ExpectNear(root * root.Transpose(), C, 1e-14);

  // Not valid: Sqrt() decomposes the stored matrix again, and fails for the zero matrix.
  SVD zero(Matrix<double>(2, 2));
  EXPECT_EQ(zero.Sqrt().size(), 0);
  EXPECT_EQ(svd.Sqrt(Matrix<double>(2, 2)).size(), 0);
  EXPECT_FALSE(svd.IsValid());
}

}  // namespace
}  // namespace TARV

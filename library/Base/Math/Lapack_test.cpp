/*
 * Checks the LAPACK wrappers on small matrices whose results can be worked by hand, and on refused
 * input. For each case it checks the status and output, captures stdout to see whether a report
 * was printed, and checks that outputs stay untouched where the header promises it.
 */
#include "Base/Math/Lapack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Base/Math/MathTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::Mat;

TEST(LapackTest, SVDOfARectangularMatrix) {
  // The rows are (3, 0, 0) and (0, 0, -2), so the singular values are exactly 3 and 2, and the
  // second column is the null direction.
  const auto A = Mat(2, 3, {3, 0, 0, 0, 0, -2});
  Vector<double> S;
  Matrix<double> U, VT;
  ASSERT_EQ(Lapack_SVD('A', 'A', A, S, U, VT), 0);
  ASSERT_EQ(S.size(), 2);
  EXPECT_NEAR(S[0], 3, 1e-15);
  EXPECT_NEAR(S[1], 2, 1e-15);
  EXPECT_EQ(U.num_rows(), 2);
  EXPECT_EQ(U.num_cols(), 2);
  EXPECT_EQ(VT.num_rows(), 3);
  EXPECT_EQ(VT.num_cols(), 3);
  // The third row of VT spans the null space: (0, 1, 0) up to sign.
  EXPECT_NEAR(std::fabs(VT[2][1]), 1, 1e-15);

  // Letters LAPACK would refuse (its handler ends the process) are refused before the call.
  for (const char* letters : {"XA", "AX", "OO", "\0A"}) {
    testing::internal::CaptureStdout();
    // Each pair is refused before LAPACK is called: an unknown letter on either side, 'O' for
    // both, and a '\0' first letter, which IsLetter rejects explicitly.
    EXPECT_EQ(Lapack_SVD(letters[0], letters[1], A, S, U, VT), 1) << letters;
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" : TARV::Lapack_SVD\n  illegal job"),
              std::string::npos);
  }
  // Lowercase letters are accepted, and the reduced jobs still give the same singular values.
  ASSERT_EQ(Lapack_SVD('n', 's', A, S, U, VT), 0);
  EXPECT_NEAR(S[1], 2, 1e-15);
}

TEST(LapackTest, LUSolve) {
  // Worked solution: 0 * 1 + 2 * 2 = 4 and 3 * 1 + 1 * 2 = 5, so x = (1, 2).
  const Vector<double> x =
      Lapack_LU_Linear_solve(Mat(2, 2, {0, 2, 3, 1}), Vector<double>(std::vector<double>{4, 5}));
  ASSERT_EQ(x.size(), 2);  // needs a pivot: the first diagonal element is 0
  EXPECT_DOUBLE_EQ(x[0], 1);
  EXPECT_DOUBLE_EQ(x[1], 2);

  struct Case {
    Matrix<double> A;
    int bSize;
    bool reported;
  };
  // Singular matrices return empty without a report, since a positive status is silent. A 2 x 3
  // matrix with a b of length 2 passes the length check but fails the square check. The empty
  // system hits the n == 0 branch, so it is not reported.
  const Case refused[] = {
      {Mat(2, 2, {1, 2, 2, 4}), 2, false},  // exactly singular
      {Mat(2, 2, {0, 0, 0, 0}), 2, false},
      {Matrix<double>(2, 3), 2, true},  // not square
      {Matrix<double>(2, 2, MatrixIdentity), 3, true},
      {Matrix<double>(), 0, false},
  };
  for (const Case& c : refused) {
    testing::internal::CaptureStdout();
    const Vector<double> r = Lapack_LU_Linear_solve(c.A, Vector<double>(c.bSize, 1.0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.size(), 0) << c.A;
    EXPECT_EQ(out.find(" : TARV::Lapack_LU_Linear_solve\n") != std::string::npos, c.reported)
        << out;
  }
}

TEST(LapackTest, Cholesky) {
  // Worked factor: l00 = √4 = 2, l10 = 2 / 2 = 1, l11 = √(3 - 1) = √2; R is the transpose of L.
  const auto A = Mat(2, 2, {4, 2, 2, 3});
  Matrix<double> L(2, 2, MatrixIdentity);
  const double* block = L.begin();
  ASSERT_EQ(Lapack_Cholesky(A, L, 'L'), 0);
  EXPECT_EQ(L.begin(), block);  // the shape fits: storage kept
  EXPECT_EQ(L[0][0], 2);
  EXPECT_EQ(L[0][1], 0);
  EXPECT_EQ(L[1][0], 1);
  EXPECT_DOUBLE_EQ(L[1][1], std::sqrt(2.0));

  // The lowercase letter must behave like 'U', because IsLetter compares upper case.
  for (char upper : {'U', 'u'}) {
    Matrix<double> R;
    ASSERT_EQ(Lapack_Cholesky(A, R, upper), 0);
    EXPECT_EQ(R[0][1], 1);
    EXPECT_EQ(R[1][0], 0);
    EXPECT_DOUBLE_EQ(R[1][1], std::sqrt(2.0));
  }

  struct Case {
    Matrix<double> A;
    char uplo;
    int status;
  };
  // For [[1, 2], [2, 1]] the order-1 minor is 1 > 0 but the determinant is 1 - 4 < 0, so the
  // status is 2; for [[-1, 0], [0, 1]] the first pivot already fails, so it is 1.
  const Case refused[] = {
      {Mat(2, 2, {1, 2, 2, 1}), 'L', 2},  // not positive definite at order 2
      {Mat(2, 2, {-1, 0, 0, 1}), 'L', 1},
      {Mat(2, 2, {1, 0, 0, 1}), 'X', -1},  // illegal triangle letter
      {Mat(2, 2, {1, 0, 0, 1}), '\0', -1},
      {Matrix<double>(2, 3), 'L', -1},  // not square
  };
  for (const Case& c : refused) {
    // A 1 x 1 matrix holding 42 shows any resize or write. Only negative statuses are reported.
    Matrix<double> result = Mat(1, 1, {42});
    testing::internal::CaptureStdout();
    EXPECT_EQ(Lapack_Cholesky(c.A, result, c.uplo), c.status) << c.A;
    EXPECT_EQ(testing::internal::GetCapturedStdout().find(" : TARV::Lapack_Cholesky\n") !=
                  std::string::npos,
              c.status < 0);
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0][0], 42);
  }
}

}  // namespace
}  // namespace TARV

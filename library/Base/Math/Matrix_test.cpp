/*
 * Tests the general Matrix and its fixed-shape subclasses. They cover the initialisation kinds,
 * Clear on a general and on a fixed shape, scalar arithmetic into a resized destination, transpose
 * and A^T A, rows and columns, float minimum, maximum and L1 norm, and the text Print/Load round
 * trip with its failure cases. The death tests match the report text the diagnostic macros print
 * before aborting. MatrixLoadTest names each written file after the running test, so tests never
 * share a file.
 */
#include "Base/Math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <locale>
#include <string>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Math/MathTestHelpers.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Matrix4x4.h"
#include "Base/Math/Vector3.h"

namespace TARV {
namespace {

using testing_helpers::Mat;

// Non-square shapes check that the identity puts ones only where i == j; it does not assume a
// square block.
TEST(MatrixTest, InitTypeFillsZeroOrIdentity) {
  struct Case {
    int rows, cols;
    MatrixInitType type;
  };
  for (const Case& c :
       {Case{2, 3, MatrixIdentity}, Case{3, 2, MatrixIdentity}, Case{3, 3, MatrixZero}}) {
    const Matrix<double> m(c.rows, c.cols, c.type);
    ASSERT_EQ(m.num_rows(), c.rows);
    ASSERT_EQ(m.num_cols(), c.cols);
    for (int i = 0; i < c.rows; ++i)
      for (int j = 0; j < c.cols; ++j)
        EXPECT_EQ(m[i][j], (c.type == MatrixIdentity && i == j) ? 1.0 : 0.0) << i << j;
  }
}

// A value cast from an integer must be reported as undefined. The pattern requires the error line
// to name Matrix.cpp and the constructor, followed by the abort line.
TEST(MatrixDeathTest, UndefinedInitTypeAborts) {
  KOV_EXPECT_DEATH_REPORT(Matrix<double>(2, 2, static_cast<MatrixInitType>(2)),
                          "^Error in [^\n]*Matrix.cpp:[0-9]+ : TARV::Matrix<double>::Matrix\n"
                          "  undefined MatrixInitType\n"
                          "[^\n]*Matrix.cpp\\([0-9]+\\) : aborting.\n");
}

// Clear is called through the base pointer, so the virtual override decides the result. The
// general matrix ends 0 x 0, while Matrix4x4 keeps its 4 x 4 shape and zeroes its elements.
TEST(MatrixTest, ClearReleasesAGeneralMatrixButZeroesAFixedOne) {
  Matrix<double> general(3, 3, MatrixIdentity);
  Matrix4x4<double> fixed(MatrixIdentity);
  Matrix<double>* both[] = {&general, &fixed};
  for (Matrix<double>* m : both) m->Clear();
  EXPECT_EQ(general.num_rows(), 0);
  EXPECT_EQ(general.num_cols(), 0);
  ASSERT_EQ(fixed.num_rows(), 4);
  ASSERT_EQ(fixed.num_cols(), 4);
  for (double e : fixed) EXPECT_EQ(e, 0.0);
}

TEST(MatrixTest, ScalarArithmetic) {
  const auto m = Mat(2, 2, {1, -2, 3, 4});
  const Matrix<double> twice = 2.0 * m;
  const Matrix<double> half = m / 2.0;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(twice.begin()[k], 2 * m.begin()[k]);
    EXPECT_EQ(half.begin()[k], m.begin()[k] / 2);
  }
  // The destination is resized to fit and may be the matrix itself.
  Matrix<double> dest(5, 1);
  // With m = [1 -2; 3 4], the 5 x 1 destination is reshaped to 2 x 2 and gets 3 m. Halving it in
  // place makes dest[1][1] equal 6. Adding m then gives 6 + 4 = 10, and dest[0][1] = -3 + -2 = -5.
  m.Multiply(3.0, dest);
  EXPECT_EQ(dest.num_rows(), 2);
  EXPECT_EQ(dest[1][1], 12);
  dest.Multiply(0.5, dest);
  EXPECT_EQ(dest[1][1], 6);
  dest += m;
  EXPECT_EQ(dest[1][1], 10);
  EXPECT_EQ(dest[0][1], -5);
}

// The zero divisor is rejected even when there are no elements to divide.
TEST(MatrixDeathTest, DivisionByZeroAbortsEvenForAnEmptyMatrix) {
  const Matrix<double> empty;
  KOV_EXPECT_DEATH_REPORT(empty / 0.0,
                          " : TARV::Matrix<double>::Divide\n  Division by Zero\n"
                          ".*aborting");
  const auto m = Mat(1, 1, {1});
  Matrix<double> dest;
  KOV_EXPECT_DEATH_REPORT(m.Divide(0.0, dest), "Division by Zero\n.*aborting");
}

TEST(MatrixTest, TransposeSymmetriseAndAtA) {
  const auto A = Mat(3, 2, {1, 2, 3, 4, 5, 6});
  const Matrix<double> At = A.Transpose();
  ASSERT_EQ(At.num_rows(), 2);
  ASSERT_EQ(At.num_cols(), 3);
  EXPECT_EQ(At[1][2], 6);
  EXPECT_EQ(At[0][1], 3);

  // With A = [1 2; 3 4; 5 6], A^T A has [0][0] = 1+9+25 = 35, [0][1] = 2+12+30 = 44 and [1][1] =
  // 4+16+36 = 56.
  Matrix<double> AtA(2, 2);
  const double* block = AtA.begin();
  A.ComputeAtA(AtA);
  EXPECT_EQ(AtA.begin(), block);  // the shape fits: storage kept
  EXPECT_EQ(AtA[0][0], 35);
  EXPECT_EQ(AtA[0][1], 44);
  EXPECT_EQ(AtA[1][0], 44);
  EXPECT_EQ(AtA[1][1], 56);
  // A 1 x 7 destination has the wrong shape and is resized to 2 x 2.
  Matrix<double> wrongShape(1, 7);
  A.ComputeAtA(wrongShape);
  EXPECT_EQ(wrongShape.num_rows(), 2);
  EXPECT_EQ(wrongShape[0][1], 44);

  // Values whose products round differently in the two triangles stay exactly symmetric.
  const auto B = Mat(3, 3, {0.1, 0.7, 1e-3, 0.3, 1.0 / 3, 2.2, 1e5, 0.9, 7.77});
  // The check uses exact equality, not a tolerance, so the two triangles must hold identical bits.
  Matrix<double> BtB;
  B.ComputeAtA(BtB);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(BtB[i][j], BtB[j][i]);

  // MakeSymmetric replaces each off-diagonal pair with its mean, (2+4)/2 = 3, and leaves the
  // diagonal alone, so the trace stays 1+5 = 6.
  auto S = Mat(2, 2, {1, 2, 4, 5});
  S.MakeSymmetric();
  EXPECT_EQ(S[0][1], 3);
  EXPECT_EQ(S[1][0], 3);
  EXPECT_EQ(S[0][0], 1);
  EXPECT_EQ(S.Trace(), 6);
}

TEST(MatrixTest, RowsColumnsAndVector3Product) {
  const auto A = Mat(2, 3, {1, 2, 3, 4, 5, 6});
  const Vector<double> row = A.GetRow(1), col = A.GetCol(2);
  ASSERT_EQ(row.size(), 3);
  ASSERT_EQ(col.size(), 2);
  EXPECT_EQ(row[0], 4);
  EXPECT_EQ(row[2], 6);
  EXPECT_EQ(col[0], 3);
  EXPECT_EQ(col[1], 6);
  // Each row is dotted with (1, -1, 2): row 0 gives 1-2+6 = 5 and row 1 gives 4-5+12 = 11.
  const Vector<double> y = A * Vector3(1, -1, 2);
  ASSERT_EQ(y.size(), 2);
  EXPECT_EQ(y[0], 5);
  EXPECT_EQ(y[1], 11);

  const Matrix<double> fromFixed{Matrix3x3<double>(MatrixIdentity)};
  EXPECT_EQ(fromFixed.num_rows(), 3);
  EXPECT_EQ(fromFixed[2][2], 1);
  EXPECT_EQ(fromFixed[0][2], 0);
  // SetIdentity on a 2 x 4 matrix sets ones only at [i][i]; the extra columns stay zero.
  Matrix<double> m = Mat(2, 4, {});
  m.SetIdentity();
  EXPECT_EQ(m[1][1], 1);
  EXPECT_EQ(m[1][3], 0);
}

// A single element must come out as both max and min even when it is negative, so the initial
// zeros in max and min must not leak into the result.
TEST(MatrixTest, FloatMinMaxAndNorm) {
  Matrix<float> one(1, 1);
  one[0][0] = -2.5f;
  float max = 0, min = 0;
  one.GetMinMax(max, min);
  EXPECT_EQ(max, -2.5f);
  EXPECT_EQ(min, -2.5f);

  Matrix<float> k(2, 2);
  k[0][0] = 3, k[0][1] = -7, k[1][0] = 0.5f, k[1][1] = 2;
  k.GetMinMax(max, min);
  EXPECT_EQ(max, 3.0f);  // the first output receives the largest
  EXPECT_EQ(min, -7.0f);
  // NormL1 sums absolute values: 3+7+0.5+2 = 12.5.
  EXPECT_EQ(k.NormL1(), 12.5f);
  const Matrix<float> kt = k.Transpose();
  EXPECT_EQ(kt[0][1], 0.5f);
}

class MatrixLoadTest : public testing::Test {
 protected:
  std::string Write(const std::string& content) {
    const std::string path = testsupport::ProcessScratchFolder() + "/matrix_load_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    // Binary mode writes the content byte for byte, so the "\r\n" case reaches the file unchanged.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

TEST_F(MatrixLoadTest, PrintedFileReadsBackExactly) {
  // The values include 1e-300 and the largest finite double, and both must survive the scientific
  // form Print uses for files.
  const auto m = Mat(2, 3, {0.1, -1.0 / 3, 1e-300, 1.7976931348623157e308, 0, -123456.789});
  const std::string path = Write("");
  {
    std::ofstream file(path);
    // The classic locale guarantees a '.' decimal point that Load can parse back.
    file.imbue(std::locale::classic());
    m.Print(file);
  }
  Matrix<double> loaded;
  ASSERT_TRUE(loaded.Load(path));
  ASSERT_EQ(loaded.num_rows(), 2);
  ASSERT_EQ(loaded.num_cols(), 3);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(loaded.begin()[k], m.begin()[k]) << k;
}

TEST_F(MatrixLoadTest, ReportsFailureForMissingOrMalformedFiles) {
  Matrix<double> m = Mat(1, 1, {4.0});
  EXPECT_FALSE(m.Load(testsupport::ProcessScratchFolder() + "/no_such_matrix.txt"));
  // The cases are an empty file, too few values for a 3 x 4 header, a non-numeric token and a
  // non-numeric header. After each failure m keeps its 1 x 1 value of 4.
  for (const char* content : {"", "3 4\n1 2 3\n", "2 2 1 2 three 4", "x y"}) {
    EXPECT_FALSE(m.Load(Write(content))) << content;
    EXPECT_EQ(m.num_rows(), 1);
    EXPECT_EQ(m[0][0], 4.0);
  }
  testing::internal::CaptureStdout();
  // A negative count parses as a header but fails the range check, and the message goes to stdout.
  EXPECT_FALSE(m.Load(Write("-3 3\n")));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("could not read from stream. wrong "
                                                        "format?"),
            std::string::npos);
  // CRLF endings load because stream extraction skips '\r' as whitespace.
  EXPECT_TRUE(m.Load(Write("1 2\r\n5 6\r\n")));
  EXPECT_EQ(m[0][1], 6.0);
  // A 0 x 0 header is valid and yields an empty matrix.
  EXPECT_TRUE(m.Load(Write("0 0")));
  EXPECT_EQ(m.size(), 0);
}

}  // namespace
}  // namespace TARV

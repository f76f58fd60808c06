/*
 * Tests for TNT::Matrix, on matrices built directly or with Mat. They check that assignment keeps
 * or replaces the storage block, row-major indexing, product summation order, and the abort on
 * mismatched dimensions. They also check the console and file print forms with their options, and
 * that Read accepts any white space but refuses malformed, oversized or out-of-range input without
 * touching the matrix. Reports go to stdout, so tests that expect or forbid one capture it around
 * the call.
 */
#include "Base/Math/TNTMatrix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "Base/Math/MathTestHelpers.h"

namespace TNT {
namespace {

using TARV::testing_helpers::Mat;

// Formats one element the way Print writes it to a non-console stream: 61 characters wide,
// scientific notation, 53 digits after the point.
std::string Sci(double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%61.53e", v);
  return buf;
}

// Block identity is checked through begin(). Self-assignment and assignment from an equal shape
// must leave the pointer unchanged, while a 3x2 source replaces the block and is copied deeply.
TEST(TNTMatrixTest, AssignmentKeepsOrReplacesTheBlock) {
  Matrix<double> a(2, 3, 1.5);
  const double* block = a.begin();
  const Matrix<double>& self = a;
  a = self;  // self-assignment changes nothing
  EXPECT_EQ(a.begin(), block);
  EXPECT_EQ(a[1][2], 1.5);

  Matrix<double> same(2, 3, 7.0);
  a = same;  // equal shapes: element copy into the kept block
  EXPECT_EQ(a.begin(), block);
  EXPECT_EQ(a[0][0], 7.0);

  Matrix<double> other(3, 2, 2.0);
  a = other;
  EXPECT_EQ(a.num_rows(), 3);
  EXPECT_EQ(a.num_cols(), 2);
  EXPECT_EQ(a.size(), 6);
  EXPECT_EQ(a[2][1], 2.0);
  other[0][0] = 9.0;  // deep copy
  EXPECT_EQ(a[0][0], 2.0);

  // newsize to the current shape returns early, so the 2.0 written by the last assignment
  // survives; a different shape would leave unspecified elements.
  a.newsize(3, 2);  // unchanged shape keeps the elements
  EXPECT_EQ(a[2][1], 2.0);
  a.destroy();
  EXPECT_EQ(a.num_rows(), 0);
  EXPECT_EQ(a.num_cols(), 0);
  EXPECT_EQ(a.size(), 0);
  // After destroy the block is released, so begin() is null and begin() == end().
  EXPECT_EQ(a.begin(), nullptr);
}

// Each element is filled with 10 * row + column, so its value shows where it landed.
TEST(TNTMatrixTest, IndexingIsRowMajorZeroAndOneBased) {
  Matrix<short> m(2, 3);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = static_cast<short>(10 * i + j);
  EXPECT_EQ(m.begin()[4], 11);  // [1][1] at 1 * 3 + 1
  // The 1-based m(2, 3) is m[1][2], which holds 10 * 1 + 2 = 12.
  EXPECT_EQ(m(2, 3), 12);
  EXPECT_EQ(m(1, 1), 0);
}

// A is 2x3 and B is 3x2, so C is 2x2. C[0][0] = 1*7 + 2*9 + 3*11 = 58 and C[1][1] = 4*8 + 5*10 +
// 6*12 = 154.
TEST(TNTMatrixTest, ProductsSumInOrder) {
  const auto A = Mat(2, 3, {1, 2, 3, 4, 5, 6});
  const auto B = Mat(3, 2, {7, 8, 9, 10, 11, 12});
  const Matrix<double> C = A * B;
  ASSERT_EQ(C.num_rows(), 2);
  ASSERT_EQ(C.num_cols(), 2);
  EXPECT_EQ(C[0][0], 58);
  EXPECT_EQ(C[0][1], 64);
  EXPECT_EQ(C[1][0], 139);
  EXPECT_EQ(C[1][1], 154);

  // Summation order k ascending from 0: (1e16 + 1) - 1e16 rounds to 0, not 1.
  const auto row = Mat(1, 3, {1e16, 1, -1e16});
  const auto ones = Mat(3, 1, {1, 1, 1});
  EXPECT_EQ((row * ones)[0][0], 0.0);

  // Only x[0..2] are used, so y[0] = 1 + 2 + 3 = 6 and y[1] = 4 + 5 + 6 = 15; the 100 never
  // enters.
  Vector<double> x(4, 1.0);  // longer than A's columns: the extra element is ignored
  x[3] = 100.0;
  const Vector<double> y = A * x;
  ASSERT_EQ(y.size(), 2);
  EXPECT_EQ(y[0], 6);
  EXPECT_EQ(y[1], 15);
}

// A * A needs A's 3 columns to equal A's 2 rows, and A * x needs 3 elements where x has 2. Each
// must print its report and then abort.
TEST(TNTMatrixDeathTest, MismatchedProductsAbort) {
  const auto A = Mat(2, 3, {1, 2, 3, 4, 5, 6});
  KOV_EXPECT_DEATH_REPORT(A * A, "cannot multiply a 2x3 by a 2x3 matrix\n.*aborting");
  const Vector<double> x(2);
  KOV_EXPECT_DEATH_REPORT(A * x, "2x3 matrix by a vector of 2 elements\n.*aborting");
}

// On the console each element takes 16 characters at precision 15, so 1 is padded with 15 blanks.
// The test restores cout's precision afterwards, because Print leaves it at 15.
TEST(TNTMatrixTest, PrintToConsole) {
  const auto m = Mat(1, 2, {1, 0.5});
  const std::streamsize precision = std::cout.precision();
  testing::internal::CaptureStdout();
  m.Print(std::cout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "1 2\n               1              0.5 \n");
  EXPECT_EQ(std::cout.precision(), 15);
  std::cout.precision(precision);
}

// An empty matrix prints only its shape line. Both cases must leave the flags as they found them,
// while operator<< leaves the precision at 53.
TEST(TNTMatrixTest, PrintToFileStream) {
  struct Case {
    Matrix<double> m;
    std::string expected;
  };
  const Case cases[] = {
      {Matrix<double>(), "0 0\n"},
      {Mat(2, 2, {1, -0.1, 1e-300, 12345.678}),
       "2 2\n" + Sci(1) + " " + Sci(-0.1) + " \n" + Sci(1e-300) + " " + Sci(12345.678) + " \n"},
  };
  for (const Case& c : cases) {
    std::ostringstream os;
    const std::ios_base::fmtflags flags = os.flags();
    c.m.Print(os);
    EXPECT_EQ(os.str(), c.expected);
    EXPECT_EQ(os.flags(), flags);  // scientific notation is switched off again
  }
  std::ostringstream os;
  os << Mat(1, 1, {2.0});
  EXPECT_EQ(os.precision(), 53);
}

// The integer option truncates 2.9 to 2 and -2.9 to -2, each right-aligned in 61 characters. The
// binary option writes its report to stdout, adds " b" to the shape line and prints the element
// with %g-style formatting rather than scientific notation.
TEST(TNTMatrixTest, PrintIntegerAndBinaryOptions) {
  std::ostringstream os;
  Mat(1, 2, {2.9, -2.9}).Print(os, true);
  EXPECT_EQ(os.str(), "1 2\n" + std::string(60, ' ') + "2" + " " + std::string(59, ' ') + "-2 \n");

  std::ostringstream bin;
  testing::internal::CaptureStdout();
  Mat(1, 1, {0.25}).Print(bin, false, true);
  const std::string report = testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find(" : TNT::Matrix<double>::Print\n  not implemented\n"), std::string::npos);
  // Binary falls back to text, without switching to scientific notation.
  char buf[128];
  std::snprintf(buf, sizeof buf, "%61.53g", 0.25);
  EXPECT_EQ(bin.str(), std::string("1 1 b\n") + buf + " \n");
}

// Spaces, tabs, CR LF pairs and leading blanks all separate numbers. Each text must give the same
// 2x2 matrix with a stream that has not failed.
TEST(TNTMatrixTest, ReadAcceptsAnyWhiteSpace) {
  for (const char* text : {"2 2 1 2 3 4", "2 2\n1 2\n3 4\n", "2\t2\r\n1 2\r\n  3\n4"}) {
    std::istringstream is(text);
    Matrix<double> m;
    m.Read(is);
    EXPECT_FALSE(is.fail()) << text;
    ASSERT_EQ(m.num_rows(), 2) << text;
    ASSERT_EQ(m.num_cols(), 2) << text;
    EXPECT_EQ(m[0][0], 1);
    EXPECT_EQ(m[0][1], 2);
    EXPECT_EQ(m[1][0], 3);
    EXPECT_EQ(m[1][1], 4);
  }
  // With the integer option, the values 7 and -3 still land in a double matrix.
  std::istringstream ints("1 2 7 -3");
  Matrix<double> m;
  m.Read(ints, true);
  EXPECT_EQ(m[0][0], 7);
  EXPECT_EQ(m[0][1], -3);
}

// Every case starts from a 1x2 matrix of 5.0 and must leave the stream failed and the matrix with
// the same shape, block and values. Only bad counts are refused with the report and the bad state:
// a negative count, one above int, or a product beyond the 2^24-element cap or beyond 64 bits.
// Short, non-numeric and out-of-range content fails silently.
TEST(TNTMatrixTest, ReadRefusesMalformedContentAndKeepsTheMatrix) {
  struct Case {
    const char* text;
    bool reported;  // counts refused with the wrong-format report
  };
  const Case cases[] = {
      {"", false},
      {"abc", false},
      {"2", false},
      {"2 2 1 2 3", false},    // short
      {"2 2 1 x 3 4", false},  // not a number
      {"1 1 1e999", false},    // out of range
      {"-1 2 1 2", true},
      {"2 -1", true},
      {"99999999999 1", true},    // above int
      {"100000 100000 1", true},  // product above the cap
      {"3037000500 3037000500", true},
      {"9223372036854775807 9223372036854775807", true},  // product overflows 64 bits
  };
  for (const Case& c : cases) {
    Matrix<double> m(1, 2, 5.0);
    const double* block = m.begin();
    std::istringstream is(c.text);
    testing::internal::CaptureStdout();
    m.Read(is);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(is.fail()) << c.text;
    EXPECT_EQ(m.num_rows(), 1) << c.text;
    EXPECT_EQ(m.num_cols(), 2) << c.text;
    EXPECT_EQ(m.begin(), block) << c.text;
    EXPECT_EQ(m[0][1], 5.0) << c.text;
    if (c.reported) {
      EXPECT_TRUE(is.bad()) << c.text;
      EXPECT_NE(out.find(" : TNT::Matrix<double>::Read\n  could not read from stream. wrong "
                         "format?\n"),
                std::string::npos)
          << c.text;
    } else {
      EXPECT_EQ(out, "") << c.text;
    }
  }
}

// 40000 is above short's largest value of 32767, so the read fails and the empty matrix stays
// empty. -32768 is still accepted. Reading 1.5 into a short stops at the point and yields 1
// without failing, since only two elements are wanted.
TEST(TNTMatrixTest, ReadIntoSmallTypesRefusesValuesOutsideTheirRange) {
  std::istringstream is("1 2 40000 1");
  Matrix<short> m;
  m.Read(is);
  EXPECT_TRUE(is.fail());
  EXPECT_EQ(m.size(), 0);

  std::istringstream ok("1 2 -32768 1.5");
  m.Read(ok);
  ASSERT_EQ(m.size(), 2);
  EXPECT_EQ(m[0][0], -32768);
  EXPECT_EQ(m[0][1], 1);
}

}  // namespace
}  // namespace TNT

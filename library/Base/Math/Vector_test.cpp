/*
 * Checks Vector's construction and assignment, arithmetic between vectors of different sizes, the
 * order in which NormL1 sums floats, the aborts on short operands, and both print forms.
 */
#include "Base/Math/Vector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Math/MathTestHelpers.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector3.h"

namespace TARV {
namespace {

TEST(VectorTest, ConstructionAndAssignment) {
  // Giving only a size zero-fills the elements.
  const Vector<float> zeros(3);
  for (float e : zeros) EXPECT_EQ(e, 0.0f);
  const Vector<short> filled(2, 7);
  EXPECT_EQ(filled[1], 7);
  EXPECT_EQ(filled(2), 7);

  const Vector<double> fromStd(std::vector<double>{1, 2, 3, 4});
  EXPECT_EQ(fromStd.size(), 4);
  EXPECT_EQ(fromStd[3], 4);
  EXPECT_EQ(fromStd.GetSTLVector(), (std::vector<double>{1, 2, 3, 4}));
  const Vector<double> from3(Vector3(1, 2, 3));
  EXPECT_EQ(from3.size(), 3);
  EXPECT_EQ(from3[2], 3);

  Vector<double> v(4);
  const double* block = v.begin();
  v = fromStd;  // same size: the block is kept
  EXPECT_EQ(v.begin(), block);
  const Vector<double>& self = v;
  // Self-assignment must keep the values, so v still holds 1, 2, 3, 4.
  v = self;
  EXPECT_EQ(v[2], 3);
  // Assigning a shorter vector resizes v to 3.
  v = from3;
  EXPECT_EQ(v.size(), 3);
  // newsize to the current size keeps the elements.
  v.newsize(3);
  EXPECT_EQ(v[1], 2);
  v.destroy();
  EXPECT_EQ(v.size(), 0);
}

TEST(VectorTest, Arithmetic) {
  Vector<double> a(std::vector<double>{1, 2, 3});
  const Vector<double> b(std::vector<double>{4, 5, 6, 100});
  // Only a's three elements are used: 1*4 + 2*5 + 3*6 = 32, and b's 100 is ignored.
  EXPECT_EQ(a.ScalarProduct(b), 32);
  const Vector<double> sum = a + b, diff = a - b;  // over a's size
  ASSERT_EQ(sum.size(), 3);
  EXPECT_EQ(sum[2], 9);
  EXPECT_EQ(diff[0], -3);
  // a becomes 5, 7, 9; doubling gives 10, 14, 18, and halving that gives scaled 5, 7, 9.
  a += b;
  EXPECT_EQ(a[1], 7);
  a *= 2.0;
  EXPECT_EQ(a[0], 10);
  const Vector<double> scaled = a * 0.5;
  EXPECT_EQ(scaled[2], 9);
  const Matrix<double> outer = Vector<double>(std::vector<double>{1, 2}).OuterProduct(b);
  ASSERT_EQ(outer.num_rows(), 2);
  ASSERT_EQ(outer.num_cols(), 4);
  // Row 1 is 2 times b, so column 3 holds 2 * 100.
  EXPECT_EQ(outer[1][3], 200);
  a.Fill(-1);
  EXPECT_EQ(a[2], -1);
}

TEST(VectorTest, FloatNormL1AddsFromTheLastElement) {
  // Forward, each 1 is lost against 1e8; backward the eight ones first make 8.
  Vector<float> v(9, 1.0f);
  v[0] = 1e8f;
  EXPECT_EQ(v.NormL1(), 100000008.0f);
  v[4] = -1.0f;
  // Absolute values are summed, so -1 still adds 1.
  EXPECT_EQ(v.NormL1(), 100000008.0f);
}

TEST(VectorDeathTest, ShortOperandsAbort) {
  Vector<double> a(3), b(2);
  KOV_EXPECT_DEATH_REPORT(a += b, "vector of 2 elements where 3 are needed\n.*aborting");
  KOV_EXPECT_DEATH_REPORT(a.ScalarProduct(b), "where 3 are needed\n.*aborting");
  // A longer right operand is accepted, as in Arithmetic; a shorter one aborts, and + reports the
  // size mismatch rather than the needed count.
  KOV_EXPECT_DEATH_REPORT(a + b, "vector sizes 3 and 2 do not match\n.*aborting");
}

// Builds the element text expected in the long form: 53 significant digits, right-aligned in 61
// columns.
std::string G53(double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%61.53g", v);
  return buf;
}

TEST(VectorTest, PrintForms) {
  const Vector<double> small(std::vector<double>{1, 0.5, 1.0 / 3});
  testing::internal::CaptureStdout();
  std::cout << small;
  // A short vector on stdout takes the bracketed form at precision 10, ending in a blank.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ 1 0.5 0.3333333333 ] ");

  const Vector<double> six(std::vector<double>{1, 2, 3, 4, 5, 0.1});
  testing::internal::CaptureStdout();
  // Six elements on stdout already take the long form, with plain newlines and a closing empty
  // line.
  std::cout << six;
  std::string expected = "6\n";
  for (double e : six) expected += G53(e) + " \n";
  expected += "\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);

  std::ostringstream file;
  file << small;
  expected = "3\n" + G53(1) + " \n" + G53(0.5) + " \n" + G53(1.0 / 3) + " \n\n";
  EXPECT_EQ(file.str(), expected);
  // The stream keeps precision 53 after printing.
  EXPECT_EQ(file.precision(), 53);
  // Resets cout, whose precision the prints above changed, for later tests.
  std::cout.precision(6);
}

}  // namespace
}  // namespace TARV

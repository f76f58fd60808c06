#pragma once
// Helpers shared by the tests of this folder.

#include <gtest/gtest.h>

#include <initializer_list>
#include <iostream>

#include "Base/Math/Matrix.h"

namespace TARV {
namespace testing_helpers {

/// A rows x cols matrix of doubles from its elements in row order.
inline Matrix<double> Mat(int rows, int cols, std::initializer_list<double> values) {
  Matrix<double> m(rows, cols);
  double* e = m.begin();
  for (double v : values) *e++ = v;
  return m;
}

/// Runs the statement with standard output routed to standard error, so that a death test sees
/// the error report that precedes an abort.
#define KOV_EXPECT_DEATH_REPORT(statement, regex) \
  EXPECT_DEATH(                                   \
      {                                           \
        std::cout.rdbuf(std::cerr.rdbuf());       \
        statement;                                \
      },                                          \
      regex)

}  // namespace testing_helpers
}  // namespace TARV

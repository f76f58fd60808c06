#include "Tools/calibration/engine/StraightLineFit.h"

#include <gtest/gtest.h>

#include <vector>

namespace KOV {
namespace {

// The line and its residual against sums worked out by hand; the sums of two halves added
// give the fit of the whole.
TEST(StraightLineFit, LineAndResidualOfThePairs) {
  const struct {
    const char* what;
    std::vector<double> x, y;
    double gain, offset, residual;
  } cases[] = {
      {"on a line", {0, 1, 2, 3}, {5, 7, 9, 11}, 2.0, 5.0, 0.0},
      // Least squares through (0,0) (1,1) (2,1) (3,3): gain 4.5 / 5, offset (5 - 0.9 · 6) / 4,
      // residual 4.75 - 4.5² / 5.
      {"off a line", {0, 1, 2, 3}, {0, 1, 1, 3}, 0.9, -0.1, 0.7},
  };
  for (const auto& c : cases) {
    StraightLineFit whole, first, second;
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      whole.Add(c.x[i], c.y[i]);
      (i < c.x.size() / 2 ? first : second).Add(c.x[i], c.y[i]);
    }
    first.Add(second);
    for (const StraightLineFit* fit : {&whole, &first}) {
      EXPECT_NEAR(fit->Gain(), c.gain, 1e-12) << c.what;
      EXPECT_NEAR(fit->Offset(), c.offset, 1e-12) << c.what;
      EXPECT_NEAR(fit->Residual(), c.residual, 1e-12) << c.what;
    }
  }
  // Without a spread of x no slope can be fitted; what is left is the spread of y.
  StraightLineFit flat;
  for (const double y : {1.0, 2.0, 3.0}) flat.Add(4.0, y);
  EXPECT_LE(flat.SpreadX(), 0.0);
  EXPECT_NEAR(flat.Residual(), 2.0, 1e-12);
}

}  // namespace
}  // namespace KOV

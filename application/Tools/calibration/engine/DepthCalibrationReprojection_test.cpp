/*
 * Checks the corner-reprojection normal equations of DepthCalibration against quantities built
 * independently in the test. A fixture places a 640x480 camera of focal length 800 in front of a 9
 * x 6 board of 30 mm squares and adds a second pose. It then makes image 0's measured corners
 * equal to their own exact reprojection, so any residual comes only from what a test changes. The
 * tests compare N and y with JᵀJ and Jᵀr built from central differences, solve one step with LU,
 * check the system sizes per kind of image, and check how NaN corners are handled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Base/Math/Lapack.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"

using namespace TARV;

namespace KOV {
namespace {

// A 640x480 camera 600 mm in front of a 9 x 6 board of 30 mm squares; the corners of image 0
// (estimated camera) and image 1 (own fixed camera, in a rig) are exact.
class ReprojectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc.SetCheckerboard(9, 6, 30.0, true);
    camera = test::PerspectiveCamera(640, 480, 800.0);
    dc.AddIntrinsics(test::Rig(camera));
    dc.AddPose(test::RotationX(0.15), test::CentreFacingBoard(9, 6, 30.0, 600.0));
    dc.AddPose(RMatrix(), Vector3(0, 0, -1.0));
    dc.AddImage("a.png", CornerList(), false, false, false, 0, 0, -1, -1);
    std::vector<HomgPoint2D> exact;
    dc.ReprojectCorners_(0, exact);
    // The corners are replaced after AddImage, so the cost stays zero until a test moves them.
    dc.imageCorners[0] = exact;
  }
  /// Column p of the Jacobian of image i by central differences with a small step.
  std::vector<double> CentralColumn(int image, unsigned p, double h) {
    std::vector<HomgPoint2D> plus, minus;
    // The moves are +h, then −2h, then +h, so the last move puts the parameter back where it
    // started.
    dc.IncrementParameter_(p, h);
    dc.ReprojectCorners_(image, plus);
    dc.IncrementParameter_(p, -2 * h);
    dc.ReprojectCorners_(image, minus);
    dc.IncrementParameter_(p, h);
    std::vector<double> column;
    // x and y of each homogenized corner, in the same order as the residuals of the code under
    // test.
    for (size_t k = 0; k < plus.size(); ++k)
      for (int c = 0; c < 2; ++c)
        column.push_back((plus[k][c] / plus[k][2] - minus[k][c] / minus[k][2]) / (2 * h));
    return column;
  }
  DepthCalibration dc;
  ProjectionParametersPerspective camera;
};

TEST_F(ReprojectionTest, ExactCornersGiveZeroCostAndGradient) {
  Matrix<double> N;
  Vector<double> y;
  double sum = -1, variance = -1;
  ASSERT_EQ(dc.ComputeNormalEquationSystemReprojection_(0, N, y, sum, variance, false), 0);
  // Exact corners give zero cost and a variance of 0 / (108 − 12).
  EXPECT_EQ(sum, 0.0);
  EXPECT_EQ(variance, 0.0);
  // 6 intrinsic entries plus two poses of 6 entries each.
  ASSERT_EQ(y.size(), 6 + 12);
  for (int k = 0; k < y.size(); ++k) EXPECT_EQ(y[k], 0.0);
  // N still holds JᵀJ, which does not depend on the residuals.
  EXPECT_GT(N[0][0], 0.0);
  EXPECT_EQ(dc.ComputeOmegaReprojection_(0), 0.0);
}

TEST_F(ReprojectionTest, ForwardDifferencesAgreeWithCentralDifferences) {
  // Measured corners off by a known pattern, so that y = Jᵀ r shows every column.
  for (size_t k = 0; k < dc.imageCorners[0].size(); ++k) {
    // Each corner and axis is moved by a different amount, up to 0.3 pixel.
    dc.imageCorners[0][k][0] += 0.3 * std::sin(0.7 * k);
    dc.imageCorners[0][k][1] += 0.3 * std::cos(1.3 * k);
  }
  const auto before = std::make_pair(dc.intrinsics, dc.poses);
  Matrix<double> N;
  Vector<double> y;
  double sum = 0, variance = 0;
  ASSERT_EQ(dc.ComputeNormalEquationSystemReprojection_(0, N, y, sum, variance, false), 0);
  EXPECT_EQ(std::make_pair(dc.intrinsics, dc.poses), before);  // the estimate is restored

  std::vector<unsigned> params;
  dc.GetParameterIndices_(0, params, false, false);
  std::vector<std::vector<double>> J;
  for (unsigned p : params) J.push_back(CentralColumn(0, p, p >= 6 + 3 ? 1e-7 : 1e-4));
  std::vector<HomgPoint2D> base;
  dc.ReprojectCorners_(0, base);
  std::vector<double> r;
  for (size_t k = 0; k < base.size(); ++k)
    for (int c = 0; c < 2; ++c) r.push_back(dc.imageCorners[0][k][c] - base[k][c] / base[k][2]);

  double sumSquares = 0.0, diff = 0.0;
  for (size_t a = 0; a < params.size(); ++a)
    for (size_t b = 0; b < params.size(); ++b) {
      double expected = 0.0;
      for (size_t k = 0; k < r.size(); ++k) expected += J[a][k] * J[b][k];
      sumSquares += expected * expected;
      diff += (N[params[a]][params[b]] - expected) * (N[params[a]][params[b]] - expected);
    }
  // This is the relative Frobenius distance between N and JᵀJ over this image's parameters.
  EXPECT_LT(std::sqrt(diff / sumSquares), 1e-4);
  double rNorm = 0.0;
  for (double v : r) rNorm += v * v;
  rNorm = std::sqrt(rNorm);
  for (size_t a = 0; a < params.size(); ++a) {
    double expected = 0.0, jNorm = 0.0;
    for (size_t k = 0; k < r.size(); ++k) {
      expected += J[a][k] * r[k];
      jNorm += J[a][k] * J[a][k];
    }
    // Relative to |J_a| |r|, as y = Jᵀr cancels; the centre columns carry the forward-difference
    // error of a 1 mm step at 600 mm.
    const double tolerance = (a >= 6 && a < 9) ? 5e-3 : 1e-4;
    EXPECT_NEAR(y[params[a]], expected, tolerance * std::sqrt(jNorm) * rNorm) << a;
  }
  double omega = 0.0;
  for (double v : r) omega += v * v;
  EXPECT_NEAR(sum, omega, 1e-9 * omega);
  EXPECT_NEAR(dc.ComputeOmegaReprojection_(0), omega, 1e-9 * omega);
  // 108 residuals minus 12 parameters.
  EXPECT_NEAR(variance, sum / (2 * 54 - 12), 1e-12);
}

TEST_F(ReprojectionTest, StepOfAMovedCentrePointsBack) {
  // An image with its own camera depends on its pose only.
  DepthCalibration own;
  own.SetCheckerboard(9, 6, 30.0, true);
  own.AddPose(test::RotationX(0.15), test::CentreFacingBoard(9, 6, 30.0, 600.0));
  own.AddImageWithProjection("o.png", dc.imageCorners[0], false, false, false, test::Rig(camera), 0,
                             -1, -1);
  // Starting from exact corners, a single Gauss-Newton step should undo the 1 mm move.
  own.IncrementParameter_(0, 1.0);  // centre x moved by 1 mm
  Matrix<double> N;
  Vector<double> y;
  double sum = 0, variance = 0;
  ASSERT_EQ(own.ComputeNormalEquationSystemReprojection_(0, N, y, sum, variance, false), 0);
  // Only the pose's 6 parameters take part, because this image's camera is fixed.
  ASSERT_EQ(N.num_cols(), 6);
  EXPECT_GT(sum, 0.0);
  const Vector<double> step = Lapack_LU_Linear_solve(N, y);
  ASSERT_EQ(step.size(), 6);
  // The solved step points back by 1 mm in x and leaves the other centre entries near zero.
  EXPECT_NEAR(step[0], -1.0, 0.01);
  EXPECT_NEAR(step[1], 0.0, 0.01);
  EXPECT_NEAR(step[2], 0.0, 0.01);
}

TEST_F(ReprojectionTest, SystemShapesFollowTheImageParameters) {
  // 10 depth parameters make the depth stage 28 wide: 18 + 10.
  dc.AddDepthParameters(std::vector<double>(10, 0.0));
  Projection own = test::Rig(camera);
  const int rig = dc.AddRigImage("r.png", dc.imageCorners[0], false, false, false, 0, 0, 1, -1, -1);
  const int fixed =
      dc.AddImageWithProjection("f.png", dc.imageCorners[0], false, false, false, own, 1, -1, -1);
  // Half a pixel on the first corner makes the cost nonzero, so the variance check has something
  // to test.
  dc.imageCorners[rig][0][0] += 0.5;
  dc.imageCorners[fixed][0][0] += 0.5;
  Matrix<double> N;
  Vector<double> y;
  double sum = 0, variance = 0;
  dc.ComputeNormalEquationSystemReprojection_(rig, N, y, sum, variance, false);
  // The rig image's system has 18 rows, and 18 parameters come off the 108 residuals in the
  // variance.
  EXPECT_EQ(N.num_rows(), 18);
  EXPECT_NEAR(variance, sum / (2 * 54 - 18), 1e-12);
  dc.ComputeNormalEquationSystemReprojection_(fixed, N, y, sum, variance, true);
  ASSERT_EQ(N.num_rows(), 28);
  // With its own camera, the image "fixed" touches only the block of pose 1, entries 12 to 17.
  for (int a = 0; a < 28; ++a)
    for (int b = 0; b < 28; ++b)
      if (a < 12 || a >= 18 || b < 12 || b >= 18) {
        ASSERT_EQ(N[a][b], 0.0) << a << " " << b;  // only the pose block of pose 1
      }
  EXPECT_GT(N[12][12], 0.0);
}

TEST_F(ReprojectionTest, NonFiniteCornerCountsInTheCostOnly) {
  dc.imageCorners[0][5][0] = std::numeric_limits<double>::quiet_NaN();
  Matrix<double> N;
  Vector<double> y;
  double sum = -1, variance = 0;
  dc.ComputeNormalEquationSystemReprojection_(0, N, y, sum, variance, false);
  // The NaN residual is replaced and the other corners are exact, so the sum is zero.
  EXPECT_EQ(sum, 0.0);
  EXPECT_TRUE(std::isnan(dc.ComputeOmegaReprojection_(0)));
}

}  // namespace
}  // namespace KOV

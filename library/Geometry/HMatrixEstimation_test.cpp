#include "Geometry/HMatrixEstimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <random>
#include <string>
#include <vector>

#include "Base/Geometry/GeometryTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::Mat3;

// H scaled to unit Frobenius norm with its largest element positive, so that two estimates of
// the same homography compare element by element.
Matrix3x3<double> Canonical(const Matrix3x3<double>& H) {
  double norm = 0.0;
  const double* largest = H.begin();
  for (const double& e : H) {
    norm += e * e;
    if (std::fabs(e) > std::fabs(*largest)) largest = &e;
  }
  Matrix3x3<double> c(H);
  c /= (*largest < 0 ? -1.0 : 1.0) * std::sqrt(norm);
  return c;
}

::testing::AssertionResult SameUpToScale(const Matrix3x3<double>& a, const Matrix3x3<double>& b,
                                         double tol) {
  return testing_helpers::Near3x3(Canonical(a), Canonical(b), tol);
}

std::vector<HomgPoint2D> Map(const Matrix3x3<double>& H, const std::vector<HomgPoint2D>& points) {
  std::vector<HomgPoint2D> mapped;
  for (const HomgPoint2D& p : points) mapped.emplace_back(H * p);
  return mapped;
}

// Largest distance between the images of a grid over the region [0, 1600] x [0, 1200] under
// two homographies.
double LargestMappedDistance(const Matrix3x3<double>& a, const Matrix3x3<double>& b) {
  double largest = 0.0;
  for (double y = 0; y <= 1200; y += 100) {
    for (double x = 0; x <= 1600; x += 100) {
      const Vector3 pa = a * Vector3(x, y, 1), pb = b * Vector3(x, y, 1);
      largest = std::max(largest,
                         std::hypot(pa[0] / pa[2] - pb[0] / pb[2], pa[1] / pa[2] - pb[1] / pb[2]));
    }
  }
  return largest;
}

const Matrix3x3<double> kProjective = Mat3(2.0, 0.5, 10.0, 0.3, 1.5, 20.0, 0.001, 0.002, 1.0);
const Matrix3x3<double> kIdentity = Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1);

struct KnownCase {
  const char* name;
  std::vector<HomgPoint2D> points1;
  Matrix3x3<double> H;  // the points of list 2 are H times those of list 1
  bool normalize;
};

TEST(HMatrixEstimation, RecoversKnownHomographies) {
  const std::vector<HomgPoint2D> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<HomgPoint2D> spread = {{3, 4}, {250, 12}, {231, 198}, {17, 160}, {120, 90}};
  // Not homogenised, and two points at infinity: dividing w out would break these.
  const std::vector<HomgPoint2D> homogeneous = {{0, 0, 2}, {3, 0, 1.5}, {1, 1, 0.5},
                                                {0, 2, 1}, {1, 2, 0},   {1, -1, 0}};
  const KnownCase cases[] = {
      {"unit square onto a quadrilateral", square, kProjective, false},
      {"unit square onto a quadrilateral, normalised", square, kProjective, true},
      {"identical lists", spread, kIdentity, false},
      {"identical lists, normalised", spread, kIdentity, true},
      {"homogeneous triples and points at infinity", homogeneous, kProjective, false},
  };
  for (const KnownCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<HomgPoint2D> points2 = Map(c.H, c.points1);
    HMatrixEstimation estimation(c.normalize);
    HMatrix H;
    ASSERT_EQ(estimation.Compute(c.points1, points2, H), 0);
    EXPECT_TRUE(SameUpToScale(H, c.H, 1e-12));
    // Every point is mapped exactly: x2 × (H x1) vanishes.
    for (std::size_t i = 0; i < c.points1.size(); ++i) {
      HomgPoint2D p = HomgPoint2D(H * c.points1[i]), q = points2[i];
      const Vector3 a = p / p.NormL2(), b = q / q.NormL2();
      EXPECT_NEAR(a[1] * b[2] - a[2] * b[1], 0.0, 1e-12) << "point " << i;
      EXPECT_NEAR(a[2] * b[0] - a[0] * b[2], 0.0, 1e-12) << "point " << i;
      EXPECT_NEAR(a[0] * b[1] - a[1] * b[0], 0.0, 1e-12) << "point " << i;
    }
  }
}

TEST(HMatrixEstimation, RefusesTooFewPoints) {
  const std::vector<HomgPoint2D> four = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<HomgPoint2D> three(four.begin(), four.begin() + 3);
  struct Case {
    const char* name;
    const std::vector<HomgPoint2D>& points1;
    const std::vector<HomgPoint2D>& points2;
    const char* message;
  } const cases[] = {
      {"three correspondences", three, three,
       "TARV::HMatrixEstimation::Compute\n  at least 4 points correspondences are needed for "
       "HMatrixBase computation\n"},
      {"second list shorter", four, three,
       "TARV::HMatrixEstimation::Compute\n  the second list holds 3 points, the first 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HMatrixEstimation estimation(true);
    HMatrix H(kProjective);
    testing::internal::CaptureStdout();
    EXPECT_EQ(estimation.Compute(c.points1, c.points2, H), -1);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_TRUE(H == kProjective);
  }
}

struct OracleCase {
  unsigned seed;
  int points;
  double noise;  // standard deviation of the pixel noise in list 2
  bool normalize;
  double toOpenCV;  // largest distance of mapped grid points from OpenCV's, pixels
  double toTruth;   // the same from the true homography (checked without noise)
};

// Against OpenCV's least-squares estimate on random scenes of camera-sized coordinates. OpenCV
// takes the points as floats, which bounds the agreement on exact data; with noise it refines
// the geometric error while the linear estimate minimises the algebraic one, so the two agree
// to a fraction of the noise.
TEST(HMatrixEstimation, AgreesWithOpenCVOnRandomScenes) {
  const OracleCase cases[] = {
      {1, 4, 0.0, true, 1e-2, 1e-6},    {2, 4, 0.0, false, 1e-2, 1e-6},
      {3, 50, 0.0, true, 1e-3, 1e-6},   {4, 50, 0.0, false, 1e-3, 1e-6},
      {5, 200, 0.0, false, 1e-3, 1e-6}, {6, 60, 0.5, true, 0.1, 0},
      {7, 200, 1.0, true, 0.1, 0},
  };
  for (const OracleCase& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const Matrix3x3<double> truth =
        Mat3(1.0 + 0.2 * unit(random), 0.2 * unit(random), 100 * unit(random), 0.2 * unit(random),
             1.0 + 0.2 * unit(random), 100 * unit(random), 1e-4 * unit(random), 1e-4 * unit(random),
             1.0);
    std::normal_distribution<double> noise(0.0, c.noise > 0 ? c.noise : 1.0);
    std::vector<HomgPoint2D> points1, points2;
    std::vector<cv::Point2d> cvPoints1, cvPoints2;
    for (int i = 0; i < c.points; ++i) {
      const HomgPoint2D p(800 + 800 * unit(random), 600 + 600 * unit(random));
      HomgPoint2D q(truth * p);
      q.Homogenize();
      if (c.noise > 0) q[0] += noise(random), q[1] += noise(random);
      points1.push_back(p);
      points2.push_back(q);
      cvPoints1.emplace_back(p[0], p[1]);
      cvPoints2.emplace_back(q[0], q[1]);
    }
    const cv::Mat reference = cv::findHomography(cvPoints1, cvPoints2, 0);
    ASSERT_FALSE(reference.empty());
    Matrix3x3<double> expected;
    for (int e = 0; e < 9; ++e) expected.begin()[e] = reference.at<double>(e / 3, e % 3);

    HMatrixEstimation estimation(c.normalize);
    HMatrix H;
    ASSERT_EQ(estimation.Compute(points1, points2, H), 0);
    EXPECT_LT(LargestMappedDistance(H, expected), c.toOpenCV);
    if (c.noise == 0) {
      EXPECT_LT(LargestMappedDistance(H, truth), c.toTruth);
    }
  }
}

}  // namespace
}  // namespace TARV

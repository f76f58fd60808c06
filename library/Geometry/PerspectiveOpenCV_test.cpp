// The perspective camera and the projection matrix against OpenCV, where the models coincide.
//
// Conventions: OpenCV's pose (rvec, tvec) maps world to camera, x_cam = R_cv·X + t, while ours is
// the camera's pose in the world (R camera to world, centre c), so R_cv = Rᵀ and t = −Rᵀ·c.
// OpenCV's distortion vector (k1, k2, p1, p2) is ours (kc1_ … kc4_) for DISTYPE_DEF and for
// DISTYPE_BROWN with r0 = 0. cv::projectPoints ignores the skew of the camera matrix, so the
// cameras here have none. Both libraries place pixel centres at whole coordinates.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <random>
#include <vector>

#include "Geometry/PMatrix.h"
#include "Geometry/ProjectionParametersPerspective.h"

namespace TARV {
namespace {

struct RandomCamera {
  ProjectionParametersPerspective camera;
  cv::Mat K, distortion, rvec, tvec;
};

RandomCamera MakeRandomCamera(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  RandomCamera rc;
  const double f = 300 + 600 * (u(rng) + 1), aspect = 1 + 0.2 * u(rng);
  const double cx = 320 + 30 * u(rng), cy = 240 + 30 * u(rng);
  const double k1 = 0.3 * u(rng), k2 = 0.1 * u(rng), p1 = 0.002 * u(rng), p2 = 0.002 * u(rng);
  ProjectionParametersPerspective& cam = rc.camera;
  cam.SetImageSize(640, 480);
  cam.SetFocalLength(f);
  cam.SetAspectRatio(aspect);
  cam.SetPrincipalPoint(cx, cy);
  cam.SetDistortionDefault(k1, k2, p1, p2);
  RMatrix R;
  R.SetFromEulerAnglesXYZ(3 * u(rng), 1.5 * u(rng), 3 * u(rng));
  const Vector3 c(10 * u(rng), 10 * u(rng), 10 * u(rng));
  cam.SetR(R);
  cam.SetC(c);

  rc.K = (cv::Mat_<double>(3, 3) << f, 0, cx, 0, f * aspect, cy, 0, 0, 1);
  rc.distortion = (cv::Mat_<double>(1, 4) << k1, k2, p1, p2);
  const RMatrix Rt = cam.GetR();
  cv::Mat Rcv(3, 3, CV_64F);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Rcv.at<double>(i, j) = Rt[j][i];
  cv::Rodrigues(Rcv, rc.rvec);
  const Vector3 t = Rt.Transpose() * c;
  rc.tvec = (cv::Mat_<double>(3, 1) << -t[0], -t[1], -t[2]);
  return rc;
}

// World points in front of the camera, within about 30 degrees of its axis.
std::vector<cv::Point3d> PointsInFront(const ProjectionParametersPerspective& cam, int n,
                                       std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const RMatrix R = cam.GetR();
  const Vector3 c = cam.GetC();
  std::vector<cv::Point3d> points;
  for (int i = 0; i < n; ++i) {
    const double z = 2 + 20 * (u(rng) + 1);
    const Vector3 local(0.55 * z * u(rng), 0.4 * z * u(rng), z);
    const Vector3 X = R * local + c;
    points.emplace_back(X[0], X[1], X[2]);
  }
  return points;
}

TEST(PerspectiveOpenCVTest, ProjectionMatchesProjectPoints) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 20; ++trial) {
    RandomCamera rc = MakeRandomCamera(rng);
    const std::vector<cv::Point3d> points = PointsInFront(rc.camera, 200, rng);
    std::vector<cv::Point2d> expected;
    cv::projectPoints(points, rc.rvec, rc.tvec, rc.K, rc.distortion, expected);
    for (size_t i = 0; i < points.size(); ++i) {
      const HomgPoint2D p = rc.camera.Project(HomgPoint3D(points[i].x, points[i].y, points[i].z));
      ASSERT_NEAR(p[0], expected[i].x, 1e-8) << "trial " << trial << " point " << i;
      ASSERT_NEAR(p[1], expected[i].y, 1e-8) << "trial " << trial << " point " << i;
    }
  }
}

// OpenCV's undistortion until the reprojection error is negligible: its fixed point is ours.
std::vector<cv::Point2d> UndistortToConvergence(const std::vector<cv::Point2d>& pixels,
                                                const cv::Mat& K, const cv::Mat& distortion) {
  std::vector<cv::Point2d> normalised;
  cv::undistortPoints(
      pixels, normalised, K, distortion, cv::noArray(), cv::noArray(),
      cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 1000, 1e-10));
  return normalised;
}

// OpenCV's undistortion iterates x := (x_d − tangential(x)) / radial(x), ours subtracts the whole
// displacement at the estimate; both run to convergence, so they agree with each other and with
// the true point.
TEST(PerspectiveOpenCVTest, UnprojectionMatchesUndistortPoints) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    RandomCamera rc = MakeRandomCamera(rng);
    ProjectionParametersPerspective& cam = rc.camera;
    std::vector<Vector3> truth;
    std::vector<cv::Point2d> pixels;
    for (int i = 0; i < 200; ++i) {
      const Vector3 X(0.4 * u(rng), 0.3 * u(rng), 1.0);
      const HomgPoint2D p = cam.ProjectLocal(X, false);
      truth.push_back(X);
      pixels.emplace_back(p[0], p[1]);
    }
    const std::vector<cv::Point2d> normalised = UndistortToConvergence(pixels, rc.K, rc.distortion);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const Vector3 ray = cam.UnProjectLocal(HomgPoint2D(pixels[i].x, pixels[i].y, 1), false);
      EXPECT_NEAR(ray.NormL2(), 1.0, 1e-15);
      const double x = ray[0] / ray[2], y = ray[1] / ray[2];
      ASSERT_NEAR(x, normalised[i].x, 1e-10) << "trial " << trial << " point " << i;
      ASSERT_NEAR(y, normalised[i].y, 1e-10) << "trial " << trial << " point " << i;
      ASSERT_NEAR(x, truth[i][0], 1e-10) << "trial " << trial << " point " << i;
      ASSERT_NEAR(y, truth[i][1], 1e-10) << "trial " << trial << " point " << i;
    }
  }
}

// Five rounds of the fixed-point undistortion left 0.39 px at the image corners of the camera
// with k1 = −0.25 against OpenCV's converged undistortion, and 0.25–0.46 px after unprojecting
// and projecting again for ordinary lenses; every pixel of the image must now come back within
// 1e-9 px.
TEST(PerspectiveOpenCVTest, UnprojectionIsExactOverTheWholeImage) {
  const double f = 500, cx = 320, cy = 240, k2 = 0.08;
  const cv::Mat K = (cv::Mat_<double>(3, 3) << f, 0, cx, 0, f, cy, 0, 0, 1);
  std::vector<cv::Point2d> pixels;
  for (int v = 0; v < 480; ++v)
    for (int u = 0; u < 640; ++u) pixels.emplace_back(u, v);
  for (const double k1 : {-0.4, -0.25, -0.1, 0.1, 0.2}) {
    ProjectionParametersPerspective cam;
    cam.SetImageSize(640, 480);
    cam.SetFocalLength(f);
    cam.SetPrincipalPoint(cx, cy);
    cam.SetDistortionRadial(k1, k2);
    const std::vector<cv::Point2d> oracle =
        UndistortToConvergence(pixels, K, (cv::Mat_<double>(1, 4) << k1, k2, 0, 0));
    double worstRoundTrip = 0, worstOracle = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const Vector3 ray = cam.UnProjectLocal(HomgPoint2D(pixels[i].x, pixels[i].y, 1), false);
      const HomgPoint2D back = cam.ProjectLocal(ray, false);
      worstRoundTrip =
          std::max(worstRoundTrip, std::hypot(back[0] - pixels[i].x, back[1] - pixels[i].y));
      worstOracle = std::max(worstOracle, f * std::hypot(ray[0] / ray[2] - oracle[i].x,
                                                         ray[1] / ray[2] - oracle[i].y));
    }
    EXPECT_LT(worstRoundTrip, 1e-9) << "k1 " << k1;
    EXPECT_LT(worstOracle, 1e-6) << "k1 " << k1;
  }
}

// cv::decomposeProjectionMatrix returns K carrying the scale of P (we normalise K[2][2] to 1),
// the world-to-camera rotation (our Rᵀ) and the centre as a homogeneous 4-vector.
TEST(PerspectiveOpenCVTest, DecompositionMatchesDecomposeProjectionMatrix) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 50; ++trial) {
    KMatrix K;
    K[0][0] = 300 + 600 * (u(rng) + 1);
    K[1][1] = K[0][0] * (1 + 0.2 * u(rng));
    K[0][1] = 5 * u(rng);
    K[0][2] = 320 + 50 * u(rng);
    K[1][2] = 240 + 50 * u(rng);
    RMatrixBase R;
    R.SetFromEulerAnglesXYZ(3 * u(rng), 1.5 * u(rng), 3 * u(rng));
    const Vector3 C(10 * u(rng), 10 * u(rng), 10 * u(rng));
    PMatrix composed;
    composed.Compose(K, R, C);
    const double scale = std::exp(5 * u(rng));
    Matrix<double> numbers(3, 4);
    cv::Mat P(3, 4, CV_64F);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) P.at<double>(i, j) = numbers[i][j] = scale * composed[i][j];
    cv::Mat Kcv, Rcv, Ccv;
    cv::decomposeProjectionMatrix(P, Kcv, Rcv, Ccv);

    const PMatrix ours(numbers);
    const KMatrix Kd = ours.GetK();
    const Matrix3x3<double> Rd = ours.GetR();
    const Vector3 Cd = ours.GetC();
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(Kd[i][j], Kcv.at<double>(i, j) / Kcv.at<double>(2, 2), 1e-9 * K[0][0]) << trial;
        EXPECT_NEAR(Rd[i][j], Rcv.at<double>(j, i), 1e-10) << trial;
      }
      EXPECT_NEAR(Cd[i], Ccv.at<double>(i) / Ccv.at<double>(3), 1e-9) << trial;
    }
  }
}

// −P is the same camera as P: a camera set from it projects as cv::projectPoints does with the
// pose P was composed from, and its rotation is a proper one.
TEST(PerspectiveOpenCVTest, NegatedProjectionMatrixIsTheSameCamera) {
  KMatrix K;
  K[0][0] = K[1][1] = 800;
  K[0][2] = 320;
  K[1][2] = 240;
  RMatrixBase R;
  R.SetFromEulerAnglesXYZ(0.1, 0.2, 0.3);
  const Vector3 C(1, 2, 3);
  PMatrix composed;
  composed.Compose(K, R, C);
  Matrix<double> negated(3, 4);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) negated[i][j] = -composed[i][j];

  ProjectionParametersPerspective cam;
  cam.SetImageSize(640, 480);
  cam.SetP(PMatrix(negated));
  EXPECT_NEAR(cam.GetR().GetDeterminant(), 1.0, 1e-12);

  cv::Mat Rcv(3, 3, CV_64F);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Rcv.at<double>(i, j) = R[j][i];
  cv::Mat rvec;
  cv::Rodrigues(Rcv, rvec);
  const Vector3 t = R.Transpose() * C;
  const cv::Mat tvec = (cv::Mat_<double>(3, 1) << -t[0], -t[1], -t[2]);
  const cv::Mat Kcv = (cv::Mat_<double>(3, 3) << 800, 0, 320, 0, 800, 240, 0, 0, 1);
  std::vector<cv::Point2d> expected;
  cv::projectPoints(std::vector<cv::Point3d>{{1.5, 2.2, 8}}, rvec, tvec, Kcv, cv::noArray(),
                    expected);

  const HomgPoint2D p = cam.Project(HomgPoint3D(1.5, 2.2, 8));
  EXPECT_NEAR(p[0], expected[0].x, 1e-9);
  EXPECT_NEAR(p[1], expected[0].y, 1e-9);
  EXPECT_NEAR(p[0], 277.062, 1e-3);
  EXPECT_NEAR(p[1], 371.259, 1e-3);
  EXPECT_DOUBLE_EQ(p[2], 1.0);
}

}  // namespace
}  // namespace TARV

// The fisheye calibration on exact synthetic corners of the fisheye model: recovery of the
// principal point and the image circle, the principal-point search, boards seen
// fronto-parallel, and the poses against OpenCV's fisheye calibration where its model fits.

#include "Tools/calibration/approximation/OmniCamCalib.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/calibration/approximation/CalibrationTestScenes.h"

namespace KOV {
namespace {

using namespace TARV;
using namespace testscenes;

constexpr double kDegree = M_PI / 180.0;

class OmniCamCalibProbe : public OmniCamCalib {
 public:
  using OmniCamCalib::ThirdRow_;
};

// One calibration of the views' corners, its printed lines captured.
struct Calibration {
  ProjectionParametersSpherical camera;
  std::vector<RMatrix> rotations;
  std::vector<Vector3> centres;
  double mean;
  std::string out;
};

Calibration CalibrateViews(OmniCamCalib& calib, const Views& views, unsigned width,
                           unsigned height) {
  Calibration c;
  testing::internal::CaptureStdout();
  c.mean = calib.Calibrate(views.corners, kNx, kNy, kSize, width, height, c.camera, c.rotations,
                           c.centres);
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

// An equidistant 185° lens: r = 280 px · θ / 92.5°.
ProjectionParametersSpherical EquidistantCamera(unsigned width, unsigned height, double cx,
                                                double cy) {
  ProjectionParametersSpherical camera;
  camera.SetImageSize(width, height);
  camera.SetPrincipalPoint(cx, cy);
  std::vector<double> angles;
  for (int k = 0; k <= 14; ++k) angles.push_back(k * 92.5 * kDegree / 14);
  EXPECT_EQ(camera.SetUndistortion(angles, angles, 280.0), 0);
  return camera;
}

// 185° lenses on an 800 x 600 image, circle of 280 pixels about (403.4, 297.2). For a lens of
// the model itself the search finds the principal point within 1 px and the circle within
// 0.5 %; an equidistant lens, which the polynomial only approximates, comes out within 1.5 px
// and 1 %. The search takes ten levels of nine candidates, and prints each.
TEST(OmniCamCalib, RecoversPrincipalPointAndImageCircle) {
  const double circle = 280.0;
  struct Case {
    const char* lens;
    ProjectionParametersSpherical truth;
    double principalTolerance, circleTolerance, errorBound;
  } cases[] = {
      {"polynomial", FisheyeCamera(800, 600, 403.4, 297.2, 92.5 * kDegree, circle), 1.0, 0.005,
       0.5},
      {"equidistant", EquidistantCamera(800, 600, 403.4, 297.2), 1.5, 0.01, 0.5},
  };
  for (Case& c : cases) {
    std::mt19937 rng(7);
    const Views views = FisheyeViews(c.truth, 8, 70 * kDegree, rng);
    OmniCamCalib calib;
    calib.SetMaxAngle(185.0);
    const Calibration result = CalibrateViews(calib, views, 800, 600);
    const ProjectionParametersSpherical& camera = result.camera;
    EXPECT_EQ(Count(result.out, "Reprojection Error: "), 90u);
    EXPECT_EQ(Count(result.out, "Optimal principal: "), 1u);
    EXPECT_NE(result.out.find("OmniCamCalib done: Radius "), std::string::npos);
    EXPECT_NE(result.out.find("Mean reprojection error per image: "), std::string::npos);
    const double dx = camera.GetPrincipalX() - 403.4, dy = camera.GetPrincipalY() - 297.2;
    std::cout << c.lens << " fisheye recovery: principal point off by " << std::hypot(dx, dy)
              << " px, image circle " << camera.GetRadius() << " px for " << circle
              << " px, mean error " << result.mean << " px\n";
    EXPECT_LT(std::hypot(dx, dy), c.principalTolerance) << c.lens;
    EXPECT_NEAR(camera.GetRadius(), circle, c.circleTolerance * circle) << c.lens;
    EXPECT_LT(result.mean, c.errorBound) << c.lens;
    EXPECT_EQ(camera.GetImageWidth(), 800u);
    EXPECT_NEAR(camera.GetMaxCamAngle(), 92.5 * kDegree, 1e-12);
    const std::vector<double>& poly = calib.GetPolynomial();
    ASSERT_EQ(poly.size(), 4u);
    EXPECT_LT(poly[0], 0.0);
    EXPECT_EQ(poly[1], 0.0);
    ASSERT_EQ(result.centres.size(), 8u);
    for (size_t i = 0; i < result.centres.size(); ++i)
      EXPECT_LT((result.centres[i] - views.centres[i]).NormL2(), 2.0) << c.lens << " " << i;
  }
}

// Without the search and without a principal point the image centre is taken; a radius of 0
// leaves the circle to the polynomial.
TEST(OmniCamCalib, FixedPrincipalPointDefaultsToTheImageCentre) {
  ProjectionParametersSpherical truth =
      FisheyeCamera(640, 480, 320.0, 240.0, 92.5 * kDegree, 220.0);
  std::mt19937 rng(8);
  const Views views = FisheyeViews(truth, 6, 60 * kDegree, rng);
  OmniCamCalib calib;
  calib.SetOptimizePrincipalPoint(false);
  calib.SetMaxAngle(185.0);
  const Calibration c = CalibrateViews(calib, views, 640, 480);
  EXPECT_EQ(Count(c.out, "Reprojection Error: "), 0u);
  EXPECT_EQ(c.camera.GetPrincipalX(), 320.0);
  EXPECT_EQ(c.camera.GetPrincipalY(), 240.0);
  EXPECT_NEAR(c.camera.GetRadius(), 220.0, 1.5);
  EXPECT_LT(c.mean, 0.5);
  EXPECT_EQ(c.rotations.size(), 6u);

  // A given principal point is kept, and so is a given radius.
  OmniCamCalib given;
  given.SetOptimizePrincipalPoint(false);
  given.SetPrincipalPoint(321.0, 239.0);
  given.SetRadius(230.0f);
  given.SetMaxAngle(185.0);
  const Calibration g = CalibrateViews(given, views, 640, 480);
  EXPECT_EQ(g.camera.GetPrincipalX(), 321.0);
  EXPECT_EQ(g.camera.GetPrincipalY(), 239.0);
}

TEST(OmniCamCalib, ThirdRowOfTheRotationIsDefinedForEveryView) {
  // (r11, r12, r21, r22) of rotations up to scale; the candidates make the first two columns
  // orthogonal and of equal length, fronto-parallel views (r32 = 0) included.
  struct Case {
    double r11, r12, r21, r22;
  } cases[] = {
      {1, 0, 0, 1}, {0.5, 0, 0, 1}, {1, 0, 0, 0.5}, {0.36, -0.48, 0.8, 0.6}, {0.2, 0.7, -0.9, 0.1}};
  for (const Case& c : cases) {
    double r31, r32;
    OmniCamCalibProbe::ThirdRow_(c.r11, c.r12, c.r21, c.r22, r31, r32);
    ASSERT_TRUE(std::isfinite(r31) && std::isfinite(r32)) << c.r11 << " " << c.r22;
    EXPECT_NEAR(c.r11 * c.r12 + c.r21 * c.r22 + r31 * r32, 0.0, 1e-12);
    EXPECT_NEAR(c.r11 * c.r11 + c.r21 * c.r21 + r31 * r31,
                c.r12 * c.r12 + c.r22 * c.r22 + r32 * r32, 1e-12);
  }
}

TEST(OmniCamCalib, FrontoParallelBoardGivesNoNaN) {
  ProjectionParametersSpherical truth =
      FisheyeCamera(640, 480, 320.0, 240.0, 92.5 * kDegree, 220.0);
  std::mt19937 rng(9);
  Views views = FisheyeViews(truth, 5, 60 * kDegree, rng);
  // Straight above the middle of the board, axes along the board's.
  ASSERT_TRUE(AddView(truth, RMatrix(), Vector3(120.0, 75.0, -150.0), 0.0, views));
  OmniCamCalib calib;
  calib.SetOptimizePrincipalPoint(false);
  calib.SetMaxAngle(185.0);
  const Calibration c = CalibrateViews(calib, views, 640, 480);
  RMatrix R;
  Vector3 t;
  calib.ComputeExtrinsics(views.corners.back(), R, t);
  EXPECT_TRUE(std::isfinite(c.mean));
  EXPECT_LT(c.mean, 1.0);
  for (int e = 0; e < 9; ++e) EXPECT_TRUE(std::isfinite(R.begin()[e])) << e;
  EXPECT_LT((c.centres.back() - Vector3(120.0, 75.0, -150.0)).NormL2(), 1.0);
}

TEST(OmniCamCalib, TooFewCornersAreRefused) {
  OmniCamCalib calib;
  ProjectionParametersSpherical camera;
  std::vector<RMatrix> rotations;
  std::vector<Vector3> centres;
  testing::internal::CaptureStdout();
  EXPECT_EQ(calib.Calibrate({CornerList(53, HomgPoint2D(1, 1, 1))}, kNx, kNy, kSize, 640, 480,
                            camera, rotations, centres),
            DBL_MAX);
  EXPECT_EQ(calib.Calibrate({}, kNx, kNy, kSize, 640, 480, camera, rotations, centres), DBL_MAX);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(rotations.empty());
}

// A 150° lens, where OpenCV's fisheye model fits too: both calibrations of the same corners
// put the cameras where they were.
TEST(OmniCamCalib, PosesAgreeWithOpenCVFisheyeBelow160Degrees) {
  ProjectionParametersSpherical truth = FisheyeCamera(640, 480, 318.0, 243.0, 75 * kDegree, 220.0);
  std::mt19937 rng(10);
  const Views views = FisheyeViews(truth, 10, 45 * kDegree, rng);

  OmniCamCalib calib;
  calib.SetMaxAngle(150.0);
  const Calibration ours = CalibrateViews(calib, views, 640, 480);
  const std::vector<Vector3>& centres = ours.centres;

  std::vector<std::vector<cv::Point3d>> object(views.corners.size());
  std::vector<std::vector<cv::Point2d>> image(views.corners.size());
  for (size_t i = 0; i < views.corners.size(); ++i)
    for (unsigned k = 0; k < kNx * kNy; ++k) {
      object[i].emplace_back(kSize * (k % kNx), kSize * (k / kNx), 0.0);
      image[i].emplace_back(views.corners[i][k][0], views.corners[i][k][1]);
    }
  cv::Mat K, D;
  std::vector<cv::Mat> rvecs, tvecs;
  cv::fisheye::calibrate(
      object, image, cv::Size(640, 480), K, D, rvecs, tvecs,
      cv::fisheye::CALIB_RECOMPUTE_EXTRINSIC | cv::fisheye::CALIB_FIX_SKEW,
      cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 200, 1e-12));
  double worstOurs = 0.0, worstOpenCV = 0.0, worstBetween = 0.0;
  for (size_t i = 0; i < views.corners.size(); ++i) {
    cv::Mat R;
    cv::Rodrigues(rvecs[i], R);
    const cv::Mat c = -R.t() * tvecs[i];
    const Vector3 theirs(c.at<double>(0), c.at<double>(1), c.at<double>(2));
    worstOurs = std::max(worstOurs, (centres[i] - views.centres[i]).NormL2());
    worstOpenCV = std::max(worstOpenCV, (theirs - views.centres[i]).NormL2());
    worstBetween = std::max(worstBetween, (theirs - centres[i]).NormL2());
  }
  std::cout << "150 degree fisheye, largest centre error: ours " << worstOurs << " mm, OpenCV "
            << worstOpenCV << " mm, between them " << worstBetween << " mm; principal point "
            << ours.camera.GetPrincipalX() << " / " << ours.camera.GetPrincipalY() << " vs OpenCV "
            << K.at<double>(0, 2) << " / " << K.at<double>(1, 2) << "\n";
  EXPECT_LT(worstOurs, 1.0);
  EXPECT_LT(worstBetween, 2.0);
}

}  // namespace
}  // namespace KOV

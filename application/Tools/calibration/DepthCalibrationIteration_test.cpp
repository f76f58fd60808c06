/*
 * Tests of the estimator's iteration on synthetic corner scenes: the reprojection stage is driven
 * from a wrong focal length back to the true camera, compared with OpenCV's calibrateCamera on
 * noisy corners, checked for the line-search trials it prints and for undoing a step that never
 * improves, and used to recover a rig's relative pose. Each test builds a DepthCalibration from
 * the shared test support or from its own poses and images, perturbs some parameters and calls
 * EstimationIteration_ directly. Standard output is captured around the iterations, either to
 * inspect the line-search lines or to keep them out of the test log.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <opencv2/calib3d.hpp>

#include "Tools/calibration/DepthCalibration.h"
#include "Tools/calibration/DepthCalibrationTestSupport.h"

using namespace TARV;

namespace KOV {
namespace {

using test::CornerScene;
using test::kAcross;
using test::kDown;
using test::kSquare;
using test::Rotation;

/// Iterates a stage until its expected improvement is below the threshold (at most 50 times).
int Converge(DepthCalibration& dc, int stage, double threshold) {
  // Starting far above any threshold makes the loop run at least once; a negative return from an
  // iteration ends it early, and the count returned excludes that failed call.
  double improvement = 1e5;
  int iterations = 0;
  // The captured text is read and thrown away after the loop only to end the capture.
  testing::internal::CaptureStdout();
  while (improvement >= threshold && iterations < 50) {
    if (dc.EstimationIteration_(stage, improvement) < 0) break;
    ++iterations;
  }
  testing::internal::GetCapturedStdout();
  return iterations;
}

double CornerRms(DepthCalibration& dc) {
  double sum = 0.0;
  for (unsigned i = 0; i < dc.GetImageCount(); ++i) sum += dc.ComputeOmegaReprojection_(i);
  // The divisor assumes every image holds all kAcross * kDown corners, so this is a per-corner RMS
  // when each image's term sums squared corner distances.
  return std::sqrt(sum / (dc.GetImageCount() * kAcross * kDown));
}

TEST(Iteration, ExactCornersLeadTheFocalLengthBackTo800) {
  DepthCalibration dc;
  CornerScene(dc, 8, 0.0, 1);
  // The true focal length is 800 and the principal point x is 320 (the expectations below); both
  // focal lengths start 100 low.
  dc.intrinsics[0][0] = dc.intrinsics[0][1] = 700.0;
  Converge(dc, DepthCalibration::STAGE_REPROJECTION, DepthCalibration::reprojectionThreshold);
  EXPECT_NEAR(dc.intrinsics[0][0], 800.0, 0.05);
  EXPECT_NEAR(dc.intrinsics[0][1], 800.0, 0.05);
  EXPECT_NEAR(dc.intrinsics[0][2], 320.0, 0.05);
  EXPECT_LT(CornerRms(dc), 1e-3);
}

TEST(Iteration, NoisyCornersAsGoodAsOpenCV) {
  DepthCalibration dc;
  CornerScene(dc, 20, 0.2, 7);
  // OpenCV on the same corners, board points at z = 0 (ours lie at z = 1: a shift of the
  // board frame that only moves the poses).
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  for (unsigned i = 0; i < dc.GetImageCount(); ++i) {
    object.emplace_back();
    image.emplace_back();
    for (int j = 0; j < kDown; ++j)
      for (int k = 0; k < kAcross; ++k) {
        object.back().emplace_back(k * kSquare, j * kSquare, 0.0f);
        const HomgPoint2D& c = dc.imageCorners[i][j * kAcross + k];
        image.back().emplace_back(static_cast<float>(c[0]), static_cast<float>(c[1]));
      }
  }
  cv::Mat K, distortion;
  std::vector<cv::Mat> rvecs, tvecs;
  // k3 is fixed and tangential distortion zeroed; the returned RMS reprojection error must match
  // ours to within 1 %.
  const double cvRms = cv::calibrateCamera(object, image, cv::Size(640, 480), K, distortion, rvecs,
                                           tvecs, cv::CALIB_FIX_K3 | cv::CALIB_ZERO_TANGENT_DIST);
  dc.intrinsics[0][0] = dc.intrinsics[0][1] = 700.0;
  Converge(dc, DepthCalibration::STAGE_REPROJECTION, DepthCalibration::reprojectionThreshold);
  const double truth[] = {800.0, 800.0, 320.0, 240.0};
  const double cv[] = {K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2),
                       K.at<double>(1, 2)};
  // Euclidean distance of (fx, fy, cx, cy) from the truth; ours may be at most 5 % plus 0.01
  // farther off than OpenCV's.
  double ours = 0.0, theirs = 0.0;
  for (int k = 0; k < 4; ++k) {
    ours += (dc.intrinsics[0][k] - truth[k]) * (dc.intrinsics[0][k] - truth[k]);
    theirs += (cv[k] - truth[k]) * (cv[k] - truth[k]);
  }
  EXPECT_LE(std::sqrt(ours), 1.05 * std::sqrt(theirs) + 0.01);
  EXPECT_NEAR(CornerRms(dc), cvRms, 0.01 * cvRms);
}

TEST(Iteration, AcceptedFirstTrialWritesOneLineOfEach) {
  DepthCalibration dc;
  CornerScene(dc, 4, 0.0, 3);
  dc.intrinsics[0][0] = 790.0;
  double improvement = 0.0;
  testing::internal::CaptureStdout();
  // A focal error of only 10 is accepted at the first trial: the output starts with factor 1, and
  // searching from position 1 finds no second factor line.
  ASSERT_EQ(dc.EstimationIteration_(DepthCalibration::STAGE_REPROJECTION, improvement), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Line search factor: 1\n"), 0u);
  EXPECT_NE(out.find("\nImprovement: "), std::string::npos);
  EXPECT_EQ(out.find("Line search factor: ", 1), std::string::npos);
  EXPECT_GT(improvement, 0.0);
  const std::string status = dc.GetStatus();
  EXPECT_EQ(status.find("Reprojection, iteration 1, handling image: 4 of 4 Improvement:"), 0u)
      << status;
}

// Camera 0's focal length starts 10 off, so there is a step to take, while the NaN corner keeps
// any step from lowering the cost.
TEST(Iteration, StepThatNeverImprovesIsUndoneAfterFortyHalvings) {
  DepthCalibration dc;
  CornerScene(dc, 4, 0.0, 5);
  dc.intrinsics[0][0] = 790.0;
  // A corner that is no number: the normal equations leave it out, the cost never improves.
  dc.imageCorners[2][7][0] = std::numeric_limits<double>::quiet_NaN();
  const auto intrinsics = dc.intrinsics;
  const auto poses = dc.poses;
  double improvement = -1.0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(dc.EstimationIteration_(DepthCalibration::STAGE_REPROJECTION, improvement), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  size_t trials = 0;
  for (size_t at = out.find("Line search factor: "); at != std::string::npos;
       at = out.find("Line search factor: ", at + 1))
    ++trials;
  // Forty trials in all, the first at factor 1, after which the step is dropped and every
  // intrinsic and pose must be back to its value within 1e-9.
  EXPECT_EQ(trials, 40u);
  for (size_t b = 0; b < intrinsics.size(); ++b)
    for (size_t k = 0; k < intrinsics[b].size(); ++k)
      EXPECT_NEAR(dc.intrinsics[b][k], intrinsics[b][k], 1e-9);
  for (size_t b = 0; b < poses.size(); ++b)
    for (size_t k = 0; k < poses[b].size(); ++k) EXPECT_NEAR(dc.poses[b][k], poses[b][k], 1e-9);
  // Though it started at -1, the improvement must be written and come out as none at all.
  EXPECT_LT(improvement, 1e-12);
}

TEST(Iteration, RigRelativePoseIsRecovered) {
  // Camera B sits 100 mm beside camera A, turned by 0.1 rad about y; both have fixed intrinsics.
  DepthCalibration dc;
  dc.SetCheckerboard(kAcross, kDown, kSquare, true);
  const Projection camera = test::Rig(test::PerspectiveCamera(640, 480, 800.0));
  const RMatrix relativeR = Rotation(0.0, 0.1);
  const Vector3 relativeC(100.0, 0.0, 0.0);
  const int relative = dc.AddPose(relativeR, relativeC);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> angle(-0.3, 0.3), distance(600.0, 900.0);
  const Vector3 centre((kAcross - 1) * kSquare / 2, (kDown - 1) * kSquare / 2, 1.0);
  for (int s = 0; s < 8; ++s) {
    const RMatrix R = Rotation(angle(random), angle(random));
    // The shot's centre lies on the camera's optical axis, 600 to 900 mm before the board centre,
    // which sits at z = 1.
    const int shot = dc.AddPose(R, centre - (R * Vector3(0, 0, 1)) * distance(random));
    const int a =
        dc.AddImageWithProjection("a.png", CornerList(), false, false, false, camera, shot, -1, -1);
    const int b = dc.AddRigImageWithProjection("b.png", CornerList(), false, false, false, camera,
                                               relative, shot, -1, -1);
    // Exact corners for both images come from reprojecting through the true poses into
    // imageCorners.
    for (int image : {a, b}) dc.ReprojectCorners_(image, dc.imageCorners[image]);
  }
  // Start 2 degrees and 5 mm off; the shot poses are estimated too.
  dc.poses[relative][0] += 5.0;
  // 0.035 rad is about 2 degrees; pose 0 is the relative pose, so the shot poses are indices 1 to
  // 8.
  dc.poses[relative][4] += 0.035;
  for (int shot = 1; shot < 9; ++shot) dc.poses[shot][2] += 3.0;
  Converge(dc, DepthCalibration::STAGE_REPROJECTION, 1e-10);
  Matrix3x3<double> R;
  dc.GetPoseRotation_(relative, R);
  Vector3 offset;
  dc.GetPoseC_(relative, offset);
  const Matrix3x3<double> difference = relativeR.Transpose() * R;
  const double trace = difference[0][0] + difference[1][1] + difference[2][2];
  // Rotation angle of the residual R_true^T R from its trace; the clamp keeps rounding above 1
  // from turning acos into NaN.
  const double degrees = std::acos(std::min(1.0, (trace - 1.0) / 2.0)) * 180.0 / M_PI;
  EXPECT_LT(degrees, 0.05);
  EXPECT_LT((offset - relativeC).NormL2(), 0.5);
}

}  // namespace
}  // namespace KOV

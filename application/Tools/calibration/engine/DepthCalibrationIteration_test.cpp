/*
 * Drives DepthCalibration's corner-reprojection stage through EstimationIteration_ on synthetic
 * scenes whose corners are reprojected from known poses and cameras, then perturbs the parameters
 * and checks that the stage leads them back. The cameras covered are perspective, a two-camera rig
 * and a spherical fisheye, and one test measures the result against OpenCV's calibrateCamera on
 * noisy corners. Each iteration prints its line-search factors, so stdout is captured around the
 * iterations. One test parses that output to count trials and reads the status text that an
 * iteration leaves behind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <opencv2/calib3d.hpp>

#include "Base/Common/CommonTestSupport.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"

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
  // Starting far above any threshold makes the first iteration run; the loop ends once the
  // expected improvement falls below the threshold, after 50 iterations, or on a negative result
  // (stopped or unusable estimate), which is not counted.
  double improvement = 1e5;
  int iterations = 0;
  testing::internal::CaptureStdout();
  while (improvement >= threshold && iterations < 50) {
    if (dc.EstimationIteration_(stage, improvement) < 0) break;
    ++iterations;
  }
  // The captured line-search output is discarded; only the count of successful iterations is
  // returned.
  testing::internal::GetCapturedStdout();
  return iterations;
}

double CornerRms(DepthCalibration& dc) {
  double sum = 0.0;
  for (unsigned i = 0; i < dc.GetImageCount(); ++i) sum += dc.ComputeOmegaReprojection_(i);
  // Divides the summed corner costs by the corner count of all images, so the root is a per-corner
  // figure comparable with calibrateCamera's RMS.
  return std::sqrt(sum / (dc.GetImageCount() * kAcross * kDown));
}

TEST(Iteration, ExactCornersLeadTheFocalLengthBackTo800) {
  DepthCalibration dc;
  CornerScene(dc, 8, 0.0, 1);
  // Both focal entries start 100 below the scene's 800, which the expectations below check they
  // return to.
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
  // OpenCV on the same corners, board points at z = 0 as ours.
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  for (unsigned i = 0; i < dc.GetImageCount(); ++i) {
    object.emplace_back();
    image.emplace_back();
    for (int j = 0; j < kDown; ++j)
      for (int k = 0; k < kAcross; ++k) {
        // Board points lie on z = 0 at the square spacing, row by row, matching the order of
        // imageCorners (j * kAcross + k).
        object.back().emplace_back(k * kSquare, j * kSquare, 0.0f);
        const HomgPoint2D& c = dc.imageCorners[i][j * kAcross + k];
        image.back().emplace_back(static_cast<float>(c[0]), static_cast<float>(c[1]));
      }
  }
  cv::Mat K, distortion;
  std::vector<cv::Mat> rvecs, tvecs;
  // K3 is fixed and tangential distortion is zeroed so that OpenCV fits a model that can be
  // compared with ours; cvRms is its RMS reprojection error.
  const double cvRms = cv::calibrateCamera(object, image, cv::Size(640, 480), K, distortion, rvecs,
                                           tvecs, cv::CALIB_FIX_K3 | cv::CALIB_ZERO_TANGENT_DIST);
  dc.intrinsics[0][0] = dc.intrinsics[0][1] = 700.0;
  Converge(dc, DepthCalibration::STAGE_REPROJECTION, DepthCalibration::reprojectionThreshold);
  // intrinsics[0] entries 0 to 3 are compared with fx, fy, cx and cy in this order.
  const double truth[] = {800.0, 800.0, 320.0, 240.0};
  const double cv[] = {K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2),
                       K.at<double>(1, 2)};
  double ours = 0.0, theirs = 0.0;
  for (int k = 0; k < 4; ++k) {
    ours += (dc.intrinsics[0][k] - truth[k]) * (dc.intrinsics[0][k] - truth[k]);
    theirs += (cv[k] - truth[k]) * (cv[k] - truth[k]);
  }
  // Our distance from the true intrinsics may exceed OpenCV's by at most 5% plus 0.01, and our
  // corner RMS must match OpenCV's within 1%.
  EXPECT_LE(std::sqrt(ours), 1.05 * std::sqrt(theirs) + 0.01);
  EXPECT_NEAR(CornerRms(dc), cvRms, 0.01 * cvRms);
}

TEST(Iteration, AcceptedFirstTrialWritesOneLineOfEach) {
  DepthCalibration dc;
  CornerScene(dc, 4, 0.0, 3);
  dc.intrinsics[0][0] = 790.0;
  double improvement = 0.0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(dc.EstimationIteration_(DepthCalibration::STAGE_REPROJECTION, improvement), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // With exact corners and a focal only 10 off, the first trial at factor 1 is accepted, so the
  // output begins with that line and, when searched from position 1, holds no second factor line.
  EXPECT_EQ(out.find("Line search factor: 1\n"), 0u);
  EXPECT_NE(out.find("\nImprovement: "), std::string::npos);
  EXPECT_EQ(out.find("Line search factor: ", 1), std::string::npos);
  EXPECT_GT(improvement, 0.0);
  const std::string status = dc.GetStatus();
  // Status keeps the text of the last image handled (4 of 4), to which " Improvement:" is appended
  // after the line search.
  EXPECT_EQ(status.find("Reprojection, iteration 1, handling image: 4 of 4 Improvement:"), 0u)
      << status;
}

TEST(Iteration, StepWhoseCostIsNeverANumberIsUndoneAndEndsTheRun) {
  DepthCalibration dc;
  CornerScene(dc, 4, 0.0, 5);
  dc.intrinsics[0][0] = 790.0;
  // A corner that is no number: the normal equations leave it out, the cost is never a number,
  // so no halving can be accepted and the stage cannot go on.
  dc.imageCorners[2][7][0] = std::numeric_limits<double>::quiet_NaN();
  const auto intrinsics = dc.intrinsics;
  const auto poses = dc.poses;
  double improvement = -1.0;
  testing::internal::CaptureStdout();
  const int result = dc.EstimationIteration_(DepthCalibration::STAGE_REPROJECTION, improvement);
  const std::string out = testing::internal::GetCapturedStdout();
  // The NaN corner makes every trial's improvement non-finite, so every halving is rejected and
  // the iteration reports an unusable estimate, naming image 2.
  EXPECT_EQ(result, DepthCalibration::kUnusableEstimate);
  const DepthCalibrationFailure failure = dc.GetFailure();
  EXPECT_EQ(failure.kind, DepthCalibrationFailure::kNonFiniteCost);
  EXPECT_EQ(failure.stage, DepthCalibration::STAGE_REPROJECTION);
  EXPECT_EQ(failure.image, 2);
  size_t trials = 0;
  for (size_t at = out.find("Line search factor: "); at != std::string::npos;
       at = out.find("Line search factor: ", at + 1))
    ++trials;
  // Trials run at factors 2^0 down to 2^-39; after the 40th rejection f is 2^-40, about 9.1e-13,
  // below the smallest factor of 1e-12, so the search stops at 40.
  EXPECT_EQ(trials, 40u);
  // Each rejected step is undone with the negative of the same factor, so intrinsics and poses end
  // where they began, up to rounding.
  for (size_t b = 0; b < intrinsics.size(); ++b)
    for (size_t k = 0; k < intrinsics[b].size(); ++k)
      EXPECT_NEAR(dc.intrinsics[b][k], intrinsics[b][k], 1e-9);
  for (size_t b = 0; b < poses.size(); ++b)
    for (size_t k = 0; k < poses[b].size(); ++k) EXPECT_NEAR(dc.poses[b][k], poses[b][k], 1e-9);
}

TEST(Iteration, RigRelativePoseIsRecovered) {
  // Camera B sits 100 mm beside camera A, turned by 0.1 rad about y; both have fixed intrinsics.
  DepthCalibration dc;
  dc.SetCheckerboard(kAcross, kDown, kSquare, true);
  const Projection camera = test::Rig(test::PerspectiveCamera(640, 480, 800.0));
  const RMatrix relativeR = Rotation(0.0, 0.1);
  const Vector3 relativeC(100.0, 0.0, 0.0);
  // The relative pose is added first; the shot poses added in the loop follow it.
  const int relative = dc.AddPose(relativeR, relativeC);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> angle(-0.3, 0.3), distance(600.0, 900.0);
  const Vector3 centre((kAcross - 1) * kSquare / 2, (kDown - 1) * kSquare / 2, 1.0);
  for (int s = 0; s < 8; ++s) {
    const RMatrix R = Rotation(angle(random), angle(random));
    // The camera stands at the given distance back along R's viewing axis (R applied to z), so it
    // looks at the board centre.
    const int shot = dc.AddPose(R, centre - (R * Vector3(0, 0, 1)) * distance(random));
    const int a =
        dc.AddImageWithProjection("a.png", CornerList(), false, false, false, camera, shot, -1, -1);
    const int b = dc.AddRigImageWithProjection("b.png", CornerList(), false, false, false, camera,
                                               relative, shot, -1, -1);
    // Each shot yields two images, one from camera A at the shot pose and one from camera B, which
    // is placed by the relative pose on top of the shot.
    for (int image : {a, b}) dc.ReprojectCorners_(image, dc.imageCorners[image]);
  }
  // Start 2 degrees and 5 mm off; the shot poses are estimated too.
  dc.poses[relative][0] += 5.0;
  // 0.035 rad is about 2 degrees.
  dc.poses[relative][4] += 0.035;
  // Indices 1 to 8 are the shot poses, given 3 mm of error in their third entry.
  for (int shot = 1; shot < 9; ++shot) dc.poses[shot][2] += 3.0;
  Converge(dc, DepthCalibration::STAGE_REPROJECTION, 1e-10);
  Matrix3x3<double> R;
  dc.GetPoseRotation_(relative, R);
  Vector3 offset;
  dc.GetPoseC_(relative, offset);
  const Matrix3x3<double> difference = relativeR.Transpose() * R;
  const double trace = difference[0][0] + difference[1][1] + difference[2][2];
  // The angle of the rotation difference is acos((trace - 1) / 2); min keeps rounding from pushing
  // the argument above 1, where acos returns NaN.
  const double degrees = std::acos(std::min(1.0, (trace - 1.0) / 2.0)) * 180.0 / M_PI;
  EXPECT_LT(degrees, 0.05);
  EXPECT_LT((offset - relativeC).NormL2(), 0.5);
}

// A fisheye of 190° (image circle near 291 pixels) as the estimator builds it from its
// polynomial, and the same camera read back from the angle table a file holds (fixed). From
// exact corners and a start as far off as the fisheye approximation leaves it (poses 7.5 mm and
// 1.2° off, the principal point 0.7 pixels), the corner stage must find the truth, as it does
// for perspective cameras.
TEST(Iteration, FisheyePosesAreFoundExactly) {
  TARV::ProjectionParametersSpherical fisheye;
  ASSERT_EQ(test::EstimatorFisheye(fisheye), 0);
  const std::string file = TARV::testsupport::ProcessScratchFolder() + "/fisheye.xml";
  ASSERT_EQ(fisheye.XMLWrite(file), 0);
  TARV::ProjectionParametersSpherical fromFile;
  // The camera is written and read back, so that the fixed case uses the camera as rebuilt from
  // the file.
  ASSERT_EQ(fromFile.XMLRead(file), 0);
  std::remove(file.c_str());
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "fixed intrinsics from the file" : "free intrinsics");
    const Projection camera = test::Rig(fixed ? fromFile : fisheye);
    DepthCalibration dc;
    dc.SetCheckerboard(kAcross, kDown, kSquare, true);
    // Free intrinsics get an estimated block; the fixed case passes -1 and attaches the camera to
    // each image directly.
    const int intrinsics = fixed ? -1 : dc.AddIntrinsics(camera);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> angle(-0.3, 0.3), turn(-0.7, 0.7),
        distance(160.0, 260.0);
    const Vector3 centre((kAcross - 1) * kSquare / 2, (kDown - 1) * kSquare / 2, 1.0);
    std::vector<Vector3> centres;
    for (int s = 0; s < 4; ++s) {
      // Looking at the board centre, then turned so that the board lies well off the axis.
      const RMatrix R = Rotation(angle(random), angle(random));
      const Vector3 c = centre - (R * Vector3(0, 0, 1)) * distance(random);
      // The extra turn takes the board well off the optical axis, where the fisheye lens departs
      // most from a perspective one.
      const int pose = dc.AddPose(RMatrix(R * Rotation(turn(random), turn(random))), c);
      centres.push_back(c);
      const int image = fixed ? dc.AddImageWithProjection("shot.png", CornerList(), false, true,
                                                          false, camera, pose, -1, -1)
                              : dc.AddImage("shot.png", CornerList(), false, true, false,
                                            intrinsics, pose, -1, -1);
      ASSERT_EQ(dc.ReprojectCorners_(image, dc.imageCorners[image]), 0);
      // A zero third coordinate would mark a corner that does not project; every corner must
      // project for the scene to be usable.
      for (const HomgPoint2D& p : dc.imageCorners[image]) ASSERT_NE(p[2], 0.0);
    }
    for (int pose = 0; pose < 4; ++pose) {
      dc.poses[pose][0] += 7.5;
      dc.poses[pose][1] -= 2.4;
      dc.poses[pose][3] += 0.02;
      dc.poses[pose][5] -= 0.01;
    }
    if (!fixed) {
      dc.intrinsics[0][4] += 0.7;
      dc.intrinsics[0][5] -= 0.5;
    }
    // From exact corners, both cases must converge in fewer than 15 iterations to near-zero RMS,
    // with centres within 1e-3 mm.
    const int iterations = Converge(dc, DepthCalibration::STAGE_REPROJECTION, 1e-10);
    EXPECT_LT(iterations, 15) << iterations;
    EXPECT_LT(CornerRms(dc), 1e-5);
    for (int pose = 0; pose < 4; ++pose) {
      Vector3 c;
      dc.GetPoseC_(pose, c);
      EXPECT_LT((c - centres[pose]).NormL2(), 1e-3) << "pose " << pose;
    }
    if (!fixed) {
      // The principal point, moved by 0.7 and -0.5 pixels, must return to its true values.
      EXPECT_NEAR(dc.intrinsics[0][4], 321.5, 1e-4);
      EXPECT_NEAR(dc.intrinsics[0][5], 238.5, 1e-4);
    }
  }
}

// A fisheye camera's road through the program without its images: the fisheye approximation
// from exact corners, handed to the estimator as the program hands it (polynomial, principal
// point, image circle, poses), is taken to the truth by the corner stage.
TEST(Iteration, FisheyeApproximationIsTakenToTheTruth) {
  TARV::ProjectionParametersSpherical truth;
  ASSERT_EQ(test::EstimatorFisheye(truth), 0);
  DepthCalibration dc;
  dc.SetCheckerboard(kAcross, kDown, kSquare, true);
  ASSERT_EQ(dc.AddIntrinsics(test::Rig(truth)), 0);
  const std::vector<double> trueBlock = dc.intrinsics[0];
  // Corners of the true camera in the estimator's own board frame.
  std::mt19937 random(17);
  std::uniform_real_distribution<double> angle(-0.3, 0.3), turn(-0.8, 0.8), distance(170.0, 260.0);
  const Vector3 centre((kAcross - 1) * kSquare / 2, (kDown - 1) * kSquare / 2, 1.0);
  std::vector<RMatrix> trueRotations;
  std::vector<Vector3> trueCentres;
  std::vector<CornerList> corners;
  // The generator is seeded, so the same five shots come back on every run; the assertion holds
  // only when every corner projects and lies within 280 pixels of the principal point.
  while (trueCentres.size() < 5) {
    const RMatrix look = Rotation(angle(random), angle(random));
    const Vector3 c = centre - (look * Vector3(0, 0, 1)) * distance(random);
    const RMatrix R(look * Rotation(turn(random), turn(random)));
    const int pose = dc.AddPose(R, c);
    const int image = dc.AddImage("shot.png", CornerList(), false, true, false, 0, pose, -1, -1);
    ASSERT_EQ(dc.ReprojectCorners_(image, dc.imageCorners[image]), 0);
    bool seen = true;
    for (const HomgPoint2D& p : dc.imageCorners[image])
      seen = seen && p[2] != 0.0 && std::hypot(p[0] - 321.5, p[1] - 238.5) < 280.0;
    ASSERT_TRUE(seen) << "shot " << trueCentres.size();
    trueRotations.push_back(R);
    trueCentres.push_back(c);
    corners.push_back(dc.imageCorners[image]);
  }

  // The approximation, fed to the estimator as the program feeds it.
  RigApproximation::SetImageCircle(0.0f, 0.0f, 0.0f);
  RigApproximation::SetMaxAngle(180.0f);
  TARV::ProjectionParametersSpherical approximated;
  std::vector<RMatrix> rotations;
  std::vector<Vector3> centres;
  testing::internal::CaptureStdout();
  // The approximation sees only the corners, as the program does, and returns its own spherical
  // camera, rotations and centres.
  RigApproximation::CalibrateSphericalFromCheckerboards(corners, kAcross, kDown, kSquare, 640, 480,
                                                        approximated, rotations, centres, false);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(rotations.size(), 5u);
  DepthCalibration start;
  // A second estimator turns the approximated camera into an intrinsics block and image-circle
  // radius, which are copied into dc.
  ASSERT_EQ(start.AddIntrinsics(test::Rig(approximated)), 0);
  dc.intrinsics[0] = start.intrinsics[0];
  dc.cameraRadius[0] = start.cameraRadius[0];
  for (int pose = 0; pose < 5; ++pose) {
    // The pose takes the approximated centre with zero rotation entries, and the approximated
    // rotation goes into baseRotations.
    dc.poses[pose] = {centres[pose][0], centres[pose][1], centres[pose][2], 0.0, 0.0, 0.0};
    dc.baseRotations[pose] = rotations[pose];
  }

  Converge(dc, DepthCalibration::STAGE_REPROJECTION, 1e-10);
  EXPECT_LT(CornerRms(dc), 1e-4);
  EXPECT_NEAR(dc.intrinsics[0][4], 321.5, 0.01);
  EXPECT_NEAR(dc.intrinsics[0][5], 238.5, 0.01);
  for (int pose = 0; pose < 5; ++pose) {
    Vector3 c;
    dc.GetPoseC_(pose, c);
    Matrix3x3<double> R;
    dc.GetPoseRotation_(pose, R);
    const Matrix3x3<double> difference = trueRotations[pose].Transpose() * R;
    const double trace = difference[0][0] + difference[1][1] + difference[2][2];
    const double degrees = std::acos(std::min(1.0, (trace - 1.0) / 2.0)) * 180.0 / M_PI;
    EXPECT_LT((c - trueCentres[pose]).NormL2(), 0.01) << "pose " << pose;
    EXPECT_LT(degrees, 0.001) << "pose " << pose;
  }
  // The estimated lens against the true one over the image circle.
  Projection estimated, reference;
  // The estimated projection is taken before the true block overwrites intrinsics[0]; after that,
  // the same index yields the reference projection.
  ASSERT_EQ(dc.GetProjection(0, estimated), 0);
  dc.intrinsics[0] = trueBlock;
  ASSERT_EQ(dc.GetProjection(0, reference), 0);
  double worst = 0.0;
  // Rays from 0 to 89 degrees off axis, at eight azimuths 45 degrees apart, are projected by both
  // lenses; the largest pixel distance between the results must stay below 0.005.
  for (int k = 0; k < 90; ++k)
    for (int a = 0; a < 8; ++a) {
      const double theta = k * M_PI / 180.0, phi = a * M_PI / 4;
      const Vector3 ray(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                        std::cos(theta));
      const HomgPoint2D p = estimated.GetParameters(0)->ProjectLocal(ray, false);
      const HomgPoint2D q = reference.GetParameters(0)->ProjectLocal(ray, false);
      worst = std::max(worst, std::hypot(p[0] - q[0], p[1] - q[1]));
    }
  EXPECT_LT(worst, 0.005);
}

}  // namespace
}  // namespace KOV

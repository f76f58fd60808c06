// First estimates of perspective cameras (against OpenCV's own calibration of the same
// corners), the error measure, the median relative pose and the corner interpolation.

#include "Tools/calibration/approximation/RigApproximation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <random>
#include <string>
#include <vector>

#include "Base/Geometry/KMatrix.h"
#include "Base/Geometry/RMatrixBase.h"
#include "Tools/calibration/approximation/CalibrationTestScenes.h"

namespace KOV {
namespace {

using namespace TARV;

using namespace testscenes;

ProjectionParametersPerspective TrueCamera() {
  ProjectionParametersPerspective camera;
  KMatrix K;
  K[0][0] = K[1][1] = 800.0;
  K[0][2] = 320.0;
  K[1][2] = 240.0;
  camera.SetImageSize(640, 480);
  camera.SetK(K);
  camera.SetDistortionDefault(-0.2, 0.05, 0.002, -0.001);
  return camera;
}

// Views of the board from 450 to 650 mm, tilted by up to about 35°, and their exact corners.
Views MakeViews(ProjectionParametersBase& camera, int count, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const Vector3 middle(120.0, 75.0, kBoardPlaneZ);
  Views v;
  for (int i = 0; i < count; ++i) {
    // Drawn one by one: the order in which arguments are evaluated differs between compilers.
    double r[6];
    for (double& v : r) v = u(rng);
    const Vector3 offset(250 * r[0], 250 * r[1], -(450 + 200 * (r[2] + 1) / 2));
    const Vector3 c = middle + offset;
    const RMatrix R = LookAt(c, middle + Vector3(20 * r[3], 20 * r[4], 0), 0.3 * r[5]);
    EXPECT_TRUE(AddView(camera, R, c, kBoardPlaneZ, v));
  }
  return v;
}

double MaxDifference(const Matrix3x3<double>& a, const Matrix3x3<double>& b) {
  double d = 0.0;
  for (int e = 0; e < 9; ++e) d = std::max(d, std::fabs(a.begin()[e] - b.begin()[e]));
  return d;
}

TEST(RigApproximation, BoardPointsFollowTheCornerOrder) {
  const std::vector<HomgPoint3D> board = CheckerboardPoints(kNx, kNy, kSize, 1.0);
  ASSERT_EQ(board.size(), 54u);
  const double expected[][4] = {{0, 0, 1, 1}, {240, 0, 1, 1}, {0, 30, 1, 1}, {240, 150, 1, 1}};
  const size_t index[] = {0, 8, 9, 53};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(board[index[k]][i], expected[k][i]) << index[k];
}

// Noise-free corners of ten views: the calibration recovers K within 0.5 px and the camera
// centres within 0.5 mm, and agrees with OpenCV's calibration of the same corners.
TEST(RigApproximation, PerspectiveCalibrationRecoversTheCamera) {
  std::mt19937 rng(1);
  ProjectionParametersPerspective truth = TrueCamera();
  const Views views = MakeViews(truth, 10, rng);

  ProjectionParametersPerspective camera;
  std::vector<RMatrix> rotations;
  std::vector<Vector3> centres;
  const double error = RigApproximation::CalibratePerspectiveFromCheckerboards(
      views.corners, kNx, kNy, kSize, 640, 480, camera, rotations, centres, false);
  EXPECT_LT(error, 0.05);
  const KMatrix K = camera.GetK(), Ktrue = truth.GetK();
  EXPECT_LT(MaxDifference(K, Ktrue), 0.5);
  std::cout << "perspective recovery: largest K difference " << MaxDifference(K, Ktrue) << " px\n";
  EXPECT_EQ(camera.GetImageWidth(), 640u);
  EXPECT_EQ(camera.GetImageHeight(), 480u);
  EXPECT_EQ(camera.GetPrincipalX(), K[0][2]);
  ASSERT_EQ(centres.size(), 10u);
  double worstCentre = 0.0;
  for (size_t i = 0; i < centres.size(); ++i) {
    worstCentre = std::max(worstCentre, (centres[i] - views.centres[i]).NormL2());
    EXPECT_LT(MaxDifference(rotations[i], views.rotations[i]), 1e-3) << i;
  }
  std::cout << "perspective recovery: largest centre error " << worstCentre << " mm\n";
  EXPECT_LT(worstCentre, 0.5);

  // OpenCV on the same corners, its board at z = 0.
  std::vector<std::vector<cv::Point3f>> object(10);
  std::vector<std::vector<cv::Point2f>> image(10);
  for (int i = 0; i < 10; ++i)
    for (unsigned k = 0; k < kNx * kNy; ++k) {
      object[i].emplace_back(kSize * (k % kNx), kSize * (k / kNx), 0.0f);
      image[i].emplace_back(views.corners[i][k][0], views.corners[i][k][1]);
    }
  cv::Mat Kcv, distortion = cv::Mat::zeros(4, 1, CV_64F);
  std::vector<cv::Mat> rvecs, tvecs;
  cv::calibrateCamera(object, image, cv::Size(640, 480), Kcv, distortion, rvecs, tvecs,
                      cv::CALIB_FIX_K3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(K[i][j], Kcv.at<double>(i, j), 1e-9);
  for (int i = 0; i < 10; ++i) {
    cv::Mat R;
    cv::Rodrigues(rvecs[i], R);
    const cv::Mat c = -R.t() * tvecs[i];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centres[i][k], c.at<double>(k), 1e-9) << i;
  }
}

// The distortion type decides which of OpenCV's coefficients the camera takes.
TEST(RigApproximation, DistortionTypeSelectsTheCoefficients) {
  std::mt19937 rng(2);
  ProjectionParametersPerspective truth = TrueCamera();
  const Views views = MakeViews(truth, 10, rng);
  struct Case {
    DistortionType type;
    bool tangential;
  } cases[] = {{DISTYPE_RADIAL, false}, {DISTYPE_DEF, true}, {DISTYPE_BROWN, true}};
  for (const Case& c : cases) {
    ProjectionParametersPerspective camera;
    camera.SetDistortionBrown(0.0, 0.0, 0.0, 0.0, 0.7);
    camera.SetDistortionType(c.type);
    std::vector<RMatrix> rotations;
    std::vector<Vector3> centres;
    RigApproximation::CalibratePerspectiveFromCheckerboards(views.corners, kNx, kNy, kSize, 640,
                                                            480, camera, rotations, centres, false);
    double k1, k2, p1, p2, r0;
    camera.GetDistortion(k1, k2, p1, p2, r0);
    EXPECT_EQ(camera.GetDistortionType(), c.type);
    EXPECT_NEAR(k1, -0.2, c.tangential ? 1e-3 : 0.05) << c.type;
    if (c.tangential) {
      EXPECT_NEAR(p1, 0.002, 1e-4) << c.type;
      EXPECT_NEAR(p2, -0.001, 1e-4) << c.type;
    } else {
      EXPECT_EQ(p1, 0.0);
      EXPECT_EQ(p2, 0.0);
    }
    EXPECT_EQ(r0, c.type == DISTYPE_BROWN ? 0.0 : 0.7) << c.type;
  }
}

// A distortion-free camera under 0.3 px of noise: the fit is OpenCV's with k3 held at 0 (the
// camera has no place for k3; a fit that frees it keeps coefficients of another fit), so the
// lens stays nearly free of distortion and the error is that fit's.
TEST(RigApproximation, PerspectiveCalibrationHoldsK3AtZero) {
  std::mt19937 rng(6);
  ProjectionParametersPerspective truth = TrueCamera();
  truth.SetDistortionDefault(0.0, 0.0, 0.0, 0.0);
  Views views = MakeViews(truth, 6, rng);
  std::normal_distribution<double> noise(0.0, 0.3);
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  for (CornerList& list : views.corners) {
    object.emplace_back();
    image.emplace_back();
    for (size_t k = 0; k < list.size(); ++k) {
      list[k][0] += noise(rng);
      list[k][1] += noise(rng);
      object.back().emplace_back(static_cast<float>(k % kNx * kSize),
                                 static_cast<float>(k / kNx * kSize), 0.0f);
      image.back().emplace_back(static_cast<float>(list[k][0]), static_cast<float>(list[k][1]));
    }
  }
  cv::Mat Kcv, d;
  std::vector<cv::Mat> rvecs, tvecs;
  const double rms = cv::calibrateCamera(object, image, cv::Size(640, 480), Kcv, d, rvecs, tvecs,
                                         cv::CALIB_FIX_K3);

  ProjectionParametersPerspective camera;
  camera.SetDistortionType(DISTYPE_DEF);
  std::vector<RMatrix> rotations;
  std::vector<Vector3> centres;
  const double error = RigApproximation::CalibratePerspectiveFromCheckerboards(
      views.corners, kNx, kNy, kSize, 640, 480, camera, rotations, centres, false);
  double k[5];
  camera.GetDistortion(k[0], k[1], k[2], k[3], k[4]);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(k[i], d.at<double>(i), 1e-6) << i;
  EXPECT_NEAR(camera.GetK()[0][0], Kcv.at<double>(0, 0), 1e-6);
  EXPECT_NEAR(camera.GetK()[1][2], Kcv.at<double>(1, 2), 1e-6);
  EXPECT_LT(std::fabs(k[0]), 0.05);
  EXPECT_LT(std::fabs(k[1]), 0.3);
  // The mean of the images' errors is close to OpenCV's error over all corners.
  EXPECT_NEAR(error, rms, 0.05 * rms);
  // The noise bends the lens a little; a free k3 would move the image corner by tens of pixels.
  HomgPoint2D corner(0.0, 0.0, 1.0);
  camera.Undistort(corner);
  EXPECT_LT(std::hypot(corner[0] / corner[2], corner[1] / corner[2]), 8.0);
}

// Known intrinsics: only the poses are estimated; the lists hold orientation and centre, and
// the camera keeps the pose of the last image.
TEST(RigApproximation, KnownIntrinsicsEstimateThePosesOnly) {
  std::mt19937 rng(3);
  ProjectionParametersPerspective truth = TrueCamera();
  const Views views = MakeViews(truth, 4, rng);
  ProjectionParametersPerspective camera = TrueCamera();
  std::vector<RMatrix> rotations(7);
  std::vector<Vector3> centres(2);
  const double error = RigApproximation::CalibratePerspectiveFromCheckerboards(
      views.corners, kNx, kNy, kSize, 100, 100, camera, rotations, centres, true);
  EXPECT_LT(error, 0.01);
  EXPECT_EQ(MaxDifference(camera.GetK(), truth.GetK()), 0.0);
  EXPECT_EQ(camera.GetImageWidth(), 640u);
  double k1, k2, p1, p2, r0;
  camera.GetDistortion(k1, k2, p1, p2, r0);
  EXPECT_EQ(k1, -0.2);
  EXPECT_EQ(p2, -0.001);
  ASSERT_EQ(rotations.size(), 4u);
  ASSERT_EQ(centres.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_LT((centres[i] - views.centres[i]).NormL2(), 0.05) << i;
    EXPECT_LT(MaxDifference(rotations[i], views.rotations[i]), 1e-4) << i;
  }
  EXPECT_LT(MaxDifference(camera.GetR(), rotations.back()), 1e-12);
  EXPECT_EQ((camera.GetC() - centres.back()).NormL2(), 0.0);
}

TEST(RigApproximation, ReprojectionErrorIsTheRootMeanSquareDistance) {
  ProjectionParametersPerspective camera = TrueCamera();
  camera.SetR(RMatrix());
  camera.SetC(Vector3(100, 60, -500));
  const std::vector<HomgPoint3D> board = CheckerboardPoints(kNx, kNy, kSize, 1.0);
  CornerList corners;
  for (const HomgPoint3D& X : board) {
    HomgPoint2D p = camera.Project(X, false);
    corners.emplace_back(p[0] + 3.0, p[1] - 4.0, 1.0);
  }
  EXPECT_NEAR(RigApproximation::ComputeReprojectionError(corners, board, camera), 5.0, 1e-9);

  // A corner that was not found counts like any other.
  const HomgPoint2D p0 = camera.Project(board[0], false);
  corners[0] = HomgPoint2D(-1.0, -1.0, 1.0);
  const double d0 = (p0[0] + 1) * (p0[0] + 1) + (p0[1] + 1) * (p0[1] + 1);
  EXPECT_NEAR(RigApproximation::ComputeReprojectionError(corners, board, camera),
              std::sqrt((53 * 25.0 + d0) / 54), 1e-9);

  corners.pop_back();
  testing::internal::CaptureStdout();
  EXPECT_EQ(RigApproximation::ComputeReprojectionError(corners, board, camera), DBL_MAX);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("fewer corners"), std::string::npos);
}

TEST(RigApproximation, RelativeTransformIsTheComponentwiseMedian) {
  // Camera A at the board origin; camera B displaced along x by the listed amounts.
  struct Case {
    std::vector<double> x;
    double median;
  } cases[] = {{{5, 1, 3}, 3}, {{4, 1, 3, 2}, 3}, {{7}, 7}};
  for (const Case& c : cases) {
    const size_t n = c.x.size();
    std::vector<RMatrix> RA(n), RB(n);
    std::vector<Vector3> cA(n, Vector3(0, 0, 0)), cB;
    for (double x : c.x) cB.emplace_back(x, 2.0, -1.0);
    RMatrix R;
    Vector3 t;
    ASSERT_EQ(RigApproximation::ComputeMeanRelativeTransform(RA, cA, RB, cB,
                                                             std::vector<bool>(n, true), R, t),
              0);
    EXPECT_NEAR(t[0], c.median, 1e-12);
    EXPECT_NEAR(t[1], 2.0, 1e-12);
    EXPECT_LT(MaxDifference(R, RMatrix()), 1e-12);
  }
}

TEST(RigApproximation, RelativeTransformOfRotatedRigs) {
  // Every shot sees the same rig, A and B at other board poses: the relative pose comes out
  // exactly; a shot unflagged, or missing from a list, does not count.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  RMatrixBase Rrel;
  Rrel.SetFromEulerAnglesXYZ(0.1, -0.3, 0.2);
  const Vector3 crel(100, -20, 5);
  std::vector<RMatrix> RA, RB;
  std::vector<Vector3> cA, cB;
  for (int k = 0; k < 5; ++k) {
    RMatrixBase R;
    double r[5];
    for (double& v : r) v = u(rng);
    R.SetFromEulerAnglesXYZ(r[0], r[1], r[2]);
    const Vector3 c(300 * r[3], 300 * r[4], -500);
    RA.emplace_back(R);
    cA.push_back(c);
    RB.emplace_back(R * Rrel);
    cB.push_back(c + R * crel);
  }
  // Shot 1 is wrong but unflagged; shot 4 of B has no centre.
  RB[1] = RMatrix();
  cB[1] = Vector3(1e4, 1e4, 1e4);
  cB.pop_back();
  RB[4] = RMatrix();
  RMatrix R;
  Vector3 t;
  ASSERT_EQ(RigApproximation::ComputeMeanRelativeTransform(RA, cA, RB, cB,
                                                           {true, false, true, true, true}, R, t),
            0);
  EXPECT_LT(MaxDifference(R, Rrel), 1e-9);
  EXPECT_LT((t - crel).NormL2(), 1e-9);
}

TEST(RigApproximation, MedianRotationIsAlwaysARotation) {
  // Half turns about x, y and z: the element medians form −I, a reflection; the result is the
  // nearest rotation instead.
  std::vector<RMatrix> RA(3), RB(3);
  const double diagonals[3][3] = {{1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) RB[k][i][i] = diagonals[k][i];
  const std::vector<Vector3> centres(3, Vector3(0, 0, 0));
  RMatrix R;
  Vector3 t;
  ASSERT_EQ(RigApproximation::ComputeMeanRelativeTransform(RA, centres, RB, centres,
                                                           std::vector<bool>(3, true), R, t),
            0);
  EXPECT_NEAR(R.GetDeterminant(), 1.0, 1e-12);
  EXPECT_LT(MaxDifference(R * R.Transpose(), RMatrix()), 1e-12);
}

TEST(RigApproximation, NoUsableShotLeavesTheResult) {
  const std::vector<RMatrix> R(2);
  const std::vector<Vector3> c(2, Vector3(1, 2, 3));
  RMatrixBase turned;
  turned.SetFromEulerAnglesXYZ(0.1, 0.2, 0.3);
  RMatrix rotation(turned);
  Vector3 t(7, 8, 9);
  testing::internal::CaptureStdout();
  EXPECT_EQ(RigApproximation::ComputeMeanRelativeTransform(R, c, R, c, {false, false}, rotation, t),
            -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("no usable shot"), std::string::npos);
  EXPECT_EQ(t[0], 7.0);
  EXPECT_EQ(MaxDifference(rotation, turned), 0.0);
}

// Sizes OpenCV refuses and corners of no board make it throw: the approximation fails with
// the failure value, reports OpenCV's reason and leaves the camera as it was.
TEST(RigApproximation, WhatOpenCVRefusesFailsAndKeepsTheCamera) {
  std::mt19937 rng(1);
  ProjectionParametersPerspective truth = TrueCamera();
  const Views views = MakeViews(truth, 4, rng);
  std::vector<CornerList> onePoint(4, CornerList(kNx * kNy, HomgPoint2D(7, 7, 1)));
  const struct {
    const char* what;
    const std::vector<CornerList>& corners;
    int width, height;
    const char* message;
  } cases[] = {
      {"size 0 0", views.corners, 0, 0, "OpenCV could not calibrate the camera from 4 images"},
      {"size 4000000000", views.corners, static_cast<int>(4000000000u),
       static_cast<int>(4000000000u), "OpenCV could not calibrate the camera from 4 images"},
      {"one point", onePoint, 640, 480, "OpenCV found no camera for the corners of 4 images"}};
  for (const auto& c : cases) {
    ProjectionParametersPerspective camera = TrueCamera();
    std::vector<RMatrix> rotations(1);
    std::vector<Vector3> centres(1, Vector3(1, 2, 3));
    testing::internal::CaptureStdout();
    const double error = RigApproximation::CalibratePerspectiveFromCheckerboards(
        c.corners, kNx, kNy, kSize, c.width, c.height, camera, rotations, centres, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, DBL_MAX) << c.what;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    EXPECT_EQ(MaxDifference(camera.GetK(), truth.GetK()), 0.0) << c.what;
    EXPECT_EQ(camera.GetImageWidth(), 640u);
    EXPECT_EQ(centres.size(), 1u);
  }
}

TEST(RigApproximation, FourCornersExpandToTheGrid) {
  // The corners of a board seen in perspective: the four clicked ones reappear at indices
  // 0, 8, 53 and 45, every other one where the board's homography puts it.
  ProjectionParametersPerspective camera = TrueCamera();
  camera.SetDistortionDefault(0, 0, 0, 0);
  camera.SetR(LookAt(Vector3(-100, 300, -400), Vector3(120, 75, 1), 0.2));
  camera.SetC(Vector3(-100, 300, -400));
  const std::vector<HomgPoint3D> board = CheckerboardPoints(kNx, kNy, kSize, 1.0);
  CornerList truth;
  for (const HomgPoint3D& X : board) truth.push_back(camera.Project(X, false));
  CornerList corners(3, HomgPoint2D(5, 5, 1));
  RigApproximation::InterpolateCorners(truth[0], truth[8], truth[53], truth[45], kNx, kNy, corners);
  ASSERT_EQ(corners.size(), 54u);
  for (size_t k : {0, 8, 53, 45})
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(corners[k][i], truth[k][i], 1e-9) << k;
  for (size_t k = 0; k < 54; ++k) {
    EXPECT_NEAR(corners[k][0], truth[k][0], 1e-6) << k;
    EXPECT_NEAR(corners[k][1], truth[k][1], 1e-6) << k;
    EXPECT_EQ(corners[k][2], 1.0);
  }
}

}  // namespace
}  // namespace KOV

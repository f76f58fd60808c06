/*
 * Checks how DepthCalibration hands back what it estimates: the depth, intensity and
 * depth-intensity blocks of each image, poses composed with the rig pose, and whole Projection
 * objects whose camera kind must match the image's flags. The fixture adds intrinsics, poses and
 * model blocks first and the images last, so images 0, 1 and 2 refer to blocks that already exist.
 * Tests that switch the static stage flags switch them back at their end, because those flags are
 * shared by every instance in the process. Two free tests check that a fisheye estimate keeps its
 * starting field of view, and how the intensity and depth models change whole images.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"

using namespace TARV;

namespace KOV {
namespace {

// A time-of-flight frame (depth image 0, intensity image 1) of one estimated 176x144 camera in
// a rig, and a colour image 2 of a 640x480 camera.
class ReadoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The spline model makes the depth block read out as knots, which gives the twelve values that
    // SplineDepthCameraGetsTwelveValues expects.
    dc.SetDepthErrorModel(DEPTH_MODEL_SPLINE);
    dc.AddIntrinsics(test::Rig(test::PerspectiveCamera(176, 144, 200.0)));
    dc.AddIntrinsics(test::Rig(test::PerspectiveCamera(640, 480, 800.0)));
    dc.AddPose(test::RotationX(0.1), Vector3(10, 20, -1000));
    dc.AddPose(RMatrix(), Vector3(50, 0, 0));
    std::vector<double> depth;
    // Ten knots, from 750 to 7500 in steps of 750. The readout adds 0 in front and 8000 at the
    // end, twelve values in all.
    for (int k = 1; k <= 10; ++k) depth.push_back(k * 750.0);
    depthBlock = dc.AddDepthParameters(depth);
    dc.AddIntensityParameters({10.0, 0.5});
    dc.AddDepthIntensityParameters({0.5, 0.1, 0.01});
    // Image 0 is the depth image and the only one given the depth block. Image 1 is the intensity
    // image of the same frame, and image 2 is the colour image.
    dc.AddRigImage("d.pmd", CornerList(), true, false, true, 0, 1, 0, depthBlock, 0);
    dc.AddRigImage("i.pmd", CornerList(), false, false, true, 0, 1, 0, 0, -1);
    dc.AddImage("c.png", CornerList(), false, false, false, 1, 0, -1, -1);
  }
  DepthCalibration dc;
  int depthBlock = -1;
};

TEST_F(ReadoutTest, SplineDepthCameraGetsTwelveValues) {
  std::vector<double> params;
  EXPECT_EQ(dc.GetDepthParams_(0, params), 0);
  ASSERT_EQ(params.size(), 12u);
  EXPECT_EQ(params.front(), 0.0);
  EXPECT_EQ(params[1], 750.0);
  EXPECT_EQ(params.back(), 8000.0);
  // The intensity image has no depth block, so its readout succeeds but is empty.
  EXPECT_EQ(dc.GetDepthParams_(1, params), 0);
  EXPECT_TRUE(params.empty());

  Projection out;
  ASSERT_EQ(dc.GetProjection(0, out), 0);
  ASSERT_EQ(out.GetNumCameras(), 1u);
  auto* camera = dynamic_cast<ProjectionParametersPerspectiveDepth*>(out.GetParameters(0));
  ASSERT_NE(camera, nullptr);
  camera->GetDepthCalibrationParameters(params);
  EXPECT_EQ(params.size(), 12u);
  EXPECT_EQ(camera->GetImageWidth(), 176u);
  unsigned uw = 0, uh = 0;
  camera->GetUndistortedImageSize(uw, uh);
  // The undistorted size is 1.5 times the image size: 176 x 1.5 = 264 and 144 x 1.5 = 216.
  EXPECT_EQ(uw, 264u);
  EXPECT_EQ(uh, 216u);
}

TEST_F(ReadoutTest, PoseIsComposedWithTheRigPose) {
  RMatrix R;
  Vector3 c;
  ASSERT_EQ(dc.GetPose(0, R, c), 0);
  const RMatrix rig = test::RotationX(0.1);
  // RotationX leaves the x axis in place, so the rig offset (50, 0, 0) adds unchanged and the
  // expected centre is (60, 20, -1000).
  const Vector3 expected = Vector3(10, 20, -1000) + rig * Vector3(50, 0, 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], expected[k], 1e-9);
  EXPECT_NEAR(R[2][1], rig[2][1], 1e-12);
  // Only three images exist, so index 3 is refused.
  EXPECT_EQ(dc.GetPose(3, R, c), -1);

  Projection out;
  ASSERT_EQ(dc.GetProjection(2, out), 0);
  unsigned uw = 0, uh = 0;
  dynamic_cast<ProjectionParametersPerspective*>(out.GetParameters(0))
      ->GetUndistortedImageSize(uw, uh);
  // The colour camera's undistorted size is again 1.5 times its own: 960 x 720 for 640 x 480.
  EXPECT_EQ(uw, 960u);
  EXPECT_EQ(uh, 720u);
  const Vector3 centre = out.GetC(0);
  EXPECT_NEAR(centre[2], -1000.0, 1e-9);
  // A camera handed in is brought up to date in place and stays the only one.
  dc.poses[0][2] = -900.0;
  ASSERT_EQ(dc.GetProjection(2, out), 0);
  EXPECT_EQ(out.GetNumCameras(), 1u);
  EXPECT_NEAR(out.GetC(0)[2], -900.0, 1e-9);
}

TEST_F(ReadoutTest, ModelBlocksByImageKind) {
  std::vector<double> v;
  // The depth image has no intensity block, so the call returns -1. The intensity image reads the
  // block added in SetUp.
  EXPECT_EQ(dc.GetIntensityParams_(0, v), -1);
  EXPECT_EQ(dc.GetIntensityParams_(1, v), 0);
  EXPECT_EQ(v, std::vector<double>({10.0, 0.5}));
  EXPECT_EQ(dc.GetDepthIntensityCalibParams_(0, v), 0);
  EXPECT_EQ(v.size(), 3u);
  testing::internal::CaptureStdout();
  // Only image 0 carries the depth-intensity block. Asking for image 1 prints a message and leaves
  // v empty.
  EXPECT_EQ(dc.GetDepthIntensityCalibParams_(1, v), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "GetDepthIntensityCalibParams_: ImageID:1 out of bounds"),
            std::string::npos);
  EXPECT_TRUE(v.empty());
}

TEST_F(ReadoutTest, IntensityCalibrationReachesTheCameraInTheIntensityStage) {
  // With both static flags set, the block added in SetUp reaches the depth camera. The flags are
  // reset at the end for the other tests.
  DepthCalibration::intensityCalibrationOn = true;
  DepthCalibration::intensityStageReached = true;
  Projection out;
  ASSERT_EQ(dc.GetProjection(0, out), 0);
  auto* camera = dynamic_cast<ProjectionParametersPerspectiveDepth*>(out.GetParameters(0));
  EXPECT_EQ(camera->GetIntensityCalibrationParameters(), std::vector<double>({0.5, 0.1, 0.01}));
  DepthCalibration::intensityCalibrationOn = false;
  DepthCalibration::intensityStageReached = false;
}

TEST_F(ReadoutTest, OwnDepthCameraKeepsItsCalibrationUntilTheDepthStage) {
  // A linear-model camera is handed in with the image. Its two values stand until
  // depthStageReached is set, and after that the shared spline block of twelve replaces them.
  ProjectionParametersPerspectiveDepth own(DEPTH_MODEL_LINEAR);
  own.SetImageSize(176, 144);
  own.SetDepthCalibrationParameters({5.0, 0.01}, 0.0f, 7500.0f);
  const int image = dc.AddImageWithProjection("o.pmd", CornerList(), true, false, true,
                                              test::Rig(own), 0, depthBlock, -1);
  std::vector<double> params;
  Projection out;
  ASSERT_EQ(dc.GetProjection(image, out), 0);
  dynamic_cast<ProjectionParametersPerspectiveDepth*>(out.GetParameters(0))
      ->GetDepthCalibrationParameters(params);
  EXPECT_EQ(params, std::vector<double>({5.0, 0.01}));
  DepthCalibration::depthStageReached = true;
  ASSERT_EQ(dc.GetProjection(image, out), 0);
  dynamic_cast<ProjectionParametersPerspectiveDepth*>(out.GetParameters(0))
      ->GetDepthCalibrationParameters(params);
  EXPECT_EQ(params.size(), 12u);
  DepthCalibration::depthStageReached = false;
}

TEST_F(ReadoutTest, WrongCameraKindIsRefused) {
  // A depth image flagged spherical asks for a spherical camera, which the rig's perspective depth
  // camera is not.
  dc.imageIsSpherical[0] = true;  // a depth image flagged spherical
  Projection out;
  testing::internal::CaptureStdout();
  EXPECT_EQ(dc.GetProjection(0, out), -1);
  EXPECT_NE(
      testing::internal::GetCapturedStdout().find("Wrong parameter type, spherical required!"),
      std::string::npos);
  // A plain perspective camera handed in for the depth image is refused as well, because the depth
  // image needs the depth kind.
  Projection perspective = test::Rig(test::PerspectiveCamera(176, 144, 200.0));
  dc.imageIsSpherical[0] = false;
  testing::internal::CaptureStdout();
  EXPECT_EQ(dc.GetProjection(0, perspective), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Wrong parameter type, perspective depth required!"),
            std::string::npos);
}

// A fisheye's estimate sees as far as the camera it started from: a lens of 190 degrees keeps
// the rays beyond a right angle, and one of 150 degrees sees no farther than its lens.
TEST(Readout, FisheyeKeepsItsFieldOfView) {
  // Half-angles of 75, 90 and 95 degrees: below, at and beyond a right angle.
  for (const double degrees : {75.0, 90.0, 95.0}) {
    SCOPED_TRACE(degrees);
    ProjectionParametersSpherical fisheye;
    fisheye.SetImageSize(640, 480);
    fisheye.SetPrincipalPoint(321.6, 238.3);
    double maxAngle = degrees * M_PI / 180.0;
    ASSERT_EQ(fisheye.SetAngleCalibPoly(maxAngle, {-230, 0, 3e-3, -1e-6}, true), 0);
    DepthCalibration dc;
    ASSERT_EQ(dc.AddIntrinsics(test::Rig(fisheye)), 0);
    dc.AddPose(RMatrix(), Vector3(0, 0, -500));
    dc.AddImage("f.png", CornerList(), false, true, false, 0, 0, -1, -1);
    Projection out;
    ASSERT_EQ(dc.GetProjection(0, out), 0);
    const auto* estimate = dynamic_cast<ProjectionParametersSpherical*>(out.GetParameters(0));
    ASSERT_NE(estimate, nullptr);
    EXPECT_DOUBLE_EQ(estimate->GetMaxCamAngle(), maxAngle);
    EXPECT_DOUBLE_EQ(estimate->GetRadius(), fisheye.GetRadius());
    // Rays just inside and just outside the maximum angle. The estimate must agree with the
    // fisheye on which of them project.
    for (const double off : {-0.01, 0.01}) {
      const double theta = maxAngle + off;
      const Vector3 ray(std::sin(theta), 0.0, std::cos(theta));
      const HomgPoint2D expected = fisheye.ProjectLocal(ray, false);
      const HomgPoint2D found = estimate->ProjectLocal(ray, false);
      // A zero third component marks a ray that does not project. The x coordinate is compared
      // only where it is non-zero.
      EXPECT_EQ(found[2], expected[2]) << off;
      if (expected[2] != 0.0) {
        EXPECT_NEAR(found[0], expected[0], 1e-9);
      }
    }
  }
}

TEST(Readout, IntensityAndDepthModelsOnWholeImages) {
  Image<float> image(2, 1, 1);
  image.GetImageData()[0] = 100.0f;
  image.GetImageData()[1] = 0.0f;
  // With offset 0 and gain 0 a grey value stays as it is.
  DepthCalibration::ApplyIntensityParams_({0.0, 0.0}, image);
  EXPECT_EQ(image.GetImageData()[0], 100.0f);
  DepthCalibration::ApplyIntensityParams_({10.0, 0.5}, image);
  // The model gives offset plus (1 + gain) times the value: 10 + 1.5 x 100 = 160, and 10 + 1.5 x 0
  // = 10.
  EXPECT_EQ(image.GetImageData()[0], 160.0f);
  EXPECT_EQ(image.GetImageData()[1], 10.0f);
  // A block of three values leaves the image unchanged: 160 stays 160 rather than becoming 10 +
  // 1.5 x 160 = 250.
  DepthCalibration::ApplyIntensityParams_({10.0, 0.5, 1.0}, image);
  EXPECT_EQ(image.GetImageData()[0], 160.0f);

  DepthCalibration dc;
  dc.SetDepthErrorModel(DEPTH_MODEL_LINEAR);
  Image<float> depth(2, 1, 1);
  depth.FillROIWithValue(1000.0f);
  Image<unsigned char> valid(2, 1, 1);
  valid.FillROIWithValue(0);
  valid.GetImageData()[1] = 1;
  // Only the pixel marked valid is corrected, to 10 + 1.01 x 1000 = 1020. The other pixel keeps
  // 1000.
  dc.ApplyDepthModel_({10.0, 0.01}, depth, valid);
  EXPECT_EQ(depth.GetImageData()[0], 1000.0f);
  EXPECT_NEAR(depth.GetImageData()[1], 1020.0f, 1e-3);
}

}  // namespace
}  // namespace KOV

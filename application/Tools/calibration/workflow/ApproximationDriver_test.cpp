/*
 * Tests ApproximationDriver on synthetic scenes. A fixture gives one CCD and one time-of-flight
 * perspective camera four shots, the third without valid corners; further tests feed corners that
 * are cut short or shaken so that no lens of the model fits. Recorder keeps every listener call,
 * so the tests can check the sequence of progress values and the image-circle requests.
 */
#include "Tools/calibration/workflow/ApproximationDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <random>

#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/approximation/CalibrationTestScenes.h"
#include "Tools/calibration/workflow/WorkflowTestSupport.h"

namespace KOV {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace testscenes;

// Listener that only records its calls, in order.
class Recorder : public ApproximationListener {
 public:
  void Progress(int percent) override { progress.push_back(percent); }
  void MeasureImageCircle(const std::string& firstImage) override { asked.push_back(firstImage); }
  std::vector<int> progress;
  std::vector<std::string> asked;
};

// Focal length as K[0][0] of camera 0, which must be perspective.
double Focal(const TARV::Projection& rig) {
  return dynamic_cast<const TARV::ProjectionParametersPerspective*>(rig.GetParameters(0))
      ->GetK()[0][0];
}

// A CCD camera of focal length 800 and a ToF camera of focal length 300, known and fixed, see
// the board in four shots; shot 2 has no corners. The CCD camera starts at focal length 600.
class Approximation : public ::testing::Test {
 protected:
  // The CCD truth has focal length 800 and the time-of-flight truth 300. Only the time-of-flight
  // intrinsics are fixed, so only the CCD camera is estimated.
  void SetUp() override {
    static_assert(test::kAcross == kNx && test::kDown == kNy && test::kSquare == kSize);
    test::SmallRig(state, 1, 1, 4);
    state.pmdFixedIntrinsics = {true};
    const TARV::Vector3 middle(120.0, 75.0, 0.0);
    const TARV::Vector3 offsets[] = {
        {-150, -80, -700}, {160, -60, -650}, {0, 0, -800}, {-90, 120, -600}};
    for (int kind = 0; kind < 2; ++kind) {
      TARV::Projection truth = test::PerspectiveRig(kind == 0 ? 800.0 : 300.0, "truth");
      for (int s = 0; s < 4; ++s) {
        const TARV::Vector3 c = middle + offsets[s];
        Views views;
        ASSERT_TRUE(AddView(*truth.GetParameters(0), LookAt(c, middle, 0.1 * s), c, 0.0, views));
        (kind == 0 ? state.ccdCornerLists : state.pmdCornerLists)[0][s] = views.corners[0];
        // The true centres are what the board translations are compared with.
        centres[kind].push_back(c);
      }
      (kind == 0 ? state.ccdImageSizes : state.pmdImageSizes)[0][0] = ImageSize(640, 480);
    }
    // Shot 2 keeps its corners in the lists but is marked invalid for both cameras.
    for (auto* valid : {&state.ccdCornersValid, &state.pmdCornersValid}) (*valid)[0][2] = false;
    // A stale translation, to show that an invalid shot is reset to the origin.
    state.ccdBoardTranslations[0][2] = TARV::Vector3(1, 2, 3);
  }
  CalibrationState state;
  std::vector<TARV::Vector3> centres[2];
  Recorder recorder;
};

TEST_F(Approximation, EveryCameraGetsItsIntrinsicsAndTheBoardPoseOfEveryShotWithCorners) {
  const CameraErrors errors = ApproximationDriver(state).Approximate(recorder);
  ASSERT_EQ(errors.ccd.size(), 1u);
  ASSERT_EQ(errors.pmd.size(), 1u);
  EXPECT_LT(errors.ccd[0], 0.01);
  EXPECT_LT(errors.pmd[0], 0.01);
  EXPECT_NEAR(Focal(state.ccdCameras[0]), 800.0, 1.0);
  EXPECT_DOUBLE_EQ(Focal(state.pmdCameras[0]), 300.0);  // fixed
  for (const int s : {0, 1, 3}) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(state.ccdBoardTranslations[0][s][i], centres[0][s][i], 1.0) << s;
      EXPECT_NEAR(state.pmdBoardTranslations[0][s][i], centres[1][s][i], 1.0) << s;
    }
  }
  EXPECT_EQ(state.ccdBoardTranslations[0][2].NormL2(), 0.0);  // no corners: the origin
  // Two cameras give step 49.5, so the listener hears 0, lround(49.5) = 50, int(99.0) = 99 and
  // then 100.
  EXPECT_THAT(recorder.progress, ElementsAre(0, 50, 99, 100));
  EXPECT_TRUE(recorder.asked.empty());  // no fisheye
  EXPECT_FALSE(ApproximationFailed(errors));
  EXPECT_THAT(ApproximationReport(errors), HasSubstr("\nApproximation of cameras done, press"));
}

TEST_F(Approximation, ACameraWhoseCornersHoldNoBoardFailsAndIsNamed) {
  // Ten corners per image are too few to form the board, so the fit cannot succeed.
  for (CornerList& corners : state.ccdCornerLists[0]) corners.resize(10);
  const CameraErrors errors = ApproximationDriver(state).Approximate(recorder);
  EXPECT_EQ(errors.ccd[0], DBL_MAX);
  EXPECT_TRUE(ApproximationFailed(errors));
  const std::string report = ApproximationReport(errors);
  EXPECT_THAT(report,
              HasSubstr("Mean reprojection error CCD camera:0 : - (approximation failed)\n"));
  EXPECT_THAT(report, HasSubstr("\nThe approximation failed for the cameras marked above: their "
                                "corners hold no board that fits their images, or their lens "
                                "model does not fit them within 10 pixels. Check their corners "
                                "and lens models, then approximate again.\n"));
}

// Corners that a perspective camera cannot produce (every image's corners shaken by 30 pixels)
// still give a camera, far off: above the bound it counts as failed, as OpenCV's failures do.
TEST_F(Approximation, ACameraFarFromItsCornersFailsAboveTheBound) {
  for (CornerList& corners : state.ccdCornerLists[0]) {
    for (std::size_t i = 0; i < corners.size(); ++i) {
      // Alternating ±30 in x and +30 or -15 in y; no single perspective camera explains offsets
      // like these.
      corners[i][0] += (i % 2 == 0 ? 30.0 : -30.0);
      corners[i][1] += (i % 3 == 0 ? 30.0 : -15.0);
    }
  }
  const CameraErrors errors = ApproximationDriver(state).Approximate(recorder);
  EXPECT_EQ(errors.ccd[0], DBL_MAX);
  EXPECT_LT(errors.pmd[0], 0.01);
  EXPECT_THAT(ApproximationReport(errors),
              HasSubstr("Mean reprojection error CCD camera:0 : - (approximation failed)\n"));
}

// A fisheye camera whose corners no lens of the model gives (every corner shaken by 30 pixels)
// is fitted far off: it fails above the bound as well, instead of reading as done.
TEST(FisheyeApproximation, ACameraFarFromItsCornersFailsAboveTheBound) {
  CalibrationState state;
  test::SmallRig(state, 1, 0, 8);
  TARV::ProjectionParametersSpherical lens;
  lens.SetImageSize(1280, 960);
  lens.SetPrincipalPoint(640.0, 480.0);
  double maxAngle = 1.5;
  ASSERT_EQ(lens.SetAngleCalibPoly(maxAngle, {0.0, 340.0, 0.0, -22.0}, false), 0);
  std::mt19937 rng(7);
  const Views views = FisheyeViews(lens, 8, 0.6, rng);
  for (int s = 0; s < 8; ++s) {
    CornerList& corners = state.ccdCornerLists[0][s];
    corners = views.corners[s];
    // Only x is shaken, alternating ±30 pixels.
    for (std::size_t i = 0; i < corners.size(); ++i) corners[i][0] += i % 2 == 0 ? 30.0 : -30.0;
  }
  state.ccdImageSizes[0][0] = ImageSize(1280, 960);
  state.ccdSpherical = {true};
  state.ccdCameras[0] = TARV::Projection();
  state.ccdCameras[0].AddSphericalCamera(TARV::Pose(), 1280, 960, 640, 480, 480, 1.0);
  // SetImageCircle is called on the class, not on an instance, so its value is set here before the
  // run.
  RigApproximation::SetImageCircle(0.0f, 0.0f, 0.0f);
  Recorder recorder;
  // Keeps the failing fit's diagnostic output out of the test log.
  testing::internal::CaptureStdout();
  const CameraErrors errors = ApproximationDriver(state).Approximate(recorder);
  testing::internal::GetCapturedStdout();
  // The intrinsics are free, so the driver asks for the image circle exactly once, with the
  // camera's first image.
  EXPECT_THAT(recorder.asked, ElementsAre("ccd0-0.png"));
  EXPECT_EQ(errors.ccd[0], DBL_MAX);
  EXPECT_THAT(ApproximationReport(errors),
              HasSubstr("Mean reprojection error CCD camera:0 : - (approximation failed)\n"));
}

}  // namespace
}  // namespace KOV

#include "Tools/calibration/workflow/EstimatorFeed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/workflow/WorkflowTestSupport.h"

namespace KOV {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

void ExpectCentre(const TARV::Vector3& actual, const TARV::Vector3& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

class Feed : public ::testing::Test {
 protected:
  CalibrationState state;
  DepthCalibration estimator;
  EstimatorFeed feed{state, estimator};
  std::string error;
};

TEST_F(Feed, WithoutCamerasNothingIsFed) {
  test::SmallRig(state, 0, 0, 0);
  EXPECT_EQ(feed.Feed(error), EstimatorFeed::kNoCameras);
  EXPECT_FALSE(state.estimatorPrepared);
  EXPECT_EQ(estimator.GetImageCount(), 0u);
}

// A fisheye camera known only by its angle table cannot be estimated: the feed stops before
// anything reaches the estimator, and saying why; with its intrinsics fixed it is fed.
TEST_F(Feed, AFisheyeCameraWithoutPolynomialStopsTheFeedUnlessItIsFixed) {
  test::SmallRig(state, 2, 0, 1);
  state.ccdSpherical = {false, true};
  state.ccdCameras[1] = TARV::Projection();
  state.ccdCameras[1].AddSphericalCamera(TARV::Pose(), 640, 480, 320, 240, 290, 1.0);
  EXPECT_EQ(feed.Feed(error), EstimatorFeed::kNotEstimable);
  EXPECT_THAT(error, HasSubstr("has no angle calibration polynomial"));
  EXPECT_THAT(error, EndsWith("\nThe calibration does not start."));
  EXPECT_FALSE(state.estimatorPrepared);
  EXPECT_TRUE(estimator.intrinsics.empty());
  EXPECT_EQ(estimator.GetImageCount(), 0u);

  state.ccdFixedIntrinsics[1] = true;
  EXPECT_EQ(feed.Feed(error), EstimatorFeed::kFed);
  EXPECT_EQ(estimator.GetImageCount(), 2u);
  EXPECT_EQ(feed.Feed(error), EstimatorFeed::kFedBefore);
  EXPECT_EQ(estimator.GetImageCount(), 2u);
}

// Board centres of camera A at (10 s, 0, -200) in shot s; every other camera sees the board
// from its own offset, so that its relative pose is that offset.
TEST_F(Feed, EveryRelativePoseComesFromTheShotsBothCamerasTook) {
  const struct {
    const char* name;
    int ccd, pmd;
  } rigs[] = {{"CCD first", 2, 2}, {"ToF only", 0, 4}};
  for (const auto& rig : rigs) {
    SCOPED_TRACE(rig.name);
    state = CalibrationState();
    test::SmallRig(state, rig.ccd, rig.pmd, 3);
    const TARV::Vector3 offsets[] = {{50, 0, 0}, {0, 30, 0}, {0, 0, 70}};
    for (int g = 0; g < rig.ccd + rig.pmd; ++g) {
      const bool ccd = g < rig.ccd;
      auto& centres = (ccd ? state.ccdBoardTranslations : state.pmdBoardTranslations);
      const int camera = ccd ? g : g - rig.ccd;
      for (int s = 0; s < 3; ++s) {
        centres[camera][s] = TARV::Vector3(10.0 * s, 0.0, -200.0);
        if (g > 0) centres[camera][s] = centres[camera][s] + offsets[g - 1];
      }
    }
    // The second camera's first shot is off and unusable; the last camera has no usable shot.
    auto& second = rig.ccd > 1 ? state.ccdBoardTranslations[1] : state.pmdBoardTranslations[1];
    (rig.ccd > 1 ? state.ccdCornersValid[1] : state.pmdCornersValid[1])[0] = false;
    second[0] = TARV::Vector3(999, 999, 999);
    state.pmdCornersValid.back().assign(3, false);

    feed.ComputeRelativePoses();
    ASSERT_EQ(state.relativeTranslations.size(), 3u);
    ExpectCentre(state.relativeTranslations[0], offsets[0]);
    ExpectCentre(state.relativeTranslations[1], offsets[1]);
    ExpectCentre(state.relativeTranslations[2], TARV::Vector3(0, 0, 0));
  }
}

// CCD camera 1 did not take shot 0 usably: the cameras are read at shot 1, the first that
// every camera took, and an image that was not fed keeps its board pose.
TEST_F(Feed, TheEstimateIsReadBackAtTheFirstShotEveryCameraTook) {
  test::SmallRig(state, 2, 0, 2);
  state.ccdCornersValid[1][0] = false;
  state.ccdBoardTranslations[1][0] = TARV::Vector3(1, 2, 3);
  for (int s = 0; s < 2; ++s) state.ccdBoardTranslations[0][s] = TARV::Vector3(0, 0, -300 - s);
  ASSERT_EQ(feed.Feed(error), EstimatorFeed::kFed);
  EXPECT_EQ(state.imageIndices[1][0], -1);
  estimator.intrinsics[1][0] = 777.0;
  estimator.poses[0][2] = -500.0;  // the rig pose of shot 0

  DepthCalibration::newResult = false;
  EXPECT_FALSE(feed.TakeEstimate(false));
  auto focal = [this](int camera) {
    return dynamic_cast<TARV::ProjectionParametersPerspective*>(
               state.ccdCameras[camera].GetParameters(0))
        ->GetK()[0][0];
  };
  EXPECT_DOUBLE_EQ(focal(1), 601.0);

  EXPECT_TRUE(feed.TakeEstimate(true));
  EXPECT_DOUBLE_EQ(focal(1), 777.0);
  EXPECT_DOUBLE_EQ(focal(0), 600.0);
  EXPECT_NEAR(state.ccdBoardTranslations[0][0][2], -500.0, 1e-9);
  EXPECT_NEAR(state.ccdBoardTranslations[0][1][2], -301.0, 1e-9);
  ExpectCentre(state.ccdBoardTranslations[1][0], TARV::Vector3(1, 2, 3));
}

}  // namespace
}  // namespace KOV

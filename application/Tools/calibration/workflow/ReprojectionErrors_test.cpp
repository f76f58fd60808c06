#include "Tools/calibration/workflow/ReprojectionErrors.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "Tools/calibration/workflow/WorkflowTestSupport.h"

namespace KOV {
namespace {

// Two CCD cameras and a ToF camera over two shots: CCD camera 0 sees every corner 3 px right and
// 4 px down of the board's projection, CCD camera 1 exactly but 1 px to the right in its second
// shot; the ToF camera has no usable shot.
class KnownErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SmallRig(state, 2, 1, 2);
    for (int c = 0; c < 2; ++c) {
      TARV::ProjectionParametersBase* model = state.ccdCameras[c].GetParameters(0);
      for (int s = 0; s < 2; ++s) {
        state.ccdBoardTranslations[c][s] = TARV::Vector3(15.0 + 5 * s, 10.0, -200.0 - 50 * c);
        model->SetC(state.ccdBoardTranslations[c][s]);
        model->SetR(state.ccdBoardRotations[c][s]);
        const bool off = c == 0 || s == 1;
        state.ccdCornerLists[c][s] =
            test::BoardCorners(*model, off ? (c == 0 ? 3.0 : 1.0) : 0.0, c == 0 ? 4.0 : 0.0);
      }
      // The models stand elsewhere: the errors are taken at the board poses.
      model->SetC(TARV::Vector3(0.0, 0.0, -1000.0));
    }
    state.pmdCornersValid[0].assign(2, false);
  }
  CalibrationState state;
};

TEST_F(KnownErrors, EveryCameraHasItsMeanAndItsRms) {
  const CameraErrors mean = MeanReprojectionErrors(state);
  ASSERT_EQ(mean.ccd.size(), 2u);
  EXPECT_NEAR(mean.ccd[0], 5.0, 1e-9);
  EXPECT_NEAR(mean.ccd[1], 0.5, 1e-9);
  ASSERT_EQ(mean.pmd.size(), 1u);
  EXPECT_TRUE(std::isnan(mean.pmd[0]));

  const CameraErrors rms = ReprojectionRms(state);
  EXPECT_NEAR(rms.ccd[0], 5.0, 1e-9);
  EXPECT_NEAR(rms.ccd[1], std::sqrt(0.5), 1e-9);
  EXPECT_TRUE(std::isnan(rms.pmd[0]));
}

TEST_F(KnownErrors, AnInvalidImageIsLeftOutAndTheModelStaysAtTheLastUsableShot) {
  state.ccdCornersValid[1][1] = false;
  EXPECT_EQ(ImageReprojectionErrors(state, CameraKind::CCD, 1).size(), 1u);
  EXPECT_NEAR(MeanReprojectionErrors(state).ccd[1], 0.0, 1e-9);
  const TARV::Vector3 centre = state.ccdCameras[1].GetParameters(0)->GetC();
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(centre[i], state.ccdBoardTranslations[1][0][i]);
}

TEST(ReprojectionErrorLines, OneLinePerCameraAndWhyACameraHasNone) {
  EXPECT_EQ(ReprojectionErrorLines({5.0, DBL_MAX}, {std::nan(""), 0.25}),
            "Mean reprojection error CCD camera:0 : 5 pixel\n"
            "Mean reprojection error CCD camera:1 : - (approximation failed)\n"
            "\n"
            "Mean reprojection error ToF camera:0 : - (no usable image)\n"
            "Mean reprojection error ToF camera:1 : 0.25 pixel\n");
}

}  // namespace
}  // namespace KOV

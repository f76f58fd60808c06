/*
 * Unit tests of the parameter model: the global index and its increments, step sizes, block sizes
 * set by the models, intrinsics taken from perspective and fisheye cameras, the index lists of
 * plain, rig and own-projection images, and the folding of rotation increments. The fixture has
 * two 640 x 480 cameras with 6-value blocks and four poses, so intrinsics take global indices 0 to
 * 11 and poses 12 to 35. Error paths are checked through the messages KOV_ERR writes to standard
 * output.
 */
#include <gtest/gtest.h>
#include "Geometry/ProjectionParametersSpherical.h"

#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"

using namespace TARV;

namespace KOV {
namespace {

// Two 640x480 cameras, four poses and one image of camera 0 on pose 0.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Projection rig = test::Rig(test::PerspectiveCamera(640, 480, 800.0));
    for (int c = 0; c < 2; ++c) dc.AddIntrinsics(rig);
    for (int p = 0; p < 4; ++p) dc.AddPose(RMatrix(), Vector3(p, 0, -1000));
    dc.AddImage("a.png", CornerList(), false, false, false, 0, 0, 0, -1);
  }
  DepthCalibration dc;
};

TEST_F(ModelTest, GlobalIndexReachesEveryBlockValue) {
  // 12 intrinsic values plus 24 pose values.
  EXPECT_EQ(dc.GetParameterCount_(), 2u * 6 + 4 * 6);
  dc.IncrementParameter_(34, 0.5);  // pose block 3, value 4: 12 + 18 + 4
  EXPECT_DOUBLE_EQ(dc.poses[3][4], 0.5);
  dc.IncrementParameter_(7, 2.0);  // camera 1, fy
  EXPECT_DOUBLE_EQ(dc.intrinsics[1][1], 802.0);
  // Ten values match the fresh object's depth count, so depth takes 36 to 45, intensity 46 and 47,
  // and depth-intensity starts at 48; each kind added later shifts the kinds after it.
  const int depth = dc.AddDepthParameters(std::vector<double>(10, 1.0));
  const int intensity = dc.AddIntensityParameters({0.0, 0.0});
  dc.AddDepthIntensityParameters({0.0, 0.0, 0.0});
  dc.IncrementParameter_(36 + 10 + 2 + 1, 3.0);  // first depth-intensity block, value 1
  EXPECT_DOUBLE_EQ(dc.depthIntensityParams[0][1], 3.0);
  dc.IncrementParameter_(36 + 10 + 1, 0.25);  // intensity gain
  EXPECT_DOUBLE_EQ(dc.intensityParams[intensity][1], 0.25);
  // The last depth value: 1.0 stored plus 1.0.
  dc.IncrementParameter_(36 + 9, 1.0);
  EXPECT_DOUBLE_EQ(dc.depthParams[depth][9], 2.0);
}

// The total is the first index past the end: Locate_ fails, the message is logged and no pose
// changes.
TEST_F(ModelTest, IndexAtTheTotalIsReportedAndIgnored) {
  const auto before = dc.poses;
  testing::internal::CaptureStdout();
  dc.IncrementParameter_(dc.GetParameterCount_(), 1.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("IncrementParameter: ParameterID out of bounds!"), std::string::npos);
  EXPECT_EQ(dc.poses, before);
}

// Indices 0 and 2 step by 640 x 1e-5, 1 and 3 by 480 x 1e-5; 12 to 14 are pose 0's centre and 15
// to 17 its rotation; 1000 lies outside the model.
TEST_F(ModelTest, StepsFollowTheImageSizeAndTheKind) {
  struct Case {
    unsigned index;
    double step;
  } cases[] = {{0, 0.0064},
               {2, 0.0064},
               {1, 0.0048},
               {3, 0.0048},
               {4, 0.001},
               {5, 0.001},
               {12, 0.01},
               {14, 0.01},
               {15, 6.283185307179586e-6},
               {17, 6.283185307179586e-6},
               {1000, 1e-6}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(dc.GetParameterStep_(c.index, 0), c.step) << c.index;

  dc.AddDepthParameters(std::vector<double>(10, 0.0));
  dc.AddIntensityParameters({0.0, 0.0});
  // Every depth value steps by 10, so the fresh object's depth model takes the spline branch.
  for (unsigned k = 0; k < 10; ++k) EXPECT_DOUBLE_EQ(dc.GetParameterStep_(36 + k, 0), 10.0);
  EXPECT_DOUBLE_EQ(dc.GetParameterStep_(46, 0), 5.0);
  EXPECT_DOUBLE_EQ(dc.GetParameterStep_(47, 0), 0.0390625);
}

// Models 0 to 2 give 6, 8 and 9 intrinsic values and 6, 2 and 10 depth values; invalid models then
// leave the defaults 6 and 10, and the log lines carry the setter names.
TEST(Model, BlockSizesFollowTheModels) {
  const Projection rig = test::Rig(test::PerspectiveCamera(320, 240, 400.0));
  for (int model : {0, 1, 2}) {
    DepthCalibration dc;
    ASSERT_EQ(dc.SetRadialDistortionModel(model), 0);
    dc.AddIntrinsics(rig);
    EXPECT_EQ(dc.intrinsics[0].size(), std::vector<size_t>({6, 8, 9})[model]);
    dc.SetDepthErrorModel(model);
    EXPECT_EQ(dc.depthCount, std::vector<int>({6, 2, 10})[model]);
    EXPECT_EQ(dc.depthModel, model);
  }
  DepthCalibration dc;
  testing::internal::CaptureStdout();
  EXPECT_EQ(dc.SetRadialDistortionModel(3), -1);
  dc.SetDepthErrorModel(-1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(dc.intrinsicCount, 6);
  EXPECT_EQ(dc.depthCount, 10);
  EXPECT_NE(out.find("Not a valid model"), std::string::npos);
  EXPECT_NE(out.find("SetRadialDistortionModel"), std::string::npos);
  EXPECT_NE(out.find("SetDepthErrorModel"), std::string::npos);
}

// Model 1 keeps four distortion terms and drops the fifth; a perspective camera leaves the radius
// at -1, and a projection without cameras adds no block.
TEST(Model, IntrinsicsTakeKAndDistortionWhateverTheType) {
  ProjectionParametersPerspective camera = test::PerspectiveCamera(640, 480, 800.0);
  camera.SetDistortionBrown(0.1, 0.2, 0.3, 0.4, 0.5);
  DepthCalibration dc;
  dc.SetRadialDistortionModel(1);
  EXPECT_EQ(dc.AddIntrinsics(test::Rig(camera)), 0);
  EXPECT_EQ(dc.intrinsics[0], std::vector<double>({800, 800, 320, 240, 0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(dc.cameraRadius[0], -1.0);
  EXPECT_EQ(dc.cameraImageSizes[0], std::make_pair(640, 480));

  testing::internal::CaptureStdout();
  EXPECT_EQ(dc.AddIntrinsics(Projection()), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Neither perspective nor spherical camera, can not add here "),
            std::string::npos);
  EXPECT_EQ(dc.intrinsics.size(), 1u);
}

// The block holds the Scaramuzza polynomial up to the cubic term; a fisheye camera without
// one, or with a higher term, cannot be estimated.
TEST(Model, FisheyeIntrinsicsNeedTheirPolynomial) {
  struct Case {
    const char* what;
    std::vector<double> polynomial;  // empty: the angle table alone
    int result;
    const char* message;
  } cases[] = {
      {"cubic", {-230, 0, 3e-3, -1e-6}, 0, ""},
      {"quartic term of zero", {-230, 0, 3e-3, -1e-6, 0}, 0, ""},
      {"table only", {}, -1, "has no angle calibration polynomial"},
      {"quartic", {-230, 0, 3e-3, -1e-6, 1e-9}, -1, "higher degree than three"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectionParametersSpherical camera;
    camera.SetImageSize(640, 480);
    camera.SetPrincipalPoint(320, 240);
    // Gives the camera an angle table; the table-only case adds no polynomial after it.
    ASSERT_EQ(camera.SetUndistortion({0, 1.5}, {0, 1.5}, 290), 0);
    double maxAngle = 1.5;
    if (!c.polynomial.empty()) {
      ASSERT_EQ(camera.SetAngleCalibPoly(maxAngle, c.polynomial, true), 0);
    }
    DepthCalibration dc;
    testing::internal::CaptureStdout();
    EXPECT_EQ(dc.AddIntrinsics(test::Rig(camera)), c.result);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // A rejected camera appends no block.
    EXPECT_EQ(dc.intrinsics.size(), c.result == 0 ? 1u : 0u);
  }
}

// Model 2 gives 9 values, of which the spherical block fills only 0 to 5; the principal point
// steps 0.064 and 0.048 are 640 and 480 times 1e-4.
TEST(Model, SphericalBlockKeepsItsUnusedValuesAtZero) {
  ProjectionParametersSpherical camera;
  camera.SetImageSize(640, 480);
  camera.SetPrincipalPoint(320, 240);
  camera.SetRadius(290);
  double maxAngle = 1.5;
  ASSERT_EQ(camera.SetAngleCalibPoly(maxAngle, {-200, 0, 0.001}, true), 0);
  DepthCalibration dc;
  dc.SetRadialDistortionModel(2);
  ASSERT_EQ(dc.AddIntrinsics(test::Rig(camera)), 0);
  dc.AddPose(RMatrix(), Vector3(0, 0, 0));
  // The image is flagged spherical, which selects the spherical steps in GetParameterStep_.
  dc.AddImage("s.png", CornerList(), false, true, false, 0, 0, 0, -1);
  ASSERT_EQ(dc.intrinsics[0].size(), 9u);
  EXPECT_EQ(dc.intrinsics[0][4], 320.0);
  for (int k = 6; k < 9; ++k) {
    EXPECT_EQ(dc.intrinsics[0][k], 0.0);
    EXPECT_DOUBLE_EQ(dc.GetParameterStep_(k, 0), 1e-6);
  }
  EXPECT_DOUBLE_EQ(dc.GetParameterStep_(0, 0), 1e-3);
  EXPECT_DOUBLE_EQ(dc.GetParameterStep_(1, 0), 1e-5);
  EXPECT_DOUBLE_EQ(dc.GetParameterStep_(3, 0), 1e-8);
  EXPECT_DOUBLE_EQ(dc.GetParameterStep_(4, 0), 0.064);
  EXPECT_DOUBLE_EQ(dc.GetParameterStep_(5, 0), 0.048);
}

// The own-projection image on pose 2 lists only that pose, 24 to 29. The rig images on camera 1,
// pose 1 and rig pose 3 list 6 to 11, 18 to 23 and 30 to 35, then their intensity block 46 and 47
// or their depth block 36 to 45.
TEST_F(ModelTest, ParametersOfAnImageFollowItsRecord) {
  Projection own = test::Rig(test::PerspectiveCamera(176, 144, 200.0));
  const int depth = dc.AddDepthParameters(std::vector<double>(10, 0.0));
  const int intensity = dc.AddIntensityParameters({0.0, 0.0});
  const int withProjection =
      dc.AddImageWithProjection("p.png", CornerList(), false, false, false, own, 2, -1, -1);
  const int rigImage =
      dc.AddRigImage("r.png", CornerList(), false, false, false, 1, 1, 3, intensity, -1);
  const int depthImage =
      dc.AddRigImage("d.pmd", CornerList(), true, false, true, 1, 1, 3, depth, -1);
  std::vector<unsigned> p;
  EXPECT_EQ(dc.GetParameterIndices_(withProjection, p, true, false), 6);
  EXPECT_EQ(p.front(), 12u + 2 * 6);
  EXPECT_EQ(dc.GetParameterIndices_(rigImage, p, false, false), 6 + 12);
  EXPECT_EQ(p[6], 12u + 6);
  EXPECT_EQ(p[12], 12u + 18);
  EXPECT_EQ(dc.GetParameterIndices_(rigImage, p, true, false), 6 + 12 + 2);
  EXPECT_EQ(p.back(), 36u + 10 + 1);
  EXPECT_EQ(dc.GetParameterIndices_(depthImage, p, true, false), 6 + 12 + 10);
  EXPECT_EQ(p.back(), 36u + 9);
  // The depth-intensity block is -1, so nothing is listed.
  EXPECT_EQ(dc.GetParameterIndices_(depthImage, p, false, true), 0);
  int w = 0, h = 0;
  EXPECT_EQ(dc.GetImageSize_(withProjection, w, h), 0);
  EXPECT_EQ(w, 176);
  // An unknown image returns -1 and leaves w as it was.
  EXPECT_EQ(dc.GetImageSize_(99, w, h), -1);
  EXPECT_EQ(w, 176);
}

// Takes the rotation before the fold as the expected one, then checks that the folded base is
// orthonormal with determinant 1, matches it within 1e-15, and that the increments are zero.
TEST_F(ModelTest, FoldingTurnsIncrementsIntoTheNearestRotation) {
  dc.baseRotations[1] = test::RotationX(0.3);
  dc.poses[1][3] = 0.02;
  dc.poses[1][4] = -0.05;
  dc.poses[1][5] = 0.01;
  Matrix3x3<double> expected;
  dc.GetPoseRotation_(1, expected);
  dc.FoldRotationIncrements_();
  const Matrix3x3<double>& R = dc.baseRotations[1];
  EXPECT_NEAR(R.GetDeterminant(), 1.0, 1e-12);
  const Matrix3x3<double> RtR = R.Transpose() * R;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(RtR[i][j], i == j ? 1.0 : 0.0, 1e-12);
      EXPECT_NEAR(R[i][j], expected[i][j], 1e-15);
    }
  for (int k = 3; k < 6; ++k) EXPECT_EQ(dc.poses[1][k], 0.0);
  // The fold moved the rotation: the increments were not simply dropped.
  const Matrix3x3<double> B = test::RotationX(0.3);
  EXPECT_GT(std::abs(R[0][2] - B[0][2]), 0.01);
}

}  // namespace
}  // namespace KOV

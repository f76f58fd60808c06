// The rendering stage on a small sample of the shipped rig, with the estimator set to the truth:
// the rendered board must look like the camera's image, its difference quotients must not
// depend on the step, and the stage must stay where it starts; started near the truth, it must
// converge as fast with OpenGL as in software.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageConvert.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"
#include "Tools/calibration/engine/StraightLineFit.h"
#include "Tools/calibration/sample/SampleEstimator.h"
#include "Tools/calibration/sample/SampleProject.h"

namespace KOV {
namespace {

using TARV::Image;

constexpr int kShots = 3;
constexpr double kColourScale = 0.5;

class SampleRenderingStage : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string((std::filesystem::path(TARV::testsupport::ProcessScratchFolder()) /
                            "sample-rendering-stage")
                               .string());
    std::filesystem::remove_all(*dir_);
    std::filesystem::create_directories(*dir_);
    ASSERT_EQ(WriteSampleProject(SampleScene(kShots, kColourScale), *dir_), 0);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }

  void SetUp() override {
    ASSERT_EQ(FeedSampleEstimator(scene_, kShots, *dir_, dc_, images_), 0);
    dc_.SetSoftwareRendering(GetParam());
  }

  // Every camera of a shot as the estimator holds it: its model and its pose in the world.
  struct Camera {
    TARV::Projection model;
    TARV::RMatrix R;
    TARV::Vector3 C;
  };
  void Estimated(int shot, std::vector<Camera>& cameras) {
    cameras.assign(SampleScene::kNumCameras, Camera());
    for (int c = 0; c < SampleScene::kNumCameras; ++c) {
      const int image = c == SampleScene::kNumCCDCameras
                            ? images_.depth[shot]
                            : images_.grey[shot * SampleScene::kNumCameras + c];
      ASSERT_EQ(dc_.GetProjection(image, cameras[c].model), 0);
      ASSERT_EQ(dc_.GetPose(image, cameras[c].R, cameras[c].C), 0);
    }
  }

  const SampleScene scene_{kShots, kColourScale};
  DepthCalibration dc_;
  SampleEstimatorImages images_;
  static std::string* dir_;
};

std::string* SampleRenderingStage::dir_ = nullptr;

// The rendering stage from the estimator's estimate, as the worker runs it: the number of
// iterations it takes to converge, or 0 when it fails or has not converged after 12.
int RunRenderingStage(DepthCalibration& dc) {
  // As the worker enters the stage.
  if (dc.FitLensBlur_() != 0 || dc.FitIntensityParameters_() != 0) return 0;
  double improvement = 1e5;
  for (int i = 1; i <= 12; ++i) {
    double smallest = 0.0, largest = 0.0;
    if (dc.DetermineMinMaxDepthRange(smallest, largest) != 0) return 0;
    dc.SetDepthRange_(smallest, largest);
    if (dc.EstimationIteration_(DepthCalibration::STAGE_RENDERING, improvement) != 0) return 0;
    if (improvement < 1e-8) return i;
    if (dc.FitLensBlur_() != 0) return 0;
  }
  return 0;
}

// Gain and offset fitted by least squares over the mask, and the RMS of what is left.
double FittedRms(const Image<float>& measured, const Image<float>& rendered,
                 const Image<unsigned char>& mask, double& gain) {
  StraightLineFit fit;
  for (unsigned k = 0; k < rendered.GetPixelCount(); ++k) {
    if (mask.GetImageData()[k] != 0)
      fit.Add(rendered.GetImageData()[k], measured.GetImageData()[k]);
  }
  gain = fit.Gain();
  return std::sqrt(fit.Residual() / fit.n);
}

TEST_P(SampleRenderingStage, RenderedBoardLooksLikeTheCamerasImage) {
  // What is left after a gain and offset, in grey levels of the rendering: the measured images
  // are 8-bit (colour) or rounded to 0.1 (amplitudes); square edges as sharp as a point sample
  // leave about 3 grey levels here.
  for (const int image : images_.grey) {
    Image<float> rendered;
    Image<unsigned char> mask;
    ASSERT_EQ(dc_.Render_(image, rendered, mask, false, false, true), 0);
    Image<float> measured;
    ASSERT_EQ(DepthCalibration::LoadFloatImage(dc_.imageFiles[image], measured, false), 0);
    if (measured.GetChannelCount() != 1) {
      ASSERT_EQ(TARV::ImageConvert::IP_ToGrey(measured), 0);
    }
    double gain = 0.0;
    const double rms = FittedRms(measured, rendered, mask, gain);
    EXPECT_LT(rms / gain, 1.0) << "image " << image << ": " << rms << " at gain " << gain;
  }
}

// A fisheye camera (the estimator's model, from its polynomial): the stage renders it as the
// sample's renderer does. A lens of 180° seeing the board 23° off its axis, and one of 190°
// turned away from it (the sample's fisheye rig), whose rays along the rim of the image circle
// graze the board's plane from behind the lens: the rim is no board.
TEST_P(SampleRenderingStage, FisheyeBoardLooksLikeTheCamerasImage) {
  TARV::ProjectionParametersSpherical facing;
  ASSERT_EQ(test::EstimatorFisheye(facing), 0);
  TARV::RMatrix R;
  R[0][0] = R[2][2] = std::cos(0.4);
  R[0][2] = std::sin(0.4);
  R[2][0] = -std::sin(0.4);
  facing.SetR(R);
  facing.SetC(TARV::Vector3(70, 100, 0) - (R * TARV::Vector3(0, 0, 1)) * 260.0);
  SampleRigOptions options;
  options.board = {7, 4, 60, true};
  options.nearest = 700.0;
  options.farthest = 760.0;
  options.aimSpread = 25.0;
  options.fisheye = true;
  const SampleScene fisheyeRig(2, 0.5, options);
  const auto turned = fisheyeRig.Camera(1, 1);
  const struct {
    const char* name;
    const TARV::ProjectionParametersBase& camera;
    const SampleScene& scene;
    unsigned leastMasked, mostMasked;  // the valid area of the board
  } cases[] = {{"180 degrees, facing", facing, scene_, 34000, 34700},
               {"190 degrees, turned away", *turned, fisheyeRig, 7600, 7900}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Image<float> reflectance = c.scene.RenderReflectance(c.camera);
    cv::Mat grey(480, 640, CV_8UC1);
    for (int k = 0; k < 640 * 480; ++k)
      grey.data[k] =
          cv::saturate_cast<unsigned char>(std::lround(255 * reflectance.GetImageData()[k]));
    const std::string file = *dir_ + "/fisheye.png";
    ASSERT_TRUE(cv::imwrite(file, grey));

    DepthCalibration dc;
    const SampleBoard& board = c.scene.Board();
    dc.SetCheckerboard(board.cornersX, board.cornersY, board.squareSize, board.topLeftBlack);
    dc.SetSoftwareRendering(GetParam());
    TARV::Projection rig;
    rig.AddCamera(c.camera);
    const int intrinsics = dc.AddIntrinsics(rig);
    ASSERT_EQ(intrinsics, 0);
    const int image = dc.AddImage(file, CornerList(), false, true, false, intrinsics,
                                  dc.AddPose(c.camera.GetR(), c.camera.GetC()),
                                  dc.AddIntensityParameters({0.0, 0.0}), -1);
    Image<float> rendered, measured;
    Image<unsigned char> mask;
    ASSERT_EQ(dc.Render_(image, rendered, mask, false, false, true), 0);
    ASSERT_EQ(DepthCalibration::LoadFloatImage(file, measured, false), 0);
    unsigned masked = 0;
    for (unsigned k = 0; k < mask.GetPixelCount(); ++k) masked += mask.GetImageData()[k] != 0;
    EXPECT_GT(masked, c.leastMasked);
    EXPECT_LT(masked, c.mostMasked);
    double gain = 0.0;
    const double rms = FittedRms(measured, rendered, mask, gain);
    // Both renderers trace the fisheye's pixel rays and leave the same 0.4 to 0.5 grey levels;
    // a seam between views drawn apart would leave more.
    EXPECT_LT(rms / gain, 0.6) << rms << " at gain " << gain;
  }
}

TEST_P(SampleRenderingStage, DifferenceQuotientsDoNotDependOnTheStep) {
  // The stage differentiates by central differences with steps of a few thousandths of a pixel:
  // its quotient must agree with that of a step twice as large. A rendering that were a
  // staircase in the parameters (sharp edges) would not, nor one whose board moves by the
  // rounding of single-precision transforms at that scale.
  std::vector<unsigned> params;
  const int image = images_.secondCamera[0];
  ASSERT_GT(dc_.GetParameterIndices_(image, params, false, false), 0);
  for (const unsigned p : params) {
    const double step = dc_.GetParameterStep_(p, image);
    // Renderings at -2h, -h, +h, +2h.
    Image<float> moved[4];
    Image<unsigned char> movedMask[4];
    const double factors[4] = {-2.0, -1.0, 1.0, 2.0};
    for (int k = 0; k < 4; ++k) {
      dc_.IncrementParameter_(p, factors[k] * step);
      ASSERT_EQ(dc_.Render_(image, moved[k], movedMask[k], false, false, true), 0);
      dc_.IncrementParameter_(p, -factors[k] * step);
    }
    double difference = 0.0, norm = 0.0;
    for (unsigned i = 0; i < moved[0].GetPixelCount(); ++i) {
      bool counted = true;
      for (const Image<unsigned char>& m : movedMask) counted = counted && m.GetImageData()[i] != 0;
      if (!counted) continue;
      const double small = (moved[2].GetImageData()[i] - moved[1].GetImageData()[i]) / (2 * step);
      const double large = (moved[3].GetImageData()[i] - moved[0].GetImageData()[i]) / (4 * step);
      difference += (small - large) * (small - large);
      norm += large * large;
    }
    if (norm == 0.0) continue;  // a parameter this image does not see
    EXPECT_LT(std::sqrt(difference / norm), 0.05) << "parameter " << p << ", step " << step;
  }
}

TEST_P(SampleRenderingStage, StageStartedNearTheTruthMeetsIt) {
  MoveSampleEstimatorOffTheTruth(dc_);
  EXPECT_GT(RunRenderingStage(dc_), 0) << "the stage did not converge";
  const TARV::Projection truth = scene_.Rig();
  for (int s = 0; s < kShots; ++s) {
    std::vector<Camera> estimated;
    ASSERT_NO_FATAL_FAILURE(Estimated(s, estimated));
    const TARV::Projection trueShot = scene_.ShotRig(s);
    EXPECT_LT((estimated[0].C - trueShot.GetGlobalC(0)).NormL2(), 0.5) << "shot " << s;
    for (unsigned c = 1; c < SampleScene::kNumCameras; ++c) {
      // Pose relative to camera 0.
      const TARV::RMatrix R0 = estimated[0].R;
      const TARV::Vector3 centre = R0.Transpose() * (estimated[c].C - estimated[0].C);
      EXPECT_LT((centre - truth.GetC(c)).NormL2(), 0.3) << "shot " << s << " camera " << c;
      EXPECT_LT(AngleBetween(TARV::RMatrix(R0.Transpose() * estimated[c].R), truth.GetR(c)), 0.02)
          << "shot " << s << " camera " << c;
    }
    if (s > 0) continue;
    for (unsigned c = 0; c < SampleScene::kNumCameras; ++c) {
      const auto* found = dynamic_cast<const TARV::ProjectionParametersPerspective*>(
          estimated[c].model.GetParameters(0));
      const auto trueCamera = scene_.Camera(0, static_cast<int>(c));
      const auto* expected =
          dynamic_cast<const TARV::ProjectionParametersPerspective*>(trueCamera.get());
      ASSERT_NE(found, nullptr);
      ASSERT_NE(expected, nullptr);
      const TARV::KMatrix K = found->GetK(), trueK = expected->GetK();
      EXPECT_NEAR(K[0][0] / trueK[0][0], 1.0, 3e-4) << "camera " << c;
      EXPECT_NEAR(K[0][2], trueK[0][2], 0.1) << "camera " << c;
      EXPECT_NEAR(K[1][2], trueK[1][2], 0.1) << "camera " << c;
    }
    std::vector<double> depth, trueDepth;
    dynamic_cast<const TARV::ProjectionParametersPerspectiveDepth&>(
        *estimated[SampleScene::kNumCCDCameras].model.GetParameters(0))
        .GetDepthCalibrationParameters(depth);
    dynamic_cast<const TARV::ProjectionParametersPerspectiveDepth&>(
        *truth.GetParameters(SampleScene::kNumCCDCameras))
        .GetDepthCalibrationParameters(trueDepth);
    ASSERT_EQ(depth.size(), 2u);
    EXPECT_NEAR(depth[0], trueDepth[0], 0.5);
    EXPECT_NEAR(depth[1], trueDepth[1], 5e-4);
  }
}

// Started from the same estimate, the stage converges with OpenGL in no more iterations than in
// software: the difference quotients of its renderings are the software renderer's. Rounded
// single-precision transforms, which moved the board by a different amount in every rendering,
// took more than twice as many.
TEST(SampleRenderingStageRenderers, OpenGLConvergesAsFastAsSoftware) {
  constexpr int shots = 2;
  const SampleScene scene(shots, 0.5);
  const std::string dir = (std::filesystem::path(TARV::testsupport::ProcessScratchFolder()) /
                           "sample-rendering-renderers")
                              .string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ASSERT_EQ(WriteSampleProject(scene, dir), 0);
  int iterations[2] = {0, 0};
  for (const bool software : {true, false}) {
    DepthCalibration dc;
    SampleEstimatorImages images;
    ASSERT_EQ(FeedSampleEstimator(scene, shots, dir, dc, images), 0);
    dc.SetSoftwareRendering(software);
    MoveSampleEstimatorOffTheTruth(dc);
    iterations[software] = RunRenderingStage(dc);
    EXPECT_GT(iterations[software], 0) << (software ? "software" : "OpenGL") << " did not converge";
  }
  EXPECT_LE(iterations[false], iterations[true]);
  std::printf("iterations: %d in software, %d with OpenGL\n", iterations[true], iterations[false]);
  std::filesystem::remove_all(dir);
}

// Images of lenses sharper and softer than the blur the stage starts from, made by the sample's
// own renderer (supersampled pixel areas, then the lens's Gaussian): the stage fits every
// camera's blur to its images and, started near the truth, meets it as closely as at the
// blur it starts from.
TEST(SampleRenderingStageBlur, StageFitsEveryCamerasBlurAndMeetsTheTruth) {
  constexpr int shots = 3;
  const struct {
    double blur;
    bool software;
  } cases[] = {{0.0, true}, {1.0, true}, {0.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blur " << c.blur << (c.software ? " software" : " OpenGL"));
    SampleRigOptions options;
    options.blur = c.blur;
    const SampleScene scene(shots, kColourScale, options);
    const std::string dir =
        (std::filesystem::path(TARV::testsupport::ProcessScratchFolder()) / "sample-rendering-blur")
            .string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(WriteSampleProject(scene, dir), 0);
    DepthCalibration dc;
    SampleEstimatorImages images;
    ASSERT_EQ(FeedSampleEstimator(scene, shots, dir, dc, images), 0);
    dc.SetSoftwareRendering(c.software);
    MoveSampleEstimatorOffTheTruth(dc);
    EXPECT_GT(RunRenderingStage(dc), 0) << "the stage did not converge";
    const TARV::Projection truth = scene.Rig();
    for (int cam = 0; cam < SampleScene::kNumCameras; ++cam) {
      const int image = images.grey[cam];
      bool determined = false;
      const double blur = dc.GetLensBlur(image, &determined);
      EXPECT_TRUE(determined) << "camera " << cam;
      EXPECT_NEAR(blur, c.blur, 0.05) << "camera " << cam;
      TARV::Projection found;
      ASSERT_EQ(dc.GetProjection(image, found), 0);
      const auto trueCamera = scene.Camera(0, cam);
      const auto* model =
          dynamic_cast<const TARV::ProjectionParametersPerspective*>(found.GetParameters(0));
      const auto* expected =
          dynamic_cast<const TARV::ProjectionParametersPerspective*>(trueCamera.get());
      ASSERT_NE(model, nullptr);
      ASSERT_NE(expected, nullptr);
      const TARV::KMatrix K = model->GetK(), trueK = expected->GetK();
      const double principal = std::hypot(K[0][2] - trueK[0][2], K[1][2] - trueK[1][2]);
      std::printf("camera %d: blur %.3f, focal %+.4f %%, principal point %.3f pixels off\n", cam,
                  blur, 100.0 * (K[0][0] / trueK[0][0] - 1.0), principal);
      EXPECT_NEAR(K[0][0] / trueK[0][0], 1.0, 3e-4) << "camera " << cam;
      EXPECT_LT(principal, 0.1) << "camera " << cam;
    }
    TARV::RMatrix R0, R1;
    TARV::Vector3 C0, C1;
    ASSERT_EQ(dc.GetPose(images.grey[0], R0, C0), 0);
    ASSERT_EQ(dc.GetPose(images.grey[1], R1, C1), 0);
    const double position = (R0.Transpose() * (C1 - C0) - truth.GetC(1)).NormL2();
    const double angle = AngleBetween(TARV::RMatrix(R0.Transpose() * R1), truth.GetR(1));
    std::printf("camera 1: %.3f mm, %.4f degrees from the truth\n", position, angle);
    EXPECT_LT(position, 0.3);
    EXPECT_LT(angle, 0.02);
    std::filesystem::remove_all(dir);
  }
}

INSTANTIATE_TEST_SUITE_P(Rendering, SampleRenderingStage, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "software" : "opengl");
                         });

}  // namespace
}  // namespace KOV

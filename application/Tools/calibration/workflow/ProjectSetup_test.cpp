#include "Tools/calibration/workflow/ProjectSetup.h"

#include <gtest/gtest.h>

#include "Base/Common/CommonTestSupport.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/workflow/WorkflowTestSupport.h"

namespace KOV {
namespace {

using TARV::ProjectionParametersPerspective;
using TARV::ProjectionParametersPerspectiveDepth;
using TARV::ProjectionParametersSpherical;
using TARV::testsupport::ScopedScratchDirectory;

// In a scratch directory: an image list "cam.lst" of two images, the projection files a fixed
// camera may name, and a project of a board of 4 × 3 corners that estimates the first radial
// model.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    TARV::testsupport::WriteBytes(list, "a.png\nb.png\n");
    ASSERT_EQ(test::PerspectiveRig(500.0, "kept").XMLWrite("named.proj"), 0);
    ASSERT_EQ(test::PerspectiveRig(500.0, "").XMLWrite("unnamed.proj"), 0);
    TARV::Projection brown = test::PerspectiveRig(500.0, "brown");
    dynamic_cast<ProjectionParametersPerspective*>(brown.GetParameters(0))
        ->SetDistortionBrown(0, 0, 0, 0, 0);
    ASSERT_EQ(brown.XMLWrite("brown.proj"), 0);
    TARV::Projection fisheye;
    fisheye.AddSphericalCamera(TARV::Pose(), 1600, 1200, 800, 600, 386, 1.0);
    ASSERT_EQ(fisheye.XMLWrite("fisheye.proj"), 0);
    ProjectionParametersPerspectiveDepth depth(TARV::DEPTH_MODEL_LINEAR);
    depth.SetDistortionType(TARV::DISTYPE_RADIAL);
    depth.SetDepthCalibrationParameters({12.0, 0.01}, 0.0f, 7500.0f);
    TARV::Projection depthRig;
    depthRig.AddCameraGlobal(depth);
    ASSERT_EQ(depthRig.XMLWrite("depth.proj"), 0);
    project.cornersX = 4;
    project.cornersY = 3;
    project.squareSize = 10.0;
    project.radialDistortionModel = 0;
    project.depthErrorModel = TARV::DEPTH_MODEL_POLYNOM;
  }
  // A ToF camera whose three lists are the image list.
  void AddToFCamera(const std::string& projectionFile, bool spherical = false) {
    project.lists.AddIntensityCamera(list, projectionFile);
    project.lists.pmdSpherical.back() = spherical;
    project.lists.depthImageListFiles.push_back(list);
    project.lists.amplitudeImageListFiles.push_back(list);
  }

  ScopedScratchDirectory directory;
  const std::string list = "cam.lst";
  AcceptedProject project;
  CalibrationState state;
  DepthCalibration estimator;
  ProjectSetup setup{state, estimator};
};

TEST_F(Setup, CamerasWithoutAFileGetTheDefaultOfTheirKindNamedAfterTheirList) {
  project.radialDistortionModel = 1;
  project.depthErrorModel = TARV::DEPTH_MODEL_LINEAR;
  project.whiteOnly = true;
  project.softwareRendering = false;
  project.lists.AddCCDCamera(list, false, "");
  project.lists.AddCCDCamera(list, true, "");
  AddToFCamera("");
  ASSERT_EQ(setup.SetUp(project), "");

  ASSERT_EQ(state.numCCDCameras, 2);
  ASSERT_EQ(state.numPMDCameras, 1);
  const std::vector<std::string> images = {"a.png", "b.png"};
  for (const auto* files : {&state.ccdImageFiles, &state.pmdDepthFiles, &state.pmdIntensityFiles,
                            &state.pmdAmplitudeFiles}) {
    for (const auto& camera : *files) EXPECT_EQ(camera, images);
  }
  auto* perspective =
      dynamic_cast<ProjectionParametersPerspective*>(state.ccdCameras[0].GetParameters(0));
  ASSERT_NE(perspective, nullptr);
  EXPECT_EQ(perspective->GetIdentifier(), "cam-CCD-Perspective-Camera-00");
  EXPECT_EQ(perspective->GetDistortionType(), 1);
  EXPECT_EQ(perspective->GetK()[0][0], 640.0);
  EXPECT_EQ(perspective->GetK()[1][2], 240.0);
  auto* fisheye =
      dynamic_cast<ProjectionParametersSpherical*>(state.ccdCameras[1].GetParameters(0));
  ASSERT_NE(fisheye, nullptr);
  EXPECT_EQ(fisheye->GetIdentifier(), "cam-CCD-Fisheye-Camera-01");
  auto* tof =
      dynamic_cast<ProjectionParametersPerspectiveDepth*>(state.pmdCameras[0].GetParameters(0));
  ASSERT_NE(tof, nullptr);
  EXPECT_EQ(tof->GetIdentifier(), "cam-PMD-Perspective-Camera-00");
  EXPECT_EQ(tof->GetDistortionType(), 1);
  EXPECT_EQ(tof->GetDepthCalibrationModel(), TARV::DEPTH_MODEL_LINEAR);
  EXPECT_EQ(state.ccdSpherical, std::vector<bool>({false, true}));
  EXPECT_EQ(state.ccdFixedIntrinsics, std::vector<bool>({false, false}));
  EXPECT_EQ(state.pmdDepthModelFromFile, std::vector<bool>({false}));

  // The images wait for their corners, and the first one shown is a CCD camera's.
  EXPECT_EQ(state.ccdCornerLists[1][1][11][0], -2.0);
  EXPECT_EQ(state.pmdProcessed[0], std::vector<bool>({false, false}));
  EXPECT_FALSE(state.showingPMD);
  EXPECT_EQ(state.checkerboardTexture.GetWidth(), 3u * 20u);
  EXPECT_EQ(estimator.radialModel, 1);
  EXPECT_EQ(estimator.depthModel, TARV::DEPTH_MODEL_LINEAR);
  EXPECT_TRUE(estimator.whiteOnly);
  EXPECT_FALSE(estimator.softwareRendering);
}

TEST_F(Setup, AProjectOfToFCamerasOnlyShowsAToFImageFirst) {
  AddToFCamera("");
  ASSERT_EQ(setup.SetUp(project), "");
  EXPECT_EQ(state.numCCDCameras, 0);
  EXPECT_TRUE(state.showingPMD);
}

// A camera's file gives its model and its name, where it has one; the depth model of a ToF
// camera's file overrides the project's when its parameters are not all zero.
TEST_F(Setup, FixedCamerasKeepTheModelAndNameOfTheirFile) {
  project.lists.AddCCDCamera(list, false, "named.proj");
  project.lists.AddCCDCamera(list, false, "unnamed.proj");
  AddToFCamera("unnamed.proj");
  AddToFCamera("depth.proj");
  ASSERT_EQ(setup.SetUp(project), "");

  EXPECT_EQ(state.ccdCameras[0].GetParameters(0)->GetIdentifier(), "kept");
  EXPECT_EQ(state.ccdCameras[1].GetParameters(0)->GetIdentifier(),
            "cam-CCD-Perspective-Fixed-Camera-01");
  EXPECT_EQ(state.ccdFixedIntrinsics, std::vector<bool>({true, true}));
  auto* plain =
      dynamic_cast<ProjectionParametersPerspectiveDepth*>(state.pmdCameras[0].GetParameters(0));
  ASSERT_NE(plain, nullptr);  // made a depth camera of the project's model
  EXPECT_EQ(plain->GetIdentifier(), "cam-PMD-Perspective-Fixed-Camera-00");
  EXPECT_EQ(plain->GetDepthCalibrationModel(), TARV::DEPTH_MODEL_POLYNOM);
  EXPECT_EQ(plain->GetK()[0][0], 500.0);
  auto* depth =
      dynamic_cast<ProjectionParametersPerspectiveDepth*>(state.pmdCameras[1].GetParameters(0));
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->GetIdentifier(), "cam-PMD-Perspective-Fixed-Camera-01");
  std::vector<double> parameters;
  depth->GetDepthCalibrationParameters(parameters);
  EXPECT_EQ(parameters, std::vector<double>({12.0, 0.01}));
  EXPECT_EQ(state.pmdDepthModelFromFile, std::vector<bool>({false, true}));
  EXPECT_EQ(estimator.depthModel, TARV::DEPTH_MODEL_LINEAR);
}

// Every refusal names the file; the state is not shaped and the estimator keeps its models.
TEST_F(Setup, AFileThatDoesNotFitItsCameraRefusesTheProject) {
  const struct {
    const char* what;
    bool ccd, spherical;
    std::string file, message;
  } cases[] = {
      {"missing CCD file", true, false, "gone.proj", "Could not load Projection: gone.proj"},
      {"missing ToF file", false, false, "gone.proj", "Could not load Projection: gone.proj"},
      {"spherical CCD camera", true, true, "named.proj", "named.proj is not a spherical camera!"},
      {"spherical ToF camera", false, true, "named.proj", "named.proj is not a spherical camera!"},
      {"perspective CCD camera", true, false, "fisheye.proj",
       "fisheye.proj is not a perspective camera!"},
      {"perspective ToF camera", false, false, "fisheye.proj",
       "fisheye.proj is not a perspective camera! Aborting..."},
      {"other CCD radial model", true, false, "brown.proj",
       "You defined a different radial distortion model to estimate then the one you loaded "
       "from filebrown.proj"},
      {"other ToF radial model", false, false, "brown.proj",
       "You defined a different radial distortion model to estimate then the one you loaded "
       "from filebrown.proj"},
      {"spherical ToF camera without a file", false, true, "",
       "Can't add spherical 3D camera with unknown intrinsics till now!"},
  };
  const int depthModel = estimator.depthModel;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    project.lists = ProjectLists();
    if (c.ccd) {
      project.lists.AddCCDCamera(list, c.spherical, c.file);
    } else {
      AddToFCamera(c.file, c.spherical);
    }
    state = CalibrationState();
    testing::internal::CaptureStdout();
    const std::string refusal = setup.SetUp(project);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(refusal, c.message);
    EXPECT_EQ(state.numCCDCameras + state.numPMDCameras, 0);
    EXPECT_EQ(estimator.depthModel, depthModel);
  }
}

}  // namespace
}  // namespace KOV

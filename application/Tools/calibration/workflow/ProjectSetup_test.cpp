/*
 * Checks ProjectSetup::SetUp against projects built in a scratch directory. The fixture writes a
 * two-image list, float frames under the image names, and projection files of several kinds. Each
 * test then adds CCD or ToF cameras to an AcceptedProject and runs SetUp. Tests that succeed
 * inspect the camera models, names, flags, shaped corner lists and estimator settings left in
 * CalibrationState and DepthCalibration. Tests that refuse compare the returned text exactly, and
 * check that no camera was counted and that the estimator's depth model did not change.
 */
#include "Tools/calibration/workflow/ProjectSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageIO.h"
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
    // Two entries, so every list built from this file gives each camera two images, as the
    // two-entry image vectors and pmdProcessed rows checked below expect.
    TARV::testsupport::WriteBytes(list, "a.png\nb.png\n");
    // The images are native frames of floats under those names, so that a ToF camera's depth
    // and amplitude lists may name them too.
    TARV::Image<float> frame(4, 3, 1);
    frame.FillROIWithValue(1000.0f);
    ASSERT_EQ(TARV::ImageIO::Save("frame.kov", frame), 0);
    // copy_file with default options fails when the target already exists, so this relies on the
    // names being new in the directory each test starts with.
    for (const char* image : {"a.png", "b.png"}) std::filesystem::copy_file("frame.kov", image);
    // named.proj keeps its identifier "kept" while unnamed.proj has an empty one, so SetUp must
    // make up a Fixed name for the latter.
    ASSERT_EQ(test::PerspectiveRig(500.0, "kept").XMLWrite("named.proj"), 0);
    ASSERT_EQ(test::PerspectiveRig(500.0, "").XMLWrite("unnamed.proj"), 0);
    TARV::Projection brown = test::PerspectiveRig(500.0, "brown");
    // Switching to Brown distortion makes this file's radial model differ from
    // radialDistortionModel 0 set below, which the two "other radial model" refusals rely on.
    dynamic_cast<ProjectionParametersPerspective*>(brown.GetParameters(0))
        ->SetDistortionBrown(0, 0, 0, 0, 0);
    ASSERT_EQ(brown.XMLWrite("brown.proj"), 0);
    TARV::Projection fisheye;
    // A spherical camera, so that a CCD or ToF camera declared perspective refuses this file.
    fisheye.AddSphericalCamera(TARV::Pose(), 1600, 1200, 800, 600, 386, 1.0);
    ASSERT_EQ(fisheye.XMLWrite("fisheye.proj"), 0);
    ProjectionParametersPerspectiveDepth depth(TARV::DEPTH_MODEL_LINEAR);
    depth.SetDistortionType(TARV::DISTYPE_RADIAL);
    // Non-zero parameters of the linear depth model: SetUp takes this file's depth model over the
    // project's POLYNOM, as FixedCamerasKeepTheModelAndNameOfTheirFile checks.
    depth.SetDepthCalibrationParameters({12.0, 0.01}, 0.0f, 7500.0f);
    TARV::Projection depthRig;
    depthRig.AddCameraGlobal(depth);
    ASSERT_EQ(depthRig.XMLWrite("depth.proj"), 0);
    project.cornersX = 4;
    project.cornersY = 3;
    project.squareSize = 10.0;
    // These are the defaults every test starts from; the first test changes both to see that they
    // reach the default models and the estimator.
    project.radialDistortionModel = 0;
    project.depthErrorModel = TARV::DEPTH_MODEL_POLYNOM;
  }
  // A ToF camera whose three lists are the image list.
  void AddToFCamera(const std::string& projectionFile, bool spherical = false) {
    project.lists.AddIntensityCamera(list, projectionFile);
    // Set after AddIntensityCamera, since back() relies on that call having appended this camera's
    // entry to pmdSpherical.
    project.lists.pmdSpherical.back() = spherical;
    project.lists.depthImageListFiles.push_back(list);
    project.lists.amplitudeImageListFiles.push_back(list);
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  ScopedScratchDirectory directory;
  const std::string list = "cam.lst";
  AcceptedProject project;
  CalibrationState state;
  DepthCalibration estimator;
  // Holds references to state and estimator, which are declared above it and so are constructed
  // first.
  ProjectSetup setup{state, estimator};
};

TEST_F(Setup, CamerasWithoutAFileGetTheDefaultOfTheirKindNamedAfterTheirList) {
  project.radialDistortionModel = 1;
  project.depthErrorModel = TARV::DEPTH_MODEL_LINEAR;
  project.whiteOnly = true;
  project.softwareRendering = false;
  // Both CCD cameras read the same list; the second is spherical and so gets the fisheye default.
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
  // An identifier joins the list's name without its extension, the kind, the model and the
  // camera's index within its kind: the ToF camera below is 00 although it is the third camera
  // added.
  EXPECT_EQ(perspective->GetIdentifier(), "cam-CCD-Perspective-Camera-00");
  EXPECT_EQ(perspective->GetDistortionType(), 1);
  // Neither 640 nor 240 comes from the project, so these are the default perspective model's own
  // intrinsics.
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
  // Cameras without a file estimate their intrinsics rather than keeping them fixed.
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
  // A perspective file without depth parameters for a ToF camera: it becomes a depth camera of the
  // project's POLYNOM model that keeps the file's focal length of 500.
  AddToFCamera("unnamed.proj");
  AddToFCamera("depth.proj");
  ASSERT_EQ(setup.SetUp(project), "");

  EXPECT_EQ(state.ccdCameras[0].GetParameters(0)->GetIdentifier(), "kept");
  EXPECT_EQ(state.ccdCameras[1].GetParameters(0)->GetIdentifier(),
            "cam-CCD-Perspective-Fixed-Camera-01");
  // Both CCD cameras with a file keep their intrinsics fixed, whether or not the file named them.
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
  // Only the second ToF camera's file has non-zero depth parameters, so only that camera takes its
  // depth model from the file.
  EXPECT_EQ(state.pmdDepthModelFromFile, std::vector<bool>({false, true}));
  // The estimator follows that file's LINEAR model, not the project's POLYNOM.
  EXPECT_EQ(estimator.depthModel, TARV::DEPTH_MODEL_LINEAR);
}

// Every refusal names the file; the state is not shaped and the estimator keeps its models.
TEST_F(Setup, AFileThatDoesNotFitItsCameraRefusesTheProject) {
  // Each case has a single camera, so a refusal leaves nothing set up, even though cameras before
  // a failing one would otherwise be kept.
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
      {"zero rotation", true, false, "zero.proj",
       "Could not load Projection: zero.proj\nThe camera file \"zero.proj\" is refused: its "
       "rotation (0 0 0 0) is no rotation: a quaternion of length 0 where one of length 1 "
       "belongs."},
      {"rotation of length 5", false, false, "five.proj",
       "Could not load Projection: five.proj\nThe camera file \"five.proj\" is refused: its "
       "rotation (3 0 0 4) is no rotation: a quaternion of length 5 where one of length 1 "
       "belongs."},
      {"fisheye table that falls", true, true, "falling.proj",
       "Could not load Projection: falling.proj\nThe camera file \"falling.proj\" is refused: "
       "its angle table cannot be used: angle correction vectors do not increase strictly."},
  };
  // Camera files that read as such but hold no rotation, or an angle table that falls.
  const auto rewrite = [](const std::string& from, const std::string& to, const std::string& text,
                          const std::string& replacement) {
    std::ifstream in(from, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = content.find(text);
    // An ASSERT inside the lambda only returns from the lambda, so a missing anchor text fails the
    // test while the loop below still runs.
    ASSERT_NE(at, std::string::npos) << text;
    TARV::testsupport::WriteBytes(to, content.replace(at, text.size(), replacement));
  };
  rewrite("named.proj", "zero.proj", "</ProjectionParametersBase>",
          "<Rotation>0 0 0 0</Rotation></ProjectionParametersBase>");
  rewrite("named.proj", "five.proj", "</ProjectionParametersBase>",
          "<Rotation>3 0 0 4</Rotation></ProjectionParametersBase>");
  // Changes one attribute of the fisheye angle table so that its angle correction vectors no
  // longer increase strictly.
  rewrite("fisheye.proj", "falling.proj", "AngRay=\"0\"", "AngRay=\"2\"");
  // Recorded before any case runs, so every refusal can be checked to leave the estimator's depth
  // model untouched.
  const int depthModel = estimator.depthModel;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Lists and state are reset for each case; the fixture's board and model settings carry over.
    project.lists = ProjectLists();
    if (c.ccd) {
      project.lists.AddCCDCamera(list, c.spherical, c.file);
    } else {
      AddToFCamera(c.file, c.spherical);
    }
    state = CalibrationState();
    // Whatever SetUp writes to standard output is captured and dropped, so only the expectations
    // reach the test log.
    testing::internal::CaptureStdout();
    const std::string refusal = setup.SetUp(project);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(refusal, c.message);
    // Both counts stay zero because the only camera is the refused one.
    EXPECT_EQ(state.numCCDCameras + state.numPMDCameras, 0);
    EXPECT_EQ(estimator.depthModel, depthModel);
  }
}

// A ToF camera's depth and amplitude lists name frames of the camera's size: a photograph, a
// frame of another size or a file that is not there refuses the project with the list, the
// camera and the image named.
TEST_F(Setup, ToFListsNameOnlyFramesOfTheCamerasSize) {
  // The right size, but an 8-bit photograph, so it is refused for not being a single channel of
  // floats.
  TARV::Image<unsigned char> photo(4, 3, 1);
  ASSERT_EQ(TARV::ImageIO::Save("photo.png", photo), 0);
  // Floats, but 8 wide, where the list's other frames are 4 × 3.
  TARV::Image<float> wide(8, 3, 1);
  ASSERT_EQ(TARV::ImageIO::Save("wide.kov", wide), 0);
  TARV::testsupport::WriteBytes("photos.lst", "a.png\nphoto.png\n");
  TARV::testsupport::WriteBytes("wide.lst", "a.png\nwide.kov\n");
  // The missing file comes first, so its message names image 0, while the other cases fail at
  // image 1.
  TARV::testsupport::WriteBytes("gone.lst", "gone.kov\nb.png\n");
  const struct {
    const char* what;
    std::string depth, amplitude, message;
  } cases[] = {
      {"a photograph as depth frame", "photos.lst", list,
       "The time-of-flight list \"photos.lst\" of ToF camera 0 names \"photo.png\" (image 1), "
       "which is no depth or amplitude frame: its values are no single channel of "
       "floating-point measurements."},
      {"an amplitude frame of another size", list, "wide.lst",
       "The time-of-flight list \"wide.lst\" of ToF camera 0 names \"wide.kov\" (image 1), a "
       "frame of 8 3, but the camera's images are 4 3."},
      {"a frame that is not there", "gone.lst", list,
       "The time-of-flight list \"gone.lst\" of ToF camera 0 names \"gone.kov\" (image 0), "
       "which cannot be read: it does not exist."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    project.lists = ProjectLists();
    // A ToF camera without a projection file, whose depth and amplitude lists are then replaced by
    // the case's own.
    project.lists.AddIntensityCamera(list, "");
    project.lists.depthImageListFiles = {c.depth};
    project.lists.amplitudeImageListFiles = {c.amplitude};
    state = CalibrationState();
    testing::internal::CaptureStdout();
    EXPECT_EQ(setup.SetUp(project), c.message);
    testing::internal::GetCapturedStdout();
    // The frame check refuses the project before any corner list is shaped.
    EXPECT_TRUE(state.ccdCornerLists.empty());  // nothing shaped
  }
}

}  // namespace
}  // namespace KOV

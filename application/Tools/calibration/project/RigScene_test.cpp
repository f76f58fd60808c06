/*
 * Tests BuildRigScene and ViewpointOfImage on the small rig that Rig() builds: two CCD cameras and
 * one PMD camera, two shots each, and a distinct board translation for every image. The first test
 * counts camera symbols by colour, checks the board rectangle, and reads the VRML file back to
 * confirm that clearing removed a point added earlier. The second test counts link lines as corner
 * validity changes. The third test checks the viewpoint of perspective and spherical images, and
 * checks that indices beyond the state give false.
 */
#include "Tools/calibration/project/RigScene.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Base/Common/CommonTestSupport.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"

namespace KOV {
namespace {

// Two CCD cameras and one PMD camera, two shots; shot 1 of CCD camera 1 has no corners.
CalibrationState Rig() {
  // The loops below walk the validity, translation and image-size vectors without resizing their
  // outer level, so they rely on ShapeImageState having given one entry per camera and one per
  // shot.
  CalibrationState state;
  state.ccdImageFiles = {{"a0", "a1"}, {"b0", "b1"}};
  state.pmdDepthFiles = {{"d0", "d1"}};
  state.pmdIntensityFiles = state.pmdDepthFiles;
  state.cornersX = 8;
  state.cornersY = 5;
  state.squareSize = 30.0;
  state.topLeftBlack = 1;
  state.ShapeImageState();
  state.GenerateCheckerBoardImage();
  TARV::KMatrix K;
  K[0][0] = K[1][1] = 500;
  K[0][2] = 320;
  K[1][2] = 240;
  // Every camera is a one-camera Projection with identity pose, focal length 500, principal point
  // (320, 240) and no distortion; the CCD list gets two, the PMD list one.
  for (auto* cameras : {&state.ccdCameras, &state.pmdCameras}) {
    const int count = cameras == &state.ccdCameras ? 2 : 1;
    for (int k = 0; k < count; ++k) {
      TARV::Projection rig;
      rig.AddPerspectiveCamera(TARV::Pose(), K, 640, 480, 0, {0.0, 0.0});
      cameras->push_back(rig);
    }
  }
  state.ccdSpherical = {false, false};
  state.pmdSpherical = {false};
  for (auto* valid : {&state.ccdCornersValid, &state.pmdCornersValid}) {
    for (auto& camera : *valid) camera.assign(2, true);
  }
  // Shot 1 of CCD camera 1 loses its corners, which leaves five usable images out of six.
  state.ccdCornersValid[1][1] = false;
  // x grows by 100 per image: CCD 0 gets 100 and 200, CCD 1 gets 300 and 400, PMD 0 gets 500 and
  // 600, all at z = -1000, so no two board poses coincide.
  double x = 0;
  for (auto* translations : {&state.ccdBoardTranslations, &state.pmdBoardTranslations}) {
    for (auto& camera : *translations) {
      for (auto& t : camera) t = TARV::Vector3(x += 100, 0, -1000);
    }
  }
  for (auto* sizes : {&state.ccdImageSizes, &state.pmdImageSizes}) {
    for (auto& camera : *sizes) camera.assign(2, ImageSize(640, 480));
  }
  return state;
}

TEST(RigScene, CamerasLinksAndBoardOfTheUsableImages) {
  const CalibrationState state = Rig();
  TARV::ThreeDOut scene;
  // The colour {1, 2, 3, 4} marks this point, so the VRML check at the end can show that clearing
  // dropped it.
  scene.AddPoint(TARV::Vector3(0, 0, 0), {1, 2, 3, 4});
  BuildRigScene(scene, state, true, {255, 0, 0, 255}, {0, 0, 255, 255});

  // Five usable images: five cameras, red ones for CCD and a blue one for PMD.
  ASSERT_EQ(scene.GetCameras().size(), 5u);
  // Red counts CCD 0 in both shots plus CCD 1 in shot 0, which gives 3; blue counts PMD 0 in both
  // shots, which gives 2.
  int red = 0, blue = 0;
  for (const auto& [id, camera] : scene.GetCameras()) {
    red += camera.Color == TARV::ColorRGBA{255, 0, 0, 255};
    blue += camera.Color == TARV::ColorRGBA{0, 0, 255, 255};
  }
  EXPECT_EQ(red, 3);
  EXPECT_EQ(blue, 2);

  ASSERT_EQ(scene.GetImages().size(), 1u);
  const auto& board = scene.GetImages().begin()->second;
  // The board spans (cornersX - 1) * squareSize = 7 * 30 = 210 across and (cornersY - 1) * 30 = 4
  // * 30 = 120 down from the first inner corner.
  EXPECT_DOUBLE_EQ(board.LowerRight[0], 210.0);
  EXPECT_DOUBLE_EQ(board.LowerRight[1], 120.0);

  // The VRML output holds one red CCD link (shot 0 only) and one blue CCD-PMD link (shot 0);
  // the cleared point is gone.
  const std::string path = TARV::testsupport::ProcessScratchFolder() + "/rig.wrl";
  ASSERT_EQ(scene.VRMLOut(path), 0);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string vrml = text.str();
  EXPECT_NE(vrml.find("#VRML V2.0"), std::string::npos);
  // 0.00392157 and 0.00784314 are 1/255 and 2/255, the marker point's red and green scaled to
  // 0..1; neither appears once clear is true.
  EXPECT_EQ(vrml.find("0.00392157 0.00784314"), std::string::npos);
}

TEST(RigScene, LinksFollowTheUsableShotsOfNeighbouringCameras) {
  CalibrationState state = Rig();
  const auto lineCount = [&state]() {
    TARV::ThreeDOut scene;
    BuildRigScene(scene, state, true, {255, 0, 0, 255}, {0, 0, 255, 255});
    const std::string path = TARV::testsupport::ProcessScratchFolder() + "/links.wrl";
    EXPECT_EQ(scene.VRMLOut(path), 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string vrml = text.str();
    // Each occurrence of the two-point coordIndex is counted as one link line.
    int lines = 0;
    for (std::size_t at = vrml.find("coordIndex [  0, 1, -1 ]"); at != std::string::npos;
         at = vrml.find("coordIndex [  0, 1, -1 ]", at + 1)) {
      ++lines;
    }
    return lines;
  };
  // Shot 0: CCD 0 - CCD 1 and CCD 1 - PMD 0; shot 1 lacks CCD 1.
  EXPECT_EQ(lineCount(), 2);
  state.ccdCornersValid[1][1] = true;
  // With every CCD image usable, each shot has one red and one blue link, which gives 4.
  EXPECT_EQ(lineCount(), 4);
  state.pmdCornersValid[0][0] = false;
  // Without PMD 0 in shot 0, that shot keeps only its red link: 1 + 2 = 3.
  EXPECT_EQ(lineCount(), 3);
}

// The view looks through an image's camera at the image's board pose; the image is shown as
// taken, so a perspective camera loses its lens distortion there, and only there.
TEST(RigScene, TheViewpointOfAnImageIsItsCameraAtItsBoardPose) {
  CalibrationState state = Rig();
  auto* lens =
      dynamic_cast<TARV::ProjectionParametersPerspective*>(state.ccdCameras[1].GetParameters(0));
  ASSERT_NE(lens, nullptr);
  // Distortion on CCD camera 1 must be missing from its viewpoint camera but kept in the state, as
  // the check after the loop shows.
  lens->SetDistortionDefault(-0.2, 0.05, 0.001, 0.002);
  // Rotations that are not the identity make the comparison of R meaningful.
  state.ccdBoardRotations[1][1].SetFromAxisAngle(0, 1, 0, 0.3);
  state.pmdBoardRotations[0][0].SetFromAxisAngle(1, 0, 0, -0.2);
  // Turning CCD camera 0 into a spherical camera makes image (CCD, 0, 1) report kSpherical.
  state.ccdCameras[0] = TARV::Projection();
  state.ccdCameras[0].AddSphericalCamera(TARV::Pose(), 1600, 1200, 800, 600, 386, 1.0);
  using Lens = ImageViewpoint::Lens;
  const struct {
    ImageRef ref;
    Lens lens;
  } cases[] = {{{CameraKind::CCD, 1, 1}, Lens::kPerspective},
               {{CameraKind::PMD, 0, 0}, Lens::kPerspective},
               {{CameraKind::CCD, 0, 1}, Lens::kSpherical}};
  for (const auto& c : cases) {
    const ImageRef& ref = c.ref;
    SCOPED_TRACE(testing::Message() << (ref.kind == CameraKind::CCD) << ref.camera << ref.image);
    const bool ccd = ref.kind == CameraKind::CCD;
    const TARV::RMatrix& R =
        (ccd ? state.ccdBoardRotations : state.pmdBoardRotations)[ref.camera][ref.image];
    const TARV::Vector3& C =
        (ccd ? state.ccdBoardTranslations : state.pmdBoardTranslations)[ref.camera][ref.image];
    ImageViewpoint viewpoint;
    ASSERT_TRUE(ViewpointOfImage(state, ref, viewpoint));
    EXPECT_EQ(viewpoint.lens, c.lens);
    EXPECT_TRUE(viewpoint.R == R);
    EXPECT_EQ((viewpoint.C - C).NormL2(), 0.0);
    // A spherical viewpoint is checked only for its lens and pose.
    if (c.lens != Lens::kPerspective) continue;
    const auto* camera = dynamic_cast<const TARV::ProjectionParametersPerspective*>(
        viewpoint.camera.GetParameters(0));
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR((camera->GetC() - C).NormL2(), 0.0, 1e-9);
    const TARV::RMatrix cameraR = camera->GetR();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(cameraR[i][j], R[i][j], 1e-9);
    EXPECT_EQ(camera->GetK()[0][0], 500.0);
    double k1, k2, p1, p2, r0;
    camera->GetDistortion(k1, k2, p1, p2, r0);
    EXPECT_EQ(std::abs(k1) + std::abs(k2) + std::abs(p1) + std::abs(p2), 0.0);
  }
  double k1, k2, p1, p2, r0;
  lens->GetDistortion(k1, k2, p1, p2, r0);
  EXPECT_EQ(k1, -0.2);

  ImageViewpoint none;
  // Image index 2 lies past the two shots, and CCD camera 2 past the two cameras.
  EXPECT_FALSE(ViewpointOfImage(state, {CameraKind::PMD, 0, 2}, none));
  EXPECT_FALSE(ViewpointOfImage(state, {CameraKind::CCD, 2, 0}, none));
}

}  // namespace
}  // namespace KOV

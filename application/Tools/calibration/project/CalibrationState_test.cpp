/*
 * Checks CalibrationState on small rigs built in memory, without files. Most tests start from
 * ThreeCameraRig, which sets the lists and pattern and then shapes the state. The tests cover the
 * defaults, reshaping, the done and not-done queries, the rule of rig shots, the image order and
 * its names, corner rotation and the checkerboard texture.
 */
#include "Tools/calibration/project/CalibrationState.h"

#include <gtest/gtest.h>

namespace KOV {
namespace {

// Two CCD cameras and one PMD camera, three shots each.
CalibrationState ThreeCameraRig(int cornersX = 3, int cornersY = 2) {
  // The amplitude lists stay empty. Shaping comes last so that every container matches the lists
  // and pattern set before it.
  CalibrationState state;
  state.ccdImageFiles = {{"c0a", "c0b", "c0c"}, {"c1a", "c1b", "c1c"}};
  state.pmdDepthFiles = {{"d0a", "d0b", "d0c"}};
  state.pmdIntensityFiles = {{"i0a", "i0b", "i0c"}};
  state.cornersX = cornersX;
  state.cornersY = cornersY;
  state.ShapeImageState();
  return state;
}

TEST(CalibrationState, StartsWithTheInitialValues) {
  const CalibrationState state;
  EXPECT_DOUBLE_EQ(state.rescaleFactor, 1.0);
  EXPECT_TRUE(state.imageListSelects);
  EXPECT_FALSE(state.autoInvalidate || state.autoRunning || state.calibrationStarted ||
               state.showingPMD || state.sceneInitialized);
  EXPECT_EQ(state.cornersX * state.cornersY + state.numCCDCameras + state.numPMDCameras, 0);
  // With no images at all, AllImagesDone is false, not vacuously true.
  EXPECT_FALSE(state.AllImagesDone());
}

TEST(CalibrationState, ShapingResetsEveryImageToNotProcessed) {
  CalibrationState state = ThreeCameraRig();
  // A moved position shows that reshaping returns it to image 0.
  state.currentCCDImage = 2;
  state.ShapeImageState();
  EXPECT_EQ(state.numCCDCameras, 2);
  EXPECT_EQ(state.numPMDCameras, 1);
  EXPECT_EQ(state.currentCCDImage, 0u);
  // Three cameras give two relative poses, three index lists for images and one for the PMD
  // camera's depth images.
  EXPECT_EQ(state.relativeRotations.size(), 2u);
  EXPECT_EQ(state.imageIndices.size(), 3u);
  EXPECT_EQ(state.depthImageIndices.size(), 1u);
  for (const auto* lists : {&state.ccdCornerLists, &state.pmdCornerLists}) {
    for (const auto& camera : *lists) {
      ASSERT_EQ(camera.size(), 3u);
      for (const CornerList& corners : camera) {
        // A 3 × 2 pattern gives 6 corners per image, each one the unprocessed marker.
        ASSERT_EQ(corners.size(), 6u);
        for (const auto& p : corners) EXPECT_TRUE(p[0] == -2 && p[1] == -2 && p[2] == 1);
      }
    }
  }
  EXPECT_EQ(state.pmdImageSizes[0][2], ImageSize(0, 0));
  EXPECT_FALSE(state.ccdProcessed[1][2] || state.ccdCornersValid[1][2]);
  EXPECT_FALSE(state.AllImagesDone());

  CalibrationState single;
  single.ccdImageFiles = {{"a"}};
  single.ShapeImageState();
  // A single camera has no other camera to be posed against.
  EXPECT_TRUE(single.relativeRotations.empty());
  EXPECT_TRUE(single.relativeTranslations.empty());
}

TEST(CalibrationState, AllImagesDoneNeedsEveryImageOfEveryCamera) {
  CalibrationState state = ThreeCameraRig();
  for (auto* flags : {&state.ccdProcessed, &state.pmdProcessed}) {
    for (auto& camera : *flags) camera.assign(camera.size(), true);
  }
  EXPECT_TRUE(state.AllImagesDone());
  ImageRef first;
  EXPECT_FALSE(state.FirstImageNotDone(first));
  // The first image not done in the image order: the CCD cameras' before the PMD cameras'.
  state.pmdProcessed[0][0] = false;
  state.ccdProcessed[1][1] = false;
  EXPECT_FALSE(state.AllImagesDone());
  ASSERT_TRUE(state.FirstImageNotDone(first));
  EXPECT_EQ(first.kind, CameraKind::CCD);
  EXPECT_EQ(first.camera, 1u);
  EXPECT_EQ(first.image, 1u);
  state.ccdProcessed[1][1] = true;
  ASSERT_TRUE(state.FirstImageNotDone(first));
  EXPECT_EQ(first.kind, CameraKind::PMD);
  EXPECT_EQ(first.camera, 0u);
  EXPECT_EQ(first.image, 0u);
}

TEST(CalibrationState, RuleOfRigShots) {
  CalibrationState state = ThreeCameraRig();
  // Only shot 1 of CCD camera 0 has corners. Camera 1 and the PMD camera are therefore admitted in
  // shot 1 and refused in shot 0, while CCD camera 0 is admitted in both.
  state.ccdCornersValid[0][1] = true;
  struct Case {
    CameraKind kind;
    unsigned camera, image;
    bool admitted;
  };
  const Case withCCD[] = {{CameraKind::CCD, 0, 0, true},
                          {CameraKind::CCD, 1, 0, false},
                          {CameraKind::CCD, 1, 1, true},
                          {CameraKind::PMD, 0, 0, false},
                          {CameraKind::PMD, 0, 1, true}};
  for (const Case& c : withCCD) {
    EXPECT_EQ(state.ShotAdmitsCorners(c.kind, c.camera, c.image), c.admitted)
        << c.camera << "/" << c.image;
  }

  // With no CCD camera, PMD camera 0 is the first camera of the rig, and its corners decide for
  // PMD camera 1.
  CalibrationState depthOnly;
  depthOnly.pmdDepthFiles = {{"a", "b"}, {"c", "d"}};
  depthOnly.pmdIntensityFiles = depthOnly.pmdDepthFiles;
  depthOnly.cornersX = depthOnly.cornersY = 2;
  depthOnly.ShapeImageState();
  depthOnly.pmdCornersValid[0][1] = true;
  const Case depth[] = {
      {CameraKind::PMD, 0, 0, true}, {CameraKind::PMD, 1, 0, false}, {CameraKind::PMD, 1, 1, true}};
  for (const Case& c : depth) {
    EXPECT_EQ(depthOnly.ShotAdmitsCorners(c.kind, c.camera, c.image), c.admitted)
        << c.camera << "/" << c.image;
  }
}

TEST(CalibrationState, TheFirstImageOfAShotIsTheRigsFirstCameras) {
  CalibrationState state = ThreeCameraRig();
  // The fourth intensity image has no CCD image in its shot, so the name comes back empty.
  state.pmdIntensityFiles[0].push_back("i0d");  // a shot the CCD cameras did not take
  CalibrationState depthOnly;
  // The assignment runs right to left, so both kinds of list get the same two lists.
  depthOnly.pmdDepthFiles = depthOnly.pmdIntensityFiles = {{"a", "b"}, {"c", "d"}};
  depthOnly.ShapeImageState();
  const struct {
    const CalibrationState* state;
    ImageRef ref;
    const char* first;
  } cases[] = {
      {&state, {CameraKind::CCD, 1, 2}, "c0c"},   {&state, {CameraKind::PMD, 0, 1}, "c0b"},
      {&state, {CameraKind::PMD, 0, 3}, ""},      {&depthOnly, {CameraKind::PMD, 1, 0}, "a"},
      {&depthOnly, {CameraKind::PMD, 1, 1}, "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.state->ShotFirstImageName(c.ref), c.first) << c.ref.camera << "/" << c.ref.image;
  }
}

TEST(CalibrationState, ImageOrderRunsThroughCCDThenIntensityImages) {
  const CalibrationState state = ThreeCameraRig();
  ImageRef ref;
  ASSERT_TRUE(state.ImageAtOrderPosition(4, ref));
  EXPECT_EQ(ref.kind, CameraKind::CCD);
  EXPECT_EQ(ref.camera, 1u);
  EXPECT_EQ(ref.image, 1u);
  EXPECT_EQ(state.ShownName(ref), "c1b");
  ASSERT_TRUE(state.ImageAtOrderPosition(6, ref));
  EXPECT_EQ(ref.kind, CameraKind::PMD);
  EXPECT_EQ(state.ShownName(ref), "i0a");
  EXPECT_FALSE(state.ImageAtOrderPosition(9, ref));

  // The image list's rows name the images at the positions they select.
  const std::vector<std::string> names = state.ImageOrderNames();
  ASSERT_EQ(names.size(), 9u);
  for (unsigned p = 0; p < names.size(); ++p) {
    ASSERT_TRUE(state.ImageAtOrderPosition(p, ref)) << p;
    EXPECT_EQ(state.ShownName(ref), names[p]) << p;
  }
}

TEST(CalibrationState, RotationTurnsSquareGridsBy90AndOthersBy180) {
  // The x coordinate stores each corner's original index. Four turns of 90° on 6 × 6, or two of
  // 180° on 9 × 6, must give back the starting order.
  for (const int across : {6, 9}) {
    const CalibrationState state = ThreeCameraRig(across, 6);
    CornerList corners;
    for (int i = 0; i < across * 6; ++i) corners.emplace_back(i, 0, 1);
    CornerList turned = state.RotatedCorners(corners);
    if (across == 6) {
      EXPECT_EQ(turned[0][0], 5);   // new (0,0) from old row 0, column 5
      EXPECT_EQ(turned[1][0], 11);  // new (0,1) from old row 1, column 5
      for (int i = 0; i < 3; ++i) turned = state.RotatedCorners(turned);
    } else {
      EXPECT_EQ(turned[0][0], 53);
      turned = state.RotatedCorners(turned);
    }
    for (int i = 0; i < across * 6; ++i) EXPECT_EQ(turned[i][0], i) << across;
  }
}

TEST(CalibrationState, TextureOfAnEightByFiveBoard) {
  // An 8 × 5 pattern gives 7 × 4 squares of 20 pixels, so the texture is 140 × 80. at reads the
  // first channel of a pixel.
  CalibrationState state = ThreeCameraRig(8, 5);
  state.topLeftBlack = 1;
  state.GenerateCheckerBoardImage();
  const TARV::Image<unsigned char>& t = state.checkerboardTexture;
  ASSERT_EQ(t.GetWidth(), 140u);
  ASSERT_EQ(t.GetHeight(), 80u);
  ASSERT_EQ(t.GetChannelCount(), 3u);
  const auto at = [&](unsigned x, unsigned y) { return t.GetImageDataArray()[y][3 * x]; };
  // Pixel (5, 5) lies in square (0, 0), which is black; (25, 5) lies in the white square (1, 0);
  // and (25, 25) lies in the black square (1, 1).
  EXPECT_EQ(at(5, 5), 0);
  EXPECT_EQ(at(25, 5), 245);
  EXPECT_EQ(at(25, 25), 0);

  state.intensityCalibration = true;
  state.GenerateCheckerBoardImage();
  const unsigned char firstRow[] = {0, 51, 102, 153};
  // x = 10, 50, 90 and 130 are the centres of the black squares 0, 2, 4 and 6 of the first row.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(at(10 + 40 * i, 10), firstRow[i]) << i;
  EXPECT_EQ(at(30, 30), 204);  // first black square of the second row

  // One corner across leaves no square, so the texture is released to width 0.
  state.cornersX = 1;
  state.GenerateCheckerBoardImage();
  EXPECT_EQ(state.checkerboardTexture.GetWidth(), 0u);
}

}  // namespace
}  // namespace KOV

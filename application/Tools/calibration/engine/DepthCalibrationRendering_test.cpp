/*
 * Tests how DepthCalibration renders a simulated board scene and how it names its debug images.
 * Each test builds a fresh scene with test::BoardScene: a 176x144 camera of focal length 200 looks
 * at the given distance and tilt at a board that is compared here with 5 x 4 squares of 40 mm. The
 * tests call Render_ for image 0, whose output is compared with depths, or for image 1, whose
 * output is compared with grey values. They then check masks and pixel values against a pinhole
 * model written out in the test itself. The static counters of DepthCalibration are put back to
 * zero by the test that sets them, because every test shares them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageIO.h"
#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/engine/BoardShading.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/DepthCalibrationTestSupport.h"
#include "Tools/calibration/engine/ParameterMove.h"

using namespace TARV;

namespace KOV {
namespace {

// Counts the nonzero pixels of a mask; an empty image gives 0.
unsigned Count(const Image<unsigned char>& mask) {
  unsigned n = 0;
  for (size_t k = 0; k < mask.GetPixelCount(); ++k) n += mask.GetImageData()[k] != 0;
  return n;
}

TEST(Rendering, DebugImageNameCarriesIterationCounterAndKind) {
  DepthCalibration dc;
  // One image is needed so that DebugImageName_ has a file name to build on.
  dc.AddImage("d/img.png", CornerList(), false, false, false, 0, 0, -1, -1);
  DepthCalibration::iterationCount = 3;
  DepthCalibration::debugImageCounter = 12;
  // Both counters are padded to five digits and placed before the kind and the base name, in the
  // file's own folder: 3 and 12 become 00003-00012.
  EXPECT_EQ(dc.DebugImageName_(0, "-Reprojected-"), "d/00003-00012-Reprojected-img.png");
  // These counters are static, so they are reset here to keep them out of later tests.
  DepthCalibration::iterationCount = 0;
  DepthCalibration::debugImageCounter = 0;
}

// A camera's pixel rays are kept for its estimate and for its intrinsics moved for difference
// quotients: a rendering with the focal length moved on this thread is the rendering of the
// estimate with that focal length, and the estimate's own rendering stays what it was.
TEST(Rendering, SoftwareRenderingWithAMovedIntrinsicIsThatOfTheMovedEstimate) {
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.2);
  const auto render = [&dc]() {
    Image<float> grey;
    Image<unsigned char> mask;
    // The call must succeed, and the grey values come back as a flat vector so that two renderings
    // compare exactly with == and !=.
    EXPECT_EQ(dc.Render_(1, grey, mask, true, true, true), 0);
    return std::vector<float>(grey.GetImageData(), grey.GetImageData() + grey.GetPixelCount());
  };
  const std::vector<float> before = render();
  std::vector<float> moved;
  {
    // The move lasts only for this scope, and its destructor has to undo it before the next
    // render.
    const ParameterMove move(0, 2.0);
    moved = render();
  }
  // After the scope the estimate renders exactly as before, so the move left nothing behind in the
  // rays kept for the estimate.
  EXPECT_EQ(render(), before);
  EXPECT_NE(moved, before);
  // Moving the estimate itself by the same amount must reproduce the moved rendering bit for bit.
  dc.IncrementParameter_(0, 2.0);
  EXPECT_EQ(render(), moved);
}

TEST(Rendering, SoftwareDepthIsTheDistanceToTheBoard) {
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.2);
  Image<float> depth;
  Image<unsigned char> mask;
  // This is the raw depth with no depth model, under the full mask; the last true keeps the
  // display image unpublished.
  ASSERT_EQ(dc.Render_(0, depth, mask, false, true, true), 0);
  ASSERT_EQ(depth.GetWidth(), 176u);
  // The tilt and camera centre that BoardScene was given are recomputed here to build the expected
  // values.
  const RMatrix R = test::RotationX(0.2);
  const Vector3 c = test::CentreFacingBoard(5, 4, 40.0, 1000.0);
  const BoardShading board(5, 4, true);
  unsigned inside = 0;
  for (unsigned y = 0; y < 144; ++y)
    for (unsigned x = 0; x < 176; ++x) {
      // The expected depth is the distance along the pixel's ray, with the principal point 88, 72
      // at the image centre.
      const double d = test::PinholeDistance(R, c, 200.0, 88.0, 72.0, x, y);
      // This is where the pixel's ray from c, rotated by R, meets the plane z = 0: the scale −c_z
      // / dir_z brings the ray down to zero height.
      const Vector3 p =
          c + (R * Vector3((x - 88.0) / 200.0, (y - 72.0) / 200.0, 1.0)) *
                  (-c[2] / (R * Vector3((x - 88.0) / 200.0, (y - 72.0) / 200.0, 1.0))[2]);
      // Board coordinates are in squares, 40 mm each.
      const bool expected = board.InsideValidArea(p[0] / 40.0, p[1] / 40.0);
      // Pixels right on the border of the valid area may go either way.
      const bool clear = board.InsideValidArea(p[0] / 40.0 + 0.01, p[1] / 40.0 + 0.01) ==
                         board.InsideValidArea(p[0] / 40.0 - 0.01, p[1] / 40.0 - 0.01);
      const bool masked = mask.GetImageDataArray()[y][x] != 0;
      // When offsets of ±0.01 square (0.4 mm) agree, the pixel's ray does not lie on the border,
      // so the mask must match exactly.
      if (clear) {
        EXPECT_EQ(masked, expected) << x << " " << y;
      }
      if (masked) {
        ++inside;
        EXPECT_NEAR(depth.GetImageDataArray()[y][x], d, 1e-3) << x << " " << y;
      } else {
        // Pixels outside the mask must hold exactly zero depth.
        EXPECT_EQ(depth.GetImageDataArray()[y][x], 0.0f);
      }
    }
  // This keeps the test from passing on an almost empty mask.
  EXPECT_GT(inside, 500u);

  // With the linear depth model d' = (1 + d1) d + d0 applied at the masked pixels.
  dc.depthParams[0] = {10.0, 0.01};
  Image<float> modelled;
  ASSERT_EQ(dc.Render_(0, modelled, mask, true, true, true), 0);
  for (size_t k = 0; k < mask.GetPixelCount(); ++k)
    if (mask.GetImageData()[k] != 0) {
      // With d0 = 10 and d1 = 0.01, a raw depth of 1000 mm becomes 1.01 × 1000 + 10 = 1020 mm.
      ASSERT_NEAR(modelled.GetImageData()[k], 1.01 * depth.GetImageData()[k] + 10.0, 1e-2);
    }
}

TEST(Rendering, BoardOutOfViewOrAlongTheRaysGivesAnEmptyMask) {
  struct Case {
    const char* what;
    double tilt;
    Vector3 centre;
  } cases[] = {
      {"turned away", 3.14159, test::CentreFacingBoard(5, 4, 40.0, 1000.0)},
      {"beside the board", 0.0, Vector3(5000.0, 0.0, -1000.0)},
      {"in the board plane", 1.5707963267948966, Vector3(80.0, -500.0, 0.0)},
  };
  // Each case gets a fresh scene and then overrides image 0's rotation and camera centre, which
  // are the first three entries of the pose.
  for (const Case& c : cases) {
    DepthCalibration dc;
    test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.0);
    dc.baseRotations[0] = test::RotationX(c.tilt);
    for (int k = 0; k < 3; ++k) dc.poses[0][k] = c.centre[k];
    Image<float> depth;
    Image<unsigned char> mask;
    ASSERT_EQ(dc.Render_(0, depth, mask, false, true, true), 0);
    EXPECT_EQ(Count(mask), 0u) << c.what;
    for (size_t k = 0; k < depth.GetPixelCount(); ++k) ASSERT_EQ(depth.GetImageData()[k], 0.0f);
  }
}

TEST(Rendering, WhiteOnlyKeepsWhiteSquaresAwayFromEdges) {
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 800.0, 0.0);
  // With whiteOnly set, a false fifth argument restricts the depth mask to the white squares.
  dc.whiteOnly = true;
  Image<float> depth, grey;
  Image<unsigned char> all, white, greyMask;
  dc.Render_(0, depth, all, false, true, true);
  dc.Render_(0, depth, white, false, false, true);
  dc.Render_(1, grey, greyMask, false, false, true);
  // The grey rendering of image 1 keeps its full mask even when the fifth argument is false.
  EXPECT_EQ(Count(all), Count(greyMask));
  // Squares are 10 pixels wide here: a pixel within about 1.5 pixels of an edge sees some black
  // through its area and the lens's blur, so about a third of each white square counts.
  EXPECT_GT(Count(white), Count(all) / 8);
  EXPECT_LT(Count(white), Count(all) / 4);
  for (size_t k = 0; k < white.GetPixelCount(); ++k)
    if (white.GetImageData()[k] != 0) {
      // Every pixel that is kept as white must render almost full white.
      ASSERT_GT(grey.GetImageData()[k], 250.0f);
    }
}

TEST(Rendering, IntensityRenderingAppliesTheImageGainAndOffset) {
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 800.0, 0.0);
  Image<float> plain, lit;
  Image<unsigned char> mask;
  dc.Render_(1, plain, mask, false, false, true);
  // An offset of 10 and a gain of 0.5 give plain × 1.5 + 10, so 200 becomes 310.
  dc.intensityParams[0] = {10.0, 0.5};
  dc.Render_(1, lit, mask, false, false, true);
  unsigned white = 0;
  for (size_t k = 0; k < mask.GetPixelCount(); ++k)
    if (mask.GetImageData()[k] != 0) {
      ASSERT_NEAR(lit.GetImageData()[k], plain.GetImageData()[k] * 1.5f + 10.0f, 1e-3);
      white += plain.GetImageData()[k] > 254.0f;
    }
  // At least 100 white pixels ensure that the gain was also checked at high values.
  EXPECT_GT(white, 100u);
  // Kept beside the test program for a look at the anti-aliased board.
  Image<unsigned char> shown;
  ImageConvert::ConvertST(plain, shown, ImageBase::ST_unsignedchar);
  // The image is written to the working folder, and a failed save fails the test.
  EXPECT_EQ(ImageIO::Save("software-rendering.png", shown), 0);
}

TEST(Rendering, CornersComeInRowOrderThroughTheCurrentCamera) {
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.1);
  // The radial distortion is strong, so the check covers the distortion of the current camera and
  // not just a pinhole.
  dc.intrinsics[0][4] = -0.2;  // k1
  std::vector<HomgPoint2D> corners;
  ASSERT_EQ(dc.ReprojectCorners_(1, corners), 0);  // no image file is read without output
  ASSERT_EQ(corners.size(), 20u);
  Projection P;
  ASSERT_EQ(dc.GetProjection(1, P), 0);
  // Corner j * 5 + i is the board point (40 i, 40 j): the corners come in rows of five, in row
  // order.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) {
      HomgPoint2D expected = P.Project(HomgPoint3D(i * 40.0, j * 40.0, kBoardPlaneZ), 0, false);
      HomgPoint2D got = corners[j * 5 + i];
      expected.Homogenize();
      got.Homogenize();
      EXPECT_NEAR(got[0], expected[0], 1e-9);
      EXPECT_NEAR(got[1], expected[1], 1e-9);
    }
  // x grows along a row, and y grows from row 0 to row 1, which starts at corner 5.
  EXPECT_LT(corners[0][0] / corners[0][2], corners[1][0] / corners[1][2]);
  EXPECT_LT(corners[0][1] / corners[0][2], corners[5][1] / corners[5][2]);
}

TEST(Rendering, DisplayImageOnlyWithAMeasuredImageOfTheRenderedSize) {
  const std::string depthFile = TARV::testsupport::ProcessScratchFolder() + "/display-depth.kov";
  const std::string greyFile = TARV::testsupport::ProcessScratchFolder() + "/display-grey.kov";
  // Writes a measured depth image of the given size with every pixel 900. An ASSERT inside leaves
  // only the lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  const auto measured = [&](unsigned w, unsigned h) {
    Image<float> image;
    image.Init(w, h, 1);
    image.FillROIWithValue(900.0f);
    ASSERT_EQ(ImageIO::Save(depthFile, image), 0);
  };
  Image<float> depth;
  Image<unsigned char> mask, shown;
  {
    DepthCalibration dc;
    test::BoardScene(dc, 176, 144, 200.0, 800.0, 0.0, depthFile, greyFile);
    dc.publishDisplayImage = true;
    ASSERT_NO_FATAL_FAILURE(measured(10, 10));
    // A measured image of 10x10 does not match the 176x144 rendering, so no display image is
    // published.
    dc.Render_(0, depth, mask, false, true, false);
    EXPECT_EQ(dc.GetCurrentImage(shown), -1);
  }
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 800.0, 0.0, depthFile, greyFile);
  dc.publishDisplayImage = true;
  ASSERT_NO_FATAL_FAILURE(measured(176, 144));
  dc.Render_(0, depth, mask, false, true, true);  // no output asked for
  EXPECT_EQ(dc.GetCurrentImage(shown), -1);
  // With the size matching and output asked for, the display image is published at the rendered
  // width.
  dc.Render_(0, depth, mask, false, true, false);
  ASSERT_EQ(dc.GetCurrentImage(shown), 0);
  EXPECT_EQ(shown.GetWidth(), 176u);
  // Only the depth file is ever written, so only that file is removed.
  std::remove(depthFile.c_str());
}

}  // namespace
}  // namespace KOV

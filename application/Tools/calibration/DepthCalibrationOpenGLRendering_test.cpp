#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "Tools/calibration/DepthCalibration.h"
#include "Tools/calibration/DepthCalibrationTestSupport.h"

using namespace TARV;

namespace KOV {
namespace {

/// A pixel whose 3 x 3 neighbourhood lies inside the mask, away from its border.
bool Interior(const Image<unsigned char>& mask, unsigned x, unsigned y) {
  if (x == 0 || y == 0 || x + 1 >= mask.GetWidth() || y + 1 >= mask.GetHeight()) return false;
  for (unsigned j = y - 1; j <= y + 1; ++j)
    for (unsigned i = x - 1; i <= x + 1; ++i)
      if (mask.GetImageDataArray()[j][i] == 0) return false;
  return true;
}

/// A pixel whose 3 x 3 neighbourhood is wholly inside or wholly outside the mask.
bool AwayFromBorder(const Image<unsigned char>& mask, unsigned x, unsigned y) {
  if (x == 0 || y == 0 || x + 1 >= mask.GetWidth() || y + 1 >= mask.GetHeight()) return false;
  const bool centre = mask.GetImageDataArray()[y][x] != 0;
  for (unsigned j = y - 1; j <= y + 1; ++j)
    for (unsigned i = x - 1; i <= x + 1; ++i)
      if ((mask.GetImageDataArray()[j][i] != 0) != centre) return false;
  return true;
}

/// A pixel whose 5 x 5 neighbourhood holds one value.
bool Flat(const Image<float>& image, unsigned x, unsigned y) {
  if (x < 2 || y < 2 || x + 2 >= image.GetWidth() || y + 2 >= image.GetHeight()) return false;
  for (unsigned j = y - 2; j <= y + 2; ++j)
    for (unsigned i = x - 2; i <= x + 2; ++i)
      if (image.GetImageDataArray()[j][i] != image.GetImageDataArray()[y][x]) return false;
  return true;
}

struct Agreement {
  double maxDifference = 0.0;
  unsigned compared = 0;
  unsigned maskMismatches = 0;
};

/// Renders the image in software and through OpenGL and compares them inside both masks.
/// With flatOnly, only pixels whose 5 x 5 neighbourhood is one grey value in software: the
/// OpenGL board texture is filtered, so the edges of its squares are wider.
Agreement Compare(DepthCalibration& dc, unsigned image, bool applyDepthModel, bool allValid,
                  bool flatOnly = false) {
  Image<float> sw, gl;
  Image<unsigned char> swMask, glMask;
  Agreement a;
  dc.SetSoftwareRendering(true);
  EXPECT_EQ(dc.Render_(image, sw, swMask, applyDepthModel, allValid, true), 0);
  dc.SetSoftwareRendering(false);
  EXPECT_EQ(dc.Render_(image, gl, glMask, applyDepthModel, allValid, true), 0);
  EXPECT_TRUE(dc.offscreenReady.load());
  EXPECT_EQ(gl.GetWidth(), sw.GetWidth());
  EXPECT_EQ(gl.GetHeight(), sw.GetHeight());
  EXPECT_EQ(glMask.GetWidth(), sw.GetWidth());
  if (gl.GetWidth() != sw.GetWidth() || gl.GetHeight() != sw.GetHeight() ||
      glMask.GetWidth() != sw.GetWidth() || glMask.GetHeight() != sw.GetHeight())
    return a;
  for (unsigned y = 0; y < sw.GetHeight(); ++y)
    for (unsigned x = 0; x < sw.GetWidth(); ++x) {
      if (AwayFromBorder(swMask, x, y) &&
          (swMask.GetImageDataArray()[y][x] != 0) != (glMask.GetImageDataArray()[y][x] != 0))
        ++a.maskMismatches;
      if (!Interior(swMask, x, y) || !Interior(glMask, x, y)) continue;
      if (flatOnly && !Flat(sw, x, y)) continue;
      ++a.compared;
      a.maxDifference = std::max<double>(
          a.maxDifference, std::fabs(sw.GetImageDataArray()[y][x] - gl.GetImageDataArray()[y][x]));
    }
  return a;
}

/// A board of 5 x 4 inner corners of 40 mm seen by a camera with radial distortion, as an
/// intensity image (0) and a depth image (1).
void DistortedScene(DepthCalibration& dc, unsigned w, unsigned h) {
  dc.SetCheckerboard(5, 4, 40.0, true);
  dc.SetDepthErrorModel(DEPTH_MODEL_LINEAR);
  ProjectionParametersPerspective camera = test::PerspectiveCamera(w, h, 0.9 * w);
  camera.SetDistortionRadial(-0.15, 0.05);
  dc.AddIntrinsics(test::Rig(camera));
  dc.AddPose(test::Rotation(0.25, -0.2), test::CentreFacingBoard(5, 4, 40.0, 900.0));
  const int intensity = dc.AddIntensityParameters({12.0, 0.1});
  const int depth = dc.AddDepthParameters({0.0, 0.0});
  dc.AddImage("distorted-intensity.png", CornerList(20), false, false, true, 0, 0, intensity, -1);
  dc.AddImage("distorted-depth.png", CornerList(20), true, false, true, 0, 0, depth, -1);
}

TEST(OpenGLRendering, AgreesWithTheSoftwareRenderer) {
  struct Case {
    const char* what;
    bool tof;
    unsigned image;
    bool applyDepthModel, whiteOnly, allValid;
    bool flatOnly;
    unsigned minimum;
  };
  const Case cases[] = {
      {"distorted intensity", false, 0, false, false, false, true, 500},
      {"distorted depth", false, 1, false, false, true, false, 3000},
      {"time-of-flight depth with model", true, 0, true, false, false, false, 1000},
      {"time-of-flight depth, white squares", true, 0, true, true, false, false, 200},
      {"time-of-flight intensity", true, 1, false, false, false, true, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DepthCalibration dc;
    if (c.tof) {
      test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.2);
      dc.depthParams[0] = {10.0, 0.01};
    } else {
      DistortedScene(dc, 320, 240);
    }
    dc.whiteOnly = c.whiteOnly;
    const Agreement a = Compare(dc, c.image, c.applyDepthModel, c.allValid, c.flatOnly);
    EXPECT_GT(a.compared, c.minimum);
    // 1 mm of depth, 1 grey level.
    EXPECT_LE(a.maxDifference, 1.0);
    EXPECT_EQ(a.maskMismatches, 0u);
    std::printf("%s: %u pixels, largest difference %.4f, mask mismatches %u\n", c.what, a.compared,
                a.maxDifference, a.maskMismatches);
  }
}

TEST(OpenGLRendering, RendersOnTheWorkerThreadAndAgainAfterwards) {
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.2);
  Agreement first, second;
  std::thread worker([&] { first = Compare(dc, 0, false, true); });
  worker.join();
  // The off-screen context moves to the thread that renders next.
  std::thread again([&] { second = Compare(dc, 0, false, true); });
  again.join();
  for (const Agreement& a : {first, second}) {
    EXPECT_GT(a.compared, 1000u);
    EXPECT_LE(a.maxDifference, 1.0);
    EXPECT_EQ(a.maskMismatches, 0u);
  }
}

TEST(OpenGLRendering, BoardOutOfViewGivesAnEmptyMask) {
  DepthCalibration dc;
  test::BoardScene(dc, 176, 144, 200.0, 1000.0, 0.2);
  dc.AddPose(test::RotationX(0.0), Vector3(5000.0, 0.0, -1000.0));
  dc.imagePose[0] = 1;
  dc.SetSoftwareRendering(false);
  Image<float> depth;
  Image<unsigned char> mask;
  ASSERT_EQ(dc.Render_(0, depth, mask, false, true, true), 0);
  ASSERT_EQ(mask.GetWidth(), 176u);
  for (size_t k = 0; k < mask.GetPixelCount(); ++k) {
    ASSERT_EQ(mask.GetImageData()[k], 0);
    ASSERT_EQ(depth.GetImageData()[k], 0.0f);
  }
}

}  // namespace
}  // namespace KOV

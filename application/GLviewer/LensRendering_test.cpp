// Fisheye and lens-distortion rendering against the camera models: the rendered checkerboard
// corners lie where the models project them, depth follows the rays, and what the models
// cannot see keeps the clear colour.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "GLviewer/GLProjection.h"
#include "GLviewer/GLviewerTestScenes.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "OpenGLFramework/Base/GLTestContext.h"

namespace KOV {
namespace {

using TARV::HomgPoint2D;
using TARV::HomgPoint3D;
using TARV::Vector3;
using testsupport::CheckerboardScene;
using testsupport::PlaneScene;

using LensRenderingTest = TARV::testsupport::GLTest;

TARV::Projection DistortedRig() {
  TARV::Projection rig;
  TARV::KMatrix K;
  K[0][0] = 520.0;
  K[1][1] = 515.0;
  K[0][2] = 331.7;
  K[1][2] = 236.2;
  rig.AddPerspectiveCamera(TARV::Pose(), K, 640, 480, TARV::DISTYPE_DEF,
                           {-0.21, 0.06, 0.0012, -0.0007});
  return rig;
}

TARV::Projection FisheyeRig() {
  TARV::Projection rig;
  rig.AddSphericalCamera(TARV::Pose(), 640, 480, 320.3, 239.6, 230.0, 1.0);
  return rig;
}

/// Largest distance between the rendered inner corners (refined by OpenCV from the projected
/// positions rounded and offset by a pixel) and where the camera model projects them.
double WorstCornerError(const TARV::Image<unsigned char>& image, const TARV::Projection& rig,
                        const CheckerboardScene& board, int columns, int rows,
                        const std::string& png) {
  cv::Mat grey(image.GetHeight(), image.GetWidth(), CV_8UC3,
               const_cast<unsigned char*>(image.GetImageData()));
  cv::Mat g;
  cv::cvtColor(grey, g, cv::COLOR_RGB2GRAY);
  if (!png.empty()) cv::imwrite(png, g);
  std::vector<cv::Point2f> found, expected;
  for (int j = 0; j < rows - 1; ++j) {
    for (int i = 0; i < columns - 1; ++i) {
      const Vector3 X = board.InnerCorner(i, j);
      const HomgPoint2D p = rig.Project(HomgPoint3D(X[0], X[1], X[2], 1.0), 0, false);
      expected.emplace_back(static_cast<float>(p[0]), static_cast<float>(p[1]));
      found.emplace_back(std::round(p[0]) + 1.0f, std::round(p[1]) - 1.0f);
    }
  }
  cv::cornerSubPix(g, found, cv::Size(8, 8), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 100, 1e-4));
  double worst = 0.0;
  for (size_t k = 0; k < found.size(); ++k) {
    worst = std::max(worst, static_cast<double>(cv::norm(found[k] - expected[k])));
  }
  return worst;
}

TEST_F(LensRenderingTest, DistortedCheckerboardCornersLieWhereTheCameraProjectsThem) {
  const TARV::Projection rig = DistortedRig();
  GLProjection camera(true);
  camera.SetZNearZFar(0.1f, 10.0f);
  camera.SetProjection(rig);
  CheckerboardScene board(10, 8, 0.12, -0.6, -0.48, 1.0);
  ASSERT_EQ(camera.Draw({&board}, nullptr), 0);
  TARV::Image<unsigned char> image;
  camera.GetImage(image);
  ASSERT_EQ(image.GetWidth(), 640u);
  const double worst = WorstCornerError(image, rig, board, 10, 8, "distorted_board.png");
  RecordProperty("worst_corner_error_px", std::to_string(worst));
  EXPECT_LT(worst, 0.1);
}

TEST_F(LensRenderingTest, DistortedViewFilledByAWhitePlaneIsWhiteUpToItsOuterPixels) {
  // The outermost pixels' undistorted positions reach half a frame pixel beyond the frame's
  // right and bottom edges (the last pixel centres lie a whole pixel inside them); the warp must
  // take the frame's edge value there, not blend in what lies outside.
  struct Case {
    const char* what;
    unsigned w, h;
    TARV::DistortionType type;
    std::vector<double> coefficients;
  };
  const Case cases[] = {
      {"barrel, tangential terms", 640, 480, TARV::DISTYPE_DEF, {-0.21, 0.06, 0.0012, -0.0007}},
      {"radial", 320, 240, TARV::DISTYPE_RADIAL, {-0.15, 0.05, 0.0, 0.0}},
      {"pincushion", 200, 150, TARV::DISTYPE_DEF, {0.12, 0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TARV::KMatrix K;
    K[0][0] = 0.8 * c.w;
    K[1][1] = 0.8 * c.w + 3.0;
    K[0][2] = 0.5 * c.w - 0.5 + 2.3;
    K[1][2] = 0.5 * c.h - 0.5 - 1.7;
    TARV::Projection rig;
    rig.AddPerspectiveCamera(TARV::Pose(), K, c.w, c.h, c.type, c.coefficients);
    GLProjection camera(true);
    camera.SetZNearZFar(0.1f, 10.0f);
    camera.SetProjection(rig);
    PlaneScene plane(2.0, 50.0);
    ASSERT_EQ(camera.Draw({&plane}, nullptr), 0);
    TARV::Image<unsigned char> image;
    camera.GetImage(image);
    TARV::Image<float> z;
    ASSERT_EQ(camera.GetZBuffer(z), 0);
    ASSERT_EQ(image.GetWidth(), c.w);
    ASSERT_EQ(z.GetHeight(), c.h);
    int darkest = 255;
    for (unsigned y = 0; y < c.h; ++y)
      for (unsigned x = 0; x < 3 * c.w; ++x)
        darkest = std::min<int>(darkest, image.GetImageDataArray()[y][x]);
    EXPECT_GE(darkest, 254);
    // The plane faces the camera: one window depth everywhere, the outer pixels included.
    const float centre = z.GetImageDataArray()[c.h / 2][c.w / 2];
    double worstDepth = 0.0;
    for (size_t k = 0; k < z.GetPixelCount(); ++k)
      worstDepth = std::max<double>(worstDepth, std::fabs(z.GetImageData()[k] - centre));
    EXPECT_LT(centre, 1.0f);
    EXPECT_LT(worstDepth, 1e-6);
    std::printf("%s: darkest grey %d, largest depth difference %.2e\n", c.what, darkest,
                worstDepth);
  }
}

TEST_F(LensRenderingTest, FisheyeCheckerboardCornersLieWhereTheCameraProjectsThem) {
  const TARV::Projection rig = FisheyeRig();
  GLProjection camera(true);
  camera.SetZNearZFar(0.1f, 10.0f);
  camera.SetProjection(rig);
  CheckerboardScene board(10, 8, 0.2, -1.0, -0.8, 1.0);
  ASSERT_EQ(camera.Draw({&board}, nullptr), 0);
  EXPECT_EQ(camera.GetFisheyeFaceSize(), 512);
  TARV::Image<unsigned char> image;
  camera.GetImage(image);
  const double worst = WorstCornerError(image, rig, board, 10, 8, "fisheye_board.png");
  RecordProperty("worst_corner_error_px", std::to_string(worst));
  EXPECT_LT(worst, 0.1);
}

TEST_F(LensRenderingTest, FisheyeViewOfAWhitePlaneIsWhiteAcrossTheSeamsOfTheCube) {
  // Rays along the edges between two cube faces read each face at its outer edge.
  GLProjection camera(true);
  camera.SetZNearZFar(0.1f, 20.0f);
  camera.SetProjection(FisheyeRig());
  PlaneScene plane(1.0, 500.0);
  ASSERT_EQ(camera.Draw({&plane}, nullptr), 0);
  TARV::Image<unsigned char> image;
  camera.GetImage(image);
  ASSERT_EQ(image.GetHeight(), 480u);
  // Up to 72° off the axis: the plane fills that cone and the seams cross it.
  int darkest = 255;
  unsigned checked = 0;
  for (unsigned y = 0; y < 480; ++y)
    for (unsigned x = 0; x < 640; ++x)
      if (std::hypot(x - 320.3, y - 239.6) <= 0.8 * 230.0) {
        ++checked;
        for (unsigned c = 0; c < 3; ++c)
          darkest = std::min<int>(darkest, image.GetImageDataArray()[y][3 * x + c]);
      }
  EXPECT_GT(checked, 100000u);
  EXPECT_GE(darkest, 254);
}

TEST_F(LensRenderingTest, FisheyeDepthIsTheLinearDistanceAlongTheRay) {
  GLProjection camera(true);
  const double zNear = 0.5, zFar = 20.0, d = 3.0;
  camera.SetZNearZFar(zNear, zFar);
  camera.SetProjection(FisheyeRig());
  PlaneScene plane(d, 50.0);
  ASSERT_EQ(camera.Draw({&plane}, nullptr), 0);
  TARV::Image<float> z;
  ASSERT_EQ(camera.GetZBuffer(z), 0);
  // Principal point (320.3, 239.6): pixel (320, 240) looks within a fraction of a degree of
  // the axis.
  EXPECT_NEAR(z.GetImageDataArray()[240][320], (d - zNear) / (zFar - zNear), 2e-4);
  // 30° off the axis the plane is d / cos 30° away.
  const double r = 230.0 * (M_PI / 6) / (M_PI / 2);
  const int x = static_cast<int>(std::lround(320.3 + r));
  const HomgPoint2D p(x, 240, 1.0);
  const Vector3 ray = camera.TARV::Projection::GetParameters(0)->UnProjectLocal(p, false);
  EXPECT_NEAR(z.GetImageDataArray()[240][x], (d / ray[2] - zNear) / (zFar - zNear), 5e-4);
  // Outside the image circle nothing is drawn: depth and colour keep their clear values.
  EXPECT_EQ(z.GetImageDataArray()[5][5], 1.0f);
  TARV::Image<unsigned char> image;
  camera.GetImage(image);
  EXPECT_EQ(image.GetImageDataArray()[5][5 * 3], 0);
  EXPECT_EQ(image.GetImageDataArray()[240][320 * 3], 255);
}

}  // namespace
}  // namespace KOV

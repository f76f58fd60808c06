/*
 * Tests of GLProjection against the camera models it is given: each test builds a rig, hands it to
 * a GLProjection with SetProjection, draws SceneBase scenes with Draw and reads back colour, grey,
 * depth or unprojected points to compare with the rig's own Project and UnProjectToRay. A
 * GLProjection keeps its parameters and last frame between calls, so reads such as GetImage and
 * GetZBuffer depend on a Draw having run first. Failing calls report through stdout or stderr,
 * which the tests capture to check the messages.
 */
#include "GLviewer/GLProjection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GLviewer/GLviewerTestScenes.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "OpenGLFramework/Base/GLTestContext.h"

namespace KOV {
namespace {

using TARV::HomgPoint2D;
using TARV::HomgPoint3D;
using TARV::Vector3;
using testsupport::PlaneScene;

using GLProjectionTest = TARV::testsupport::GLTest;

// Builds a single distortion-free perspective camera at the identity pose with focal lengths 0.9·w
// and 0.92·w, so fx and fy differ; for w = 161 they are 144.9 and 148.12.
TARV::Projection PerspectiveRig(unsigned w, unsigned h, double skew, double cx, double cy) {
  TARV::Projection rig;
  TARV::KMatrix K;
  K[0][0] = 0.9 * w;
  K[0][1] = skew;
  K[1][1] = 0.92 * w;
  K[0][2] = cx;
  K[1][2] = cy;
  rig.AddPerspectiveCamera(TARV::Pose(), K, w, h, TARV::DISTYPE_DEF, {0, 0, 0, 0});
  return rig;
}

// Runs the call while gtest captures stdout and returns what it printed, so a test can search for
// a message.
std::string Captured(const std::function<void()>& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

/// Points drawn as single pixels; a point's window position is read back through feedback.
class MarkerScene : public SceneBase {
 public:
  // Each point is drawn as one white pixel of size 1, so a lit pixel shows exactly where OpenGL
  // placed the point.
  explicit MarkerScene(std::vector<Vector3> points) : points_(std::move(points)) {}
  void Draw() override {
    glColor3f(1, 1, 1);
    glPointSize(1.0f);
    glBegin(GL_POINTS);
    for (const Vector3& p : points_) glVertex3d(p[0], p[1], p[2]);
    glEnd();
  }

 private:
  std::vector<Vector3> points_;
};

TEST_F(GLProjectionTest, FreshCameraHasNothingToDrawOrRead) {
  GLProjection camera(true);
  // Without parameters Draw returns -1, and updating the projection matrix prints a message and
  // returns -1 too.
  EXPECT_EQ(camera.Draw({}, nullptr), -1);
  EXPECT_NE(Captured([&] {
              EXPECT_EQ(camera.UpdateGLProjectionMatrix_(0, 0, 4, 4), -1);
            }).find("no parameters available!"),
            std::string::npos);
  // Parameters are set but nothing has been rendered yet, so GetImage leaves the image empty and
  // GetZBuffer fails.
  camera.SetProjection(PerspectiveRig(40, 30, 0, 19.5, 14.5));
  TARV::Image<unsigned char> image;
  TARV::Image<float> depth;
  const std::string out = Captured([&] {
    camera.GetImage(image);
    EXPECT_EQ(camera.GetZBuffer(depth), -1);
  });
  EXPECT_NE(out.find("You never rendered, no screenshot now."), std::string::npos);
  EXPECT_TRUE(image.IsEmpty());
}

// The markers sit at z = 2 + x, from 1.3 to 2.8, all within the near and far planes set below.
TEST_F(GLProjectionTest, MarkersLandWhereTheCameraModelProjectsThem) {
  // Skew and a principal point off centre.
  const TARV::Projection rig = PerspectiveRig(161, 121, 7.5, 90.3, 52.8);
  GLProjection camera(true);
  camera.SetZNearZFar(0.1f, 100.0f);
  camera.SetProjection(rig);
  std::vector<Vector3> points;
  for (double x : {-0.7, -0.2, 0.31, 0.8}) {
    for (double y : {-0.3, 0.07, 0.35}) points.emplace_back(x, y, 2.0 + x);
  }
  MarkerScene markers(points);
  ASSERT_EQ(camera.Draw({&markers}, nullptr), 0);

  // Window positions of the markers as OpenGL computes them, through feedback.
  camera.GetRenderTarget()->Bind();
  // The viewport must span the whole 161 × 121 image so feedback window coordinates match image
  // pixels.
  glViewport(0, 0, 161, 121);
  // A GL_2D point token takes three floats (token, x, y); four per point plus 16 leaves room to
  // spare.
  std::vector<GLfloat> feedback(points.size() * 4 + 16);
  glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_2D, feedback.data());
  glRenderMode(GL_FEEDBACK);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(camera.GetProjectionMatrix());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(camera.GetModelViewMatrix());
  markers.Draw();
  // In feedback mode glRenderMode returns the number of values written; 3 per point means no
  // marker was clipped.
  ASSERT_EQ(glRenderMode(GL_RENDER), static_cast<GLint>(points.size() * 3));
  // Reset both matrices to identity so later GL use in the fixture starts from a clean state.
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);

  TARV::Image<unsigned char> image;
  camera.GetImage(image);
  double worst = 0.0;
  for (size_t k = 0; k < points.size(); ++k) {
    // The rig's projection, without distortion, is the reference for both OpenGL's window position
    // and the lit pixel.
    const HomgPoint2D p =
        rig.Project(HomgPoint3D(points[k][0], points[k][1], points[k][2], 1.0), 0, false);
    // Window x from the left edge, y from the bottom; pixel centres at half-integers.
    const double u = feedback[3 * k + 1] - 0.5, v = 121 - feedback[3 * k + 2] - 0.5;
    // Window y runs up from the bottom with pixel centres at half-integers; a window position
    // (0.5, 120.5) maps to image pixel (0, 0).
    worst = std::max(worst, std::hypot(u - p[0], v - p[1]));
    // The lit pixel is the one whose centre is nearest to the projection.
    const int px = static_cast<int>(std::lround(p[0])), py = static_cast<int>(std::lround(p[1]));
    // Red channel of pixel px in row py; the markers are white, so the nearest pixel must be full
    // brightness.
    EXPECT_EQ(image.GetImageDataArray()[py][3 * px], 255) << k;
  }
  RecordProperty("worst_marker_error_px", std::to_string(worst));
  EXPECT_LT(worst, 0.05);
}

TEST_F(GLProjectionTest, DepthOfAPlaneAndItsUnprojectedPoints) {
  const TARV::Projection rig = PerspectiveRig(161, 121, 2.0, 77.0, 63.0);
  GLProjection camera(true);
  camera.SetZNearZFar(0.5f, 50.0f);
  camera.SetProjection(rig);
  PlaneScene plane(2.0, 10.0);
  ASSERT_EQ(camera.Draw({&plane}, nullptr), 0);
  TARV::Image<float> z, distance;
  // Metric z per pixel, with 0 where nothing was drawn; the plane covers the whole view, so every
  // sample is valid.
  ASSERT_EQ(camera.GetMetricZMap(z, 0.0f), 0);
  // Distance along the viewing ray, with -1 where nothing was drawn.
  ASSERT_EQ(camera.GetDepthMap(distance, -1.0f), 0);
  double worstZ = 0.0, worstPoint = 0.0;
  for (unsigned y = 0; y < 121; y += 10) {
    for (unsigned x = 0; x < 161; x += 10) {
      worstZ = std::max(worstZ, std::abs(z.GetImageDataArray()[y][x] - 2.0) / 2.0);
      const Vector3 ray = rig.UnProjectToRay(HomgPoint2D(x, y, 1.0), 0, false);
      // For a unit ray the plane z = 2 lies at distance 2 / ray[2]; the tolerance is 0.5 % of
      // that.
      EXPECT_NEAR(distance.GetImageDataArray()[y][x], 2.0 / ray[2], 0.005 * 2.0 / ray[2]);
      const HomgPoint3D X = camera.UnProject(x, y);
      // UnProject returns a normalised homogeneous point, so its last coordinate is exactly 1.
      ASSERT_EQ(X[3], 1.0);
      // The point of the plane on the pixel's ray.
      const Vector3 expected = ray * (2.0 / ray[2]);
      worstPoint = std::max(worstPoint, (Vector3(X[0], X[1], X[2]) - expected).NormL2());
    }
  }
  RecordProperty("worst_relative_depth_error", std::to_string(worstZ));
  RecordProperty("worst_point_error_m", std::to_string(worstPoint));
  EXPECT_LT(worstZ, 0.005);
  EXPECT_LT(worstPoint, 0.001);
  // On the optical axis the distance is the depth itself; where nothing was drawn: invalid.
  PlaneScene small(2.0, 0.1);
  // A plane only 0.2 wide at distance 2 covers the pixels near the principal point (77, 63) but
  // not the corner.
  ASSERT_EQ(camera.Draw({&small}, nullptr), 0);
  ASSERT_EQ(camera.GetDepthMap(distance, -1.0f), 0);
  // At the principal point the ray is the optical axis, so distance equals depth, 2.
  EXPECT_NEAR(distance.GetImageDataArray()[63][77], 2.0, 0.01);
  EXPECT_EQ(distance.GetImageDataArray()[0][0], -1.0f);
  // GetDepth reports 0 for a pixel with no geometry, unlike GetDepthMap's invalid value.
  EXPECT_EQ(camera.GetDepth(HomgPoint2D(0.0, 0.0)), 0.0);
  EXPECT_NEAR(camera.GetDepth(HomgPoint2D(77.0, 63.0)), 2.0, 0.01);
}

TEST_F(GLProjectionTest, ReadsRowsOfOddWidthsTightly) {
  // Rows of 37, 38 and 39 RGB pixels take 111, 114 and 117 bytes, none a multiple of 4, so any row
  // padding in the read-back would shift later rows.
  for (unsigned w : {37u, 38u, 39u}) {
    GLProjection camera(true);
    camera.SetProjection(PerspectiveRig(w, 9, 0, 0.5 * w - 0.5, 4.0));
    PlaneScene plane(1.0, 100.0);
    ASSERT_EQ(camera.Draw({&plane}, nullptr), 0);
    TARV::Image<unsigned char> colour, grey;
    camera.GetImage(colour);
    camera.GetGreyImage(grey);
    ASSERT_EQ(colour.GetWidth(), w);
    ASSERT_EQ(colour.GetChannelCount(), 3u);
    // The image holds exactly w · 9 · 3 bytes, with no padding between rows.
    ASSERT_EQ(colour.GetSizeInBytes(), w * 9 * 3u);
    for (unsigned y = 0; y < 9; ++y) {
      for (unsigned x = 0; x < w; ++x) {
        EXPECT_EQ(colour.GetImageDataArray()[y][3 * x + 2], 255) << w << " " << x << "," << y;
        EXPECT_EQ(grey.GetImageDataArray()[y][x], 255) << w << " " << x << "," << y;
      }
    }
  }
}

TEST_F(GLProjectionTest, OffscreenFramesFollowTheCameraSize) {
  // One camera object renders the images of cameras of different sizes in turn: a larger
  // camera after a smaller one is drawn whole, not into the smaller one's buffer.
  GLProjection camera(true);
  PlaneScene plane(1.0, 100.0);
  // Sizes grow and then shrink (20, 48, 30) on one object, so the offscreen buffer must follow
  // each new camera size.
  for (const unsigned w : {20u, 48u, 30u}) {
    SCOPED_TRACE(w);
    // Integer division: 30 gives a height of 22.
    const unsigned h = w * 3 / 4;
    camera.SetProjection(PerspectiveRig(w, h, 0, 0.5 * w - 0.5, 0.5 * h - 0.5));
    ASSERT_EQ(camera.Draw({&plane}, nullptr), 0);
    TARV::Image<unsigned char> grey;
    camera.GetGreyImage(grey);
    ASSERT_EQ(grey.GetWidth(), w);
    ASSERT_EQ(grey.GetHeight(), h);
    unsigned dark = 0;
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x) dark += grey.GetImageDataArray()[y][x] != 255;
    EXPECT_EQ(dark, 0u);
  }
}

TEST_F(GLProjectionTest, FloatColourBuffersReadBackFinerThanEightBits) {
  // Through the distortion warp and the cube of a fisheye camera too: their filters keep a
  // constant colour exact. The fisheye image is compared inside its image circle.
  TARV::KMatrix K;
  // Square pixels with focal length 40 and principal point (24.5, 17) in a 48 × 36 image.
  K[0][0] = K[1][1] = 40.0;
  K[0][2] = 24.5;
  K[1][2] = 17.0;
  TARV::Projection rigs[3];
  rigs[0].AddPerspectiveCamera(TARV::Pose(), K, 48, 36, TARV::DISTYPE_DEF, {0, 0, 0, 0});
  // Only the first distortion coefficient is set, so this camera goes through the distortion warp.
  rigs[1].AddPerspectiveCamera(TARV::Pose(), K, 48, 36, TARV::DISTYPE_DEF, {-0.2, 0, 0, 0});
  rigs[2].AddSphericalCamera(TARV::Pose(), 48, 36, 24.0, 18.0, 17.0, 1.0);
  const char* const names[3] = {"perspective", "distorted", "fisheye"};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(names[r]);
    GLProjection camera(true);
    camera.SetZNearZFar(0.1f, 20.0f);
    camera.SetColourFormat(GL_RGBA32F_ARB);
    camera.SetProjection(rigs[r]);
    // The values do not fall on multiples of 1/255, so the float image must keep detail that 8
    // bits lose.
    const float colour[3] = {0.1234567f, 0.7654321f, 1.0f / 3.0f};
    PlaneScene plane(1.0, 100.0, colour[0], colour[1], colour[2]);
    ASSERT_EQ(camera.Draw({&plane}, nullptr), 0);
    TARV::Image<float> exact;
    TARV::Image<unsigned char> rounded;
    camera.GetImage(exact);
    camera.GetImage(rounded);
    ASSERT_EQ(exact.GetWidth(), 48u);
    ASSERT_EQ(exact.GetChannelCount(), 3u);
    ASSERT_EQ(rounded.GetHeight(), 36u);
    double worst = 0.0;
    unsigned compared = 0;
    for (unsigned y = 0; y < 36; ++y)
      for (unsigned x = 0; x < 48; ++x) {
        // The fisheye is checked only within 0.8 × 17 = 13.6 pixels of (24, 18), about 580 pixels,
        // hence the bound of 500.
        if (r == 2 && std::hypot(x - 24.0, y - 18.0) > 0.8 * 17.0) continue;
        ++compared;
        for (unsigned c = 0; c < 3; ++c) {
          worst = std::max<double>(worst,
                                   std::fabs(exact.GetImageDataArray()[y][3 * x + c] - colour[c]));
          // The 8-bit image rounds each channel: 0.1234567 · 255 = 31.48 gives 31, 0.7654321 · 255
          // = 195.18 gives 195, and 1/3 · 255 gives 85.
          EXPECT_EQ(rounded.GetImageDataArray()[y][3 * x + c], std::lround(colour[c] * 255.0));
        }
      }
    EXPECT_GT(compared, 500u);
    EXPECT_LT(worst, 1e-6);
  }
}

/// Counts its draws and keeps the viewport of the last one; says whether it computes its
/// pixels from their rays.
class PixelRayScene : public SceneBase {
 public:
  // The flag decides what DrawsPixelRays reports; Draw only counts calls and records the GL
  // viewport.
  explicit PixelRayScene(bool rays) : rays_(rays) {}
  bool DrawsPixelRays() const override { return rays_; }
  void Draw() override {
    ++draws;
    glGetIntegerv(GL_VIEWPORT, viewport);
  }
  int draws = 0;
  GLint viewport[4] = {};

 private:
  bool rays_;
};

// A fisheye camera draws scenes that compute their pixels from their rays once, straight into
// its image, and through the six faces of its cube as soon as one scene of the frame does not.
TEST_F(GLProjectionTest, FisheyeDrawsPixelRayScenesOnceIntoItsImage) {
  TARV::Projection rig;
  rig.AddSphericalCamera(TARV::Pose(), 48, 36, 24.0, 18.0, 17.0, 1.0);
  // Two ray scenes give one draw each; any scene that is not a ray scene makes both go through the
  // six cube faces.
  const struct {
    bool first, second;
    int draws;
  } cases[] = {{true, true, 1}, {true, false, 6}, {false, false, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + std::to_string(c.second));
    GLProjection camera(true);
    camera.SetZNearZFar(0.1f, 20.0f);
    camera.SetProjection(rig);
    PixelRayScene first(c.first), second(c.second);
    ASSERT_EQ(camera.Draw({&first, &second}, nullptr), 0);
    EXPECT_EQ(first.draws, c.draws);
    EXPECT_EQ(second.draws, c.draws);
    // A single draw goes straight into the image, so its viewport is the full 48 × 36.
    if (c.draws == 1) {
      EXPECT_EQ(first.viewport[2], 48);
      EXPECT_EQ(first.viewport[3], 36);
    }
  }
}

TEST_F(GLProjectionTest, SimplePerspectiveCameraAndLookAt) {
  glViewport(0, 0, 800, 600);
  GLProjection camera(false);
  // With the current 800 × 600 viewport a 60° vertical field gives f = 600 / (2 tan 30°) ≈ 519.6,
  // with the principal point at the centre ((w − 1)/2, (h − 1)/2) = (399.5, 299.5).
  ASSERT_EQ(camera.SetSimplePerspectiveCam(60.0), 0);
  ASSERT_EQ(camera.GetNumCameras(), 1u);
  const auto* perspective = dynamic_cast<const TARV::ProjectionParametersPerspective*>(
      camera.TARV::Projection::GetParameters(0));
  ASSERT_NE(perspective, nullptr);
  const TARV::KMatrix K = perspective->GetK();
  EXPECT_NEAR(K[0][0], 600.0 / (2.0 * std::tan(M_PI / 6)), 1e-4);
  EXPECT_NEAR(K[1][1], K[0][0], 1e-9);
  EXPECT_EQ(K[0][2], 399.5);
  EXPECT_EQ(K[1][2], 299.5);
  EXPECT_EQ(perspective->GetImageWidth(), 800u);

  // From the origin looking at (0, 0, 1) with up along −y, the rotation is the identity.
  ASSERT_EQ(camera.SetExtrinsics(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0)), 0);
  const TARV::RMatrix R = camera.GetR();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(R[i][j], i == j ? 1.0 : 0.0, 1e-12);
  }
  EXPECT_NE(Captured([&] {
              // A camera centre equal to the look-at point gives no viewing direction, so
              // SetExtrinsics fails with -1.
              EXPECT_EQ(camera.SetExtrinsics(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(0, 1, 0)),
                        -1);
            }).find("Camera center and scene point must not be the same!"),
            std::string::npos);
}

TEST_F(GLProjectionTest, ViewportMatchingBehaviours) {
  GLProjection camera(false);
  camera.SetProjection(PerspectiveRig(40, 30, 0, 19.5, 14.5));
  PlaneScene plane(1.0, 100.0);
  // A 50 × 35 viewport does not match the 40 × 30 image; by default Draw refuses and leaves the
  // last drawing viewport with width 0.
  glViewport(0, 0, 50, 35);
  EXPECT_NE(Captured([&] { EXPECT_EQ(camera.Draw({&plane}, nullptr), -1); })
                .find("viewport dimensions do not match parameters!\nimage=40x30    "
                      "viewport=0;0 -> 50;35\n"),
            std::string::npos);
  EXPECT_EQ(camera.GetLastDrawingViewport().width, 0);

  // 800 x 600 in 1000 x 700 (the pbuffer is smaller; the arithmetic is what matters here).
  GLProjection window(false);
  window.SetProjection(PerspectiveRig(800, 600, 0, 399.5, 299.5));
  // Matching behaviour 1 rescales the camera to fit the viewport.
  window.matchingBehaviour = 1;
  glViewport(0, 0, 1000, 700);
  EXPECT_EQ(window.Draw({&plane}, nullptr), 0);
  const GLProjection::Viewport& v = window.GetLastDrawingViewport();
  // 800 × 600 reduces to 4 : 3, and the largest k with 4k ≤ 1000 and 3k ≤ 700 is 233, giving 932 ×
  // 699 with the 1 spare row left as a y offset.
  EXPECT_EQ(std::vector<int>({v.x, v.y, v.width, v.height}), (std::vector<int>{0, 1, 932, 699}));
  const auto* rescaled = window.TARV::Projection::GetParameters(0);
  EXPECT_EQ(rescaled->GetImageWidth(), 932u);
  EXPECT_EQ(rescaled->GetImageHeight(), 699u);
  // The projection of the first frame is that of (0, 0, w', h'): symmetric for a centred
  // principal point.
  EXPECT_NEAR(window.GetProjectionMatrix()[8], 0.0, 1e-3);
  // The second draw reuses the rescaled parameters and succeeds again.
  EXPECT_EQ(window.Draw({&plane}, nullptr), 0);

  GLProjection coprime(false);
  // 41 × 30 has no common factor, so the smallest size of the same aspect is 41 × 30 itself, which
  // a 30 × 20 viewport cannot hold.
  coprime.SetProjection(PerspectiveRig(41, 30, 0, 20.0, 14.5));
  coprime.matchingBehaviour = 1;
  glViewport(0, 0, 30, 20);
  testing::internal::CaptureStderr();
  EXPECT_EQ(coprime.Draw({&plane}, nullptr), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "viewport too small for rescale\n");

  // Column 932 is accepted; 933 is rejected and the coordinates are left unchanged.
  int x = 932, y = 1;
  EXPECT_TRUE(window.ToViewportCoordinates(x, y));
  x = 933;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(window.ToViewportCoordinates(x, y));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(x, 933);
}

TEST_F(GLProjectionTest, PostProcessingStageTakesTheFrame) {
  GLProjection camera(true);
  camera.SetZNearZFar(1.0f, 3.0f);
  camera.SetProjection(PerspectiveRig(40, 30, 0, 19.5, 14.5));
  // The haze attachment post-processes the frame using its depth.
  camera.attachmentKind = 1;  // haze
  PlaneScene plane(2.0, 0.2);
  ASSERT_EQ(camera.Draw({&plane}, nullptr), 0);
  TARV::Image<unsigned char> image;
  camera.GetImage(image);
  ASSERT_EQ(image.GetWidth(), 40u);
  // Nothing drawn (depth 1): only the haze's own green and blue.
  const unsigned char* corner = image.GetImageDataArray()[0];
  // The background has window depth 1, so red is 0 and only the haze's green 0.075 and blue 0.1
  // remain.
  EXPECT_EQ(corner[0], 0);
  EXPECT_NEAR(corner[1], 0.075 * 255, 1.0);
  EXPECT_NEAR(corner[2], 0.1 * 255, 1.0);
  // The white plane at depth z dims to 1 − z; blue keeps its own value plus 0.1 (clamped).
  const double z = (1.0 / 1.0 - 1.0 / 2.0) / (1.0 / 1.0 - 1.0 / 3.0);
  const unsigned char* centre = image.GetImageDataArray()[15] + 3 * 20;
  // With near 1 and far 3 the plane at 2 has window depth (1 − 1/2) / (1 − 1/3) = 0.75, so red is
  // 0.25 · 255 ≈ 64, green adds 0.075, and blue is clamped at 255.
  EXPECT_NEAR(centre[0], (1.0 - z) * 255, 2.0);
  EXPECT_NEAR(centre[1], (1.0 - z + 0.075) * 255, 2.0);
  EXPECT_EQ(centre[2], 255);
}

TEST_F(GLProjectionTest, FailedProjectionInsideAFrameRestoresTheState) {
  TARV::Projection rig;
  TARV::KMatrix K;
  K[0][0] = K[1][1] = 30.0;
  K[0][2] = 19.5;
  K[1][2] = 14.5;
  rig.AddPerspectiveCamera(TARV::Pose(), K, 40, 30, TARV::DISTYPE_DEF, {-0.1, 0, 0, 0});
  GLProjection camera(false);
  camera.SetProjection(rig);
  PlaneScene plane(1.0, 100.0);
  // Stack depths before the draw, to check that the failing draw pops everything it pushed.
  GLint modelview = 0, projection = 0, attributes = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
  // A distorted camera cannot be drawn as a cut-out of its image.
  glViewport(0, 0, 20, 30);
  // A 20 × 30 viewport is narrower than the 40 × 30 image, so it is drawn as a cut-out, which the
  // distorted camera rejects.
  const std::string out =
      Captured([&] { EXPECT_EQ(camera.Draw_({&plane}, nullptr, nullptr), -1); });
  EXPECT_NE(out.find("distortion rendering is not implemented to work with image cut outs!"),
            std::string::npos);
  // Each stack must be back at its depth from before the call despite the failure.
  GLint after = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
  EXPECT_EQ(after, modelview);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &after);
  EXPECT_EQ(after, projection);
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &after);
  EXPECT_EQ(after, attributes);
}

}  // namespace
}  // namespace KOV

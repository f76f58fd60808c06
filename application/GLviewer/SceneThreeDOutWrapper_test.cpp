/*
 * Tests SceneThreeDOutWrapper against real collectors under an orthographic GL fixture. The tests
 * cover behaviour without a collector, box widening and flag accumulation. They also check which
 * parts each flag draws, and the pixels, depths, uniforms and restored GL state of the splat path.
 */
#include "GLviewer/SceneThreeDOutWrapper.h"

#include <gtest/gtest.h>

#include <vector>

#include "GLviewer/GLProjection.h"
#include "OpenGLFramework/Base/GLTestContext.h"

namespace KOV {
namespace {

using TARV::Vector3;
using TARV::testsupport::ReadPixel;

/// An orthographic view of x, y in [-10, 10] on the 256 × 256 drawable.
class SceneThreeDOutWrapperTest : public TARV::testsupport::GLTest {
 protected:
  // x and y in [-10, 10] map to pixels at 12.8 per unit around 128. For example, (-5, -5) lands on
  // pixel (64, 64) and (5, -5) on (192, 64).
  void SetUp() override {
    GLTest::SetUp();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-10, 10, -10, 10, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
  }
  // Turns depth testing and lighting off so following tests start without them.
  void TearDown() override {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    GLTest::TearDown();
  }
  // The initial -1 tells an unread value apart from any real depth in [0, 1].
  static float DepthAt(int x, int y) {
    float depth = -1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
  }
};

TEST_F(SceneThreeDOutWrapperTest, WithoutCollectorNothingHappens) {
  SceneThreeDOutWrapper scene;
  Vector3 min(1, 1, 1), max(1, 1, 1);
  scene.GetBoundingBox(min, max);
  // Without a collector the (1, 1, 1) inputs must be replaced by the zero box.
  EXPECT_EQ(min.NormL2() + max.NormL2(), 0.0);
  scene.SetVelocity(Vector3(1, 0, 0));
  scene.Move(1.0);
  scene.Render();
  // Nothing is drawn, so the centre stays the cleared black.
  EXPECT_EQ(ReadPixel(128, 128)[0], 0);
  EXPECT_EQ(scene.GetCenter().NormL2(), 0.0);
  EXPECT_TRUE(scene.IsVisible());
}

TEST_F(SceneThreeDOutWrapperTest, BoxIsWidenedByOnePercentUnlessItIsTheZeroBox) {
  TARV::ThreeDOut out;
  SceneThreeDOutWrapper scene;
  scene.threeDOut = &out;
  Vector3 min, max;
  // Captures standard output so anything printed there stays out of the test log.
  testing::internal::CaptureStdout();
  scene.GetBoundingBox(min, max);  // empty collector: the zero box, as it is
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(min.NormL2() + max.NormL2(), 0.0);

  out.AddPoint(Vector3(0, 0, 0), {});
  out.AddPoint(Vector3(1, 2, 3), {});
  scene.GetBoundingBox(min, max);
  for (int i = 0; i < 3; ++i) {
    // Side i spans 0 to i + 1, so after the 1e-10 padding on both ends it measures (i + 1) +
    // 2e-10. That widened side is what the 1 % is taken of.
    const double widened = (i + 1) + 2e-10;
    EXPECT_NEAR(min[i], -1e-10 - 0.01 * widened, 1e-15);
    EXPECT_NEAR(max[i], (i + 1) + 1e-10 + 0.01 * widened, 1e-15);
  }
  EXPECT_NEAR(min[0], -0.010000000102, 1e-15);

  scene.SetVelocity(Vector3(0, 0, 2));
  scene.Move(0.5);
  // The points' centre starts at z = 1.5 and moves 2 × 0.5 = 1.
  EXPECT_NEAR(scene.GetCenter()[2], 2.5, 1e-12);
}

TEST_F(SceneThreeDOutWrapperTest, DrawFlagsAreAddedOnlyWhenNoneOfTheirBitsIsSet) {
  struct Case {
    std::vector<int> added;
    int flags;
  };
  // The case {1, 3} stays 1 because 3 overlaps bit 1, and {6, 2} stays 6 because 2 overlaps it.
  // The disjoint flags {1, 2, 4} accumulate to 7.
  for (const Case& c : {Case{{1, 1}, 1}, Case{{1, 3}, 1}, Case{{1, 2, 4}, 7}, Case{{6, 2}, 6}}) {
    SceneThreeDOutWrapper scene;
    for (int flag : c.added) scene.AddDrawFlag(flag);
    EXPECT_EQ(scene.GetDrawFlags(), c.flags);
  }
}

TEST_F(SceneThreeDOutWrapperTest, FlagsChooseWhatIsDrawn) {
  TARV::ThreeDOutParameters parameters;
  parameters.PointSize = 3;
  parameters.WorldCoordinateSystemSize = 5;
  parameters.CameraStyle = TARV::CS_CENTER_AXIS;
  TARV::ThreeDOut out(parameters);
  out.AddPoint(Vector3(-5, -5, 0), {255, 0, 0, 255});
  TARV::ThreeDOutEllipsoid e;
  e.Translation = Vector3(5, -5, 0);
  e.Color = {255, 255, 255, 255};
  out.AddEllipsoid(e);
  SceneThreeDOutWrapper scene;
  scene.threeDOut = &out;

  // Pixel 128 + 32 is x = 2.5 on the world x axis, inside its size of 5, and its red channel is
  // read. The ellipsoid at (5, -5) is read through its blue channel, since the red point elsewhere
  // cannot affect it.
  auto axisPixel = [] { return ReadPixel(128 + 32, 128)[0]; };  // on the x axis
  auto ellipsoidPixel = [] { return ReadPixel(128 + 64, 128 - 64)[2]; };
  scene.Render();
  EXPECT_EQ(ReadPixel(64, 64)[0], 255);  // points always
  EXPECT_EQ(axisPixel(), 0);
  EXPECT_EQ(ellipsoidPixel(), 0);

  // Flag 1 adds the world axes and flag 2 the ellipsoids.
  scene.AddDrawFlag(1);
  scene.AddDrawFlag(2);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene.Render();
  EXPECT_EQ(axisPixel(), 255);
  EXPECT_GT(ellipsoidPixel(), 0);
  // Sets the line width back to 1 for the tests that follow.
  glLineWidth(1);
}

TEST_F(SceneThreeDOutWrapperTest, SplatsAreNormalisedAndCarryTheirUniforms) {
  TARV::ThreeDOutParameters parameters;
  parameters.FacePrimitive = GL_QUADS;
  TARV::ThreeDOut out(parameters);
  TARV::Vector<int> face(4);
  for (int i = 0; i < 4; ++i) face[i] = i;
  out.AddIndexedFaceSet(
      {Vector3(-4, -4, 0), Vector3(4, -4, 0), Vector3(4, 4, 0), Vector3(-4, 4, 0)}, {face}, {},
      {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, TARV::Image<unsigned char>(), "quad");
  // The point at z = 5 makes the box 8 × 8 × 5, so the tolerance checked below is 8 × 0.02.
  out.AddPoint(Vector3(0, 0, 5), {});  // the box: 8 × 8 × 5

  TARV::Projection rig;
  TARV::Pose pose;
  rig.AddPerspectiveCamera(pose, TARV::KMatrix(), 256, 256, TARV::DISTYPE_DEF, {0, 0, 0, 0});
  GLProjection camera(true);
  camera.SetProjection(rig);
  // Moves the viewpoint to (1, 2, 30), which must arrive as the cameraCenter uniform.
  camera.SetC(Vector3(1, 2, 30), 0);

  SceneThreeDOutWrapper scene;
  scene.threeDOut = &out;
  scene.GetSplatRendering().AddThreeDOut(&out);
  scene.GetSplatRendering().SetSize(256, 256);
  scene.SetGLProjection(&camera);
  scene.SetDrawMode(1);
  scene.Render();

  // The plainly lit grey quad divided by its summed weight is the same grey.
  const std::vector<unsigned char> centre = ReadPixel(128, 128);
  EXPECT_GT(centre[0], 100);
  EXPECT_EQ(centre[0], centre[1]);
  EXPECT_NEAR(DepthAt(128, 128), 0.5, 0.01);
  // The corner lies outside the quad: it stays black, and its depth is the cleared 1.
  EXPECT_EQ(ReadPixel(5, 5)[0], 0);
  EXPECT_FLOAT_EQ(DepthAt(5, 5), 1.0f);

  const GLuint depthProgram = scene.GetSplatRendering().GetDepthProgram().GetId();
  float tolerance = 0, centreUniform[3] = {};
  glGetUniformfv(depthProgram, glGetUniformLocation(depthProgram, "depthTolerance"), &tolerance);
  glGetUniformfv(depthProgram, glGetUniformLocation(depthProgram, "cameraCenter"), centreUniform);
  EXPECT_FLOAT_EQ(tolerance, 8.0f * 0.02f);
  EXPECT_FLOAT_EQ(centreUniform[0], 1.0f);
  EXPECT_FLOAT_EQ(centreUniform[1], 2.0f);
  EXPECT_FLOAT_EQ(centreUniform[2], 30.0f);
  const GLuint normalization = scene.GetSplatRendering().GetNormalizationProgram().GetId();
  int units[2] = {-1, -1};
  glGetUniformiv(normalization, glGetUniformLocation(normalization, "colorTexture"), &units[0]);
  glGetUniformiv(normalization, glGetUniformLocation(normalization, "depthTexture"), &units[1]);
  EXPECT_EQ(units[0], 0);
  EXPECT_EQ(units[1], 1);
  // After Render no program is bound and the depth function is back to GL_LESS.
  GLint program = -1, depthFunction = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
  EXPECT_EQ(program, 0);
  EXPECT_EQ(depthFunction, GL_LESS);
}

TEST_F(SceneThreeDOutWrapperTest, SplatsOfNothingWriteTheClearedDepth) {
  TARV::ThreeDOut out;
  SceneThreeDOutWrapper scene;
  scene.threeDOut = &out;
  scene.GetSplatRendering().SetSize(256, 256);
  scene.SetDrawMode(1);
  // The clear colour is a blue-grey, so black at the probe shows that the normalisation quad
  // overwrote it.
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  testing::internal::CaptureStdout();
  scene.Render();
  testing::internal::GetCapturedStdout();
  // The quad covered everything with zero weight: black, not the arithmetic of 0 / 0.
  EXPECT_EQ(ReadPixel(100, 100), (std::vector<unsigned char>{0, 0, 0, 255}));
  EXPECT_FLOAT_EQ(DepthAt(100, 100), 1.0f);
}

}  // namespace
}  // namespace KOV

/*
 * Tests the distortion renderer and the fisheye renderer in a GL test context by reading GL state
 * back after Init or BeginRendering. They check the lookup of an undistorted camera against its
 * affine map, the sampler units of both renderers' programs, the lookups kept for cameras taking
 * turns, and that a failed Init leaves the matrix and attribute stacks at the depths it found.
 * They also check that both renderers refuse to start without a current context, and that a
 * fisheye rebuild keeps its programs.
 */
#include "GLviewer/DistortionRendering.h"

#include <gtest/gtest.h>

#include "GLviewer/FisheyeRendering.h"
#include "Geometry/Projection.h"
#include "OpenGLFramework/Base/GLTestContext.h"

namespace KOV {
namespace {

using DistortionRenderingTest = TARV::testsupport::GLTest;

// fx ≠ fy and a principal point moved off the image centre by (3.25, −1.5) pixels make a mix-up of
// axes or offsets show in the lookup; the undistorted size equals the image size, and k1 is the
// only distortion term.
TARV::ProjectionParametersPerspective Camera(unsigned w, unsigned h, double k1) {
  TARV::ProjectionParametersPerspective camera;
  TARV::KMatrix K;
  K[0][0] = 400.0;
  K[1][1] = 410.0;
  K[0][2] = 0.5 * w - 0.5 + 3.25;
  K[1][2] = 0.5 * h - 0.5 - 1.5;
  camera.SetK(K);
  camera.SetImageSize(w, h);
  camera.SetDistortionDefault(k1, 0.0, 0.0, 0.0);
  camera.SetUndistortedImageSize(w, h);
  return camera;
}

// Current depth of a GL matrix or attribute stack, compared before and after a call.
GLint Depth(GLenum stack) {
  GLint depth = 0;
  glGetIntegerv(stack, &depth);
  return depth;
}

TEST_F(DistortionRenderingTest, LookupOfAnUndistortedCameraIsItsAffineRescaling) {
  const unsigned w = 37, h = 21;
  const TARV::ProjectionParametersPerspective camera = Camera(w, h, 0.0);
  DistortionRendering renderer;
  ASSERT_EQ(renderer.Init(&camera), 0);
  // Four floats per pixel (x, y and their remainders); pack alignment 1 keeps the rows as tightly
  // packed as the vector.
  std::vector<float> table(w * h * 4);
  renderer.GetLookupTexture().Bind();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, table.data());
  // M = Ku K⁻¹ maps the image onto the undistorted image of the same size: affine in x and y.
  // Each position in texels is the sum of its two floats, to well below a float's rounding.
  const TARV::Matrix3x3<double> M = camera.GetUndistortedImageK() * camera.GetK().Invert();
  for (unsigned y = 0; y < h; y += 5) {
    for (unsigned x = 0; x < w; x += 6) {
      const float* e = &table[(y * w + x) * 4];
      const double qx = M[0][0] * x + M[0][1] * y + M[0][2];
      const double qy = M[1][1] * y + M[1][2];
      EXPECT_NEAR(static_cast<double>(e[0]) + e[2], qx + 0.5, 1e-10) << x << "," << y;
      EXPECT_NEAR(static_cast<double>(e[1]) + e[3], h - (qy + 0.5), 1e-10) << x << "," << y;
    }
  }
  // Pixel centres at the image's outer pixels map half a texel inside the texture.
  EXPECT_NEAR(table[0], 0.5, 1e-5);
  // Image row 0 becomes texel row h − 0.5 = 20.5, because the frame buffer counts rows bottom-up.
  EXPECT_NEAR(table[1], h - 0.5, 1e-5);

  // The samplers lookup, color and depth must sit on units 0, 1 and 2 in that order.
  GLint unit = -1;
  const GLuint program = renderer.GetProgram().GetId();
  const char* samplers[] = {"lookup", "color", "depth"};
  for (int i = 0; i < 3; ++i) {
    glGetUniformiv(program, glGetUniformLocation(program, samplers[i]), &unit);
    EXPECT_EQ(unit, i) << samplers[i];
  }
}

// Invalidate makes Init run again, so each call fetches or computes the lookup of the given camera
// and reads the texture back.
std::vector<float> LookupOf(DistortionRendering& renderer,
                            const TARV::ProjectionParametersPerspective& camera) {
  renderer.Invalidate();
  EXPECT_EQ(renderer.Init(&camera), 0);
  std::vector<float> table(camera.GetImageWidth() * camera.GetImageHeight() * 4);
  renderer.GetLookupTexture().Bind();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, table.data());
  return table;
}

// The lookups of cameras taking turns are kept, and each camera gets its own back; a camera whose
// distortion moved by a difference step gets a lookup of its own.
TEST_F(DistortionRenderingTest, CamerasTakingTurnsGetTheirOwnLookups) {
  // The step of 1e-3 in k1 is small, yet the kept lookups must still tell the stepped camera from
  // a.
  const TARV::ProjectionParametersPerspective a = Camera(37, 21, -0.2), b = Camera(37, 21, 0.15);
  TARV::ProjectionParametersPerspective stepped = a;
  stepped.SetDistortionDefault(-0.2 + 1e-3, 0.0, 0.0, 0.0);
  // Lookup_ is static, so the lookups fresh leaves behind are the ones turns gets back; EXPECT_EQ
  // on the vectors demands them bit for bit in both rounds.
  DistortionRendering fresh, turns;
  const std::vector<float> lookupA = LookupOf(fresh, a), lookupB = LookupOf(fresh, b),
                           lookupStepped = LookupOf(fresh, stepped);
  EXPECT_NE(lookupA, lookupB);
  EXPECT_NE(lookupA, lookupStepped);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(LookupOf(turns, a), lookupA) << round;
    EXPECT_EQ(LookupOf(turns, b), lookupB) << round;
    EXPECT_EQ(LookupOf(turns, stepped), lookupStepped) << round;
  }
}

TEST_F(DistortionRenderingTest, FailedInitLeavesTheStateAsItFoundIt) {
  TARV::ProjectionParametersPerspective camera = Camera(16, 12, -0.1);
  camera.SetUndistortedImageSize(0, 0);  // zero-sized attachments: incomplete
  DistortionRendering renderer;
  const GLint modelview = Depth(GL_MODELVIEW_STACK_DEPTH);
  const GLint projection = Depth(GL_PROJECTION_STACK_DEPTH);
  const GLint attributes = Depth(GL_ATTRIB_STACK_DEPTH);
  // Errors are reported on stdout, so the test captures it to find both messages.
  testing::internal::CaptureStdout();
  // BeginRendering runs Init first, so the incomplete frame buffer surfaces here as −1.
  EXPECT_EQ(renderer.BeginRendering(&camera, false), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("FBO init error: "), std::string::npos) << out;
  EXPECT_NE(out.find("error during perspective distortion intialization"), std::string::npos);
  EXPECT_EQ(Depth(GL_MODELVIEW_STACK_DEPTH), modelview);
  EXPECT_EQ(Depth(GL_PROJECTION_STACK_DEPTH), projection);
  EXPECT_EQ(Depth(GL_ATTRIB_STACK_DEPTH), attributes);
  EXPECT_FALSE(renderer.IsInitialized());
  // Clears any error flag the failed attempt left for later tests.
  glGetError();
}

TEST_F(DistortionRenderingTest, InitNeedsAContext) {
  const TARV::ProjectionParametersPerspective camera = Camera(16, 12, 0.0);
  DistortionRendering distortion;
  FisheyeRendering fisheye;
  // With no context current, both renderers must report and return −1 before touching GL.
  context_.Release();
  testing::internal::CaptureStdout();
  EXPECT_EQ(distortion.BeginRendering(&camera, false), -1);
  EXPECT_EQ(fisheye.Init(64, &camera), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  // The context is made current again straight after the calls, so nothing else runs without one.
  context_.MakeCurrent();
  EXPECT_NE(out.find("no valid gl context found"), std::string::npos) << out;
  EXPECT_NE(out.find("KOV::FisheyeRendering::Init\n  no valid gl context"), std::string::npos);
}

TEST_F(DistortionRenderingTest, FisheyeSamplersAndRebuildWithoutRecompiling) {
  TARV::Projection rig;
  rig.AddSphericalCamera(TARV::Pose(), 64, 48, 31.5, 23.5, 20.0, 1.0);
  FisheyeRendering fisheye;
  // Face size 32; the samplers img0 to img6 must sit on units 0 to 6 in both programs.
  ASSERT_EQ(fisheye.Init(32, rig.GetParameters(0)), 0);
  const GLuint colour = fisheye.GetColourProgram().GetId();
  const GLuint depth = fisheye.GetDepthProgram().GetId();
  for (int j = 0; j < 7; ++j) {
    const std::string name = "img" + std::to_string(j);
    GLint unit = -1;
    glGetUniformiv(colour, glGetUniformLocation(colour, name.c_str()), &unit);
    EXPECT_EQ(unit, j);
    glGetUniformiv(depth, glGetUniformLocation(depth, name.c_str()), &unit);
    EXPECT_EQ(unit, j);
  }
  fisheye.Invalidate();
  EXPECT_FALSE(fisheye.IsInitialized());
  // A second Init at another face size keeps both program ids, since shadersPending_ is already
  // false.
  ASSERT_EQ(fisheye.Init(16, rig.GetParameters(0)), 0);
  EXPECT_EQ(fisheye.GetColourProgram().GetId(), colour);
  EXPECT_EQ(fisheye.GetDepthProgram().GetId(), depth);
}

}  // namespace
}  // namespace KOV

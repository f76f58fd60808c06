/*
 * Exercises ContextPBuffer on real pbuffers. Two threads each render and read back their own plane
 * at the same time, with no lock. Two pbuffers of different sizes keep their own configurations.
 * An unsupported pixel format and a size the X server refuses both end in -1 after an "Error: ("
 * line, and a pbuffer made after the refusal still renders. RenderAndCheck carries the per-frame
 * checks these tests share.
 */
#include "GLviewer/ContextPBuffer.h"

#include <gtest/gtest.h>

#include <thread>

#include "GLviewer/GLviewerTestScenes.h"
#include "OpenGLFramework/Base/GLTestContext.h"

namespace KOV {
namespace {

using testsupport::PlaneScene;

// One perspective camera with focal length 0.8·w and the principal point at the image centre: for
// 97 × 61 that is 77.6 px, with the centre at (47.5, 29.5).
TARV::Projection Rig(unsigned w, unsigned h) {
  TARV::Projection rig;
  TARV::KMatrix K;
  K[0][0] = K[1][1] = 0.8 * w;
  K[0][2] = 0.5 * w - 0.5;
  K[1][2] = 0.5 * h - 0.5;
  rig.AddPerspectiveCamera(TARV::Pose(), K, w, h, TARV::DISTYPE_DEF, {0, 0, 0, 0});
  return rig;
}

/// Renders `frames` frames of the plane through an off-screen camera in its own pbuffer and
/// checks every read-back: the colour everywhere and the metric depth of the plane.
void RenderAndCheck(int frames, float r, float g, float b, const std::string& name) {
  ContextPBuffer context;
  ASSERT_EQ(context.InitPBuffer(256, 256, 8, 8, 8, 0, 24), 0) << name;
  GLProjection camera(true);  // as the calibration engine builds it
  camera.SetZNearZFar(500.0f, 8000.0f);
  camera.SetProjection(Rig(97, 61));
  context.SetGLProjection(&camera);
  PlaneScene plane(1000.0, 5000.0, r, g, b);
  // The read-back colour is the channel times 255, truncated, so 1.0 gives 255 and 0.0 gives 0.
  const unsigned char expected[3] = {static_cast<unsigned char>(r * 255),
                                     static_cast<unsigned char>(g * 255),
                                     static_cast<unsigned char>(b * 255)};
  for (int frame = 0; frame < frames; ++frame) {
    // Appended each frame and removed by DeleteSceneAt after the read-backs, so the scene list
    // does not grow across frames.
    context.AppendScene(&plane);
    ASSERT_EQ(context.Render(), 0) << name;
    TARV::Image<unsigned char> image;
    TARV::Image<float> depth;
    // No lock: the other thread's pbuffer renders and reads back meanwhile.
    ASSERT_EQ(context.GetImage(image), 0);
    ASSERT_EQ(context.GetMetricZMap(depth, 0.0f), 0);
    context.DeleteSceneAt(0);
    // The colour image has the camera's width, 97, not the pbuffer's 256.
    ASSERT_EQ(image.GetWidth(), 97u) << name;
    // Every seventh pixel is checked, at 3 bytes per pixel.
    for (unsigned i = 0; i < image.GetPixelCount(); i += 7) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(image.GetImageData()[3 * i + c], expected[c]) << name;
    }
    // Row 30, column 48 lies next to the principal point (29.5, 47.5), where the plane is expected
    // at a metric depth of 1000, within 5.
    EXPECT_NEAR(depth.GetImageDataArray()[30][48], 1000.0f, 5.0f) << name;
  }
}

TEST(ContextPBuffer, RendersOnAWorkerThreadWhileTheMainThreadRendersAnother) {
  std::thread worker([] { RenderAndCheck(6, 1.0f, 0.0f, 1.0f, "worker"); });
  RenderAndCheck(6, 0.0f, 1.0f, 0.0f, "main");
  worker.join();
}

TEST(ContextPBuffer, TwoPBuffersInOneProcessAndTheirConfiguration) {
  ContextPBuffer first, second;
  ASSERT_EQ(first.InitPBuffer(2048, 2048, 8, 8, 8, 0, 24), 0);
  ASSERT_EQ(second.InitPBuffer(64, 32, 8, 8, 8, 0, 24), 0);
  TARV::glfContextConfig config;
  first.GetConfig(config);
  EXPECT_EQ(config.width, 2048);
  EXPECT_EQ(config.height, 2048);
  EXPECT_FALSE(config.doubleBuffer);
  EXPECT_EQ(config.redBits + config.greenBits + config.blueBits, 24);
  EXPECT_EQ(config.alphaBits, 0);
  EXPECT_EQ(config.depthBits, 24);
  EXPECT_EQ(config.stencilBits, 0);
  second.GetConfig(config);
  EXPECT_EQ(config.width, 64);
  EXPECT_EQ(config.height, 32);

  testing::internal::CaptureStdout();
  first.SetTimer(100);
  first.DeactivateTimer();
  TARV::Image<unsigned char> image;
  // With no camera set, the read-back fails with -1 and prints "No camera set!", which the
  // captured output is searched for.
  EXPECT_EQ(first.GetImage(image), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("KOV::ContextPBuffer::SetTimer\n  No Timer for PBuffer"), std::string::npos)
      << out;
  EXPECT_NE(out.find("KOV::ContextPBuffer::DeactivateTimer\n  No Timer for PBuffer"),
            std::string::npos);
  EXPECT_NE(out.find("No camera set!\n"), std::string::npos);
}

TEST(ContextPBuffer, RefusesAConfigurationNoFormatMatches) {
  ContextPBuffer context;
  testing::internal::CaptureStdout();
  // Sixteen alpha bits is a request no format matches, so InitPBuffer prints the
  // unsupported-configuration message and returns -1.
  EXPECT_EQ(context.InitPBuffer(64, 64, 8, 8, 8, 16, 24), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Error: (", 0), 0u) << out;
  EXPECT_NE(out.find("): Requested rendering context configuration is unsupported\n"),
            std::string::npos)
      << out;
}

// The server refuses a pbuffer of 40000 pixels a side only after its id came back.
TEST(ContextPBuffer, ABufferTheServerRefusesIsAnErrorAndNeverDrawnIntoWhileTheNextOneRenders) {
  const TARV::testsupport::DroppedXErrors toolkitHandler;
  ContextPBuffer refused;
  testing::internal::CaptureStdout();
  EXPECT_EQ(refused.InitPBuffer(40000, 40000, 8, 8, 8, 0, 24), -1);
  GLProjection camera(true);
  camera.SetProjection(Rig(97, 61));
  refused.SetGLProjection(&camera);
  EXPECT_EQ(refused.Render(), -1);
  TARV::Image<unsigned char> image;
  EXPECT_EQ(refused.GetImage(image), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Error: (", 0), 0u) << out;
  EXPECT_NE(out.find("): The X server refused an off-screen buffer of 40000 × 40000 pixels"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("): The rendering context was not created"), std::string::npos) << out;
  // A new pbuffer in the same process still renders both frames after the refused one.
  RenderAndCheck(2, 0.0f, 0.0f, 1.0f, "after the refusal");
}

}  // namespace
}  // namespace KOV

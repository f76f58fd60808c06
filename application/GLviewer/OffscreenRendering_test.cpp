/*
 * Tests that Init refuses to run without a current context. With a context, it checks that Init
 * clears both buffers to the documented values and hands the default frame buffer back.
 */
#include "GLviewer/OffscreenRendering.h"

#include <gtest/gtest.h>

#include "OpenGLFramework/Base/GLTestContext.h"

namespace KOV {
namespace {

TEST(OffscreenRendering, NeedsACurrentContext) {
  OffscreenRendering offscreen;
  EXPECT_FALSE(IsGLContextValid());
  EXPECT_EQ(offscreen.Init(64, 32), -1);
  EXPECT_FALSE(offscreen.IsInitialized());
}

using OffscreenRenderingGL = TARV::testsupport::GLTest;

TEST_F(OffscreenRenderingGL, CreatesClearedBuffersAndGivesTheScreenBack) {
  OffscreenRendering offscreen;
  // Odd sizes are used so that the pixel (62, 30) read below is the top-right corner, showing that
  // the last row and column were cleared too.
  ASSERT_EQ(offscreen.Init(63, 31), 0);
  EXPECT_TRUE(offscreen.IsInitialized());
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);
  offscreen.GetRenderTarget()->Bind();
  EXPECT_EQ(TARV::testsupport::ReadPixel(62, 30), (std::vector<unsigned char>{0, 0, 0, 0}));
  float depth = 0;
  glReadPixels(62, 30, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);
  GLint width = 0;
  glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_WIDTH_EXT, &width);
  TARV::glfScreen::GetInstance()->Bind();
}

}  // namespace
}  // namespace KOV

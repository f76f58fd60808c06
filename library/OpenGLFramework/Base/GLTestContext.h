#pragma once
// Test support: an OpenGL compatibility context on a small pbuffer of the X display the test
// command starts (Xvfb with Mesa's llvmpipe), current on the creating thread, with GLEW's entry
// points loaded. GLTest is the fixture every GL test derives from; a test that needs another
// drawable size or a context per thread makes its own GLTestContext.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OpenGLFramework/RenderingContext/glfRenderingContext.h"

namespace TARV {
namespace testsupport {

class GLTestContext {
 public:
  /// RGB8 colour without alpha, 24-bit depth and 8-bit stencil; check Valid() before use.
  GLTestContext(int width = 256, int height = 256);

  bool Valid() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  void MakeCurrent() { pbuffer_.MakeCurrent(); }
  /// Leaves this thread without a current context.
  void Release() { glfRenderingContext_GLX::ReleaseCurrent(); }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  glfPBuffer_GLX pbuffer_;
  int width_, height_;
  std::string error_;
};

/// While it lives, X errors are dropped, as the toolkit's handler drops those of connections it
/// did not open: the program's display is one, so a refusal the server sends after its request
/// has returned reaches nobody who looks. Without it, Xlib's own handler ends the process.
class DroppedXErrors {
 public:
  DroppedXErrors();
  ~DroppedXErrors();
  DroppedXErrors(const DroppedXErrors&) = delete;
  DroppedXErrors& operator=(const DroppedXErrors&) = delete;
};

/// RGBA bytes of the current read buffer, rows bottom-up as OpenGL stores them.
std::vector<unsigned char> ReadRGBA(int x, int y, int width, int height);
/// One RGBA pixel of the current read buffer.
std::vector<unsigned char> ReadPixel(int x, int y);

/// The text part of the glfException that `call` throws ("no exception" when it throws none).
std::string ThrownText(const std::function<void()>& call);

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid()) << context_.Error();
    glViewport(0, 0, context_.Width(), context_.Height());
  }
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

  GLTestContext context_;
};

}  // namespace testsupport
}  // namespace TARV

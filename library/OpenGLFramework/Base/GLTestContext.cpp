/*
 * Builds the test context on a pbuffer and provides the helpers declared beside it: an X error
 * suppressor, pixel readback and extraction of exception text.
 */
#include "OpenGLFramework/Base/GLTestContext.h"

#include <X11/Xlib.h>

#include "OpenGLFramework/Base/glfException.h"

namespace TARV {
namespace testsupport {

GLTestContext::GLTestContext(int width, int height) : width_(width), height_(height) {
  glfContextConfig config;
  config.width = width;
  config.height = height;
  config.stencilBits = 8;
  // A failure to create the pbuffer is stored in error_ rather than thrown, so Valid() turns false
  // and GLTest::SetUp reports the message.
  try {
    pbuffer_.Init(config);
  } catch (const glfException& e) {
    error_ = e.GetMessage() + " (run under xvfb-run)";
  }
}

namespace {
// Holds the handler that was installed when the last DroppedXErrors was built; its destructor puts
// it back.
XErrorHandler handlerBeforeDroppedErrors = nullptr;
}  // namespace

DroppedXErrors::DroppedXErrors() {
  handlerBeforeDroppedErrors = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

DroppedXErrors::~DroppedXErrors() {
  XSetErrorHandler(handlerBeforeDroppedErrors);
}

std::vector<unsigned char> ReadRGBA(int x, int y, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  // Pack alignment 1 makes glReadPixels write rows back to back, matching the width·height·4 bytes
  // allocated; the setting stays in effect afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

std::vector<unsigned char> ReadPixel(int x, int y) {
  return ReadRGBA(x, y, 1, 1);
}

std::string ThrownText(const std::function<void()>& call) {
  try {
    call();
  } catch (const glfException& e) {
    const std::string& message = e.GetMessage();
    // Returns the text after the first "): ", the end of the message's location prefix; exceptions
    // of other types pass through.
    return message.substr(message.find("): ") + 3);
  }
  return "no exception";
}

}  // namespace testsupport
}  // namespace TARV

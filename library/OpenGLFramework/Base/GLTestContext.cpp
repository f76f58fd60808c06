#include "OpenGLFramework/Base/GLTestContext.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include "OpenGLFramework/Base/glfException.h"

namespace TARV {
namespace testsupport {

namespace {

// One connection for the whole test program, never closed: closing it unloads the renderer,
// and the leak checker could then no longer name the driver's own allocations.
Display* SharedDisplay() {
  static Display* display = [] {
    XInitThreads();  // worker-thread tests render on several threads
    return XOpenDisplay(nullptr);
  }();
  return display;
}

}  // namespace

struct GLTestContext::Glx {
  Display* display = nullptr;
  GLXPbuffer pbuffer = 0;
  GLXContext context = nullptr;
};

GLTestContext::GLTestContext(int width, int height)
    : glx_(std::make_unique<Glx>()), width_(width), height_(height) {
  Display*& display_ = glx_->display;
  GLXPbuffer& pbuffer_ = glx_->pbuffer;
  GLXContext& context_ = glx_->context;
  display_ = SharedDisplay();
  if (display_ == nullptr) {
    error_ = "no X display (run under xvfb-run)";
    return;
  }
  // The first configuration with exactly RGB8, no alpha, depth 24 and stencil 8: Xvfb's
  // 32-bit visuals of the alpha configurations refuse the software renderer's image uploads.
  const int attributes[] = {GLX_DRAWABLE_TYPE,
                            GLX_PBUFFER_BIT,
                            GLX_RENDER_TYPE,
                            GLX_RGBA_BIT,
                            GLX_DEPTH_SIZE,
                            24,
                            GLX_STENCIL_SIZE,
                            8,
                            None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display_, DefaultScreen(display_), attributes, &count);
  GLXFBConfig chosen = nullptr;
  for (int i = 0; i < count && chosen == nullptr; ++i) {
    const int wanted[][2] = {{GLX_RED_SIZE, 8},   {GLX_GREEN_SIZE, 8},  {GLX_BLUE_SIZE, 8},
                             {GLX_ALPHA_SIZE, 0}, {GLX_DEPTH_SIZE, 24}, {GLX_STENCIL_SIZE, 8}};
    bool exact = true;
    for (const auto& w : wanted) {
      int value = -1;
      glXGetFBConfigAttrib(display_, configs[i], w[0], &value);
      exact = exact && value == w[1];
    }
    if (exact) chosen = configs[i];
  }
  if (chosen == nullptr) {
    error_ = "no GLX pbuffer configuration";
    if (configs != nullptr) XFree(configs);
    return;
  }
  const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, None};
  pbuffer_ = glXCreatePbuffer(display_, chosen, pbufferAttributes);
  GLXContext context = glXCreateNewContext(display_, chosen, GLX_RGBA_TYPE, nullptr, True);
  XFree(configs);
  if (pbuffer_ == 0 || context == nullptr) {
    error_ = "could not create a GLX pbuffer context";
    if (context != nullptr) glXDestroyContext(display_, context);
    return;
  }
  if (!glXMakeContextCurrent(display_, pbuffer_, pbuffer_, context)) {
    error_ = "could not make the GLX pbuffer context current";
    glXDestroyContext(display_, context);
    return;
  }
  const GLenum glewResult = glewInit();
  if (glewResult != GLEW_OK) {
    error_ = std::string("GLEW: ") + reinterpret_cast<const char*>(glewGetErrorString(glewResult));
    glXMakeContextCurrent(display_, None, None, nullptr);
    glXDestroyContext(display_, context);
    return;
  }
  context_ = context;
}

bool GLTestContext::Valid() const {
  return glx_->context != nullptr;
}

GLTestContext::~GLTestContext() {
  Display* display_ = glx_->display;
  GLXPbuffer pbuffer_ = glx_->pbuffer;
  GLXContext context_ = glx_->context;
  if (display_ == nullptr) return;
  if (context_ != nullptr) {
    glXMakeContextCurrent(display_, None, None, nullptr);
    glXDestroyContext(display_, context_);
  }
  if (pbuffer_ != 0) glXDestroyPbuffer(display_, pbuffer_);
}

void GLTestContext::MakeCurrent() {
  glXMakeContextCurrent(glx_->display, glx_->pbuffer, glx_->pbuffer, glx_->context);
}

void GLTestContext::Release() {
  glXMakeContextCurrent(glx_->display, None, None, nullptr);
}

std::vector<unsigned char> ReadRGBA(int x, int y, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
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
    return message.substr(message.find("): ") + 3);
  }
  return "no exception";
}

}  // namespace testsupport
}  // namespace TARV

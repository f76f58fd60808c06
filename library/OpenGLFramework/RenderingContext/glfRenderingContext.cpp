#include "OpenGLFramework/RenderingContext/glfRenderingContext.h"

#include <GL/glx.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "OpenGLFramework/Base/glfException.h"

namespace TARV {

namespace {

// Closing the connection would unload the renderer under contexts other threads still hold, so
// once open it stays open. A failed attempt is not kept: an X server may refuse a connection for
// a moment (a virtual one drops those it is still setting up while it resets), and one refusal
// must not fail every later context of the process.
//
Display* SharedDisplay() {
  static std::once_flag threads;
  std::call_once(threads, [] { XInitThreads(); });
  static std::atomic<Display*> display{nullptr};
  if (Display* open = display.load(std::memory_order_acquire)) return open;
  static std::mutex opening;
  std::lock_guard<std::mutex> lock(opening);
  if (display.load(std::memory_order_relaxed) == nullptr) {
    display.store(XOpenDisplay(nullptr), std::memory_order_release);
  }
  return display.load(std::memory_order_relaxed);
}

// Mesa's software renderer rasterises with threads of its own, as many as LP_NUM_THREADS says
// when the display's first context is made (every core by default). With contexts drawing side
// by side on several threads, handing their small frames to those threads costs more than it
// saves; unless the user has chosen, each frame is rasterised on the thread that draws it. Set
// while the program starts, before it has other threads: setenv is not safe beside a getenv.
[[maybe_unused]] const bool kRasteriseOnTheDrawingThread = [] {
  setenv("LP_NUM_THREADS", "0", 0);
  return true;
}();

// The driver's set-up of a screen and a context is not safe against another thread doing the
// same: creating and destroying contexts is serialised process-wide.
std::mutex& SetUpMutex() {
  static std::mutex mutex;
  return mutex;
}

// The server may refuse a drawable after its id came back (a pbuffer it has no memory for), and
// the error then goes to the process's X error handler, which the toolkit's is: it drops errors
// of connections it did not open. The driver would draw into a drawable whose size it never
// got. So the drawable is asked for by a request whose error comes back here, a round trip that
// also waits for every earlier request on the connection.
//
// Empty when the server holds `drawable` at the given size, or why not.
std::string DrawableRefusal(Display* display, unsigned long drawable, int width, int height) {
  xcb_connection_t* connection = XGetXCBConnection(display);
  xcb_generic_error_t* error = nullptr;
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
      connection, xcb_get_geometry(connection, static_cast<xcb_drawable_t>(drawable)), &error);
  std::string refusal;
  if (geometry == nullptr) {
    refusal = "The X server refused an off-screen buffer of " + std::to_string(width) + " × " +
              std::to_string(height) + " pixels";
    if (error != nullptr) refusal += " (X error " + std::to_string(error->error_code) + ")";
  } else if (geometry->width != width || geometry->height != height) {
    refusal = "The X server made an off-screen buffer of " + std::to_string(geometry->width) +
              " × " + std::to_string(geometry->height) + " pixels instead of " +
              std::to_string(width) + " × " + std::to_string(height);
  }
  free(geometry);
  free(error);
  return refusal;
}

int Attribute(Display* display, GLXFBConfig config, int attribute) {
  int value = -1;
  glXGetFBConfigAttrib(display, config, attribute, &value);
  return value;
}

}  // namespace

std::atomic<bool> glfRenderingContext::glewInitialized_{false};

void glfRenderingContext::InitGLEW() {
  if (glewInitialized_) return;
  // A second load clears the extension flags before it sets them again.
  static std::mutex loading;
  std::lock_guard<std::mutex> lock(loading);
  if (glewInitialized_) return;
  const GLenum result = glewInit();
  if (result != GLEW_OK) {
    GLF_THROW(std::string("Failed to initialize GLEW: ") +
              reinterpret_cast<const char*>(glewGetErrorString(result)));
  }
  glewInitialized_ = true;
}

glfRenderingContext_GLX::~glfRenderingContext_GLX() = default;

void glfRenderingContext_GLX::Init(const glfContextConfig& config) {
  Destroy();
  std::lock_guard<std::mutex> lock(SetUpMutex());
  Display* display = SharedDisplay();
  if (display == nullptr) GLF_THROW("Failed to get OpenGL device context");
  int major = 0, minor = 0;
  if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
    GLF_THROW("WGL_ARB_pixel_format extension is unsupported");
  }
  const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE,
                            GetDrawableTypeAttribute(), None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
  if (configs == nullptr) GLF_THROW("Failed to choose pixel format");
  if (count == 0) {
    XFree(configs);
    GLF_THROW("No matching pixel format found");
  }
  if (count > 512) count = 512;
  configIndex_ = -1;
  for (int i = 0; i < count && configIndex_ < 0; ++i) {
    if (Attribute(display, configs[i], GLX_RED_SIZE) == config.redBits &&
        Attribute(display, configs[i], GLX_GREEN_SIZE) == config.greenBits &&
        Attribute(display, configs[i], GLX_BLUE_SIZE) == config.blueBits &&
        Attribute(display, configs[i], GLX_ALPHA_SIZE) == config.alphaBits &&
        Attribute(display, configs[i], GLX_DEPTH_SIZE) == config.depthBits &&
        Attribute(display, configs[i], GLX_STENCIL_SIZE) == config.stencilBits &&
        (Attribute(display, configs[i], GLX_DOUBLEBUFFER) == 1) == config.doubleBuffer) {
      configIndex_ = i;
      fbConfig_ = configs[i];
    }
  }
  XFree(configs);
  if (configIndex_ < 0) GLF_THROW("Requested rendering context configuration is unsupported");
  drawable_ = CreateDrawable(config.width, config.height, fbConfig_);
  width_ = config.width;
  height_ = config.height;
  context_ = glXCreateNewContext(display, static_cast<GLXFBConfig>(fbConfig_), GLX_RGBA_TYPE,
                                 nullptr, True);
  if (context_ == nullptr) GLF_THROW("Failed to create WGL rendering context");
  MakeCurrent();
  InitGLEW();
}

void glfRenderingContext_GLX::Destroy() {
  std::lock_guard<std::mutex> lock(SetUpMutex());
  Display* display = SharedDisplay();
  if (context_ != nullptr) {
    if (glXGetCurrentContext() == static_cast<GLXContext>(context_)) {
      glXMakeContextCurrent(display, None, None, nullptr);
    }
    glXDestroyContext(display, static_cast<GLXContext>(context_));
    context_ = nullptr;
  }
  DestroyDrawable();
  drawable_ = 0;
}

void glfRenderingContext_GLX::MakeCurrent() {
  if (context_ == nullptr) GLF_THROW("The rendering context was not created");
  Display* display = SharedDisplay();
  const auto context = static_cast<GLXContext>(context_);
  if (!glXMakeContextCurrent(display, drawable_, drawable_, context) ||
      glXGetCurrentContext() != context || glXGetCurrentDrawable() != drawable_) {
    GLF_THROW("Failed to make the rendering context current");
  }
  const std::string refusal = DrawableRefusal(display, drawable_, width_, height_);
  if (!refusal.empty()) GLF_THROW(refusal);
}

void glfRenderingContext_GLX::GetConfig(glfContextConfig& config) {
  GetDrawableSize(config.width, config.height);
  Display* display = SharedDisplay();
  const auto fb = static_cast<GLXFBConfig>(fbConfig_);
  config.redBits = Attribute(display, fb, GLX_RED_SIZE);
  config.greenBits = Attribute(display, fb, GLX_GREEN_SIZE);
  config.blueBits = Attribute(display, fb, GLX_BLUE_SIZE);
  config.alphaBits = Attribute(display, fb, GLX_ALPHA_SIZE);
  config.depthBits = Attribute(display, fb, GLX_DEPTH_SIZE);
  config.stencilBits = Attribute(display, fb, GLX_STENCIL_SIZE);
  config.doubleBuffer = Attribute(display, fb, GLX_DOUBLEBUFFER) == 1;
}

void glfRenderingContext_GLX::ReleaseCurrent() {
  glXMakeContextCurrent(SharedDisplay(), None, None, nullptr);
}

glfPBuffer_GLX::~glfPBuffer_GLX() {
  Destroy();
}

unsigned long glfPBuffer_GLX::CreateDrawable(int width, int height, void* fbConfig) {
  const int attributes[] = {
      GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, GLX_LARGEST_PBUFFER, False, None};
  Display* display = SharedDisplay();
  pbuffer_ = glXCreatePbuffer(display, static_cast<GLXFBConfig>(fbConfig), attributes);
  if (pbuffer_ == 0) GLF_THROW("Failed to create glfPBuffer");
  const std::string refusal = DrawableRefusal(display, pbuffer_, width, height);
  if (!refusal.empty()) {
    DestroyDrawable();
    GLF_THROW(refusal);
  }
  return pbuffer_;
}

void glfPBuffer_GLX::DestroyDrawable() {
  if (pbuffer_ != 0) glXDestroyPbuffer(SharedDisplay(), pbuffer_);
  pbuffer_ = 0;
}

void glfPBuffer_GLX::GetDrawableSize(int& width, int& height) {
  unsigned value = 0;
  glXQueryDrawable(SharedDisplay(), pbuffer_, GLX_WIDTH, &value);
  width = static_cast<int>(value);
  glXQueryDrawable(SharedDisplay(), pbuffer_, GLX_HEIGHT, &value);
  height = static_cast<int>(value);
}

int glfPBuffer_GLX::GetDrawableTypeAttribute() {
  return GLX_PBUFFER_BIT;
}

}  // namespace TARV

#pragma once
// OpenGL rendering contexts on drawables of an exact configuration.
//
// glfRenderingContext is a context with a configuration (size, colour, depth and stencil bits,
// double buffering). glfRenderingContext_GLX chooses the first GLX frame buffer configuration
// whose bit counts and double buffering equal the requested ones exactly and creates a
// compatibility context on the drawable its subclass makes; glfPBuffer_GLX makes an off-screen
// pbuffer of exactly the requested size (GLX 1.3). Init leaves the new context current on the
// calling thread and loads GLEW's entry points once per process.
//
// All contexts share one connection to the X display, opened by the first one that reaches it
// and kept for the life of the process (a context that finds no display fails; the next one
// tries again). Xlib is told about threads before that first connection, so contexts may
// be created and rendered on any thread (each context current on one thread at a time).
// The server confirms every new drawable, and the drawable of every MakeCurrent, at the size
// asked for before anything draws into it. Failures throw glfException.

#include <GL/glew.h>

#include <atomic>

namespace TARV {

struct glfContextConfig {
  int width = 800;
  int height = 600;
  bool doubleBuffer = false;
  int redBits = 8;
  int greenBits = 8;
  int blueBits = 8;
  int alphaBits = 0;
  int depthBits = 24;
  int stencilBits = 0;
};

class glfRenderingContext {
 public:
  virtual ~glfRenderingContext() = default;
  virtual void Init(const glfContextConfig& config) = 0;
  virtual void Destroy() = 0;
  virtual void MakeCurrent() = 0;
  virtual void GetConfig(glfContextConfig& config) = 0;
  /// Loads GLEW's entry points for the current context, once per process.
  static void InitGLEW();

 private:
  static std::atomic<bool> glewInitialized_;
};

class glfRenderingContext_GLX : public glfRenderingContext {
 public:
  ~glfRenderingContext_GLX() override;
  void Init(const glfContextConfig& config) override;
  void Destroy() override;
  void MakeCurrent() override;
  void GetConfig(glfContextConfig& config) override;
  /// Leaves the calling thread without a current context.
  static void ReleaseCurrent();

 protected:
  /// The drawable of the given size and configuration (an opaque GLX frame buffer
  /// configuration).
  virtual unsigned long CreateDrawable(int width, int height, void* fbConfig) = 0;
  virtual void DestroyDrawable() = 0;
  virtual void GetDrawableSize(int& width, int& height) = 0;
  /// The GLX drawable type bit the configuration must support.
  virtual int GetDrawableTypeAttribute() = 0;

  unsigned long drawable_ = 0;
  /// The drawable's size as asked for.
  int width_ = 0, height_ = 0;
  void* context_ = nullptr;
  void* fbConfig_ = nullptr;
  int configIndex_ = -1;
};

class glfPBuffer_GLX : public glfRenderingContext_GLX {
 public:
  ~glfPBuffer_GLX() override;

 protected:
  unsigned long CreateDrawable(int width, int height, void* fbConfig) override;
  void DestroyDrawable() override;
  void GetDrawableSize(int& width, int& height) override;
  int GetDrawableTypeAttribute() override;

 private:
  unsigned long pbuffer_ = 0;
};

}  // namespace TARV

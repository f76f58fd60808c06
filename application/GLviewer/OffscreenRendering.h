#pragma once
// The frame buffer object the OpenGL camera draws into when it renders off-screen.
//
// The camera creates the buffers lazily at its first off-screen frame, at the camera image's
// size, and again whenever a frame's camera has another size or format (one camera object
// renders the images of cameras of different sizes in turn). Init leaves the default frame buffer
// bound, the colour buffer cleared to (0, 0, 0, 0) and the depth buffer to 1. The colour buffer
// is RGBA8 unless the camera asks for another internal format (a float one keeps rendered
// values finer than 8 bits for read-back as floats).

#include <GL/glew.h>

#include "OpenGLFramework/Base/glfFramebufferObject.h"

namespace KOV {

/// True when an OpenGL context is current on this thread.
bool IsGLContextValid();

/// One quad over the whole viewport, texture coordinates (0, 0) to (1, 1) on unit 0: the pass
/// of a shader that works per pixel. Both matrices are as they were afterwards, the model-view
/// one selected.
void DrawViewportQuad();

class OffscreenRendering {
 public:
  OffscreenRendering() = default;
  OffscreenRendering(const OffscreenRendering&) = delete;
  OffscreenRendering& operator=(const OffscreenRendering&) = delete;

  /// 0; -1 without a current context (silently) or when OpenGL refuses the buffers (reported;
  /// the next call tries again and reuses what was created).
  int Init(int width, int height, GLenum colourFormat = GL_RGBA8);
  bool IsInitialized() const { return initialized_; }
  /// Initialised at this size and colour format.
  bool Fits(int width, int height, GLenum colourFormat) const {
    return initialized_ && width == width_ && height == height_ && colourFormat == format_;
  }
  TARV::glfFramebufferObject* GetRenderTarget() { return &fbo_; }

 private:
  TARV::glfRenderbuffer depth_;
  TARV::glfRenderbuffer colour_;
  TARV::glfFramebufferObject fbo_;
  bool initialized_ = false;
  int width_ = 0, height_ = 0;
  GLenum format_ = 0;
};

}  // namespace KOV

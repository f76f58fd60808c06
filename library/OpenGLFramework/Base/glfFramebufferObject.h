#pragma once
// Where drawing goes: render targets, frame buffer objects, renderbuffers and the viewport.
//
// A glfRenderTarget is bound before drawing and stays bound until another target is (nothing
// restores the previous binding). Three kinds exist: a frame buffer object of
// EXT_framebuffer_object with texture or renderbuffer attachments, the default frame buffer of
// the current window or pbuffer (glfScreen, one per process), and a target that binds nothing
// (glfPassiveRenderTarget), for drawing into whatever is bound already. The clears of a target
// bind it first and change the GL clear value for good.
//
// A typical off-screen target:
//
//   glfFramebufferObject fbo;  glfTexture2D colour;  glfRenderbuffer depth;
//   fbo.Create();
//   colour.Create();  colour.Allocate(w, h, GL_RGBA8, 0);
//   fbo.AttachTexture(colour, GL_COLOR_ATTACHMENT0_EXT, 0, 0, 0);
//   depth.Create(GL_DEPTH_COMPONENT24, w, h);
//   fbo.AttachRenderbuffer(depth, GL_DEPTH_ATTACHMENT_EXT);
//   fbo.CheckComplete();                       // throws with the status' text
//   ... draw ...
//   glfScreen::GetInstance()->Bind();          // the default frame buffer again

#include <GL/glew.h>

#include <vector>

namespace TARV {

class glfTexture;

class glfRenderTarget {
 public:
  virtual ~glfRenderTarget() = default;
  virtual void Bind() = 0;

  void ClearColorBuffer(float r, float g, float b, float a);
  void ClearDepthBuffer(float depth);
  void ClearStencilBuffer(int value);
};

class glfPassiveRenderTarget : public glfRenderTarget {
 public:
  void Bind() override {}
};

class glfScreen : public glfRenderTarget {
 public:
  static glfScreen* GetInstance();
  /// Binds framebuffer 0 when frame buffer objects exist; else nothing.
  void Bind() override;

 private:
  glfScreen() = default;
};

class glfRenderbuffer {
 public:
  glfRenderbuffer() = default;
  ~glfRenderbuffer();
  glfRenderbuffer(const glfRenderbuffer&) = delete;
  glfRenderbuffer& operator=(const glfRenderbuffer&) = delete;

  /// Generates a name when there is none, binds it and defines its storage.
  void Create(GLenum internalFormat, int width, int height);
  void Bind();
  GLuint GetName() const { return name_; }

 private:
  GLuint name_ = 0;
};

class glfFramebufferObject : public glfRenderTarget {
 public:
  glfFramebufferObject() = default;
  ~glfFramebufferObject() override;
  glfFramebufferObject(const glfFramebufferObject&) = delete;
  glfFramebufferObject& operator=(const glfFramebufferObject&) = delete;

  /// Generates (and owns) a name when there is none; throws when frame buffer objects are not
  /// supported.
  void Create();
  /// Binds the frame buffer object and applies the draw buffer list when it has entries.
  void Bind() override;
  /// Binds, then attaches by the texture's target (the face for a cube map, the z offset for a
  /// 3-D texture).
  void AttachTexture(glfTexture& texture, GLenum attachment, GLint level, GLint zOffset,
                     GLenum cubeMapFace);
  void AttachRenderbuffer(glfRenderbuffer& renderbuffer, GLenum attachment);
  /// Binds and throws a glfException with the text of an incomplete status.
  void CheckComplete();
  /// The colour attachments drawn into; empty keeps OpenGL's choice.
  void SetDrawBuffers(const std::vector<GLenum>& drawBuffers) { drawBuffers_ = drawBuffers; }
  GLuint GetName() const { return name_; }

 private:
  GLuint name_ = 0;
  std::vector<GLenum> drawBuffers_;
  bool ownsName_ = false;
};

class glfViewport {
 public:
  virtual ~glfViewport() = default;
  void SetOrigin(int x, int y) {
    x_ = x;
    y_ = y;
  }
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  virtual void Bind() { glViewport(x_, y_, width_, height_); }

 private:
  int x_ = 0, y_ = 0, width_ = 100, height_ = 100;
};

}  // namespace TARV

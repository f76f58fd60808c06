/*
 * Implements the render targets. Every clear binds its target, sets the GL clear value and clears
 * one buffer. glfScreen binds framebuffer 0, and glfRenderbuffer and glfFramebufferObject wrap
 * EXT_framebuffer_object names. Every attach and completeness check binds the frame buffer object
 * first, because those calls act on the one that is bound. The object then stays bound afterwards,
 * even when the call throws. Each operation ends with the OpenGL error check.
 */
#include "OpenGLFramework/Base/glfFramebufferObject.h"

#include "OpenGLFramework/Base/glfException.h"
#include "OpenGLFramework/Base/glfTexture.h"

namespace TARV {

// Bind is virtual. For a passive target the clear therefore goes into whatever is bound already.
void glfRenderTarget::ClearColorBuffer(float r, float g, float b, float a) {
  Bind();
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
  GLF_CHECK_ERROR();
}

void glfRenderTarget::ClearDepthBuffer(float depth) {
  Bind();
  glClearDepth(depth);
  glClear(GL_DEPTH_BUFFER_BIT);
  GLF_CHECK_ERROR();
}

void glfRenderTarget::ClearStencilBuffer(int value) {
  Bind();
  glClearStencil(value);
  glClear(GL_STENCIL_BUFFER_BIT);
  GLF_CHECK_ERROR();
}

glfScreen* glfScreen::GetInstance() {
  static glfScreen screen;
  return &screen;
}

void glfScreen::Bind() {
  // Without the extension no frame buffer object can have been bound, so the default frame buffer
  // is already current.
  if (GLEW_EXT_framebuffer_object) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  GLF_CHECK_ERROR();
}

glfRenderbuffer::~glfRenderbuffer() {
  if (name_ != 0) glDeleteRenderbuffersEXT(1, &name_);
}

void glfRenderbuffer::Create(GLenum internalFormat, int width, int height) {
  // Three separate ways of asking GLEW about the extension, each throwing its own text.
  if (!GLEW_EXT_framebuffer_object) {
    GLF_THROW(
        "GLEW_EXT_framebuffer_object:objects of this type can only be used with "
        "EXT_framebuffer_object OpenGL extension");
  }
  if (!glewGetExtension("GL_EXT_framebuffer_object")) {
    GLF_THROW(
        "glewGetExtension failed: objects of this type can only be used with "
        "EXT_framebuffer_object OpenGL extension");
  }
  if (!glewIsSupported("GL_EXT_framebuffer_object")) {
    GLF_THROW(
        "glewIsSupported failed: objects of this type can only be used with "
        "EXT_framebuffer_object OpenGL extension");
  }
  // A second Create keeps the existing name and only defines new storage for it.
  if (name_ == 0) glGenRenderbuffersEXT(1, &name_);
  Bind();
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internalFormat, width, height);
  GLF_CHECK_ERROR();
}

void glfRenderbuffer::Bind() {
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, name_);
  GLF_CHECK_ERROR();
}

glfFramebufferObject::~glfFramebufferObject() {
  // Only a name this object generated in Create is deleted.
  if (ownsName_ && name_ != 0) glDeleteFramebuffersEXT(1, &name_);
}

void glfFramebufferObject::Create() {
  if (!GLEW_EXT_framebuffer_object) GLF_THROW("Framebuffer objects are not supported");
  if (name_ == 0) {
    glGenFramebuffersEXT(1, &name_);
    ownsName_ = true;
  }
  GLF_CHECK_ERROR();
}

void glfFramebufferObject::Bind() {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name_);
  // An empty list sends no glDrawBuffers call, so the object keeps whatever draw buffers were last
  // set on it.
  if (!drawBuffers_.empty()) {
    glDrawBuffers(static_cast<GLsizei>(drawBuffers_.size()), drawBuffers_.data());
  }
  GLF_CHECK_ERROR();
}

void glfFramebufferObject::AttachTexture(glfTexture& texture, GLenum attachment, GLint level,
                                         GLint zOffset, GLenum cubeMapFace) {
  // Binding comes before the switch, so a texture with an unsupported target still leaves this
  // object bound.
  Bind();
  switch (texture.GetTarget()) {
    case GL_TEXTURE_1D:
      glFramebufferTexture1DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_1D, texture.GetName(),
                                level);
      break;
    case GL_TEXTURE_2D:
    // Rectangle textures go through the 2-D attach call, passing their own target as the texture
    // target.
    case GL_TEXTURE_RECTANGLE_ARB:
      glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, texture.GetTarget(),
                                texture.GetName(), level);
      break;
    case GL_TEXTURE_3D:
      glFramebufferTexture3DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_3D, texture.GetName(),
                                level, zOffset);
      break;
    case GL_TEXTURE_CUBE_MAP:
      // A cube map has no single 2-D target, so the chosen face is passed as the texture target
      // instead.
      glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, cubeMapFace, texture.GetName(),
                                level);
      break;
    default:
      // Any other target throws, for example a 2-D array texture.
      GLF_THROW("Texture cannot be attached to framebuffer object");
  }
  GLF_CHECK_ERROR();
}

void glfFramebufferObject::AttachRenderbuffer(glfRenderbuffer& renderbuffer, GLenum attachment) {
  Bind();
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT,
                               renderbuffer.GetName());
  GLF_CHECK_ERROR();
}

void glfFramebufferObject::CheckComplete() {
  Bind();
  // The status refers to the frame buffer object bound just above.
  const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_EXT:
      return;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
      GLF_THROW("FBO ERROR:\n\t GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT\n");
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
      GLF_THROW("FBO  ERROR:\n\t GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT\n");
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
      GLF_THROW("FBO  ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT\n");
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
      GLF_THROW("FBO  ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT\n");
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: {
      GLint drawBuffer = GL_NONE;
      // Reads the draw buffer setting to tell the two likely causes apart: the draw buffer points
      // at a missing attachment, or it is GL_NONE.
      glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
      if (drawBuffer != GL_NONE) {
        GLF_THROW(
            "FBO  ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT\n is any color attachment "
            "set to NONE?");
      }
      GLF_THROW(
          "FBO  ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT\n current draw buffer is set "
          "to GL_NONE!");
    }
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
      GLF_THROW(
          "FBO  ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT\n is any color attachment "
          "set to NONE?");
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
      GLF_THROW("FBO  ERROR:\n\tGL_FRAMEBUFFER_UNSUPPORTED_EXT\n");
    default:
      GLF_THROW("FBO  ERROR:\n\tUnknown ERROR\n");
  }
}

}  // namespace TARV

/*
 * Sets up the off-screen target: a depth renderbuffer and a colour renderbuffer are attached to
 * one frame buffer object, checked for completeness and cleared, and then the default frame buffer
 * is bound again. Size and format are recorded only once every step has succeeded, so Fits stays
 * false after a failed attempt.
 */
#include "GLviewer/OffscreenRendering.h"

#include <GL/glew.h>

#include "Base/Common/Diagnostics.h"
#include "OpenGLFramework/Base/glfException.h"

namespace KOV {

using TARV::glfException;

bool IsGLContextValid() {
  return glGetString(GL_RENDERER) != nullptr;
}

int OffscreenRendering::Init(int width, int height, GLenum colourFormat) {
  if (!IsGLContextValid()) return -1;
  // Cleared before trying, so a failed re-initialisation at a new size leaves the object reported
  // as uninitialised instead of fitting the old size.
  initialized_ = false;
  try {
    depth_.Create(GL_DEPTH_COMPONENT24, width, height);
    colour_.Create(colourFormat, width, height);
    fbo_.Create();
    fbo_.AttachRenderbuffer(depth_, GL_DEPTH_ATTACHMENT_EXT);
    fbo_.AttachRenderbuffer(colour_, GL_COLOR_ATTACHMENT0_EXT);
    fbo_.CheckComplete();
    fbo_.ClearDepthBuffer(1.0f);
    fbo_.ClearColorBuffer(0, 0, 0, 0);
    TARV::glfScreen::GetInstance()->Bind();
  } catch (const glfException& e) {
    KOV_ERR("Failed to create offscreen fbo: " << e.GetMessage());
    return -1;
  }
  initialized_ = true;
  width_ = width;
  height_ = height;
  format_ = colourFormat;
  return 0;
}

// With both matrices set to identity, the corners at plus and minus 1 fall exactly on the
// viewport's corners in clip space.
void DrawViewportQuad() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glMultiTexCoord2f(GL_TEXTURE0, 0, 0);
  glVertex2f(-1, -1);
  glMultiTexCoord2f(GL_TEXTURE0, 1, 0);
  glVertex2f(1, -1);
  glMultiTexCoord2f(GL_TEXTURE0, 1, 1);
  glVertex2f(1, 1);
  glMultiTexCoord2f(GL_TEXTURE0, 0, 1);
  glVertex2f(-1, 1);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace KOV

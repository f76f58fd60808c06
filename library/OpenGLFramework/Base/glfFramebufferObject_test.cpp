/*
 * Tests the render targets against a live GL context. It draws into texture and renderbuffer
 * attachments and switches back to the screen. It also selects attachments through the draw buffer
 * list, reports incomplete or unattachable cases, and attaches cube faces and 3-D slices. Tests
 * that leave a frame buffer object bound end by binding the screen again.
 */
#include "OpenGLFramework/Base/glfFramebufferObject.h"

#include <gtest/gtest.h>

#include "OpenGLFramework/Base/GLTestContext.h"
#include "OpenGLFramework/Base/glfException.h"
#include "OpenGLFramework/Base/glfTexture.h"

namespace TARV {
namespace {

using testsupport::ReadPixel;
using testsupport::ThrownText;
using glfFramebufferObjectTest = testsupport::GLTest;

// Starts at -1, so a query that writes nothing is not mistaken for framebuffer 0.
GLint BoundFramebuffer() {
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  return bound;
}

TEST_F(glfFramebufferObjectTest, DrawsIntoAttachmentsAndGivesTheScreenBack) {
  glfFramebufferObject fbo;
  fbo.Create();
  glfTexture2D colour;
  colour.Create();
  colour.Allocate(31, 17, GL_RGBA8, 0);
  fbo.AttachTexture(colour, GL_COLOR_ATTACHMENT0_EXT, 0, 0, 0);
  glfRenderbuffer depthStencil;
  // A single packed depth-stencil renderbuffer serves as both the depth and the stencil
  // attachment.
  depthStencil.Create(GL_DEPTH24_STENCIL8_EXT, 31, 17);
  fbo.AttachRenderbuffer(depthStencil, GL_DEPTH_ATTACHMENT_EXT);
  fbo.AttachRenderbuffer(depthStencil, GL_STENCIL_ATTACHMENT_EXT);
  fbo.CheckComplete();

  // Clearing the screen binds framebuffer 0 first, which the next check confirms.
  glfScreen::GetInstance()->ClearColorBuffer(0, 0, 1, 1);
  EXPECT_EQ(BoundFramebuffer(), 0);
  fbo.ClearColorBuffer(1, 0, 0, 1);
  fbo.ClearDepthBuffer(0.25f);
  // The fbo's clears bound the fbo, and it stays bound for the read-backs below.
  EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(fbo.GetName()));
  fbo.ClearStencilBuffer(7);
  // (30, 16) is the last pixel of the 31×17 colour texture.
  EXPECT_EQ(ReadPixel(30, 16), (std::vector<unsigned char>{255, 0, 0, 255}));
  float depth = 0;
  glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, 0.25f, 1e-6);
  GLubyte stencil = 0;
  glReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  EXPECT_EQ(stencil, 7);

  glfScreen::GetInstance()->Bind();
  EXPECT_EQ(BoundFramebuffer(), 0);
  // The screen still shows the blue it was cleared to before, so the fbo's clears never reached
  // it.
  EXPECT_EQ(ReadPixel(30, 16), (std::vector<unsigned char>{0, 0, 255, 255}));
  glfPassiveRenderTarget passive;
  // Bound is the screen here, because of the Bind just above.
  passive.ClearColorBuffer(0, 1, 0, 1);  // into whatever is bound: the screen
  EXPECT_EQ(ReadPixel(0, 0), (std::vector<unsigned char>{0, 255, 0, 255}));
}

TEST_F(glfFramebufferObjectTest, DrawBufferListSelectsTheAttachment) {
  glfFramebufferObject fbo;
  fbo.Create();
  glfTexture2D first, second;
  for (glfTexture2D* t : {&first, &second}) {
    t->Create();
    t->Allocate(4, 4, GL_RGBA8, 0);
  }
  fbo.AttachTexture(first, GL_COLOR_ATTACHMENT0_EXT, 0, 0, 0);
  fbo.AttachTexture(second, GL_COLOR_ATTACHMENT1_EXT, 0, 0, 0);
  fbo.SetDrawBuffers({GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT});
  // With both attachments listed, one clear writes zeros to both.
  fbo.ClearColorBuffer(0, 0, 0, 0);
  fbo.SetDrawBuffers({GL_COLOR_ATTACHMENT1_EXT});
  // Only attachment 1 is listed now, so it alone is cleared to white.
  fbo.ClearColorBuffer(1, 1, 1, 1);
  // glReadBuffer picks the attachment that ReadPixel reads from.
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  EXPECT_EQ(ReadPixel(1, 1), (std::vector<unsigned char>{0, 0, 0, 0}));
  glReadBuffer(GL_COLOR_ATTACHMENT1_EXT);
  EXPECT_EQ(ReadPixel(1, 1), (std::vector<unsigned char>{255, 255, 255, 255}));
  glfScreen::GetInstance()->Bind();
}

TEST_F(glfFramebufferObjectTest, ReportsIncompleteAndUnattachableTargets) {
  glfFramebufferObject fbo;
  fbo.Create();
  // A fresh object with no attachments reports a missing attachment.
  EXPECT_EQ(ThrownText([&] { fbo.CheckComplete(); }),
            "FBO  ERROR:\n\t GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT\n");

  glfTexture array(GL_TEXTURE_2D_ARRAY);
  array.Create();
  // Binding the screen first shows that AttachTexture binds the fbo before it throws.
  glfScreen::GetInstance()->Bind();
  EXPECT_EQ(ThrownText([&] { fbo.AttachTexture(array, GL_COLOR_ATTACHMENT0_EXT, 0, 0, 0); }),
            "Texture cannot be attached to framebuffer object");
  EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(fbo.GetName()));
  glfScreen::GetInstance()->Bind();
}

TEST_F(glfFramebufferObjectTest, AttachesCubeMapFacesAnd3DSlices) {
  glfTexture cube(GL_TEXTURE_CUBE_MAP);
  cube.Create();
  cube.Bind();
  // All six faces get storage, so the face attached below belongs to a complete cube map.
  for (int face = 0; face < 6; ++face) {
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 8, 8, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
  }
  glfFramebufferObject fbo;
  fbo.Create();
  fbo.AttachTexture(cube, GL_COLOR_ATTACHMENT0_EXT, 0, 0, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y);
  fbo.CheckComplete();
  GLint face = 0;
  glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                           GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE_EXT,
                                           &face);
  EXPECT_EQ(face, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y);

  glfTexture volume(GL_TEXTURE_3D);
  volume.Create();
  volume.Bind();
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // A z offset of 2 selects the third of the volume's four slices.
  fbo.AttachTexture(volume, GL_COLOR_ATTACHMENT0_EXT, 0, 2, 0);
  fbo.CheckComplete();
  GLint slice = -1;
  glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                           GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_3D_ZOFFSET_EXT,
                                           &slice);
  EXPECT_EQ(slice, 2);
  glfScreen::GetInstance()->Bind();
}

TEST_F(glfFramebufferObjectTest, ViewportAppliesItsRectangle) {
  glfViewport viewport;
  viewport.Bind();
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  // Before any setter is called, the rectangle is the default (0, 0, 100, 100).
  EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{0, 0, 100, 100}));
  viewport.SetOrigin(3, 4);
  viewport.SetSize(50, 60);
  viewport.Bind();
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{3, 4, 50, 60}));
}

}  // namespace
}  // namespace TARV

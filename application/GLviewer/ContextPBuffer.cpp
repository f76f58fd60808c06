/*
 * Runs the render context's frames and read-backs in an off-screen pbuffer. Each call first makes
 * the pbuffer current through Activate_, then hands over to RenderContextBase, then blocks in
 * glFinish so that all GL work is done when the call returns. A glfException from creating or
 * activating the pbuffer becomes -1 after an "Error: " line on standard output. Timer requests
 * only report an error.
 */
#include "GLviewer/ContextPBuffer.h"

#include <GL/glew.h>

#include <iostream>

#include "Base/Common/Diagnostics.h"
#include "OpenGLFramework/Base/glfException.h"

namespace KOV {

int ContextPBuffer::InitPBuffer(int width, int height, int redBits, int greenBits, int blueBits,
                                int alphaBits, int depthBits) {
  TARV::glfContextConfig config;
  config.width = width;
  config.height = height;
  config.redBits = redBits;
  config.greenBits = greenBits;
  config.blueBits = blueBits;
  config.alphaBits = alphaBits;
  config.depthBits = depthBits;
  // Single-buffered and without stencil, whatever the caller asks; the tests read these back
  // through GetConfig.
  config.doubleBuffer = false;
  config.stencilBits = 0;
  try {
    Init(config);
  } catch (const TARV::glfException& e) {
    std::cout << "Error: " << e.GetMessage() << std::endl;
    return -1;
  }
  return 0;
}

int ContextPBuffer::Activate_() {
  try {
    glfPBuffer_GLX::MakeCurrent();
  } catch (const TARV::glfException& e) {
    std::cout << "Error: " << e.GetMessage() << std::endl;
    return -1;
  }
  return 0;
}

int ContextPBuffer::Render() {
  // Without a current pbuffer nothing is drawn: -1 comes back before the base class runs.
  if (Activate_() < 0) return -1;
  const int result = RenderContextBase::Render();
  glFinish();
  return result;
}

int ContextPBuffer::GetImage(TARV::Image<unsigned char>& image) {
  if (Activate_() < 0) return -1;
  const int result = RenderContextBase::GetImage(image);
  glFinish();
  return result;
}

int ContextPBuffer::GetDepthMap(TARV::Image<float>& image, float invalid) {
  if (Activate_() < 0) return -1;
  const int result = RenderContextBase::GetDepthMap(image, invalid);
  glFinish();
  return result;
}

int ContextPBuffer::GetMetricZMap(TARV::Image<float>& image, float invalid) {
  if (Activate_() < 0) return -1;
  const int result = RenderContextBase::GetMetricZMap(image, invalid);
  glFinish();
  return result;
}

void ContextPBuffer::SetTimer(unsigned int) {
  KOV_ERR("No Timer for PBuffer");
}

void ContextPBuffer::DeactivateTimer() {
  KOV_ERR("No Timer for PBuffer");
}

}  // namespace KOV

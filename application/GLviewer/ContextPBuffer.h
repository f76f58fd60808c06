#pragma once
// The off-screen render context of the calibration engine: a render context whose drawable is a
// pbuffer of exactly the requested size and bits, rendered and read back by one thread at a
// time. Rendering and the colour and depth read-backs make the pbuffer current first and wait
// for OpenGL before returning; neither takes the process-wide render mutex, so pbuffers on
// several threads render side by side. A pbuffer the server does not hold is never drawn into:
// those calls return -1 after "Error: " and the reason on standard output.

#include "GLviewer/RenderContextBase.h"
#include "OpenGLFramework/RenderingContext/glfRenderingContext.h"

namespace KOV {

class ContextPBuffer : public RenderContextBase, public TARV::glfPBuffer_GLX {
 public:
  ContextPBuffer() { framesUnderRenderMutex_ = false; }
  ~ContextPBuffer() override = default;

  /// 0, or -1 after "Error: " and the failure on standard output.
  int InitPBuffer(int width, int height, int redBits, int greenBits, int blueBits, int alphaBits,
                  int depthBits);

  int Render() override;
  void MakeCurrent() override { Activate_(); }
  void Redraw() override { Render(); }
  int GetImage(TARV::Image<unsigned char>& image) override;
  int GetDepthMap(TARV::Image<float>& image, float invalid) override;
  int GetMetricZMap(TARV::Image<float>& image, float invalid) override;
  void SetTimer(unsigned int milliseconds) override;
  void DeactivateTimer() override;

 private:
  /// MakeCurrent: 0, or -1 after "Error: " and the failure on standard output.
  int Activate_();
};

}  // namespace KOV

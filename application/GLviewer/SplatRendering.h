#pragma once
// Splat rendering of the face sets of a list of collectors: overlapping splats blended into a
// smooth surface in three passes over an off-screen colour and depth texture.
//
//   1. depth:         the faces pushed away from the viewpoint by the depth tolerance fill the
//                     depth texture only;
//   2. accumulation:  the faces again, without depth writes and with additive blending: only
//                     fragments within the tolerance behind the nearest surface pass, and their
//                     colours and alphas (weights) add up;
//   3. normalisation: a quad over the screen divides the sums by the summed weight and writes
//                     the depth of pass 1, so the result meets the rest of the scene correctly.
//
// Programs, textures and frame buffer are built on the first render in a current context and
// kept; width and height must be set before. Without shaders or frame buffer objects the face
// sets are drawn plainly.

#include <vector>

#include "Base/Math/Vector3.h"
#include "OpenGLFramework/Base/glfFramebufferObject.h"
#include "OpenGLFramework/Base/glfShader.h"
#include "OpenGLFramework/Base/glfTexture.h"
#include "Utils/ThreeDOut.h"

namespace KOV {

class GLProjection;

class SplatRendering {
 public:
  void AddThreeDOut(TARV::ThreeDOut* collector) { collectors_.push_back(collector); }
  void SetGLProjection(GLProjection* camera) { camera_ = camera; }
  /// The tolerance becomes the largest extent of the collectors' box times the factor.
  void UpdateDepthTolerance(float factor);
  /// The union of the collectors' boxes.
  void GetBoundingBox(TARV::Vector3& min, TARV::Vector3& max) const;
  void Render();

  void SetSplatting(bool on) { splatting_ = on; }
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  float GetDepthTolerance() const { return depthTolerance_; }
  TARV::glfShaderProgram& GetDepthProgram() { return depthProgram_; }
  TARV::glfShaderProgram& GetNormalizationProgram() { return normalizationProgram_; }

 private:
  void DrawFaceSets_();
  void BuildShaders_();
  void BuildFramebuffer_();

  int width_ = 1280, height_ = 960;
  float depthTolerance_ = 0.1f;
  bool splatting_ = true;
  bool shadersPending_ = true;
  bool framebufferPending_ = true;
  TARV::glfShaderProgram depthProgram_;
  TARV::glfShaderProgram normalizationProgram_;
  TARV::glfTexture2D colorTexture_;
  TARV::glfTexture2D depthTexture_;
  TARV::glfFramebufferObject framebuffer_;
  GLProjection* camera_ = nullptr;
  std::vector<TARV::ThreeDOut*> collectors_;
};

}  // namespace KOV

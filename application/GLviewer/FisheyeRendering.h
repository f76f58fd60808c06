#pragma once
// Rendering for cameras that OpenGL cannot project: spherical (fisheye) and cylindric ones.
//
// The scenes are rendered six times, into the faces of a cube around the camera centre (90°
// perspective views, near plane 0.707·zNear so that the whole near sphere lies inside), and
// two full-screen passes then look up, for every camera pixel, the unit ray of that pixel in a
// float texture computed once per set of intrinsics and fetch depth and colour from the face
// the ray passes through. Face i is the camera view rotated after the camera's model-view:
//
//   face   side     rotation            face   side     rotation
//   0      front    none                3      bottom   90° about x
//   1      top      −90° about x        4      left     270° about y
//   2      rear     180° about y        5      right    90° about y
//
// Pixels the camera model cannot unproject have a zero ray and are discarded by both passes,
// so the target keeps its cleared colour and depth there. The depth written is not a
// perspective depth: it is the distance from the camera centre along the ray, mapped linearly
// from [zNear, zFar] to [0, 1].

#include <vector>

#include "Geometry/ProjectionParametersBase.h"
#include "OpenGLFramework/Base/glfFramebufferObject.h"
#include "OpenGLFramework/Base/glfShader.h"
#include "OpenGLFramework/Base/glfTexture.h"

namespace KOV {

class SceneBase;

class FisheyeRendering {
 public:
  FisheyeRendering() = default;
  FisheyeRendering(const FisheyeRendering&) = delete;
  FisheyeRendering& operator=(const FisheyeRendering&) = delete;

  /// Faces of faceSize², the ray texture of the camera and, the first time, the two programs.
  /// 0, or -1 (reported) without a context, for an incomplete face or a failing shader.
  int Init(int faceSize, const TARV::ProjectionParametersBase* camera);
  bool IsInitialized() const { return initialized_; }
  /// The next draw runs Init again; the programs stay built.
  void Invalidate() { initialized_ = false; }
  const TARV::glfShaderProgram& GetColourProgram() const { return colourProgram_; }
  const TARV::glfShaderProgram& GetDepthProgram() const { return depthProgram_; }
  /// One frame into `target`; the camera-changed flag is cleared after the first face.
  int Render(const std::vector<SceneBase*>& scenes, double zNear, double zFar, bool& cameraChanged,
             TARV::glfRenderTarget* target);

  /// Internal format of the colour faces, 0 for RGBA8 or RGB8 as the drawable's alpha bits
  /// allow; written by the camera before Init.
  GLenum colourFormat = 0;

 private:
  void DrawQuad_();

  bool initialized_ = false;
  int faceSize_ = 0;
  TARV::glfShaderProgram depthProgram_;
  TARV::glfShader depthShader_;
  TARV::glfShaderProgram colourProgram_;
  TARV::glfShader colourShader_;
  TARV::glfFramebufferObject faces_[6];
  TARV::glfTexture2D colourFaces_[6];
  TARV::glfTexture2D depthFaces_[6];
  TARV::glfTexture2D rays_;
  bool shadersPending_ = true;
  float quadTexCoords_[4][2] = {};
};

}  // namespace KOV

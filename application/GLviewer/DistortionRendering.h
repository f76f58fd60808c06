#pragma once
// Rendering through a perspective camera with lens distortion.
//
// OpenGL renders ideal pinhole images. The scenes are first drawn into a frame buffer object
// through an ideal camera whose calibration matrix Ku and size (uw, uh) cover the undistorted
// extent of the camera image (the OpenGL camera sets up that projection); a full-screen pass
// then warps colour and depth into the distorted image through a lookup texture that holds,
// for every distorted camera pixel p, where it lies in the undistorted frame:
//
//   q = Ku · K⁻¹ · undistort(p),   lookup(p) = (q.x + ½, uh − (q.y + ½))  in texels,
//
// each value held as the sum of a float and the float of its remainder. Pixel centres lie at
// whole pixel coordinates and at half-texel coordinates, hence the ½; the second value turns
// image rows (top-down) into the frame buffer's bottom-up rows. Colour is filtered by the
// texture unit, or, in a float frame, interpolated bilinearly in double; depth is interpolated
// bilinearly between the four texels around q (exact on a plane), except next to cleared
// texels, where the nearest one is taken.
// The lookup is computed once per set of intrinsics, and the lookups of the last few cameras are
// kept for the whole process: the cameras of a rig take turns, renderers in several contexts
// draw the same cameras, and each lookup costs an undistortion per pixel. Each
// frame costs one scene rendering at the undistorted size and one full-screen pass.
//
// Init saves and restores the OpenGL state it changes on every path, failures included, so a
// caller never pops anything after a failed Init.

#include <memory>
#include <vector>

#include "Base/Image/Image.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "OpenGLFramework/Base/glfBatch.h"

namespace KOV {

class SceneBase;

class DistortionRendering {
 public:
  DistortionRendering() = default;
  DistortionRendering(const DistortionRendering&) = delete;
  DistortionRendering& operator=(const DistortionRendering&) = delete;

  /// Textures, frame buffer object, lookup, program and batch. 0; -1 (reported) without a
  /// context, for an incomplete frame buffer or a failing shader; throws glfException on GL
  /// errors.
  int Init(const TARV::ProjectionParametersPerspective* camera);
  /// Initialises when needed, saves the viewport and binds and clears the frame buffer object.
  int BeginRendering(const TARV::ProjectionParametersPerspective* camera, bool stencil);
  /// Warps the frame into the target and restores the viewport.
  int EndRendering(TARV::glfRenderTarget* target);
  /// BeginRendering, every scene, EndRendering.
  int DrawScenes(const std::vector<SceneBase*>& scenes, bool& cameraChanged,
                 const TARV::ProjectionParametersPerspective* camera,
                 TARV::glfRenderTarget* target);
  void Invalidate() { initialized_ = false; }
  bool IsInitialized() const { return initialized_; }
  TARV::glfTexture2D& GetLookupTexture() { return lookup_; }
  const TARV::glfShaderProgram& GetProgram() const { return program_; }

  /// RGBA the frame buffer object is cleared to; written by the camera.
  float clearColor[4] = {0, 0, 0, 0};
  /// Internal format of the undistorted colour frame, 0 for RGBA8 or RGB8 as the drawable's
  /// alpha bits allow; written by the camera before Init.
  GLenum colourFormat = 0;

 private:
  /// The lookup of a camera: one kept, else computed and kept.
  static std::shared_ptr<const TARV::Image<float>> Lookup_(
      const TARV::ProjectionParametersPerspective& camera);

  TARV::glfFramebufferObject fbo_;
  TARV::glfTexture2D lookup_;
  bool shadersPending_ = true;
  bool initialized_ = false;
  TARV::glfShader shader_;
  TARV::glfShaderProgram program_;
  TARV::glfTexture2D colour_;
  TARV::glfTexture2D depth_;
  bool stencil_ = true;
  unsigned undistortedWidth_ = 0, undistortedHeight_ = 0;
  int savedViewport_[4] = {0, 0, 0, 0};
  TARV::glfViewport fboViewport_;
  TARV::glfViewport warpViewport_;
  TARV::glfBatch batch_;
  TARV::glfVertexBuffer quad_;
  TARV::glfPassiveRenderTarget passiveTarget_;
  TARV::glfDepthBufferMode depthMode_;
};

}  // namespace KOV

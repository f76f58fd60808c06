#pragma once
// The OpenGL camera of the viewer: a rig that places its active camera into OpenGL.
//
// The model-view matrix comes from the active camera's world pose. With R the camera-to-world
// rotation and c the centre, OpenGL's eye frame has y up and looks along −z while the camera
// frame has y down the image and looks along +z, so
//
//   R' = R · diag(1, −1, −1),   model-view = [ R'ᵀ  −R'ᵀ c ; 0 0 0 1 ].
//
// The projection of a perspective camera with calibration matrix K = [fx s cx; 0 fy cy; 0 0 1]
// drawn over the image rectangle (x0, y0, w, h) of pixels puts pixel centres (whole pixel
// coordinates) at fragment centres: pixel u lies at window x = u − x0 + ½ and row v at window
// y = h − (v − y0 + ½) from the bottom. In OpenGL's column-major order the matrix is
//
//   [ 2fx/w  −2s/w  1 − 2(cx − x0 + ½)/w      0         ]
//   [ 0      2fy/h  −1 + 2(cy − y0 + ½)/h     0         ]
//   [ 0      0      −(f + n)/(f − n)          −2fn/(f−n) ]
//   [ 0      0      −1                        0         ]
//
// (rows shown), with n and f the near and far distances: the frustum through the outer pixel
// corners for s = 0, and with the skew term kept for skewed cameras, which a frustum alone
// cannot express. A camera with lens distortion is rendered through its undistorted
// calibration matrix and size and warped afterwards (DistortionRendering); spherical and
// cylindric cameras are rendered through a cube of perspective views (FisheyeRendering).
//
// Slots: slot i is the rig's camera i; everything concerns the active slot. Three flags drive
// the lazy recomputation: the model-view and projection are recomputed only when out of date,
// and the scenes are told (GLProjectionChanged) when the camera changed.
//
// Read-back images are interleaved, sized to the last drawing viewport and flipped so that row
// 0 is the top row; depth conversions turn the depth buffer value z into the metric depth
// n f / (f − (f − n) z) along the optical axis or, for GetDepthMap, the distance from the
// centre along the pixel's ray.

#include <memory>
#include <vector>

#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Geometry/HomgPoint3D.h"
#include "Base/Image/Image.h"
#include "GLviewer/DistortionRendering.h"
#include "GLviewer/FisheyeRendering.h"
#include "GLviewer/OffscreenRendering.h"
#include "GLviewer/OutputAttachments/GLProjectionOutputAttachment.h"
#include "Geometry/Projection.h"

namespace KOV {

class SceneBase;

class GLProjection : public TARV::Projection {
 public:
  struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
  };

  explicit GLProjection(bool offscreen = false);
  ~GLProjection() override;

  void SetZNearZFar(float zNear, float zFar);
  void SetZNear(float zNear);
  void SetZFar(float zFar);
  double GetZNear() const { return near_; }
  double GetZFar() const { return far_; }
  void SetOffscreenRendering(bool offscreen) { offscreen_ = offscreen; }
  /// Internal format of the off-screen colour buffer, the undistorted frame and the cube faces
  /// (RGBA8 by default); set before the first frame, e.g. GL_RGBA32F_ARB for float read-backs
  /// finer than 8 bits, whose values the warp of a distorted camera interpolates exactly.
  void SetColourFormat(GLenum format);
  void SetClearColor(float r, float g, float b, float a);
  TARV::glfRenderTarget* GetRenderTarget();

  virtual GLProjection& SetProjection(const TARV::Projection& rig);
  virtual void UpdateProjection(const TARV::Projection& rig);
  int Load(const std::string& fileName) override;
  int XMLIn(xmlNodePtr root, TARV::XMLIO& io) override;
  /// The slot's camera, or null; marks every flag, as the caller may change it.
  TARV::ProjectionParametersBase* GetParameters(unsigned int slot);
  /// Rescales the active camera's image by the factor (size divided by it).
  void Rescale(float factor);
  /// A perspective camera for the active slot with the vertical field of view, over the
  /// current viewport when width or height is -1.
  int SetSimplePerspectiveCam(double fovy, int width = -1, int height = -1);

  virtual bool SetC(const TARV::Vector3& centre, unsigned int slot);
  virtual bool SetQ(const TARV::Quaternion& q, unsigned int slot);
  virtual int SetCAndR(const TARV::Vector3& centre, const TARV::RMatrix& R);
  /// Moves the rig so that the active slot sits at (centre, R) in the world.
  virtual int SetPose(const TARV::Vector3& centre, const TARV::RMatrix& R);
  void SetPose(TARV::Pose pose, unsigned int slot) override;
  /// Look-at pose: from the centre towards the point, image y along minus up.
  virtual int SetExtrinsics(const TARV::Vector3& centre, const TARV::Vector3& poi,
                            const TARV::Vector3& up);
  virtual int SetExtrinsics(float cx, float cy, float cz, float px, float py, float pz, float ux,
                            float uy, float uz);
  virtual int SetExtrinsicsFromProjection(const TARV::Projection& rig);
  TARV::Vector3 GetC() const;
  TARV::RMatrix GetR() const;
  int GetCAndUp(TARV::Vector3& centre, TARV::Vector3& up) const;

  int UpdateGLModelViewMatrix_();
  int UpdateGLProjectionMatrix_(int x0, int y0, int width, int height);

  // Drawing and read-back.
  virtual int Draw(const std::vector<SceneBase*>& scenes, SceneBase* background);
  int DrawWithMatchedParamsAndViewport_(const Viewport& viewport, unsigned width, unsigned height,
                                        const std::vector<SceneBase*>& scenes,
                                        SceneBase* background);
  int Draw_(const std::vector<SceneBase*>& scenes, SceneBase* background,
            TARV::glfRenderTarget* target);
  int DrawCutOut_(int x0, int y0, int width, int height, const std::vector<SceneBase*>& scenes,
                  SceneBase* background);
  void GetImage(TARV::Image<unsigned char>& image);
  /// The colour buffer as floats (0 to 1 for fixed-point buffers, as stored for float ones).
  void GetImage(TARV::Image<float>& image);
  void GetGreyImage(TARV::Image<unsigned char>& image);
  int GetZBuffer(TARV::Image<float>& image);
  int GetDepthMap(TARV::Image<float>& image, float invalid);
  int GetMetricZMap(TARV::Image<float>& image, float invalid);
  double GetDepthAtPixel(int x, int y);
  double GetDepth(const TARV::HomgPoint2D& p);
  TARV::HomgPoint3D UnProject(const TARV::HomgPoint2D& p);
  TARV::HomgPoint3D UnProject(unsigned int x, unsigned int y);
  bool ToViewportCoordinates(int& x, int& y) const;

  const Viewport& GetLastDrawingViewport() const { return lastViewport_[activeSlot_]; }
  const double* GetProjectionMatrix() const { return projection_; }
  const double* GetModelViewMatrix() const { return modelView_; }
  bool IsCameraChanged() const { return cameraChanged_; }
  int GetFisheyeFaceSize() const { return fisheyeFaceSize_; }

  /// 0 fail, 1 rescale the camera, 2 draw a cut-out, 3 simple perspective camera.
  int matchingBehaviour = 0;
  /// Post-processing stage kind (-1 none) and its parameters.
  int attachmentKind = -1;
  std::vector<int> attachmentParameters;

 private:
  void Init_();
  void ResetSlots_();
  int RebuildSlots_();
  void InvalidateRenderers_();
  void MarkAll_();
  /// z ≥ 1 → invalid, else the distance along the ray (perspective) or the linear depth.
  float ConvertDepth_(float z, int row, int column, float invalid, bool alongRay) const;
  int ReadDepth_(TARV::Image<float>& image, const char* caller);
  template <class T>
  void ReadColour_(TARV::Image<T>& image, GLenum type);

  unsigned int activeSlot_ = 0;
  int instance_;
  TARV::Projection reference_;
  std::vector<Viewport> lastViewport_;
  std::vector<Viewport> matchedViewport_;
  std::vector<std::pair<int, int>> cutOutOffset_;
  std::vector<bool> distortion_;
  bool modelViewOutOfDate_ = true;
  bool projectionOutOfDate_ = true;
  bool cameraChanged_ = true;
  double near_ = 0.1, far_ = 3000.0;
  double projection_[16] = {};
  double modelView_[16] = {};
  std::vector<int> kind_;
  bool extensionsPending_ = true;
  DistortionRendering distortionRenderer_;
  OffscreenRendering offscreenRenderer_;
  bool offscreen_ = false;
  GLenum colourFormat_ = GL_RGBA8;
  FisheyeRendering fisheyeRenderer_;
  int fisheyeFaceSize_ = 0;
  TARV::glfRenderTarget* screen_ = nullptr;
  std::unique_ptr<GLProjectionOutputAttachment> attachment_;
};

}  // namespace KOV

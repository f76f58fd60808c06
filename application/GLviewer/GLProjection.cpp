/*
 * Keeps the rig's cameras, the per-slot bookkeeping and the OpenGL matrices of the active slot in
 * step. The setters that change a pose, the intrinsics or the clip distances raise
 * modelViewOutOfDate_, projectionOutOfDate_ or cameraChanged_. The drawing code later calls
 * UpdateGLModelViewMatrix_ and UpdateGLProjectionMatrix_, which rebuild modelView_ and projection_
 * and clear their flags. RebuildSlots_ must follow any change to the rig's camera list: kind_
 * records per slot whether the camera is perspective (1), spherical (2) or cylindric (3), and the
 * projection and drawing switches index it by activeSlot_.
 */
#include "GLviewer/GLProjection.h"

#include <GL/glew.h>

#include <cmath>
#include <iostream>

#include "Base/Common/Diagnostics.h"
#include "Geometry/ProjectionParametersCylindric.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"

namespace KOV {

using TARV::ProjectionParametersBase;
using TARV::ProjectionParametersPerspective;
using TARV::RMatrix;
using TARV::Vector3;

namespace {

// Shared by all instances; each constructor pre-increments it, so the first instance gets number 1
// and error messages can tell instances apart.
int instanceCounter = 0;

// Tests the perspective type first, so a type derived from more than one of these classes is
// classed by the first match; 0 means an unsupported camera, and RebuildSlots_ fails on it.
int KindOf(const ProjectionParametersBase* camera) {
  if (dynamic_cast<const ProjectionParametersPerspective*>(camera) != nullptr) return 1;
  if (dynamic_cast<const TARV::ProjectionParametersSpherical*>(camera) != nullptr) return 2;
  if (dynamic_cast<const TARV::ProjectionParametersCylindric*>(camera) != nullptr) return 3;
  return 0;
}

// r0 is read but not tested: a camera counts as distorted as soon as any of k1, k2, p1 or p2 is
// nonzero.
bool HasDistortion(const ProjectionParametersPerspective& camera) {
  double k1, k2, p1, p2, r0;
  camera.GetDistortion(k1, k2, p1, p2, r0);
  return k1 != 0 || k2 != 0 || p1 != 0 || p2 != 0;
}

/// The OpenGL projection (column-major) of a pinhole camera K over the pixel rectangle.
void PerspectiveMatrix(const TARV::KMatrix& K, int x0, int y0, int w, int h, double n, double f,
                       double m[16]) {
  // Example: w = 640, fx = 500 gives m[0] = 1000 / 640 = 1.5625; cx = 319.5 with x0 = 0 gives m[8]
  // = 1 − 2·320/640 = 0, so a centred principal point adds no horizontal shift.
  for (int i = 0; i < 16; ++i) m[i] = 0.0;
  m[0] = 2.0 * K[0][0] / w;
  m[4] = -2.0 * K[0][1] / w;
  m[8] = 1.0 - 2.0 * (K[0][2] - x0 + 0.5) / w;
  m[5] = 2.0 * K[1][1] / h;
  m[9] = -1.0 + 2.0 * (K[1][2] - y0 + 0.5) / h;
  // These entries map eye depth −n to −1 and −f to +1 in normalised device coordinates; m[11] = −1
  // sets w to the positive distance in front of the eye.
  m[10] = -(f + n) / (f - n);
  m[14] = -2.0 * f * n / (f - n);
  m[11] = -1.0;
}

}  // namespace

// Init_ sets kind_[0] only after ResetSlots_ has sized kind_ to at least one entry, so the order
// of calls inside it matters.
GLProjection::GLProjection(bool offscreen) : instance_(++instanceCounter) {
  Init_();
  extensionsPending_ = true;
  offscreen_ = offscreen;
}

void GLProjection::Init_() {
  near_ = 0.1;
  far_ = 3000.0;
  ResetSlots_();
  matchingBehaviour = 0;
  fisheyeFaceSize_ = 0;
  InvalidateRenderers_();
  // Overwrites the 0 that ResetSlots_ just wrote, so slot 0 starts out treated as perspective
  // before any camera is set.
  kind_[0] = 1;
  screen_ = TARV::glfScreen::GetInstance();
}

GLProjection::~GLProjection() {
  // glFinish waits for queued commands to complete before the object goes away; it is called only
  // while a context is current, because without one the call has no target.
  if (IsGLContextValid()) glFinish();
}

void GLProjection::ResetSlots_() {
  // One more entry than there are cameras, so slot 0 can be written even when the rig is still
  // empty.
  const size_t n = GetNumCameras() + 1;
  lastViewport_.resize(n);
  matchedViewport_.resize(n);
  cutOutOffset_.resize(n);
  distortion_.resize(n);
  kind_.resize(n);
  activeSlot_ = 0;
  kind_[0] = 0;
  distortion_[0] = false;
  cutOutOffset_[0] = {0, 0};
  lastViewport_[0].x = lastViewport_[0].y = lastViewport_[0].width = 0;
  matchedViewport_[0].x = matchedViewport_[0].y = matchedViewport_[0].width = 0;
}

// Returns −1 when the rig is empty, when a slot has no camera, or when a camera is of none of the
// three supported kinds; in those cases kind_ holds only the slots checked so far.
int GLProjection::RebuildSlots_() {
  const unsigned n = GetNumCameras();
  if (n == 0) {
    std::cerr << "no params set\n";
    return -1;
  }
  lastViewport_.resize(n);
  matchedViewport_.resize(n);
  cutOutOffset_.resize(n);
  // Only entries added by the resize become false; existing slots keep their distortion flag until
  // UpdateGLProjectionMatrix_ recomputes it.
  distortion_.resize(n, false);
  // Cleared and refilled in slot order, so kind_[i] always describes camera i after a successful
  // rebuild.
  kind_.clear();
  for (unsigned i = 0; i < n; ++i) {
    const ProjectionParametersBase* camera = Projection::GetParameters(i);
    if (camera == nullptr) return -1;
    kind_.push_back(KindOf(camera));
    if (kind_.back() == 0) return -1;
  }
  return 0;
}

void GLProjection::SetColourFormat(GLenum format) {
  colourFormat_ = format;
  // The format is copied into both helper renderers, and invalidating them makes their buffers be
  // set up again with it.
  distortionRenderer_.colourFormat = format;
  fisheyeRenderer_.colourFormat = format;
  InvalidateRenderers_();
}

void GLProjection::InvalidateRenderers_() {
  distortionRenderer_.Invalidate();
  fisheyeRenderer_.Invalidate();
}

void GLProjection::MarkAll_() {
  modelViewOutOfDate_ = projectionOutOfDate_ = cameraChanged_ = true;
}

void GLProjection::SetZNearZFar(float zNear, float zFar) {
  near_ = zNear;
  far_ = zFar;
  projectionOutOfDate_ = true;
}

void GLProjection::SetZNear(float zNear) {
  near_ = zNear;
  projectionOutOfDate_ = true;
}

void GLProjection::SetZFar(float zFar) {
  far_ = zFar;
  projectionOutOfDate_ = true;
}

void GLProjection::SetClearColor(float r, float g, float b, float a) {
  distortionRenderer_.clearColor[0] = r;
  distortionRenderer_.clearColor[1] = g;
  distortionRenderer_.clearColor[2] = b;
  distortionRenderer_.clearColor[3] = a;
}

TARV::glfRenderTarget* GLProjection::GetRenderTarget() {
  // In off-screen mode drawing and read-back go to the off-screen buffer; otherwise they go to the
  // shared screen target from Init_.
  if (offscreen_) return offscreenRenderer_.GetRenderTarget();
  return screen_;
}

GLProjection& GLProjection::SetProjection(const TARV::Projection& rig) {
  Projection::operator=(rig);
  // Flags and renderers are reset only when the new rig's slots could be classified; on failure
  // the camera data is copied anyway.
  if (RebuildSlots_() == 0) {
    MarkAll_();
    InvalidateRenderers_();
  }
  return *this;
}

void GLProjection::UpdateProjection(const TARV::Projection& rig) {
  if (DoExtrinsicsDiffer(rig)) modelViewOutOfDate_ = true;
  // In mode 1 the drawing code rescales this object's own camera to fit the viewport, so the
  // incoming rig is compared against the last rig received (reference_) rather than against the
  // rescaled intrinsics.
  const bool intrinsicsDiffer =
      matchingBehaviour == 1 ? reference_.DoIntrinsicsDiffer(rig) : DoIntrinsicsDiffer(rig);
  if (intrinsicsDiffer) {
    projectionOutOfDate_ = true;
    InvalidateRenderers_();
    reference_ = rig;
  }
  // A full copy replaces intrinsics and extrinsics together; otherwise only slot 0's pose is taken
  // over, which keeps locally rescaled intrinsics intact.
  if (projectionOutOfDate_) {
    Projection::operator=(rig);
    RebuildSlots_();
  } else if (modelViewOutOfDate_) {
    SetExtrinsicsFromProjection(rig);
  }
  // Scenes are told about the change on the next drawn frame through GLProjectionChanged.
  if (modelViewOutOfDate_ || projectionOutOfDate_) cameraChanged_ = true;
}

int GLProjection::Load(const std::string& fileName) {
  if (Projection::Load(fileName) != 0) return -1;
  MarkAll_();
  InvalidateRenderers_();
  return RebuildSlots_();
}

int GLProjection::XMLIn(xmlNodePtr root, TARV::XMLIO& io) {
  if (Projection::XMLIn(root, io) != 0) return -1;
  MarkAll_();
  InvalidateRenderers_();
  activeSlot_ = 0;
  return RebuildSlots_();
}

ProjectionParametersBase* GLProjection::GetParameters(unsigned int slot) {
  ProjectionParametersBase* camera = Projection::GetParameters(slot);
  // All flags are raised because the returned pointer lets the caller change the camera without
  // passing through any setter.
  if (camera != nullptr) MarkAll_();
  return camera;
}

void GLProjection::Rescale(float factor) {
  if (GetNumCameras() == 0) {
    KOV_ERR("ProjectionParams object has not been set\n");
    return;
  }
  ProjectionParametersBase* camera = Projection::GetParameters(activeSlot_);
  if (camera == nullptr) {
    KOV_ERR("ProjectionParams object has not been initialized\n");
    return;
  }
  // Dividing the image size by the factor changes the calibration as well, so the projection and
  // the renderers built for the old size are rebuilt.
  camera->Rescale(factor, 0.0);
  projectionOutOfDate_ = true;
  InvalidateRenderers_();
}

int GLProjection::SetSimplePerspectiveCam(double fovy, int width, int height) {
  if (!IsGLContextValid()) {
    KOV_ERR("No context found, can not SetSimplePerspective()\n");
    return -1;
  }
  if (width == -1 || height == -1) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2];
    height = viewport[3];
    if (width == 0 || height == 0) {
      std::cerr << "viewport has zero expanse\n";
      return -1;
    }
  }
  const double w = width, h = height;
  // Converts the field of view from degrees to radians; t is the image height in focal lengths.
  // Example: fovy = 90, 640×480 gives t = 2, K[0][0] = 640/(2·640/480) = 240, K[1][1] = 240, cx =
  // 319.5, cy = 239.5.
  const double t = 2.0 * std::tan(fovy * 0.5 * 0.017453292);
  TARV::KMatrix K;
  K[0][0] = w / (t * w / h);
  K[1][1] = h / t;
  K[0][1] = 0.0;
  K[0][2] = 0.5 * w - 0.5;
  K[1][2] = 0.5 * h - 0.5;

  ProjectionParametersPerspective* camera = nullptr;
  // A slot index beyond the rig grows the camera list, leaving null entries for the new slots.
  if (activeSlot_ >= GetNumCameras()) {
    vecParameters_.resize(activeSlot_ + 1);
  }
  ProjectionParametersBase* existing = vecParameters_[activeSlot_].get();
  // A camera of another kind is replaced by a perspective one that keeps its rotation and centre;
  // only a new slot gets the identity pose and a model-view update.
  if (existing == nullptr || dynamic_cast<ProjectionParametersPerspective*>(existing) == nullptr) {
    auto fresh = std::make_unique<ProjectionParametersPerspective>();
    if (existing != nullptr) {
      fresh->SetR(existing->GetR());
      fresh->SetC(existing->GetC());
    } else {
      fresh->SetR(RMatrix());
      fresh->SetC(Vector3(0, 0, 0));
      modelViewOutOfDate_ = true;
    }
    vecParameters_[activeSlot_] = std::move(fresh);
  }
  camera = static_cast<ProjectionParametersPerspective*>(vecParameters_[activeSlot_].get());
  camera->SetK(K);
  camera->SetImageSize(width, height);
  projectionOutOfDate_ = cameraChanged_ = true;
  // The rebuild classifies the replaced camera as perspective; it fails if another slot is null,
  // including slots created by the resize above.
  return RebuildSlots_() != 0 ? -1 : 0;
}

bool GLProjection::SetC(const Vector3& centre, unsigned int slot) {
  Projection::GetParameters(slot)->SetC(centre);
  modelViewOutOfDate_ = cameraChanged_ = true;
  return true;
}

bool GLProjection::SetQ(const TARV::Quaternion& q, unsigned int slot) {
  Projection::GetParameters(slot)->SetQ(q);
  modelViewOutOfDate_ = cameraChanged_ = true;
  return true;
}

int GLProjection::SetCAndR(const Vector3& centre, const RMatrix& R) {
  ProjectionParametersBase* camera = Projection::GetParameters(0);
  camera->SetR(R);
  camera->SetC(centre);
  modelViewOutOfDate_ = cameraChanged_ = true;
  return 0;
}

int GLProjection::SetPose(const Vector3& centre, const RMatrix& R) {
  ProjectionParametersBase* active = Projection::GetParameters(activeSlot_);
  if (active == nullptr) return -1;
  if (activeSlot_ == 0) {
    active->SetR(R);
    active->SetC(centre);
  } else {
    // For a slot other than 0, the requested world pose is combined with the inverse of that
    // slot's pose and the result is applied to slot 0, so the whole rig moves and the other slots
    // keep their relative placement.
    TARV::Pose inverse(Projection::GetPose(activeSlot_));
    inverse.Invert();
    TARV::Pose target;
    target.SetR(R);
    target.SetC(centre);
    TARV::Pose rig;
    target.Concat(inverse, rig);
    SetPose(rig, 0);
  }
  modelViewOutOfDate_ = cameraChanged_ = true;
  return 0;
}

void GLProjection::SetPose(TARV::Pose pose, unsigned int slot) {
  Projection::SetPose(pose, slot);
  modelViewOutOfDate_ = true;
}

int GLProjection::SetExtrinsics(const Vector3& centre, const Vector3& poi, const Vector3& up) {
  // z is the viewing direction; coinciding centre and point give no direction, so the call fails
  // before normalising a zero vector.
  Vector3 z = poi - centre;
  if (z.NormL2() == 0) {
    KOV_ERR("Camera center and scene point must not be the same!");
    return -1;
  }
  z.Normalize();
  // The image y axis points down, so the camera's y axis is the negated up vector.
  Vector3 y = up * -1.0;
  if (y.NormL2() == 0) {
    std::cerr << "Up vector must not be the null vector \n";
    return -1;
  }
  y.Normalize();
  Vector3 x;
  // x = y × z completes a right-handed frame; it is zero when up is parallel to the viewing
  // direction.
  y.CrossProduct(z, x);
  if (x.NormL2() == 0) {
    std::cerr << "Up vector and viewing direction must not be parallel \n";
    return -1;
  }
  x.Normalize();
  // Recomputing y = z × x makes y exactly orthogonal to z when the given up vector was not.
  z.CrossProduct(x, y);
  y.Normalize();
  // The columns of R are the camera axes in world coordinates, i.e. the camera-to-world rotation
  // the header describes.
  RMatrix R;
  for (int r = 0; r < 3; ++r) {
    R[r][0] = x[r];
    R[r][1] = y[r];
    R[r][2] = z[r];
  }
  return SetPose(centre, R);
}

int GLProjection::SetExtrinsics(float cx, float cy, float cz, float px, float py, float pz,
                                float ux, float uy, float uz) {
  return SetExtrinsics(Vector3(cx, cy, cz), Vector3(px, py, pz), Vector3(ux, uy, uz));
}

int GLProjection::SetExtrinsicsFromProjection(const TARV::Projection& rig) {
  const ProjectionParametersBase* camera = rig.GetParameters(0);
  // A rig without a valid slot-0 pose sets the camera to the origin with the identity rotation.
  if (camera != nullptr && camera->IsRotationValid() && camera->IsCenterValid()) {
    return SetCAndR(rig.GetC(0), rig.GetR(0));
  }
  return SetCAndR(Vector3(0, 0, 0), RMatrix());
}

Vector3 GLProjection::GetC() const {
  return GetGlobalC(activeSlot_);
}

RMatrix GLProjection::GetR() const {
  return GetGlobalR(activeSlot_);
}

int GLProjection::GetCAndUp(Vector3& centre, Vector3& up) const {
  centre = GetC();
  const RMatrix R = GetR();
  // Up is the negated second column of R, the inverse of the y = −up rule used by SetExtrinsics.
  up = Vector3(-R[0][1], -R[1][1], -R[2][1]);
  return 0;
}

int GLProjection::UpdateGLModelViewMatrix_() {
  if (GetNumCameras() == 0) return -1;
  const ProjectionParametersBase* camera = Projection::GetParameters(activeSlot_);
  if (camera == nullptr || !camera->IsRotationValid() || !camera->IsCenterValid()) {
    KOV_ERR("pose of active slot is invalid?!");
    return -1;
  }
  RMatrix R = GetR();
  const Vector3 c = GetC();
  for (int r = 0; r < 3; ++r) {
    // Negating columns 1 and 2 is R · diag(1, −1, −1): it turns the camera's y-down, z-forward
    // frame into OpenGL's y-up, −z-forward eye frame.
    R[r][1] = -R[r][1];
    R[r][2] = -R[r][2];
  }
  // Column-major storage of [R'ᵀ | −R'ᵀ c]: element (row i, column j) at j * 4 + i.
  for (int i = 0; i < 3; ++i) {
    double t = 0.0;
    for (int j = 0; j < 3; ++j) {
      // Column j of the upper block holds row j of R', so the block is R'ᵀ; t accumulates −(R'ᵀ
      // c)ᵢ for the translation column stored at 12 + i.
      modelView_[j * 4 + i] = R[j][i];
      t -= R[j][i] * c[j];
    }
    modelView_[12 + i] = t;
    modelView_[i * 4 + 3] = 0.0;
  }
  modelView_[15] = 1.0;
  modelViewOutOfDate_ = false;
  return 0;
}

int GLProjection::UpdateGLProjectionMatrix_(int x0, int y0, int width, int height) {
  if (GetNumCameras() == 0) {
    KOV_ERR("no parameters available!");
    return -1;
  }
  ProjectionParametersBase* camera = Projection::GetParameters(activeSlot_);
  if (camera == nullptr) {
    KOV_ERR("current slot has no parameters!");
    return -1;
  }
  // Only the perspective case writes projection_; the spherical and cylindric cases only pick the
  // cube face size for the fisheye renderer and leave projection_ as it was.
  switch (kind_[activeSlot_]) {
    case 1: {
      auto* perspective = static_cast<ProjectionParametersPerspective*>(camera);
      TARV::KMatrix K = perspective->GetK();
      if (!HasDistortion(*perspective)) {
        distortion_[activeSlot_] = false;
      } else {
        distortion_[activeSlot_] = true;
        // A distorted camera is projected through its undistorted calibration and size, so the
        // frame drawn here is later warped into the distorted image.
        perspective->SetUndistortedImageSize(width, height);
        K = perspective->GetUndistortedImageK();
        unsigned uw = 0, uh = 0;
        perspective->GetUndistortedImageSize(uw, uh);
        const unsigned fullW = camera->GetImageWidth(), fullH = camera->GetImageHeight();
        // The distorted path only supports the full image: a cut-out offset, or an undistorted
        // size different from the image size, fails the update.
        if (x0 != 0 || y0 != 0 || uw != fullW || uh != fullH) {
          KOV_ERR("distortion rendering is not implemented to work with image cut outs!"
                  << "x0: " << x0 << " y0:" << y0 << " fullW: " << fullW << " widht:" << uw
                  << " fullH: " << fullH << " height: " << uh);
          return -1;
        }
        width = static_cast<int>(uw);
        height = static_cast<int>(uh);
      }
      PerspectiveMatrix(K, x0, y0, width, height, near_, far_, projection_);
      break;
    }
    case 2:
      // Keeps a face size chosen earlier and falls back to 512 pixels only when none is set yet.
      if (fisheyeFaceSize_ == 0) fisheyeFaceSize_ = 512;
      break;
    case 3:
      // Always uses 1024 for cylindric cameras, replacing any earlier value.
      fisheyeFaceSize_ = 1024;
      break;
    default:
      KOV_ERR("unknown parameter type!");
      return -1;
  }
  projectionOutOfDate_ = false;
  return 0;
}

}  // namespace KOV

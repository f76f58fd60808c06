/*
 * Implements the camera rig. Cameras are owned through unique pointers and deep-copied with Clone,
 * so rigs never share a camera. Camera 0's stored pose places the rig in the world, and every
 * other camera's stored pose is composed with it to reach world or cross-camera frames. Projection
 * and the visibility check serve camera 0 only, while unprojection works for any camera by routing
 * rays and points through camera 0's frame. Cameras are appended one at a time by the Add methods,
 * or replaced as a whole by XMLIn, which reads one XML element per camera named after its class.
 */
#include "Geometry/Projection.h"

#include "Base/Common/Diagnostics.h"
#include "Base/Common/XMLIO.h"
#include "Geometry/ProjectionParametersFactory.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"

namespace TARV {

Projection::Projection() = default;

Projection::Projection(const Projection& other) {
  vecParameters_.reserve(other.vecParameters_.size());
  // Each camera is cloned, so the copy and the original can be changed or destroyed independently.
  for (const auto& camera : other.vecParameters_) vecParameters_.emplace_back(camera->Clone());
}

Projection& Projection::operator=(const Projection& other) {
  // Without this guard, clear() would destroy the source's cameras before they could be cloned,
  // leaving the rig empty.
  if (this == &other) return *this;
  vecParameters_.clear();
  vecParameters_.reserve(other.vecParameters_.size());
  for (const auto& camera : other.vecParameters_) vecParameters_.emplace_back(camera->Clone());
  return *this;
}

Projection::~Projection() = default;

ProjectionParametersBase* Projection::GetParameters(unsigned int cam) const {
  // This is the only bounds check here; every other accessor indexes vecParameters_ directly, so
  // an index at or past GetNumCameras() is out of range there.
  return cam < vecParameters_.size() ? vecParameters_[cam].get() : nullptr;
}

// ---- poses --------------------------------------------------------------------------------

Vector3 Projection::GetC(unsigned int cam) const {
  return vecParameters_[cam]->GetC();
}

RMatrix Projection::GetR(unsigned int cam) const {
  return vecParameters_[cam]->GetR();
}

Vector3 Projection::GetGlobalC(unsigned int cam) const {
  const Vector3 c0 = GetC(0);
  if (cam == 0) return c0;
  // The relative centre is rotated into world axes and then shifted. For example, with c0 = (1, 0,
  // 0), R0 a quarter turn about z and c1 = (1, 0, 0), the world centre is (1, 1, 0).
  return c0 + GetR(0) * GetC(cam);
}

RMatrix Projection::GetGlobalR(unsigned int cam) const {
  const RMatrix R0 = GetR(0);
  if (cam == 0) return R0;
  // The product is wrapped back into an RMatrix so the caller gets the rotation type rather than a
  // plain matrix.
  return RMatrix(R0 * GetR(cam));
}

Pose& Projection::GetPose(unsigned int cam) {
  return vecParameters_[cam]->GetPose();
}

void Projection::SetPose(Pose pose, unsigned int cam) {
  vecParameters_[cam]->SetPose(pose);
}

Matrix<double> Projection::GetCov(unsigned int cam) const {
  // Any camera other than 0 is only reported; the call still returns that camera's stored
  // covariance, which is relative to camera 0.
  if (cam != 0) KOV_ERR("Not yet defined behaviour!");
  return vecParameters_[cam]->GetCov();
}

int Projection::SetCov(const Matrix<double>& cov, unsigned int cam) {
  return vecParameters_[cam]->SetCov(cov);
}

// ---- projection ---------------------------------------------------------------------------

HomgPoint2D Projection::Project(const HomgPoint3D& X, unsigned int cam,
                                bool IgnoreDistortion) const {
  if (cam != 0) {
    KOV_ERR("To be implemented");
    // After the report, a homogeneous point with all three components zero is returned, so callers
    // must check the camera index themselves.
    return HomgPoint2D(0.0, 0.0, 0.0);
  }
  return vecParameters_[0]->Project(X, IgnoreDistortion);
}

bool Projection::DoesPointProjectIntoImage(const HomgPoint3D& X, HomgPoint2D& p, unsigned int cam,
                                           bool IgnoreDistortion) const {
  if (cam != 0) {
    KOV_ERR("Projection check only implemented for cam=0\n");
    return false;
  }
  return vecParameters_[0]->DoesPointProjectIntoImage(X, p, IgnoreDistortion);
}

// Camera 0's stored pose is its pose in the world, while the other cameras are stored relative
// to camera 0: going from camera 0's frame to another camera's frame therefore uses only that
// camera's relative pose.

Vector3 Projection::UnProjectLocal(const HomgPoint2D& p, unsigned int target, unsigned int source,
                                   bool IgnoreDistortion) const {
  Vector3 r = vecParameters_[source]->UnProjectLocal(p, IgnoreDistortion);
  // Directions ignore translation, so only rotations are applied. A ray from camera 1 into camera
  // 2's frame becomes R2ᵀ · R1 · r, with the transpose serving as the inverse rotation.
  if (target == source) return r;
  if (source != 0) r = GetR(source) * r;  // into camera 0's frame
  if (target != 0) r = GetR(target).Transpose() * r;
  return r;
}

// A camera's ray runs from its point at distance 0 to the one at distance 1. For every model but
// the projective one the first is the frame's origin and the difference UnProjectLocal's ray;
// the projective camera's frame is the world itself, in which its centre lies off the origin.
Vector3 Projection::UnProjectToRay_(const HomgPoint2D& p, unsigned int cam, bool IgnoreDistortion,
                                    Vector3& start) const {
  const ProjectionParametersBase& camera = *vecParameters_[cam];
  // Both points come from the camera model at distances 0 and 1, so for the projective camera
  // start is its centre rather than the origin.
  start = camera.UnProjectToPointLocal(p, 0.0, IgnoreDistortion);
  Vector3 r = camera.UnProjectToPointLocal(p, 1.0, IgnoreDistortion) - start;
  if (cam != 0) r = GetR(cam) * r;  // into camera 0's frame
  // The ray first moves into camera 0's frame and then into world axes. It is returned
  // unnormalised, because UnProjectToPoint tests its length before normalising.
  return GetR(0) * r;
}

Vector3 Projection::UnProjectToRay(const HomgPoint2D& p, unsigned int cam,
                                   bool IgnoreDistortion) const {
  Vector3 start;
  // The ray's starting point is computed as well but not returned.
  return UnProjectToRay_(p, cam, IgnoreDistortion, start);
}

Vector3 Projection::UnProjectToPointLocal(const HomgPoint2D& p, double distance,
                                          unsigned int target, unsigned int source,
                                          bool IgnoreDistortion) const {
  const Vector3 P = vecParameters_[source]->UnProjectToPointLocal(p, distance, IgnoreDistortion);
  if (target == source) return P;
  // Unlike rays, points need the full pose including translation, so the point is made homogeneous
  // with w = 1.
  HomgPoint3D X(P[0], P[1], P[2], 1.0);
  if (source != 0) X = vecParameters_[source]->GetPose().LocalToGlobal(X);  // camera 0's frame
  // GlobalToLocal here means camera 0's frame to the target's frame, because non-zero cameras
  // store poses relative to camera 0.
  if (target != 0) X = vecParameters_[target]->GetPose().GlobalToLocal(X);
  return X.GetEuclidean();
}

Vector3 Projection::UnProjectToPoint(const HomgPoint2D& p, double distance, unsigned int cam,
                                     bool IgnoreDistortion) const {
  Vector3 start;
  Vector3 r = UnProjectToRay_(p, cam, IgnoreDistortion, start);
  // A zero-length ray cannot be normalised, so it is reported and the world origin is returned
  // instead.
  if (r.NormL2() == 0.0) {
    KOV_ERR("returned ray has zero length!");
    return Vector3(0.0, 0.0, 0.0);
  }
  r.Normalize();
  Vector3 origin = GetGlobalC(cam);
  // A non-zero start means the ray leaves from an offset point in the camera frame, so that offset
  // is rotated into world axes before the walk along the ray.
  if (start.NormL2() != 0.0) origin = origin + GetGlobalR(cam) * start;
  return origin + r * distance;
}

// ---- comparison ---------------------------------------------------------------------------

bool Projection::DoExtrinsicsDiffer(const Projection& other) const {
  // An empty rig always counts as differing, even when compared with another empty rig.
  if (vecParameters_.size() != other.vecParameters_.size() || vecParameters_.empty()) return true;
  for (size_t i = 0; i < vecParameters_.size(); ++i)
    if (vecParameters_[i]->DoExtrinsicsDiffer(other.vecParameters_[i].get())) return true;
  return false;
}

bool Projection::DoIntrinsicsDiffer(const Projection& other) const {
  if (vecParameters_.size() != other.vecParameters_.size() || vecParameters_.empty()) return true;
  for (size_t i = 0; i < vecParameters_.size(); ++i)
    if (vecParameters_[i]->DoIntrinsicsDiffer(other.vecParameters_[i].get())) return true;
  return false;
}

// ---- building -----------------------------------------------------------------------------

void Projection::AddCamera(const ProjectionParametersBase& camera) {
  // Only a clone is kept, so the caller's camera stays its own.
  vecParameters_.emplace_back(camera.Clone());
}

void Projection::AddCameraGlobal(const ProjectionParametersBase& camera) {
  std::unique_ptr<ProjectionParametersBase> clone(camera.Clone());
  if (!vecParameters_.empty()) {
    Pose relative;
    // The first camera keeps its world pose as the rig pose. Later ones are re-expressed relative
    // to camera 0 so they fit the rig's storage convention.
    relative.SetRelativeTransform(clone->GetPose(), vecParameters_[0]->GetPose());
    clone->SetPose(relative);
  }
  vecParameters_.push_back(std::move(clone));
}

int Projection::AddPerspectiveCamera(const Pose& pose, const KMatrix& K, unsigned int width,
                                     unsigned int height, int distortionType,
                                     const std::vector<double>& distortion) {
  size_t required = 0;
  // The number of distortion values each known type needs; any other type leaves the rig
  // unchanged.
  switch (distortionType) {
    case DISTYPE_RADIAL:
      required = 2;
      break;
    case DISTYPE_DEF:
      required = 4;
      break;
    case DISTYPE_BROWN:
      required = 5;
      break;
    default:
      // The camera could not project with a type it does not know.
      KOV_ERR("unknown distortion type " << distortionType << ", no camera added");
      return -1;
  }
  // The length is checked before the values are indexed below, since DISTYPE_BROWN reads up to
  // d[4].
  if (distortion.size() < required) {
    KOV_ERR("distortion type " << distortionType << " needs " << required << " values, "
                               << distortion.size() << " given, no camera added");
    return -1;
  }

  auto camera = std::make_unique<ProjectionParametersPerspective>();
  camera->SetFocalLength(K[0][0]);
  // For example, K[0][0] = 800 and K[1][1] = 880 give an aspect ratio of 1.1. A zero K[0][0] is
  // not guarded against.
  camera->SetAspectRatio(K[1][1] / K[0][0]);
  const std::vector<double>& d = distortion;
  if (distortionType == DISTYPE_RADIAL)
    camera->SetDistortionRadial(d[0], d[1]);
  else if (distortionType == DISTYPE_DEF)
    camera->SetDistortionDefault(d[0], d[1], d[2], d[3]);
  else
    camera->SetDistortionBrown(d[0], d[1], d[2], d[3], d[4]);
  camera->SetImageSize(width, height);
  camera->SetPrincipalPoint(K[0][2], K[1][2]);
  camera->SetPose(pose);
  vecParameters_.push_back(std::move(camera));
  return 0;
}

void Projection::AddSphericalCamera(const Pose& pose, unsigned int width, unsigned int height,
                                    double principalX, double principalY, double radius,
                                    double aspectRatio) {
  // This is π/2.
  const double halfPi = 1.5707963267948966;
  auto camera = std::make_unique<ProjectionParametersSpherical>();
  camera->SetPose(pose);
  camera->SetImageSize(width, height);
  camera->SetPrincipalPoint(principalX, principalY);
  camera->SetRadius(radius);
  camera->SetAspectRatio(aspectRatio);
  // The angle table maps 0 to 0 and π/2 to π/2, which is the equidistant model named in the
  // header.
  camera->SetUndistortion({0.0, halfPi}, {0.0, halfPi}, radius);
  vecParameters_.push_back(std::move(camera));
}

// ---- projection file ----------------------------------------------------------------------

int Projection::XMLGetClassName(std::string& className, double& version) {
  className = "Projection";
  version = 0.1;
  return 0;
}

int Projection::XMLOut(xmlNodePtr root, XMLIO& io) {
  // An empty identifier writes no Identifier element, so reading such a file back leaves the
  // identifier unchanged.
  if (!identifier_.empty()) io.addContent(io.addChildNode(root, "Identifier"), identifier_);
  for (const auto& camera : vecParameters_) {
    std::string className;
    double version = 0.0;
    // Each camera's own class name becomes the element name that the factory later uses to
    // recreate the camera.
    camera->XMLGetClassName(className, version);
    xmlNodePtr node = io.addChildNode(root, className);
    io.addAttribute(node, "Version", version);
    camera->XMLOut(node, io);
  }
  return 0;
}

int Projection::XMLIn(xmlNodePtr root, XMLIO& io) {
  // The old cameras and the last load problem are cleared first. A failure part-way through
  // therefore leaves only the cameras read before it.
  vecParameters_.clear();
  loadProblem_.clear();
  xmlNodePtr child = io.getFirstChild(root);
  // An element with no children succeeds with an empty rig.
  if (child == nullptr) return 0;

  ProjectionParametersFactory factory;
  for (; child != nullptr; child = io.getNextChild(child)) {
    const std::string name = io.getNodeName(child);
    if (name == "Identifier") {
      identifier_ = io.getNodeContentString(child);
      continue;
    }
    std::unique_ptr<ProjectionParametersBase> camera(factory.Create(name));
    if (camera == nullptr) return -1;  // reported by the factory
    if (camera->XMLIn(child, io) != 0) {
      // The camera's reason is kept for GetLoadProblem before the failed camera is discarded.
      loadProblem_ = camera->GetReadProblem();
      return -1;
    }
    vecParameters_.push_back(std::move(camera));
  }
  // Children that held only an Identifier count as failure, because no camera was read.
  return vecParameters_.empty() ? -1 : 0;
}

}  // namespace TARV

/*
 * Implements the spherical camera whose pixel coordinates are linear in two ray angles.
 * ProjectLocal turns a local point into (θ, φ), and AnglesToPixel_ turns those into a pixel.
 * UnProjectLocal runs the linear mapping backward into a unit ray, which UnProjectToPoint scales
 * and moves into the world by the pose. Each pose setter forwards to the base and then refreshes
 * the copy rotation_, so the copy stays current only when the pose changes through these setters.
 * XMLIn fills the four sampling values in a fixed order and wraps both offsets; Rescale changes
 * only the two steps.
 */
#include "Geometry/ProjectionParametersSphericalSimple.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"
#include "Base/Common/XMLIO.h"

namespace TARV {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Brings an angle into [low, low + 2π] by whole turns. Values from a file may lie far away (or
// be infinite): those are reduced at once instead of turn by turn.
double WrapAngle(double angle, double low) {
  // Beyond eight turns fmod leaves a remainder in (−2π, 2π), so the loops below add or remove at
  // most one turn. An infinite angle gives NaN from fmod, which fails both loop tests and is
  // returned as it is. Example: 4 with low −π exceeds π and becomes 4 − 2π ≈ −2.28. The bounds are
  // closed, so low + 2π itself is kept.
  if (std::fabs(angle) > 8.0 * kTwoPi) angle = std::fmod(angle, kTwoPi);
  while (angle < low) angle += kTwoPi;
  while (angle > low + kTwoPi) angle -= kTwoPi;
  return angle;
}

}  // namespace

ProjectionParametersSphericalSimple::ProjectionParametersSphericalSimple()
    : PhiOffset(0.0), ThetaOffset(0.0), DPhi(0.0), DTheta(0.0) {}

ProjectionParametersSphericalSimple::ProjectionParametersSphericalSimple(
    const ProjectionParametersSphericalSimple& other)
    : ProjectionParametersBase(other),
      PhiOffset(other.PhiOffset),
      ThetaOffset(other.ThetaOffset),
      DPhi(other.DPhi),
      DTheta(other.DTheta),
      rotation_(other.rotation_) {}

ProjectionParametersSphericalSimple::~ProjectionParametersSphericalSimple() = default;

ProjectionParametersBase* ProjectionParametersSphericalSimple::Clone() const {
  return new ProjectionParametersSphericalSimple(*this);
}

// ---- mappings -----------------------------------------------------------------------------

void ProjectionParametersSphericalSimple::AnglesToPixel_(double phi, double theta, double& x,
                                                         double& y) const {
  // θ is wrapped only outside [0, 2π], so a θ in (π, 2π] reaches the check below unchanged and
  // throws. Example with ThetaOffset 0, PhiOffset −π and both steps π/100: θ = π/2 and φ = π/2
  // give x = 50, y = 150.
  phi = WrapAngle(phi, -kPi);
  if (theta < 0.0 || theta > kTwoPi) theta = WrapAngle(theta, 0.0);
  if (theta > kPi) KOV_THROW("invalid theta: " << theta << "\n must be in [0, PI]");
  x = (theta - ThetaOffset) / DTheta;
  y = (phi - PhiOffset) / DPhi;
}

int ProjectionParametersSphericalSimple::ProjectLocal(const Vector3& X, HomgPoint2D& p,
                                                      bool /*IgnoreDistortion*/) const {
  // A point this close to the centre has no direction; w = 0 in p marks the case for callers.
  const double r = X.NormL2();
  if (r < 1e-6) {
    p = HomgPoint2D(0.0, 0.0, 0.0);
    return -1;
  }
  // Rounding can carry the cosine of a unit vector just past ±1.
  const double theta = std::acos(std::clamp(X[0] / r, -1.0, 1.0));
  // acos keeps θ in [0, π], so sin θ is never negative and dividing both atan2 arguments by it
  // leaves φ = atan2(X[1], X[2]). On the ±x axis φ is undefined and set to 0. For (−1, 0, 0), sin
  // π ≈ 1.2e-16 lies within DBL_EPSILON and takes this branch too.
  const double s = std::sin(theta);
  const double phi = Equal(s, 0.0, DBL_EPSILON) ? 0.0 : std::atan2((X[1] / r) / s, (X[2] / r) / s);
  double x = 0.0, y = 0.0;
  AnglesToPixel_(phi, theta, x, y);
  p = HomgPoint2D(x, y, 1.0);
  return 0;
}

HomgPoint2D ProjectionParametersSphericalSimple::ProjectLocal(const Vector3& X,
                                                              bool IgnoreDistortion) const {
  HomgPoint2D p;
  ProjectLocal(X, p, IgnoreDistortion);
  return p;
}

Vector3 ProjectionParametersSphericalSimple::UnProjectLocal(const HomgPoint2D& p,
                                                            bool /*IgnoreDistortion*/) const {
  if (p[2] > -1e-12 && p[2] < 1e-12)
    KOV_THROW("cannot unproject point at infinity " << Vector3(p[0], p[1], p[2]));
  const double theta = DTheta * (p[0] / p[2]) + ThetaOffset;
  const double phi = DPhi * (p[1] / p[2]) + PhiOffset;
  // The ray has unit length since cos²θ + sin²θ(sin²φ + cos²φ) = 1. Example: pixel (50, 100) of
  // the sphere camera gives θ = π/2, φ = 0 and the ray (0, 0, 1).
  const double s = std::sin(theta);
  return Vector3(std::cos(theta), s * std::sin(phi), s * std::cos(phi));
}

HomgPoint3D ProjectionParametersSphericalSimple::UnProjectToPoint(const HomgPoint2D& p,
                                                                  double distance,
                                                                  bool IgnoreDistortion) const {
  Vector3 v = UnProjectLocal(p, IgnoreDistortion);
  const double n = v.NormL2();
  if (Equal(n, 0.0, DBL_EPSILON)) return HomgPoint3D(0.0, 0.0, 0.0, 0.0);
  v = v * (distance / n);
  // A distance of 0 scales the unit ray to nothing and gives (0, 0, 0, 0) instead of the camera
  // centre.
  if (Equal(v.NormL2(), 0.0, DBL_EPSILON)) return HomgPoint3D(0.0, 0.0, 0.0, 0.0);
  return pose_.LocalToGlobal(HomgPoint3D(v[0], v[1], v[2], 1.0));
}

bool ProjectionParametersSphericalSimple::DoesPointProjectIntoImageLocal(
    const Vector3& X, HomgPoint2D& p, bool IgnoreDistortion) const {
  p = ProjectLocal(X, IgnoreDistortion);
  // A point at the centre comes back with w = 0 and is refused. Any other point maps to some
  // pixel, behind the camera too, and the bounds keep that pixel within [0, width − 1] × [0,
  // height − 1].
  if (p[2] == 0.0) return false;
  return p[0] >= 0.0 && p[0] + 1.0 <= width_ && p[1] >= 0.0 && p[1] + 1.0 <= height_;
}

void ProjectionParametersSphericalSimple::Distort(HomgPoint2D& /*p*/) const {}

void ProjectionParametersSphericalSimple::Undistort(HomgPoint2D& /*p*/) const {}

void ProjectionParametersSphericalSimple::Rescale(unsigned int width, unsigned int height) {
  // The old-to-new width ratio is taken before the base changes width_; afterwards it would be 1.
  // Halving 640 to 320 gives 2, which doubles both steps. The offsets stay, and the height does
  // not enter.
  const double ratio = static_cast<double>(width_) / width;
  ProjectionParametersBase::Rescale(width, height);
  DPhi *= ratio;
  DTheta *= ratio;
}

void ProjectionParametersSphericalSimple::Rescale(double ratio, double offset) {
  // The base shrinks the image by ratio (2 turns a width of 200 into 100), so each step grows by
  // the same factor. offset reaches only the base.
  ProjectionParametersBase::Rescale(ratio, offset);
  DPhi *= ratio;
  DTheta *= ratio;
}

// ---- pose ---------------------------------------------------------------------------------

void ProjectionParametersSphericalSimple::RefreshRotation_() {
  rotation_ = RMatrix(pose_.GetR());
}

void ProjectionParametersSphericalSimple::SetQ(const Quaternion& q) {
  ProjectionParametersBase::SetQ(q);
  RefreshRotation_();
}

void ProjectionParametersSphericalSimple::SetQC(const Quaternion& q, const Vector3& c) {
  ProjectionParametersBase::SetQC(q, c);
  RefreshRotation_();
}

void ProjectionParametersSphericalSimple::SetPose(Pose pose) {
  ProjectionParametersBase::SetPose(pose);
  RefreshRotation_();
}

void ProjectionParametersSphericalSimple::SetR(const RMatrix& R) {
  ProjectionParametersBase::SetR(R);
  rotation_ = R;
}

void ProjectionParametersSphericalSimple::ValidatePose() {
  ProjectionParametersBase::ValidatePose();
  rotation_ = ProjectionParametersBase::GetR();
}

void ProjectionParametersSphericalSimple::SetPoseParametrization(const PoseParametrization& p) {
  // Sets the pose directly, not through a base setter. It then marks the base's rotation and
  // centre valid before refreshing the copy.
  pose_.SetPoseParametrization(p);
  rotationValid_ = true;
  centerValid_ = true;
  RefreshRotation_();
}

// ---- XML ----------------------------------------------------------------------------------

int ProjectionParametersSphericalSimple::XMLGetClassName(std::string& className, double& version) {
  className = "ProjectionParametersSphericalSimple";
  version = 1.0;
  return 0;
}

int ProjectionParametersSphericalSimple::XMLOut(xmlNodePtr node, XMLIO& io) {
  XMLOutBaseElement_(node, io);
  io.addAttribute(node, "ThetaOffset", ThetaOffset);
  io.addAttribute(node, "PhiOffset", PhiOffset);
  io.addAttribute(node, "DTheta", DTheta);
  io.addAttribute(node, "DPhi", DPhi);
  return 0;
}

int ProjectionParametersSphericalSimple::XMLIn(xmlNodePtr node, XMLIO& io) {
  if (io.getAttributeByName(node, "Version") == nullptr) {
    KOV_ERR("error getting \"Version\" attribute of \n");
    return -1;
  }
  const double version = io.getAttributeValueDouble(node, "Version");
  // A camera file is outside input: an old version is refused like any other reading failure
  // instead of throwing through the rig loader.
  if (version < 0.2) {
    KOV_ERR("Cannot read old version " << version << " of ProjectionParametersSphericalSimple");
    return -1;
  }
  // −2, a missing base element, is reported. Any nonzero result returns −1, with no further report
  // for the other codes.
  const int baseResult = XMLInBaseElement_(node, io);
  if (baseResult == -2) {
    KOV_ERR("Error in xml, no tag"
            << "ProjectionParametersBase");
  }
  if (baseResult != 0) return -1;

  // Reads in this order and stops at the first missing attribute with −1 and no report. Values
  // already read stay set; the rest keep their old contents.
  double* const values[] = {&ThetaOffset, &PhiOffset, &DTheta, &DPhi};
  const char* const names[] = {"ThetaOffset", "PhiOffset", "DTheta", "DPhi"};
  for (int i = 0; i < 4; ++i) {
    if (io.getAttributeByName(node, names[i]) == nullptr) return -1;
    *values[i] = io.getAttributeValueDouble(node, names[i]);
  }
  // −1 as θ becomes 2π − 1, and 4 as φ becomes 4 − 2π.
  PhiOffset = WrapAngle(PhiOffset, -kPi);
  ThetaOffset = WrapAngle(ThetaOffset, 0.0);
  rotation_ = GetR();
  return 0;
}

}  // namespace TARV

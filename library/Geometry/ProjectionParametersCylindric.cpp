/*
 * A cylindrical camera: image x maps linearly to a position along the cylinder's axis, and image y
 * maps linearly to the angle around it on a cylinder of radius 1. The axis orientation
 * (axisRotation_) and an optional offset (translation_) are given in the camera frame. Their
 * conjugate and the rotated offset are cached by AxisRotationChanged_, so the rotation must change
 * only through it. The focal lengths with the principal point, and the axis and angle ranges,
 * describe the same linear map: UpdateFocalLengths_ derives the former from the latter, and
 * UpdateRanges_ does the reverse.
 */
#include "Geometry/ProjectionParametersCylindric.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"
#include "Base/Common/XMLIO.h"

namespace TARV {

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

// The default ranges cover axis 0 … 1 and a full turn of angle; the focal lengths start at 1 and
// are not derived from those ranges here.
ProjectionParametersCylindric::ProjectionParametersCylindric()
    : angleMin_(0.0),
      angleMax_(2.0 * kPi),
      axisMin_(0.0),
      axisMax_(1.0),
      FocallengthPhi(1.0),
      FocallengthX(1.0),
      axisRotation_(0.0, 0.0, 0.0, 1.0),
      axisRotationConjugate_(0.0, 0.0, 0.0, 1.0),
      translation_(0.0, 0.0, 0.0),
      rotatedTranslation_(0.0, 0.0, 0.0),
      hasTranslation_(false) {
  // Type 0 makes the axis rotation the identity and fills the caches that ProjectLocal uses.
  SetCylinderType(0);
  // Places the camera at the world origin with the identity rotation.
  SetQC(Quaternion(0.0, 0.0, 0.0, 1.0), Vector3(0.0, 0.0, 0.0));
}

// The cached conjugate and rotated translation are copied as well, so a copy needs no
// recomputation.
ProjectionParametersCylindric::ProjectionParametersCylindric(
    const ProjectionParametersCylindric& other)
    : ProjectionParametersBase(other),
      angleMin_(other.angleMin_),
      angleMax_(other.angleMax_),
      axisMin_(other.axisMin_),
      axisMax_(other.axisMax_),
      FocallengthPhi(other.FocallengthPhi),
      FocallengthX(other.FocallengthX),
      axisRotation_(other.axisRotation_),
      axisRotationConjugate_(other.axisRotationConjugate_),
      translation_(other.translation_),
      rotatedTranslation_(other.rotatedTranslation_),
      hasTranslation_(other.hasTranslation_) {}

ProjectionParametersCylindric::~ProjectionParametersCylindric() = default;

// The caller owns the returned copy.
ProjectionParametersBase* ProjectionParametersCylindric::Clone() const {
  return new ProjectionParametersCylindric(*this);
}

// ---- cylinder geometry --------------------------------------------------------------------

void ProjectionParametersCylindric::AxisRotationChanged_() {
  // rotatedTranslation_ is the offset expressed in the cylinder's own frame, the frame that
  // ProjectLocal reaches by rotating with the conjugate.
  axisRotationConjugate_ = axisRotation_.GetConjugate();
  rotatedTranslation_ = axisRotationConjugate_.RotateVector(translation_);
}

// Type 0 is the identity, so the axis is the camera's x axis. Type 1 turns it a quarter turn about
// −y. Any other value prints an error and changes nothing.
void ProjectionParametersCylindric::SetCylinderType(int type) {
  if (type == 0) {
    axisRotation_.SetFromAxisAngle(0.0, 1.0, 0.0, 0.0);
  } else if (type == 1) {
    axisRotation_.SetFromAxisAngle(0.0, -1.0, 0.0, kPi / 2.0);
  } else {
    KOV_ERR("ProjectionParametersCylindric::SetCylinder(): Invalid axis type given.");
    return;
  }
  AxisRotationChanged_();
}

void ProjectionParametersCylindric::SetCylinderAxisRotation(double ax, double ay, double az,
                                                            double angle) {
  axisRotation_.SetFromAxisAngle(ax, ay, az, angle);
  AxisRotationChanged_();
}

void ProjectionParametersCylindric::SetCylinderAxisTranslation(const Vector3& t) {
  translation_ = t;
  // This uses the cached conjugate, so the axis rotation must be set first, as XMLIn does. A zero
  // offset clears hasTranslation_, which selects the simpler branch in ProjectLocal.
  rotatedTranslation_ = axisRotationConjugate_.RotateVector(translation_);
  hasTranslation_ = !Equal(translation_.NormL2(), 0.0, DBL_EPSILON);
}

// Example: width 640 over axis 0 … 1 gives FocallengthX = 640 and principalX_ = 0; height 360 over
// 0 … 2π gives about 57.3 pixels per radian. Each range must have max > min for finite results.
void ProjectionParametersCylindric::UpdateFocalLengths_() {
  FocallengthX = width_ / (axisMax_ - axisMin_);
  principalX_ = -axisMin_ * FocallengthX;
  FocallengthPhi = height_ / (angleMax_ - angleMin_);
  principalY_ = -angleMin_ * FocallengthPhi;
}

// The inverse of UpdateFocalLengths_: the ranges run from pixel 0 to the image size, so both focal
// lengths must be nonzero.
void ProjectionParametersCylindric::UpdateRanges_() {
  axisMin_ = -principalX_ / FocallengthX;
  angleMin_ = -principalY_ / FocallengthPhi;
  axisMax_ = axisMin_ + width_ / FocallengthX;
  angleMax_ = angleMin_ + height_ / FocallengthPhi;
}

// ---- mappings -----------------------------------------------------------------------------

int ProjectionParametersCylindric::ProjectLocal(const Vector3& /*X*/, HomgPoint2D& /*p*/,
                                                bool /*IgnoreDistortion*/) const {
  KOV_ERR("unfinished\n");
  KOV_ABORT;
}

HomgPoint2D ProjectionParametersCylindric::ProjectLocal(const Vector3& X,
                                                        bool /*IgnoreDistortion*/) const {
  // The zero vector and points on the axis (no y or z part) have no angle and yield the point (0,
  // 0, 0).
  if (Equal(X.NormL2(), 0.0, DBL_EPSILON)) return HomgPoint2D(0.0, 0.0, 0.0);
  Vector3 u = axisRotationConjugate_.RotateVector(X);
  if (Equal(u[1], 0.0, DBL_EPSILON) && Equal(u[2], 0.0, DBL_EPSILON))
    return HomgPoint2D(0.0, 0.0, 0.0);
  // The code solves s·k² − 2m·k + (|t_yz|² − 1) = 0 for the larger root k, then subtracts t, which
  // places k·u − t on the unit cylinder around the offset axis.
  if (hasTranslation_) {
    const Vector3& t = rotatedTranslation_;
    const double s = u[1] * u[1] + u[2] * u[2];
    const double m = t[1] * u[1] + t[2] * u[2];
    const double k = std::sqrt((m * m / s - (t[1] * t[1] + t[2] * t[2]) + 1.0) / s) + m / s;
    u = u * k - t;
  } else {
    // Without an offset the ray is scaled so that its distance from the axis is 1.
    u /= std::sqrt(u[1] * u[1] + u[2] * u[2]);
  }
  // The angle runs from the cylinder's z toward its y within (−π, π]. Example: u = (0.5, 0, 1)
  // with FocallengthX 640 and principal 0 gives x = 320 and y = principalY_.
  const double angle = std::atan2(u[1], u[2]);
  return HomgPoint2D(FocallengthX * u[0] + principalX_, FocallengthPhi * angle + principalY_, 1.0);
}

Vector3 ProjectionParametersCylindric::UnProjectToCylinder(const HomgPoint2D& p,
                                                           bool /*IgnoreDistortion*/) const {
  // This inverts the linear pixel map; the point at angle phi is then moved from the unit cylinder
  // into the camera frame.
  const double c = (p[0] - principalX_) / FocallengthX;
  const double phi = (p[1] - principalY_) / FocallengthPhi;
  Vector3 X = axisRotation_.RotateVector(Vector3(c, std::sin(phi), std::cos(phi)));
  if (hasTranslation_) X = X + translation_;
  return X;
}

Vector3 ProjectionParametersCylindric::UnProjectLocal(const HomgPoint2D& p,
                                                      bool IgnoreDistortion) const {
  // Normalising keeps only the direction; the point's position on the cylinder is lost.
  Vector3 ray = UnProjectToCylinder(p, IgnoreDistortion);
  ray.Normalize();
  return ray;
}

HomgPoint3D ProjectionParametersCylindric::UnProjectToPoint(const HomgPoint2D& p, double distance,
                                                            bool IgnoreDistortion) const {
  Vector3 v = UnProjectLocal(p, IgnoreDistortion);
  // e is the ray's distance from the camera's local x axis. Scaling by distance/e places the point
  // at that distance from the axis. A ray along x, or a zero distance, yields the zero point.
  const double e = std::sqrt(v[1] * v[1] + v[2] * v[2]);
  if (Equal(e, 0.0, DBL_EPSILON)) return HomgPoint3D(0.0, 0.0, 0.0, 0.0);
  v = v * (distance / e);
  if (Equal(v.NormL2(), 0.0, DBL_EPSILON)) return HomgPoint3D(0.0, 0.0, 0.0, 0.0);
  return pose_.LocalToGlobal(HomgPoint3D(v[0], v[1], v[2], 1.0));
}

bool ProjectionParametersCylindric::DoesPointProjectIntoImageLocal(const Vector3& X, HomgPoint2D& p,
                                                                   bool IgnoreDistortion) const {
  p = ProjectLocal(X, IgnoreDistortion);
  // A near-zero w marks a point that cannot be projected; w is set to exactly 0 for the caller.
  if (-1e-12 < p[2] && p[2] < 1e-12) {
    p[2] = 0.0;
    return false;
  }
  p = HomgPoint2D(p[0] / p[2], p[1] / p[2], 1.0);
  // Only pixel centres from 0 to size − 1 count as inside, a narrower area than the half-pixel
  // image border.
  return p[0] >= 0.0 && p[0] <= width_ - 1.0 && p[1] >= 0.0 && p[1] <= height_ - 1.0;
}

void ProjectionParametersCylindric::Distort(HomgPoint2D& /*p*/) const {
  KOV_ERR("unfinished");
  KOV_ABORT;
}

void ProjectionParametersCylindric::Undistort(HomgPoint2D& /*p*/) const {
  KOV_ERR("unfinished");
  KOV_ABORT;
}

// ---- comparison, rescaling ----------------------------------------------------------------

bool ProjectionParametersCylindric::DoIntrinsicsDiffer(
    const ProjectionParametersBase* other) const {
  // Another model always differs; the focal lengths are compared exactly.
  if (ProjectionParametersBase::DoIntrinsicsDiffer(other)) return true;
  const auto* o = dynamic_cast<const ProjectionParametersCylindric*>(other);
  return o == nullptr || FocallengthPhi != o->FocallengthPhi || FocallengthX != o->FocallengthX;
}

double ProjectionParametersCylindric::ViewDifference(const ProjectionParametersBase* other) const {
  const auto* o = dynamic_cast<const ProjectionParametersCylindric*>(other);
  if (o == nullptr) {
    KOV_ERR("View difference for different projection models requested !");
    return DBL_MAX;
  }
  // a is the world direction that axisRotation_ gives the cylinder's z, and the point lies half
  // the axis range from the camera centre along a.
  const auto middle = [](const ProjectionParametersCylindric& cam, Vector3& a) {
    a = cam.GetR() * cam.axisRotation_.RotateVector(Vector3(0.0, 0.0, 1.0));
    return cam.GetC() + a * (0.5 * (cam.axisMax_ - cam.axisMin_));
  };
  Vector3 a1, a2;
  const Vector3 m1 = middle(*this, a1), m2 = middle(*o, a2);
  // Rounding can carry the product of two unit vectors just past ±1.
  const double angle = std::acos(std::clamp(a1.ScalarProduct(a2), -1.0, 1.0));
  // The difference is 0 for perpendicular directions or coinciding points, and the full distance
  // for parallel ones; at 30° it is half the distance.
  return (1.0 - std::fabs(std::sin(angle))) * (m2 - m1).NormL2();
}

void ProjectionParametersCylindric::Rescale(unsigned int width, unsigned int height) {
  // The ranges stay unchanged, so UpdateFocalLengths_ rederives the focal lengths and overwrites
  // the principal point that the base just rescaled.
  ProjectionParametersBase::Rescale(width, height);
  UpdateFocalLengths_();
}

void ProjectionParametersCylindric::Rescale(double ratio, double offset) {
  ProjectionParametersBase::Rescale(ratio, offset);
  UpdateFocalLengths_();
}

// ---- XML ----------------------------------------------------------------------------------

int ProjectionParametersCylindric::XMLGetClassName(std::string& className, double& version) {
  className = "ProjectionParametersCylindric";
  version = 0.1;
  return 0;
}

// The ranges are not written; XMLIn rebuilds them from the focal lengths, principal point and
// size. The rotation is stored as axis and angle.
int ProjectionParametersCylindric::XMLOut(xmlNodePtr node, XMLIO& io) {
  XMLOutBaseElement_(node, io);
  io.addAttribute(node, "FocallengthX", FocallengthX);
  io.addAttribute(node, "FocallengthPhi", FocallengthPhi);
  Vector3 axis;
  double angle = 0.0;
  axisRotation_.GetAxisAngle(axis, angle);
  io.addAttribute(node, "CylinderAxisRotAxis", std::vector<double>{axis[0], axis[1], axis[2]});
  io.addAttribute(node, "CylinderAxisRotAngle", angle);
  io.addAttribute(node, "CylinderAxisTranslation",
                  std::vector<double>{translation_[0], translation_[1], translation_[2]});
  return 0;
}

int ProjectionParametersCylindric::XMLIn(xmlNodePtr node, XMLIO& io) {
  const int baseResult = XMLInBaseElement_(node, io);
  // Only a missing base element is reported here; any other base failure was already reported
  // while it was read.
  if (baseResult == -2) {
    KOV_ERR("Error in xml, no tag"
            << "ProjectionParametersBase");
  }
  if (baseResult != 0) return -1;

  const std::vector<double> axis = io.getAttributeValueVecDbl(node, "CylinderAxisRotAxis");
  const std::vector<double> translation =
      io.getAttributeValueVecDbl(node, "CylinderAxisTranslation");
  // Both vectors are checked before any cylinder field changes, although the base values have
  // already been read.
  if (axis.size() < 3 || translation.size() < 3) {
    KOV_ERR("CylinderAxisRotAxis and CylinderAxisTranslation need three numbers each");
    return -1;
  }
  FocallengthX = io.getAttributeValueDouble(node, "FocallengthX");
  FocallengthPhi = io.getAttributeValueDouble(node, "FocallengthPhi");
  // The order matters: the rotation goes first because the translation uses its cached conjugate,
  // and UpdateRanges_ goes last because it needs the focal lengths and the base values.
  SetCylinderAxisRotation(axis[0], axis[1], axis[2],
                          io.getAttributeValueDouble(node, "CylinderAxisRotAngle"));
  SetCylinderAxisTranslation(Vector3(translation[0], translation[1], translation[2]));
  UpdateRanges_();
  return 0;
}

}  // namespace TARV

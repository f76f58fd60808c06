/*
 * Implements the great-circles panorama camera by splitting a local ray into two angles about the
 * x axis and mapping each linearly to one pixel coordinate; unprojection runs the same steps
 * backwards. AnglesOfRay and RayOfAngles hold the trigonometry. ProjectLocal and UnProjectLocal
 * add f_ and the aspect ratio and principal point from ProjectionParametersBase. UnProjectToPoint
 * scales the unit ray and moves it through the pose. RescaleTo_ rewrites the size, f_, aspect
 * ratio and principal point together.
 */
#include "Geometry/ProjectionParametersGreatCircles.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"
#include "Base/Common/XMLIO.h"

namespace TARV {

namespace {

constexpr double kPi = 3.141592653589793;

// θ and φ of a ray; false (both 0) for a ray of no length or along the x axis.
bool AnglesOfRay(const Vector3& v, double& theta, double& phi) {
  const double r = v.NormL2();
  theta = phi = 0.0;
  // Both tests are absolute, not relative to r, so (1e-11, 1e-13, 0) passes the length test but is
  // still refused as lying along the axis.
  if (r < 1e-12 || (std::fabs(v[1]) < 1e-12 && std::fabs(v[2]) < 1e-12)) return false;
  phi = std::atan2(v[1], v[2]);
  // Rounding can carry the cosine of a unit vector just past ±1.
  theta = std::acos(std::clamp(-v[0] / r, -1.0, 1.0));
  return true;
}

Vector3 RayOfAngles(double phi, double theta) {
  // NaN fails every comparison, so it also gives the zero vector; UnProjectToPoint treats that
  // length-0 result as no ray.
  if (!(phi >= -kPi && phi <= kPi && theta >= 0.0 && theta <= kPi)) return Vector3(0.0, 0.0, 0.0);
  if (theta == 0.0) return Vector3(-1.0, 0.0, 0.0);
  if (theta == kPi) return Vector3(1.0, 0.0, 0.0);
  const double s = std::sin(theta);
  // The result is a unit vector because cos²θ + sin²θ(sin²φ + cos²φ) = 1; for example, θ = π/2 and
  // φ = 0 gives about (0, 0, 1), straight ahead.
  return Vector3(-std::cos(theta), s * std::sin(phi), s * std::cos(phi));
}

}  // namespace

ProjectionParametersGreatCircles::ProjectionParametersGreatCircles() : f_(1.0) {}

ProjectionParametersGreatCircles::ProjectionParametersGreatCircles(
    const ProjectionParametersGreatCircles& other)
    : ProjectionParametersBase(other), f_(other.f_) {}

ProjectionParametersGreatCircles::~ProjectionParametersGreatCircles() = default;

ProjectionParametersBase* ProjectionParametersGreatCircles::Clone() const {
  return new ProjectionParametersGreatCircles(*this);
}

bool ProjectionParametersGreatCircles::DoIntrinsicsDiffer(
    const ProjectionParametersBase* other) const {
  const auto* o = dynamic_cast<const ProjectionParametersGreatCircles*>(other);
  if (o == nullptr || f_ != o->f_) return true;
  return ProjectionParametersBase::DoIntrinsicsDiffer(other);
}

int ProjectionParametersGreatCircles::ProjectLocal(const Vector3& /*X*/, HomgPoint2D& /*p*/,
                                                   bool /*IgnoreDistortion*/) const {
  KOV_ERR("unfinished\n");
  KOV_ABORT;
}

HomgPoint2D ProjectionParametersGreatCircles::ProjectLocal(const Vector3& X,
                                                           bool /*IgnoreDistortion*/) const {
  double theta = 0.0, phi = 0.0;
  if (!AnglesOfRay(X, theta, phi)) return HomgPoint2D(0.0, 0.0, 0.0);
  // Example with f = 100, a = 1.5 and principal point (20, 240): the ray (0, 2, 0) has θ = φ = π/2
  // and lands at (177.08, 475.62).
  return HomgPoint2D(f_ * theta + principalX_, f_ * aspectRatio_ * phi + principalY_, 1.0);
}

Vector3 ProjectionParametersGreatCircles::UnProjectLocal(const HomgPoint2D& p,
                                                         bool /*IgnoreDistortion*/) const {
  const double phi = (p[1] - principalY_) / (aspectRatio_ * f_);
  const double theta = (p[0] - principalX_) / f_;
  return RayOfAngles(phi, theta);
}

HomgPoint3D ProjectionParametersGreatCircles::UnProjectToPoint(const HomgPoint2D& p,
                                                               double distance,
                                                               bool IgnoreDistortion) const {
  const Vector3 v = UnProjectLocal(p, IgnoreDistortion);
  const double n = v.NormL2();
  if (Equal(n, 0.0, DBL_EPSILON)) return HomgPoint3D(0.0, 0.0, 0.0, 0.0);
  const Vector3 X = v * (distance / n);
  return pose_.LocalToGlobal(HomgPoint3D(X[0], X[1], X[2], 1.0));
}

bool ProjectionParametersGreatCircles::DoesPointProjectIntoImageLocal(const Vector3& X,
                                                                      HomgPoint2D& p,
                                                                      bool IgnoreDistortion) const {
  if (!(X[2] > 0.0)) return false;
  p = ProjectLocal(X, IgnoreDistortion);
  // This is checked before the bounds, because otherwise the (0, 0, 0) of an unprojectable ray
  // would pass as pixel (0, 0).
  if (Equal(p[2], 0.0, DBL_EPSILON)) return false;
  return p[0] >= 0.0 && p[0] <= width_ - 1.0 && p[1] >= 0.0 && p[1] <= height_ - 1.0;
}

void ProjectionParametersGreatCircles::Distort(HomgPoint2D& /*p*/) const {
  KOV_ERR("unfinished");
  KOV_ABORT;
}

void ProjectionParametersGreatCircles::Undistort(HomgPoint2D& /*p*/) const {
  KOV_ERR("unfinished");
  KOV_ABORT;
}

void ProjectionParametersGreatCircles::RescaleTo_(unsigned int width, unsigned int height) {
  // Principal point in angles (pixel centres at whole coordinates), then back at the new size.
  const double u = (principalX_ + 0.5) / f_;
  const double w = (principalY_ + 0.5) / (f_ * aspectRatio_);
  // Keeps width_/f_ radians across the image, so 640 wide at f 100 becomes 320 wide at f 50. The y
  // scale f·a keeps height_/(f·a) the same way, and a is that scale over the new f.
  const double f = width / (width_ / f_);
  const double a = (height / (height_ / (f_ * aspectRatio_))) / f;
  width_ = width;
  height_ = height;
  f_ = f;
  aspectRatio_ = a;
  principalX_ = f * u - 0.5;
  principalY_ = f * a * w - 0.5;
}

void ProjectionParametersGreatCircles::Rescale(unsigned int width, unsigned int height) {
  RescaleTo_(width, height);
}

void ProjectionParametersGreatCircles::Rescale(double ratio, double /*offset*/) {
  RescaleTo_(static_cast<unsigned int>(std::floor(width_ / ratio + 0.5)),
             static_cast<unsigned int>(std::floor(height_ / ratio + 0.5)));
}

int ProjectionParametersGreatCircles::XMLGetClassName(std::string& className, double& version) {
  className = "ProjectionParametersGreatCircles";
  version = 0.1;
  return 0;
}

int ProjectionParametersGreatCircles::XMLOut(xmlNodePtr node, XMLIO& io) {
  XMLOutBaseElement_(node, io);
  io.addAttribute(node, "focallengthTheta", f_);
  return 0;
}

int ProjectionParametersGreatCircles::XMLIn(xmlNodePtr node, XMLIO& io) {
  // Only −2, a missing base element, is reported; any other nonzero base result returns −1
  // silently, and f_ is not read.
  const int baseResult = XMLInBaseElement_(node, io);
  if (baseResult == -2) {
    KOV_ERR("Error in xml, no tag"
            << "ProjectionParametersBase");
  }
  if (baseResult != 0) return -1;
  f_ = io.getAttributeValueDouble(node, "focallengthTheta");
  return 0;
}

}  // namespace TARV

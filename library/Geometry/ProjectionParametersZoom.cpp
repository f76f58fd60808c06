/*
 * Implements the zoom-lens camera: a table of zoom steps, ordered by descending zoom, supplies the
 * focal length and Brown coefficients for the current zoom. AddZoomStep and XMLIn both end in
 * ResetZoom_, which moves the camera to the first step, looks up that step's values in
 * GetFocallengthForZoom_ and rebuilds K_ and Kinv_ in UpdateK_. SetPrincipalPoint and both
 * SetAspectRatio forms also end in UpdateK_, so the two matrices stay in step with the base
 * values. Projection multiplies by K_ and then distorts in pixel space. Unprojection undistorts
 * and then multiplies by Kinv_.
 */
#include "Geometry/ProjectionParametersZoom.h"

#include <cfloat>
#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"
#include "Base/Common/XMLIO.h"
#include "Geometry/LensDistortion.h"

namespace TARV {

ProjectionParametersZoom::ProjectionParametersZoom()
    : zoom_(0.0), focalLength_(0.0), k1_(0.0), k2_(0.0), p1_(0.0), p2_(0.0) {}

// Delegating to the default constructor first gives every field a value before the assignment
// overwrites them.
ProjectionParametersZoom::ProjectionParametersZoom(const ProjectionParametersZoom& other)
    : ProjectionParametersZoom() {
  *this = other;
}

ProjectionParametersZoom::~ProjectionParametersZoom() = default;

ProjectionParametersZoom& ProjectionParametersZoom::operator=(
    const ProjectionParametersZoom& other) {
  if (this == &other) return *this;
  ProjectionParametersBase::operator=(other);
  // K_ and Kinv_ are copied as they stand rather than rebuilt, so a copy projects exactly like the
  // source.
  K_ = other.K_;
  Kinv_ = other.Kinv_;
  zoomSteps_ = other.zoomSteps_;
  zoom_ = other.zoom_;
  focalLength_ = other.focalLength_;
  k1_ = other.k1_;
  k2_ = other.k2_;
  p1_ = other.p1_;
  p2_ = other.p2_;
  return *this;
}

ProjectionParametersBase* ProjectionParametersZoom::Clone() const {
  return new ProjectionParametersZoom(*this);
}

bool ProjectionParametersZoom::DoIntrinsicsDiffer(const ProjectionParametersBase* other) const {
  // The report is issued on every call, before any comparison, even when the result turns out to
  // be false.
  KOV_ERR("No full implementation available for this class");
  // A camera that is not a zoom camera gives a null pointer here and therefore counts as
  // differing.
  const auto* o = dynamic_cast<const ProjectionParametersZoom*>(other);
  if (o == nullptr || ProjectionParametersBase::DoIntrinsicsDiffer(other)) return true;
  if (zoomSteps_.size() != o->zoomSteps_.size()) return true;
  for (size_t i = 0; i < zoomSteps_.size(); ++i) {
    const ZoomStep &a = zoomSteps_[i], &b = o->zoomSteps_[i];
    // Steps are compared pairwise in table order with exact floating-point equality, so a table
    // holding the same rows in another order differs.
    if (!(a.Zoom == b.Zoom && a.Focallength == b.Focallength && a.k1 == b.k1 && a.k2 == b.k2 &&
          a.p1 == b.p1 && a.p2 == b.p2))
      return true;
  }
  return !(zoom_ == o->zoom_ && focalLength_ == o->focalLength_ && k1_ == o->k1_ && k2_ == o->k2_ &&
           p1_ == o->p1_ && p2_ == o->p2_);
}

// ---- zoom table ---------------------------------------------------------------------------

int ProjectionParametersZoom::AddZoomStep(double Zoom, double Focallength, double k1, double k2,
                                          double p1, double p2) {
  // Only a zoom strictly above the last step is refused. A zoom equal to the last step's is
  // appended, and the first step may have any value.
  if (!zoomSteps_.empty() && Zoom > zoomSteps_.back().Zoom) {
    KOV_ERR("Zoom parameters only in descending order.");
    return -1;
  }
  zoomSteps_.push_back(ZoomStep{Zoom, Focallength, k1, k2, p1, p2});
  // Every accepted step moves the camera back to the first step's zoom, discarding any zoom set
  // before.
  ResetZoom_();
  UpdateK_();
  return 0;
}

void ProjectionParametersZoom::ClearZoomSteps() {
  // zoom_, the focal length, the distortion and K stay as they were, and a later ResetZoom_ on the
  // empty table leaves them untouched.
  zoomSteps_.clear();
}

void ProjectionParametersZoom::GetDistortion(double& k1, double& k2, double& p1, double& p2) const {
  k1 = k1_;
  k2 = k2_;
  p1 = p1_;
  p2 = p2_;
}

void ProjectionParametersZoom::ResetZoom_() {
  // The guard is needed because GetFocallengthForZoom_ reads front() and back() without checking
  // for an empty table.
  if (zoomSteps_.empty()) return;
  zoom_ = zoomSteps_.front().Zoom;
  focalLength_ = GetFocallengthForZoom_();
  UpdateK_();
}

double ProjectionParametersZoom::GetFocallengthForZoom_() {
  const std::vector<ZoomStep>& z = zoomSteps_;
  // After this clamp the zoom never exceeds the first step, so the i == 0 branch is reached only
  // when the zoom equals the first step.
  if (zoom_ > z.front().Zoom) zoom_ = z.front().Zoom;
  for (size_t i = 0; i < z.size(); ++i) {
    // Skips steps above the current zoom and stops at the first step at or below it. A NaN zoom
    // fails every comparison and falls through to the end.
    if (!(zoom_ >= z[i].Zoom)) continue;
    if (zoom_ == z[i].Zoom || i == 0) {
      k1_ = z[i].k1;
      k2_ = z[i].k2;
      p1_ = z[i].p1;
      p2_ = z[i].p2;
      return z[i].Focallength;
    }
    // For the table 10, 5, 2 and zoom 7.5 the loop stops at i = 1, t = 1 − (7.5 − 5)/(10 − 5) =
    // 0.5, and f = 1000 + 0.5·(500 − 1000) = 750. t is 0 at step i − 1 and 1 at step i.
    const double t = 1.0 - (zoom_ - z[i].Zoom) / (z[i - 1].Zoom - z[i].Zoom);
    InterpolateDistortion_(i, t);
    return z[i - 1].Focallength + t * (z[i].Focallength - z[i - 1].Focallength);
  }
  // Below the last step the last focal length is used, but k1_ to p2_ are not assigned and keep
  // whatever values they had before.
  focalLength_ = z.back().Focallength;
  return focalLength_;
}

void ProjectionParametersZoom::InterpolateDistortion_(size_t i, double t) {
  // Requires 1 ≤ i < size; the weight t runs from step i − 1 (t = 0) to step i (t = 1).
  const ZoomStep &a = zoomSteps_[i - 1], &b = zoomSteps_[i];
  k1_ = a.k1 + t * (b.k1 - a.k1);
  k2_ = a.k2 + t * (b.k2 - a.k2);
  p1_ = a.p1 + t * (b.p1 - a.p1);
  p2_ = a.p2 + t * (b.p2 - a.p2);
}

void ProjectionParametersZoom::UpdateK_() {
  // Starting from a fresh KMatrix leaves skew at zero. Kinv_ is recomputed on every call so it
  // never lags K_.
  K_ = KMatrix();
  K_[0][0] = focalLength_;
  K_[1][1] = aspectRatio_ * focalLength_;
  K_[0][2] = principalX_;
  K_[1][2] = principalY_;
  Kinv_ = K_.Invert();
}

void ProjectionParametersZoom::SetPrincipalPoint(double x, double y) {
  ProjectionParametersBase::SetPrincipalPoint(x, y);
  UpdateK_();
}

void ProjectionParametersZoom::SetAspectRatio(double aspectRatio) {
  ProjectionParametersBase::SetAspectRatio(aspectRatio);
  UpdateK_();
}

void ProjectionParametersZoom::SetAspectRatio(double /*unused*/, double aspectRatio) {
  SetAspectRatio(aspectRatio);
}

PMatrix ProjectionParametersZoom::GetP() const {
  PMatrix P;
  // The rotation and centre come from the base pose.
  P.Compose(K_, GetR(), GetC());
  return P;
}

// ---- mappings -----------------------------------------------------------------------------

int ProjectionParametersZoom::ProjectLocal(const Vector3& /*X*/, HomgPoint2D& /*p*/,
                                           bool /*IgnoreDistortion*/) const {
  KOV_ERR("unfinished\n");
  // The status form of ProjectLocal reports and stops the program.
  KOV_ABORT;
}

HomgPoint2D ProjectionParametersZoom::ProjectLocal(const Vector3& X, bool IgnoreDistortion) const {
  // The distortion is applied to the homogeneous K X, and Prepare_ divides by w first.
  const Vector3 KX = K_ * X;
  HomgPoint2D p(KX[0], KX[1], KX[2]);
  if (!IgnoreDistortion) Distort(p);
  // A near-zero w marks a point at infinity, which keeps x and y unscaled.
  if (p[2] > -1e-12 && p[2] < 1e-12) return HomgPoint2D(p[0], p[1], 0.0);
  return HomgPoint2D(p[0] / p[2], p[1] / p[2], 1.0);
}

Vector3 ProjectionParametersZoom::UnProjectLocal(const HomgPoint2D& p,
                                                 bool IgnoreDistortion) const {
  HomgPoint2D q = p;
  if (!IgnoreDistortion) Undistort(q);
  Vector3 ray = Kinv_ * Vector3(q[0], q[1], q[2]);
  ray.Normalize();
  return ray;
}

HomgPoint3D ProjectionParametersZoom::UnProjectToPoint(const HomgPoint2D& p, double depth,
                                                       bool IgnoreDistortion) const {
  Vector3 v = UnProjectLocal(p, IgnoreDistortion);
  // A ray parallel to the image plane reaches no point at the given depth, so the all-zero
  // homogeneous point is returned.
  if (Equal(v[2], 0.0, DBL_EPSILON)) return HomgPoint3D(0.0, 0.0, 0.0, 0.0);
  // Scaling makes the local z equal to depth before the pose carries the point to world
  // coordinates.
  v = v * (depth / v[2]);
  return pose_.LocalToGlobal(HomgPoint3D(v[0], v[1], v[2], 1.0));
}

bool ProjectionParametersZoom::Prepare_(HomgPoint2D& p) const {
  // All-zero coefficients leave the point entirely unchanged, so Distort and Undistort return
  // without normalising it.
  if (k1_ == 0.0 && k2_ == 0.0 && p1_ == 0.0 && p2_ == 0.0) return false;
  if (p[2] > -1e-12 && p[2] < 1e-12)
    p[2] = 0.0;
  else
    p = HomgPoint2D(p[0] / p[2], p[1] / p[2], 1.0);
  return true;
}

void ProjectionParametersZoom::Distort(HomgPoint2D& p) const {
  if (!Prepare_(p)) return;
  const double f = focalLength_, a = aspectRatio_;
  // Dividing y by a·f matches K_[1][1], so (u, v) are the normalised image coordinates the Brown
  // model works on.
  const double u = (p[0] - principalX_) / f, v = (p[1] - principalY_) / (a * f);
  const double r2 = u * u + v * v;
  const double L = 1.0 + k1_ * r2 + k2_ * r2 * r2;
  p[0] = f * (u * L + 2.0 * p1_ * u * v + p2_ * (r2 + 2.0 * u * u)) + principalX_;
  p[1] = a * f * (v * L + p1_ * (r2 + 2.0 * v * v) + 2.0 * p2_ * u * v) + principalY_;
}

void ProjectionParametersZoom::Undistort(HomgPoint2D& p) const {
  if (!Prepare_(p)) return;
  const double f = focalLength_, a = aspectRatio_;
  // s and t are the distorted normalised coordinates; UndistortRadialTangential returns the
  // undistorted u and v that Distort would map back to them.
  const double s = (p[0] - principalX_) / f, t = (p[1] - principalY_) / (a * f);
  RadialTangentialDistortion lens;
  lens.k1 = k1_;
  lens.k2 = k2_;
  lens.p1 = p1_;
  lens.p2 = p2_;
  // The model has no failure value: an iteration that runs away keeps its last estimate.
  double u, v;
  UndistortRadialTangential(lens, s, t, u, v);
  p[0] = f * u + principalX_;
  p[1] = a * f * v + principalY_;
}

void ProjectionParametersZoom::Rescale(unsigned int /*width*/, unsigned int /*height*/) {
  KOV_ERR("unimplemented");
  KOV_ABORT;
}

void ProjectionParametersZoom::Rescale(double /*ratio*/, double /*offset*/) {
  KOV_ERR("unimplemented");
  KOV_ABORT;
}

// ---- XML ----------------------------------------------------------------------------------

int ProjectionParametersZoom::XMLGetClassName(std::string& className, double& version) {
  className = "ProjectionParametersZoom";
  version = 1.0;
  return 0;
}

int ProjectionParametersZoom::XMLOut(xmlNodePtr node, XMLIO& io) {
  // The base element comes first, and XMLIn refuses input without it.
  XMLOutBaseElement_(node, io);
  for (const ZoomStep& step : zoomSteps_) {
    xmlNodePtr child = io.addChildNode(node, "ZoomStep");
    io.addAttribute(child, "Zoom", step.Zoom);
    io.addAttribute(child, "Focallength", step.Focallength);
    io.addAttribute(child, "k1", step.k1);
    io.addAttribute(child, "k2", step.k2);
    io.addAttribute(child, "p1", step.p1);
    io.addAttribute(child, "p2", step.p2);
  }
  return 0;
}

int ProjectionParametersZoom::XMLIn(xmlNodePtr node, XMLIO& io) {
  // The base reader returns −2 for a missing tag, which alone is reported here. Any nonzero result
  // yields −1.
  const int baseResult = XMLInBaseElement_(node, io);
  if (baseResult == -2) {
    KOV_ERR("Error in xml, no tag"
            << "ProjectionParametersBase");
  }
  if (baseResult != 0) return -1;
  // The table is emptied only after the base part was read, so a refused input leaves the previous
  // table in place.
  zoomSteps_.clear();
  for (xmlNodePtr child = io.getFirstChild(node); child != nullptr;
       child = io.getNextChild(child)) {
    if (io.getNodeName(child) != "ZoomStep") continue;
    // Unlike AddZoomStep, no order check is made, so ascending steps are kept exactly as they
    // appear in the file.
    zoomSteps_.push_back(ZoomStep{
        io.getAttributeValueDouble(child, "Zoom"), io.getAttributeValueDouble(child, "Focallength"),
        io.getAttributeValueDouble(child, "k1"), io.getAttributeValueDouble(child, "k2"),
        io.getAttributeValueDouble(child, "p1"), io.getAttributeValueDouble(child, "p2")});
  }
  // The camera moves to the first step read. With no ZoomStep children the table is empty and the
  // current values and K stay.
  ResetZoom_();
  return 0;
}

}  // namespace TARV

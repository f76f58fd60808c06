/*
 * Implements the pinhole camera with lens distortion. Focal length, skew, aspect ratio and
 * principal point are kept as separate fields, and each setter rebuilds K_ and Kinv_ through
 * UpdateK_; SetK is the exception and stores the matrix as given. Projection runs camera frame →
 * DistortLocal_ (normalised coordinates, Distort_) → K_. Unprojection runs pixels → Undistort →
 * Kinv_. Distort and Undistort work on pixels by a K⁻¹ … K round trip around Distort_ and
 * Undistort_, and Undistort_ hands the inverse to the solver in LensDistortion. XMLIn reads the
 * fields written by XMLOut and calls UpdateK_ last, so K_ matches what was loaded.
 */
#include "Geometry/ProjectionParametersPerspective.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"
#include "Base/Common/XMLIO.h"
#include "Geometry/LensDistortion.h"

namespace TARV {

namespace {

// M · (x, y, z) for the full 3x3 matrix: K set through SetK may hold elements below the
// diagonal.
Vector3 Mul(const Matrix3x3<double>& M, double x, double y, double z) {
  return Vector3(M[0][0] * x + M[0][1] * y + M[0][2] * z, M[1][0] * x + M[1][1] * y + M[1][2] * z,
                 M[2][0] * x + M[2][1] * y + M[2][2] * z);
}

// Gives the exact strings that XMLOut writes and XMLIn compares against. A value outside the three
// enumerators falls through to nullptr, which XMLOut takes as "write no Type attribute".
const char* DistortionTypeName(DistortionType type) {
  switch (type) {
    case DISTYPE_RADIAL:
      return "DISTYPE_RADIAL";
    case DISTYPE_DEF:
      return "DISTYPE_DEF";
    case DISTYPE_BROWN:
      return "DISTYPE_BROWN";
  }
  return nullptr;
}

}  // namespace

// Defaults are f = 1, no distortion, DISTYPE_DEF, a 512×512 undistorted size and minZlocal 0.1. K_
// and Kinv_ stay default-constructed until UpdateK_, SetK, SetP, XMLIn or an assignment fills
// them.
ProjectionParametersPerspective::ProjectionParametersPerspective()
    : focalLength_(1.0),
      kc1_(0.0),
      kc2_(0.0),
      kc3_(0.0),
      kc4_(0.0),
      r0_(0.0),
      distortionType_(DISTYPE_DEF),
      skew_(0.0),
      undistortedWidth_(512),
      undistortedHeight_(512),
      minZlocal_(0.1) {}

// Delegating to the default constructor gives every field a value before operator= overwrites them
// all.
ProjectionParametersPerspective::ProjectionParametersPerspective(
    const ProjectionParametersPerspective& other)
    : ProjectionParametersPerspective() {
  *this = other;
}

ProjectionParametersPerspective::~ProjectionParametersPerspective() = default;

ProjectionParametersPerspective& ProjectionParametersPerspective::operator=(
    const ProjectionParametersPerspective& other) {
  // Self-assignment returns at once. Otherwise the base part is copied first, then each field of
  // this model, K_ and Kinv_ as stored. So a K set through SetK with elements below the diagonal
  // survives the copy.
  if (this == &other) return *this;
  ProjectionParametersBase::operator=(other);
  K_ = other.K_;
  Kinv_ = other.Kinv_;
  focalLength_ = other.focalLength_;
  skew_ = other.skew_;
  kc1_ = other.kc1_;
  kc2_ = other.kc2_;
  kc3_ = other.kc3_;
  kc4_ = other.kc4_;
  r0_ = other.r0_;
  distortionType_ = other.distortionType_;
  undistortedWidth_ = other.undistortedWidth_;
  undistortedHeight_ = other.undistortedHeight_;
  minZlocal_ = other.minZlocal_;
  return *this;
}

// The caller owns the returned object.
ProjectionParametersBase* ProjectionParametersPerspective::Clone() const {
  return new ProjectionParametersPerspective(*this);
}

// r0_ is left as it was. The radial formulas use it only under DISTYPE_BROWN.
void ProjectionParametersPerspective::SetDistortionRadial(double k1, double k2) {
  kc1_ = k1;
  kc2_ = k2;
  kc3_ = kc4_ = 0.0;
  distortionType_ = DISTYPE_RADIAL;
}

void ProjectionParametersPerspective::SetDistortionDefault(double k1, double k2, double p1,
                                                           double p2) {
  kc1_ = k1;
  kc2_ = k2;
  kc3_ = p1;
  kc4_ = p2;
  distortionType_ = DISTYPE_DEF;
}

void ProjectionParametersPerspective::SetDistortionBrown(double k1, double k2, double p1, double p2,
                                                         double r0) {
  kc1_ = k1;
  kc2_ = k2;
  kc3_ = p1;
  kc4_ = p2;
  r0_ = r0;
  distortionType_ = DISTYPE_BROWN;
}

void ProjectionParametersPerspective::GetDistortionBrown(double& k1, double& k2, double& p1,
                                                         double& p2, double& r0) const {
  GetDistortion(k1, k2, p1, p2, r0);
  if (distortionType_ != DISTYPE_BROWN)
    KOV_WARN("Distortion type is not DISTTYPE_BROWN. the parameters might not be  valid.");
}

void ProjectionParametersPerspective::GetDistortion(double& k1, double& k2, double& p1, double& p2,
                                                    double& r0) const {
  k1 = kc1_;
  k2 = kc2_;
  p1 = kc3_;
  p2 = kc4_;
  r0 = r0_;
}

// Each intrinsic setter stores its value and then rebuilds both K_ and Kinv_, so the matrices
// follow the fields.
void ProjectionParametersPerspective::SetFocalLength(double f) {
  focalLength_ = f;
  UpdateK_();
}

void ProjectionParametersPerspective::SetSkew(double s) {
  skew_ = s;
  UpdateK_();
}

void ProjectionParametersPerspective::SetAspectRatio(double aspectRatio) {
  aspectRatio_ = aspectRatio;
  UpdateK_();
}

void ProjectionParametersPerspective::SetPrincipalPoint(double x, double y) {
  principalX_ = x;
  principalY_ = y;
  UpdateK_();
}

// a = K[1][1] / K[0][0], so K[0][0] = 800 and K[1][1] = 880 give a = 1.1. There is no UpdateK_
// call here, so elements below the diagonal stay in K_ until a setter, Rescale, SetP or XMLIn
// rebuilds it from the fields.
void ProjectionParametersPerspective::SetK(const KMatrix& K) {
  focalLength_ = K[0][0];
  skew_ = K[0][1];
  principalX_ = K[0][2];
  principalY_ = K[1][2];
  aspectRatio_ = K[1][1] / K[0][0];
  K_ = K;
  Kinv_ = K.Invert();
}

// Composes P from the stored K_, so a K set through SetK enters P unchanged.
PMatrix ProjectionParametersPerspective::GetP() const {
  PMatrix P;
  P.Compose(K_, GetR(), GetC());
  return P;
}

// SetK first takes the decomposed K whole. UpdateK_ then rewrites all nine entries from the
// extracted fields, so anything below the diagonal is dropped.
void ProjectionParametersPerspective::SetP(PMatrix P) {
  SetK(P.GetK());
  SetC(P.GetC());
  SetR(RMatrix(P.GetR()));
  UpdateK_();
}

void ProjectionParametersPerspective::UpdateK_() {
  K_[0][0] = focalLength_;
  K_[0][1] = skew_;
  K_[0][2] = principalX_;
  K_[1][0] = 0.0;
  K_[1][1] = focalLength_ * aspectRatio_;
  K_[1][2] = principalY_;
  K_[2][0] = 0.0;
  K_[2][1] = 0.0;
  K_[2][2] = 1.0;
  Kinv_ = K_.Invert();
}

void ProjectionParametersPerspective::SetUndistortedImageSize(unsigned int width,
                                                              unsigned int height) {
  undistortedWidth_ = width;
  undistortedHeight_ = height;
}

void ProjectionParametersPerspective::GetUndistortedImageSize(unsigned int& width,
                                                              unsigned int& height) const {
  width = undistortedWidth_;
  height = undistortedHeight_;
}

// Under DISTYPE_BROWN, subtracting the r0 term makes g = 1 at r = r0. For example, k1 = 0.1, k2 =
// 0 and r0 = 0.5 give, at r = 0.5, g = 1 + 0.025 − 0.025 = 1. Any other type value logs an error
// and aborts.
void ProjectionParametersPerspective::Distort_(double x, double y, double& xd, double& yd) const {
  const double r2 = x * x + y * y;
  double g;
  switch (distortionType_) {
    case DISTYPE_RADIAL:
    case DISTYPE_DEF:
      g = 1.0 + kc1_ * r2 + kc2_ * r2 * r2;
      break;
    case DISTYPE_BROWN: {
      const double r02 = r0_ * r0_;
      g = 1.0 + kc1_ * r2 + kc2_ * r2 * r2 - (kc1_ * r02 + kc2_ * r02 * r02);
      break;
    }
    default:
      KOV_ERR("unknown distortion type");
      KOV_ABORT;
  }
  // x and y are copies, so callers may pass the same storage for input and output. The tangential
  // terms are skipped when p1 and p2 are both zero.
  if (kc3_ != 0.0 || kc4_ != 0.0) {
    xd = g * x + 2.0 * kc3_ * x * y + kc4_ * (r2 + 2.0 * x * x);
    yd = g * y + 2.0 * kc4_ * x * y + kc3_ * (r2 + 2.0 * y * y);
  } else {
    xd = g * x;
    yd = g * y;
  }
}

// Rejects an unknown type the same way Distort_ does. For Brown it passes the constant k1·r0² +
// k2·r0⁴ as radialOffset and selects DivideRadialFactor. The other types keep the struct's
// default-constructed settings.
bool ProjectionParametersPerspective::Undistort_(double xd, double yd, double& x, double& y) const {
  const bool brown = distortionType_ == DISTYPE_BROWN;
  if (!brown && distortionType_ != DISTYPE_RADIAL && distortionType_ != DISTYPE_DEF) {
    KOV_ERR("unknown distortion type");
    KOV_ABORT;
  }
  RadialTangentialDistortion lens;
  lens.k1 = kc1_;
  lens.k2 = kc2_;
  lens.p1 = kc3_;
  lens.p2 = kc4_;
  if (brown) {
    const double r02 = r0_ * r0_;
    lens.radialOffset = kc2_ * r02 * r02 + kc1_ * r02;
    lens.update = RadialTangentialDistortion::DivideRadialFactor;
  }
  return UndistortRadialTangential(lens, xd, yd, x, y);
}

// Without distortion, X is left as it is, not divided by z, and the result is true. With z within
// 1e-12 of zero, X is untouched and the result is false.
bool ProjectionParametersPerspective::DistortLocal_(Vector3& X) const {
  if (!HasDistortion_()) return true;
  const double z = X[2];
  if (-1e-12 < z && z < 1e-12) return false;
  const double inverseZ = 1.0 / z;
  Distort_(X[0] * inverseZ, X[1] * inverseZ, X[0], X[1]);
  X[2] = 1.0;
  return true;
}

HomgPoint2D ProjectionParametersPerspective::ProjectLocal(const Vector3& X,
                                                          bool IgnoreDistortion) const {
  // Points with z at or below minZlocal_ give (0, 0, 0). The result of DistortLocal_ is not
  // checked here; while minZlocal_ ≥ 1e-12, z is far enough from zero for it to succeed. An
  // undistorted point is divided by its depth: with K the identity, X = (1, 2, 4) gives (0.25,
  // 0.5, 1).
  if (X[2] <= minZlocal_) return HomgPoint2D(0.0, 0.0, 0.0);
  Vector3 Y(X);
  if (!IgnoreDistortion) DistortLocal_(Y);
  const Vector3 p = Mul(K_, Y[0], Y[1], Y[2]);
  if (p[2] == 1.0) return HomgPoint2D(p[0], p[1], 1.0);  // distorted points are on z = 1
  if (-1e-12 < p[2] && p[2] < 1e-12) return HomgPoint2D(p[0], p[1], 0.0);
  return HomgPoint2D(p[0] / p[2], p[1] / p[2], 1.0);
}

// Returns -1 and (0, 0, 0) for a point within 1e-6 of the camera centre, and -2 when distortion
// applies and z ≈ 0. Otherwise it returns 0 with the homogeneous K·Y left undivided. There is no
// minZlocal_ test here, so points behind the camera are projected too.
int ProjectionParametersPerspective::ProjectLocal(const Vector3& X, HomgPoint2D& p,
                                                  bool IgnoreDistortion) const {
  if (X.NormL2() < 1e-6) {
    p = HomgPoint2D(0.0, 0.0, 0.0);
    return -1;
  }
  Vector3 Y(X);
  if (!IgnoreDistortion && !DistortLocal_(Y)) return -2;
  const Vector3 q = Mul(K_, Y[0], Y[1], Y[2]);
  p = HomgPoint2D(q[0], q[1], q[2]);
  return 0;
}

// The point is undistorted in pixels before K⁻¹ is applied. The ray is scaled to unit length, and
// a zero ray is returned as it is.
Vector3 ProjectionParametersPerspective::UnProjectLocal(const HomgPoint2D& p,
                                                        bool IgnoreDistortion) const {
  HomgPoint2D q(p);
  if (!IgnoreDistortion) Undistort(q);
  Vector3 ray = Mul(Kinv_, q[0], q[1], q[2]);
  const double length = ray.NormL2();
  if (length > 0.0) {
    const double scale = 1.0 / length;
    ray[0] *= scale;
    ray[1] *= scale;
    ray[2] *= scale;
  }
  return ray;
}

// Scales the unit ray until its z equals depth. For example, ray (0.6, 0, 0.8) with depth 4 gives
// scale 5 and the point (3, 0, 4), which pose_ then maps to the global frame. A ray with z ≈ 0, or
// a zero result, gives the all-zero point.
HomgPoint3D ProjectionParametersPerspective::UnProjectToPoint(const HomgPoint2D& p, double depth,
                                                              bool IgnoreDistortion) const {
  const Vector3 ray = UnProjectLocal(p, IgnoreDistortion);
  if (Equal(ray[2], 0.0)) return HomgPoint3D(0.0, 0.0, 0.0, 0.0);
  // Depth is measured along the optical axis.
  const double scale = depth / ray[2];
  const Vector3 X(ray[0] * scale, ray[1] * scale, ray[2] * scale);
  if (Equal(X.NormL2(), 0.0)) return HomgPoint3D(0.0, 0.0, 0.0, 0.0);
  return pose_.LocalToGlobal(HomgPoint3D(X[0], X[1], X[2], 1.0));
}

Matrix3x3<double> ProjectionParametersPerspective::UnProjectCovLocal(const HomgPoint2D& p,
                                                                     const Matrix3x3<double>& cov,
                                                                     bool IgnoreDistortion,
                                                                     bool Normalize) {
  // Without distortion and normalisation the ray (K⁻¹·p) is linear in p.
  if (IgnoreDistortion && !Normalize) return Kinv_ * cov * Kinv_.Transpose();
  // Any other combination uses the base's general propagation.
  return ProjectionParametersBase::UnProjectCovLocal(p, cov, IgnoreDistortion, Normalize);
}

// Returns at once when all coefficients and r0_ are zero. With p = (u, v, 1) and K upper
// triangular, q[2] is 1, so q[0] and q[1] are the normalised coordinates that Distort_ expects.
void ProjectionParametersPerspective::Distort(HomgPoint2D& p) const {
  if (!HasDistortion_() && r0_ == 0.0) return;
  Vector3 q = Mul(Kinv_, p[0], p[1], p[2]);
  Distort_(q[0], q[1], q[0], q[1]);
  const Vector3 d = Mul(K_, q[0], q[1], q[2]);
  p = HomgPoint2D(d[0], d[1], d[2]);
}

// Unlike Distort, this first scales the point to w = 1; a point at infinity (|w| < 1e-12) keeps w
// = 0. When the iteration fails, q becomes zero and p becomes (0, 0, 0).
void ProjectionParametersPerspective::Undistort(HomgPoint2D& p) const {
  if (!HasDistortion_() && r0_ == 0.0) return;
  double x = p[0], y = p[1], w = p[2];
  if (-1e-12 < w && w < 1e-12) {
    w = 0.0;
  } else if (w != 1.0) {
    x /= w;
    y /= w;
    w = 1.0;
  }
  Vector3 q = Mul(Kinv_, x, y, w);
  if (!Undistort_(q[0], q[1], q[0], q[1])) q = Vector3(0.0, 0.0, 0.0);
  const Vector3 u = Mul(K_, q[0], q[1], q[2]);
  p = HomgPoint2D(u[0], u[1], u[2]);
}

// The test uses z divided by the distance, which is the cosine of the angle to the optical axis.
// With minZlocal_ = 0.1 the limit is about 84°. Pixel centres lie at integers, so the image spans
// −0.5 to width − 0.5.
bool ProjectionParametersPerspective::DoesPointProjectIntoImageLocal(const Vector3& X,
                                                                     HomgPoint2D& p,
                                                                     bool IgnoreDistortion) const {
  const double length = X.NormL2();
  if (!(length > 0.0 && X[2] / length > minZlocal_)) return false;
  p = ProjectLocal(X, IgnoreDistortion);
  return -0.5 <= p[0] && p[0] <= width_ - 0.5 && -0.5 <= p[1] && p[1] <= height_ - 0.5;
}

// Takes the smallest angle between the ray through (x, y) and the rays through three neighbours
// one pixel away. The neighbours step toward the image interior: x − 1, or x + 1 when x is 0, and
// the same for y. At corner (0, 0) they are (1, 0), (0, 1) and (1, 1). A near-zero ray sets ok =
// false and returns 0.
double ProjectionParametersPerspective::AngularStepAt_(double x, double y, bool& ok) const {
  ok = false;
  Vector3 r0 = UnProjectLocal(HomgPoint2D(x, y, 1.0), false);
  double length = r0.NormL2();
  if (length < 1e-12) return 0.0;
  r0 = r0 * (1.0 / length);
  const double xn = x == 0.0 ? x + 1.0 : x - 1.0;
  const double yn = y == 0.0 ? y + 1.0 : y - 1.0;
  const double neighbours[3][2] = {{xn, y}, {x, yn}, {xn, yn}};
  double step = 0.0;
  for (int i = 0; i < 3; ++i) {
    Vector3 r = UnProjectLocal(HomgPoint2D(neighbours[i][0], neighbours[i][1], 1.0), false);
    length = r.NormL2();
    if (length < 1e-12) return 0.0;
    const double angle = std::acos(r0.ScalarProduct(r) / length);
    step = i == 0 ? angle : std::min(step, angle);
  }
  ok = true;
  return step;
}

// Takes the minimum over the four corner pixels; for a width of 640 they lie at x = 0 and x = 639.
// When any corner fails, it returns -1 and step is not written.
int ProjectionParametersPerspective::GetMinimalAngularSamplingStep(double& step) {
  const double w = width_ - 1.0, h = height_ - 1.0;
  const double corners[4][2] = {{0.0, 0.0}, {0.0, h}, {w, h}, {w, 0.0}};
  double smallest = 0.0;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const double local = AngularStepAt_(corners[i][0], corners[i][1], ok);
    if (!ok) return -1;
    smallest = i == 0 ? local : std::min(smallest, local);
  }
  step = smallest;
  return 0;
}

// The base comparison runs first, and a camera that is not perspective counts as different. Only f
// and the four coefficients are compared, and exactly. Skew, r0 and the distortion type are not
// compared.
bool ProjectionParametersPerspective::DoIntrinsicsDiffer(
    const ProjectionParametersBase* other) const {
  if (ProjectionParametersBase::DoIntrinsicsDiffer(other)) return true;
  const auto* o = dynamic_cast<const ProjectionParametersPerspective*>(other);
  if (o == nullptr) return true;
  return focalLength_ != o->focalLength_ || kc1_ != o->kc1_ || kc2_ != o->kc2_ || kc3_ != o->kc3_ ||
         kc4_ != o->kc4_;
}

// Adds an orientation term to the distance between the centres. a1 and a2 are the third columns of
// the rotations, and 1 − |a1·a2| is scaled by 1 / (1 − cos γ). For 640×480 with fx = fy = 560: γ =
// atan(280 / 560) ≈ 26.6°, so the factor is about 9.5.
double ProjectionParametersPerspective::ViewDifference(
    const ProjectionParametersBase* other) const {
  const auto* o = dynamic_cast<const ProjectionParametersPerspective*>(other);
  if (o == nullptr) {
    KOV_ERR("View difference for different projection models requested !");
    return DBL_MAX;
  }
  const RMatrix R1 = GetR(), R2 = o->GetR();
  Vector3 a1(R1[0][2], R1[1][2], R1[2][2]), a2(R2[0][2], R2[1][2], R2[2][2]);
  a1.Normalize();
  a2.Normalize();
  const Vector3 c2 = o->GetC();
  // Half-angle of the view from the mean half image size and the mean focal length.
  const double gamma = std::atan(((width_ + height_) * 0.25) / ((K_[0][0] + K_[1][1]) * 0.5));
  return (1.0 - std::fabs(a1.ScalarProduct(a2))) * 1.0 / (1.0 - std::cos(gamma)) +
         (GetC() - c2).NormL2();
}

// q is taken before the base call overwrites width_. Going from 1280 to 640 gives q = 2, so f =
// 1000 becomes 500. Only the width enters q.
void ProjectionParametersPerspective::Rescale(unsigned int width, unsigned int height) {
  const double q = static_cast<double>(width_) / width;
  ProjectionParametersBase::Rescale(width, height);
  focalLength_ /= q;
  skew_ /= q;
  UpdateK_();
}

// f and skew are divided by ratio; ratio 2 halves them. K is then rebuilt from the fields.
void ProjectionParametersPerspective::Rescale(double ratio, double offset) {
  ProjectionParametersBase::Rescale(ratio, offset);
  focalLength_ /= ratio;
  skew_ /= ratio;
  UpdateK_();
}

// Undistorts every border pixel, and (0, 0) once more, into normalised coordinates and takes their
// bounding box. Ku maps that box onto undistortedWidth_ × undistortedHeight_. For example, xmin =
// −0.5, xmax = 0.5 and a width of 512 give fx = 512 and Ku[0][2] = 256, so xmin maps to 0. Skew is
// copied unscaled.
KMatrix ProjectionParametersPerspective::GetUndistortedImageK() const {
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  bool first = true;
  const auto visit = [&](double x, double y) {
    HomgPoint2D p(x, y, 1.0);
    Undistort(p);
    Vector3 q = Mul(Kinv_, p[0], p[1], p[2]);
    // A failed undistortion gives the zero point, whose q[2] is 0. The division is then skipped,
    // and that point enters the box at (0, 0).
    if (!(-1e-12 < q[2] && q[2] < 1e-12)) {
      q[0] /= q[2];
      q[1] /= q[2];
    }
    if (first) {
      xmin = xmax = q[0];
      ymin = ymax = q[1];
      first = false;
    }
    xmin = std::min(xmin, q[0]);
    xmax = std::max(xmax, q[0]);
    ymin = std::min(ymin, q[1]);
    ymax = std::max(ymax, q[1]);
  };
  visit(0.0, 0.0);
  for (unsigned int i = 0; i < width_; ++i) {
    visit(i, 0.0);
    visit(i, height_ - 1.0);
  }
  for (unsigned int i = 0; i < height_; ++i) {
    visit(0.0, i);
    visit(width_ - 1.0, i);
  }
  const double fx = undistortedWidth_ / (xmax - xmin);
  const double fy = undistortedHeight_ / (ymax - ymin);
  KMatrix Ku;
  Ku[0][0] = fx;
  Ku[0][1] = skew_;
  Ku[0][2] = -fx * xmin;
  Ku[1][1] = fy;
  Ku[1][2] = -fy * ymin;
  return Ku;
}

// The class name and version identify this model's XML element.
int ProjectionParametersPerspective::XMLGetClassName(std::string& className, double& version) {
  className = "ProjectionParametersPerspective";
  version = 0.1;
  return 0;
}

// The base element is written first. f and skew go on the node itself, and the coefficients go on
// a Distortion child, with r0 only for Brown. For an unknown type, the Type attribute is left out
// and a warning is logged.
int ProjectionParametersPerspective::XMLOut(xmlNodePtr node, XMLIO& io) {
  XMLOutBaseElement_(node, io);

  io.addAttribute(node, "Focallength", focalLength_);
  io.addAttribute(node, "Skew", skew_);

  xmlNodePtr distortion = io.addChildNode(node, "Distortion");
  io.addAttribute(distortion, "k1", kc1_);
  io.addAttribute(distortion, "k2", kc2_);
  io.addAttribute(distortion, "p1", kc3_);
  io.addAttribute(distortion, "p2", kc4_);
  const char* typeName = DistortionTypeName(distortionType_);
  if (typeName == nullptr) {
    KOV_WARN("Unknown distortion type. only default parameters have been saved.");
  } else {
    io.addAttribute(distortion, "Type", std::string(typeName));
    if (distortionType_ == DISTYPE_BROWN) io.addAttribute(distortion, "r0", r0_);
  }
  return 0;
}

// A base result of -2 logs the missing tag. Any nonzero base result returns -1 before a model
// field is read.
int ProjectionParametersPerspective::XMLIn(xmlNodePtr node, XMLIO& io) {
  const int baseResult = XMLInBaseElement_(node, io);
  if (baseResult == -2) {
    KOV_ERR("Error in xml, no tag"
            << "ProjectionParametersBase");
  }
  if (baseResult != 0) return -1;

  // Skew is optional, and a missing attribute keeps the current value. A missing Distortion child
  // keeps the coefficients and the type. A missing Type means DISTYPE_DEF, and an unrecognised
  // Type string leaves the type unchanged.
  focalLength_ = io.getAttributeValueDouble(node, "Focallength");
  if (io.getAttributeByName(node, "Skew") != nullptr)
    skew_ = io.getAttributeValueDouble(node, "Skew");

  xmlNodePtr distortion = io.getChild(node, "Distortion");
  if (distortion != nullptr) {
    kc1_ = io.getAttributeValueDouble(distortion, "k1");
    kc2_ = io.getAttributeValueDouble(distortion, "k2");
    kc3_ = io.getAttributeValueDouble(distortion, "p1");
    kc4_ = io.getAttributeValueDouble(distortion, "p2");
    if (io.getAttributeByName(distortion, "Type") != nullptr) {
      const std::string type = io.getAttributeValueString(distortion, "Type");
      if (type == "DISTYPE_BROWN") {
        distortionType_ = DISTYPE_BROWN;
        r0_ = io.getAttributeValueDouble(distortion, "r0");
      } else if (type == "DISTYPE_DEF") {
        distortionType_ = DISTYPE_DEF;
      } else if (type == "DISTYPE_RADIAL") {
        distortionType_ = DISTYPE_RADIAL;
      }
    } else {
      distortionType_ = DISTYPE_DEF;
    }
  }
  // Rebuilds K_ and Kinv_ from f, skew and the aspect ratio and principal point held in the base
  // part.
  UpdateK_();
  return 0;
}

}  // namespace TARV

/*
 * Holds the parts of a camera projection shared by its lens models, namely the image size,
 * principal point, aspect ratio and a pose with separate validity flags for rotation and centre,
 * and builds generic operations on the lens-specific ProjectLocal, UnProjectLocal and
 * DoesPointProjectIntoImageLocal. World points reach the lens model through the pose and
 * WorldToLocal_; image points go back through UnProjectLocal, which the border walk, the viewing
 * range, the Jacobian and the covariance transform all call. The pose setters mark the pose valid,
 * and most getters warn while either part is unset. XMLOut and XMLIn store and restore the same
 * fields, with the rotation as a four-number quaternion.
 */
#include "Geometry/ProjectionParametersBase.h"

#include <cfloat>
#include <cmath>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/XMLIO.h"
#include "Base/Geometry/RMatrixBase.h"
#include "Geometry/NumberListText.h"

namespace TARV {

// Starts with neither rotation nor centre valid, an empty image, the principal point at the origin
// and square pixels.
ProjectionParametersBase::ProjectionParametersBase()
    : rotationValid_(false),
      centerValid_(false),
      width_(0),
      height_(0),
      principalX_(0.0),
      principalY_(0.0),
      aspectRatio_(1.0),
      ignoreDistortion_(false),
      normalize_(false) {
  Alpha_ = 1.0;
}

// Delegates to the default constructor first, so members that operator= does not copy, such as the
// two flags Transform_ reads, keep their defaults.
ProjectionParametersBase::ProjectionParametersBase(const ProjectionParametersBase& other)
    : ProjectionParametersBase() {
  ProjectionParametersBase::operator=(other);
}

ProjectionParametersBase::~ProjectionParametersBase() = default;

ProjectionParametersBase& ProjectionParametersBase::operator=(
    const ProjectionParametersBase& other) {
  if (this == &other) return *this;
  pose_ = other.pose_;
  width_ = other.width_;
  height_ = other.height_;
  principalX_ = other.principalX_;
  principalY_ = other.principalY_;
  aspectRatio_ = other.aspectRatio_;
  rotationValid_ = other.rotationValid_;
  centerValid_ = other.centerValid_;
  identifier_ = other.identifier_;
  return *this;
}

// Maps a homogeneous image point to a camera ray for the covariance transform: unit length when
// normalize_ is set, otherwise scaled to z = 1, so ray (2, 4, 2) gives (1, 2, 1); a ray with z
// within 1e-12 of zero keeps x and y with z = 0, a direction parallel to the image plane.
int ProjectionParametersBase::Transform_(const Vector<double>& src, Vector<double>& dst) {
  dst.newsize(3);
  const Vector3 ray = UnProjectLocal(HomgPoint2D(src[0], src[1], src[2]), ignoreDistortion_);
  const double length = ray.NormL2();
  // A ray shorter than 1e-10 counts as a failed unprojection: the output is zeroed and −1
  // returned.
  if (length < 1e-10) {
    dst[0] = dst[1] = dst[2] = 0.0;
    return -1;
  }
  if (normalize_) {
    dst[0] = ray[0] / length;
    dst[1] = ray[1] / length;
    dst[2] = ray[2] / length;
  } else if (-1e-12 < ray[2] && ray[2] < 1e-12) {
    dst[0] = ray[0];
    dst[1] = ray[1];
    dst[2] = 0.0;
  } else {
    dst[0] = ray[0] / ray[2];
    dst[1] = ray[1] / ray[2];
    dst[2] = 1.0;
  }
  return 0;
}

// Start of the border walk that GetNextBorderPixel continues from the pixel it is given.
void ProjectionParametersBase::GetFirstBorderPixel(double& x, double& y) const {
  x = 0.0;
  y = 0.0;
}

// Steps to the next border pixel, clockwise in image coordinates: right along the top row, down
// the right column, left along the bottom row and up the left column, returning false when it
// would reach (0, 0) again. A 3×3 image gives (0,0) (1,0) (2,0) (2,1) (2,2) (1,2) (0,2) (0,1). The
// previous pixel is the only state, so a walk must begin at GetFirstBorderPixel.
bool ProjectionParametersBase::GetNextBorderPixel(double& x, double& y) const {
  // The steps below never end for an image one pixel wide or high.
  if (width_ < 2 || height_ < 2) return false;
  // Only the start corner gets here, because the climb up the left column stops at y = 1.
  if (x == 0.0 && y == 0.0) {
    x = 1.0;
    return true;
  }
  // Left column: climbs and ends the walk as y reaches 0, so the start corner is not visited
  // twice.
  if (x == 0.0) {
    y -= 1.0;
    return y > 0.0;
  }
  // y tells the rows apart: the top row (y = 0) moves right, the bottom row moves left.
  if (x < width_ - 1.0) {
    if (y != 0.0)
      x -= 1.0;
    else
      x += 1.0;
    return true;
  }
  // Right column: moves down to the bottom-right corner, then steps left onto the bottom row.
  if (y < height_ - 1.0)
    y += 1.0;
  else
    x -= 1.0;
  return true;
}

// Finds the azimuth range phi and polar range theta, in sphericalFrame, that the image covers by
// unprojecting each border pixel and keeping the extremes; centerPhi is the azimuth of the central
// pixel. The camera centre must lie within 1e-12 of the frame's origin, otherwise −1. Since only
// the border is sampled, a pole seen inside the image is added afterwards.
int ProjectionParametersBase::GetSphericalViewingRange(const CoordinateTransform3D& sphericalFrame,
                                                       double& minPhi, double& maxPhi,
                                                       double& centerPhi, double& minTheta,
                                                       double& maxTheta) {
  // T carries camera coordinates into the spherical frame.
  CoordinateTransform3D T;
  T.SetRelativeTransform(sphericalFrame, pose_);
  const double distance = T.GetC().NormL2();
  if (distance > 1e-12) {
    KOV_ERR("Spherical frame position and camera position are different!\n" << distance);
    return -1;
  }

  double phiMin = 3.141592653589793, phiMax = -3.1;
  double thetaMin = 3.141592653589793, thetaMax = 0.0;
  double radius = 0.0, phi = 0.0, theta = 0.0;
  double x = 0.0, y = 0.0;
  GetFirstBorderPixel(x, y);
  do {
    const Vector3 ray = UnProjectLocal(HomgPoint2D(x, y, 1.0), false);
    T.GlobalToLocalSpherical(HomgPoint3D(ray[0], ray[1], ray[2], 1.0), radius, phi, theta);
    if (phi < phiMin) phiMin = phi;
    if (phi > phiMax) phiMax = phi;
    if (theta < thetaMin) thetaMin = theta;
    if (theta > thetaMax) thetaMax = theta;
  } while (GetNextBorderPixel(x, y));

  // Integer division picks the pixel at or above-left of the true centre: 720×576 gives (359,
  // 287), not (359.5, 287.5).
  const Vector3 centerRay = UnProjectLocal(HomgPoint2D(static_cast<double>((width_ - 1) / 2),
                                                       static_cast<double>((height_ - 1) / 2), 1.0),
                                           false);
  T.GlobalToLocalSpherical(HomgPoint3D(centerRay[0], centerRay[1], centerRay[2], 1.0), radius,
                           centerPhi, theta);

  // The poles of the frame are seen when their directions project into the image.
  HomgPoint3D pole;
  HomgPoint2D p;
  // theta 0 is the frame's pole; if its direction projects into the image the range must reach 0,
  // though no border pixel sees it.
  T.LocalSphericalToGlobal(0.0, 0.0, pole);
  if (DoesPointProjectIntoImageLocal(pole.GetEuclidean(), p, false)) thetaMin = 0.0;
  // Likewise the opposite pole at theta π extends the upper end.
  T.LocalSphericalToGlobal(0.0, 3.141592653589793, pole);
  if (DoesPointProjectIntoImageLocal(pole.GetEuclidean(), p, false)) thetaMax = 3.141592653589793;

  minPhi = phiMin;
  maxPhi = phiMax;
  minTheta = thetaMin;
  maxTheta = thetaMax;
  return 0;
}

// The base version only reports an error and returns −1.
int ProjectionParametersBase::GetMinimalAngularSamplingStep(double& /*step*/) {
  KOV_ERR("To be implemented in specialized child class!");
  return -1;
}

// Compares the validity flags first and then only the valid parts, exactly and without tolerance,
// so two poses that both lack rotation and centre count as equal whatever pose_ holds. other is
// dereferenced and must not be null.
bool ProjectionParametersBase::DoExtrinsicsDiffer(const ProjectionParametersBase* other) const {
  if (centerValid_ != other->centerValid_ || rotationValid_ != other->rotationValid_) return true;
  if (rotationValid_ && !(GetR() == other->GetR())) return true;
  if (centerValid_) {
    const Vector3 a = GetC(), b = other->GetC();
    if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) return true;
  }
  return false;
}

// Exact comparison of the five shared intrinsics only; nothing held by a derived class is compared
// here.
bool ProjectionParametersBase::DoIntrinsicsDiffer(const ProjectionParametersBase* other) const {
  return principalX_ != other->principalX_ || principalY_ != other->principalY_ ||
         width_ != other->width_ || height_ != other->height_ ||
         aspectRatio_ != other->aspectRatio_;
}

bool ProjectionParametersBase::DoesPointProjectIntoImageLocal(const Vector3& /*X*/,
                                                              HomgPoint2D& /*p*/,
                                                              bool /*IgnoreDistortion*/) const {
  KOV_ERR("to be implemented in specialized child class!");
  return false;
}

// Sets the two members that Transform_ reads, then hands the point and its covariance to
// Transform; the result stays all zero unless the returned covariance is 3×3.
Matrix3x3<double> ProjectionParametersBase::UnProjectCovLocal(const HomgPoint2D& p,
                                                              const Matrix3x3<double>& cov,
                                                              bool IgnoreDistortion,
                                                              bool Normalize) {
  ignoreDistortion_ = IgnoreDistortion;
  normalize_ = Normalize;
  Vector<double> mean(3), meanOut(3);
  mean[0] = p[0];
  mean[1] = p[1];
  mean[2] = p[2];
  Matrix<double> covOut(3, 3);
  Transform(mean, Matrix<double>(cov), meanOut, covOut);
  Matrix3x3<double> result(MatrixZero);
  if (covOut.num_rows() == 3 && covOut.num_cols() == 3)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) result[i][j] = covOut[i][j];
  return result;
}

// The point is the unprojected ray times depth, so depth counts in lengths of that ray.
Vector3 ProjectionParametersBase::UnProjectToPointLocal(const HomgPoint2D& p, double depth,
                                                        bool IgnoreDistortion) const {
  return UnProjectLocal(p, IgnoreDistortion) * depth;
}

// Estimates how one pixel of step in x and in y moves the ray, from rays half a pixel either side
// so each difference spans one pixel. With homogenize the rays are compared on the plane z = 1;
// otherwise they are turned so the centre ray lies on the optical axis. Column 0 of J is the x
// derivative, column 1 the y derivative. A ray shorter than 0.5 is read as a failed unprojection
// and gives −1.
int ProjectionParametersBase::GetUnProjectionJacobian(const HomgPoint2D& p, Matrix2x2<double>& J,
                                                      bool homogenize) const {
  const double x = p[0], y = p[1];
  // Neighbours half a pixel left, right, up and down.
  Vector3 a[4] = {UnProjectToPointLocal(HomgPoint2D(x - 0.5, y, 1.0), 1.0, false),
                  UnProjectToPointLocal(HomgPoint2D(x + 0.5, y, 1.0), 1.0, false),
                  UnProjectToPointLocal(HomgPoint2D(x, y - 0.5, 1.0), 1.0, false),
                  UnProjectToPointLocal(HomgPoint2D(x, y + 0.5, 1.0), 1.0, false)};
  for (const Vector3& v : a)
    if (v.NormL2() < 0.5) return -1;

  if (homogenize) {
    // Dividing by z puts each ray on the plane z = 1.
    for (Vector3& v : a) v /= v[2];
  } else {
    const Vector3 c = UnProjectToPointLocal(HomgPoint2D(x, y, 1.0), 1.0, false);
    if (c.NormL2() < 0.5) return -1;
    Vector3 n;
    // The rotation axis is perpendicular to both the centre ray and the optical axis; acos(c[2])
    // is their angle when c has unit length.
    c.CrossProduct(Vector3(0.0, 0.0, 1.0), n);
    // A centre ray already along the axis gives a zero axis and needs no turn.
    if (n.NormL2() > 1e-7) {
      n.Normalize();
      // Turns the ray of p onto the optical axis, so that x and y span its tangent plane.
      RMatrixBase R;
      R.SetFromAxisAngle(n[0], n[1], n[2], std::acos(c[2]));
      for (Vector3& v : a) v = R * v;
    }
  }
  J[0][0] = a[1][0] - a[0][0];
  J[1][0] = a[1][1] - a[0][1];
  J[0][1] = a[3][0] - a[2][0];
  J[1][1] = a[3][1] - a[2][1];
  return 0;
}

// Shared by the pose getters: it warns but lets them return whatever pose_ holds.
void ProjectionParametersBase::WarnIfPoseInvalid_() const {
  if (!rotationValid_ || !centerValid_) KOV_WARN("Projection is not valid");
}

Vector3 ProjectionParametersBase::GetC() const {
  WarnIfPoseInvalid_();
  return pose_.GetC();
}

Quaternion ProjectionParametersBase::GetQ() const {
  WarnIfPoseInvalid_();
  return pose_.GetQ();
}

// Seven numbers: the centre in 0 to 2, the quaternion in 3 to 6.
Vector<double> ProjectionParametersBase::GetCQ() const {
  WarnIfPoseInvalid_();
  const Vector3 c = pose_.GetC();
  const Quaternion q = pose_.GetQ();
  Vector<double> cq(7);
  for (int i = 0; i < 3; ++i) cq[i] = c[i];
  for (int i = 0; i < 4; ++i) cq[3 + i] = q[i];
  return cq;
}

RMatrix ProjectionParametersBase::GetR() const {
  if (!rotationValid_) KOV_WARN("Projection is invalid!");
  RMatrix R;
  R.SetFromQuaternion(GetQ());
  return R;
}

Matrix<double> ProjectionParametersBase::GetCov() const {
  return pose_.GetCovariance();
}

Pose& ProjectionParametersBase::GetPose() {
  WarnIfPoseInvalid_();
  return pose_;
}

const Pose& ProjectionParametersBase::GetPose() const {
  WarnIfPoseInvalid_();
  return pose_;
}

Matrix3x4<double> ProjectionParametersBase::GetGlobalToLocalMatrix() const {
  WarnIfPoseInvalid_();
  return pose_.GetGlobalToLocalMatrix();
}

void ProjectionParametersBase::SetAspectRatio(double aspectRatio) {
  aspectRatio_ = aspectRatio;
}

void ProjectionParametersBase::SetPrincipalPoint(double x, double y) {
  principalX_ = x;
  principalY_ = y;
}

void ProjectionParametersBase::SetImageSize(unsigned int width, unsigned int height) {
  width_ = width;
  height_ = height;
}

// Scales the principal point by the ratio of new to old size: 720 to 360 wide turns x = 359.5 into
// 179.75.
void ProjectionParametersBase::Rescale(unsigned int width, unsigned int height) {
  principalX_ /= static_cast<double>(width_) / width;
  principalY_ /= static_cast<double>(height_) / height;
  width_ = width;
  height_ = height;
}

// Divides the size by ratio, rounding to nearest, and maps the principal point by (p − offset) /
// ratio: ratio 2 and offset 0.5 turn width 720 into 360 and x = 359.5 into 179.5.
void ProjectionParametersBase::Rescale(double ratio, double offset) {
  width_ = static_cast<unsigned int>(std::floor(width_ / ratio + 0.5));
  height_ = static_cast<unsigned int>(std::floor(height_ / ratio + 0.5));
  principalX_ = (principalX_ - offset) / ratio;
  principalY_ = (principalY_ - offset) / ratio;
}

void ProjectionParametersBase::SetQ(const Quaternion& q) {
  pose_.SetQ(q);
  rotationValid_ = true;
}

void ProjectionParametersBase::SetC(const Vector3& c) {
  pose_.SetC(c);
  centerValid_ = true;
}

void ProjectionParametersBase::SetQC(const Quaternion& q, const Vector3& c) {
  pose_.SetQC(q, c);
  rotationValid_ = true;
  centerValid_ = true;
}

void ProjectionParametersBase::SetPose(Pose pose) {
  pose_ = pose;
  rotationValid_ = true;
  centerValid_ = true;
}

// The pose takes its rotation as a quaternion, so R is converted first; the centre is left alone.
void ProjectionParametersBase::SetR(const RMatrix& R) {
  Quaternion q;
  R.GetQuaternion(q);
  pose_.SetQ(q);
  rotationValid_ = true;
}

int ProjectionParametersBase::SetCov(const Matrix<double>& cov) {
  return pose_.SetCovariance(cov);
}

// Marks both parts valid without touching pose_, for a pose filled in through GetPose.
void ProjectionParametersBase::ValidatePose() {
  rotationValid_ = true;
  centerValid_ = true;
}

// Calls the full overload with a half angle of 1.4 radians and discards the size it returns.
KMatrix ProjectionParametersBase::GetIdealK(int mode, double& /*halfAngle*/) {
  double size = 0.0, halfAngle = 1.4;
  return GetIdealK(size, mode, halfAngle);
}

// Builds a square pinhole K whose 2h-wide image spans the rays up to halfAngle from the axis:
// focal h / tan(halfAngle), principal point (h, h). P(β) is the image x of a ray at angle β in the
// x-z plane. Modes 1 and 2 take h from the image step P(α) − P(α − δ) over the last degree,
// multiplied by tan α and divided by tan δ or by tan α − tan(α − δ); any other mode uses P(α)
// minus the principal point. Example: h = 500 at 1.4 radians gives focal 500 / 5.798 ≈ 86.2.
KMatrix ProjectionParametersBase::GetIdealK(double& size, int mode, double& halfAngle) {
  const double delta = 0.017453292519943295;  // one degree
  const double alpha = halfAngle;
  const auto P = [this](double beta) {
    return ProjectLocal(Vector3(std::sin(beta), 0.0, std::cos(beta)), false)[0];
  };
  double h;
  if (mode == 1)
    h = std::tan(alpha) * (P(alpha) - P(alpha - delta)) / std::tan(delta);
  else if (mode == 2)
    h = std::tan(alpha) * (P(alpha) - P(alpha - delta)) /
        (std::tan(alpha) - std::tan(alpha - delta));
  else
    h = P(alpha) - principalX_;
  KMatrix K;
  K[0][0] = K[1][1] = h / std::tan(alpha);
  K[0][2] = K[1][2] = h;
  size = 2.0 * h;
  return K;
}

// The base version reports an error and answers with the largest double.
double ProjectionParametersBase::ViewDifference(const ProjectionParametersBase* /*other*/) const {
  KOV_ERR("ViewDifference not implemented in derived class");
  return DBL_MAX;
}

Vector3 ProjectionParametersBase::WorldToLocal_(const HomgPoint3D& X) const {
  // The first three rows of the pose's world-to-camera matrix, read in place.
  const Pose& G = pose_;
  return Vector3(G[0][0] * X[0] + G[0][1] * X[1] + G[0][2] * X[2] + G[0][3] * X[3],
                 G[1][0] * X[0] + G[1][1] * X[1] + G[1][2] * X[2] + G[1][3] * X[3],
                 G[2][0] * X[0] + G[2][1] * X[1] + G[2][2] * X[2] + G[2][3] * X[3]);
}

// Moves the world point into camera coordinates and leaves the lens mapping to ProjectLocal.
HomgPoint2D ProjectionParametersBase::Project(const HomgPoint3D& X, bool IgnoreDistortion) const {
  WarnIfPoseInvalid_();
  return ProjectLocal(WorldToLocal_(X), IgnoreDistortion);
}

// Goes through GetPose, so an invalid pose warns here as well.
bool ProjectionParametersBase::DoesPointProjectIntoImage(const HomgPoint3D& X, HomgPoint2D& p,
                                                         bool IgnoreDistortion) const {
  const HomgPoint3D local = GetPose().GlobalToLocal(X);
  return DoesPointProjectIntoImageLocal(local.GetEuclidean(), p, IgnoreDistortion);
}

PoseParametrization ProjectionParametersBase::GetPoseParametrization() const {
  WarnIfPoseInvalid_();
  return pose_.GetPoseParametrization();
}

// Name and version become the base element's tag and its Version attribute.
int ProjectionParametersBase::XMLGetClassName(std::string& className, double& version) {
  className = "ProjectionParametersBase";
  version = 0.2;
  return 0;
}

// Nests the base fields in a child named after this class; the qualified call writes this class's
// fields even where XMLOut is overridden.
void ProjectionParametersBase::XMLOutBaseElement_(xmlNodePtr node, XMLIO& io) {
  std::string baseName;
  double baseVersion = 0.0;
  ProjectionParametersBase::XMLGetClassName(baseName, baseVersion);
  xmlNodePtr base = io.addChildNode(node, baseName);
  io.addAttribute(base, "Version", baseVersion);
  ProjectionParametersBase::XMLOut(base, io);
}

// −2 when the base element is absent, −1 when it is present but fails to read.
int ProjectionParametersBase::XMLInBaseElement_(xmlNodePtr node, XMLIO& io) {
  xmlNodePtr base = io.getChild(node, "ProjectionParametersBase");
  if (base == nullptr) return -2;
  return ProjectionParametersBase::XMLIn(base, io) == 0 ? 0 : -1;
}

// Rotation and centre are written only when valid, so XMLIn restores the flags from whether the
// elements are there.
int ProjectionParametersBase::XMLOut(xmlNodePtr node, XMLIO& io) {
  io.addAttribute(io.addChildNode(node, "Identifier"), "val", identifier_);
  xmlNodePtr child = io.addChildNode(node, "ImageSize");
  io.addAttribute(child, "width", static_cast<int>(width_));
  io.addAttribute(child, "height", static_cast<int>(height_));
  child = io.addChildNode(node, "PrincipalPoint");
  io.addAttribute(child, "x", principalX_);
  io.addAttribute(child, "y", principalY_);
  io.addAttribute(io.addChildNode(node, "AspectRatio"), "val", aspectRatio_);
  if (rotationValid_) {
    const Quaternion q = GetQ();
    const double values[4] = {q[0], q[1], q[2], q[3]};
    io.addContent(io.addChildNode(node, "Rotation"), NumberListToText(values, 4));
  }
  if (centerValid_) {
    const Vector3 c = GetC();
    child = io.addChildNode(node, "Center");
    io.addAttribute(child, "x", c[0]);
    io.addAttribute(child, "y", c[1]);
    io.addAttribute(child, "z", c[2]);
  }
  return 0;
}

int ProjectionParametersBase::XMLIn(xmlNodePtr node, XMLIO& io) {
  // Absent elements leave the current identifier, size and principal point unchanged.
  readProblem_.clear();
  xmlNodePtr child = io.getChild(node, "Identifier");
  if (child != nullptr) identifier_ = io.getAttributeValueString(child, "val");

  child = io.getChild(node, "ImageSize");
  if (child != nullptr) {
    // A negative size in a file would wrap to billions of pixels.
    const int width = io.getAttributeValueInt(child, "width");
    const int height = io.getAttributeValueInt(child, "height");
    width_ = width > 0 ? static_cast<unsigned int>(width) : 0u;
    height_ = height > 0 ? static_cast<unsigned int>(height) : 0u;
  }

  child = io.getChild(node, "PrincipalPoint");
  if (child != nullptr) {
    principalX_ = io.getAttributeValueDouble(child, "x");
    principalY_ = io.getAttributeValueDouble(child, "y");
  }

  // CellSize gives the ratio x / y; an AspectRatio element, read after it, wins when both exist.
  child = io.getChild(node, "CellSize");
  if (child != nullptr)
    aspectRatio_ = io.getAttributeValueDouble(child, "x") / io.getAttributeValueDouble(child, "y");
  child = io.getChild(node, "AspectRatio");
  if (child != nullptr) aspectRatio_ = io.getAttributeValueDouble(child, "val");

  // Without a stored rotation the centre keeps the pose's present rotation.
  Quaternion q = pose_.GetQ();
  child = io.getChild(node, "Rotation");
  if (child != nullptr) {
    double values[4];
    // Fewer than four numbers fail the whole read, after the fields above have already been
    // overwritten.
    if (NumberListFromText(io.getNodeContentString(child), values, 4) < 4) {
      readProblem_ = "its rotation is incomplete";
      KOV_ERR("error in xml structure, rotation matrix incomplete.");
      return -1;
    }
    // A quaternion that is no rotation would scale every point it turns; rounding in a file
    // leaves the length within far less than this of one.
    const double length = std::sqrt(values[0] * values[0] + values[1] * values[1] +
                                    values[2] * values[2] + values[3] * values[3]);
    // The negated test also rejects NaN. Example: (0.7, 0, 0, 0.7) has length 0.98995, off by
    // about 0.01, and is rejected.
    if (!(std::fabs(length - 1.0) <= 1e-3)) {
      std::ostringstream text;
      text << "its rotation (" << values[0] << " " << values[1] << " " << values[2] << " "
           << values[3] << ") is no rotation: a quaternion of length " << length
           << " where one of length 1 belongs";
      readProblem_ = text.str();
      KOV_ERR(readProblem_);
      return -1;
    }
    q = Quaternion(values[0], values[1], values[2], values[3]);
    pose_.SetQ(q);
    rotationValid_ = true;
  } else {
    // pose_ keeps its earlier rotation but is marked as having none.
    rotationValid_ = false;
  }

  child = io.getChild(node, "Center");
  if (child != nullptr) {
    // SetQC gets q as well, so the centre is stored together with the new or the kept rotation.
    pose_.SetQC(
        q, Vector3(io.getAttributeValueDouble(child, "x"), io.getAttributeValueDouble(child, "y"),
                   io.getAttributeValueDouble(child, "z")));
    centerValid_ = true;
  } else {
    centerValid_ = false;
  }
  return 0;
}

}  // namespace TARV

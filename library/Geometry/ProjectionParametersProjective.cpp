/*
 * Implements a camera given only by a 3x4 projection matrix P, kept in the pose as its
 * global-to-local matrix. Projection multiplies P by (X, 1). Plain unprojection goes back through
 * the pose's local-to-global matrix. Depth and distance unprojection use a Backprojection built
 * from P's left 3x3 block M and its last column. The XML pair reads and writes P's twelve entries
 * as "MatrixRows". Operations a bare P cannot support either report and return a neutral value or
 * report and stop.
 */
#include "Geometry/ProjectionParametersProjective.h"

#include <cfloat>
#include <cmath>
#include <locale>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/NumericHelpers.h"
#include "Base/Common/XMLIO.h"
#include "Geometry/NumberListText.h"

namespace TARV {

namespace {

// M·(v, 1) for the 4x4 matrix M, divided by its w unless that is within 1e-12 of 0.
Vector3 MultiplyAndDivide(const Matrix<double>& M, double x, double y, double z) {
  // Each r[i] is row i of M applied to (x, y, z, 1), so the translation column counts once.
  double r[4];
  for (int i = 0; i < 4; ++i) r[i] = M[i][0] * x + M[i][1] * y + M[i][2] * z + M[i][3];
  // A w near 0 is a point at infinity, so its coordinates are returned unscaled instead of being
  // divided.
  if (r[3] > -1e-12 && r[3] < 1e-12) return Vector3(r[0], r[1], r[2]);
  return Vector3(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
}

// What unprojection needs of P = [M | p4]: the camera centre C = −M⁻¹·p4, and M⁻¹ times the sign
// of det M, so that C + λ·Minv·p lies in front of the camera for λ·p.w > 0 whatever the scale and
// sign of P; the point's depth along the principal axis is then λ·p.w / axis, with axis the
// length of M's third row. false when M is singular: the centre lies at infinity.
struct Backprojection {
  Vector3 centre;
  Matrix3x3<double> Minv;
  double axis;
};

bool BackprojectionOf(const Pose& pose, Backprojection& b) {
  Matrix3x3<double> M;
  double size = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      M[i][j] = pose[i][j];
      // size is M's squared Frobenius norm. Because det scales with the cube of the entries, the
      // singularity test does not change when P is scaled. For M = 2I, size = 12 and the threshold
      // is about 4.2e-11, against det = 8. The negated comparison also rejects a NaN det.
      size += M[i][j] * M[i][j];
    }
  const double det = M.GetDeterminant();
  if (!(std::fabs(det) > 1e-12 * size * std::sqrt(size)) || M.GetInverse(b.Minv) != 0) return false;
  b.Minv *= det > 0 ? 1.0 : -1.0;
  // Minv already carries the sign of det, so multiplying by the opposite sign gives −M⁻¹·p4 in
  // both cases.
  b.centre = b.Minv * Vector3(pose[0][3], pose[1][3], pose[2][3]) * (det > 0 ? -1.0 : 1.0);
  // Depth along the principal axis is λ·p.w·axis. For P = [I | 0], axis = 1, so depth equals
  // λ·p.w.
  b.axis = std::sqrt(M[2][0] * M[2][0] + M[2][1] * M[2][1] + M[2][2] * M[2][2]);
  return true;
}

bool SameP(const Pose& a, const Pose& b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(a[i][j] == b[i][j])) return false;
  return true;
}

}  // namespace

ProjectionParametersProjective::ProjectionParametersProjective() = default;

ProjectionParametersProjective::ProjectionParametersProjective(
    const ProjectionParametersProjective& other)
    : ProjectionParametersBase(other) {}

ProjectionParametersProjective::~ProjectionParametersProjective() = default;

ProjectionParametersProjective& ProjectionParametersProjective::operator=(
    const ProjectionParametersProjective& other) {
  ProjectionParametersBase::operator=(other);
  return *this;
}

ProjectionParametersBase* ProjectionParametersProjective::Clone() const {
  return new ProjectionParametersProjective(*this);
}

bool ProjectionParametersProjective::DoExtrinsicsDiffer(
    const ProjectionParametersBase* other) const {
  // The report is issued on every call, before any comparison.
  KOV_ERR("cannot compare extriniscs for this parameter type");
  const auto* o = dynamic_cast<const ProjectionParametersProjective*>(other);
  return o == nullptr || !SameP(pose_, o->pose_);
}

bool ProjectionParametersProjective::DoIntrinsicsDiffer(
    const ProjectionParametersBase* other) const {
  KOV_ERR("cannot compare intrinsics for this parameter type");
  const auto* o = dynamic_cast<const ProjectionParametersProjective*>(other);
  // The base comparison runs only when P already matches.
  return o == nullptr || !SameP(pose_, o->pose_) || ProjectionParametersBase::DoIntrinsicsDiffer(o);
}

int ProjectionParametersProjective::ProjectLocal(const Vector3& /*X*/, HomgPoint2D& /*p*/,
                                                 bool /*IgnoreDistortion*/) const {
  KOV_ERR("unfinished\n");
  KOV_ABORT;
}

HomgPoint2D ProjectionParametersProjective::ProjectLocal(const Vector3& X,
                                                         bool /*IgnoreDistortion*/) const {
  // The result is not normalised. For P = [I | 0] and X = (2, 4, 2), the pixel is (2, 4, 2).
  const Vector3 p = MultiplyAndDivide(pose_, X[0], X[1], X[2]);
  return HomgPoint2D(p[0], p[1], p[2]);
}

Vector3 ProjectionParametersProjective::WorldToLocal_(const HomgPoint3D& X) const {
  const double w = X[3];
  // Applies the same near-zero rule as MultiplyAndDivide. The pose is not applied here, because
  // ProjectLocal applies P itself.
  if (w > -1e-12 && w < 1e-12) return Vector3(X[0], X[1], X[2]);
  return Vector3(X[0] / w, X[1] / w, X[2] / w);
}

Vector3 ProjectionParametersProjective::UnProjectLocal(const HomgPoint2D& p,
                                                       bool /*IgnoreDistortion*/) const {
  // Returns some point on the ray, not a unit direction.
  return MultiplyAndDivide(pose_.GetLocalToGlobalMatrix(), p[0], p[1], p[2]);
}

HomgPoint3D ProjectionParametersProjective::UnProjectToPoint(const HomgPoint2D& p, double depth,
                                                             bool /*IgnoreDistortion*/) const {
  Backprojection b;
  // With w = 0 no λ reaches the requested depth. The all-zero point marks that failure, as it does
  // for a singular M.
  if (!BackprojectionOf(pose_, b) || Equal(p[2], 0.0, DBL_EPSILON))
    return HomgPoint3D(0.0, 0.0, 0.0, 0.0);
  // λ = depth·axis / w. For P = [I | 0], p = (3, −1, 2) and depth 4, λ = 2 and X = (6, −2, 4).
  const Vector3 X = b.centre + b.Minv * Vector3(p[0], p[1], p[2]) * (depth * b.axis / p[2]);
  return HomgPoint3D(X[0], X[1], X[2], 1.0);
}

Vector3 ProjectionParametersProjective::UnProjectToPointLocal(const HomgPoint2D& p, double depth,
                                                              bool IgnoreDistortion) const {
  Backprojection b;
  // With the centre at infinity there is no point to measure from, so the base class handles the
  // request.
  if (!BackprojectionOf(pose_, b))
    return ProjectionParametersBase::UnProjectToPointLocal(p, depth, IgnoreDistortion);
  Vector3 ray = b.Minv * Vector3(p[0], p[1], p[2]);
  const double length = ray.NormL2();
  if (length == 0.0)
    return ProjectionParametersBase::UnProjectToPointLocal(p, depth, IgnoreDistortion);
  // Normalising the ray makes depth a distance from the centre. Because Minv carries the sign of
  // det, a positive w points to the front.
  return b.centre + ray * (depth / length);
}

Matrix3x3<double> ProjectionParametersProjective::UnProjectCovLocal(
    const HomgPoint2D& /*p*/, const Matrix3x3<double>& /*cov*/, bool /*IgnoreDistortion*/,
    bool /*Normalize*/) const {
  KOV_ERR("covariance propagation for projective space not implemented");
  // Returns a zero matrix after the report, so callers get a defined value.
  return Matrix3x3<double>(MatrixZero);
}

void ProjectionParametersProjective::Distort(HomgPoint2D& /*p*/) const {
  KOV_ERR("unfinished");
  KOV_ABORT;
}

void ProjectionParametersProjective::Undistort(HomgPoint2D& /*p*/) const {
  KOV_ERR("unfinished");
  KOV_ABORT;
}

void ProjectionParametersProjective::Rescale(unsigned int /*width*/, unsigned int /*height*/) {
  KOV_ERR("unimplemented");
  KOV_ABORT;
}

void ProjectionParametersProjective::Rescale(double /*ratio*/, double /*offset*/) {
  KOV_ERR("unimplemented");
  KOV_ABORT;
}

Vector3 ProjectionParametersProjective::GetC() const {
  // P already contains the pose, so the local frame is the world frame.
  return Vector3(0.0, 0.0, 0.0);
}

RMatrix ProjectionParametersProjective::GetR() const {
  return RMatrix();
}

void ProjectionParametersProjective::SetC(const Vector3& /*c*/) {
  // Only reports; the pose and P stay unchanged.
  KOV_ERR("dont call this for projective !");
}

void ProjectionParametersProjective::SetR(const RMatrix& /*R*/) {
  KOV_ERR("dont call this for projective !");
}

PMatrix ProjectionParametersProjective::GetP() const {
  return PMatrix(pose_.GetGlobalToLocalMatrix());
}

int ProjectionParametersProjective::XMLGetClassName(std::string& className, double& version) {
  className = "ProjectionParametersProjective";
  version = 1.0;
  return 0;
}

int ProjectionParametersProjective::XMLOut(xmlNodePtr node, XMLIO& io) {
  std::ostringstream rows;
  // The classic locale keeps '.' as the decimal point. The default precision writes six
  // significant digits.
  rows.imbue(std::locale::classic());
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) rows << pose_[i][j] << " ";
  io.addContent(io.addChildNode(node, "MatrixRows"), rows.str());
  return 0;
}

int ProjectionParametersProjective::XMLIn(xmlNodePtr node, XMLIO& io) {
  xmlNodePtr rows = io.getChild(node, "MatrixRows");
  // Returns before touching the pose, so the previous P is kept.
  if (rows == nullptr) {
    KOV_ERR("Error in xml structure.");
    return -1;
  }
  // Zero-initialised, so numbers missing from the text become 0 in P.
  double values[12] = {};
  const int count = NumberListFromText(io.getNodeContentString(rows), values, 12);
  Matrix<double> P(3, 4);
  for (int i = 0; i < 12; ++i) P[i / 4][i % 4] = values[i];
  // P is replaced before the count check, so a short list still overwrites the camera although −1
  // is returned.
  pose_.SetGlobalToLocalMatrix(P);
  if (count < 12) {
    KOV_ERR("Error parsing XML code ...");
    return -1;
  }
  return 0;
}

}  // namespace TARV

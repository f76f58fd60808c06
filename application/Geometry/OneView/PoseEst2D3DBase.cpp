/*
 * Holds the covariance step that all the pose estimators share. ComputeCovariance_ picks backward
 * propagation, the Jacobian covariance or a zero matrix. Both non-zero paths first call
 * ComputeRayJacobian_, which caches unit rays and Euclidean points in rays_ and points_ before
 * differentiating RayResidual_. RayResidual_ reads those caches and overwrites sumOfSquares_, so
 * it means something only after ComputeRayJacobian_ has filled them for the same correspondences.
 * Both paths end in PoseCovariance. EstimateEuclidean converts its inputs with ToHomogeneous_ and
 * passes them to the derived Estimate.
 */
#include "Geometry/OneView/PoseEst2D3DBase.h"

#include <cfloat>
#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Geometry/KMatrix.h"
#include "Base/Geometry/PMatrixBase.h"
#include "Base/Geometry/Quaternion.h"
#include "Base/Geometry/RMatrixBase.h"
#include "Base/Math/SVD.h"
#include "Geometry/Base/IncidentTestPointPoint2D.h"
#include "MathAlgo/Minpack.h"

namespace KOV {

using namespace TARV;

namespace {

// The pseudo-inverse of a 7x7 normal matrix over (centre, quaternion) restricted to the
// directions orthogonal to q: the residuals do not depend on the length of q, and the forward
// differences would otherwise leave a small spurious curvature along q that the inversion
// would turn into a huge variance. A zero normal matrix (no information) gives the zero matrix.
Matrix<double> PoseCovariance(const Matrix<double>& normal, const Vector<double>& parameters) {
  // q has zeros in the three centre slots, so the projector P leaves the centre block alone and
  // removes only the unit quaternion direction; for parameters (…, 0, 0, 0, 2), q is (0, 0, 0, 0,
  // 0, 0, 1) and P is the identity except P[6][6] = 0.
  Vector<double> q(7, 0.0);
  double length2 = 0.0;
  for (int i = 3; i < 7; ++i) length2 += parameters[i] * parameters[i];
  // A zero quaternion leaves q zero and P the identity, so the full normal matrix is inverted.
  if (length2 > 0.0)
    for (int i = 3; i < 7; ++i) q[i] = parameters[i] / std::sqrt(length2);
  Matrix<double> P(7, 7, MatrixIdentity);
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) P[i][j] -= q[i] * q[j];
  const SVD svd(P * normal * P, 1e-8, true);
  // A failed decomposition is treated like no information and gives the zero matrix.
  if (!svd.IsValid()) return Matrix<double>(7, 7, MatrixZero);
  // Projecting again after the inversion keeps the result orthogonal to q.
  return P * svd.Invert() * P;
}

}  // namespace

// The order matches the x of RayResidual_: centre in 0 to 2, quaternion elements in 3 to 6.
Vector<double> PoseParameters(const PoseParametrization& pose) {
  Vector<double> p(7);
  const Vector3 c = pose.GetPosition();
  const Quaternion q = pose.GetOrientation();
  for (int i = 0; i < 3; ++i) p[i] = c[i];
  for (int i = 0; i < 4; ++i) p[3 + i] = q[i];
  return p;
}

PoseEst2D3DBase::PoseEst2D3DBase()
    : computeCovariance_(true), backwardPropagation_(false), sumOfSquares_(0.0) {}

PoseEst2D3DBase::~PoseEst2D3DBase() = default;

int PoseEst2D3DBase::EstimateEuclidean(const std::vector<Vector2>& points2D,
                                       const std::vector<Matrix2x2<double>>& covs2D,
                                       const std::vector<Vector3>& points3D,
                                       const std::vector<Matrix3x3<double>>& covs3D,
                                       PoseParametrization& pose) {
  // The conversion throws before Estimate runs, so pose is untouched when the list lengths
  // disagree.
  const HomogeneousCorrespondences h = ToHomogeneous_(points2D, covs2D, points3D, covs3D);
  return Estimate(h.points2D, h.covs2D, h.points3D, h.covs3D, pose);
}

HomogeneousCorrespondences PoseEst2D3DBase::ToHomogeneous_(
    const std::vector<Vector2>& points2D, const std::vector<Matrix2x2<double>>& covs2D,
    const std::vector<Vector3>& points3D, const std::vector<Matrix3x3<double>>& covs3D) const {
  // Empty 2-D covariances also force empty 3-D covariances through the last clause; 8 points with
  // 7 and 7 covariances fail the first clause and report "8 7 8 7".
  if (!(covs2D.empty() || covs2D.size() == points2D.size()) || points2D.size() != points3D.size() ||
      covs2D.size() != covs3D.size())
    KOV_THROW("number of points and covariance matrices do not match "
              << points2D.size() << " " << covs2D.size() << " " << points3D.size() << " "
              << covs3D.size());
  const size_t n = points2D.size();
  HomogeneousCorrespondences h;
  h.points2D.resize(n);
  h.points3D.resize(n);
  h.covs2D.resize(n);
  h.covs3D.resize(n);
  const Matrix<double> identity2(2, 2, MatrixIdentity);
  const Matrix3x3<double> identity3(MatrixIdentity);
  for (size_t i = 0; i < n; ++i) {
    h.points2D[i] = HomgPoint2D(points2D[i][0], points2D[i][1], 1.0);
    h.points3D[i] = HomgPoint3D(points3D[i][0], points3D[i][1], points3D[i][2], 1.0);
    // given tests only covs2D, which is enough because the check above made covs3D the same
    // length.
    const bool given = !covs2D.empty();
    h.covs2D[i] = HomgPoint2DCov(given ? Matrix<double>(covs2D[i]) : identity2);
    h.covs3D[i] = HomgPoint3DCov(given ? covs3D[i] : identity3);
  }
  return h;
}

void PoseEst2D3DBase::ComputeCovariance_(const std::vector<HomgPoint2D>& points2D,
                                         const std::vector<HomgPoint2DCov>& covs2D,
                                         const std::vector<HomgPoint3D>& points3D,
                                         const std::vector<HomgPoint3DCov>& covs3D,
                                         PoseParametrization& pose) {
  // Backward propagation has no count limit, while the Jacobian path needs at least 8
  // correspondences.
  if (computeCovariance_ && backwardPropagation_) {
    BackwardPropagation_(points2D, covs2D, points3D, covs3D, pose);
  } else if (computeCovariance_ && points2D.size() > 7) {
    CovarianceFromJacobian_(points2D, points3D, pose);
  } else {
    pose.SetCovariance(Matrix<double>(7, 7, MatrixZero));
  }
}

void PoseEst2D3DBase::RayResidual_(const double* x, double* residuals) {
  RMatrixBase R;
  R.SetFromQuaternion(Quaternion(x[3], x[4], x[5], x[6]));
  const Matrix3x3<double> Rt = R.Transpose();
  const Vector3 c(x[0], x[1], x[2]);
  double sum = 0.0;
  for (size_t i = 0; i < points_.size(); ++i) {
    Vector3 d = Rt * (points_[i] - c);
    const double length = d.NormL2();
    // A point at the centre keeps its near-zero offset instead of being divided by a near-zero
    // length, so its residual is roughly the measured ray.
    if (length > DBL_EPSILON) d = d * (1.0 / length);
    for (int k = 0; k < 3; ++k) {
      const double e = rays_[i][k] - d[k];
      residuals[3 * i + k] = e;
      sum += e * e;
    }
  }
  // This is overwritten by every forward-difference evaluation as well.
  sumOfSquares_ = sum;
}

double PoseEst2D3DBase::ComputeRayJacobian_(const std::vector<HomgPoint2D>& points2D,
                                            const std::vector<HomgPoint3D>& points3D,
                                            const Vector<double>& parameters, Matrix<double>& J) {
  const size_t n = points2D.size();
  // The caches must be filled before ComputeJacobian, because the lambda's calls to RayResidual_
  // read them.
  rays_.resize(n);
  points_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    Vector3 ray(points2D[i][0], points2D[i][1], points2D[i][2]);
    // Normalising the whole homogeneous 3-vector gives the unit ray whatever its third element is.
    ray.Normalize();
    rays_[i] = ray;
    points_[i] = points3D[i].GetEuclidean();
  }
  const int m = static_cast<int>(3 * n);
  if (J.num_rows() != m || J.num_cols() != 7) J.newsize(m, 7);
  ComputeJacobian(
      [this](int, int, const double* x, double* fvec, int) {
        RayResidual_(x, fvec);
        return 0;
      },
      m, parameters, J, 1e-5);
  // The last evaluation at the unperturbed parameters makes sumOfSquares_ hold S at the estimate;
  // the residual values themselves are discarded.
  std::vector<double> residuals(m);
  RayResidual_(parameters.begin(), residuals.data());
  return sumOfSquares_;
}

void PoseEst2D3DBase::CovarianceFromJacobian_(const std::vector<HomgPoint2D>& points2D,
                                              const std::vector<HomgPoint3D>& points3D,
                                              PoseParametrization& pose) {
  const Vector<double> parameters = PoseParameters(pose);
  Matrix<double> J, normal;
  const double sum = ComputeRayJacobian_(points2D, points3D, parameters, J);
  J.ComputeAtA(normal);
  // The divisor is 2n − 7, for example 9 for n = 8 and 53 for n = 30.
  const double n = static_cast<double>(points2D.size());
  pose.SetCovariance((sum / (2.0 * n - 7.0)) * PoseCovariance(normal, parameters));
}

void PoseEst2D3DBase::BackwardPropagation_(const std::vector<HomgPoint2D>& points2D,
                                           const std::vector<HomgPoint2DCov>& covs2D,
                                           const std::vector<HomgPoint3D>& points3D,
                                           const std::vector<HomgPoint3DCov>& covs3D,
                                           PoseParametrization& pose) {
  const Vector<double> parameters = PoseParameters(pose);
  Matrix<double> J;
  ComputeRayJacobian_(points2D, points3D, parameters, J);
  PMatrixBase P;
  P.ComposeFromParametrization(KMatrix(), parameters, PT_QUATERNION);
  // P carries each 3-D point and its covariance into the image, as P X and P C Pᵀ.
  const Matrix<double> Pt = P.Transpose();

  IncidentTestPointPoint2D test;
  for (size_t i = 0; i < points2D.size(); ++i) {
    Vector3 x(points2D[i][0], points2D[i][1], points2D[i][2]);
    Matrix3x3<double> covX(covs2D[i]);
    Vector3 m = P * points3D[i];
    Matrix3x3<double> covM(P * covs3D[i] * Pt);
    // Both pairs are normalised the same way, so the test compares them on one scale.
    test.NormalizeSpherical(x, covX);
    test.NormalizeSpherical(m, covM);
    const double T = test.Test(x, covX, m, covM);
    double weight = 0.0;
    // A statistic near zero, as with noise-free data, would give an infinite weight; instead the
    // correspondence is reported and keeps weight 0, which zeroes its rows.
    if (std::fabs(T) < DBL_EPSILON)
      KOV_ERR("error inverting Cxx " << T);
    else
      weight = 1.0 / T;
    // Scaling the three rows by √w makes Jᵀ J equal Jᵀ W J; for example T = 4 gives w = 0.25 and a
    // row factor of 0.5.
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 7; ++j) J[3 * i + k][j] *= std::sqrt(weight);
  }
  Matrix<double> normal;
  J.ComputeAtA(normal);
  // There is no S / (2n − 7) factor here, since the weights already carry the measurement scale.
  pose.SetCovariance(PoseCovariance(normal, parameters));
}

}  // namespace KOV

#include "Geometry/OneView/PoseEst2D3DAnalytic.h"

#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Geometry/Quaternion.h"
#include "Base/Geometry/RMatrixBase.h"
#include "Base/Math/CovMatrix3x3.h"
#include "Base/Math/SVD.h"
#include "Geometry/CovEuler2Quaternion.h"
#include "Geometry/PMatrix.h"

namespace KOV {

using namespace TARV;

namespace {

// The refinement reports its world covariance over (centre, φx, φy, φz) of R = Rx Ry Rz, while
// the unscented conversion reads its angles as R = Rz Ry Rx. Rᵀ = Rz(−φz) Ry(−φy) Rx(−φx) is of
// the second kind, so the angles are negated, converted to the conjugate quaternion, and the
// vector part of the result negated back.
// The conversion takes the square root of the covariance divided by its trace and drops its
// singular values below 1e-8, which in millimetres and radians would drop genuine rotation
// directions. The centre passes through the conversion unchanged, so it is first scaled to the
// size of the angles and scaled back afterwards, which changes nothing else.
PoseParametrizationCovariance QuaternionCovarianceOfAnglesXYZ(const Matrix<double>& cov6,
                                                              const Vector<double>& pose6) {
  double centreTrace = 0.0, angleTrace = 0.0;
  for (int i = 0; i < 3; ++i) {
    centreTrace += cov6[i][i];
    angleTrace += cov6[3 + i][3 + i];
  }
  const double k =
      centreTrace > 0.0 && angleTrace > 0.0 ? std::sqrt(angleTrace / centreTrace) : 1.0;
  const double scale[7] = {k, k, k, -1, -1, -1, 1};
  Matrix<double> flippedCov(6, 6);
  Vector<double> flippedPose(6);
  for (int i = 0; i < 6; ++i) {
    flippedPose[i] = scale[i] * pose6[i];
    for (int j = 0; j < 6; ++j) flippedCov[i][j] = scale[i] * scale[j] * cov6[i][j];
  }
  CovEuler2Quaternion transform;
  PoseParametrizationCovariance cov7 = transform.GetQuaternionCovariance(flippedCov, flippedPose);
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) cov7[i][j] /= scale[i] * scale[j];
  return cov7;
}

// The refinement weights a residual pair r by a matrix W as W r; the information matrix Λ
// enters the cost as rᵀ Λ r when W = Lᵀ with L Lᵀ = Λ.
Matrix<double> ResidualWeight(const Matrix2x2<double>& information) {
  SVD svd;
  return svd.Sqrt(information).Transpose();
}

}  // namespace

PoseEst2D3DAnalytic::PoseEst2D3DAnalytic()
    : maxIterations_(100), accuracy_(1e-9), startFromIdentity_(false), useWeights_(false) {}

PoseEst2D3DAnalytic::~PoseEst2D3DAnalytic() = default;

PoseEst2D3DBase* PoseEst2D3DAnalytic::Clone() const {
  PoseEst2D3DAnalytic* copy = new PoseEst2D3DAnalytic;
  copy->maxIterations_ = maxIterations_;
  copy->accuracy_ = accuracy_;
  return copy;
}

int PoseEst2D3DAnalytic::Estimate(const std::vector<HomgPoint2D>& points2D,
                                  const std::vector<HomgPoint2DCov>& covs2D,
                                  const std::vector<HomgPoint3D>& points3D,
                                  const std::vector<HomgPoint3DCov>& covs3D,
                                  PoseParametrization& pose) {
  const size_t n = points2D.size();
  if (covs2D.size() != n || points3D.size() != n || covs3D.size() != n)
    KOV_THROW("invalid arguments, covariances and points have unequal size");

  information_.clear();
  if (computeCovariance_) information_.resize(n);
  std::vector<Vector2> euclidean2D(n);
  std::vector<Vector3> euclidean3D(n);
  std::vector<Quadric3D> quadrics;
  for (size_t i = 0; i < n; ++i) {
    if (computeCovariance_) {
      HomgPoint2D p = points2D[i];
      HomgPoint2DCov cov(covs2D[i]);
      cov.Homogenize(p);
      information_[i] = cov.GetEuclideanCov().Invert();
    }
    euclidean2D[i] = Vector2(points2D[i][0] / points2D[i][2], points2D[i][1] / points2D[i][2]);
    euclidean3D[i] = points3D[i].GetEuclidean();
    quadrics.emplace_back(points3D[i], CovMatrix3x3(covs3D[i].GetEuclideanCov()), 1.0);
  }
  return Refine_(pose, quadrics, euclidean2D, euclidean3D, points2D, covs2D, points3D, covs3D);
}

int PoseEst2D3DAnalytic::EstimateEuclidean(const std::vector<Vector2>& points2D,
                                           const std::vector<Matrix2x2<double>>& covs2D,
                                           const std::vector<Vector3>& points3D,
                                           const std::vector<Matrix3x3<double>>& covs3D,
                                           PoseParametrization& pose) {
  const HomogeneousCorrespondences h = ToHomogeneous_(points2D, covs2D, points3D, covs3D);
  information_.clear();
  std::vector<Quadric3D> quadrics;
  for (size_t i = 0; i < covs2D.size(); ++i) {
    if (computeCovariance_) information_.push_back(covs2D[i].Invert());
    quadrics.emplace_back(h.points3D[i], covs3D[i], 1.0);
  }
  return Refine_(pose, quadrics, points2D, points3D, h.points2D, h.covs2D, h.points3D, h.covs3D);
}

int PoseEst2D3DAnalytic::Refine_(PoseParametrization& pose, const std::vector<Quadric3D>& quadrics,
                                 const std::vector<Vector2>& euclidean2D,
                                 const std::vector<Vector3>& euclidean3D,
                                 const std::vector<HomgPoint2D>& points2D,
                                 const std::vector<HomgPoint2DCov>& covs2D,
                                 const std::vector<HomgPoint3D>& points3D,
                                 const std::vector<HomgPoint3DCov>& covs3D) {
  Pose estimate;
  estimate.SetPoseParametrization(pose);
  ComputeWeights_(estimate, quadrics);
  const int result = Compute_(estimate, euclidean2D, euclidean3D, maxIterations_, accuracy_);
  pose = estimate.GetPoseParametrization();
  if (computeCovariance_) ComputeCovariance_(points2D, covs2D, points3D, covs3D, pose);
  return result;
}

int PoseEst2D3DAnalytic::Compute_(Pose& pose, const std::vector<Vector2>& points2D,
                                  const std::vector<Vector3>& points3D, uint32_t maxIterations,
                                  double accuracy) {
  if (points2D.size() < 4) {
    KOV_ERR("Too few 2D/3D correspondences (" << points2D.size() << "/4) for pose estimation!");
    return -1;
  }
  calib_.Clear();
  for (size_t i = 0; i < points3D.size(); ++i) calib_.AddCorrespondence(points3D[i], points2D[i]);
  if (startFromIdentity_)
    calib_.SetIntrinsics(1.0, 1.0, 0.0, 0.0);
  else
    calib_.SetInitialGuess(1.0, 1.0, 0.0, 0.0, pose.GetR(), pose.GetC());

  calib_.Weights_.clear();
  calib_.WeightMatrices_.clear();
  if (useWeights_) {
    calib_.Weights_ = weights_;
    for (const Matrix2x2<double>& information : information_)
      calib_.WeightMatrices_.push_back(ResidualWeight(information));
  }

  calib_.MinTranslationChange_ = accuracy;
  calib_.MinRotationChange_ = accuracy;
  const int code = calib_.Estimate(maxIterations);
  if (code < 0) {
    KOV_ERR("Pose refinement error (error code is " << code << ")!");
    return -2;
  }

  PMatrix P;
  calib_.GetPMatrix(P);
  Quaternion q;
  RMatrixBase(P.GetR()).GetQuaternion(q);
  pose.SetQC(q, P.GetC());
  Matrix<double> cov6;
  if (calib_.GetCoVarMatrixWorld(cov6) == 0)
    pose.SetCovariance(QuaternionCovarianceOfAnglesXYZ(cov6, calib_.GetPoseParameters()));
  return 0;
}

}  // namespace KOV

#pragma once
// PoseEst2D3DBase: the pose of one camera, centre c and orientation quaternion q with their 7x7
// covariance, from correspondences between image points and 3-D points.
//
// Image points are normalised camera coordinates: the viewing ray (x, y, z) of the camera's own
// frame is handed in as the image point (x/z, y/z) of a camera with focal length 1 and principal
// point (0, 0) (homogeneous (x, y, z) keeps rays beyond 90° from the axis). The pose is that of
// the camera in the frame of the 3-D points: a point X lies on the ray Rᵀ (X − c), R being the
// rotation of q (camera to world).
//
// Derived estimators compute the pose; this class owns what they share: the conversion of
// Euclidean inputs, and the covariance of the estimate from the ray residuals
//
//   e_i = r_i − d_i,    r_i = x_i / |x_i|,    d_i = Rᵀ (X_i − c) / |Rᵀ (X_i − c)|,
//
// the difference between the measured unit ray and the unit direction towards the point. The
// residual is the 3-vector, not its length: the derivative of a length does not exist at zero,
// where a well-estimated pose puts every residual, and a forward difference of it measures only
// |∂e| whatever the direction of the error. With J the 3n x 7 Jacobian of the residuals at the
// estimate (forward differences over c and the four quaternion elements, the quaternion
// normalised inside the residual, so J has rank 6 at most) and S the sum of squared residuals,
//
//   Σ = (Jᵀ J)⁺ · S / (2n − 7),
//
// the pseudo-inverse dropping the null direction along q; the along-ray component of e is of
// second order, so the residuals carry 2n degrees of freedom. Alternatively (backward
// propagation) every correspondence is weighted by the inverse of the statistic of the identity
// test of the measured point and the projected 3-D point with their covariances, Σ = (Jᵀ W J)⁺,
// W weighting the three rows of e_i.
//
// Not thread safe: one estimation at a time per object.

#include <vector>

#include "Base/Common/Debug.h"
#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Geometry/HomgPoint2DCov.h"
#include "Base/Geometry/HomgPoint3D.h"
#include "Base/Geometry/HomgPoint3DCov.h"
#include "Base/Geometry/PoseParametrization.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Matrix2x2.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Vector.h"
#include "Base/Math/Vector2.h"
#include "Base/Math/Vector3.h"

namespace KOV {

/// The four homogeneous lists of an estimation.
struct HomogeneousCorrespondences {
  std::vector<TARV::HomgPoint2D> points2D;
  std::vector<TARV::HomgPoint2DCov> covs2D;
  std::vector<TARV::HomgPoint3D> points3D;
  std::vector<TARV::HomgPoint3DCov> covs3D;
};

class PoseEst2D3DBase : public TARV::Debug {
 public:
  /// Covariance on, backward propagation off.
  PoseEst2D3DBase();
  virtual ~PoseEst2D3DBase();

  /// Estimates the pose from homogeneous points with their covariances. pose holds the initial
  /// guess on entry and the estimate with its covariance on return. 0 on success, negative on
  /// failure (the pose then keeps the guess). Lists of unequal length throw BaseException.
  virtual int Estimate(const std::vector<TARV::HomgPoint2D>& points2D,
                       const std::vector<TARV::HomgPoint2DCov>& covs2D,
                       const std::vector<TARV::HomgPoint3D>& points3D,
                       const std::vector<TARV::HomgPoint3DCov>& covs3D,
                       TARV::PoseParametrization& pose) = 0;

  /// The same for Euclidean points; empty covariance lists stand for identity covariances.
  virtual int EstimateEuclidean(const std::vector<TARV::Vector2>& points2D,
                                const std::vector<TARV::Matrix2x2<double>>& covs2D,
                                const std::vector<TARV::Vector3>& points3D,
                                const std::vector<TARV::Matrix3x3<double>>& covs3D,
                                TARV::PoseParametrization& pose);

  /// A new estimator of the same kind and settings (owned by the caller).
  virtual PoseEst2D3DBase* Clone() const = 0;

  virtual unsigned GetMinNumCorrespondences() const = 0;

  void SetComputeCovariance(bool on) { computeCovariance_ = on; }
  void SetBackwardPropagation(bool on) { backwardPropagation_ = on; }

 protected:
  /// Euclidean to homogeneous lists (w = 1); without covariances every 2-D covariance is the
  /// identity block and every 3-D covariance the identity block. Throws BaseException ("number
  /// of points and covariance matrices do not match " and the four lengths) unless both point
  /// lists are equally long, both covariance lists are equally long and the 2-D covariance list
  /// is empty or as long as the points.
  HomogeneousCorrespondences ToHomogeneous_(
      const std::vector<TARV::Vector2>& points2D,
      const std::vector<TARV::Matrix2x2<double>>& covs2D,
      const std::vector<TARV::Vector3>& points3D,
      const std::vector<TARV::Matrix3x3<double>>& covs3D) const;

  /// pose's covariance := the zero matrix with the covariance switch off, else the backward
  /// propagation when that switch is on, else the Jacobian covariance for more than 7
  /// correspondences and the zero matrix for 7 or fewer.
  void ComputeCovariance_(const std::vector<TARV::HomgPoint2D>& points2D,
                          const std::vector<TARV::HomgPoint2DCov>& covs2D,
                          const std::vector<TARV::HomgPoint3D>& points3D,
                          const std::vector<TARV::HomgPoint3DCov>& covs3D,
                          TARV::PoseParametrization& pose);

  /// Fills rays_ and points_, then J (3n x 7) with the forward-difference Jacobian (step
  /// parameter 1e-5) of the residuals e_i at the pose's seven parameters. Returns the sum of
  /// squared residuals at the pose.
  double ComputeRayJacobian_(const std::vector<TARV::HomgPoint2D>& points2D,
                             const std::vector<TARV::HomgPoint3D>& points3D,
                             const TARV::Vector<double>& parameters, TARV::Matrix<double>& J);

  /// (Jᵀ J)⁺ S / (2n − 7).
  void CovarianceFromJacobian_(const std::vector<TARV::HomgPoint2D>& points2D,
                               const std::vector<TARV::HomgPoint3D>& points3D,
                               TARV::PoseParametrization& pose);

  /// (Jᵀ W J)⁺ with W_ii the inverse statistic of the identity test of correspondence i.
  void BackwardPropagation_(const std::vector<TARV::HomgPoint2D>& points2D,
                            const std::vector<TARV::HomgPoint2DCov>& covs2D,
                            const std::vector<TARV::HomgPoint3D>& points3D,
                            const std::vector<TARV::HomgPoint3DCov>& covs3D,
                            TARV::PoseParametrization& pose);

  /// The residuals e_i at the seven parameters x (centre, quaternion), 3 per correspondence;
  /// stores their sum of squares.
  void RayResidual_(const double* x, double* residuals);

  bool computeCovariance_;
  bool backwardPropagation_;
  /// Unit measured rays and Euclidean 3-D points of the covariance step.
  std::vector<TARV::Vector3> rays_;
  std::vector<TARV::Vector3> points_;
  double sumOfSquares_;
};

/// The seven parameters (centre, quaternion) of a pose parametrisation.
TARV::Vector<double> PoseParameters(const TARV::PoseParametrization& pose);

}  // namespace KOV

#pragma once
// CamPoseCalib: the pose of one pinhole camera (no lens distortion), and on request its focal
// lengths and principal point, from correspondences between known 3-D points and their observed
// image points.
//
// The estimation runs in a frame fixed by an initial guess (R0 camera-to-world, C0 centre): a
// world point Xw becomes
//
//   X' = s R0ᵀ (Xw − C0),
//
// with s chosen so that the centroid of the points lies at distance 1 from the initial centre,
// which keeps the normal equations well scaled whatever the units of the scene. The unknowns are
// a rotation R and a translation t of that frame:
//
//   P = R X' + t = (X, Y, Z),    u = fx X / Z + cx,    v = fy Y / Z + cy.
//
// Each iteration linearises the projection of ΔR(ω) P + Δt at ω = 0, Δt = 0 (ΔR = Rx Ry Rz of the
// three increments ω), so the rotation never passes through a singular parametrisation: R is
// updated multiplicatively, R := ΔR R, t := ΔR t + Δt. The step is a damped Gauss–Newton
// (Levenberg–Marquardt) step (JᵀJ + λI) δ = Jᵀ r, with r = observed − projected; a step is taken
// when the mean squared residual grows by less than 1 % and the rotation since the start of the
// iteration stays below 1.56 rad, otherwise λ grows tenfold and the step is retried. Plain
// Gauss–Newton steps through a singular value decomposition are the alternative.
//
// In world terms the estimate is
//
//   R_w = R0 Rᵀ,    C_w = C0 + R0 Rᵀ (−t / s),    P = s R_wᵀ (Xw − C_w),
//
// i.e. the camera K R_wᵀ [I | −C_w] with K = [fx 0 cx; 0 fy cy; 0 0 1].
//
// The initial guess is either given (SetInitialGuess) or built from three correspondences
// (SetIntrinsics): the triangle of their viewing rays is aligned with the triangle of their 3-D
// points and placed at the depth where both have the same size, so that the guess does not
// depend on the units of the points or of the intrinsics. It is only a rough start, but it lies
// in front of the camera.
//
// The projection cannot tell a pose from its mirror image through the camera centre, which has
// the points behind the camera; an estimate that ends there is a failure, not a result.
//
// Covariances: σ² (JᵀJ)⁺ of the parameter vector from the last Levenberg–Marquardt step, and its
// image in world pose parameters (centre, Euler angles XYZ of R_w) through an unscented
// transform.
//
// Typical use, once per image:
//
//   CamPoseCalib calib;
//   calib.Clear();
//   for (...) calib.AddCorrespondence(X, x);
//   calib.SetIntrinsics(fx, fy, cx, cy);          // or SetInitialGuess(fx, fy, cx, cy, R0, C0)
//   if (calib.Estimate(100) >= 0) calib.GetPMatrix(P);
//
// The residual function and the Jacobian work in storage kept by the object, so an estimation
// allocates only when the number of correspondences changes.

#include <vector>

#include "Base/Math/Matrix.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/SVD.h"
#include "Base/Math/Vector.h"
#include "Base/Math/Vector2.h"
#include "Base/Math/Vector3.h"
#include "Geometry/PMatrix.h"
#include "Geometry/RMatrix.h"
#include "MathAlgo/UnscentedTransform.h"

class GuessCoo2WoorlCoo;

namespace TARV {

class CamPoseCalib {
 public:
  /// The initial values, then Clear().
  CamPoseCalib();
  ~CamPoseCalib();

  /// Starts a new estimation: empties the correspondences, R := identity, t := 0, λ := 0.001,
  /// frame not prepared. Intrinsics, the initial guess, options, weights and thresholds stay.
  void Clear();

  /// Appends one correspondence. Returns 0, or −1 (reported, nothing appended) when a coordinate
  /// is not finite.
  int AddCorrespondence(const Vector3& point3D, const Vector2& point2D);

  /// Stores the intrinsics; Estimate then builds the initial guess itself. Returns 0.
  int SetIntrinsics(double fx, double fy, double cx, double cy);

  /// Stores the intrinsics and the initial pose R0 (camera to world), C0. Returns 0.
  int SetInitialGuess(double fx, double fy, double cx, double cy, const Matrix3x3<double>& R0,
                      const Vector3& C0);

  /// At most maxIterations iterations. 0 converged (both changes below their bounds), 1 the
  /// iteration limit was reached (also for a limit of 0, after preparing), −2 a step failed in
  /// its solver, −3 no correspondence lies off the camera plane (depth² above MinDepth_), −4 the
  /// estimate puts correspondences behind the camera, −5 the automatic initial guess found no
  /// third point, −10 no correspondences.
  int Estimate(unsigned maxIterations);

  /// P := K R_wᵀ [I | −C_w].
  void GetPMatrix(PMatrix& P) const;

  /// (C_w, then the angles φx, φy, φz of R_w = Rx Ry Rz).
  Vector<double> GetPoseParameters() const;

  /// p x p covariance of the parameter vector, σ² (JᵀJ)⁺ with σ² = E n / (2n − p). 0, or −1
  /// (reported, output untouched) without Levenberg–Marquardt steps, without a normal matrix of
  /// the current parameter count, with 2n ≤ p, or when the normal matrix cannot be inverted.
  int GetCoVarMatrix(Matrix<double>& cov);

  /// 6 x 6 covariance of the pose parameters of GetPoseParameters. 0, or −1 (reported, output
  /// untouched) when GetCoVarMatrix fails, when intrinsics are estimated as well (the covariance
  /// then is not one of six pose parameters) or when the transform fails.
  int GetCoVarMatrixWorld(Matrix<double>& cov);

  /// One weight per correspondence, scaling its rows of the normal equations by √w.
  std::vector<double> Weights_;
  /// One 2 x 2 matrix W per correspondence, applied to its residual pair and Jacobian rows.
  std::vector<Matrix<double>> WeightMatrices_;
  /// Convergence bounds: change of t, and rotation angle of the change of R (radians).
  double MinTranslationChange_;
  double MinRotationChange_;

 protected:
  friend class ::GuessCoo2WoorlCoo;

  /// Residuals and Jacobian at the current estimate. Returns 0.
  int ComputeJacobian_();
  /// Second-order term −Σ r ∂²(u, v) over the six pose parameters. Returns 0.
  int ComputeSecondOrder_();
  /// Returns 0.
  int ApplyWeightMatrices_();
  /// Weights from the reprojection distances by RobustMode_. Returns 0.
  int ComputeRobustWeights_();
  /// Mean (weighted) squared reprojection error over the points in front of the camera.
  double MeanSquaredResidual_() const;
  /// Applies one parameter step. Returns 0.
  int UpdateParameters_(const Vector<double>& step);
  /// One Levenberg–Marquardt iteration with at most maxAttempts damping trials. 0 (also when no
  /// trial was accepted: the estimate is then unchanged), −1 when the damped system is singular.
  int SolveLM_(const Matrix<double>& J, const Vector<double>& r, Vector<double>& step,
               unsigned maxAttempts);
  /// R0, C0 from three correspondences. 0, −1 degenerate (identity guess), −2 no third point.
  int ComputeInitialGuess_();
  /// World pose parameters of a sample of the estimation parameters; the result of the angle
  /// decomposition.
  int TransformGuessToWorld_(const Vector<double>& x, Vector<double>& y) const;

  std::vector<Vector3> PointsCam_;
  std::vector<Vector3> PointsGuess_;
  std::vector<Vector3> Points3D_;
  std::vector<Vector2> Points2D_;
  double MinDepth_;
  bool IntrinsicsGiven_;
  double Scale_;
  SVD Svd_;
  Vector<double> Residuals_;
  Matrix<double> Jacobian_;
  Matrix<double> SecondOrder_;
  bool UseSecondOrder_;
  Matrix<double> NormalMatrix_;
  int NumParameters_;
  /// 0 focal lengths fixed, 1 one common increment, 2 fx and fy separately.
  int FocalMode_;
  bool EstimateTx_, EstimateTy_, EstimateTz_;
  bool EstimatePrincipalPoint_;
  double fx_, fy_, cx_, cy_;
  Vector3 T_;
  Vector3 Cinit_;
  RMatrix Rinit_;
  RMatrix RinitT_;
  RMatrix R_;
  bool Prepared_;
  /// Must be set before a robust mode is chosen.
  double RobustThreshold_;
  /// −1 none; 0 1/(d/c + 1); 1 c/d beyond c; 2 Tukey's biweight.
  int RobustMode_;
  bool UseLM_;
  double Lambda_;
  double LastError_;
  double MaxRelativeIncrease_;
  RMatrix Rprev_;

 private:
  /// Column of each estimated parameter in the parameter vector; −1 when not estimated.
  struct Columns {
    int t[3];
    int omega;
    int focal;
    int principal;
  };
  Columns Columns_() const;
  /// result, or −4 when a correspondence off the camera plane lies behind the camera.
  int InFrontOrFailure_(int result) const;
  /// The world pose.
  RMatrix WorldR_() const;
  Vector3 WorldC_() const;

  // Scratch of the Levenberg–Marquardt step, kept to avoid allocations per iteration.
  Vector<double> gradient_;
  Matrix<double> damped_;
  Vector<double> step_;
  std::vector<Vector3> savedPointsCam_;
};

}  // namespace TARV

/// The unscented-transform function of CamPoseCalib::GetCoVarMatrixWorld: a sample of the
/// estimation parameters to world pose parameters.
class GuessCoo2WoorlCoo : public TARV::UnscentedTransform {
 public:
  explicit GuessCoo2WoorlCoo(const TARV::CamPoseCalib* calib) : calib_(calib) {}
  ~GuessCoo2WoorlCoo() override = default;

 protected:
  int Transform_(const TARV::Vector<double>& src, TARV::Vector<double>& dst) override;

 private:
  const TARV::CamPoseCalib* calib_;  ///< not owned
};

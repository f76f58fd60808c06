/*
 * Estimates a camera's pose, and optionally its focal lengths and principal point, from 3D points
 * and their observed pixels by iterated least squares. After SetIntrinsics, Estimate derives its
 * own initial guess from three correspondences; otherwise SetInitialGuess supplies one. Estimate
 * maps the world points into the guess frame, scaled so their centroid lies at distance 1. Each
 * pass then builds residuals and a Jacobian, weights them, and solves for a step by
 * Levenberg–Marquardt or SVD, updating R_, T_ and the intrinsics until the change is small. The
 * getters map the result back to world coordinates through Rinit_, Cinit_ and Scale_.
 */
#include "Geometry/CamPoseCalib.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "Base/Common/Diagnostics.h"
#include "Base/Geometry/KMatrix.h"
#include "Base/Geometry/Quaternion.h"
#include "Base/Math/Lapack.h"

namespace TARV {

namespace {

// x ↦ sigma R(q) x + c, the value the initial guess composes its frames with.
struct Similarity {
  Quaternion q{0.0, 0.0, 0.0, 1.0};
  Vector3 c{0.0, 0.0, 0.0};
  double sigma = 1.0;

  // (a ∘ b)(x) = a(b(x)).
  friend Similarity operator*(const Similarity& a, const Similarity& b) {
    // Expanding a(b(x)) = a.sigma a.q(b.sigma b.q x + b.c) + a.c gives rotation a.q b.q, scale
    // a.sigma b.sigma and offset a.sigma a.q b.c + a.c.
    Similarity r;
    r.q = a.q * b.q;
    r.c = a.sigma * a.q.RotateVector(b.c) + a.c;
    r.sigma = a.sigma * b.sigma;
    return r;
  }

  // Solving y = sigma q x + c for x gives x = (1/sigma) q⁻¹ y − (1/sigma) q⁻¹ c, with the
  // conjugate as the inverse rotation.
  Similarity Inverse() const {
    Similarity r;
    r.q = q.GetConjugate();
    r.c = (-1.0 / sigma) * r.q.RotateVector(c);
    r.sigma = 1.0 / sigma;
    return r;
  }
};

Quaternion QuaternionOfColumns(const Vector3& c0, const Vector3& c1, const Vector3& c2) {
  RMatrixBase R;
  R.SetFromColumnVectors(c0, c1, c2);
  Quaternion q;
  R.GetQuaternion(q);
  return q;
}

double RotationAngle(const RMatrixBase& R) {
  Vector3 axis;
  double angle = 0.0;
  R.GetRotationAxisAngle(axis, angle);
  return angle;
}

double Length(const Vector3& v) {
  return v.NormL2();
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
  Vector3 r;
  a.CrossProduct(b, r);
  return r;
}

}  // namespace

CamPoseCalib::CamPoseCalib()
    : MinTranslationChange_(1e-9),
      MinRotationChange_(1e-9),
      MinDepth_(1e-9),
      IntrinsicsGiven_(false),
      Scale_(1.0),
      Svd_(true),
      UseSecondOrder_(false),
      NumParameters_(6),
      FocalMode_(0),
      EstimateTx_(true),
      EstimateTy_(true),
      EstimateTz_(true),
      EstimatePrincipalPoint_(false),
      fx_(-1.0),
      fy_(-1.0),
      cx_(0.0),
      cy_(0.0),
      T_(0.0, 0.0, 0.0),
      Cinit_(0.0, 0.0, 0.0),
      Prepared_(false),
      RobustThreshold_(0.0),
      RobustMode_(-1),
      UseLM_(true),
      Lambda_(0.001),
      LastError_(DBL_MAX),
      MaxRelativeIncrease_(0.01) {
  Clear();
}

CamPoseCalib::~CamPoseCalib() = default;

// Drops the correspondences and the pose, and sets Prepared_ false so the next Estimate rebuilds
// the guess frame; intrinsics, the initial guess, Weights_ and WeightMatrices_ stay as they are.
void CamPoseCalib::Clear() {
  Lambda_ = 0.001;
  Prepared_ = false;
  R_ = RMatrix();
  T_ = Vector3(0.0, 0.0, 0.0);
  PointsGuess_.clear();
  Points3D_.clear();
  Points2D_.clear();
}

int CamPoseCalib::AddCorrespondence(const Vector3& point3D, const Vector2& point2D) {
  if (!(std::isfinite(point3D[0]) && std::isfinite(point3D[1]) && std::isfinite(point3D[2]) &&
        std::isfinite(point2D[0]) && std::isfinite(point2D[1]))) {
    KOV_ERR("correspondence with a non-finite coordinate refused");
    return -1;
  }
  Points3D_.push_back(point3D);
  Points2D_.push_back(point2D);
  return 0;
}

// With IntrinsicsGiven_ set, every later Estimate replaces the initial guess with one from
// ComputeInitialGuess_, including a guess given through SetInitialGuess.
int CamPoseCalib::SetIntrinsics(double fx, double fy, double cx, double cy) {
  fx_ = fx;
  fy_ = fy;
  cx_ = cx;
  cy_ = cy;
  IntrinsicsGiven_ = true;
  return 0;
}

int CamPoseCalib::SetInitialGuess(double fx, double fy, double cx, double cy,
                                  const Matrix3x3<double>& R0, const Vector3& C0) {
  fx_ = fx;
  fy_ = fy;
  cx_ = cx;
  cy_ = cy;
  Rinit_ = R0;
  RinitT_ = R0.Transpose();
  Cinit_ = C0;
  return 0;
}

// The estimated translation components come first, then the three rotation columns, the FocalMode_
// focal columns and two principal-point columns. E.g. with Ty fixed, FocalMode_ 1 and the
// principal point: t = {0, -1, 1}, omega 2, focal 5, principal 6, eight columns in all.
CamPoseCalib::Columns CamPoseCalib::Columns_() const {
  Columns c;
  int next = 0;
  const bool estimated[3] = {EstimateTx_, EstimateTy_, EstimateTz_};
  for (int i = 0; i < 3; ++i) c.t[i] = estimated[i] ? next++ : -1;
  c.omega = next;
  next += 3;
  c.focal = FocalMode_ > 0 ? next : -1;
  next += FocalMode_;
  c.principal = EstimatePrincipalPoint_ ? next : -1;
  return c;
}

int CamPoseCalib::Estimate(unsigned maxIterations) {
  // Checked before the guess, which needs correspondences to choose from.
  if (Points3D_.empty()) {
    KOV_ERR("No points !");
    return -10;
  }
  // Only -2 stops here; a -1 from a degenerate triangle leaves the guess that ComputeInitialGuess_
  // reset on entry, with a zero centre.
  if (IntrinsicsGiven_ && ComputeInitialGuess_() == -2) return -5;

  const int n = static_cast<int>(Points3D_.size());
  if (!Prepared_) {
    // Each world point becomes Rinitᵀ(Xw − Cinit) and is then scaled; e.g. a centroid 4 units from
    // the guess centre gives Scale_ 0.25 and puts the scaled centroid at distance 1.
    PointsGuess_.clear();
    Vector3 mean(0.0, 0.0, 0.0);
    for (const Vector3& Xw : Points3D_) {
      PointsGuess_.push_back(RinitT_ * Xw - RinitT_ * Cinit_);
      mean = mean + PointsGuess_.back();
    }
    mean = mean * (1.0 / n);
    // A centroid at the initial centre itself leaves no scale to normalise by.
    const double distance = Length(mean);
    Scale_ = distance > 0.0 ? 1.0 / distance : 1.0;
    for (Vector3& X : PointsGuess_) X = X * Scale_;
    PointsCam_ = PointsGuess_;
    Prepared_ = true;
  } else {
    // Correspondences added since the frame was built join it as they are.
    for (std::size_t i = PointsGuess_.size(); i < Points3D_.size(); ++i) {
      PointsGuess_.push_back((RinitT_ * Points3D_[i] - RinitT_ * Cinit_) * Scale_);
      PointsCam_.push_back(R_ * PointsGuess_.back() + T_);
    }
  }

  NumParameters_ = 3 + EstimateTx_ + EstimateTy_ + EstimateTz_ + FocalMode_ +
                   2 * static_cast<int>(EstimatePrincipalPoint_);
  const int p = NumParameters_;
  if (Jacobian_.num_rows() != 2 * n || Jacobian_.num_cols() != p) Jacobian_.newsize(2 * n, p);
  if (Residuals_.size() != 2 * n) Residuals_.newsize(2 * n);
  Rprev_ = RMatrix();
  Vector3 previousT(0.0, 0.0, 0.0);
  double changeT = 1.0, changeR = 1.0;
  unsigned k = 0;
  // A zero limit prepares the frame and the sizes but takes no step.
  if (maxIterations == 0) return 1;

  for (;;) {
    // The loop returns as soon as k reaches maxIterations, so k < maxIterations always holds here:
    // convergence reports 0, and either result first passes the in-front check.
    if (changeT <= MinTranslationChange_ && changeR <= MinRotationChange_)
      return InFrontOrFailure_(k < maxIterations ? 0 : 1);
    // Without a single usable correspondence the step is zero and would pass for convergence.
    if (std::none_of(PointsCam_.begin(), PointsCam_.end(),
                     [this](const Vector3& P) { return P[2] * P[2] > MinDepth_; }))
      return -3;
    // Zeroing first leaves the rows of points skipped by ComputeJacobian_ at zero, so they add
    // nothing to the normal equations.
    Jacobian_.set(0.0);
    Residuals_.set(0.0);
    ComputeJacobian_();
    if (UseSecondOrder_) ComputeSecondOrder_();
    if (static_cast<int>(WeightMatrices_.size()) == n) ApplyWeightMatrices_();
    if (RobustMode_ >= 0) ComputeRobustWeights_();
    if (!Weights_.empty()) {
      if (static_cast<int>(Weights_.size()) != n) {
        KOV_ERR("number of weights is not equal to nr of correspondences");
      } else {
        for (int i = 0; i < n; ++i) {
          // Scaling the rows by √w weights each squared residual by w.
          const double w = std::sqrt(Weights_[i]);
          for (int row = 2 * i; row < 2 * i + 2; ++row) {
            Residuals_[row] *= w;
            for (int col = 0; col < p; ++col) Jacobian_[row][col] *= w;
          }
        }
      }
    }

    int result;
    if (UseLM_) {
      result = SolveLM_(Jacobian_, Residuals_, step_, maxIterations);
    } else {
      result = Svd_.Solve(Jacobian_, Residuals_, step_);
      UpdateParameters_(step_);
    }
    if (result != 0) return -2;

    const Vector3 dT = T_ - previousT;
    changeT = Length(dT);
    changeR = RotationAngle(RMatrixBase(Rprev_.Transpose() * R_));
    Rprev_ = R_;
    previousT = T_;
    if (++k >= maxIterations) return InFrontOrFailure_(1);
  }
}

// Points within MinDepth_ of the image plane are ignored; a single point with clearly negative
// depth turns any result into -4.
int CamPoseCalib::InFrontOrFailure_(int result) const {
  // −P projects as P does, so the residuals cannot tell the pose from its mirror image through
  // the camera centre, which sees the points behind itself.
  for (const Vector3& P : PointsCam_)
    if (P[2] * P[2] > MinDepth_ && P[2] < 0.0) return -4;
  return result;
}

// Residuals are the observed minus the projected pixel, and the Jacobian differentiates the
// projection u = fx X/Z + cx, v = fy Y/Z + cy, so solving J·step = r moves the projections toward
// the observations. Rotation columns treat a small rotation applied on the left of the
// camera-frame point; e.g. about x, dQ = (0, −Z, Y) gives ∂u = −fx XY/Z² and ∂v = −fy(Y² + Z²)/Z².
int CamPoseCalib::ComputeJacobian_() {
  const Columns c = Columns_();
  const int n = static_cast<int>(PointsCam_.size());
  for (int i = 0; i < n; ++i) {
    const double X = PointsCam_[i][0], Y = PointsCam_[i][1], Z = PointsCam_[i][2];
    if (!(Z * Z > MinDepth_)) continue;
    const double Z2 = Z * Z;
    double* ru = Jacobian_[2 * i];
    double* rv = Jacobian_[2 * i + 1];
    Residuals_[2 * i] = Points2D_[i][0] - (fx_ * X / Z + cx_);
    Residuals_[2 * i + 1] = Points2D_[i][1] - (fy_ * Y / Z + cy_);
    if (c.t[0] >= 0) ru[c.t[0]] = fx_ / Z;
    if (c.t[1] >= 0) rv[c.t[1]] = fy_ / Z;
    if (c.t[2] >= 0) {
      ru[c.t[2]] = -fx_ * X / Z2;
      rv[c.t[2]] = -fy_ * Y / Z2;
    }
    ru[c.omega] = -fx_ * X * Y / Z2;
    rv[c.omega] = -fy_ * (Y * Y + Z2) / Z2;
    ru[c.omega + 1] = fx_ * (X * X + Z2) / Z2;
    rv[c.omega + 1] = fy_ * X * Y / Z2;
    ru[c.omega + 2] = -fx_ * Y / Z;
    rv[c.omega + 2] = fy_ * X / Z;
    if (FocalMode_ == 1) {
      ru[c.focal] = X / Z;
      rv[c.focal] = Y / Z;
    } else if (FocalMode_ == 2) {
      ru[c.focal] = X / Z;
      rv[c.focal + 1] = Y / Z;
    }
    if (c.principal >= 0) {
      ru[c.principal] = 1.0;
      rv[c.principal + 1] = 1.0;
    }
  }
  return 0;
}

// Accumulates −Σ r ∂²(projection) over the six pose parameters, always in the order tx, ty, tz,
// ωx, ωy, ωz. SolveLM_ adds this to JᵀJ so that it approximates the full Hessian of ½|r|². It
// reads Residuals_, so it must run after ComputeJacobian_ and before any weighting.
int CamPoseCalib::ComputeSecondOrder_() {
  if (SecondOrder_.num_rows() != 6 || SecondOrder_.num_cols() != 6) SecondOrder_.newsize(6, 6);
  SecondOrder_.set(0.0);
  const int n = static_cast<int>(PointsCam_.size());
  for (int i = 0; i < n; ++i) {
    const Vector3& P = PointsCam_[i];
    const double X = P[0], Y = P[1], Z = P[2];
    if (!(Z * Z > MinDepth_)) continue;
    const double r[2] = {Residuals_[2 * i], Residuals_[2 * i + 1]};
    // u = f0 Q0 / Q2 + c0, v = f1 Q1 / Q2 + c1 of Q = Rx Ry Rz P + t. With G the generators of
    // the elementary rotations, ∂Q/∂t = I, ∂Q/∂ω_j = G_j P and ∂²Q/∂ω_j∂ω_k = G_j G_k P (j ≤ k,
    // in the order of the product), so that
    //   ∂²u/∂a_j∂a_k = (∂Q/∂a_j)ᵀ H_u (∂Q/∂a_k) + ∇u · ∂²Q/∂a_j∂a_k.
    double dQ[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -Z, Y}, {Z, 0, -X}, {-Y, X, 0}};
    // G_j G_k P for j ≤ k: xx, xy, xz, yy, yz, zz.
    const double GxGx[3] = {0, -Y, -Z}, GxGy[3] = {0, X, 0}, GxGz[3] = {0, 0, X};
    const double GyGy[3] = {-X, 0, -Z}, GyGz[3] = {0, 0, Y}, GzGz[3] = {-X, -Y, 0};
    const double* ddQ[3][3] = {{GxGx, GxGy, GxGz}, {GxGy, GyGy, GyGz}, {GxGz, GyGz, GzGz}};
    const double f[2] = {fx_, fy_};
    for (int comp = 0; comp < 2; ++comp) {
      // Gradient and Hessian of f Q_comp / Q2 by Q.
      const double Qc = P[comp];
      double grad[3] = {0, 0, -f[comp] * Qc / (Z * Z)};
      grad[comp] = f[comp] / Z;
      double H[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
      H[comp][2] = H[2][comp] = -f[comp] / (Z * Z);
      H[2][2] = 2.0 * f[comp] * Qc / (Z * Z * Z);
      for (int j = 0; j < 6; ++j) {
        for (int k = 0; k < 6; ++k) {
          double d2 = 0.0;
          for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) d2 += dQ[j][a] * H[a][b] * dQ[k][b];
          // Translations enter Q linearly, so only rotation pairs have a second derivative of Q.
          if (j >= 3 && k >= 3) {
            const double* second = ddQ[j - 3][k - 3];
            d2 += grad[0] * second[0] + grad[1] * second[1] + grad[2] * second[2];
          }
          SecondOrder_[j][k] -= r[comp] * d2;
        }
      }
    }
  }
  return 0;
}

// Each correspondence's two residuals and two Jacobian rows are multiplied by its 2x2 W, so the
// fit minimises |W r|² per point; a matrix of another size leaves that point unweighted.
int CamPoseCalib::ApplyWeightMatrices_() {
  const int p = Jacobian_.num_cols();
  for (std::size_t j = 0; j < WeightMatrices_.size(); ++j) {
    const Matrix<double>& W = WeightMatrices_[j];
    if (W.num_rows() != 2 || W.num_cols() != 2) {
      KOV_ERR("weight matrix " << j << " is not 2x2 but " << W.num_rows() << "x" << W.num_cols()
                               << ", ignored");
      continue;
    }
    double* r = &Residuals_[2 * static_cast<int>(j)];
    const double r0 = r[0], r1 = r[1];
    r[0] = W[0][0] * r0 + W[0][1] * r1;
    r[1] = W[1][0] * r0 + W[1][1] * r1;
    double* ju = Jacobian_[2 * static_cast<int>(j)];
    double* jv = Jacobian_[2 * static_cast<int>(j) + 1];
    for (int col = 0; col < p; ++col) {
      const double a = ju[col], b = jv[col];
      ju[col] = W[0][0] * a + W[0][1] * b;
      jv[col] = W[1][0] * a + W[1][1] * b;
    }
  }
  return 0;
}

int CamPoseCalib::ComputeRobustWeights_() {
  const std::size_t n = Points2D_.size();
  if (Weights_.size() != n) Weights_.assign(n, 1.0);
  const double c = RobustThreshold_;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3& P = PointsCam_[i];
    if (std::fabs(P[2]) <= MinDepth_) {
      Weights_[i] = 0.0;
      continue;
    }
    const double d = std::hypot(Points2D_[i][0] - (fx_ * P[0] / P[2] + cx_),
                                Points2D_[i][1] - (fy_ * P[1] / P[2] + cy_));
    // With threshold c: mode 0 gives 1/(1 + d/c), e.g. 0.5 at d = c; mode 1 keeps 1 up to c and
    // c/d beyond, e.g. 0.5 at d = 2c; mode 2 gives (1 − (d/c)²)², e.g. 0.5625 at d = c/2, and 0
    // beyond c. Any other mode leaves the weights as they were.
    switch (RobustMode_) {
      case 0:
        Weights_[i] = 1.0 / (d / c + 1.0);
        break;
      case 1:
        Weights_[i] = d > c ? c / d : 1.0;
        break;
      case 2: {
        const double q = d / c;
        Weights_[i] = d <= c ? (1.0 - q * q) * (1.0 - q * q) : 0.0;
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

double CamPoseCalib::MeanSquaredResidual_() const {
  const std::size_t n = Points2D_.size();
  const bool weighted = Weights_.size() == n;
  double sum = 0.0;
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3& P = PointsCam_[i];
    if (!(std::fabs(P[2]) > MinDepth_)) continue;
    const double ru = Points2D_[i][0] - (fx_ * P[0] / P[2] + cx_);
    const double rv = Points2D_[i][1] - (fy_ * P[1] / P[2] + cy_);
    sum += (weighted ? Weights_[i] : 1.0) * (ru * ru + rv * rv);
    ++m;
  }
  return m == 0 ? 0.0 : sum / static_cast<double>(m);
}

// The step is indexed by Columns_. The rotation increment multiplies R_ and T_ on the left,
// matching the Jacobian's derivatives, and the translation increments are added afterwards.
// PointsCam_ is then recomputed so the next residuals see the new pose.
int CamPoseCalib::UpdateParameters_(const Vector<double>& step) {
  const Columns c = Columns_();
  if (FocalMode_ == 1) {
    fx_ += step[c.focal];
    fy_ += step[c.focal];
  } else if (FocalMode_ == 2) {
    fx_ += step[c.focal];
    fy_ += step[c.focal + 1];
  }
  if (c.principal >= 0) {
    cx_ += step[c.principal];
    cy_ += step[c.principal + 1];
  }
  RMatrixBase dR;
  dR.SetFromEulerAnglesXYZ(step[c.omega], step[c.omega + 1], step[c.omega + 2]);
  R_ = dR * R_;
  T_ = dR * T_;
  for (int i = 0; i < 3; ++i)
    if (c.t[i] >= 0) T_[i] += step[c.t[i]];
  for (std::size_t i = 0; i < PointsGuess_.size(); ++i) PointsCam_[i] = R_ * PointsGuess_[i] + T_;
  return 0;
}

// Builds the gradient Jᵀr and the normal matrix JᵀJ once, then tries damped solves (JᵀJ + λI) step
// = Jᵀr up to maxAttempts times. A rejected step is undone and λ is multiplied by ten. The method
// returns 0 even when every try was undone, leaving the parameters as they were on entry.
int CamPoseCalib::SolveLM_(const Matrix<double>& J, const Vector<double>& r, Vector<double>& step,
                           unsigned maxAttempts) {
  const int rows = J.num_rows(), p = J.num_cols();
  if (gradient_.size() != p) gradient_.newsize(p);
  for (int col = 0; col < p; ++col) {
    double sum = 0.0;
    for (int row = 0; row < rows; ++row) sum += J[row][col] * r[row];
    gradient_[col] = sum;
  }
  LastError_ = MeanSquaredResidual_();
  J.ComputeAtA(NormalMatrix_);

  if (UseSecondOrder_) {
    // The term covers the six pose parameters; columns of fixed translation components are not
    // in the normal matrix, and intrinsic columns get no second-order term.
    const Columns c = Columns_();
    const int poseColumn[6] = {c.t[0], c.t[1], c.t[2], c.omega, c.omega + 1, c.omega + 2};
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k)
        if (poseColumn[j] >= 0 && poseColumn[k] >= 0)
          NormalMatrix_[poseColumn[j]][poseColumn[k]] += SecondOrder_[j][k];
    // A negative eigenvalues[0] sets Lambda_ to five times its magnitude, e.g. −2 gives 10, which
    // lifts that eigenvalue of the damped matrix to 8; otherwise Lambda_ restarts at 0.001.
    SVD svd(NormalMatrix_, 1e-8, true);
    const Vector<double> eigenvalues = svd.GetEigenvalues();
    const double smallest = eigenvalues.size() > 0 ? eigenvalues[0] : 0.0;
    Lambda_ = smallest < 0.0 ? -5.0 * smallest : 0.001;
  }

  const double fx = fx_, fy = fy_, cx = cx_, cy = cy_;
  const RMatrix R = R_;
  const Vector3 T = T_;
  savedPointsCam_ = PointsCam_;

  for (unsigned attempt = 0; attempt < maxAttempts; ++attempt) {
    damped_ = NormalMatrix_;
    for (int i = 0; i < p; ++i) damped_[i][i] += Lambda_;
    step = Lapack_LU_Linear_solve(damped_, gradient_);
    if (step.size() < p) return -1;
    UpdateParameters_(step);
    const double beta = RotationAngle(RMatrixBase(Rprev_.Transpose() * R_));
    const double error = MeanSquaredResidual_();
    // A try is kept if it turns the rotation by less than 1.56 rad from Rprev_ and raises the mean
    // squared residual by less than MaxRelativeIncrease_ of LastError_; e.g. 2.0 to 2.01 is +0.5%
    // and passes the default 1%. Acceptance lowers Lambda_ tenfold, but not below 0.001.
    if (beta < 1.56 && (error - LastError_) / LastError_ < MaxRelativeIncrease_) {
      Lambda_ = std::max(Lambda_ / 10.0, 0.001);
      return 0;
    }
    Lambda_ *= 10.0;
    fx_ = fx;
    fy_ = fy;
    cx_ = cx;
    cy_ = cy;
    R_ = R;
    T_ = T;
    PointsCam_ = savedPointsCam_;
  }
  return 0;
}

// Picks three spread-out correspondences: A is the observation farthest from the principal point,
// B the one farthest from A, and D the one maximising |(x − A)·(x − B)|. That product is zero at A
// and B, so D differs from both. An orthonormal frame on the triangle of their pixel rays is then
// aligned with one on their world points, giving Rinit_ and Cinit_.
int CamPoseCalib::ComputeInitialGuess_() {
  Rinit_ = RMatrix();
  RinitT_ = RMatrix();
  Cinit_ = Vector3(0.0, 0.0, 0.0);
  const std::size_t n = Points2D_.size();
  if (n == 0) return -2;

  auto distance2 = [](const Vector2& a, double x, double y) {
    return (a[0] - x) * (a[0] - x) + (a[1] - y) * (a[1] - y);
  };
  std::size_t A = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (distance2(Points2D_[i], cx_, cy_) > distance2(Points2D_[A], cx_, cy_)) A = i;
  const Vector2& pa = Points2D_[A];

  // Every observed point at A's: there is no second point, let alone a third.
  std::size_t B = n;
  double farthest = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = distance2(Points2D_[i], pa[0], pa[1]);
    // The comparison is strict, so points coinciding with A never become B.
    if (d > farthest) {
      farthest = d;
      B = i;
    }
  }
  if (B == n) return -2;
  const Vector2& pb = Points2D_[B];

  std::size_t D = n;
  double largest = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2& x = Points2D_[i];
    const double dot = std::fabs((x[0] - pa[0]) * (x[0] - pb[0]) + (x[1] - pa[1]) * (x[1] - pb[1]));
    if (dot > largest) {
      largest = dot;
      D = i;
    }
  }
  if (D == n) return -2;
  const Vector2& pd = Points2D_[D];

  const double f = fx_ > 0.0 ? (fx_ + fy_) / 2.0 : 600.0;
  const Vector3 a(pa[0] - cx_, pa[1] - cy_, f);
  const Vector3 b(pb[0] - cx_, pb[1] - cy_, f);
  const Vector3 d(pd[0] - cx_, pd[1] - cy_, f);
  const Vector3& WA = Points3D_[A];
  const Vector3& WB = Points3D_[B];
  const Vector3& WD = Points3D_[D];

  // Each triangle gets an edge e1, a normal n = e1 × (third − first) and an in-plane m = n × e1;
  // since e1 × m points along n, the normalised three form a right-handed rotation.
  const Vector3 e1 = b - a;
  const Vector3 nc = Cross(e1, d - a);
  const Vector3 mc = Cross(nc, e1);
  const Vector3 E1 = WB - WA;
  const Vector3 Nw = Cross(E1, WD - WA);
  const Vector3 Mw = Cross(Nw, E1);
  for (const Vector3* v : {&e1, &nc, &mc, &E1, &Nw, &Mw})
    if (Length(*v) < 1e-10) return -1;

  // The rays are in pixels, the points in any unit: scaled by the ratio of the two triangles'
  // sides, the ray triangle matches the point triangle, so A and B land on their rays at the
  // depth at which the points appear as large as they are seen.
  const double depth = Length(E1) / Length(e1);
  // Q places the unit frame on the ray triangle at A's ray times depth, and W places it on the
  // world triangle at WA. S = (Q W⁻¹)⁻¹ = W Q⁻¹ therefore maps camera to world coordinates, and
  // S.c = S(0) is the camera centre. Both scales stay 1, so S is rigid.
  Similarity Q, W;
  Q.q = QuaternionOfColumns(e1 / Length(e1), mc / Length(mc), nc / Length(nc));
  Q.c = a * depth;
  W.q = QuaternionOfColumns(E1 / Length(E1), Mw / Length(Mw), Nw / Length(Nw));
  W.c = WA;
  const Similarity S = (Q * W.Inverse()).Inverse();

  Rinit_.SetFromQuaternion(S.q);
  RinitT_ = Rinit_.Transpose();
  Cinit_ = S.c;
  return 0;
}

// PointsCam_ = R_ Rinitᵀ (Xw − Cinit) Scale_ + T_, so the world-to-camera rotation is R_ Rinitᵀ,
// and this returns its transpose.
RMatrix CamPoseCalib::WorldR_() const {
  return RMatrix(Rinit_ * R_.Transpose());
}

// The camera centre in the scaled guess frame is −R_ᵀT_; dividing by Scale_ and applying Rinit_
// and Cinit_ returns it to world coordinates.
Vector3 CamPoseCalib::WorldC_() const {
  return Cinit_ + Rinit_ * (R_.Transpose() * (T_ * (-1.0 / Scale_)));
}

void CamPoseCalib::GetPMatrix(PMatrix& P) const {
  KMatrix K;
  K[0][0] = fx_;
  K[0][1] = 0.0;
  K[0][2] = cx_;
  K[1][0] = 0.0;
  K[1][1] = fy_;
  K[1][2] = cy_;
  P.Compose(K, WorldR_(), WorldC_());
}

Vector<double> CamPoseCalib::GetPoseParameters() const {
  Vector<double> pose(6);
  const Vector3 C = WorldC_();
  pose[0] = C[0];
  pose[1] = C[1];
  pose[2] = C[2];
  WorldR_().GetRotationAnglesXYZ(pose[3], pose[4], pose[5]);
  return pose;
}

int CamPoseCalib::GetCoVarMatrix(Matrix<double>& cov) {
  if (!UseLM_) {
    KOV_ERR("covariance only for LM estimation yet.");
    return -1;
  }
  const int n = static_cast<int>(Points2D_.size());
  const int p = NumParameters_;
  if (NormalMatrix_.num_rows() != p || NormalMatrix_.num_cols() != p) {
    KOV_ERR("no normal matrix of " << p << " parameters: estimate first");
    return -1;
  }
  if (2 * n <= p) {
    KOV_ERR(n << " correspondences are too few for the covariance of " << p << " parameters");
    return -1;
  }
  const SVD svd(NormalMatrix_, 1e-8, true);
  const Matrix<double> inverse = svd.Invert();
  if (inverse.num_rows() != p) {
    KOV_ERR("the normal matrix cannot be inverted");
    return -1;
  }
  // MeanSquaredResidual_·n recovers the residual sum when every point counted; it is spread over
  // 2n − p degrees of freedom, e.g. 10 correspondences and 6 parameters divide by 14.
  const double sigma2 = MeanSquaredResidual_() * n / (2.0 * n - p);
  inverse.Multiply(sigma2, cov);
  cov.MakeSymmetric();
  return 0;
}

int CamPoseCalib::GetCoVarMatrixWorld(Matrix<double>& cov) {
  Matrix<double> sigma;
  if (GetCoVarMatrix(sigma) != 0) return -1;
  if (NumParameters_ != 6) {
    KOV_ERR("the world covariance covers the six pose parameters only, not " << NumParameters_);
    return -1;
  }
  sigma.MakeSymmetric();
  const Vector<double> mean = GetPoseParameters();
  GuessCoo2WoorlCoo transform(this);
  Vector<double> meanOut;
  Matrix<double> covOut;
  if (transform.Transform(mean, sigma, meanOut, covOut) != 0) {
    KOV_ERR("unable to transform the covariance into world coordinates");
    return -1;
  }
  cov = std::move(covOut);
  return 0;
}

// Maps a six-vector of position and XYZ angles from the guess frame to the world. The position is
// rotated by WorldR_, scaled by −1/Scale_ and offset by WorldC_; the angles come from Rinit_ times
// the rotation they describe.
int CamPoseCalib::TransformGuessToWorld_(const Vector<double>& x, Vector<double>& y) const {
  y.newsize(x.size());
  const RMatrix Rw = WorldR_();
  const Vector3 Cw = WorldC_();
  const Vector3 centre = Rw * Vector3(x[0], x[1], x[2]) * (-1.0 / Scale_) + Cw;
  y[0] = centre[0];
  y[1] = centre[1];
  y[2] = centre[2];
  RMatrixBase Q;
  Q.SetFromEulerAnglesXYZ(x[3], x[4], x[5]);
  return RMatrixBase(Rinit_ * Q).GetRotationAnglesXYZ(y[3], y[4], y[5]);
}

}  // namespace TARV

int GuessCoo2WoorlCoo::Transform_(const TARV::Vector<double>& src, TARV::Vector<double>& dst) {
  return calib_->TransformGuessToWorld_(src, dst);
}

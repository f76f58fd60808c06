/*
 * Fits a fisheye camera to checkerboard corners from several images. Calibrate builds the board
 * grid, then either searches the principal point or keeps a fixed one. For each candidate point,
 * CalibrateForPrincipalPoint_ does three things: ComputeExtrinsics solves each image's pose,
 * ComputeIntrinsics_ solves all images' polynomial and depths at once, and
 * ComputeReprojectionError_ scores the result. The grid, image size, principal point and
 * polynomial are members shared by these steps, so the grid and the principal point must be set
 * before any of them runs. The output lists and the polynomial hold whatever candidate was
 * evaluated last.
 */
#include "Tools/calibration/approximation/OmniCamCalib.h"

#include <cfloat>
#include <cmath>
#include <iostream>

#include "Base/Common/Diagnostics.h"
#include "Base/Geometry/HomgPoint3D.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/SVD.h"
#include "Base/Math/Vector.h"

namespace KOV {

using namespace TARV;

namespace {

// Negative below 0, otherwise non-negative.
bool SameSign(double a, double b) {
  // Zero counts with the positives, so t1 = 0 agrees with u0 = 0 or u0 = 3 but not with u0 = −3.
  return (a < 0.0) == (b < 0.0);
}

// Camera orientation and centre in the board frame from board-to-camera R and t.
void ToCameraPose(const RMatrix& R, const Vector3& t, RMatrix& orientation, Vector3& centre) {
  orientation = RMatrix(R.Transpose());
  // From X_cam = R X + t, the camera centre is the board point with X_cam = 0, that is −Rᵀ t; Rᵀ
  // turns camera axes into board axes.
  const Vector3 c = orientation * t;
  centre = Vector3(-c[0], -c[1], -c[2]);
}

}  // namespace

OmniCamCalib::OmniCamCalib()
    : width_(0.0),
      height_(0.0),
      principalX_(0.0),
      principalY_(0.0),
      radius_(0.0),
      optimizePrincipalPoint_(true),
      stopSize_(2.0),
      maxAngle_(180.0) {}

OmniCamCalib::~OmniCamCalib() = default;

// Row-major like the corner lists, index k = r · nx + c: with nx = 9 and size 30, index 10 lies at
// (30, 30). Each image's corners must come in this order.
void OmniCamCalib::GenerateGrid_(double size, unsigned nx, unsigned ny) {
  gridX_.clear();
  gridY_.clear();
  for (unsigned r = 0; r < ny; ++r)
    for (unsigned c = 0; c < nx; ++c) {
      gridX_.push_back(c * size);
      gridY_.push_back(r * size);
    }
}

double OmniCamCalib::Calibrate(const std::vector<CornerList>& corners, unsigned nx, unsigned ny,
                               double size, unsigned width, unsigned height,
                               ProjectionParametersSpherical& camera,
                               std::vector<RMatrix>& rotations,
                               std::vector<Vector3>& translations) {
  const size_t n = static_cast<size_t>(nx) * ny;
  if (!HasAllCorners(corners, n)) return DBL_MAX;

  width_ = width;
  height_ = height;
  GenerateGrid_(size, nx, ny);
  double error;
  if (optimizePrincipalPoint_) {
    // The first search range is the whole image in pixels, e.g. [0, 799] x [0, 599] for 800 x 600.
    error = OptimizePrincipalPoint_(0.0, width_ - 1.0, 0.0, height_ - 1.0, corners, rotations,
                                    translations);
  } else {
    // (0, 0) stands for "not given", so a principal point set exactly at the origin is replaced by
    // the image centre, e.g. (320, 240) for 640 x 480.
    if (principalX_ == 0.0 && principalY_ == 0.0) {
      principalX_ = width_ * 0.5;
      principalY_ = height_ * 0.5;
    }
    error = CalibrateForPrincipalPoint_(corners, rotations, translations);
  }
  const double mean = error / static_cast<double>(corners.size());

  camera.SetImageSize(width, height);
  camera.SetPrincipalPoint(principalX_, principalY_);
  if (radius_ != 0.0) camera.SetRadius(radius_);
  // maxAngle_ is the full view angle in degrees; dividing by 360 gives the half angle in radians,
  // e.g. 185° becomes 92.5°, about 1.6144 rad.
  double maxCamAngle = maxAngle_ * M_PI / 360.0;
  camera.SetAngleCalibPoly(maxCamAngle, polynomial_, true);

  std::cout << "OmniCamCalib done: Radius " << camera.GetRadius() << "\n"
            << "Mean reprojection error per image: " << mean << " pixel\n";
  return mean;
}

void OmniCamCalib::ThirdRow_(double r11, double r12, double r21, double r22, double& r31,
                             double& r32) {
  // r31 r32 = −L and r31² − r32² = 2M make r32² = √(M² + L²) − M and r31² = √(M² + L²) + M;
  // taking both magnitudes this way avoids dividing by r32, which vanishes for a board seen
  // fronto-parallel.
  const double L = r11 * r12 + r21 * r22;
  const double M = ((r12 * r12 + r22 * r22) - (r11 * r11 + r21 * r21)) / 2.0;
  const double root = std::sqrt(M * M + L * L);
  r32 = std::sqrt(std::max(0.0, root - M));
  r31 = std::sqrt(std::max(0.0, root + M));
  // Worked case (0.36, −0.48, 0.8, 0.6): L = 0.3072, M = −0.0896, root = 0.32, so r32 = 0.64 and
  // r31 = 0.48. r31 is negated because L > 0, giving r31 r32 = −0.3072 = −L.
  if (L > 0.0) r31 = -r31;
}

void OmniCamCalib::ComputeExtrinsics(const CornerList& corners, RMatrix& R, Vector3& t) {
  const int N = static_cast<int>(gridX_.size());
  Matrix<double> A(N, 6);
  for (int k = 0; k < N; ++k) {
    const double u = corners[k][0] - principalX_, v = corners[k][1] - principalY_;
    const double X = gridX_[k], Y = gridY_[k];
    // One row per corner of −v'(r11 X + r12 Y + t1) + u'(r21 X + r22 Y + t2) = 0, so h is the SVD
    // null vector.
    const double row[6] = {-X * v, -Y * v, X * u, Y * u, -v, u};
    for (int j = 0; j < 6; ++j) A[k][j] = row[j];
  }
  const SVD svd(A, 1e-8, true);
  const Vector<double> h = svd.GetNullvector();
  double r11 = h[0], r12 = h[1], r21 = h[2], r22 = h[3], t1 = h[4], t2 = h[5];
  double r31, r32;
  ThirdRow_(r11, r12, r21, r22, r31, r32);
  // The null vector has an arbitrary scale; lambda makes the first column (r11, r21, r31) unit
  // length and scales t1, t2 by the same factor.
  const double lambda = 1.0 / std::sqrt(r11 * r11 + r21 * r21 + r31 * r31);
  r11 *= lambda, r12 *= lambda, r21 *= lambda, r22 *= lambda, t1 *= lambda, t2 *= lambda;
  r31 *= lambda, r32 *= lambda;

  const double u0 = corners[0][0] - principalX_, v0 = corners[0][1] - principalY_;
  std::vector<RMatrix> candidates;
  auto candidate = [&](double s) {
    RMatrix C;
    C[0][0] = r11, C[0][1] = r12, C[1][0] = r21, C[1][1] = r22;
    C[2][0] = s * r31, C[2][1] = s * r32;
    return C;
  };
  // Corner 0 sits at grid (0, 0), so A = t1 and B = t2 there, and (t1, t2) must point like its
  // pixel offset (u0, v0). The null vector's sign is arbitrary, so on a mismatch the whole
  // solution is negated and tested again.
  if (SameSign(t1, u0) && SameSign(t2, v0)) {
    candidates = {candidate(1.0), candidate(-1.0)};
  } else {
    r11 = -r11, r12 = -r12, r21 = -r21, r22 = -r22, t1 = -t1, t2 = -t2;
    r31 = -r31, r32 = -r32;
    if (SameSign(t1, u0) && SameSign(t2, v0)) {
      candidates = {candidate(1.0), candidate(-1.0)};
    } else {
      KOV_WARN("No possible rotation matrix found! Check points and parameters! Using Identity!");
      candidates = {RMatrix()};
    }
  }

  t = Vector3(t1, t2, 0.0);
  bool found = false;
  for (const RMatrix& C : candidates) {
    Vector<double> solution;
    // Each candidate is fitted alone with t3 free. The first candidate, in order +1 then −1, whose
    // fit gives a2 = solution[1] > 0 is kept.
    ComputeIntrinsics_({&corners}, {C}, {t}, solution);
    if (solution[1] > 0.0) {
      R = C;
      found = true;
      break;
    }
  }
  if (!found) {
    KOV_WARN("No possible rotation matrix could be found");
    R = RMatrix();
  }
  // The third column is the cross product of the first two, which makes R right-handed; for the
  // identity fallback it yields (0, 0, 1) again.
  R[0][2] = R[1][0] * R[2][1] - R[1][1] * R[2][0];
  R[1][2] = R[0][1] * R[2][0] - R[0][0] * R[2][1];
  R[2][2] = R[0][0] * R[1][1] - R[0][1] * R[1][0];
}

void OmniCamCalib::ComputeIntrinsics_(const std::vector<const CornerList*>& corners,
                                      const std::vector<RMatrix>& R, const std::vector<Vector3>& t,
                                      Vector<double>& solution) {
  const int N = static_cast<int>(gridX_.size());
  const int n = static_cast<int>(corners.size());
  // The unknowns are a0, a2, a3 shared by all images plus one depth per image. With 54 corners and
  // 8 images the system is 864 x 11.
  Matrix<double> A(2 * N * n, 3 + n, MatrixZero);
  Vector<double> b(2 * N * n, 0.0);
  for (int i = 0; i < n; ++i) {
    const RMatrix& Ri = R[i];
    for (int k = 0; k < N; ++k) {
      const double u = (*corners[i])[k][0] - principalX_, v = (*corners[i])[k][1] - principalY_;
      const double rho = std::sqrt(u * u + v * v);
      const double X = gridX_[k], Y = gridY_[k];
      const double a = Ri[0][0] * X + Ri[0][1] * Y + t[i][0];
      const double bb = Ri[1][0] * X + Ri[1][1] * Y + t[i][1];
      const double d = Ri[2][0] * X + Ri[2][1] * Y;
      double* row0 = A[2 * N * i + 2 * k];
      double* row1 = A[2 * N * i + 2 * k + 1];
      // Row0 is P(ρ)B + v't3 = −v'D and row1 the same with A and u'; the unknown in column 3 + i
      // is −t3, which the caller negates back.
      row0[0] = bb, row0[1] = bb * rho * rho, row0[2] = bb * rho * rho * rho, row0[3 + i] = -v;
      row1[0] = a, row1[1] = a * rho * rho, row1[2] = a * rho * rho * rho, row1[3 + i] = -u;
      b[2 * N * i + 2 * k] = -d * v;
      b[2 * N * i + 2 * k + 1] = -d * u;
    }
  }
  SVD svd(true);
  svd.Solve(A, b, solution);
}

double OmniCamCalib::CalibrateForPrincipalPoint_(const std::vector<CornerList>& corners,
                                                 std::vector<RMatrix>& rotations,
                                                 std::vector<Vector3>& translations) {
  polynomial_.clear();
  rotations.clear();
  translations.clear();
  const size_t n = corners.size();
  std::vector<RMatrix> R(n);
  std::vector<Vector3> t(n);
  std::vector<const CornerList*> lists;
  for (size_t i = 0; i < n; ++i) {
    ComputeExtrinsics(corners[i], R[i], t[i]);
    lists.push_back(&corners[i]);
  }
  Vector<double> x;
  ComputeIntrinsics_(lists, R, t, x);
  // Stored in ascending powers with a1 fixed at 0.
  polynomial_ = {x[0], 0.0, x[1], x[2]};
  for (size_t i = 0; i < n; ++i) {
    t[i][2] = -x[3 + static_cast<int>(i)];
    RMatrix orientation;
    Vector3 centre;
    ToCameraPose(R[i], t[i], orientation, centre);
    rotations.push_back(orientation);
    translations.push_back(centre);
  }
  // A fit with a0 ≥ 0 or NaN is rejected here, after the poses are already filled, so the caller
  // gets those poses together with DBL_MAX.
  if (!(polynomial_[0] < 0.0)) return DBL_MAX;
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i)
    sum += ComputeReprojectionError_(corners[i], polynomial_, rotations[i], translations[i]);
  return sum;
}

double OmniCamCalib::OptimizePrincipalPoint_(double a, double b, double c, double d,
                                             const std::vector<CornerList>& corners,
                                             std::vector<RMatrix>& rotations,
                                             std::vector<Vector3>& translations) {
  // Quarter points and middle of each range: [0, 799] gives 199.75, 599.25 and 399.5. The next
  // range, 399.5 wide, is centred on the best point and not clipped to the image.
  const double qx = (b - a) / 4.0, qy = (d - c) / 4.0;
  const double xs[3] = {a + qx, b - qx, (a + b) / 2.0};
  const double ys[3] = {c + qy, d - qy, (c + d) / 2.0};
  double best = DBL_MAX, bestX = 0.0, bestY = 0.0;
  for (double x : xs)
    for (double y : ys) {
      SetPrincipalPoint(x, y);
      const double error = CalibrateForPrincipalPoint_(corners, rotations, translations);
      std::cout << "Reprojection Error: " << error << " with " << x << " / " << y << "\n";
      if (error < best) {
        best = error;
        bestX = x;
        bestY = y;
      }
    }
  // Stops once both ranges are under stopSize_. From 799 x 599 with stop 2, the widths reach
  // 799/512 ≈ 1.56 after nine halvings, so ten levels and 90 candidates run.
  if (stopSize_ > b - a && stopSize_ > d - c) {
    SetPrincipalPoint(bestX, bestY);
    // The outputs hold the loop's last candidate (the middle point), not the best one, so the best
    // is calibrated once more to fill them.
    const double error = CalibrateForPrincipalPoint_(corners, rotations, translations);
    std::cout << "\nOptimal principal: " << bestX << " / " << bestY << "\n"
              << "with reprojection error of all images: " << error << "\n";
    return error;
  }
  return OptimizePrincipalPoint_(bestX - qx, bestX + qx, bestY - qy, bestY + qy, corners, rotations,
                                 translations);
}

double OmniCamCalib::ComputeReprojectionError_(const CornerList& corners,
                                               const std::vector<double>& polynomial,
                                               const RMatrix& R, const Vector3& c) {
  ProjectionParametersSpherical camera;
  camera.SetPrincipalPoint(principalX_, principalY_);
  camera.SetImageSize(static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  if (radius_ != 0.0) camera.SetRadius(radius_);
  double maxCamAngle = maxAngle_ * M_PI / 360.0;
  camera.SetAngleCalibPoly(maxCamAngle, polynomial, true);
  camera.SetR(R);
  camera.SetC(c);
  const size_t N = gridX_.size();
  double sum = 0.0;
  for (size_t k = 0; k < N; ++k) {
    const HomgPoint2D p = camera.Project(HomgPoint3D(gridX_[k], gridY_[k], 0.0, 1.0), false);
    const double dx = p[0] - corners[k][0], dy = p[1] - corners[k][1];
    sum += dx * dx + dy * dy;
  }
  // RMS over the grid: every corner off by 3 px right and 4 px down gives 5.
  return std::sqrt(sum / static_cast<double>(N));
}

}  // namespace KOV

/*
 * Bundles the checkerboard steps of camera calibration: building board points and checking corner
 * counts, and calibrating a perspective camera through OpenCV or a spherical one through
 * OmniCamCalib or a pose estimator. It also scores per-image RMS reprojection error, takes a
 * median relative pose between two cameras over shared shots, and fills a corner grid from four
 * clicked corners by a homography. Board points and corner lists share one row-major order, index
 * r · nx + c. The image circle and maximal angle are static state, set by SetImageCircle and
 * SetMaxAngle and read by CalibrateSphericalFromCheckerboards whenever the intrinsics are unknown.
 */
#include "Tools/calibration/approximation/RigApproximation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <opencv2/calib3d.hpp>

#include "Base/Common/Diagnostics.h"
#include "Base/Geometry/KMatrix.h"
#include "Base/Math/SVD.h"
#include "Geometry/CoordinateTransform3D.h"
#include "Geometry/HMatrixEstimation.h"
#include "Geometry/OneView/PoseEst2D3DAnalytic.h"
#include "Tools/calibration/approximation/OmniCamCalib.h"

namespace KOV {

using namespace TARV;

namespace {

// A pose from OpenCV's rotation vector and translation (board to camera): R_cvᵀ and −R_cvᵀ t.
void PoseFromOpenCV(const cv::Mat& rvec, const cv::Mat& tvec, RMatrix& R, Vector3& c) {
  cv::Mat Rcv;
  cv::Rodrigues(rvec, Rcv);
  // Converted to double so that the at<double> reads below are valid whatever depth the input had.
  Rcv.convertTo(Rcv, CV_64F);
  cv::Mat t;
  // reshape(1, 3) gives a 3 x 1 single-channel matrix, so a translation stored as one
  // three-channel element can still be read by index.
  tvec.reshape(1, 3).convertTo(t, CV_64F);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = Rcv.at<double>(j, i);
  for (int i = 0; i < 3; ++i)
    c[i] = -(R[i][0] * t.at<double>(0) + R[i][1] * t.at<double>(1) + R[i][2] * t.at<double>(2));
}

std::vector<cv::Point3f> ObjectPoints(const std::vector<HomgPoint3D>& board, double z) {
  std::vector<cv::Point3f> points;
  for (const HomgPoint3D& X : board)
    points.emplace_back(static_cast<float>(X[0]), static_cast<float>(X[1]), static_cast<float>(z));
  return points;
}

std::vector<cv::Point2f> ImagePoints(const CornerList& corners, size_t n) {
  std::vector<cv::Point2f> points;
  // Only the first n corners are used, each divided by its third coordinate; corners beyond the
  // board are ignored.
  for (size_t k = 0; k < n; ++k)
    points.emplace_back(static_cast<float>(corners[k][0] / corners[k][2]),
                        static_cast<float>(corners[k][1] / corners[k][2]));
  return points;
}

}  // namespace

std::vector<HomgPoint3D> CheckerboardPoints(unsigned nx, unsigned ny, double size, double z) {
  std::vector<HomgPoint3D> points;
  points.reserve(static_cast<size_t>(nx) * ny);
  for (unsigned r = 0; r < ny; ++r)
    for (unsigned c = 0; c < nx; ++c) points.emplace_back(c * size, r * size, z, 1.0);
  return points;
}

bool HasAllCorners(const std::vector<CornerList>& corners, size_t n) {
  // n = 0 is refused like an empty list. Images with more than n corners pass, and the first short
  // image is the one reported.
  if (corners.empty() || n == 0) {
    KOV_ERR("no checkerboard corners to calibrate from");
    return false;
  }
  for (size_t i = 0; i < corners.size(); ++i)
    if (corners[i].size() < n) {
      KOV_ERR("image " << i << " holds " << corners[i].size() << " corners instead of " << n);
      return false;
    }
  return true;
}

double RigApproximation::CalibratePerspectiveFromCheckerboards(
    const std::vector<CornerList>& corners, unsigned nx, unsigned ny, double size, int width,
    int height, ProjectionParametersPerspective& camera, std::vector<RMatrix>& rotations,
    std::vector<Vector3>& translations, bool intrinsicsKnown) {
  const size_t n = static_cast<size_t>(nx) * ny;
  if (!HasAllCorners(corners, n)) return DBL_MAX;
  const std::vector<HomgPoint3D> board = CheckerboardPoints(nx, ny, size, kBoardPlaneZ);

  std::vector<cv::Mat> rvecs, tvecs;
  // OpenCV throws on input it cannot take (a zero or huge image size, degenerate corners): the
  // camera is then left as it was and the approximation fails like one without corners.
  try {
    if (intrinsicsKnown) {
      // Known intrinsics: only poses are solved, one solvePnP per image with K and k1, k2, p1, p2
      // from the camera; r0 is read but not passed on.
      const KMatrix K = camera.GetK();
      cv::Mat Kcv(3, 3, CV_32FC1), distortion(4, 1, CV_32FC1);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) Kcv.at<float>(i, j) = static_cast<float>(K[i][j]);
      double k1, k2, p1, p2, r0;
      camera.GetDistortion(k1, k2, p1, p2, r0);
      const double coefficients[4] = {k1, k2, p1, p2};
      for (int i = 0; i < 4; ++i) distortion.at<float>(i) = static_cast<float>(coefficients[i]);
      const std::vector<cv::Point3f> object = ObjectPoints(board, kBoardPlaneZ);
      for (const CornerList& image : corners) {
        cv::Mat rvec, tvec;
        cv::solvePnP(object, ImagePoints(image, n), Kcv, distortion, rvec, tvec);
        rvecs.push_back(rvec);
        tvecs.push_back(tvec);
      }
    } else {
      const std::vector<std::vector<cv::Point3f>> object(corners.size(),
                                                         ObjectPoints(board, kBoardPlaneZ));
      std::vector<std::vector<cv::Point2f>> image;
      for (const CornerList& list : corners) image.push_back(ImagePoints(list, n));
      cv::Mat Kcv, distortion = cv::Mat::zeros(4, 1, CV_64F);
      // The camera holds k1 k2 p1 p2 only: OpenCV would widen the vector and fit k3 too, and the
      // four coefficients kept of that fit would belong to no fit at all.
      cv::calibrateCamera(object, image, cv::Size(width, height), Kcv, distortion, rvecs, tvecs,
                          cv::CALIB_FIX_K3);
      // Converted to double so that ptr<double> below reads the right element size.
      distortion.convertTo(distortion, CV_64F);
      // Degenerate corners (all in one point, say) give no camera, though OpenCV returns one.
      if (!cv::checkRange(Kcv) || !cv::checkRange(distortion)) {
        KOV_ERR("OpenCV found no camera for the corners of " << corners.size() << " images");
        return DBL_MAX;
      }
      const double* d = distortion.ptr<double>();
      // Only as many coefficients as the camera's distortion type holds are copied: two for
      // radial, four otherwise, with Brown's fifth set to 0. Any other type keeps its distortion
      // unchanged.
      switch (camera.GetDistortionType()) {
        case DISTYPE_RADIAL:
          camera.SetDistortionRadial(d[0], d[1]);
          break;
        case DISTYPE_DEF:
          camera.SetDistortionDefault(d[0], d[1], d[2], d[3]);
          break;
        case DISTYPE_BROWN:
          camera.SetDistortionBrown(d[0], d[1], d[2], d[3], 0.0);
          break;
      }
      KMatrix K;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) K[i][j] = Kcv.at<double>(i, j);
      camera.SetPrincipalPoint(K[0][2], K[1][2]);
      camera.SetImageSize(static_cast<unsigned>(width), static_cast<unsigned>(height));
      camera.SetK(K);
    }
  } catch (const cv::Exception& e) {
    KOV_ERR("OpenCV could not calibrate the camera from " << corners.size()
                                                          << " images: " << e.what());
    return DBL_MAX;
  }

  // The outputs are cleared only after OpenCV succeeded, so a failed call leaves them as they
  // were.
  rotations.clear();
  translations.clear();
  double sum = 0.0;
  for (size_t i = 0; i < corners.size(); ++i) {
    RMatrix R;
    Vector3 c;
    PoseFromOpenCV(rvecs[i], tvecs[i], R, c);
    rotations.push_back(R);
    translations.push_back(c);
    // The camera is posed per image to score it, and it keeps the last image's pose afterwards.
    // The result is the mean of the per-image RMS errors.
    camera.SetR(R);
    camera.SetC(c);
    sum += ComputeReprojectionError(corners[i], board, camera);
  }
  return sum / static_cast<double>(corners.size());
}

// Static, so one image circle and angle hold for every spherical calibration in the process. A
// centre of (0, 0) and radius 0 mean not given; 180° is the default full angle.
float RigApproximation::circleX_ = 0.0f;
float RigApproximation::circleY_ = 0.0f;
float RigApproximation::circleRadius_ = 0.0f;
float RigApproximation::maxAngle_ = 180.0f;

void RigApproximation::SetImageCircle(float x, float y, float radius) {
  circleX_ = x;
  circleY_ = y;
  circleRadius_ = radius;
}

void RigApproximation::SetMaxAngle(float degrees) {
  maxAngle_ = degrees;
}

void RigApproximation::GetImageCircle(float& x, float& y, float& radius) {
  x = circleX_;
  y = circleY_;
  radius = circleRadius_;
}

float RigApproximation::GetMaxAngle() {
  return maxAngle_;
}

double RigApproximation::CalibrateSphericalFromCheckerboards(
    const std::vector<CornerList>& corners, unsigned nx, unsigned ny, double size, unsigned width,
    unsigned height, ProjectionParametersSpherical& camera, std::vector<RMatrix>& rotations,
    std::vector<Vector3>& translations, bool intrinsicsKnown) {
  if (!intrinsicsKnown) {
    OmniCamCalib calib;
    // A circle centre other than (0, 0) fixes the principal point and turns the search off; a
    // centre with only one nonzero coordinate still counts as given.
    if (circleX_ != 0.0f || circleY_ != 0.0f) {
      calib.SetPrincipalPoint(circleX_, circleY_);
      calib.SetOptimizePrincipalPoint(false);
    } else {
      calib.SetOptimizePrincipalPoint(true);
    }
    // The radius is passed only when nonzero; 0 leaves the circle to the polynomial.
    if (circleRadius_ != 0.0f) calib.SetRadius(circleRadius_);
    calib.SetMaxAngle(static_cast<double>(maxAngle_));
    return calib.Calibrate(corners, nx, ny, size, width, height, camera, rotations, translations);
  }

  // Known intrinsics: the camera's projection is kept and only each image's pose is estimated,
  // from unprojected rays.
  const size_t n = static_cast<size_t>(nx) * ny;
  if (!HasAllCorners(corners, n)) return DBL_MAX;
  const std::vector<HomgPoint3D> board = CheckerboardPoints(nx, ny, size, kBoardPlaneZ);
  Matrix3x3<double> boardCov(MatrixZero);
  // Equal small covariances for every point and ray, so each correspondence weighs the same in the
  // estimate.
  for (int i = 0; i < 3; ++i) boardCov[i][i] = 1e-6;
  Matrix<double> rayCov(2, 2, MatrixZero);
  rayCov[0][0] = rayCov[1][1] = 1e-6;

  PoseEst2D3DAnalytic estimator;
  estimator.SetMaxIterations(1000);
  estimator.SetAccuracy(1e-12);
  estimator.SetStartFromIdentity(true);
  // One pose object, taken from the camera, is passed to every image's estimate and read back
  // after it.
  PoseParametrization pose = camera.GetPoseParametrization();
  double sum = 0.0;
  for (size_t i = 0; i < corners.size(); ++i) {
    std::vector<HomgPoint2D> rays;
    std::vector<HomgPoint2DCov> rayCovs;
    std::vector<HomgPoint3D> points;
    std::vector<HomgPoint3DCov> pointCovs;
    for (size_t k = 0; k < n; ++k) {
      const Vector3 ray = camera.UnProjectToPointLocal(corners[i][k], 1.0, false);
      // Only rays in front of the camera have a normalised image point: a ray in the image
      // plane has none, and one beyond 90° from the axis would stand for the opposite ray.
      if (ray[2] < 1e-12) continue;
      rays.emplace_back(ray[0] / ray[2], ray[1] / ray[2], 1.0);
      rayCovs.emplace_back(rayCov);
      points.push_back(board[k]);
      pointCovs.emplace_back(boardCov);
    }
    // A negative return is only reported; the pose read back afterwards is still stored and
    // scored.
    if (estimator.Estimate(rays, rayCovs, points, pointCovs, pose) < 0)
      KOV_ERR("Error in pose Estimation for image:" << i);
    RMatrix R;
    R.SetFromQuaternion(pose.GetOrientation());
    rotations.push_back(R);
    translations.push_back(pose.GetPosition());
    camera.SetR(R);
    camera.SetC(pose.GetPosition());
    sum += ComputeReprojectionError(corners[i], board, camera);
  }
  return sum / static_cast<double>(corners.size());
}

double RigApproximation::ComputeReprojectionError(const CornerList& corners,
                                                  const std::vector<HomgPoint3D>& boardPoints,
                                                  const ProjectionParametersBase& camera) {
  if (corners.size() < boardPoints.size()) {
    KOV_ERR("fewer corners (" << corners.size() << ") than board points (" << boardPoints.size()
                              << ")");
    return DBL_MAX;
  }
  // After the check above, an empty board returns 0 rather than dividing by zero.
  if (boardPoints.empty()) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < boardPoints.size(); ++i) {
    HomgPoint3D X = boardPoints[i];
    // The weight is set to 1, so the first three entries are used as Euclidean coordinates as they
    // stand.
    X[3] = 1.0;
    const HomgPoint2D p = camera.Project(X, false);
    const double dx = p[0] - corners[i][0], dy = p[1] - corners[i][1];
    sum += dx * dx + dy * dy;
  }
  // RMS in pixels over the board: an offset of (6, 8) px at every corner gives 10.
  return std::sqrt(sum / static_cast<double>(boardPoints.size()));
}

int RigApproximation::ComputeMeanRelativeTransform(const std::vector<RMatrix>& rotationsA,
                                                   const std::vector<Vector3>& centresA,
                                                   const std::vector<RMatrix>& rotationsB,
                                                   const std::vector<Vector3>& centresB,
                                                   std::vector<bool> usable, RMatrix& rotation,
                                                   Vector3& translation) {
  std::vector<double> components[12];
  // Runs over B's shots. A shot is skipped when it is missing from rotationsA, either centre list
  // or usable, or when it is marked unusable.
  for (size_t k = 0; k < rotationsB.size(); ++k) {
    if (k >= usable.size() || !usable[k] || k >= rotationsA.size() || k >= centresA.size() ||
        k >= centresB.size())
      continue;
    CoordinateTransform3D A, B, relative;
    A.SetR(rotationsA[k]);
    A.Set(A.GetQ(), centresA[k], 1.0);
    B.SetR(rotationsB[k]);
    B.Set(B.GetQ(), centresB[k], 1.0);
    relative.SetRelativeTransform(B, A);
    const RMatrixBase R = relative.GetR();
    // The centre and the nine rotation entries of each shot's relative pose are gathered as twelve
    // separate samples.
    for (int i = 0; i < 3; ++i) components[i].push_back(relative.GetC()[i]);
    for (int e = 0; e < 9; ++e) components[3 + e].push_back(R.begin()[e]);
  }
  if (components[0].empty()) {
    KOV_ERR("no usable shot for the relative pose");
    return -1;
  }
  double median[12];
  for (int i = 0; i < 12; ++i) {
    std::vector<double>& values = components[i];
    std::sort(values.begin(), values.end());
    // Entry-wise median; with an even count the upper middle is taken, e.g. 1, 2, 5, 9 give 5. The
    // twelve medians may come from different shots.
    median[i] = values[values.size() / 2];
  }
  translation = Vector3(median[0], median[1], median[2]);

  // An entry-wise median of rotations is in general no rotation, so it is replaced by the nearest
  // rotation from its SVD.
  Matrix<double> M(3, 3);
  for (int e = 0; e < 9; ++e) M.begin()[e] = median[3 + e];
  const SVD svd(M, 1e-8, true);
  const Matrix<double>& U = svd.GetU();
  const Matrix<double>& VT = svd.GetVT();
  Matrix3x3<double> UVt;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      UVt[i][j] = U[i][0] * VT[0][j] + U[i][1] * VT[1][j] + U[i][2] * VT[2][j];
  // The nearest rotation U diag(1, 1, det(U Vᵀ)) Vᵀ: a reflection flips its weakest axis.
  const double sign = UVt.GetDeterminant() < 0.0 ? -1.0 : 1.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      rotation[i][j] = U[i][0] * VT[0][j] + U[i][1] * VT[1][j] + sign * U[i][2] * VT[2][j];
  // On the −1 return above, rotation and translation are left untouched.
  return 0;
}

void RigApproximation::InterpolateCorners(const HomgPoint2D& first, const HomgPoint2D& second,
                                          const HomgPoint2D& third, const HomgPoint2D& fourth,
                                          unsigned nx, unsigned ny, CornerList& corners) {
  // Grid indices span 0..nx−1 by 0..ny−1; nx or ny of 0 gives an extent of 0 instead of −1.
  const double right = nx > 0 ? nx - 1.0 : 0.0, bottom = ny > 0 ? ny - 1.0 : 0.0;
  const std::vector<HomgPoint2D> grid = {HomgPoint2D(0, 0, 1), HomgPoint2D(right, 0, 1),
                                         HomgPoint2D(right, bottom, 1), HomgPoint2D(0, bottom, 1)};
  // The clicks must follow the grid order: first at index (0, 0), second at (nx−1, 0), third at
  // (nx−1, ny−1), fourth at (0, ny−1).
  const std::vector<HomgPoint2D> clicked = {first, second, third, fourth};
  HMatrix H;
  HMatrixEstimation estimation(true);
  estimation.Compute(grid, clicked, H);

  corners.clear();
  for (unsigned r = 0; r < ny; ++r)
    for (unsigned c = 0; c < nx; ++c) {
      // Each index (c, r) is mapped by H. For clicks forming a parallelogram, with first (100,
      // 100), second (180, 100) and nx = 9, index (4, 0) lands at (140, 100).
      HomgPoint2D p(H * Vector3(c, r, 1.0));
      // A weight within 1e-12 of 0 marks a point at infinity, which is kept with w = 0 instead of
      // being divided; every other point is normalised to w = 1.
      if (p[2] > -1e-12 && p[2] < 1e-12)
        p[2] = 0.0;
      else
        p = HomgPoint2D(p[0] / p[2], p[1] / p[2], 1.0);
      corners.push_back(p);
    }
}

}  // namespace KOV

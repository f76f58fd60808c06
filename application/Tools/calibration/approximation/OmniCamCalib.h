#pragma once
// OmniCamCalib: calibration of one fisheye camera from the checkerboard corners of several
// images, after Scaramuzza's omnidirectional model.
//
// A pixel at the offset (u', v') from the principal point, ρ = √(u'² + v'²), sees the ray
//
//   (u', v', −P(ρ)),    P(ρ) = a0 + a2 ρ² + a3 ρ³    (a1 = 0),
//
// so its angle to the optical axis is atan2(ρ, −P(ρ)); a valid calibration has a0 < 0. The
// board lies in the plane z = 0 of its frame, corner (row r, column c) at (c · size, r · size);
// a board point X maps into the camera by X_cam = R X + t, and the ray through its pixel is
// parallel to X_cam. The cross product of the two vanishes, which gives three equations per
// corner, all linear:
//
//   u' B − v' A = 0                     A = r11 X + r12 Y + t1,  B = r21 X + r22 Y + t2,
//   P(ρ) B + v' t3 = −v' D              D = r31 X + r32 Y.
//   P(ρ) A + u' t3 = −u' D
//
// The first, free of P and t3, fixes (r11, r12, r21, r22, t1, t2) up to scale as the null vector
// of an N x 6 system. Orthonormality of the first two columns of R then gives r31 and r32 up to
// a common sign, and the scale (first column of unit length), the sign of the solution (the
// first corner's t1, t2 must point the way of its pixel offset) and the sign of (r31, r32) (the
// one whose single-image fit has a2 > 0) complete R and (t1, t2). The other two equations of
// all images at once are then linear in (a0, a2, a3, t3 of every image), solved in the least-
// squares sense.
//
// The principal point is either given or searched: nine candidates on a 3 x 3 grid over the
// range (quarter, three-quarter, middle), each calibrated in full and scored by the summed
// reprojection error of all images, the range then halved about the best, until both ranges
// are below the stop size. Every candidate is printed.
//
//   OmniCamCalib calib;
//   calib.SetMaxAngle(185.0);
//   double mean = calib.Calibrate(corners, 9, 6, 30.0, 640, 480, camera, rotations, centres);

#include <vector>

#include "Base/Math/Vector3.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Geometry/RMatrix.h"
#include "Tools/calibration/approximation/RigApproximation.h"

namespace KOV {

class OmniCamCalib {
 public:
  /// Empty grid, principal point (0, 0), radius 0 (not given), search on, stop size 2 px,
  /// maximal angle 180°.
  OmniCamCalib();
  ~OmniCamCalib();

  void SetOptimizePrincipalPoint(bool on) { optimizePrincipalPoint_ = on; }
  void SetPrincipalPoint(double x, double y) {
    principalX_ = x;
    principalY_ = y;
  }
  void SetRadius(float radius) { radius_ = radius; }
  /// Full view angle in degrees.
  void SetMaxAngle(double degrees) { maxAngle_ = degrees; }
  double GetPrincipalX() const { return principalX_; }
  double GetPrincipalY() const { return principalY_; }
  /// (a0, 0, a2, a3) of the last calibration of a principal point.
  const std::vector<double>& GetPolynomial() const { return polynomial_; }

  /// Calibrates the camera from the corners (nx · ny per image) and fills it: image size,
  /// principal point, radius (when given) and the polynomial with half the maximal angle. The
  /// lists receive per image the camera's orientation (camera to board) and its centre in the
  /// board frame. Returns the mean reprojection error per image in pixels; DBL_MAX / n when no
  /// principal point gives a valid calibration; DBL_MAX after a report (nothing changed) when
  /// there is no image or an image holds fewer than nx · ny corners.
  double Calibrate(const std::vector<CornerList>& corners, unsigned nx, unsigned ny, double size,
                   unsigned width, unsigned height, TARV::ProjectionParametersSpherical& camera,
                   std::vector<TARV::RMatrix>& rotations, std::vector<TARV::Vector3>& translations);

  /// Board-to-camera R and t = (t1, t2, 0) of one image at the current principal point.
  void ComputeExtrinsics(const CornerList& corners, TARV::RMatrix& R, TARV::Vector3& t);

 protected:
  void GenerateGrid_(double size, unsigned nx, unsigned ny);

  /// Least-squares (a0, a2, a3, t3 of each image) for the given board-to-camera poses.
  void ComputeIntrinsics_(const std::vector<const CornerList*>& corners,
                          const std::vector<TARV::RMatrix>& R, const std::vector<TARV::Vector3>& t,
                          TARV::Vector<double>& solution);

  /// Calibrates every image at the current principal point; fills the polynomial and the
  /// output poses. Returns the summed reprojection error, DBL_MAX when a0 is not negative.
  double CalibrateForPrincipalPoint_(const std::vector<CornerList>& corners,
                                     std::vector<TARV::RMatrix>& rotations,
                                     std::vector<TARV::Vector3>& translations);

  /// The recursive search over [a, b] x [c, d]; returns the summed error of the best point.
  double OptimizePrincipalPoint_(double a, double b, double c, double d,
                                 const std::vector<CornerList>& corners,
                                 std::vector<TARV::RMatrix>& rotations,
                                 std::vector<TARV::Vector3>& translations);

  /// RMS distance in pixels between the corners and the grid projected by a camera with the
  /// polynomial, orientation R (camera to board) and centre c.
  double ComputeReprojectionError_(const CornerList& corners, const std::vector<double>& polynomial,
                                   const TARV::RMatrix& R, const TARV::Vector3& c);

  /// (r31, r32) from the upper 2 x 2 block of a rotation known up to scale: the first
  /// candidate; the second is its negative. Defined for every block, a board seen
  /// fronto-parallel (r32 = 0) included.
  static void ThirdRow_(double r11, double r12, double r21, double r22, double& r31, double& r32);

  std::vector<double> gridX_;
  std::vector<double> gridY_;
  double width_;
  double height_;
  double principalX_;
  double principalY_;
  double radius_;
  bool optimizePrincipalPoint_;
  double stopSize_;
  double maxAngle_;
  std::vector<double> polynomial_;
};

}  // namespace KOV

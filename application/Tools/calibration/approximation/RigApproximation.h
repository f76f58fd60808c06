#pragma once
// RigApproximation: first estimates of the cameras of a rig from checkerboard corners, before
// the joint estimation refines them. Static operations only.
//
// Board frame: the inner corner in row r and column c is the board point
// (c · size, r · size, kBoardPlaneZ). Every stage of the calibration, the renderings included,
// sees the board in this one plane, so a pose means the same board wherever it goes. Corners are
// given per image as a CornerList, row by row, corner k in row k / nx and column k mod nx.
//
// Every pose returned per image is the camera's orientation R (camera to board) and its centre
// c in the board frame. OpenCV's extrinsics (R_cv, t_cv) map the board into the camera,
// X_cam = R_cv X + t_cv, so R = R_cvᵀ and c = −R_cvᵀ t_cv.
//
// Perspective cameras go through OpenCV: with unknown intrinsics a full calibration over all
// images (focal lengths, principal point and the four coefficients k1, k2, p1, p2; k3 stays 0),
// with known intrinsics the extrinsics of every image alone.
//
// Spherical (fisheye) cameras go through OmniCamCalib, or, with known intrinsics, through the
// pose estimator of each image from the viewing rays of its corners. The image circle and the
// field of view that the user measured reach that calibration through two process-wide values
// (the GUI thread sets them just before it calibrates, on the same thread).
//
// The rig's relative poses are the component-wise medians of the per-shot relative poses: the
// median is robust against the odd shot whose board pose went wrong. The median matrix need not
// be a rotation and is replaced by the nearest one.
//
// Four clicked outer corners of a board are expanded to the whole grid through the homography
// of the board plane.

#include <vector>

#include "Base/Geometry/CornerList.h"
#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Geometry/HomgPoint3D.h"
#include "Base/Math/Vector3.h"
#include "Geometry/ProjectionParametersBase.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Geometry/RMatrix.h"

namespace KOV {

using TARV::CornerList;

/// The plane z of the board in the board frame, in every stage.
constexpr double kBoardPlaneZ = 0.0;

/// The board points (c · size, r · size, z, 1) for r = 0 .. ny − 1, c = 0 .. nx − 1, in corner
/// order.
std::vector<TARV::HomgPoint3D> CheckerboardPoints(unsigned nx, unsigned ny, double size, double z);

/// Whether there is an image and every image holds at least n corners (n > 0); reports the
/// first that does not.
bool HasAllCorners(const std::vector<CornerList>& corners, size_t n);

class RigApproximation {
 public:
  RigApproximation() = delete;

  /// Intrinsics (unless known) and one pose per image of a perspective camera. The camera
  /// keeps its distortion type; the pose lists are emptied and refilled in image order, and
  /// the camera takes the pose of the last image. Returns the mean over the images of
  /// ComputeReprojectionError, or DBL_MAX after a report (nothing changed) when there is no
  /// image or an image holds fewer than nx · ny corners.
  static double CalibratePerspectiveFromCheckerboards(const std::vector<CornerList>& corners,
                                                      unsigned nx, unsigned ny, double size,
                                                      int width, int height,
                                                      TARV::ProjectionParametersPerspective& camera,
                                                      std::vector<TARV::RMatrix>& rotations,
                                                      std::vector<TARV::Vector3>& translations,
                                                      bool intrinsicsKnown);

  /// Root mean square distance in pixels between the projections (with distortion) of the
  /// board points and the corners. DBL_MAX after a report when there are fewer corners than
  /// board points.
  static double ComputeReprojectionError(const CornerList& corners,
                                         const std::vector<TARV::HomgPoint3D>& boardPoints,
                                         const TARV::ProjectionParametersBase& camera);

  /// Pose of camera B in the frame of camera A, R = R_Aᵀ R_B and c = R_Aᵀ (c_B − c_A), as the
  /// component-wise median over the shots k whose flag is set and that all four lists hold
  /// (the upper median for an even count), the rotation made the nearest rotation matrix.
  /// Returns 0, or −1 after a report (results untouched) when no shot is usable.
  static int ComputeMeanRelativeTransform(const std::vector<TARV::RMatrix>& rotationsA,
                                          const std::vector<TARV::Vector3>& centresA,
                                          const std::vector<TARV::RMatrix>& rotationsB,
                                          const std::vector<TARV::Vector3>& centresB,
                                          std::vector<bool> usable, TARV::RMatrix& rotation,
                                          TARV::Vector3& translation);

  /// The image circle the user measured (centre (0, 0): not measured; radius 0: not measured)
  /// and the full view angle of the lens in degrees, for the spherical calibration.
  static void SetImageCircle(float x, float y, float radius);
  static void SetMaxAngle(float degrees);
  static void GetImageCircle(float& x, float& y, float& radius);
  static float GetMaxAngle();

  /// Intrinsics (unless known) and one pose per image of a fisheye camera. Without known
  /// intrinsics the fisheye calibration runs, searching the principal point unless the image
  /// circle's centre was measured; the lists are refilled and the camera's pose stays. With
  /// known intrinsics every image's pose is estimated from the viewing rays of its corners
  /// (a ray in the image plane has no normalised image point and is left out); a failed pose is
  /// reported and the previous one kept. The poses are appended, the camera takes the last.
  /// Returns the mean reprojection error per image in pixels.
  static double CalibrateSphericalFromCheckerboards(const std::vector<CornerList>& corners,
                                                    unsigned nx, unsigned ny, double size,
                                                    unsigned width, unsigned height,
                                                    TARV::ProjectionParametersSpherical& camera,
                                                    std::vector<TARV::RMatrix>& rotations,
                                                    std::vector<TARV::Vector3>& translations,
                                                    bool intrinsicsKnown);

  /// The whole grid of nx x ny corners from the corners of row 0 column 0, row 0 column
  /// nx − 1, row ny − 1 column nx − 1 and row ny − 1 column 0, in that order. A corner whose
  /// homogeneous weight vanishes is (x, y, 0).
  static void InterpolateCorners(const TARV::HomgPoint2D& first, const TARV::HomgPoint2D& second,
                                 const TARV::HomgPoint2D& third, const TARV::HomgPoint2D& fourth,
                                 unsigned nx, unsigned ny, CornerList& corners);

 private:
  static float circleX_, circleY_, circleRadius_;
  static float maxAngle_;
};

}  // namespace KOV

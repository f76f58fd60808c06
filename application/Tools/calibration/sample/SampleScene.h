#pragma once
// The rig and the shots of the sample project that ships with the calibration tool, and the
// renderer that turns them into the images a real rig would have taken.
//
// The rig: two colour cameras ("left", "right", 640 x 480, radial distortion k1, k2) and one
// time-of-flight camera ("tof", 176 x 144) whose measured distance carries the linear error
// d' = 1.01 d + 10 mm. Camera 0 (left) carries the rig pose; the others sit relative to it.
// On request the right camera is a fisheye: 640 x 480, a field of view of 190 degrees, the
// Scaramuzza polynomial (-230, 0, 3e-3, -1e-6), an image circle of 309 pixels, mounted turned
// away from the others so that the board lies well off its axis. Outside its image circle the
// fisheye's image is black.
//
// The world is the board's frame: inner corner (i, j) lies at (i s, j s, 0) with s the square
// size, the board has one square beyond the inner corners on every side and around that a white
// margin one square wide; behind the board, at z = kWallZ, stands a grey wall. Cameras look
// along +z from negative z, so a camera without rotation sees the board unmirrored with its
// first inner corner at the top left.
//
// Rendering works in board units (squares): every grid cell (floor(u), floor(v)) is uniform, a
// square, a piece of the margin or of the background, and every cell is convex. A pixel whose
// four corners (pixel centres are integer coordinates, so the corners lie at ±0.5) fall into
// the same cell is therefore uniform; any other pixel is averaged over kSupersampling² points,
// the board coordinates of which are interpolated bilinearly between its corners (distortion and
// perspective are smooth far below a pixel). This is area coverage within 1/kSupersampling²,
// enough for corner finders to land within a few hundredths of a pixel of the projected
// corners; a Gaussian blur, by default slight, stands for the lens. Distances are taken along the
// ray through the pixel centre, as a time-of-flight pixel measures them, and the depth error
// applied by the camera's own depth model.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Image/Image.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersBase.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/RMatrix.h"

namespace KOV {

struct SampleBoard {
  int cornersX = 9;
  int cornersY = 6;
  int squareSize = 40;  // millimetres
  bool topLeftBlack = true;
};

/// What of the rig and the shots may differ from the shipped sample; the defaults are its own.
/// A camera given another image size keeps its focal length and its principal point's place
/// relative to the image centre, as the same lens on a larger sensor.
struct SampleRigOptions {
  SampleBoard board;
  unsigned colourWidth = 640, colourHeight = 480;
  unsigned tofWidth = 176, tofHeight = 144;
  /// The shots' distances (mm) are spread over nearest … farthest as the shipped ones are over
  /// 790 … 850.
  double nearest = 790.0, farthest = 850.0;
  /// The points the shots aim at lie this many times as far from the board's centre as the
  /// shipped ones (at most 10 mm), so that the board wanders over wider views.
  double aimSpread = 1.0;
  /// Camera 1 a fisheye colour camera instead of the perspective one (see SampleScene). Its
  /// image keeps its own size and is not scaled with the other colour cameras.
  bool fisheye = false;
  /// Standard deviation (pixels) of the Gaussian blur of every lens; 0 leaves each pixel's
  /// covered area alone.
  double blur = 0.6;
};

/// The shot of the rig: view direction of camera 0 (yaw about the board's y axis, then pitch
/// about its x axis, degrees), roll about that direction, the distance of the rig's centre from
/// the board point it looks at, and that point's offset from the board's centre (mm).
struct SampleShot {
  double distance;
  double yaw;
  double pitch;
  double roll;
  double offsetX;
  double offsetY;
};

class SampleScene {
 public:
  static constexpr int kNumCCDCameras = 2;
  static constexpr int kNumCameras = 3;
  static constexpr int kSupersampling = 32;
  static constexpr double kWallZ = 1500.0;
  /// Reflectances: black and white squares, margin (white), background.
  static constexpr double kBlack = 0.08;
  static constexpr double kWhite = 0.92;
  static constexpr double kBackground = 0.4;

  /// The shipped sample: all twelve shots at full resolution. A smaller variant keeps the
  /// first `numShots` shots and scales the colour cameras' images (size, focal length and
  /// principal point) by `colourScale`; the time-of-flight camera stays as it is. `options`
  /// changes the board, the image sizes and the distances before that.
  explicit SampleScene(int numShots = 12, double colourScale = 1.0,
                       const SampleRigOptions& options = SampleRigOptions());

  const SampleBoard& Board() const { return board_; }
  /// Turns a camera of the rig about its optical axis by `degrees`, as a camera mounted turned.
  void TurnCamera(int cam, double degrees);
  int NumShots() const { return static_cast<int>(shots_.size()); }
  /// List base name of a camera: "left", "right", "tof".
  static const char* CameraName(int cam);
  /// Whether a camera of the rig is a fisheye camera.
  bool Spherical(int cam) const;

  /// The rig with camera 0 at the world origin, the cameras named as the calibration tool names
  /// them for this project.
  TARV::Projection Rig() const;
  /// The rig placed for a shot (camera 0 at its world pose).
  TARV::Projection ShotRig(int shot) const;
  /// A camera of a shot with its world pose, owned by the caller.
  std::unique_ptr<TARV::ProjectionParametersBase> Camera(int shot, int cam) const;

  /// The inner corners of the board as the camera sees them, row by row.
  std::vector<TARV::HomgPoint2D> Corners(const TARV::ProjectionParametersBase& camera) const;
  /// Reflectance of the scene averaged over every pixel and blurred (one channel, 0 … 1).
  TARV::Image<float> RenderReflectance(const TARV::ProjectionParametersBase& camera) const;
  /// Reflectance of the cell (u, v) lies in (board units); `onPlate` says whether it is board.
  double Reflectance(double u, double v, bool& onPlate) const;
  /// Measured distance (mm) at every pixel centre: along the ray to board or wall, with the
  /// depth error of the time-of-flight camera applied.
  TARV::Image<float> RenderDistance(const TARV::ProjectionParametersPerspectiveDepth& camera) const;

 private:
  SampleBoard board_;
  double blur_;
  std::vector<SampleShot> shots_;
  TARV::Projection rig_;
};

/// Angle (degrees) of the rotation that takes orientation `a` to `b`: how far an estimated
/// orientation lies from the truth.
inline double AngleBetween(const TARV::RMatrix& a, const TARV::RMatrix& b) {
  const TARV::Matrix3x3<double> d = a.Transpose() * b;
  const double cosine = (d[0][0] + d[1][1] + d[2][2] - 1.0) / 2.0;
  return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / M_PI;
}

}  // namespace KOV

/*
 * Builds the sample calibration rig from fixed ground-truth tables and renders synthetic
 * checkerboard reflectance images and time-of-flight distance maps for it. The constructor first
 * scales the twelve built-in shots, then fits each camera to the requested image size and adds it
 * to rig_; when asked, camera 1 is a spherical model instead. ShotRig places camera 0 so that the
 * time-of-flight camera's centre looks at the aimed board point from the shot's distance. Camera
 * cuts one camera out of that placed rig with its world pose, and Corners, RenderReflectance and
 * RenderDistance all take such a camera. TurnCamera changes rig_, so it must be called before any
 * shot is taken.
 */
#include "Tools/calibration/sample/SampleScene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "Base/Geometry/HomgPoint3D.h"
#include "Base/Math/Matrix3x3.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Geometry/RMatrix.h"

namespace KOV {

using TARV::HomgPoint2D;
using TARV::Matrix3x3;
using TARV::Vector3;

namespace {

constexpr double kDegree = M_PI / 180.0;

// Rotation about coordinate axis `axis` (0 x, 1 y, 2 z); a and b are the other two axes in cyclic
// order, which gives the right-handed sign pattern. For axis 1, a = 2 and b = 0, so r[0][2] = s
// and r[2][0] = -s.
Matrix3x3<double> Rotation(int axis, double degrees) {
  const double c = std::cos(degrees * kDegree);
  const double s = std::sin(degrees * kDegree);
  Matrix3x3<double> r(TARV::MatrixIdentity);
  const int a = (axis + 1) % 3;
  const int b = (axis + 2) % 3;
  r[a][a] = c;
  r[a][b] = -s;
  r[b][a] = s;
  r[b][b] = c;
  return r;
}

// Camera-to-world rotation for yaw (about y), then pitch (about x), then roll (about z).
TARV::RMatrix YawPitchRoll(double yaw, double pitch, double roll) {
  // Applied to a camera-frame vector, the roll acts first, then the pitch, then the yaw.
  return TARV::RMatrix(Rotation(1, yaw) * Rotation(0, pitch) * Rotation(2, roll));
}

// Ground truth of one camera. Focal length and principal point are in pixels for the width x
// height listed here; the constructor moves and scales them when the image size or colourScale
// differs.
struct CameraTruth {
  double focal, aspect, cx, cy, k1, k2;
  Vector3 centre;  // relative to camera 0 (mm)
  double yaw, pitch, roll;
  unsigned width, height;
};

// Two colour cameras 15 cm apart, turned slightly towards each other, and the time-of-flight
// camera between them and a little above.
const std::array<CameraTruth, SampleScene::kNumCameras> kCameras = {{
    {560.0, 1.0, 323.4, 236.8, -0.14, 0.07, Vector3(0, 0, 0), 0, 0, 0, 640, 480},
    {572.0, 1.002, 317.2, 242.1, -0.11, 0.04, Vector3(150.0, 2.0, -3.0), -5.0, 0.6, -0.8, 640, 480},
    {196.0, 1.0, 87.3, 73.9, -0.06, 0.01, Vector3(75.0, -38.0, 8.0), -2.5, -1.2, 0.5, 176, 144},
}};

// The fisheye that may take the right camera's place: where the right camera sits, turned 46
// degrees to the side and 12 down, so that the board lies well off its axis.
struct FisheyeTruth {
  unsigned width, height;
  double cx, cy;
  std::vector<double> polynomial;  // Scaramuzza's, lowest power first
  double maxAngle;                 // degrees, half the field of view
  double yaw, pitch, roll;
};
const FisheyeTruth kFisheye = {640,  480,  321.6, 238.3, {-230.0, 0.0, 3e-3, -1e-6},
                               95.0, 46.0, -12.0, 4.0};

// The fisheye takes neither the colour image size options nor colourScale; only its centre comes
// from the caller. maxAngle is converted from degrees to radians before it is handed to the model.
std::unique_ptr<TARV::ProjectionParametersSpherical> FisheyeCamera(const Vector3& centre) {
  const FisheyeTruth& t = kFisheye;
  auto camera = std::make_unique<TARV::ProjectionParametersSpherical>();
  camera->SetImageSize(t.width, t.height);
  camera->SetPrincipalPoint(t.cx, t.cy);
  double maxAngle = t.maxAngle * kDegree;
  camera->SetAngleCalibPoly(maxAngle, t.polynomial, true);
  camera->SetR(YawPitchRoll(t.yaw, t.pitch, t.roll));
  camera->SetC(centre);
  return camera;
}

// The linear depth error of the time-of-flight camera: d' = (1 + d1) d + d0.
const std::vector<double> kDepthError = {10.0, 0.01};

// The rig is aimed with the time-of-flight camera, whose view is the narrowest.
const Vector3 kRigCentre = kCameras[SampleScene::kNumCCDCameras].centre;

}  // namespace

SampleScene::SampleScene(int numShots, double colourScale, const SampleRigOptions& options)
    : board_(options.board),
      blur_(options.blur),
      shots_{
          {800, 0, 0, 0, 0, 0},         {820, 24, 0, 6, 10, -5},    {820, -24, 4, -6, -5, 5},
          {810, 0, 24, 9, 0, 10},       {820, 0, -24, -8, 5, -10},  {800, 20, 18, 14, 0, 0},
          {830, -20, -17, -12, -10, 0}, {830, 14, -12, 22, 5, 5},   {840, -10, 12, -20, 0, 0},
          {790, 20, -8, 3, 10, 0},      {800, -16, 14, 15, -5, -5}, {850, 6, -6, 32, 0, 5},
      } {
  // Keeps the first numShots shots and clamps the count to 1 … 12; numShots 0 keeps one shot and
  // 20 keeps all twelve.
  shots_.resize(std::min(shots_.size(), static_cast<std::size_t>(std::max(numShots, 1))));
  // Whole millimetres times the new span, then divided by the old one: the shipped distances
  // come out exactly as they are.
  constexpr double kNearest = 790.0, kSpan = 850.0 - kNearest;
  for (SampleShot& s : shots_) {
    // Linear remap of 790 … 850 onto nearest … farthest. With nearest 400 and farthest 1000, shot
    // distance 820 becomes 400 + 30 · 600 / 60 = 700.
    s.distance =
        options.nearest + (s.distance - kNearest) * (options.farthest - options.nearest) / kSpan;
    // aimSpread 0 aims every shot at the board's centre.
    s.offsetX *= options.aimSpread;
    s.offsetY *= options.aimSpread;
  }
  for (int cam = 0; cam < kNumCameras; ++cam) {
    // The fisheye keeps the right camera's centre but uses its own rotation and image size.
    if (cam == 1 && options.fisheye) {
      auto fisheye = FisheyeCamera(kCameras[cam].centre);
      fisheye->SetIdentifier(std::string(CameraName(cam)) + "-CCD-Fisheye-Camera-01");
      rig_.AddCamera(*fisheye);
      continue;
    }
    // A copy, so that the size and scale changes below leave the table untouched.
    CameraTruth t = kCameras[cam];
    const bool colour = cam < kNumCCDCameras;
    const unsigned width = colour ? options.colourWidth : options.tofWidth;
    const unsigned height = colour ? options.colourHeight : options.tofHeight;
    // Keeps the principal point's offset from the image centre. Going from 640 to 1280 wide, cx
    // 323.4 becomes 643.4, still 3.4 pixels right of the new centre 640.
    t.cx += (static_cast<double>(width) - t.width) / 2.0;
    t.cy += (static_cast<double>(height) - t.height) / 2.0;
    t.width = width;
    t.height = height;
    if (colour) {
      // Scaling comes after the resize. At 0.5 the left camera gets focal length 280, cx 161.7 and
      // a 320 x 240 image.
      t.focal *= colourScale;
      t.cx *= colourScale;
      t.cy *= colourScale;
      // Rounds rather than truncates, so a product such as 479.9999 still gives 480.
      t.width = static_cast<unsigned>(std::lround(t.width * colourScale));
      t.height = static_cast<unsigned>(std::lround(t.height * colourScale));
    }
    std::unique_ptr<TARV::ProjectionParametersPerspective> camera;
    if (cam < kNumCCDCameras) {
      camera = std::make_unique<TARV::ProjectionParametersPerspective>();
    } else {
      auto depth =
          std::make_unique<TARV::ProjectionParametersPerspectiveDepth>(TARV::DEPTH_MODEL_LINEAR);
      // Linear depth model over the model's own depth range, with d0 = 10 and d1 = 0.01 from
      // kDepthError.
      depth->SetDepthCalibrationParameters(kDepthError, depth->GetMinDepth(), depth->GetMaxDepth());
      camera = std::move(depth);
    }
    camera->SetImageSize(t.width, t.height);
    camera->SetFocalLength(t.focal);
    camera->SetAspectRatio(t.aspect);
    camera->SetPrincipalPoint(t.cx, t.cy);
    camera->SetDistortionRadial(t.k1, t.k2);
    camera->SetR(YawPitchRoll(t.yaw, t.pitch, t.roll));
    camera->SetC(t.centre);
    const char* kind =
        cam < kNumCCDCameras ? "-CCD-Perspective-Camera-" : "-PMD-Perspective-Camera-";
    // Identifiers come out as "left-CCD-Perspective-Camera-00", "right-CCD-Perspective-Camera-01"
    // and "tof-PMD-Perspective-Camera-00". The time-of-flight camera is numbered from 0 among the
    // PMD cameras.
    const int number = cam < kNumCCDCameras ? cam : cam - kNumCCDCameras;
    camera->SetIdentifier(std::string(CameraName(cam)) + kind + "0" + std::to_string(number));
    rig_.AddCamera(*camera);
  }
}

// cam must lie in 0 … kNumCameras - 1, because kNames is indexed with no check.
const char* SampleScene::CameraName(int cam) {
  static const char* const kNames[kNumCameras] = {"left", "right", "tof"};
  return kNames[cam];
}

// True only for camera 1, and only when the scene was built with options.fisheye.
bool SampleScene::Spherical(int cam) const {
  return dynamic_cast<const TARV::ProjectionParametersSpherical*>(
             rig_.GetParameters(static_cast<unsigned>(cam))) != nullptr;
}

// Post-multiplying by a z rotation turns the camera about its own optical axis and leaves its
// centre alone. The change is made in rig_, so every later Rig, ShotRig and Camera call sees it.
void SampleScene::TurnCamera(int cam, double degrees) {
  TARV::ProjectionParametersBase* camera = rig_.GetParameters(static_cast<unsigned>(cam));
  camera->SetR(TARV::RMatrix(camera->GetR() * Rotation(2, degrees)));
}

// Copies every camera of rig_ into a new Projection, so callers cannot change the scene's rig.
TARV::Projection SampleScene::Rig() const {
  TARV::Projection rig;
  for (unsigned cam = 0; cam < rig_.GetNumCameras(); ++cam) rig.AddCamera(*rig_.GetParameters(cam));
  rig.SetIdentifier("sample-rig");
  return rig;
}

TARV::Projection SampleScene::ShotRig(int shot) const {
  // at() throws for a shot index outside 0 … NumShots() - 1.
  const SampleShot& s = shots_.at(static_cast<std::size_t>(shot));
  TARV::Projection rig = Rig();
  const TARV::RMatrix r = YawPitchRoll(s.yaw, s.pitch, s.roll);
  const Vector3 view = r * Vector3(0, 0, 1);
  // Board centre plus the shot's offset. With the default 9 x 6 inner corners and 40 mm squares
  // the centre is (160, 100, 0).
  const Vector3 target((board_.cornersX - 1) * board_.squareSize / 2.0 + s.offsetX,
                       (board_.cornersY - 1) * board_.squareSize / 2.0 + s.offsetY, 0.0);
  TARV::ProjectionParametersBase* first = rig.GetParameters(0);
  first->SetR(r);
  // Places camera 0 so that the point kRigCentre of the rig frame lies `distance` back along the
  // view from the target. For shot 0 (identity rotation, distance 800) C = (160, 100, -800) - (75,
  // -38, 8) = (85, 138, -808).
  first->SetC(target - s.distance * view - r * kRigCentre);
  return rig;
}

// Clones one camera of the placed rig and gives it its global R and C, so the returned camera
// stands alone in world coordinates.
std::unique_ptr<TARV::ProjectionParametersBase> SampleScene::Camera(int shot, int cam) const {
  const TARV::Projection rig = ShotRig(shot);
  std::unique_ptr<TARV::ProjectionParametersBase> camera(
      rig.GetParameters(static_cast<unsigned>(cam))->Clone());
  camera->SetR(rig.GetGlobalR(static_cast<unsigned>(cam)));
  camera->SetC(rig.GetGlobalC(static_cast<unsigned>(cam)));
  return camera;
}

// Projects inner corner (i, j) at (i s, j s, 0), row by row with j outer, and divides by the
// homogeneous coordinate.
std::vector<HomgPoint2D> SampleScene::Corners(const TARV::ProjectionParametersBase& camera) const {
  std::vector<HomgPoint2D> corners;
  for (int j = 0; j < board_.cornersY; ++j) {
    for (int i = 0; i < board_.cornersX; ++i) {
      HomgPoint2D p = camera.Project(
          TARV::HomgPoint3D(i * board_.squareSize, j * board_.squareSize, 0.0, 1.0), false);
      corners.emplace_back(p[0] / p[2], p[1] / p[2]);
    }
  }
  return corners;
}

// u and v are in squares, with inner corner i at u = i. With cornersX 9, columns -1 … 8 are
// squares, -2 and 9 are margin and anything else is background. onPlate is true for the margin as
// well.
double SampleScene::Reflectance(double u, double v, bool& onPlate) const {
  const double column = std::floor(u);
  const double row = std::floor(v);
  onPlate = column >= -2 && column <= board_.cornersX && row >= -2 && row <= board_.cornersY;
  if (!onPlate) return kBackground;
  if (column < -1 || column > board_.cornersX - 1 || row < -1 || row > board_.cornersY - 1) {
    return kWhite;  // the margin
  }
  // The shift by one gives the top-left square (-1, -1) an even sum, so it is black exactly when
  // topLeftBlack is set; it also keeps the operand of % non-negative.
  const bool odd = (static_cast<long>(column + 1 + row + 1) % 2) != 0;
  return board_.topLeftBlack != odd ? kBlack : kWhite;
}

namespace {

// Where the ray through a pixel meets the board plane, in squares; NaN when it does not.
struct BoardPoint {
  double u, v;
};

// Intersects the world ray c + t · ray with the plane z = 0, where t = -c_z / ray_z is returned in
// `distance`. A t that is zero, negative or NaN gives NaN. An infinite t gets through but yields
// non-finite coordinates, which the callers test with isfinite.
BoardPoint OnBoard(const TARV::ProjectionParametersBase& camera, const TARV::RMatrix& r,
                   const Vector3& c, double x, double y, double square, double& distance) {
  const Vector3 ray = r * camera.UnProjectLocal(HomgPoint2D(x, y), false);
  distance = -c[2] / ray[2];
  if (!(distance > 0.0)) return {NAN, NAN};
  return {(c[0] + distance * ray[0]) / square, (c[1] + distance * ray[1]) / square};
}

}  // namespace

TARV::Image<float> SampleScene::RenderReflectance(
    const TARV::ProjectionParametersBase& camera) const {
  const unsigned width = camera.GetImageWidth();
  const unsigned height = camera.GetImageHeight();
  const TARV::RMatrix r = camera.GetR();
  const Vector3 c = camera.GetC();
  const double square = board_.squareSize;
  // Board points of the pixel corners: corner (x, y) is pixel (x - 0.5, y - 0.5).
  std::vector<BoardPoint> grid(static_cast<std::size_t>(width + 1) * (height + 1));
  double unused;
  for (unsigned y = 0; y <= height; ++y) {
    for (unsigned x = 0; x <= width; ++x) {
      grid[y * (width + 1) + x] = OnBoard(camera, r, c, x - 0.5, y - 0.5, square, unused);
    }
  }
  TARV::Image<float> image;
  image.Init(width, height, 1);
  float* out = image.GetImageData();
  bool onPlate;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const BoardPoint& p00 = grid[y * (width + 1) + x];
      const BoardPoint& p10 = grid[y * (width + 1) + x + 1];
      const BoardPoint& p01 = grid[(y + 1) * (width + 1) + x];
      const BoardPoint& p11 = grid[(y + 1) * (width + 1) + x + 1];
      const BoardPoint all[4] = {p00, p10, p01, p11};
      bool finite = true;
      bool sameCell = true;
      for (const BoardPoint& p : all) {
        finite = finite && std::isfinite(p.u) && std::isfinite(p.v);
        // A pixel counts as uniform only if all four corners share p00's cell.
        sameCell = sameCell && std::floor(p.u) == std::floor(p00.u) &&
                   std::floor(p.v) == std::floor(p00.v);
      }
      double value;
      if (!finite) {
        // The board plane lies behind the camera for part of the pixel, or the pixel lies
        // outside a fisheye's image circle, where the lens gives no light.
        value = camera.UnProjectLocal(HomgPoint2D(x, y), false).NormL2() > 0.0 ? kBackground : 0.0;
      } else if (sameCell) {
        value = Reflectance(p00.u, p00.v, onPlate);
      } else {
        double sum = 0.0;
        for (int j = 0; j < kSupersampling; ++j) {
          // Samples sit at the centres of a kSupersampling x kSupersampling grid in the pixel, and
          // each is mapped bilinearly between the four corner board points. a = b = 0.5 gives the
          // mean of the four corners.
          const double b = (j + 0.5) / kSupersampling;
          for (int i = 0; i < kSupersampling; ++i) {
            const double a = (i + 0.5) / kSupersampling;
            const double u =
                (1 - b) * ((1 - a) * p00.u + a * p10.u) + b * ((1 - a) * p01.u + a * p11.u);
            const double v =
                (1 - b) * ((1 - a) * p00.v + a * p10.v) + b * ((1 - a) * p01.v + a * p11.v);
            sum += Reflectance(u, v, onPlate);
          }
        }
        value = sum / (kSupersampling * kSupersampling);
      }
      out[y * width + x] = static_cast<float>(value);
    }
  }
  // The lens's blur: edges as sharp as the supersampling leaves them bias gradient-based corner
  // refinement by up to a tenth of a pixel, which a real camera's optics never show.
  if (blur_ > 0.0) {
    // The cv::Mat wraps the image's own buffer, so the blur, done in place, writes straight into
    // the returned image. BORDER_REPLICATE keeps the image edge from being pulled towards an
    // outside value.
    cv::Mat view(static_cast<int>(height), static_cast<int>(width), CV_32F, out);
    cv::GaussianBlur(view, view, cv::Size(0, 0), blur_, blur_, cv::BORDER_REPLICATE);
  }
  return image;
}

TARV::Image<float> SampleScene::RenderDistance(
    const TARV::ProjectionParametersPerspectiveDepth& camera) const {
  // The depth model keeps caches for its splines, so it is applied through a copy.
  TARV::ProjectionParametersPerspectiveDepth model(camera);
  const unsigned width = camera.GetImageWidth();
  const unsigned height = camera.GetImageHeight();
  const TARV::RMatrix r = camera.GetR();
  const Vector3 c = camera.GetC();
  TARV::Image<float> image;
  image.Init(width, height, 1);
  float* out = image.GetImageData();
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      double distance;
      // Pixel centres are used as they are, with no ±0.5 and no supersampling: one ray per
      // time-of-flight pixel.
      const BoardPoint p = OnBoard(camera, r, c, x, y, board_.squareSize, distance);
      bool onPlate = false;
      // Called only for onPlate; the reflectance is thrown away, and the margin counts as board.
      if (std::isfinite(p.u)) Reflectance(p.u, p.v, onPlate);
      if (!onPlate) {
        const Vector3 ray = r * camera.UnProjectLocal(HomgPoint2D(x, y), false);
        // Pixels off the plate hit the wall plane z = kWallZ instead; with c_z = -800 and ray_z =
        // 1 the distance is 2300.
        distance = (kWallZ - c[2]) / ray[2];
      }
      float measured = static_cast<float>(distance);
      // Turns the true distance into the measured one in place. Under the linear error d' = 1.01 d
      // + 10, 800 becomes 818.
      model.DistortDepth(HomgPoint2D(x, y), measured);
      out[y * width + x] = measured;
    }
  }
  return image;
}

}  // namespace KOV

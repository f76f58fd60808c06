// The estimator's parameter model: configuration, blocks, images and the global index.

#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Base/Math/SVD.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/ParallelTasks.h"
#include "Tools/calibration/engine/ParameterMove.h"

using namespace TARV;

namespace KOV {

namespace {
// Holds the estimator's parameters as blocks of doubles of five kinds (camera intrinsics, poses,
// depth, intensity, depth-intensity) plus parallel per-image records naming the blocks each image
// uses. The Add methods append blocks and images and return their indices; the model setters fix
// block sizes and so must run before those blocks are added. Each parameter also has a global
// index, with kinds in that order and blocks of a kind back to back, which GetKindOffset_, Locate_
// and GetParameterIndices_ derive from the current block counts. Pose reads go through SeenBlock_,
// which adds any step ParameterMove reports; IncrementParameter_ and FoldRotationIncrements_
// change stored values under the recursive parameter mutex.
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

// Starts idle, with no iteration done, every stage flag cleared and one threshold per stage,
// falling from 0.001 for reprojection to 1e-20 for intensity.
DepthCalibration::DepthCalibration()
    : lastResult(0),
      publishDisplayImage(false),
      saveDebugImages(false),
      paused(false),
      pauseRequest(false),
      stopRequest(false),
      renderThreads_(MachineThreads()) {
  // Every program that estimates renders image-sized buffers hundreds of times an iteration.
  KeepFreedMemoryForReuse();
  running = false;
  finished = false;
  newResult = false;
  renderingStageEntered = false;
  depthStageReached = false;
  intensityStageReached = false;
  intensityCalibrationOn = false;
  iterationCount = 0;
  debugImageCounter = 0;
  reprojectionThreshold = 0.001;
  depthThreshold = 1e-5;
  renderingThreshold = 1e-8;
  intensityThreshold = 1e-20;
}

void DepthCalibration::SetCheckerboard(int x, int y, double size, bool blackFirst) {
  cornersX = x;
  cornersY = y;
  squareSize = size;
  topLeftBlack = blackFirst;
}

// Models 0, 1 and 2 give intrinsic blocks of 6, 8 and 9 values; for a perspective camera that is
// four K values and then 2, 4 or 5 distortion terms. An out-of-range model is logged and leaves
// the model and count as they were. The count sizes each later AddIntrinsics block and scales
// every global offset, so set it before adding intrinsics.
int DepthCalibration::SetRadialDistortionModel(int model) {
  static const int counts[] = {6, 8, 9};
  if (model < 0 || model > 2) {
    KOV_ERR("Not a valid model");
    return -1;
  }
  radialModel = model;
  intrinsicCount = counts[model];
  return 0;
}

// Depth blocks get 6 values for the polynomial model, 2 for the linear one and, for the spline,
// two fewer than the perspective-depth spline parameter count. An unknown model is logged and
// changes neither depthModel nor depthCount.
void DepthCalibration::SetDepthErrorModel(int model) {
  switch (model) {
    case DEPTH_MODEL_POLYNOM:
      depthCount = 6;
      break;
    case DEPTH_MODEL_LINEAR:
      depthCount = 2;
      break;
    case DEPTH_MODEL_SPLINE:
      depthCount =
          static_cast<int>(ProjectionParametersPerspectiveDepth().GetNrSplineParameters()) - 2;
      break;
    default:
      KOV_ERR("Not a valid model");
      return;
  }
  depthModel = model;
}

// Returns an empty string when the camera can be estimated, otherwise a message naming it.
// Coefficients past the cubic may be present as long as each is exactly zero, so a stored quartic
// term of 0 passes.
std::string DepthCalibration::WhyFisheyeCannotBeEstimated(
    const ProjectionParametersSpherical& camera) {
  // The block holds the camera's Scaramuzza polynomial up to the cubic term; a camera known
  // only by its angle table (as files hold it) has none to start from.
  std::vector<double> poly;
  camera.GetAngleCalibPoly(poly);
  if (poly.empty())
    return "The fisheye camera " + camera.GetIdentifier() +
           " has no angle calibration polynomial: approximate it first";
  for (size_t k = 4; k < poly.size(); ++k)
    if (poly[k] != 0.0)
      return "The fisheye camera " + camera.GetIdentifier() +
             " has a polynomial of a higher degree than three, which cannot be estimated";
  return "";
}

// Builds one block of intrinsicCount values from the projection's first camera only and returns
// its index, or -1 with nothing stored. The block, radius, maximum angle and image size vectors
// grow together and share the camera index. With no camera the pointer is null, both casts fail
// and the error branch is taken.
int DepthCalibration::AddIntrinsics(const Projection& projection) {
  const ProjectionParametersBase* camera =
      projection.GetNumCameras() > 0 ? projection.GetParameters(0) : nullptr;
  std::vector<double> block(intrinsicCount, 0.0);
  double radius = -1.0, maxAngle = 0.0;
  if (const auto* perspective = dynamic_cast<const ProjectionParametersPerspective*>(camera)) {
    const KMatrix K = perspective->GetK();
    double distortion[5];
    perspective->GetDistortion(distortion[0], distortion[1], distortion[2], distortion[3],
                               distortion[4]);
    // Layout fx, fy, cx, cy, then the distortion terms in the camera's order; with 6 values only
    // the first two are kept, with 8 the first four.
    block[0] = K[0][0];
    block[1] = K[1][1];
    block[2] = K[0][2];
    block[3] = K[1][2];
    for (int k = 4; k < intrinsicCount; ++k) block[k] = distortion[k - 4];
  } else if (const auto* spherical = dynamic_cast<const ProjectionParametersSpherical*>(camera)) {
    const std::string why = WhyFisheyeCannotBeEstimated(*spherical);
    if (!why.empty()) {
      KOV_ERR(why);
      return -1;
    }
    std::vector<double> poly;
    spherical->GetAngleCalibPoly(poly);
    // Spherical layout: polynomial coefficients 0 to 3 (fewer if the polynomial is shorter),
    // principal point in 4 and 5; values 6 and up stay zero.
    for (size_t k = 0; k < 4 && k < poly.size(); ++k) block[k] = poly[k];
    block[4] = spherical->GetPrincipalX();
    block[5] = spherical->GetPrincipalY();
    // For perspective cameras the radius stays -1 and the maximum angle 0.
    radius = spherical->GetRadius();
    maxAngle = spherical->GetMaxCamAngle();
  } else {
    KOV_ERR("Neither perspective nor spherical camera, can not add here ");
    return -1;
  }
  intrinsics.push_back(block);
  cameraRadius.push_back(radius);
  cameraMaxAngle.push_back(maxAngle);
  cameraImageSizes.emplace_back(static_cast<int>(camera->GetImageWidth()),
                                static_cast<int>(camera->GetImageHeight()));
  return static_cast<int>(intrinsics.size()) - 1;
}

// A pose block holds the centre in values 0 to 2 and a rotation increment in 3 to 5, starting at
// zero; the rotation itself is kept in baseRotations under the same index.
int DepthCalibration::AddPose(const RMatrix& rotation, const Vector3& centre) {
  poses.push_back({centre[0], centre[1], centre[2], 0.0, 0.0, 0.0});
  baseRotations.push_back(rotation);
  return static_cast<int>(poses.size()) - 1;
}

// The vector must have intensityCount values, because the offsets and Locate_ assume each block of
// a kind has the kind's count; the same holds for the depth and depth-intensity Add methods.
int DepthCalibration::AddIntensityParameters(const std::vector<double>& values) {
  intensityParams.push_back(values);
  return static_cast<int>(intensityParams.size()) - 1;
}

int DepthCalibration::AddDepthParameters(const std::vector<double>& values) {
  depthParams.push_back(values);
  return static_cast<int>(depthParams.size()) - 1;
}

int DepthCalibration::AddDepthIntensityParameters(const std::vector<double>& values) {
  depthIntensityParams.push_back(values);
  return static_cast<int>(depthIntensityParams.size()) - 1;
}

// Appends one entry to each per-image vector, so one index addresses the same image in all of
// them. A projection is copied only when given; otherwise a default Projection is stored with a
// false flag.
int DepthCalibration::AddImage_(const std::string& file, const CornerList& corners, bool isDepth,
                                bool isSpherical, bool hasDepthBlock, int camera, int pose,
                                int rigPose, bool inRig, const Projection* projection,
                                int modelBlock, int depthIntensityBlock) {
  imageFiles.push_back(file);
  imageCorners.push_back(corners);
  imagePose.push_back(pose);
  imageRigPose.push_back(rigPose);
  imageInRig.push_back(inRig);
  imageCamera.push_back(camera);
  imageProjections.push_back(projection ? *projection : Projection());
  imageHasProjection.push_back(projection != nullptr);
  imageIsDepth.push_back(isDepth);
  imageIsSpherical.push_back(isSpherical);
  imageHasDepthBlock.push_back(hasDepthBlock);
  imageModelBlock.push_back(modelBlock);
  imageDepthIntensityBlock.push_back(depthIntensityBlock);
  return static_cast<int>(imageFiles.size()) - 1;
}

// Plain image: intrinsics come from the shared camera block, with no rig pose.
int DepthCalibration::AddImage(const std::string& file, const CornerList& corners, bool isDepth,
                               bool isSpherical, bool hasDepthBlock, int camera, int pose,
                               int modelBlock, int depthIntensityBlock) {
  return AddImage_(file, corners, isDepth, isSpherical, hasDepthBlock, camera, pose, 0, false,
                   nullptr, modelBlock, depthIntensityBlock);
}

// Rig image: its parameters also include the rig pose block.
int DepthCalibration::AddRigImage(const std::string& file, const CornerList& corners, bool isDepth,
                                  bool isSpherical, bool hasDepthBlock, int camera, int pose,
                                  int rigPose, int modelBlock, int depthIntensityBlock) {
  return AddImage_(file, corners, isDepth, isSpherical, hasDepthBlock, camera, pose, rigPose, true,
                   nullptr, modelBlock, depthIntensityBlock);
}

// Camera 0 is recorded, but the image's own projection supplies its size and GetParameterIndices_
// lists no intrinsic block for it.
int DepthCalibration::AddImageWithProjection(const std::string& file, const CornerList& corners,
                                             bool isDepth, bool isSpherical, bool hasDepthBlock,
                                             const Projection& projection, int pose, int modelBlock,
                                             int depthIntensityBlock) {
  return AddImage_(file, corners, isDepth, isSpherical, hasDepthBlock, 0, pose, 0, false,
                   &projection, modelBlock, depthIntensityBlock);
}

int DepthCalibration::AddRigImageWithProjection(const std::string& file, const CornerList& corners,
                                                bool isDepth, bool isSpherical, bool hasDepthBlock,
                                                const Projection& projection, int pose, int rigPose,
                                                int modelBlock, int depthIntensityBlock) {
  return AddImage_(file, corners, isDepth, isSpherical, hasDepthBlock, 0, pose, rigPose, true,
                   &projection, modelBlock, depthIntensityBlock);
}

// Offset of a kind's first value in the global index: the sum of block count times block size over
// the kinds before it, which the KIND_ constants index in the order intrinsics, poses, depth,
// intensity, depth-intensity. With 2 cameras of 6 and 4 poses of 6, the depth offset is 12 + 24 =
// 36; kind 5 gives the total.
unsigned DepthCalibration::GetKindOffset_(int kind) const {
  const size_t counts[] = {intrinsics.size() * intrinsicCount, poses.size() * poseCount,
                           depthParams.size() * depthCount, intensityParams.size() * intensityCount,
                           depthIntensityParams.size() * depthIntensityCount};
  size_t offset = 0;
  for (int k = 0; k < kind && k < 5; ++k) offset += counts[k];
  return static_cast<unsigned>(offset);
}

unsigned DepthCalibration::GetParameterCount_() const {
  return GetKindOffset_(5);
}

// Reprojection, depth and rendering take growing prefixes of the index: intrinsics and poses, then
// depth blocks, then intensity blocks. The intensity stage count is the number of depth-intensity
// values alone. Unknown stages give 0.
unsigned DepthCalibration::GetStageParameterCount_(int stage) const {
  switch (stage) {
    case STAGE_REPROJECTION:
      return GetKindOffset_(KIND_DEPTH);
    case STAGE_DEPTH:
      return GetKindOffset_(KIND_INTENSITY);
    case STAGE_RENDERING:
      return GetKindOffset_(KIND_DEPTH_INTENSITY);
    case STAGE_INTENSITY:
      return GetParameterCount_() - GetKindOffset_(KIND_DEPTH_INTENSITY);
    default:
      return 0;
  }
}

// Walks the kinds until the index falls before a kind's end, then splits the local index by the
// block size. Index 34 with 12 intrinsic and 24 pose values: kind 1, local 22, block 3, value 4. A
// kind without blocks ends where it starts and is passed over; an index at or past the total
// returns false.
bool DepthCalibration::Locate_(unsigned index, int& kind, int& block, int& value) const {
  const int counts[] = {intrinsicCount, poseCount, depthCount, intensityCount, depthIntensityCount};
  for (kind = 0; kind < 5; ++kind) {
    const unsigned end = GetKindOffset_(kind + 1);
    if (index < end) {
      const unsigned local = index - GetKindOffset_(kind);
      block = static_cast<int>(local / counts[kind]);
      value = static_cast<int>(local % counts[kind]);
      return true;
    }
  }
  return false;
}

// Returns a copy of the block with the step ParameterMove reports for each value's global index
// added, so a step it holds shows in reads while the stored block stays unchanged.
std::vector<double> DepthCalibration::SeenBlock_(int kind, int block,
                                                 const std::vector<double>& values) const {
  const int counts[] = {intrinsicCount, poseCount, depthCount, intensityCount, depthIntensityCount};
  const unsigned first = GetKindOffset_(kind) + static_cast<unsigned>(block * counts[kind]);
  std::vector<double> seen = values;
  for (size_t k = 0; k < seen.size(); ++k)
    if (const double step = ParameterMove::StepOf(first + static_cast<unsigned>(k)); step != 0.0)
      seen[k] += step;
  return seen;
}

// Adds step to the stored value for good; an index at or past the total is logged and changes
// nothing.
void DepthCalibration::IncrementParameter_(unsigned index, double step) {
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  int kind = 0, block = 0, value = 0;
  if (!Locate_(index, kind, block, value)) {
    KOV_ERR("IncrementParameter: ParameterID out of bounds!");
    return;
  }
  // Must list the block vectors in the same kind order as GetKindOffset_ and Locate_.
  std::vector<std::vector<double>>* blocks[] = {&intrinsics, &poses, &depthParams, &intensityParams,
                                                &depthIntensityParams};
  (*blocks[kind])[block][value] += step;
}

// Fills out with the global indices an image depends on, in this order: its camera's intrinsics
// unless it has its own projection, its pose, its rig pose if in a rig, then with withModelBlock
// its depth block (depth images that have one) or its intensity block. With depthIntensityOnly
// only the depth-intensity block is listed. A negative or too large block index adds nothing, so
// -1 means none. Returns the count, or -1 with out cleared for an unknown image.
int DepthCalibration::GetParameterIndices_(int image, std::vector<unsigned>& out,
                                           bool withModelBlock, bool depthIntensityOnly) {
  out.clear();
  if (image < 0 || image >= static_cast<int>(imageFiles.size())) return -1;
  const auto append = [&out](unsigned first, int count) {
    for (int k = 0; k < count; ++k) out.push_back(first + k);
  };
  if (depthIntensityOnly) {
    const int block = imageDepthIntensityBlock[image];
    if (block >= 0 && block < static_cast<int>(depthIntensityParams.size()))
      append(GetKindOffset_(KIND_DEPTH_INTENSITY) + block * depthIntensityCount,
             depthIntensityCount);
    return static_cast<int>(out.size());
  }
  // Intrinsics start at global index 0, so no kind offset is added.
  if (!imageHasProjection[image]) append(imageCamera[image] * intrinsicCount, intrinsicCount);
  append(GetKindOffset_(KIND_POSE) + imagePose[image] * poseCount, poseCount);
  if (imageInRig[image])
    append(GetKindOffset_(KIND_POSE) + imageRigPose[image] * poseCount, poseCount);
  if (withModelBlock) {
    const int block = imageModelBlock[image];
    if (imageIsDepth[image]) {
      if (imageHasDepthBlock[image] && block >= 0 && block < static_cast<int>(depthParams.size()))
        append(GetKindOffset_(KIND_DEPTH) + block * depthCount, depthCount);
    } else if (block >= 0 && block < static_cast<int>(intensityParams.size())) {
      append(GetKindOffset_(KIND_INTENSITY) + block * intensityCount, intensityCount);
    }
  }
  return static_cast<int>(out.size());
}

// Steps that move the image by a few thousandths of a pixel (a metre away, 0.01 mm or a
// rotation of 2 pi 1e-6; a focal length or principal point step of w 1e-5 moves an edge at the
// image border by 1e-5 of the width; a distortion step of 0.001 about as far): the rendered
// square edges are about a pixel wide, so larger steps would measure their curvature, not their
// slope, and the difference quotients of parameters that nearly trade off against each other
// (a principal point against a rotation, a focal length against a distance) would not resolve
// the small difference that tells them apart.
double DepthCalibration::GetParameterStep_(unsigned index, int image) {
  int kind = 0, block = 0, k = 0;
  if (!Locate_(index, kind, block, k)) return 1e-6;
  int w = 0, h = 0;
  GetImageSize_(image, w, h);
  const bool spherical =
      image >= 0 && image < static_cast<int>(imageIsSpherical.size()) && imageIsSpherical[image];
  switch (kind) {
    case KIND_INTRINSICS:
      if (spherical) {
        // The constant coefficient is the polynomial's scale, near minus the radius of a
        // radian: a step of 1e-5 would move the image by a hundred thousandth of a pixel,
        // below what float images resolve; 1e-3 moves it as far as the rotation steps do.
        if (k == 0) return 1e-3;
        // Coefficients 1 and 2 step by 1e-5 and the cubic by 1e-8; the principal point steps by w
        // and h times 1e-4, 0.064 and 0.048 at 640 x 480; values 6 and up take the 1e-6 default.
        if (k <= 2) return 1e-5;
        if (k == 3) return 1e-8;
        if (k == 4) return w * 1e-4;
        if (k == 5) return h * 1e-4;
      } else {
        // fx and cx scale with the width, fy and cy with the height, 0.0064 and 0.0048 at 640 x
        // 480; distortion values 4, 5 and 8 take 0.001, while 6 and 7 take the default.
        if (k == 0 || k == 2) return w * 1e-5;
        if (k == 1 || k == 3) return h * 1e-5;
        if (k == 4 || k == 5 || k == 8) return 0.001;
      }
      break;
    case KIND_POSE:
      // Values 0 to 2 move the centre, 3 to 5 the rotation increment.
      return k < 3 ? 0.01 : kTwoPi * 1e-6;
    case KIND_DEPTH:
      // Every spline value takes the same step; the other models give their first four values 1,
      // 0.1, 1e-4 and 1e-4, later ones the default.
      if (depthModel == DEPTH_MODEL_SPLINE) return 10.0;
      if (k == 0) return 1.0;
      if (k == 1) return 0.1;
      if (k == 2 || k == 3) return 1e-4;
      break;
    case KIND_INTENSITY:
      if (k == 0) return 5.0;
      if (k == 1) return 0.0390625;
      break;
    case KIND_DEPTH_INTENSITY:
      // The same three steps, 1, 0.1 and 0.01, for values 0 to 2 and again for 3 to 5.
      if (k == 0 || k == 3) return 1.0;
      if (k == 1 || k == 4) return 0.1;
      if (k == 2 || k == 5) return 0.01;
      break;
  }
  return 1e-6;
}

// Images with their own projection take its first camera's size, others the size AddIntrinsics
// stored for their camera. Returns -1, leaving width and height untouched, for an unknown image, a
// missing camera or a camera index out of range.
int DepthCalibration::GetImageSize_(int image, int& width, int& height) {
  if (image < 0 || image >= static_cast<int>(imageFiles.size())) return -1;
  if (imageHasProjection[image]) {
    const ProjectionParametersBase* camera = imageProjections[image].GetParameters(0);
    if (camera == nullptr) return -1;
    width = static_cast<int>(camera->GetImageWidth());
    height = static_cast<int>(camera->GetImageHeight());
    return 0;
  }
  const int camera = imageCamera[image];
  if (camera < 0 || camera >= static_cast<int>(cameraImageSizes.size())) return -1;
  width = cameraImageSizes[camera].first;
  height = cameraImageSizes[camera].second;
  return 0;
}

void DepthCalibration::GetPoseC_(int pose, Vector3& centre) {
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  const std::vector<double> p = SeenBlock_(KIND_POSE, pose, poses[pose]);
  centre = Vector3(p[0], p[1], p[2]);
}

// Uses the seen increment w = (p[3], p[4], p[5]); the base plus its skew matrix is only near a
// rotation, so it is replaced by U V^T from its SVD, the nearest orthogonal matrix. If the SVD is
// not valid, the unprojected sum is returned.
void DepthCalibration::GetPoseRotation_(int pose, Matrix3x3<double>& rotation) {
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  const std::vector<double> p = SeenBlock_(KIND_POSE, pose, poses[pose]);
  Matrix3x3<double> m = baseRotations[pose];
  // B + [w]x, added element by element.
  m[0][1] -= p[5];
  m[0][2] += p[4];
  m[1][0] += p[5];
  m[1][2] -= p[3];
  m[2][0] -= p[4];
  m[2][1] += p[3];
  SVD svd(Matrix<double>(m), 1e-8, true);
  if (!svd.IsValid()) {
    rotation = m;
    return;
  }
  rotation = Matrix3x3<double>(Matrix<double>(svd.GetU() * svd.GetVT()));
}

// Bakes each pose's current rotation into its base and zeroes the increments, so later increments
// start from zero. The rotation is built from seen values, so a step ParameterMove reports for a
// rotation value at that moment is folded in too. The mutex is recursive because GetPoseRotation_
// locks it again inside this lock.
void DepthCalibration::FoldRotationIncrements_() {
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  for (size_t pose = 0; pose < poses.size(); ++pose) {
    Matrix3x3<double> rotation;
    GetPoseRotation_(static_cast<int>(pose), rotation);
    baseRotations[pose] = RMatrix(rotation);
    poses[pose][3] = poses[pose][4] = poses[pose][5] = 0.0;
  }
}

}  // namespace KOV

// Reading out the current estimate: ready cameras, world poses and the model blocks as the
// camera models take them.

#include <memory>

#include "Base/Common/Diagnostics.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/engine/DepthCalibration.h"

using namespace TARV;

namespace KOV {

namespace {
// Fixed outer knot values of the spline depth model.
constexpr double kSplineFirstKnot = 0.0;
// GetDepthParams_ puts these two values around the estimated block for the spline model.
constexpr double kSplineLastKnot = 8000.0;
}  // namespace

// The caller must hold parameterMutex. A rig member's world pose is its pose inside the rig
// composed with the rig pose: rotation = rigR*r and centre = rigC + rigR*c. For example, with rigR
// the identity, rigC = (1,0,0) and c = (0,2,0), the centre is (1,2,0).
void DepthCalibration::ComposePose_(int image, RMatrix& rotation, Vector3& centre) {
  Matrix3x3<double> r;
  GetPoseRotation_(imagePose[image], r);
  Vector3 c;
  GetPoseC_(imagePose[image], c);
  if (!imageInRig[image]) {
    rotation = RMatrix(r);
    centre = c;
    return;
  }
  Matrix3x3<double> rigR;
  GetPoseRotation_(imageRigPose[image], rigR);
  Vector3 rigC;
  GetPoseC_(imageRigPose[image], rigC);
  rotation = RMatrix(rigR * r);
  centre = rigC + rigR * c;
}

int DepthCalibration::GetPose(int image, RMatrix& rotation, Vector3& centre) {
  // An index out of range returns -1 before locking and leaves rotation and centre unchanged.
  if (image < 0 || image >= static_cast<int>(imageFiles.size())) return -1;
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  ComposePose_(image, rotation, centre);
  return 0;
}

// This returns 0 even for an unknown image, so callers must tell the cases apart by whether out is
// empty. The estimated depth block is used when the image is a depth image with a valid block.
// Otherwise the stored camera's own parameters are used, and if there is neither, out stays empty.
int DepthCalibration::GetDepthParams_(int image, std::vector<double>& out) {
  out.clear();
  if (image < 0 || image >= static_cast<int>(imageFiles.size())) return 0;
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  const int block = imageModelBlock[image];
  if (imageIsDepth[image] && imageHasDepthBlock[image] && block >= 0 &&
      block < static_cast<int>(depthParams.size())) {
    // With the spline model, a 3-value block becomes [0, v0, v1, v2, 8000].
    if (depthModel == DEPTH_MODEL_SPLINE) out.push_back(kSplineFirstKnot);
    const std::vector<double> seen = SeenBlock_(KIND_DEPTH, block, depthParams[block]);
    out.insert(out.end(), seen.begin(), seen.end());
    if (depthModel == DEPTH_MODEL_SPLINE) out.push_back(kSplineLastKnot);
  } else if (imageHasProjection[image]) {
    // The cast gives null for any other camera type, which leaves out empty.
    if (const auto* camera = dynamic_cast<const ProjectionParametersPerspectiveDepth*>(
            imageProjections[image].GetParameters(0)))
      camera->GetDepthCalibrationParameters(out);
  }
  return 0;
}

int DepthCalibration::GetIntensityParams_(int image, std::vector<double>& out) {
  out.clear();
  // Depth images have no intensity block, so they are rejected here with -1.
  if (image < 0 || image >= static_cast<int>(imageFiles.size()) || imageIsDepth[image]) return -1;
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  const int block = imageModelBlock[image];
  if (block < 0 || block >= static_cast<int>(intensityParams.size())) return -1;
  out = SeenBlock_(KIND_INTENSITY, block, intensityParams[block]);
  return 0;
}

int DepthCalibration::GetDepthIntensityCalibParams_(int image, std::vector<double>& out) {
  out.clear();
  // With no depth-intensity values configured, this is not treated as an error: it returns 0 with
  // out empty.
  if (depthIntensityCount == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  const bool known = image >= 0 && image < static_cast<int>(imageFiles.size());
  const int block = known ? imageDepthIntensityBlock[image] : -1;
  if (!known || !imageIsDepth[image] || block < 0 ||
      block >= static_cast<int>(depthIntensityParams.size())) {
    KOV_ERR("GetDepthIntensityCalibParams_: ImageID:" << image << " out of bounds");
    return -1;
  }
  const std::vector<double> seen =
      SeenBlock_(KIND_DEPTH_INTENSITY, block, depthIntensityParams[block]);
  // Only the first depthIntensityCount values are kept, so the seen block must hold at least that
  // many.
  out.assign(seen.begin(), seen.begin() + depthIntensityCount);
  return 0;
}

void DepthCalibration::ApplyIntensityParams_(const std::vector<double>& params,
                                             Image<float>& image) {
  // Anything other than exactly two values, or a = b = 0, leaves the image untouched. Otherwise
  // each value becomes v*(1+b)+a; for example v=10, a=2, b=0.5 gives 17.
  if (params.size() != 2 || (params[0] == 0.0 && params[1] == 0.0)) return;
  const double a = params[0], b = params[1];
  float* v = image.GetImageData();
  const size_t n = image.GetPixelCount() * image.GetChannelCount();
  for (size_t k = 0; k < n; ++k)
    v[k] = static_cast<float>(static_cast<float>(v[k] * (1.0 + b)) + a);
}

void DepthCalibration::ApplyDepthModel_(const std::vector<double>& params, Image<float>& depth,
                                        const Image<unsigned char>& valid) {
  // A temporary camera is built only so that its DistortDepth applies these parameters with the
  // current minDepth and maxDepth.
  ProjectionParametersPerspectiveDepth camera(depthModel);
  camera.SetDepthCalibrationParameters(params, static_cast<float>(minDepth),
                                       static_cast<float>(maxDepth));
  const unsigned w = depth.GetWidth(), h = depth.GetHeight();
  // If the mask size differs from the depth image, the depth image is returned unchanged and no
  // error is reported.
  if (valid.GetWidth() != w || valid.GetHeight() != h) return;
  float* const* d = depth.GetImageDataArray();
  const unsigned char* const* m = valid.GetImageDataArray();
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x)
      if (m[y][x] != 0) camera.DistortDepth(HomgPoint2D(x, y, 1.0), d[y][x]);
}

void DepthCalibration::SetIntensityPart_(int image, ProjectionParametersBase* camera) {
  auto* depthCamera = dynamic_cast<ProjectionParametersPerspectiveDepth*>(camera);
  // The intensity part is applied only to depth cameras, and only once intensity calibration is on
  // and its stage has been reached.
  if (depthCamera == nullptr || !intensityCalibrationOn || !intensityStageReached) return;
  std::vector<double> values;
  // On failure the camera keeps whatever intensity settings it already had.
  if (GetDepthIntensityCalibParams_(image, values) < 0) {
    KOV_ERR("GetDepthIntensityCalibParams_ failed for imageID:" << image);
    return;
  }
  depthCamera->SetIntensityCalibrationParameters(values);
  depthCamera->SetIntensityNormalizationParameters(intensityNormDepths, intensityNormMin,
                                                   intensityNormMax, intensityNormRadii,
                                                   intensityNormRadialMean);
}

// There are two paths. A stored projection is copied and gets its pose, size and (once that stage
// is reached) its depth and intensity parts overwritten. Otherwise a camera is filled from the
// intrinsics block, reusing the first camera of out if there is one.
int DepthCalibration::GetProjection(int image, Projection& out) {
  int w = 0, h = 0;
  // GetImageSize_ both validates the index and supplies the size, so later array accesses rely on
  // its check.
  if (GetImageSize_(image, w, h) < 0) return -1;
  std::lock_guard<std::recursive_mutex> lock(parameterMutex);
  const bool isDepth = imageIsDepth[image];

  if (imageHasProjection[image]) {
    out = imageProjections[image];
    ProjectionParametersBase* camera = out.GetParameters(0);
    RMatrix R;
    Vector3 c;
    ComposePose_(image, R, c);
    camera->SetR(R);
    camera->SetC(c);
    camera->SetImageSize(w, h);
    auto* depthCamera = dynamic_cast<ProjectionParametersPerspectiveDepth*>(camera);
    if (isDepth && depthCamera != nullptr) {
      // Before the depth stage, the copied camera keeps its stored depth model.
      if (imageHasDepthBlock[image] && depthStageReached) {
        std::vector<double> params;
        GetDepthParams_(image, params);
        depthCamera->SetDepthCalibrationModel(depthModel);
        depthCamera->SetDepthCalibrationParameters(params, static_cast<float>(minDepth),
                                                   static_cast<float>(maxDepth));
      }
      SetIntensityPart_(image, depthCamera);
    }
    return 0;
  }

  std::unique_ptr<ProjectionParametersBase> made;
  // made owns a newly built camera until the function returns; it is only created when out has no
  // camera to reuse.
  ProjectionParametersBase* camera = out.GetNumCameras() > 0 ? out.GetParameters(0) : nullptr;
  if (camera == nullptr) {
    if (isDepth)
      made.reset(new ProjectionParametersPerspectiveDepth(depthModel));
    else if (imageIsSpherical[image])
      made.reset(new ProjectionParametersSpherical());
    else
      made.reset(new ProjectionParametersPerspective());
    camera = made.get();
  }
  // The block layout depends on the camera type. For spherical cameras, [0..3] are the angle
  // polynomial and [4], [5] the principal point. For perspective cameras, [0..3] fill the K
  // entries and distortion starts at [4].
  const std::vector<double> block =
      SeenBlock_(KIND_INTRINSICS, imageCamera[image], intrinsics[imageCamera[image]]);

  if (imageIsSpherical[image]) {
    auto* spherical = dynamic_cast<ProjectionParametersSpherical*>(camera);
    // A reused camera of the wrong type returns -1 before anything is written to it.
    if (spherical == nullptr) {
      KOV_ERR("Wrong parameter type, spherical required!");
      return -1;
    }
    spherical->SetImageSize(w, h);
    spherical->SetPrincipalPoint(block[4], block[5]);
    spherical->SetRadius(cameraRadius[imageCamera[image]]);
    double maxAngle = cameraMaxAngle[imageCamera[image]];
    spherical->SetAngleCalibPoly(maxAngle, {block[0], block[1], block[2], block[3]}, true);
  } else {
    KMatrix K;
    K[0][0] = block[0];
    K[1][1] = block[1];
    K[0][2] = block[2];
    K[1][2] = block[3];
    if (isDepth) {
      auto* depthCamera = dynamic_cast<ProjectionParametersPerspectiveDepth*>(camera);
      if (depthCamera == nullptr) {
        KOV_ERR("Wrong parameter type, perspective depth required!");
        return -1;
      }
      std::vector<double> params;
      GetDepthParams_(image, params);
      depthCamera->SetDepthCalibrationModel(depthModel);
      // Without a depth-error block the camera keeps the identity layout of its model.
      if (!params.empty())
        depthCamera->SetDepthCalibrationParameters(params, static_cast<float>(minDepth),
                                                   static_cast<float>(maxDepth));
      SetIntensityPart_(image, depthCamera);
    }
    auto* perspective = dynamic_cast<ProjectionParametersPerspective*>(camera);
    if (perspective == nullptr) {
      KOV_ERR("Strange: it is not a known Projection!");
      return -1;
    }
    perspective->SetK(K);
    // Model 0 reads two coefficients ([4], [5]), model 1 reads four ([4..7]) and model 2 reads
    // five ([4..8]). Any other value sets no distortion.
    switch (radialModel) {
      case 0:
        perspective->SetDistortionRadial(block[4], block[5]);
        break;
      case 1:
        perspective->SetDistortionDefault(block[4], block[5], block[6], block[7]);
        break;
      case 2:
        perspective->SetDistortionBrown(block[4], block[5], block[6], block[7], block[8]);
        break;
    }
    // The undistorted size is 1.5 times the image size; for example, 640x480 gives 960x720.
    perspective->SetUndistortedImageSize(static_cast<unsigned>(1.5 * w),
                                         static_cast<unsigned>(1.5 * h));
  }

  RMatrix R;
  Vector3 c;
  ComposePose_(image, R, c);
  // The new camera gets its pose before it is added to out.
  if (made) {
    made->SetR(R);
    made->SetC(c);
    out.AddCameraGlobal(*made);
  }
  // A camera added to an empty out sits at index 0, so both paths end by setting pose and size on
  // the same slot.
  ProjectionParametersBase* result = out.GetParameters(0);
  result->SetR(R);
  result->SetC(c);
  result->SetImageSize(w, h);
  return 0;
}

}  // namespace KOV

/*
 * Moves the calibration state into a DepthCalibration and reads the estimate back. Cameras are
 * numbered in camera order: the CCD cameras, then the ToF cameras. The first camera is the rig's
 * reference, and camera g > 0 uses relative-pose slot g - 1. ComputeRelativePoses fills these
 * slots from the board poses. Feed adds whatever relative poses the state holds when it runs, so
 * the slots must be filled before it. Feed stores in the state which estimator image each image
 * became, and TakeEstimate reads the projections and board poses back through those indices. The
 * flag estimatorPrepared lets Feed run only once.
 */
#include "Tools/calibration/workflow/EstimatorFeed.h"

#include <algorithm>
#include <vector>

#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/approximation/RigApproximation.h"

namespace KOV {

using TARV::Projection;

void EstimatorFeed::ComputeRelativePoses() {
  CalibrationState& s = state_;
  // Computes the mean transform from reference camera A's board poses to this camera's board
  // poses, over the shots this camera's valid flags mark. It writes the result into the given
  // slot.
  const auto relative = [&s](const std::vector<TARV::RMatrix>& rotationsA,
                             const std::vector<TARV::Vector3>& centresA, CameraKind kind,
                             unsigned camera, std::size_t slot) {
    const bool ccd = kind == CameraKind::CCD;
    const std::vector<bool>& usable = s.CornersValid(kind)[camera];
    // A camera without any usable shot keeps the identity relative pose.
    if (std::find(usable.begin(), usable.end(), true) == usable.end()) return;
    RigApproximation::ComputeMeanRelativeTransform(
        rotationsA, centresA, (ccd ? s.ccdBoardRotations : s.pmdBoardRotations)[camera],
        (ccd ? s.ccdBoardTranslations : s.pmdBoardTranslations)[camera], usable,
        s.relativeRotations[slot], s.relativeTranslations[slot]);
  };
  // CCD camera i (i ≥ 1) goes to slot i - 1; for example, with three CCD cameras, cameras 1 and 2
  // use slots 0 and 1.
  for (int i = 1; i < s.numCCDCameras; ++i) {
    relative(s.ccdBoardRotations[0], s.ccdBoardTranslations[0], CameraKind::CCD, i, i - 1);
  }
  if (s.numCCDCameras > 0) {
    for (int i = 0; i < s.numPMDCameras; ++i) {
      // When a CCD camera is the reference, every ToF camera needs a slot: with two CCD cameras,
      // ToF camera 0 uses slot 1.
      relative(s.ccdBoardRotations[0], s.ccdBoardTranslations[0], CameraKind::PMD, i,
               s.numCCDCameras + i - 1);
    }
  } else {
    // Without CCD cameras, ToF camera 0 is the reference, and ToF camera i uses slot i - 1.
    for (int i = 1; i < s.numPMDCameras; ++i) {
      relative(s.pmdBoardRotations[0], s.pmdBoardTranslations[0], CameraKind::PMD, i, i - 1);
    }
  }
}

EstimatorFeed::Result EstimatorFeed::Feed(std::string& error) {
  CalibrationState& s = state_;
  DepthCalibration& estimator = estimator_;
  // A second call adds nothing, so the estimator's indices recorded in the state stay valid.
  if (s.estimatorPrepared) return kFedBefore;
  // A camera the estimator cannot build stops the run before anything is fed to it.
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const bool ccd = kind == CameraKind::CCD;
    for (int c = 0; c < (ccd ? s.numCCDCameras : s.numPMDCameras); ++c) {
      // A camera with fixed intrinsics is not estimated, so it is not checked.
      if ((ccd ? s.ccdFixedIntrinsics : s.pmdFixedIntrinsics)[c]) continue;
      // Only spherical parameters are checked; the estimator supplies the reason a given fisheye
      // camera cannot be estimated.
      const auto* fisheye = dynamic_cast<const TARV::ProjectionParametersSpherical*>(
          (ccd ? s.ccdCameras : s.pmdCameras)[c].GetParameters(0));
      const std::string why =
          fisheye ? DepthCalibration::WhyFisheyeCannotBeEstimated(*fisheye) : std::string();
      if (!why.empty()) {
        error = why + "\nThe calibration does not start.";
        return kNotEstimable;
      }
    }
  }
  // One entry per camera in camera order. Fixed cameras hold 0, which add never reads, because
  // fixed images go through the calls that take the projection.
  std::vector<int> intrinsics;
  for (int c = 0; c < s.numCCDCameras; ++c) {
    intrinsics.push_back(s.ccdFixedIntrinsics[c] ? 0 : estimator.AddIntrinsics(s.ccdCameras[c]));
  }
  for (int c = 0; c < s.numPMDCameras; ++c) {
    intrinsics.push_back(s.pmdFixedIntrinsics[c] ? 0 : estimator.AddIntrinsics(s.pmdCameras[c]));
  }
  const bool ccdFirst = s.numCCDCameras > 0;
  // With zero cameras, the loops above added nothing, so the estimator is left unchanged.
  if (!ccdFirst && s.numPMDCameras == 0) return kNoCameras;
  std::vector<int> rigPoses;
  const CameraKind firstKind = ccdFirst ? CameraKind::CCD : CameraKind::PMD;
  const auto& firstRotations = ccdFirst ? s.ccdBoardRotations[0] : s.pmdBoardRotations[0];
  const auto& firstCentres = ccdFirst ? s.ccdBoardTranslations[0] : s.pmdBoardTranslations[0];
  // Shots are the first camera's images. Each shot with valid corners there gets a rig pose, and
  // the others get -1, which shuts that shot out for every camera.
  for (std::size_t j = 0; j < firstRotations.size(); ++j) {
    rigPoses.push_back(s.CornersValid(firstKind)[0][j]
                           ? estimator.AddPose(firstRotations[j], firstCentres[j])
                           : -1);
  }
  std::vector<int> relativePoses;
  // Relative poses are added in slot order, so relativePoses[g - 1] is camera g's pose.
  for (std::size_t k = 0; k < s.relativeRotations.size(); ++k) {
    relativePoses.push_back(estimator.AddPose(s.relativeRotations[k], s.relativeTranslations[k]));
  }

  // Adds one image of camera g (camera order); -1 for a shot without a rig pose, which no
  // image of any camera may name.
  const auto add = [&](int g, bool fixed, const Projection& projection, const std::string& file,
                       const CornerList& corners, bool isDepth, bool spherical, bool depthBlock,
                       std::size_t shot, int modelBlock, int depthIntensity) {
    // A shot past the first camera's image count has no rig pose.
    const int rigPose = shot < rigPoses.size() ? rigPoses[shot] : -1;
    if (rigPose < 0) return -1;
    // The reference camera's images hang on the rig pose alone; every other camera's images also
    // carry its relative pose.
    if (g == 0) {
      return fixed
                 ? estimator.AddImageWithProjection(file, corners, isDepth, spherical, depthBlock,
                                                    projection, rigPose, modelBlock, depthIntensity)
                 : estimator.AddImage(file, corners, isDepth, spherical, depthBlock, intrinsics[g],
                                      rigPose, modelBlock, depthIntensity);
    }
    return fixed
               ? estimator.AddRigImageWithProjection(file, corners, isDepth, spherical, depthBlock,
                                                     projection, relativePoses[g - 1], rigPose,
                                                     modelBlock, depthIntensity)
               : estimator.AddRigImage(file, corners, isDepth, spherical, depthBlock, intrinsics[g],
                                       relativePoses[g - 1], rigPose, modelBlock, depthIntensity);
  };

  for (int i = 0; i < s.numCCDCameras; ++i) {
    s.imageIndices[i].clear();
    s.intensityBlockIndices[i].clear();
    for (std::size_t j = 0; j < s.ccdImageFiles[i].size(); ++j) {
      // An image is fed only with valid corners of its own and a rig pose for its shot. If the
      // first camera's image 2 is invalid, image 2 of every camera gets -1.
      const bool usable = s.ccdCornersValid[i][j] && j < rigPoses.size() && rigPoses[j] >= 0;
      if (!usable) {
        s.imageIndices[i].push_back(-1);
        continue;
      }
      // Each fed image gets its own intensity block of zeros; unfed images get none, so
      // intensityBlockIndices can be shorter than imageIndices.
      const int block =
          estimator.AddIntensityParameters(std::vector<double>(estimator.intensityCount, 0.0));
      s.intensityBlockIndices[i].push_back(block);
      // CCD images are intensity images without a depth block or depth-intensity block (-1).
      s.imageIndices[i].push_back(add(i, s.ccdFixedIntrinsics[i], s.ccdCameras[i],
                                      s.ccdImageFiles[i][j], s.ccdCornerLists[i][j], false,
                                      s.ccdSpherical[i], false, j, block, -1));
    }
  }
  // -1 remains where a camera gets no depth or depth-intensity block.
  s.depthBlockIndices.assign(s.numPMDCameras, -1);
  s.depthIntensityBlockIndices.assign(s.numPMDCameras, -1);
  for (int i = 0; i < s.numPMDCameras; ++i) {
    const int g = s.numCCDCameras + i;
    s.imageIndices[g].clear();
    s.intensityBlockIndices[g].clear();
    s.depthImageIndices[i].clear();
    // A ToF camera whose depth model came from its file gets no depth parameter block.
    if (!s.pmdDepthModelFromFile[i]) {
      s.depthBlockIndices[i] =
          estimator.AddDepthParameters(std::vector<double>(estimator.depthCount, 0.0));
    }
    if (s.intensityCalibration) {
      s.depthIntensityBlockIndices[i] = estimator.AddDepthIntensityParameters(
          std::vector<double>(estimator.depthIntensityCount, 0.0));
    }
    const bool depthBlock = !s.pmdDepthModelFromFile[i];
    for (std::size_t j = 0; j < s.pmdIntensityFiles[i].size(); ++j) {
      // A ToF image also needs a depth frame at the same position.
      const bool usable = s.pmdCornersValid[i][j] && j < rigPoses.size() && rigPoses[j] >= 0 &&
                          j < s.pmdDepthFiles[i].size();
      if (!usable) {
        s.imageIndices[g].push_back(-1);
        s.depthImageIndices[i].push_back(-1);
        continue;
      }
      const int block =
          estimator.AddIntensityParameters(std::vector<double>(estimator.intensityCount, 0.0));
      s.intensityBlockIndices[g].push_back(block);
      // The intensity image and the depth image of a shot share the corner list and the rig pose;
      // only the depth image uses the depth block.
      const int intensity =
          add(g, s.pmdFixedIntrinsics[i], s.pmdCameras[i], s.pmdIntensityFiles[i][j],
              s.pmdCornerLists[i][j], false, s.pmdSpherical[i], depthBlock, j, block,
              s.depthIntensityBlockIndices[i]);
      const int depth = add(g, s.pmdFixedIntrinsics[i], s.pmdCameras[i], s.pmdDepthFiles[i][j],
                            s.pmdCornerLists[i][j], true, s.pmdSpherical[i], depthBlock, j,
                            s.depthBlockIndices[i], s.depthIntensityBlockIndices[i]);
      s.imageIndices[g].push_back(intensity);
      s.depthImageIndices[i].push_back(depth);
      // Links each depth image to the intensity image of the same shot.
      if (depth >= 0) estimator.pairedImage[depth] = intensity;
    }
  }
  // Set only at the end: the early returns leave it false, so a later Feed can still run.
  s.estimatorPrepared = true;
  return kFed;
}

bool EstimatorFeed::TakeEstimate(bool force) {
  CalibrationState& s = state_;
  // Without a new result, nothing is read unless `force` is set.
  if (!DepthCalibration::HasNewResult() && !force) return false;
  // The first shot that every camera took with usable corners.
  const std::size_t shots = s.imageIndices.empty() ? 0 : s.imageIndices[0].size();
  for (std::size_t i = 0; i < shots; ++i) {
    bool everyCamera = true;
    for (int c = 0; c < s.numCCDCameras; ++c) {
      // CCD cameras count by their intensity image, ToF cameras by their depth image.
      everyCamera = everyCamera && i < s.imageIndices[c].size() && s.imageIndices[c][i] >= 0;
    }
    for (int c = 0; c < s.numPMDCameras; ++c) {
      everyCamera =
          everyCamera && i < s.depthImageIndices[c].size() && s.depthImageIndices[c][i] >= 0;
    }
    if (!everyCamera) continue;
    for (int c = 0; c < s.numCCDCameras; ++c) {
      // Every camera's projection is read at the same shot, so all of them come from one
      // consistent estimate.
      estimator_.GetProjection(s.imageIndices[c][i], s.ccdCameras[c]);
    }
    for (int c = 0; c < s.numPMDCameras; ++c) {
      estimator_.GetProjection(s.depthImageIndices[c][i], s.pmdCameras[c]);
    }
    // Only the first such shot is read. Without one, every camera keeps its projection, and the
    // board poses are still read.
    break;
  }
  // Board poses are read for every fed image; an unfed image (-1) keeps the pose it had.
  for (int c = 0; c < s.numCCDCameras; ++c) {
    for (std::size_t j = 0; j < s.imageIndices[c].size(); ++j) {
      if (s.imageIndices[c][j] >= 0) {
        estimator_.GetPose(s.imageIndices[c][j], s.ccdBoardRotations[c][j],
                           s.ccdBoardTranslations[c][j]);
      }
    }
  }
  for (int c = 0; c < s.numPMDCameras; ++c) {
    for (std::size_t j = 0; j < s.depthImageIndices[c].size(); ++j) {
      if (s.depthImageIndices[c][j] >= 0) {
        estimator_.GetPose(s.depthImageIndices[c][j], s.pmdBoardRotations[c][j],
                           s.pmdBoardTranslations[c][j]);
      }
    }
  }
  // True whenever reading took place, even if no shot was common to all cameras.
  return true;
}

}  // namespace KOV

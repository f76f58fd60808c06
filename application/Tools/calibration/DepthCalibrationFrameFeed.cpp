// Preparing a calibration run: the rig's relative poses, the estimator's feed of cameras,
// poses and images, and reading the estimate back into the calibration state.

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "RigApproximation.h"
#include "Tools/calibration/DepthCalibrationFrame.h"

namespace KOV {

using TARV::Projection;

// Computes each camera's mean pose relative to the reference camera (2D camera 0, or ToF camera 0
// when there are no 2D cameras). It then feeds the estimator if it is not fed yet, pulls the
// estimate back with force, and redraws. Relative slots follow camera order minus one: with two 2D
// and two ToF cameras, 2D camera 1 fills slot 0 and ToF cameras 0 and 1 fill slots 1 and 2.
void DepthCalibrationFrame::PrepareCalibration() {
  if (timer.IsRunning()) timer.Stop();
  SetStatus("Compute MeanRelativeTransform..", 0);
  const auto relative = [this](const std::vector<TARV::RMatrix>& rotationsA,
                               const std::vector<TARV::Vector3>& centresA, CameraKind kind,
                               unsigned camera, std::size_t slot) {
    const bool ccd = kind == CameraKind::CCD;
    const std::vector<bool>& usable = CornersValid(kind)[camera];
    // A camera without any usable shot keeps the identity relative pose.
    if (std::find(usable.begin(), usable.end(), true) == usable.end()) return;
    // Only shots usable in this camera's list are averaged, and the reference's board poses are
    // paired with this camera's by shot index.
    RigApproximation::ComputeMeanRelativeTransform(
        rotationsA, centresA, (ccd ? ccdBoardRotations : pmdBoardRotations)[camera],
        (ccd ? ccdBoardTranslations : pmdBoardTranslations)[camera], usable,
        relativeRotations[slot], relativeTranslations[slot]);
  };
  for (int i = 1; i < numCCDCameras; ++i) {
    relative(ccdBoardRotations[0], ccdBoardTranslations[0], CameraKind::CCD, i, i - 1);
  }
  if (numCCDCameras > 0) {
    for (int i = 0; i < numPMDCameras; ++i) {
      relative(ccdBoardRotations[0], ccdBoardTranslations[0], CameraKind::PMD, i,
               numCCDCameras + i - 1);
    }
  } else {
    for (int i = 1; i < numPMDCameras; ++i) {
      relative(pmdBoardRotations[0], pmdBoardTranslations[0], CameraKind::PMD, i, i - 1);
    }
  }
  // A negative result (no cameras) stops here; an already fed estimator returns 1, and the update
  // still runs.
  if (PrepareDepthCalibrationProc_() < 0) return;
  UpdateFromEstimation(true);
  UpdateVisualization(true, {255, 0, 0, 255}, {0, 0, 255, 255});
}

// Registers with the estimator, in camera order (2D then ToF), the free intrinsics, one rig pose
// per usable reference shot, the relative poses and every usable image. The returned indices go
// into imageIndices, depthImageIndices and the block tables. Returns -2 without cameras, 1 when
// already fed and 0 otherwise; estimatorPrepared makes the feed happen once.
int DepthCalibrationFrame::PrepareDepthCalibrationProc_() {
  if (estimatorPrepared) return 1;
  std::vector<int> intrinsics;
  for (int c = 0; c < numCCDCameras; ++c) {
    // Fixed intrinsics get 0 here because their images pass the projection itself instead of an
    // intrinsics index.
    intrinsics.push_back(ccdFixedIntrinsics[c] ? 0 : estimator.AddIntrinsics(ccdCameras[c]));
  }
  for (int c = 0; c < numPMDCameras; ++c) {
    intrinsics.push_back(pmdFixedIntrinsics[c] ? 0 : estimator.AddIntrinsics(pmdCameras[c]));
  }
  const bool ccdFirst = numCCDCameras > 0;
  if (!ccdFirst && numPMDCameras == 0) {
    KOV_ERR("No Cameras!");
    return -2;
  }
  std::vector<int> rigPoses;
  const CameraKind firstKind = ccdFirst ? CameraKind::CCD : CameraKind::PMD;
  const auto& firstRotations = ccdFirst ? ccdBoardRotations[0] : pmdBoardRotations[0];
  const auto& firstCentres = ccdFirst ? ccdBoardTranslations[0] : pmdBoardTranslations[0];
  for (std::size_t j = 0; j < firstRotations.size(); ++j) {
    // A shot where the reference camera has no valid corners gets no rig pose, so no camera's
    // image of that shot is added.
    rigPoses.push_back(
        CornersValid(firstKind)[0][j] ? estimator.AddPose(firstRotations[j], firstCentres[j]) : -1);
  }
  std::vector<int> relativePoses;
  for (std::size_t k = 0; k < relativeRotations.size(); ++k) {
    relativePoses.push_back(estimator.AddPose(relativeRotations[k], relativeTranslations[k]));
  }

  // Adds one image of camera g (camera order); -1 for a shot without a rig pose, which no
  // image of any camera may name.
  const auto add = [&](int g, bool fixed, const Projection& projection, const std::string& file,
                       const CornerList& corners, bool isDepth, bool spherical, bool depthBlock,
                       std::size_t shot, int modelBlock, int depthIntensity) {
    const int rigPose = shot < rigPoses.size() ? rigPoses[shot] : -1;
    if (rigPose < 0) return -1;
    // Camera 0 is the reference and has no relative pose; camera g > 0 uses relativePoses[g - 1],
    // which matches the slots PrepareCalibration filled.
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

  for (int i = 0; i < numCCDCameras; ++i) {
    imageIndices[i].clear();
    intensityBlockIndices[i].clear();
    for (std::size_t j = 0; j < ccdImageFiles[i].size(); ++j) {
      // This repeats the rig-pose check inside add so that an unusable shot gets -1 before any
      // intensity block is created for it.
      const bool usable = ccdCornersValid[i][j] && j < rigPoses.size() && rigPoses[j] >= 0;
      if (!usable) {
        imageIndices[i].push_back(-1);
        continue;
      }
      // Each usable 2D image gets its own zero-initialised intensity block of
      // estimator.intensityCount values.
      const int block =
          estimator.AddIntensityParameters(std::vector<double>(estimator.intensityCount, 0.0));
      intensityBlockIndices[i].push_back(block);
      imageIndices[i].push_back(add(i, ccdFixedIntrinsics[i], ccdCameras[i], ccdImageFiles[i][j],
                                    ccdCornerLists[i][j], false, ccdSpherical[i], false, j, block,
                                    -1));
    }
  }
  depthBlockIndices.assign(numPMDCameras, -1);
  depthIntensityBlockIndices.assign(numPMDCameras, -1);
  for (int i = 0; i < numPMDCameras; ++i) {
    const int g = numCCDCameras + i;
    imageIndices[g].clear();
    intensityBlockIndices[g].clear();
    depthImageIndices[i].clear();
    // A ToF camera whose depth model came from a file gets no depth block (-1), and its images are
    // added with the depth-block flag off.
    if (!pmdDepthModelFromFile[i]) {
      depthBlockIndices[i] =
          estimator.AddDepthParameters(std::vector<double>(estimator.depthCount, 0.0));
    }
    if (intensityCalibration) {
      depthIntensityBlockIndices[i] = estimator.AddDepthIntensityParameters(
          std::vector<double>(estimator.depthIntensityCount, 0.0));
    }
    const bool depthBlock = !pmdDepthModelFromFile[i];
    // Shots are counted over the intensity files, and a shot also needs a depth file to be usable.
    // Each usable shot adds two images with the same corners and rig pose: the intensity image
    // with its own intensity block, and the depth image with the camera's depth block.
    for (std::size_t j = 0; j < pmdIntensityFiles[i].size(); ++j) {
      const bool usable = pmdCornersValid[i][j] && j < rigPoses.size() && rigPoses[j] >= 0 &&
                          j < pmdDepthFiles[i].size();
      if (!usable) {
        imageIndices[g].push_back(-1);
        depthImageIndices[i].push_back(-1);
        continue;
      }
      const int block =
          estimator.AddIntensityParameters(std::vector<double>(estimator.intensityCount, 0.0));
      intensityBlockIndices[g].push_back(block);
      const int intensity = add(g, pmdFixedIntrinsics[i], pmdCameras[i], pmdIntensityFiles[i][j],
                                pmdCornerLists[i][j], false, pmdSpherical[i], depthBlock, j, block,
                                depthIntensityBlockIndices[i]);
      const int depth = add(g, pmdFixedIntrinsics[i], pmdCameras[i], pmdDepthFiles[i][j],
                            pmdCornerLists[i][j], true, pmdSpherical[i], depthBlock, j,
                            depthBlockIndices[i], depthIntensityBlockIndices[i]);
      imageIndices[g].push_back(intensity);
      depthImageIndices[i].push_back(depth);
      // pairedImage links each depth image to the intensity image of the same shot.
      if (depth >= 0) estimator.pairedImage[depth] = intensity;
    }
  }
  estimatorPrepared = true;
  return 0;
}

// Returns false without touching the state when there is no new result and force is off.
// Otherwise, camera models come from the first shot that every camera took with usable images, and
// each image's estimated board pose is copied back. If no shot is shared by all cameras, only the
// board poses change.
bool DepthCalibrationFrame::UpdateFromEstimation(bool force) {
  if (!DepthCalibration::HasNewResult() && !force) return false;
  // The first shot that every camera took with usable corners.
  const std::size_t shots = imageIndices.empty() ? 0 : imageIndices[0].size();
  for (std::size_t i = 0; i < shots; ++i) {
    bool everyCamera = true;
    for (int c = 0; c < numCCDCameras; ++c) {
      everyCamera = everyCamera && i < imageIndices[c].size() && imageIndices[c][i] >= 0;
    }
    for (int c = 0; c < numPMDCameras; ++c) {
      everyCamera = everyCamera && i < depthImageIndices[c].size() && depthImageIndices[c][i] >= 0;
    }
    if (!everyCamera) continue;
    for (int c = 0; c < numCCDCameras; ++c) {
      estimator.GetProjection(imageIndices[c][i], ccdCameras[c]);
    }
    for (int c = 0; c < numPMDCameras; ++c) {
      // ToF models come from the shot's depth image, not its intensity image.
      estimator.GetProjection(depthImageIndices[c][i], pmdCameras[c]);
    }
    break;
  }
  for (int c = 0; c < numCCDCameras; ++c) {
    for (std::size_t j = 0; j < imageIndices[c].size(); ++j) {
      if (imageIndices[c][j] >= 0) {
        estimator.GetPose(imageIndices[c][j], ccdBoardRotations[c][j], ccdBoardTranslations[c][j]);
      }
    }
  }
  for (int c = 0; c < numPMDCameras; ++c) {
    for (std::size_t j = 0; j < depthImageIndices[c].size(); ++j) {
      if (depthImageIndices[c][j] >= 0) {
        estimator.GetPose(depthImageIndices[c][j], pmdBoardRotations[c][j],
                          pmdBoardTranslations[c][j]);
      }
    }
  }
  return true;
}

// Writes one line per camera, 2D cameras first, then ToF cameras after a blank line. NaN marks a
// camera without usable shots and DBL_MAX one whose approximation failed. For example, {0.42, NaN}
// gives '... camera:0 : 0.42 pixel' and '... camera:1 : - (no usable image)'.
std::string ReprojectionErrorLines(const std::vector<double>& ccdErrors,
                                   const std::vector<double>& pmdErrors) {
  std::ostringstream report;
  const auto lines = [&report](const std::vector<double>& errors, const char* kind) {
    for (std::size_t i = 0; i < errors.size(); ++i) {
      report << "Mean reprojection error " << kind << " camera:" << i << " : ";
      // A camera without any usable shot has no error to show.
      if (std::isnan(errors[i])) {
        report << "- (no usable image)\n";
      } else if (errors[i] == DBL_MAX) {
        report << "- (approximation failed)\n";
      } else {
        report << errors[i] << " pixel\n";
      }
    }
  };
  lines(ccdErrors, "CCD");
  report << '\n';
  lines(pmdErrors, "ToF");
  return report.str();
}

// For each camera of each kind, appends the mean reprojection error over that camera's valid shots
// to ccdErrors or pmdErrors; the vectors are not cleared first. The board corners are projected
// through the camera's own model posed at each shot's board pose, so each model ends up holding
// the pose of its last valid shot. Always returns 0.
int DepthCalibrationFrame::ShowReprojectionErrors(std::vector<double>& ccdErrors,
                                                  std::vector<double>& pmdErrors) {
  std::vector<TARV::HomgPoint3D> board;
  for (int r = 0; r < cornersY; ++r) {
    // Corners are laid out row by row; with squareSize 30 and cornersX 9, corner 10 (row 1, column
    // 1) sits at (30, 30).
    for (int c = 0; c < cornersX; ++c) board.emplace_back(c * squareSize, r * squareSize, 1, 1);
  }
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const bool ccd = kind == CameraKind::CCD;
    const int count = ccd ? numCCDCameras : numPMDCameras;
    for (int c = 0; c < count; ++c) {
      TARV::ProjectionParametersBase* model = (ccd ? ccdCameras : pmdCameras)[c].GetParameters(0);
      double sum = 0.0;
      int n = 0;
      for (std::size_t j = 0; j < CornersValid(kind)[c].size(); ++j) {
        if (!CornersValid(kind)[c][j]) continue;
        model->SetR((ccd ? ccdBoardRotations : pmdBoardRotations)[c][j]);
        model->SetC((ccd ? ccdBoardTranslations : pmdBoardTranslations)[c][j]);
        sum += RigApproximation::ComputeReprojectionError(CornerLists(kind)[c][j], board, *model);
        ++n;
      }
      (ccd ? ccdErrors : pmdErrors)
          .push_back(n > 0 ? sum / n : std::numeric_limits<double>::quiet_NaN());
    }
  }
  return 0;
}

}  // namespace KOV

// Preparing a calibration run: the rig's relative poses, the estimator's feed of cameras,
// poses and images, and reading the estimate back into the calibration state.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"

namespace KOV {

using TARV::Projection;

// Relative poses are stored in slots by camera order minus one: the rig's first camera has none.
// With 2 CCD and 1 ToF camera, CCD 1 takes slot 0 and ToF 0 takes slot 2 + 0 - 1 = 1. Without CCD
// cameras, ToF 0 is the first camera and ToF 1 takes slot 0.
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
  // Stops only on -1 or -2. A feed that was already done returns 1 and still reads the estimate
  // back.
  if (PrepareDepthCalibrationProc_() < 0) return;
  UpdateFromEstimation(true);
  UpdateVisualization(true, {255, 0, 0, 255}, {0, 0, 255, 255});
}

// Returns 1 when the estimator was already fed, -1 when a fisheye camera cannot be estimated, -2
// without cameras, and 0 after feeding. Nothing is added twice because of the estimatorPrepared
// flag.
int DepthCalibrationFrame::PrepareDepthCalibrationProc_() {
  if (estimatorPrepared) return 1;
  // A camera the estimator cannot build stops the run before anything is fed to it.
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const bool ccd = kind == CameraKind::CCD;
    for (int c = 0; c < (ccd ? numCCDCameras : numPMDCameras); ++c) {
      // Cameras with fixed intrinsics are not estimated, so their model is not checked.
      if ((ccd ? ccdFixedIntrinsics : pmdFixedIntrinsics)[c]) continue;
      const auto* fisheye = dynamic_cast<const TARV::ProjectionParametersSpherical*>(
          (ccd ? ccdCameras : pmdCameras)[c].GetParameters(0));
      const std::string why =
          fisheye ? DepthCalibration::WhyFisheyeCannotBeEstimated(*fisheye) : std::string();
      if (!why.empty()) {
        dialogs::ShowMessage(this, dialogs::ToWx(why + "\nThe calibration does not start."),
                             "Error");
        return -1;
      }
    }
  }
  std::vector<int> intrinsics;
  // One entry per camera in rig order, CCD first and then ToF, indexed like g in add. A fixed
  // camera gets 0, which add never reads because it passes the projection itself.
  for (int c = 0; c < numCCDCameras; ++c) {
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
  // Each shot's rig pose is the first camera's board pose. A shot whose first-camera image is not
  // valid gets -1, and no image of that shot is added.
  for (std::size_t j = 0; j < firstRotations.size(); ++j) {
    rigPoses.push_back(
        CornersValid(firstKind)[0][j] ? estimator.AddPose(firstRotations[j], firstCentres[j]) : -1);
  }
  std::vector<int> relativePoses;
  // relativePoses[g - 1] matches the slot PrepareCalibration filled for camera g.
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
    // Camera 0 sees the board through the rig pose alone. Every other camera's image also names
    // its relative pose to camera 0.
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
    // Unusable images still take a -1 entry, so position j in imageIndices always stands for shot
    // j.
    for (std::size_t j = 0; j < ccdImageFiles[i].size(); ++j) {
      const bool usable = ccdCornersValid[i][j] && j < rigPoses.size() && rigPoses[j] >= 0;
      if (!usable) {
        imageIndices[i].push_back(-1);
        continue;
      }
      const int block =
          estimator.AddIntensityParameters(std::vector<double>(estimator.intensityCount, 0.0));
      intensityBlockIndices[i].push_back(block);
      imageIndices[i].push_back(add(i, ccdFixedIntrinsics[i], ccdCameras[i], ccdImageFiles[i][j],
                                    ccdCornerLists[i][j], false, ccdSpherical[i], false, j, block,
                                    -1));
    }
  }
  // Every ToF camera gets one depth block, unless its depth model comes from a file, and one
  // depth-intensity block when intensity calibration is on. Each block left out stays -1.
  depthBlockIndices.assign(numPMDCameras, -1);
  depthIntensityBlockIndices.assign(numPMDCameras, -1);
  for (int i = 0; i < numPMDCameras; ++i) {
    const int g = numCCDCameras + i;
    imageIndices[g].clear();
    intensityBlockIndices[g].clear();
    depthImageIndices[i].clear();
    if (!pmdDepthModelFromFile[i]) {
      depthBlockIndices[i] =
          estimator.AddDepthParameters(std::vector<double>(estimator.depthCount, 0.0));
    }
    if (intensityCalibration) {
      depthIntensityBlockIndices[i] = estimator.AddDepthIntensityParameters(
          std::vector<double>(estimator.depthIntensityCount, 0.0));
    }
    const bool depthBlock = !pmdDepthModelFromFile[i];
    // A usable ToF shot needs a depth file too. It adds two images with the same corners: the
    // intensity image with its own intensity block, and the depth image with the camera's depth
    // block.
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
      // The depth image is linked to the intensity image of the same shot.
      if (depth >= 0) estimator.pairedImage[depth] = intensity;
    }
  }
  estimatorPrepared = true;
  return 0;
}

bool DepthCalibrationFrame::UpdateFromEstimation(bool force) {
  // Without a new result, only force reads the estimate. With one, projections and board poses are
  // overwritten from the estimator.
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
      // A ToF camera's projection and poses are read through its depth images.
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

// NaN marks a camera without usable images, and DBL_MAX marks a failed approximation. Any other
// value is printed in pixels, with CCD lines first, then a blank line, then ToF.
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

std::string DoneBoxText(const std::vector<double>& ccdRms, const std::vector<double>& pmdRms,
                        const std::string& rigFile, bool lastSaved) {
  std::ostringstream text;
  // The first paragraph depends on whether the last automatic save succeeded. The rig file line
  // appears only when a name is given.
  text << (lastSaved ? "The calibration process is done! \nCamera parameters have been saved to "
                       "your disk and you can save them again at \"Calibration\"->\"Save Rig\" "
                       "\n\n"
                     : "The calibration process is done! \nCamera parameters could not be saved "
                       "to your disk; save them at \"Calibration\"->\"Save Rig\" \n\n");
  const auto lines = [&text](const std::vector<double>& rms, const char* kind) {
    for (std::size_t i = 0; i < rms.size(); ++i) {
      text << "Final reprojection error (RMS) " << kind << " camera:" << i << " : ";
      if (std::isnan(rms[i])) {
        text << "- (no usable image)\n";
      } else {
        text << rms[i] << " pixel\n";
      }
    }
  };
  lines(ccdRms, "CCD");
  lines(pmdRms, "ToF");
  if (!rigFile.empty()) text << "\nLast saved rig: " << rigFile;
  return text.str();
}

std::vector<double> DepthCalibrationFrame::ImageReprojectionErrors(CameraKind kind, int camera) {
  const std::vector<TARV::HomgPoint3D> board = CheckerboardPoints(
      static_cast<unsigned>(cornersX), static_cast<unsigned>(cornersY), squareSize, kBoardPlaneZ);
  const bool ccd = kind == CameraKind::CCD;
  // Each valid image's board pose is set into the camera's model before measuring. After the loop
  // the model keeps the pose of the last valid image.
  TARV::ProjectionParametersBase* model = (ccd ? ccdCameras : pmdCameras)[camera].GetParameters(0);
  std::vector<double> errors;
  for (std::size_t j = 0; j < CornersValid(kind)[camera].size(); ++j) {
    if (!CornersValid(kind)[camera][j]) continue;
    model->SetR((ccd ? ccdBoardRotations : pmdBoardRotations)[camera][j]);
    model->SetC((ccd ? ccdBoardTranslations : pmdBoardTranslations)[camera][j]);
    errors.push_back(
        RigApproximation::ComputeReprojectionError(CornerLists(kind)[camera][j], board, *model));
  }
  return errors;
}

// Per camera, the error is the mean of its image errors or, with rms, the square root of the mean
// of their squares. Image errors 1 and 3 give a mean of 2 and an RMS of about 2.236. A camera
// without valid images gets NaN.
void DepthCalibrationFrame::CameraErrors_(bool rms, std::vector<double>& ccdErrors,
                                          std::vector<double>& pmdErrors) {
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const bool ccd = kind == CameraKind::CCD;
    const int count = ccd ? numCCDCameras : numPMDCameras;
    for (int c = 0; c < count; ++c) {
      const std::vector<double> errors = ImageReprojectionErrors(kind, c);
      double sum = 0.0;
      for (double e : errors) sum += rms ? e * e : e;
      const double mean = sum / static_cast<double>(errors.size());
      (ccd ? ccdErrors : pmdErrors)
          .push_back(errors.empty() ? std::numeric_limits<double>::quiet_NaN()
                     : rms          ? std::sqrt(mean)
                                    : mean);
    }
  }
}

// Fills the plain mean per camera; the result is always 0.
int DepthCalibrationFrame::ShowReprojectionErrors(std::vector<double>& ccdErrors,
                                                  std::vector<double>& pmdErrors) {
  CameraErrors_(false, ccdErrors, pmdErrors);
  return 0;
}

// Every image holds the same number of corners: the mean of the images' squares is the camera's.
void DepthCalibrationFrame::FinalReprojectionRms(std::vector<double>& ccdRms,
                                                 std::vector<double>& pmdRms) {
  CameraErrors_(true, ccdRms, pmdRms);
}

std::string DepthCalibrationFrame::FailureText(const DepthCalibrationFailure& failure) const {
  // No failure gives an empty text.
  if (failure.kind == DepthCalibrationFailure::kNone) return "";
  std::ostringstream text;
  text << "Stage " << DepthCalibration::StageLabel(failure.stage);
  // The camera whose image the estimator names.
  for (int g = 0; g < static_cast<int>(imageIndices.size()) && failure.image >= 0; ++g) {
    // A copy, so a ToF camera's depth indices can be searched along with its intensity indices.
    std::vector<int> images = imageIndices[g];
    if (g >= numCCDCameras && g - numCCDCameras < static_cast<int>(depthImageIndices.size())) {
      const std::vector<int>& depth = depthImageIndices[g - numCCDCameras];
      images.insert(images.end(), depth.begin(), depth.end());
    }
    if (std::find(images.begin(), images.end(), failure.image) == images.end()) continue;
    if (g < numCCDCameras) {
      text << ", CCD camera:" << g;
    } else {
      text << ", ToF camera:" << g - numCCDCameras;
    }
    break;
  }
  switch (failure.kind) {
    case DepthCalibrationFailure::kCornerError:
      text << ": the corners lie " << failure.cornerRms
           << " pixels (RMS) from the estimate; a usable calibration stays below "
           << DepthCalibration::kCornerRmsLimit << " pixels.";
      break;
    case DepthCalibrationFailure::kNonFiniteCost:
      text << ": the cost is no finite number.";
      break;
    // Every failure kind other than the two above gets the "behind the camera" text.
    default:
      text << ": the board lies behind the camera, no rendering can show it.";
      break;
  }
  return text.str();
}

}  // namespace KOV

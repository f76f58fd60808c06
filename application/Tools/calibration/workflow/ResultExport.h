#pragma once
// What a calibration writes and reports from the state and the estimate: the rig as a
// projection file, the images with their cameras and poses, the depth model's text and the
// depth error analysis. The window asks for the names and shows the texts.

#include <string>
#include <vector>

#include "Geometry/Projection.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/project/CalibrationState.h"

namespace KOV {

/// The text of "Show Depth Calibration": the depth model (0 polynomial, 1 linear, 2 spline) with
/// every parameter named and in its unit, the depth range and, `withIntensity`, the
/// intensity-dependent parameters.
std::string DepthCalibrationText(int model, const std::vector<double>& parameters,
                                 const std::vector<double>& knots, double minDepth, double maxDepth,
                                 bool withIntensity, const std::vector<double>& intensity);

/// The gnuplot script "analysis.gpl" over "residualsMean.mat": its distance range fitted to the
/// images' mean depths, its error range to their mean errors with deviations and zero.
std::string AnalysisScript(const std::vector<double>& depths, const std::vector<double>& errors,
                           const std::vector<double>& deviations);

class ResultExport {
 public:
  ResultExport(CalibrationState& state, DepthCalibration& estimator)
      : state_(state), estimator_(estimator) {}

  /// The rig: the first camera at the identity, the others relative to it; a ToF camera
  /// without any usable shot is left out. False without a first camera.
  bool BuildRig(TARV::Projection& rig);
  /// Writes the rig as `fileName` with the extension ".proj", whose name `path` gives; false
  /// without a first camera (`path` empty) or when the file cannot be written.
  bool WriteRig(const std::string& fileName, std::string& path);

  /// The texts of the boxes after saving images; empty where there is nothing to say.
  struct SavedImages {
    std::string info, error;
  };
  /// Saves every CCD image, ToF depth image and ToF amplitude image into `directory` with its
  /// camera at the pose of its shot in its meta data.
  SavedImages SaveImagesWithPoses(const std::string& directory);

  /// The text of "Show Depth Calibration" for the estimate of the first ToF camera; false with
  /// the text of the "Error" box instead when there is none.
  bool DepthModelText(std::string& text);

  /// Writes the residual tables of the depth images ("residuals*.mat"); false before the
  /// estimator was fed with a ToF camera, or when the tables cannot be written.
  bool WriteResidualTables();
  /// Writes "analysis.gpl", the plot of the tables; false when it cannot be written.
  bool WriteAnalysisScript();

 private:
  CalibrationState& state_;
  DepthCalibration& estimator_;
};

}  // namespace KOV

/*
 * Turns the calibration state and the depth estimator's results into outputs: a rig projection
 * file, images saved with their camera and board pose in their meta data, the depth model as text,
 * residual tables and a gnuplot script. BuildRig anchors the rig at the first CCD camera, or at
 * the first ToF camera when there is no CCD camera, and places the other cameras relative to it;
 * WriteRig builds the rig and then writes it. ToF cameras take their intrinsics from the estimator
 * only when the state says it was prepared; otherwise they take them from their set-up model. The
 * free text helpers take plain vectors, so the class methods only gather data and report failures.
 */
#include "Tools/calibration/workflow/ResultExport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "Base/Common/FileHandling.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageIO.h"
#include "Geometry/Camera.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/project/CalibrationProject.h"

namespace KOV {

using TARV::Pose;
using TARV::ProjectionParametersBase;

namespace {

// The model of a one-camera rig with the pose relative to `first`.
std::unique_ptr<ProjectionParametersBase> Relative(const ProjectionParametersBase& model,
                                                   const Pose& first) {
  // The clone keeps the model's intrinsics and identifier and only its pose is replaced, so the
  // caller's model stays unchanged.
  Pose relative;
  relative.SetRelativeTransform(model.GetPose(), first);
  std::unique_ptr<ProjectionParametersBase> clone(model.Clone());
  clone->SetPose(relative);
  return clone;
}

// [low, high] widened by a tenth of its span (at least `least`) on each side and rounded
// outwards to multiples of `step`.
std::pair<long, long> PlotRange(double low, double high, double least, double step) {
  // Example with low 500, high 1500, least 50 and step 10: the margin is max(50, 100) = 100, which
  // gives [400, 1600]. With errors from -3 to 4, least 2 and step 5: the margin is max(2, 0.7) =
  // 2, floor(-5/5)·5 = -5 and ceil(6/5)·5 = 10, which gives [-5, 10].
  const double margin = std::max(least, 0.1 * (high - low));
  return {static_cast<long>(std::floor((low - margin) / step) * step),
          static_cast<long>(std::ceil((high + margin) / step) * step)};
}

// "<directory>/<base><kind>_res<extension>", the kind ("_depth", "_amplitude") telling apart
// the images of one time-of-flight frame; a name another camera's image took already gets the
// camera's identifier as well, and time-of-flight frames are written in the native format.
std::string SavedName(const std::string& directory, const std::string& source,
                      const std::string& kind, const std::string& camera,
                      std::set<std::string>& taken) {
  std::string extension = TARV::FileHandling::GetExtension(source);
  // A .pmd frame is saved under .kov instead of its own extension.
  if (extension == ".pmd") extension = ".kov";
  const std::string base = directory + "/" + TARV::FileHandling::GetBaseName(source) + kind;
  std::string name = base + "_res" + extension;
  // insert reports false when the name is already in the set. For example, two cameras that both
  // shot "a.png" give "a_res.png" and then "a_<camera>_res.png".
  if (!taken.insert(name).second) {
    name = base + "_" + camera + "_res" + extension;
    taken.insert(name);
  }
  return name;
}

// One line of the saved-images report: "<what>: <count> <noun>s<note>, e.g. <file name>".
void ReportSaved(std::ostringstream& report, const std::string& what, int count,
                 const std::string& noun, const std::string& note, const std::string& example) {
  // A camera or kind that saved nothing gets no line. The noun takes an "s" unless the count is
  // exactly 1, and only the file name of the example is shown, not its directory.
  if (count == 0) return;
  report << '\n'
         << what << ": " << count << ' ' << noun << (count == 1 ? "" : "s") << note << ", e.g. "
         << std::filesystem::path(example).filename().string();
}

// The rig arrives by value, so setting camera 0's centre and rotation to the shot's board pose
// changes only this copy and never the state's camera. The result is true only when Save returns
// 0.
template <typename T>
bool SaveWithPose(TARV::Camera<T>& image, TARV::Projection rig, const TARV::RMatrix& rotation,
                  const TARV::Vector3& centre, const std::string& name) {
  rig.GetParameters(0)->SetC(centre);
  rig.GetParameters(0)->SetR(rotation);
  image.SetProjection(rig);
  image.UpdateMetaData();
  return TARV::ImageIO::Save(name, image, TARV::FF_auto, false, 80, true, true) == 0;
}

}  // namespace

std::string DepthCalibrationText(int model, const std::vector<double>& parameters,
                                 const std::vector<double>& knots, double minDepth, double maxDepth,
                                 bool withIntensity, const std::vector<double>& intensity) {
  // The name is indexed by the model number; the range check below keeps an unknown model from
  // reading past the array.
  const char* names[] = {"Polynom", "Linear", "Spline"};
  // What each parameter of the polynomial and linear models does to the true depth z at the
  // pixel (x, y): measured = (1 + d1)·z + d0 + d2·x + d3·y + d4·z² + d5·z³.
  const char* terms[] = {"offset d0",  "scale d1",     "per column d2",
                         "per row d3", "quadratic d4", "cubic d5"};
  // Each unit belongs to the term with the same index in terms.
  const char* units[] = {" mm", "", " mm/pixel", " mm/pixel", " 1/mm", " 1/mm²"};
  std::ostringstream text;
  // A model outside 0 .. 2 prints an empty name and no formula line.
  text << "Depth Calibration: " << (model >= 0 && model <= 2 ? names[model] : "") << '\n';
  if (model == 0) text << "measured = (1 + d1)·z + d0 + d2·x + d3·y + d4·z² + d5·z³\n";
  if (model == 1) text << "measured = (1 + d1)·z + d0, z the true depth\n";
  if (model == 2) text << "Measured [mm]:  Correct [mm]:\n";
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (model == 2) {
      text << parameters[i];
      // Only the first spline row gets an extra tab before its knot column.
      if (i == 0) text << '\t';
      // A spline parameter without a matching knot is shown beside 0.
      text << "\t " << (i < knots.size() ? knots[i] : 0.0);
    } else if (i < 6) {
      text << terms[i] << ": " << parameters[i] << units[i];
      // The scale is also given as a percentage; for example, d1 = 0.012 reads "(1.2 % of the
      // depth)".
      if (i == 1) text << " (" << parameters[i] * 100.0 << " % of the depth)";
    } else {
      // Parameters past the sixth have no name or unit and are printed bare.
      text << parameters[i];
    }
    text << '\n';
  }
  text << "\nMinDepth:" << minDepth << " mm\nMaxDepth:" << maxDepth << " mm\n";
  if (withIntensity) {
    text << "\nIntensity Depth Calibration:\n"
         << "correction = (1 + i0) + i1·t + i2·t² mm, t the normalised intensity\n";
    // With an empty intensity vector only the heading and formula appear.
    for (std::size_t i = 0; i < intensity.size(); ++i)
      text << 'i' << i << ": " << intensity[i] << '\n';
  }
  return text.str();
}

std::string AnalysisScript(const std::vector<double>& depths, const std::vector<double>& errors,
                           const std::vector<double>& deviations) {
  // Without any depth image the ranges of old stand.
  std::pair<long, long> x(-150, 150), y(-30, 30);
  // The depth bounds start inverted, so the first finite sample sets both of them. The error
  // bounds start at zero, so the error range always contains zero.
  double depthLow = HUGE_VAL, depthHigh = -HUGE_VAL, errorLow = 0.0, errorHigh = 0.0;
  // The loop stops at the shorter of depths and errors; a missing deviation counts as 0.
  for (std::size_t i = 0; i < depths.size() && i < errors.size(); ++i) {
    const double d = i < deviations.size() ? std::fabs(deviations[i]) : 0.0;
    // An entry with any non-finite value of the three is skipped and widens neither range.
    if (!std::isfinite(depths[i]) || !std::isfinite(errors[i]) || !std::isfinite(d)) continue;
    depthLow = std::min(depthLow, depths[i]);
    depthHigh = std::max(depthHigh, depths[i]);
    errorLow = std::min(errorLow, errors[i] - d);
    errorHigh = std::max(errorHigh, errors[i] + d);
  }
  // This holds only when at least one entry survived the filter; otherwise the default ranges
  // stay.
  if (depthLow <= depthHigh) {
    x = PlotRange(depthLow, depthHigh, 50.0, 10.0);
    y = PlotRange(errorLow, errorHigh, 2.0, 5.0);
  }
  std::ostringstream script;
  // The first plot draws column 3 as distance against column 4 as error, with column 7 as the
  // error bar; the second draws the same points without bars.
  script << "set terminal png\n"
         << "set xrange[" << x.first << ":" << x.second << "]\n"
         << "set yrange[" << y.first << ":" << y.second << "]\n"
         << "set xlabel \"Distance [mm]\"\n"
         << "set ylabel \"Distance Error [mm]\"\n"
         << "set output \"errors.png\"\n"
         << "plot \"residualsMean.mat\" using ($3):($4):($7) title \"Depth Error per Image (Mean "
            "and Standard Deviation)\" with errorbars,\"residualsMean.mat\" using ($3):($4) "
            "title \"Mean Depth Error\" \n";
  return script.str();
}

bool ResultExport::BuildRig(TARV::Projection& rig) {
  const CalibrationState& s = state_;
  // Any CCD camera makes the CCD list the first kind; the ToF list is the first kind only when
  // there are no CCD cameras at all.
  const bool ccdFirst = !s.ccdCameras.empty();
  const std::vector<TARV::Projection>& firstKind = ccdFirst ? s.ccdCameras : s.pmdCameras;
  if (firstKind.empty() || firstKind[0].GetNumCameras() == 0) return false;
  const ProjectionParametersBase& first = *firstKind[0].GetParameters(0);
  const Pose firstPose = first.GetPose();
  std::unique_ptr<ProjectionParametersBase> reference(first.Clone());
  // The reference camera is the first camera's set-up model with the identity rotation and a zero
  // centre, even when it is a ToF camera.
  reference->SetQC(TARV::Quaternion(0, 0, 0, 1), TARV::Vector3(0, 0, 0));
  rig.AddCameraGlobal(*reference);

  // CCD camera 0 is already the reference, so this loop starts at 1 and places each other camera
  // relative to it using the state's model.
  for (std::size_t k = 1; ccdFirst && k < s.ccdCameras.size(); ++k) {
    rig.AddCamera(*Relative(*s.ccdCameras[k].GetParameters(0), firstPose));
  }
  // When the rig has no CCD camera, ToF camera 0 is the reference, so the loop starts at 1.
  for (std::size_t k = ccdFirst ? 0 : 1; k < s.pmdCameras.size(); ++k) {
    // The estimate of the camera's first usable shot brings its intrinsics and depth model;
    // before a calibration run the set-up model stands in for it.
    int shot = -1;
    for (std::size_t j = 0; j < s.pmdCornersValid[k].size(); ++j) {
      if (s.pmdCornersValid[k][j]) {
        shot = static_cast<int>(j);
        break;
      }
    }
    // A camera with no valid corners is left out entirely, so the rig's indices after it shift
    // down by one.
    if (shot < 0) continue;
    const ProjectionParametersBase& model = *s.pmdCameras[k].GetParameters(0);
    TARV::Projection estimated;
    // Short-circuit order keeps each index check ahead of its use; any failed condition falls back
    // to the set-up model.
    const bool fed = s.estimatorPrepared && k < s.depthImageIndices.size() &&
                     static_cast<std::size_t>(shot) < s.depthImageIndices[k].size() &&
                     s.depthImageIndices[k][shot] >= 0 &&
                     estimator_.GetProjection(s.depthImageIndices[k][shot], estimated) >= 0 &&
                     estimated.GetNumCameras() > 0;
    std::unique_ptr<ProjectionParametersBase> clone(fed ? estimated.GetParameters(0)->Clone()
                                                        : model.Clone());
    // The estimator's camera is nameless; the camera keeps the name of its set-up model.
    clone->SetIdentifier(model.GetIdentifier());
    // The pose always comes from the set-up model, even when the intrinsics come from the
    // estimator.
    Pose relative;
    relative.SetRelativeTransform(model.GetPose(), firstPose);
    clone->SetPose(relative);
    rig.AddCamera(*clone);
  }
  return true;
}

bool ResultExport::WriteRig(const std::string& fileName, std::string& path) {
  // Cleared first so that a rig without a first camera leaves the path empty.
  path.clear();
  TARV::Projection rig;
  if (!BuildRig(rig)) return false;
  // The path is set before writing, so a failed write still tells the caller which file failed;
  // "rig.xml" becomes "rig.proj".
  path = WithExtension(fileName, ".proj");
  return rig.XMLWrite(path, 0, true) == 0;
}

ResultExport::SavedImages ResultExport::SaveImagesWithPoses(const std::string& directory) {
  const CalibrationState& s = state_;
  // A single set is shared by every camera and both ToF kinds, so a clash in names between any two
  // of them is resolved.
  std::set<std::string> taken;
  std::vector<std::string> failed;
  std::ostringstream report;
  int saved = 0;
  // ccdCameras, ccdBoardRotations and ccdBoardTranslations are indexed in step with ccdImageFiles.
  for (std::size_t k = 0; k < s.ccdImageFiles.size(); ++k) {
    const std::string camera = s.ccdCameras[k].GetParameters(0)->GetIdentifier();
    int count = 0;
    std::string example;
    for (std::size_t i = 0; i < s.ccdImageFiles[k].size(); ++i) {
      TARV::Camera<unsigned char> image;
      // An image that fails to load is skipped quietly; it counts neither as saved nor as failed.
      if (DepthCalibration::LoadImage(s.ccdImageFiles[k][i], image) < 0) continue;
      // The conversion replaces only the image part; the camera part is set afterwards by
      // SaveWithPose.
      if (image.GetColorModel() != TARV::ImageBase::CM_RGB) {
        TARV::Image<unsigned char> rgb;
        TARV::ImageConvert::ToRGB(static_cast<const TARV::Image<unsigned char>&>(image), rgb);
        static_cast<TARV::Image<unsigned char>&>(image) = rgb;
      }
      const std::string name = SavedName(directory, s.ccdImageFiles[k][i], "", camera, taken);
      if (!SaveWithPose(image, s.ccdCameras[k], s.ccdBoardRotations[k][i],
                        s.ccdBoardTranslations[k][i], name)) {
        failed.push_back(name);
      } else if (count++ == 0) {
        example = name;
      }
    }
    ReportSaved(report, "CCD camera " + std::to_string(k), count, "image", "", example);
    saved += count;
  }
  // Depth images as distances, amplitude images as amplitudes.
  for (std::size_t k = 0; k < s.pmdCameras.size(); ++k) {
    // For each ToF camera the depth frames come first, then the amplitude frames, each kind
    // reported on its own line.
    for (const bool depth : {true, false}) {
      const auto& files = depth ? s.pmdDepthFiles : s.pmdAmplitudeFiles;
      if (k >= files.size()) continue;
      const std::string camera = s.pmdCameras[k].GetParameters(0)->GetIdentifier();
      int count = 0;
      std::string example;
      // Frames beyond the number of board poses for the camera are not saved.
      for (std::size_t i = 0; i < files[k].size() && i < s.pmdBoardRotations[k].size(); ++i) {
        TARV::Camera<float> image;
        if (DepthCalibration::LoadFloatImage(files[k][i], image, depth) < 0) continue;
        // A frame that is not grey goes through RGB to grey before it is saved.
        if (image.GetColorModel() != TARV::ImageBase::CM_Grey) {
          TARV::Image<float> rgb, grey;
          TARV::ImageConvert::ToRGB(static_cast<const TARV::Image<float>&>(image), rgb);
          TARV::ImageConvert::ToGrey(rgb, grey);
          static_cast<TARV::Image<float>&>(image) = grey;
        }
        const std::string name =
            SavedName(directory, files[k][i], depth ? "_depth" : "_amplitude", camera, taken);
        if (!SaveWithPose(image, s.pmdCameras[k], s.pmdBoardRotations[k][i],
                          s.pmdBoardTranslations[k][i], name)) {
          failed.push_back(name);
        } else if (count++ == 0) {
          example = name;
        }
      }
      ReportSaved(report, "ToF camera " + std::to_string(k), count,
                  depth ? "depth image" : "amplitude image", depth ? " (distances in mm)" : "",
                  example);
      saved += count;
    }
  }
  SavedImages texts;
  // Either text can stay empty, and so can both when there were no images.
  if (saved > 0) {
    texts.info = "Saved " + std::to_string(saved) + " images, each with its camera and pose, to " +
                 directory + ":" + report.str();
  }
  if (!failed.empty()) {
    texts.error = "Could not save:";
    for (const std::string& name : failed) texts.error += "\n" + name;
  }
  return texts;
}

bool ResultExport::DepthModelText(std::string& text) {
  const CalibrationState& s = state_;
  // The message for "not started" also covers a run without any ToF depth files.
  if (!s.calibrationStarted || s.pmdDepthFiles.empty()) {
    text = "Depth Calibration not started!";
    return false;
  }
  // The message is set in advance, so every false return below carries it.
  text = "No Depth Camera present!";
  if (s.depthImageIndices.empty() || s.depthImageIndices[0].empty()) return false;
  int image = -1;
  // Uses the first shot of ToF camera 0 that both has an estimator image and has valid corners.
  for (std::size_t i = 0; i < s.depthImageIndices[0].size(); ++i) {
    if (s.depthImageIndices[0][i] >= 0 && s.pmdCornersValid[0][i]) {
      image = s.depthImageIndices[0][i];
      break;
    }
  }
  TARV::Projection estimated;
  TARV::ProjectionParametersPerspectiveDepth* depth = nullptr;
  if (image >= 0 && estimator_.GetProjection(image, estimated) >= 0 &&
      estimated.GetNumCameras() > 0) {
    // The cast yields null for a camera without a depth model, which also ends here with false.
    depth = dynamic_cast<TARV::ProjectionParametersPerspectiveDepth*>(estimated.GetParameters(0));
  }
  if (depth == nullptr) return false;
  std::vector<double> parameters, intensity;
  depth->GetDepthCalibrationParameters(parameters);
  if (s.intensityCalibration) {
    // Intensity parameters come from the first non-negative image index, which is not necessarily
    // the shot chosen above.
    for (int index : s.depthImageIndices[0]) {
      if (index < 0) continue;
      estimator_.GetDepthIntensityCalibParams_(index, intensity);
      break;
    }
  }
  text = DepthCalibrationText(depth->GetDepthCalibrationModel(), parameters,
                              depth->GetSplineKnots(), depth->GetMinDepth(), depth->GetMaxDepth(),
                              s.intensityCalibration, intensity);
  return true;
}

bool ResultExport::WriteResidualTables() {
  // Nothing is written unless there are ToF depth files and the estimator was prepared.
  return !state_.pmdDepthFiles.empty() && state_.estimatorPrepared &&
         estimator_.WriteResiduals() >= 0;
}

bool ResultExport::WriteAnalysisScript() {
  std::string text;
  {
    // The lock covers reading the statistics and formatting the script; the file is written after
    // it is released.
    std::lock_guard<std::mutex> lock(estimator_.statisticsMutex);
    text = AnalysisScript(estimator_.meanEstimatedDepth, estimator_.meanResidual,
                          estimator_.stdResidual);
  }
  // Relative path, so the script lands in the current working directory beside the tables.
  std::ofstream script("analysis.gpl");
  script << text;
  script.close();
  // Checking after close also catches a failure to open the file or to write it.
  return !script.fail();
}

}  // namespace KOV

// Result export: the rig file and the depth calibration report.

#include <wx/filedlg.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Base/Common/FileHandling.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageIO.h"
#include "Geometry/Camera.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ReprojectionFrame.h"

namespace KOV {

using TARV::Pose;
using TARV::ProjectionParametersBase;

namespace {

// The model of a one-camera rig with the pose relative to `first`.
std::unique_ptr<ProjectionParametersBase> Relative(const ProjectionParametersBase& model,
                                                   const Pose& first) {
  Pose relative;
  relative.SetRelativeTransform(model.GetPose(), first);
  std::unique_ptr<ProjectionParametersBase> clone(model.Clone());
  clone->SetPose(relative);
  return clone;
}

}  // namespace

std::string DepthCalibrationText(int model, const std::vector<double>& parameters,
                                 const std::vector<double>& knots, double minDepth, double maxDepth,
                                 bool withIntensity, const std::vector<double>& intensity) {
  const char* names[] = {"Polynom", "Linear", "Spline"};
  // What each parameter of the polynomial and linear models does to the true depth z at the
  // pixel (x, y): measured = (1 + d1)·z + d0 + d2·x + d3·y + d4·z² + d5·z³.
  const char* terms[] = {"offset d0",  "scale d1",     "per column d2",
                         "per row d3", "quadratic d4", "cubic d5"};
  const char* units[] = {" mm", "", " mm/pixel", " mm/pixel", " 1/mm", " 1/mm²"};
  std::ostringstream text;
  text << "Depth Calibration: " << (model >= 0 && model <= 2 ? names[model] : "") << '\n';
  if (model == 0) text << "measured = (1 + d1)·z + d0 + d2·x + d3·y + d4·z² + d5·z³\n";
  if (model == 1) text << "measured = (1 + d1)·z + d0, z the true depth\n";
  if (model == 2) text << "Measured [mm]:  Correct [mm]:\n";
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (model == 2) {
      text << parameters[i];
      if (i == 0) text << '\t';
      text << "\t " << (i < knots.size() ? knots[i] : 0.0);
    } else if (i < 6) {
      text << terms[i] << ": " << parameters[i] << units[i];
      if (i == 1) text << " (" << parameters[i] * 100.0 << " % of the depth)";
    } else {
      text << parameters[i];
    }
    text << '\n';
  }
  text << "\nMinDepth:" << minDepth << " mm\nMaxDepth:" << maxDepth << " mm\n";
  if (withIntensity) {
    text << "\nIntensity Depth Calibration:\n"
         << "correction = (1 + i0) + i1·t + i2·t² mm, t the normalised intensity\n";
    for (std::size_t i = 0; i < intensity.size(); ++i)
      text << 'i' << i << ": " << intensity[i] << '\n';
  }
  return text.str();
}

int DepthCalibrationFrame::SaveRig(std::string fileName, bool report) {
  TARV::Projection rig;
  const bool ccdFirst = !ccdCameras.empty();
  const std::vector<TARV::Projection>& firstKind = ccdFirst ? ccdCameras : pmdCameras;
  if (firstKind.empty() || firstKind[0].GetNumCameras() == 0) return -1;
  const ProjectionParametersBase& first = *firstKind[0].GetParameters(0);
  const Pose firstPose = first.GetPose();
  std::unique_ptr<ProjectionParametersBase> reference(first.Clone());
  reference->SetQC(TARV::Quaternion(0, 0, 0, 1), TARV::Vector3(0, 0, 0));
  rig.AddCameraGlobal(*reference);

  for (std::size_t k = 1; ccdFirst && k < ccdCameras.size(); ++k) {
    rig.AddCamera(*Relative(*ccdCameras[k].GetParameters(0), firstPose));
  }
  for (std::size_t k = ccdFirst ? 0 : 1; k < pmdCameras.size(); ++k) {
    // The estimate of the camera's first usable shot brings its intrinsics and depth model;
    // before a calibration run the set-up model stands in for it.
    int shot = -1;
    for (std::size_t j = 0; j < pmdCornersValid[k].size(); ++j) {
      if (pmdCornersValid[k][j]) {
        shot = static_cast<int>(j);
        break;
      }
    }
    if (shot < 0) continue;
    const ProjectionParametersBase& model = *pmdCameras[k].GetParameters(0);
    TARV::Projection estimated;
    const bool fed = estimatorPrepared && k < depthImageIndices.size() &&
                     static_cast<std::size_t>(shot) < depthImageIndices[k].size() &&
                     depthImageIndices[k][shot] >= 0 &&
                     estimator.GetProjection(depthImageIndices[k][shot], estimated) >= 0 &&
                     estimated.GetNumCameras() > 0;
    std::unique_ptr<ProjectionParametersBase> clone(fed ? estimated.GetParameters(0)->Clone()
                                                        : model.Clone());
    // The estimator's camera is nameless; the camera keeps the name of its set-up model.
    clone->SetIdentifier(model.GetIdentifier());
    Pose relative;
    relative.SetRelativeTransform(model.GetPose(), firstPose);
    clone->SetPose(relative);
    rig.AddCamera(*clone);
  }

  fileName = WithExtension(fileName, ".proj");
  if (rig.XMLWrite(fileName, 0, true) != 0) {
    if (report) dialogs::ShowMessage(this, "Could not save:" + dialogs::ToWx(fileName), "Error");
    return -1;
  }
  SetStatus("Saved rig to:" + fileName, 0);
  return 0;
}

bool DepthCalibrationFrame::ConfirmNothingEstimated(const wxString& what) {
  // The approximation gives the first estimates; before it the cameras are the set-up's.
  if (sceneInitialized) return true;
  return dialogs::AskYesNo(
      this,
      "Nothing has been estimated yet: press \"Approximate\" (and \"Calibrate\") first.\n" + what +
          " now would write the cameras as the project set them up (default focal length, "
          "principal point at the origin, no poses), and time-of-flight cameras without "
          "corners would be left out.\n\nWrite them anyway?",
      "Nothing estimated yet");
}

void DepthCalibrationFrame::OnSaveRig(wxCommandEvent&) {
  if (!ConfirmNothingEstimated("Saving the rig")) return;
  const std::string path = dialogs::AskFile(this, "Save Rig", "KOV Projections (*.proj)|*.proj",
                                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (!path.empty()) SaveRig(path);
}

void DepthCalibrationFrame::OnShowDepthCalibration(wxCommandEvent&) {
  if (!calibrationStarted || pmdDepthFiles.empty()) {
    dialogs::ShowMessage(this, "Depth Calibration not started!", "Error");
    return;
  }
  if (depthImageIndices.empty() || depthImageIndices[0].empty()) {
    dialogs::ShowMessage(this, "No Depth Camera present!", "Error");
    return;
  }
  int image = -1;
  for (std::size_t i = 0; i < depthImageIndices[0].size(); ++i) {
    if (depthImageIndices[0][i] >= 0 && pmdCornersValid[0][i]) {
      image = depthImageIndices[0][i];
      break;
    }
  }
  TARV::Projection estimated;
  TARV::ProjectionParametersPerspectiveDepth* depth = nullptr;
  if (image >= 0 && estimator.GetProjection(image, estimated) >= 0 &&
      estimated.GetNumCameras() > 0) {
    depth = dynamic_cast<TARV::ProjectionParametersPerspectiveDepth*>(estimated.GetParameters(0));
  }
  if (depth == nullptr) {
    dialogs::ShowMessage(this, "No Depth Camera present!", "Error");
    return;
  }
  std::vector<double> parameters, intensity;
  depth->GetDepthCalibrationParameters(parameters);
  if (intensityCalibration) {
    for (int index : depthImageIndices[0]) {
      if (index < 0) continue;
      estimator.GetDepthIntensityCalibParams_(index, intensity);
      break;
    }
  }
  const std::string text = DepthCalibrationText(
      depth->GetDepthCalibrationModel(), parameters, depth->GetSplineKnots(), depth->GetMinDepth(),
      depth->GetMaxDepth(), intensityCalibration, intensity);
  dialogs::ShowMessage(this, dialogs::ToWx(text), "Info");
}

}  // namespace KOV

namespace KOV {

namespace {

// [low, high] widened by a tenth of its span (at least `least`) on each side and rounded
// outwards to multiples of `step`.
std::pair<long, long> PlotRange(double low, double high, double least, double step) {
  const double margin = std::max(least, 0.1 * (high - low));
  return {static_cast<long>(std::floor((low - margin) / step) * step),
          static_cast<long>(std::ceil((high + margin) / step) * step)};
}

}  // namespace

std::string AnalysisScript(const std::vector<double>& depths, const std::vector<double>& errors,
                           const std::vector<double>& deviations) {
  // Without any depth image the ranges of old stand.
  std::pair<long, long> x(-150, 150), y(-30, 30);
  double depthLow = HUGE_VAL, depthHigh = -HUGE_VAL, errorLow = 0.0, errorHigh = 0.0;
  for (std::size_t i = 0; i < depths.size() && i < errors.size(); ++i) {
    const double d = i < deviations.size() ? std::fabs(deviations[i]) : 0.0;
    if (!std::isfinite(depths[i]) || !std::isfinite(errors[i]) || !std::isfinite(d)) continue;
    depthLow = std::min(depthLow, depths[i]);
    depthHigh = std::max(depthHigh, depths[i]);
    errorLow = std::min(errorLow, errors[i] - d);
    errorHigh = std::max(errorHigh, errors[i] + d);
  }
  if (depthLow <= depthHigh) {
    x = PlotRange(depthLow, depthHigh, 50.0, 10.0);
    y = PlotRange(errorLow, errorHigh, 2.0, 5.0);
  }
  std::ostringstream script;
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

void DepthCalibrationFrame::OnAnalyseDepthError(wxCommandEvent&) {
  if (pmdDepthFiles.empty() || !estimatorPrepared || estimator.WriteResiduals() < 0 ||
      depthAnalysisFrame == nullptr) {
    dialogs::ShowMessage(this, "Depth Calibration not started!", "Error");
    return;
  }
  std::string text;
  {
    std::lock_guard<std::mutex> lock(estimator.statisticsMutex);
    text =
        AnalysisScript(estimator.meanEstimatedDepth, estimator.meanResidual, estimator.stdResidual);
  }
  std::ofstream script("analysis.gpl");
  script << text;
  script.close();
  if (script.fail()) dialogs::ShowMessage(this, "Could not save:analysis.gpl", "Error");
  TARV::Image<unsigned char> plot;
  estimator.DrawDepthErrorPlot(plot, true, 0);
  depthAnalysisFrame->Show();
  depthAnalysisFrame->ShowWholeImage(plot);
  SetStatus("Residuals written to files on harddisk: residuals*.mat", 0);
}

}  // namespace KOV

namespace KOV {

namespace {

// "<directory>/<base><kind>_res<extension>", the kind ("_depth", "_amplitude") telling apart
// the images of one time-of-flight frame; a name another camera's image took already gets the
// camera's identifier as well, and time-of-flight frames are written in the native format.
std::string SavedName(const std::string& directory, const std::string& source,
                      const std::string& kind, const std::string& camera,
                      std::set<std::string>& taken) {
  std::string extension = TARV::FileHandling::GetExtension(source);
  if (extension == ".pmd") extension = ".kov";
  const std::string base = directory + "/" + TARV::FileHandling::GetBaseName(source) + kind;
  std::string name = base + "_res" + extension;
  if (!taken.insert(name).second) {
    name = base + "_" + camera + "_res" + extension;
    taken.insert(name);
  }
  return name;
}

// One line of the saved-images report: "<what>: <count> <noun>s<note>, e.g. <file name>".
void ReportSaved(std::ostringstream& report, const std::string& what, int count,
                 const std::string& noun, const std::string& note, const std::string& example) {
  if (count == 0) return;
  report << '\n'
         << what << ": " << count << ' ' << noun << (count == 1 ? "" : "s") << note << ", e.g. "
         << std::filesystem::path(example).filename().string();
}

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

void DepthCalibrationFrame::SaveImagesWithPoses() {
  if (!ConfirmNothingEstimated("Saving the images with poses")) return;
  const std::string directory = dialogs::AskDirectory(this, "Select Directory to store images");
  if (directory.empty()) return;
  std::set<std::string> taken;
  std::vector<std::string> failed;
  std::ostringstream report;
  int saved = 0;
  for (std::size_t k = 0; k < ccdImageFiles.size(); ++k) {
    const std::string camera = ccdCameras[k].GetParameters(0)->GetIdentifier();
    int count = 0;
    std::string example;
    for (std::size_t i = 0; i < ccdImageFiles[k].size(); ++i) {
      TARV::Camera<unsigned char> image;
      if (DepthCalibration::LoadImage(ccdImageFiles[k][i], image) < 0) continue;
      if (image.GetColorModel() != TARV::ImageBase::CM_RGB) {
        TARV::Image<unsigned char> rgb;
        TARV::ImageConvert::ToRGB(static_cast<const TARV::Image<unsigned char>&>(image), rgb);
        static_cast<TARV::Image<unsigned char>&>(image) = rgb;
      }
      const std::string name = SavedName(directory, ccdImageFiles[k][i], "", camera, taken);
      if (!SaveWithPose(image, ccdCameras[k], ccdBoardRotations[k][i], ccdBoardTranslations[k][i],
                        name)) {
        failed.push_back(name);
      } else if (count++ == 0) {
        example = name;
      }
    }
    ReportSaved(report, "CCD camera " + std::to_string(k), count, "image", "", example);
    saved += count;
  }
  // Depth images as distances, amplitude images as amplitudes.
  for (std::size_t k = 0; k < pmdCameras.size(); ++k) {
    for (const bool depth : {true, false}) {
      const auto& files = depth ? pmdDepthFiles : pmdAmplitudeFiles;
      if (k >= files.size()) continue;
      const std::string camera = pmdCameras[k].GetParameters(0)->GetIdentifier();
      int count = 0;
      std::string example;
      for (std::size_t i = 0; i < files[k].size() && i < pmdBoardRotations[k].size(); ++i) {
        TARV::Camera<float> image;
        if (DepthCalibration::LoadFloatImage(files[k][i], image, depth) < 0) continue;
        if (image.GetColorModel() != TARV::ImageBase::CM_Grey) {
          TARV::Image<float> rgb, grey;
          TARV::ImageConvert::ToRGB(static_cast<const TARV::Image<float>&>(image), rgb);
          TARV::ImageConvert::ToGrey(rgb, grey);
          static_cast<TARV::Image<float>&>(image) = grey;
        }
        const std::string name =
            SavedName(directory, files[k][i], depth ? "_depth" : "_amplitude", camera, taken);
        if (!SaveWithPose(image, pmdCameras[k], pmdBoardRotations[k][i], pmdBoardTranslations[k][i],
                          name)) {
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
  if (saved > 0) {
    dialogs::ShowMessage(this,
                         dialogs::ToWx("Saved " + std::to_string(saved) +
                                       " images, each with its camera and pose, to " + directory +
                                       ":" + report.str()),
                         "Info");
  }
  if (!failed.empty()) {
    std::string text = "Could not save:";
    for (const std::string& name : failed) text += "\n" + name;
    dialogs::ShowMessage(this, dialogs::ToWx(text), "Error");
  }
}

void DepthCalibrationFrame::OnSaveImagesWithPoses(wxCommandEvent&) {
  SaveImagesWithPoses();
}

}  // namespace KOV

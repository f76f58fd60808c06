// Result export: the rig file and the depth calibration report.

#include <wx/filedlg.h>

#include <fstream>
#include <set>
#include <sstream>

#include "Base/Common/FileHandling.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageIO.h"
#include "Geometry/Camera.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/DepthCalibrationFrame.h"
#include "Tools/calibration/Dialogs.h"
#include "Tools/calibration/ReprojectionFrame.h"

namespace KOV {

using TARV::Pose;
using TARV::ProjectionParametersBase;

namespace {

// The model of a one-camera rig with the pose relative to `first`.
std::unique_ptr<ProjectionParametersBase> Relative(const ProjectionParametersBase& model,
                                                   const Pose& first) {
  // SetRelativeTransform combines the camera's pose with the reference pose; the clone keeps the
  // intrinsics and takes only the new pose, leaving model untouched.
  Pose relative;
  relative.SetRelativeTransform(model.GetPose(), first);
  std::unique_ptr<ProjectionParametersBase> clone(model.Clone());
  clone->SetPose(relative);
  return clone;
}

}  // namespace

// Builds a rig whose reference is the first 2D camera, or the first ToF camera when there is no 2D
// camera. The reference is placed at the origin with identity rotation, and every other camera
// gets its pose relative to the reference's own pose. Returns -1 when there is no reference camera
// or the XML write fails, otherwise 0; report decides whether a failure also shows a dialog.
int DepthCalibrationFrame::SaveRig(std::string fileName, bool report) {
  TARV::Projection rig;
  const bool ccdFirst = !ccdCameras.empty();
  const std::vector<TARV::Projection>& firstKind = ccdFirst ? ccdCameras : pmdCameras;
  // Without a camera of the first kind there is no reference to place the others against.
  if (firstKind.empty() || firstKind[0].GetNumCameras() == 0) return -1;
  const ProjectionParametersBase& first = *firstKind[0].GetParameters(0);
  // The pose is taken before the reference clone is reset, so the relative poses refer to where
  // the reference camera actually was.
  const Pose firstPose = first.GetPose();
  std::unique_ptr<ProjectionParametersBase> reference(first.Clone());
  reference->SetQC(TARV::Quaternion(0, 0, 0, 1), TARV::Vector3(0, 0, 0));
  rig.AddCameraGlobal(*reference);

  // Starts at 1 because 2D camera 0 is the reference.
  for (std::size_t k = 1; ccdFirst && k < ccdCameras.size(); ++k) {
    rig.AddCamera(*Relative(*ccdCameras[k].GetParameters(0), firstPose));
  }
  // ToF camera 0 is skipped only when it is itself the reference; for example, with no 2D cameras
  // and three ToF cameras, cameras 1 and 2 are added.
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
    // A ToF camera with no valid corners is left out, so the rig can hold fewer cameras than the
    // frame.
    if (shot < 0) continue;
    const ProjectionParametersBase& model = *pmdCameras[k].GetParameters(0);
    TARV::Projection estimated;
    // The estimate is used only if the estimator has been fed and this shot has a depth image
    // whose projection it can return; otherwise the set-up model is cloned.
    const bool fed = estimatorPrepared && k < depthImageIndices.size() &&
                     static_cast<std::size_t>(shot) < depthImageIndices[k].size() &&
                     depthImageIndices[k][shot] >= 0 &&
                     estimator.GetProjection(depthImageIndices[k][shot], estimated) >= 0 &&
                     estimated.GetNumCameras() > 0;
    std::unique_ptr<ProjectionParametersBase> clone(fed ? estimated.GetParameters(0)->Clone()
                                                        : model.Clone());
    Pose relative;
    // The relative pose comes from the set-up model's pose even when intrinsics come from the
    // estimate.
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

void DepthCalibrationFrame::OnSaveRig(wxCommandEvent&) {
  const std::string path = dialogs::AskFile(this, "Save Rig", "KOV Projections (*.proj)|*.proj",
                                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  // An empty path from the dialog saves nothing.
  if (!path.empty()) SaveRig(path);
}

// Shows the depth model estimated for ToF camera 0 at its first shot that has both a depth image
// and valid corners. The report lists the model name, its parameters (beside the spline knots for
// the spline model), the depth range and, when intensity calibration is on, the intensity-depth
// parameters.
void DepthCalibrationFrame::OnShowDepthCalibration(wxCommandEvent&) {
  if (!calibrationStarted || pmdDepthFiles.empty()) {
    dialogs::ShowMessage(this, "Depth Calibration not started!", "Error");
    return;
  }
  if (depthImageIndices.empty() || depthImageIndices[0].empty()) {
    dialogs::ShowMessage(this, "No Depth Camera present!", "Error");
    return;
  }
  // image stays -1 when no shot qualifies, which ends in the 'No Depth Camera present!' message
  // below.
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
    // The cast yields null for a model without depth parameters, which is handled like a missing
    // camera.
    depth = dynamic_cast<TARV::ProjectionParametersPerspectiveDepth*>(estimated.GetParameters(0));
  }
  if (depth == nullptr) {
    dialogs::ShowMessage(this, "No Depth Camera present!", "Error");
    return;
  }
  std::vector<double> parameters;
  depth->GetDepthCalibrationParameters(parameters);
  const int model = depth->GetDepthCalibrationModel();
  // The model number indexes this table; a number outside 0..2 prints an empty name.
  const char* names[] = {"Polynom", "Linear", "Spline"};
  std::ostringstream text;
  text << "Depth Calibration: " << (model >= 0 && model <= 2 ? names[model] : "") << '\n';
  const std::vector<double> knots = depth->GetSplineKnots();
  if (model == 2) text << "Measured:  Correct:\n";
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    text << parameters[i];
    // For the spline model each parameter is printed beside the knot of the same index, or 0 when
    // there are fewer knots; only the first row gets an extra tab.
    if (model == 2) {
      if (i == 0) text << '\t';
      text << "\t " << (i < knots.size() ? knots[i] : 0.0);
    }
    text << '\n';
  }
  text << "\nMinDepth:" << depth->GetMinDepth() << "\nMaxDepth:" << depth->GetMaxDepth() << '\n';
  if (intensityCalibration) {
    // Only the first image of ToF camera 0 that went into the estimator is asked for intensity
    // parameters; the loop stops after it.
    for (int index : depthImageIndices[0]) {
      if (index < 0) continue;
      std::vector<double> values;
      estimator.GetDepthIntensityCalibParams_(index, values);
      text << "\nIntensity Depth Calibration:\n";
      for (const double v : values) text << v << '\n';
      break;
    }
  }
  dialogs::ShowMessage(this, dialogs::ToWx(text.str()), "Info");
}

}  // namespace KOV

namespace KOV {

void DepthCalibrationFrame::OnAnalyseDepthError(wxCommandEvent&) {
  // Short-circuit order means WriteResiduals runs only when depth files exist and the estimator is
  // fed. A negative result, like a missing analysis window, ends with the same message.
  if (pmdDepthFiles.empty() || !estimatorPrepared || estimator.WriteResiduals() < 0 ||
      depthAnalysisFrame == nullptr) {
    dialogs::ShowMessage(this, "Depth Calibration not started!", "Error");
    return;
  }
  // The gnuplot script goes to the working directory and plots columns 3 against 4 of
  // residualsMean.mat, with column 7 as error bars, into errors.png; it is only written here, not
  // run.
  std::ofstream script("analysis.gpl");
  script << "set terminal png\n"
         << "set xrange[" << -150 << ":" << 150 << "]\n"
         << "set yrange[" << -30 << ":" << 30 << "]\n"
         << "set xlabel \"Distance [mm]\"\n"
         << "set ylabel \"Distance Error [mm]\"\n"
         << "set output \"errors.png\"\n"
         << "plot \"residualsMean.mat\" using ($3):($4):($7) title \"Depth Error per Image (Mean "
            "and Standard Deviation)\" with errorbars,\"residualsMean.mat\" using ($3):($4) "
            "title \"Mean Depth Error\" \n";
  script.close();
  // A failed script write is reported but does not stop the in-program plot.
  if (script.fail()) dialogs::ShowMessage(this, "Could not save:analysis.gpl", "Error");
  TARV::Image<unsigned char> plot;
  estimator.DrawDepthErrorPlot(plot, true, 0);
  depthAnalysisFrame->Show();
  depthAnalysisFrame->ShowImage(plot, false);
  SetStatus("Residuals written to files on harddisk: residuals*.mat", 0);
}

}  // namespace KOV

namespace KOV {

namespace {

// "<directory>/<base>_res<extension>"; a name another camera's image took already gets the
// camera's identifier as well, and time-of-flight frames are written in the native format.
std::string SavedName(const std::string& directory, const std::string& source,
                      const std::string& camera, std::set<std::string>& taken) {
  // Example: when two cameras' sources share base name and extension, the first call returns
  // '<directory>/<base>_res<ext>' and the second '<directory>/<base>_<camera>_res<ext>'. taken
  // spans the whole save, across cameras and image kinds.
  std::string extension = TARV::FileHandling::GetExtension(source);
  if (extension == ".pmd") extension = ".kov";
  const std::string base = directory + "/" + TARV::FileHandling::GetBaseName(source);
  std::string name = base + "_res" + extension;
  if (!taken.insert(name).second) {
    name = base + "_" + camera + "_res" + extension;
    taken.insert(name);
  }
  return name;
}

// rig is taken by value, so only this copy gets the board pose. Parameter 0's centre and rotation
// are set before the copy is attached to the image and the metadata refreshed. Returns true only
// when ImageIO::Save returns 0.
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

// Loads every 2D image and every ToF depth and amplitude image, and saves each into a chosen
// directory under a name from SavedName. Each is saved with its camera's model posed at that
// shot's estimated board pose. Images that fail to load are skipped silently; only failed saves
// are listed, in one error message at the end.
void DepthCalibrationFrame::SaveImagesWithPoses() {
  const std::string directory = dialogs::AskDirectory(this, "Select Directory to store images");
  if (directory.empty()) return;
  std::set<std::string> taken;
  std::vector<std::string> failed;
  for (std::size_t k = 0; k < ccdImageFiles.size(); ++k) {
    const std::string camera = ccdCameras[k].GetParameters(0)->GetIdentifier();
    for (std::size_t i = 0; i < ccdImageFiles[k].size(); ++i) {
      TARV::Camera<unsigned char> image;
      if (DepthCalibration::LoadImage(ccdImageFiles[k][i], image) < 0) continue;
      // 2D images are stored as RGB; images in another colour model are converted first.
      if (image.GetColorModel() != TARV::ImageBase::CM_RGB) {
        TARV::Image<unsigned char> rgb;
        TARV::ImageConvert::ToRGB(static_cast<const TARV::Image<unsigned char>&>(image), rgb);
        static_cast<TARV::Image<unsigned char>&>(image) = rgb;
      }
      const std::string name = SavedName(directory, ccdImageFiles[k][i], camera, taken);
      if (!SaveWithPose(image, ccdCameras[k], ccdBoardRotations[k][i], ccdBoardTranslations[k][i],
                        name)) {
        failed.push_back(name);
      }
    }
  }
  // Depth images as distances, amplitude images as amplitudes.
  for (const bool depth : {true, false}) {
    const auto& files = depth ? pmdDepthFiles : pmdAmplitudeFiles;
    for (std::size_t k = 0; k < files.size() && k < pmdCameras.size(); ++k) {
      const std::string camera = pmdCameras[k].GetParameters(0)->GetIdentifier();
      // Both bounds keep the loop within the shorter of the file and pose lists.
      for (std::size_t i = 0; i < files[k].size() && i < pmdBoardRotations[k].size(); ++i) {
        TARV::Camera<float> image;
        if (DepthCalibration::LoadFloatImage(files[k][i], image, depth) < 0) continue;
        // Float images that are not grey go through RGB to grey.
        if (image.GetColorModel() != TARV::ImageBase::CM_Grey) {
          TARV::Image<float> rgb, grey;
          TARV::ImageConvert::ToRGB(static_cast<const TARV::Image<float>&>(image), rgb);
          TARV::ImageConvert::ToGrey(rgb, grey);
          static_cast<TARV::Image<float>&>(image) = grey;
        }
        const std::string name = SavedName(directory, files[k][i], camera, taken);
        if (!SaveWithPose(image, pmdCameras[k], pmdBoardRotations[k][i], pmdBoardTranslations[k][i],
                          name)) {
          failed.push_back(name);
        }
      }
    }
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

/*
 * Builds the calibration state from an accepted project. It reads the image lists, creates a
 * default camera or loads and checks one from a projection file for each list, checks that the ToF
 * frame lists match their cameras' sizes, and then sets the board and configures the estimator.
 * SetUp runs the steps in that order and stops at the first refusal, which it returns as the text
 * to show. Changes made to the state by earlier steps remain. A ToF camera loaded with its own
 * depth model replaces the project's depth error model, and SetUp then hands that model to the
 * estimator.
 */
#include "Tools/calibration/workflow/ProjectSetup.h"

#include <vector>

#include "Base/Common/FileHandling.h"
#include "Base/Image/ImageIO.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/pmd/ImageIOPMDXML.h"
#include "Utils/Param.h"

namespace KOV {

using TARV::FileHandling;
using TARV::Projection;
using TARV::ProjectionParametersPerspective;
using TARV::ProjectionParametersPerspectiveDepth;

namespace {

std::string CameraName(const std::string& listFile, const char* kind, unsigned number) {
  // The list file's base name, followed by the kind text and the camera number padded by
  // LeadingZeroString to two digits.
  return FileHandling::GetBaseName(listFile) + kind + FileHandling::LeadingZeroString(number, 2);
}

std::vector<std::string> ReadList(const std::string& listFile) {
  std::vector<std::string> names;
  // The names ParseListFile fills in form the list, and its return value is not checked.
  TARV::Param::ParseListFile(listFile, names);
  return names;
}

// A default perspective camera of 640 × 480 with all coefficients of the model zero.
Projection DefaultPerspectiveRig(int radialModel) {
  TARV::KMatrix K;
  // Focal length 640 with the principal point at the centre of the 640 × 480 image.
  K[0][0] = K[1][1] = 640.0;
  K[0][2] = 320.0;
  K[1][2] = 240.0;
  // Coefficient counts indexed by the radial model, so radialModel must be 0, 1 or 2; model 1 gets
  // four zero coefficients.
  const std::size_t coefficients[] = {2, 4, 5};
  Projection rig;
  rig.AddPerspectiveCamera(TARV::Pose(), K, 640, 480, radialModel,
                           std::vector<double>(coefficients[radialModel], 0.0));
  return rig;
}

// The rig of a projection file; false when it cannot be read or holds no camera.
bool LoadRig(const std::string& projectionFile, Projection& rig) {
  // A file that loads but holds no camera is refused as well.
  return rig.Load(projectionFile) == 0 && rig.GetNumCameras() > 0;
}

bool IsSpherical(Projection& rig) {
  // Only camera 0 of the rig is examined.
  return dynamic_cast<TARV::ProjectionParametersSpherical*>(rig.GetParameters(0)) != nullptr;
}

// The reason follows when the file was read but a camera of it refused.
std::string CouldNotLoad(const std::string& projectionFile, const Projection& rig) {
  std::string text = "Could not load Projection: " + projectionFile;
  // The loader's reason is appended only when it gave one.
  if (!rig.GetLoadProblem().empty()) {
    text += "\nThe camera file " + FileHandling::Quoted(projectionFile) +
            " is refused: " + rig.GetLoadProblem() + ".";
  }
  return text;
}

std::string NotSpherical(const std::string& projectionFile) {
  return projectionFile + " is not a spherical camera!";
}

std::string OtherRadialModel(const std::string& projectionFile) {
  return std::string("You defined a different radial distortion") +
         " model to estimate then the one you loaded from file" + projectionFile;
}

// The size of a depth or amplitude frame: a time-of-flight frame, or an image of one channel
// of floating-point measurements. Empty, or why the file is none, to follow its name.
std::string FrameSize(const std::string& file, ImageSize& size) {
  const std::string problem = FileHandling::ReadableFileProblem(file);
  // Readability is checked first so that its own reason reaches the message.
  if (!problem.empty()) return "which cannot be read: " + problem;
  // A .pmd file is read as a time-of-flight frame, and its size is that of its distance channel.
  if (FileHandling::GetExtension(file) == ".pmd") {
    TARV::Image<unsigned char> grey;
    TARV::Image<float> distance, amplitude;
    if (ImageIOPMDXML().LoadPMDImageXML(file, grey, distance, amplitude) < 0) {
      return "which holds no time-of-flight frame that can be read";
    }
    size = ImageSize(distance.GetWidth(), distance.GetHeight());
    return std::string();
  }
  TARV::ImageBase image;
  if (TARV::ImageIO::Load(file, image) < 0) return "which holds no image that can be read";
  // Grey levels of a photograph would be taken for distances.
  if (image.GetStorageType() != TARV::ImageBase::ST_float || image.GetChannelCount() != 1) {
    return "which is no depth or amplitude frame: its values are no single channel of "
           "floating-point measurements";
  }
  size = ImageSize(image.GetWidth(), image.GetHeight());
  return std::string();
}

// Why a frame list of ToF camera `camera` cannot be its depth or amplitude list: every entry a
// frame of `size`, which the first frame of the camera sets when it is (0, 0). Empty when it
// can.
std::string FrameListProblem(const std::string& listFile, const std::vector<std::string>& frames,
                             unsigned camera, ImageSize& size) {
  for (std::size_t k = 0; k < frames.size(); ++k) {
    ImageSize frame;
    std::string problem = FrameSize(frames[k], frame);
    // A size of (0, 0) means none is known yet. For example, with intensity images of 640 × 480
    // and a frame of 320 × 240, this gives "a frame of 320 240, but the camera's images are 640
    // 480".
    if (problem.empty() && size != ImageSize(0, 0) && frame != size) {
      problem = "a frame of " + std::to_string(frame.first) + " " + std::to_string(frame.second) +
                ", but the camera's images are " + std::to_string(size.first) + " " +
                std::to_string(size.second);
    }
    if (!problem.empty()) {
      // The message names the list, the camera, the frame and its position in the list.
      return "The time-of-flight list " + FileHandling::Quoted(listFile) + " of ToF camera " +
             std::to_string(camera) + " names " + FileHandling::Quoted(frames[k]) + " (image " +
             std::to_string(k) + "), " + problem + ".";
    }
    // Each accepted frame sets the size the next frame must match, so after the first frame every
    // frame must have the same size.
    size = frame;
  }
  return std::string();
}

}  // namespace

std::string ProjectSetup::SetUp(const AcceptedProject& project) {
  CalibrationState& s = state_;
  s.intensityCalibration = project.intensityCalibration;
  // A copy that SetUpPMDCameras may replace with a loaded camera's depth model before it reaches
  // the estimator.
  int depthModel = project.depthErrorModel;
  std::string refusal = SetUpCCDCameras(project);
  // ToF cameras are set up only after every CCD camera was accepted.
  if (refusal.empty()) refusal = SetUpPMDCameras(project, depthModel);
  if (!refusal.empty()) return refusal;

  s.pmdIntensityFiles.clear();
  s.pmdAmplitudeFiles.clear();
  // One list of names per list file, in ToF camera order; CheckFrames indexes them by the ToF
  // camera.
  for (const std::string& listFile : project.lists.intensityImageListFiles) {
    s.pmdIntensityFiles.push_back(ReadList(listFile));
  }
  for (const std::string& listFile : project.lists.amplitudeImageListFiles) {
    s.pmdAmplitudeFiles.push_back(ReadList(listFile));
  }
  refusal = CheckFrames(project.lists);
  if (!refusal.empty()) return refusal;

  s.cornersX = project.cornersX;
  s.cornersY = project.cornersY;
  s.squareSize = project.squareSize;
  s.topLeftBlack = project.topLeftBlack ? 1 : 0;
  // Run after the lists and the board are set, since it shapes the per-image state from them.
  s.ShapeImageState();
  // The ToF images are shown first only when there is no CCD camera.
  s.showingPMD = s.numCCDCameras == 0 && s.numPMDCameras > 0;

  estimator_.SetSoftwareRendering(project.softwareRendering);
  estimator_.SetDepthErrorModel(depthModel);
  estimator_.SetRadialDistortionModel(project.radialDistortionModel);
  estimator_.whiteOnly = project.whiteOnly;
  estimator_.SetIntensityCalibration(s.intensityCalibration);
  // The checkerboard image is generated after the board's corner counts and colour are set.
  s.GenerateCheckerBoardImage();
  return std::string();
}

std::string ProjectSetup::CheckFrames(const ProjectLists& lists) const {
  const CalibrationState& s = state_;
  // One pass per ToF camera, over its depth list and then its amplitude list.
  for (unsigned d = 0; d < s.pmdDepthFiles.size(); ++d) {
    // The camera's size is that of its first intensity image, when there is one to read.
    ImageSize size(0, 0);
    // Each ToF camera needs an intensity list; an empty one leaves the size unknown.
    const std::string& first = s.pmdIntensityFiles[d].empty() ? "" : s.pmdIntensityFiles[d][0];
    TARV::Image<unsigned char> intensity;
    // An intensity image that is missing or unreadable leaves the size at (0, 0), so the first
    // depth frame sets it.
    if (!first.empty() && FileHandling::ReadableFileProblem(first).empty() &&
        DepthCalibration::LoadImage(first, intensity) == 0) {
      size = ImageSize(intensity.GetWidth(), intensity.GetHeight());
    }
    std::string problem =
        FrameListProblem(lists.depthImageListFiles[d], s.pmdDepthFiles[d], d, size);
    // The amplitude frames are held to the size the depth frames left, and only cameras with an
    // amplitude list are checked.
    if (problem.empty() && d < s.pmdAmplitudeFiles.size()) {
      problem = FrameListProblem(lists.amplitudeImageListFiles[d], s.pmdAmplitudeFiles[d], d, size);
    }
    if (!problem.empty()) return problem;
  }
  return std::string();
}

std::string ProjectSetup::SetUpCCDCameras(const AcceptedProject& project) {
  CalibrationState& s = state_;
  const ProjectLists& lists = project.lists;
  const int radialModel = project.radialDistortionModel;
  // Cleared so that a repeated setup replaces the cameras rather than appending to them.
  s.ccdImageFiles.clear();
  s.ccdSpherical.clear();
  s.ccdCameras.clear();
  s.ccdFixedIntrinsics.clear();
  // The spherical flags, projection files and fixed flags are indexed like the list files and must
  // be as long.
  for (unsigned i = 0; i < lists.ccdImageListFiles.size(); ++i) {
    const std::string& listFile = lists.ccdImageListFiles[i];
    const bool spherical = lists.ccdSpherical[i];
    const std::string& projectionFile = lists.ccdFixedProjectionFiles[i];
    s.ccdImageFiles.push_back(ReadList(listFile));
    s.ccdSpherical.push_back(spherical);
    s.ccdFixedIntrinsics.push_back(lists.ccdFixed[i]);
    Projection rig;
    // Without a projection file, a default camera is created: a spherical one of 1600 × 1200
    // centred at (800, 600), or a perspective one.
    if (projectionFile == kNoProjectionFile) {
      if (spherical) {
        rig.AddSphericalCamera(TARV::Pose(), 1600, 1200, 800, 600, 386, 1.0);
      } else {
        rig = DefaultPerspectiveRig(radialModel);
      }
      rig.GetParameters(0)->SetIdentifier(
          CameraName(listFile, spherical ? "-CCD-Fisheye-Camera-" : "-CCD-Perspective-Camera-", i));
    } else {
      if (!LoadRig(projectionFile, rig)) return CouldNotLoad(projectionFile, rig);
      if (spherical && !IsSpherical(rig)) return NotSpherical(projectionFile);
      if (!spherical) {
        auto* perspective = dynamic_cast<ProjectionParametersPerspective*>(rig.GetParameters(0));
        if (perspective == nullptr) return projectionFile + " is not a perspective camera!";
        // A loaded perspective camera must use the project's radial distortion model.
        if (perspective->GetDistortionType() != radialModel) {
          return OtherRadialModel(projectionFile);
        }
      }
      // A loaded camera keeps its own identifier, and only an empty one is replaced by a generated
      // name.
      if (rig.GetParameters(0)->GetIdentifier().empty()) {
        rig.GetParameters(0)->SetIdentifier(CameraName(
            listFile, spherical ? "-CCD-Fisheye-Fixed-Camera-" : "-CCD-Perspective-Fixed-Camera-",
            i));
      }
    }
    s.ccdCameras.push_back(rig);
  }
  return std::string();
}

std::string ProjectSetup::SetUpPMDCameras(const AcceptedProject& project, int& depthModel) {
  CalibrationState& s = state_;
  const ProjectLists& lists = project.lists;
  const int radialModel = project.radialDistortionModel;
  s.pmdDepthFiles.clear();
  s.pmdSpherical.clear();
  s.pmdCameras.clear();
  s.pmdFixedIntrinsics.clear();
  s.pmdDepthModelFromFile.clear();
  for (unsigned i = 0; i < lists.depthImageListFiles.size(); ++i) {
    const std::string& listFile = lists.depthImageListFiles[i];
    // The ToF lists may be shorter than the depth lists. A missing entry means not spherical, no
    // projection file and intrinsics not fixed.
    const bool spherical = i < lists.pmdSpherical.size() && lists.pmdSpherical[i];
    const std::string projectionFile = i < lists.pmdFixedProjectionFiles.size()
                                           ? lists.pmdFixedProjectionFiles[i]
                                           : kNoProjectionFile;
    s.pmdDepthFiles.push_back(ReadList(listFile));
    s.pmdSpherical.push_back(spherical);
    s.pmdFixedIntrinsics.push_back(i < lists.pmdFixed.size() && lists.pmdFixed[i]);
    // Stays false unless a loaded depth camera holds a nonzero depth parameter.
    s.pmdDepthModelFromFile.push_back(false);
    const std::string generated =
        CameraName(listFile,
                   projectionFile == kNoProjectionFile ? "-PMD-Perspective-Camera-"
                                                       : "-PMD-Perspective-Fixed-Camera-",
                   i);
    if (projectionFile == kNoProjectionFile) {
      // A spherical ToF camera must come from a projection file.
      if (spherical) return "Can't add spherical 3D camera with unknown intrinsics till now!";
      // A new depth camera takes the depth model in use at this point, together with the project's
      // radial model.
      ProjectionParametersPerspectiveDepth camera(depthModel);
      camera.SetDistortionType(static_cast<TARV::DistortionType>(radialModel));
      camera.SetIdentifier(generated);
      Projection rig;
      rig.AddCameraGlobal(camera);
      s.pmdCameras.push_back(rig);
      continue;
    }
    Projection loaded;
    if (!LoadRig(projectionFile, loaded)) return CouldNotLoad(projectionFile, loaded);
    // A loaded spherical camera is used unchanged and is not given a depth model here.
    if (spherical) {
      if (!IsSpherical(loaded)) return NotSpherical(projectionFile);
      s.pmdCameras.push_back(loaded);
      continue;
    }
    auto* perspective = dynamic_cast<ProjectionParametersPerspective*>(loaded.GetParameters(0));
    if (perspective == nullptr) return projectionFile + " is not a perspective camera! Aborting...";
    if (perspective->GetDistortionType() != radialModel) return OtherRadialModel(projectionFile);
    // The camera's own identifier is kept when it has one; otherwise the generated name is used.
    const std::string name =
        perspective->GetIdentifier().empty() ? generated : perspective->GetIdentifier();
    // Any nonzero depth parameter means the file holds a depth model, and that model becomes
    // depthModel. The last such camera decides the model the estimator gets.
    if (auto* depthCamera = dynamic_cast<ProjectionParametersPerspectiveDepth*>(perspective)) {
      std::vector<double> parameters;
      depthCamera->GetDepthCalibrationParameters(parameters);
      for (const double p : parameters) {
        if (p != 0.0) {
          s.pmdDepthModelFromFile[i] = true;
          depthModel = depthCamera->GetDepthCalibrationModel();
          break;
        }
      }
      depthCamera->SetIdentifier(name);
      s.pmdCameras.push_back(loaded);
    } else {
      // A plain perspective camera is wrapped as a depth camera. It takes depthModel as it stands,
      // which an earlier ToF camera may already have replaced.
      ProjectionParametersPerspectiveDepth camera(*perspective);
      camera.SetDepthCalibrationModel(depthModel);
      camera.SetIdentifier(name);
      Projection rig;
      rig.AddCameraGlobal(camera);
      s.pmdCameras.push_back(rig);
    }
  }
  return std::string();
}

}  // namespace KOV

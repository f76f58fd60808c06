#include "Tools/calibration/workflow/ProjectSetup.h"

#include <vector>

#include "Base/Common/FileHandling.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Utils/Param.h"

namespace KOV {

using TARV::FileHandling;
using TARV::Projection;
using TARV::ProjectionParametersPerspective;
using TARV::ProjectionParametersPerspectiveDepth;

namespace {

std::string CameraName(const std::string& listFile, const char* kind, unsigned number) {
  return FileHandling::GetBaseName(listFile) + kind + FileHandling::LeadingZeroString(number, 2);
}

std::vector<std::string> ReadList(const std::string& listFile) {
  std::vector<std::string> names;
  TARV::Param::ParseListFile(listFile, names);
  return names;
}

// A default perspective camera of 640 × 480 with all coefficients of the model zero.
Projection DefaultPerspectiveRig(int radialModel) {
  TARV::KMatrix K;
  K[0][0] = K[1][1] = 640.0;
  K[0][2] = 320.0;
  K[1][2] = 240.0;
  const std::size_t coefficients[] = {2, 4, 5};
  Projection rig;
  rig.AddPerspectiveCamera(TARV::Pose(), K, 640, 480, radialModel,
                           std::vector<double>(coefficients[radialModel], 0.0));
  return rig;
}

// The rig of a projection file; false when it cannot be read or holds no camera.
bool LoadRig(const std::string& projectionFile, Projection& rig) {
  return rig.Load(projectionFile) == 0 && rig.GetNumCameras() > 0;
}

bool IsSpherical(Projection& rig) {
  return dynamic_cast<TARV::ProjectionParametersSpherical*>(rig.GetParameters(0)) != nullptr;
}

std::string CouldNotLoad(const std::string& projectionFile) {
  return "Could not load Projection: " + projectionFile;
}

std::string NotSpherical(const std::string& projectionFile) {
  return projectionFile + " is not a spherical camera!";
}

std::string OtherRadialModel(const std::string& projectionFile) {
  return std::string("You defined a different radial distortion") +
         " model to estimate then the one you loaded from file" + projectionFile;
}

}  // namespace

std::string ProjectSetup::SetUp(const AcceptedProject& project) {
  CalibrationState& s = state_;
  s.intensityCalibration = project.intensityCalibration;
  int depthModel = project.depthErrorModel;
  std::string refusal = SetUpCCDCameras(project);
  if (refusal.empty()) refusal = SetUpPMDCameras(project, depthModel);
  if (!refusal.empty()) return refusal;

  s.pmdIntensityFiles.clear();
  s.pmdAmplitudeFiles.clear();
  for (const std::string& listFile : project.lists.intensityImageListFiles) {
    s.pmdIntensityFiles.push_back(ReadList(listFile));
  }
  for (const std::string& listFile : project.lists.amplitudeImageListFiles) {
    s.pmdAmplitudeFiles.push_back(ReadList(listFile));
  }

  s.cornersX = project.cornersX;
  s.cornersY = project.cornersY;
  s.squareSize = project.squareSize;
  s.topLeftBlack = project.topLeftBlack ? 1 : 0;
  s.ShapeImageState();
  s.showingPMD = s.numCCDCameras == 0 && s.numPMDCameras > 0;

  estimator_.SetSoftwareRendering(project.softwareRendering);
  estimator_.SetDepthErrorModel(depthModel);
  estimator_.SetRadialDistortionModel(project.radialDistortionModel);
  estimator_.whiteOnly = project.whiteOnly;
  estimator_.SetIntensityCalibration(s.intensityCalibration);
  s.GenerateCheckerBoardImage();
  return std::string();
}

std::string ProjectSetup::SetUpCCDCameras(const AcceptedProject& project) {
  CalibrationState& s = state_;
  const ProjectLists& lists = project.lists;
  const int radialModel = project.radialDistortionModel;
  s.ccdImageFiles.clear();
  s.ccdSpherical.clear();
  s.ccdCameras.clear();
  s.ccdFixedIntrinsics.clear();
  for (unsigned i = 0; i < lists.ccdImageListFiles.size(); ++i) {
    const std::string& listFile = lists.ccdImageListFiles[i];
    const bool spherical = lists.ccdSpherical[i];
    const std::string& projectionFile = lists.ccdFixedProjectionFiles[i];
    s.ccdImageFiles.push_back(ReadList(listFile));
    s.ccdSpherical.push_back(spherical);
    s.ccdFixedIntrinsics.push_back(lists.ccdFixed[i]);
    Projection rig;
    if (projectionFile == kNoProjectionFile) {
      if (spherical) {
        rig.AddSphericalCamera(TARV::Pose(), 1600, 1200, 800, 600, 386, 1.0);
      } else {
        rig = DefaultPerspectiveRig(radialModel);
      }
      rig.GetParameters(0)->SetIdentifier(
          CameraName(listFile, spherical ? "-CCD-Fisheye-Camera-" : "-CCD-Perspective-Camera-", i));
    } else {
      if (!LoadRig(projectionFile, rig)) return CouldNotLoad(projectionFile);
      if (spherical && !IsSpherical(rig)) return NotSpherical(projectionFile);
      if (!spherical) {
        auto* perspective = dynamic_cast<ProjectionParametersPerspective*>(rig.GetParameters(0));
        if (perspective == nullptr) return projectionFile + " is not a perspective camera!";
        if (perspective->GetDistortionType() != radialModel) {
          return OtherRadialModel(projectionFile);
        }
      }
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
    const bool spherical = i < lists.pmdSpherical.size() && lists.pmdSpherical[i];
    const std::string projectionFile = i < lists.pmdFixedProjectionFiles.size()
                                           ? lists.pmdFixedProjectionFiles[i]
                                           : kNoProjectionFile;
    s.pmdDepthFiles.push_back(ReadList(listFile));
    s.pmdSpherical.push_back(spherical);
    s.pmdFixedIntrinsics.push_back(i < lists.pmdFixed.size() && lists.pmdFixed[i]);
    s.pmdDepthModelFromFile.push_back(false);
    const std::string generated =
        CameraName(listFile,
                   projectionFile == kNoProjectionFile ? "-PMD-Perspective-Camera-"
                                                       : "-PMD-Perspective-Fixed-Camera-",
                   i);
    if (projectionFile == kNoProjectionFile) {
      if (spherical) return "Can't add spherical 3D camera with unknown intrinsics till now!";
      ProjectionParametersPerspectiveDepth camera(depthModel);
      camera.SetDistortionType(static_cast<TARV::DistortionType>(radialModel));
      camera.SetIdentifier(generated);
      Projection rig;
      rig.AddCameraGlobal(camera);
      s.pmdCameras.push_back(rig);
      continue;
    }
    Projection loaded;
    if (!LoadRig(projectionFile, loaded)) return CouldNotLoad(projectionFile);
    if (spherical) {
      if (!IsSpherical(loaded)) return NotSpherical(projectionFile);
      s.pmdCameras.push_back(loaded);
      continue;
    }
    auto* perspective = dynamic_cast<ProjectionParametersPerspective*>(loaded.GetParameters(0));
    if (perspective == nullptr) return projectionFile + " is not a perspective camera! Aborting...";
    if (perspective->GetDistortionType() != radialModel) return OtherRadialModel(projectionFile);
    const std::string name =
        perspective->GetIdentifier().empty() ? generated : perspective->GetIdentifier();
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

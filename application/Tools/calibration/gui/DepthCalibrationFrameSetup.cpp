// The project set-up: an accepted project becomes the calibration state, the camera models,
// the configured estimator, the board texture, the image list window and the first image.

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/gui/Dialogs.h"
#include "Tools/calibration/gui/ImageListFrame.h"
#include "Tools/calibration/gui/ReprojectionFrame.h"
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

}  // namespace

void DepthCalibrationFrame::SetPatternParameters(int across, int down, double size,
                                                 int topLeftBlackFlag) {
  cornersX = across;
  cornersY = down;
  squareSize = size;
  topLeftBlack = topLeftBlackFlag;
  if (checkerboardCanvas == nullptr) {
    KOV_ERR("Imagecanvas is NULL!");
    return;
  }
  checkerboardCanvas->SetPatternSize(across, down);
}

int DepthCalibrationFrame::SetProject(const AcceptedProject& project) {
  const ProjectLists& lists = project.lists;
  const auto fail = [this](const std::string& message) {
    dialogs::ShowMessage(this, dialogs::ToWx(message), "Error");
    return -1;
  };
  intensityCalibration = project.intensityCalibration;
  const int radialModel = project.radialDistortionModel;
  int depthModel = project.depthErrorModel;

  ccdImageFiles.clear();
  ccdSpherical.clear();
  ccdCameras.clear();
  ccdFixedIntrinsics.clear();
  for (unsigned i = 0; i < lists.ccdImageListFiles.size(); ++i) {
    const std::string& listFile = lists.ccdImageListFiles[i];
    const bool spherical = lists.ccdSpherical[i];
    const std::string& projectionFile = lists.ccdFixedProjectionFiles[i];
    ccdImageFiles.push_back(ReadList(listFile));
    ccdSpherical.push_back(spherical);
    ccdFixedIntrinsics.push_back(lists.ccdFixed[i]);
    Projection rig;
    if (projectionFile == "NONE") {
      if (spherical) {
        rig.AddSphericalCamera(TARV::Pose(), 1600, 1200, 800, 600, 386, 1.0);
      } else {
        rig = DefaultPerspectiveRig(radialModel);
      }
      rig.GetParameters(0)->SetIdentifier(
          CameraName(listFile, spherical ? "-CCD-Fisheye-Camera-" : "-CCD-Perspective-Camera-", i));
    } else {
      if (rig.Load(projectionFile) != 0 || rig.GetNumCameras() == 0) {
        return fail("Could not load Projection: " + projectionFile);
      }
      if (spherical &&
          dynamic_cast<TARV::ProjectionParametersSpherical*>(rig.GetParameters(0)) == nullptr) {
        return fail(projectionFile + " is not a spherical camera!");
      }
      if (!spherical) {
        auto* perspective = dynamic_cast<ProjectionParametersPerspective*>(rig.GetParameters(0));
        if (perspective == nullptr) return fail(projectionFile + " is not a perspective camera!");
        if (perspective->GetDistortionType() != radialModel) {
          return fail(std::string("You defined a different radial distortion") +
                      " model to estimate then the one you loaded from file" + projectionFile);
        }
      }
      if (rig.GetParameters(0)->GetIdentifier().empty()) {
        rig.GetParameters(0)->SetIdentifier(CameraName(
            listFile, spherical ? "-CCD-Fisheye-Fixed-Camera-" : "-CCD-Perspective-Fixed-Camera-",
            i));
      }
    }
    ccdCameras.push_back(rig);
  }

  pmdDepthFiles.clear();
  pmdSpherical.clear();
  pmdCameras.clear();
  pmdFixedIntrinsics.clear();
  pmdDepthModelFromFile.clear();
  for (unsigned i = 0; i < lists.depthImageListFiles.size(); ++i) {
    const std::string& listFile = lists.depthImageListFiles[i];
    const bool spherical = i < lists.pmdSpherical.size() && lists.pmdSpherical[i];
    const std::string projectionFile =
        i < lists.pmdFixedProjectionFiles.size() ? lists.pmdFixedProjectionFiles[i] : "NONE";
    pmdDepthFiles.push_back(ReadList(listFile));
    pmdSpherical.push_back(spherical);
    pmdFixedIntrinsics.push_back(i < lists.pmdFixed.size() && lists.pmdFixed[i]);
    pmdDepthModelFromFile.push_back(false);
    const std::string generated = CameraName(
        listFile,
        projectionFile == "NONE" ? "-PMD-Perspective-Camera-" : "-PMD-Perspective-Fixed-Camera-",
        i);
    if (projectionFile == "NONE") {
      if (spherical) return fail("Can't add spherical 3D camera with unknown intrinsics till now!");
      ProjectionParametersPerspectiveDepth camera(depthModel);
      camera.SetDistortionType(static_cast<TARV::DistortionType>(radialModel));
      camera.SetIdentifier(generated);
      Projection rig;
      rig.AddCameraGlobal(camera);
      pmdCameras.push_back(rig);
      continue;
    }
    Projection loaded;
    if (loaded.Load(projectionFile) != 0 || loaded.GetNumCameras() == 0) {
      return fail("Could not load Projection: " + projectionFile);
    }
    if (spherical) {
      if (dynamic_cast<TARV::ProjectionParametersSpherical*>(loaded.GetParameters(0)) == nullptr) {
        return fail(projectionFile + " is not a spherical camera!");
      }
      pmdCameras.push_back(loaded);
      continue;
    }
    auto* perspective = dynamic_cast<ProjectionParametersPerspective*>(loaded.GetParameters(0));
    if (perspective == nullptr) {
      return fail(projectionFile + " is not a perspective camera! Aborting...");
    }
    if (perspective->GetDistortionType() != radialModel) {
      return fail(std::string("You defined a different radial distortion") +
                  " model to estimate then the one you loaded from file" + projectionFile);
    }
    const std::string name =
        perspective->GetIdentifier().empty() ? generated : perspective->GetIdentifier();
    if (auto* depthCamera = dynamic_cast<ProjectionParametersPerspectiveDepth*>(perspective)) {
      std::vector<double> parameters;
      depthCamera->GetDepthCalibrationParameters(parameters);
      for (const double p : parameters) {
        if (p != 0.0) {
          pmdDepthModelFromFile[i] = true;
          depthModel = depthCamera->GetDepthCalibrationModel();
          break;
        }
      }
      depthCamera->SetIdentifier(name);
      pmdCameras.push_back(loaded);
    } else {
      ProjectionParametersPerspectiveDepth camera(*perspective);
      camera.SetDepthCalibrationModel(depthModel);
      camera.SetIdentifier(name);
      Projection rig;
      rig.AddCameraGlobal(camera);
      pmdCameras.push_back(rig);
    }
  }

  pmdIntensityFiles.clear();
  pmdAmplitudeFiles.clear();
  for (const std::string& listFile : lists.intensityImageListFiles) {
    pmdIntensityFiles.push_back(ReadList(listFile));
  }
  for (const std::string& listFile : lists.amplitudeImageListFiles) {
    pmdAmplitudeFiles.push_back(ReadList(listFile));
  }

  SetPatternParameters(project.cornersX, project.cornersY, project.squareSize,
                       project.topLeftBlack ? 1 : 0);
  ShapeImageState();
  showingPMD = false;

  estimator.SetSoftwareRendering(project.softwareRendering);
  estimator.SetDepthErrorModel(depthModel);
  estimator.SetRadialDistortionModel(radialModel);
  estimator.whiteOnly = project.whiteOnly;
  estimator.SetIntensityCalibration(intensityCalibration);
  GenerateCheckerBoardImage();

  std::vector<std::string> names;
  for (const auto* kind : {&ccdImageFiles, &pmdIntensityFiles}) {
    for (const auto& camera : *kind) names.insert(names.end(), camera.begin(), camera.end());
  }
  if (imageListFrame == nullptr) {
    imageListFrame = new ImageListFrame(this, names, ID_IMAGE_LIST_FRAME, "ImageList",
                                        wxPoint(857, 0), wxSize(450, 600), kSideWindowStyle);
  }
  imageListFrame->Show(showImageListItem->IsChecked());

  if (numCCDCameras > 0) {
    Show2DImage(false);
  } else if (numPMDCameras > 0) {
    showingPMD = true;
    Show3DImage(false);
  } else {
    dialogs::ShowMessage(this, "No images given!", "Error");
    return -2;
  }
  EnableCornerSelection(true);
  Show();
  return 0;
}

}  // namespace KOV

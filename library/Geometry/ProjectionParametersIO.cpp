// Camera and rig parameter files; the free-d reader is in ProjectionParametersBBC.cpp.

#include "Geometry/ProjectionParametersIO.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Geometry/ProjectionParametersSpherical.h"

// An error report unless the reader was asked to be quiet.
#define KOV_ERR_UNLESS_QUIET(msg) \
  do {                            \
    if (!quiet) KOV_ERR(msg);     \
  } while (0)

namespace TARV {

void CameraData::Clear() {
  CameraModel.clear();
  CameraID = 1;
  LensModel.clear();
  ZoomLens = false;
  SphericalLens = false;
  Width = Height = 0;
  AspectRatio = CellSizeX = CellSizeY = 1.0;
  PrincipalX = PrincipalY = 0.0;
  SphereRadius = MaxCamAngle = FocalLength = 0.0;
  k1 = k2 = p1 = p2 = 0.0;
  ZoomSteps.clear();
  VignetteAbscissae.clear();
  VignetteFactors.clear();
  AngRay.clear();
  AngDeformed.clear();
  for (double& c : C) c = 0.0;
  PositionX = PositionY = PositionZ = 0.0;
  Yaw = Pitch = Roll = 0.0;
}

namespace {

bool IsSize(int size) {
  return size > 0 && size <= ProjectionParametersIO::kMaxImageSide;
}

// The "Sensor" element of 2.0 and 0.8 files: model, serial number and image size. Null, with
// the reason in `failure`, when it is missing or incomplete.
xmlNodePtr ReadSensor(XMLIO& io, xmlNodePtr camera, CameraData& data, std::string& failure) {
  xmlNodePtr sensor = io.getChild(camera, "Sensor");
  if (sensor == nullptr) {
    failure = "Node \"Sensor\" missing.";
    return nullptr;
  }
  data.CameraModel = io.getAttributeValueString(sensor, "Model");
  data.CameraID = static_cast<unsigned int>(io.getAttributeValueInt(sensor, "SerialID"));
  data.Width = io.getAttributeValueInt(sensor, "ImageWidth");
  data.Height = io.getAttributeValueInt(sensor, "ImageHeight");
  if (data.CameraModel.empty() || data.CameraID == 0 || !IsSize(data.Width) ||
      !IsSize(data.Height)) {
    std::ostringstream text;
    text << "Sensor-data incomplete. Camera Model=" << data.CameraModel
         << ", Camera Serial=" << data.CameraID << ", Image Width=" << data.Width
         << ", Image Height" << data.Height;
    failure = text.str();
    return nullptr;
  }
  return sensor;
}

// The version attribute under either spelling: `first`, or `second` when the first is
// missing or 0.
double VersionOf(XMLIO& io, xmlNodePtr node, const char* first, const char* second) {
  const double version = io.getAttributeValueDouble(node, first);
  return version != 0.0 ? version : io.getAttributeValueDouble(node, second);
}

// The text of the child element `name` as a number; 0 without it.
double ChildDouble(XMLIO& io, xmlNodePtr node, const char* name) {
  return io.getNodeContentDouble(io.getChild(node, name));
}

// Element text of the children "x", "y", "z", "yaw", "pitch", "roll" of a pose.
void ReadPoseInRig(XMLIO& io, xmlNodePtr pose, double values[6]) {
  const char* names[] = {"x", "y", "z", "yaw", "pitch", "roll"};
  for (int i = 0; i < 6; ++i) values[i] = ChildDouble(io, pose, names[i]);
}

// The focal length and distortion the camera uses: those of its lens, or of its first zoom
// step.
void SetOptics(const ZoomStep& optics, CameraData& data) {
  data.FocalLength = optics.Focallength;
  data.k1 = optics.k1;
  data.k2 = optics.k2;
  data.p1 = optics.p1;
  data.p2 = optics.p2;
}

// Position x, y, z, then yaw, pitch, roll.
void SetPoseInRig(const double values[6], CameraData& data) {
  data.PositionX = values[0];
  data.PositionY = values[1];
  data.PositionZ = values[2];
  data.Yaw = values[3];
  data.Pitch = values[4];
  data.Roll = values[5];
}

// "Default" and "ZoomStep" children of a perspective calibration (2.0 and 0.8): the focal
// length attribute is converted by `focal`, the four coefficients are read under `names`.
template <class FocalConversion>
void ReadPerspectiveCalib(XMLIO& io, xmlNodePtr calib, const char* focalName,
                          const char* const names[4], FocalConversion focal, CameraData& data) {
  for (xmlNodePtr child = io.getFirstChild(calib); child != nullptr;
       child = io.getNextChild(child)) {
    const std::string name = io.getNodeName(child);
    double k[4];
    for (int i = 0; i < 4; ++i) k[i] = io.getAttributeValueDouble(child, names[i]);
    const double f = focal(io.getAttributeValueDouble(child, focalName));
    if (name == "Default") {
      SetOptics(ZoomStep{0.0, f, k[0], k[1], k[2], k[3]}, data);
    } else if (name == "ZoomStep") {
      data.ZoomSteps.push_back(
          ZoomStep{io.getAttributeValueDouble(child, "Zoom"), f, k[0], k[1], k[2], k[3]});
      data.ZoomLens = true;
    }
  }
  if (!data.ZoomSteps.empty() && data.FocalLength == 0.0) SetOptics(data.ZoomSteps.front(), data);
}

// "MeasPt" children of a vignetting calibration (2.0 and 0.8).
void ReadVignetteCalib(XMLIO& io, xmlNodePtr lens, CameraData& data) {
  xmlNodePtr calib = io.getChild(lens, "VignetteCalib");
  const char* abscissa = data.SphericalLens ? "AngRay" : "Dist";
  for (xmlNodePtr child = io.getFirstChild(calib); child != nullptr;
       child = io.getNextChild(child)) {
    if (io.getNodeName(child) != "MeasPt") continue;
    data.VignetteAbscissae.push_back(io.getAttributeValueDouble(child, abscissa));
    data.VignetteFactors.push_back(io.getAttributeValueDouble(child, "Fac"));
  }
}

// "MeasPt" children with "AngRay" and "AngDeformed" (2.0 and 0.8); `dots` writes a "." per
// child as progress.
void ReadAngleCalib(XMLIO& io, xmlNodePtr calib, bool dots, CameraData& data) {
  for (xmlNodePtr child = io.getFirstChild(calib); child != nullptr;
       child = io.getNextChild(child)) {
    if (io.getNodeName(child) == "MeasPt") {
      data.AngRay.push_back(io.getAttributeValueDouble(child, "AngRay"));
      data.AngDeformed.push_back(io.getAttributeValueDouble(child, "AngDeformed"));
    }
    if (dots) std::cout << "." << std::flush;
  }
}

}  // namespace

// ---- rig files ----------------------------------------------------------------------------

int ProjectionParametersIO::ReadRigData(const std::string& fileName,
                                        std::vector<CameraData>& cameras, bool quiet) {
  std::vector<SensorData> sensors;
  const int result = ReadRigData(fileName, cameras, sensors, quiet);
  if (!sensors.empty()) {
    KOV_ERR_UNLESS_QUIET("The data file contained sensor data, use ReadRigData"
                         << "with vector<SensorData> to get it.");
  }
  return result;
}

int ProjectionParametersIO::ReadRigData(const std::string& fileName,
                                        std::vector<CameraData>& cameras,
                                        std::vector<SensorData>& sensors, bool quiet) {
  cameras.clear();
  sensors.clear();
  XMLIO io;
  xmlNodePtr root = io.read(fileName, quiet);
  if (root == nullptr) {
    KOV_ERR_UNLESS_QUIET("Rig-Parameter-File not found or parse error: " << fileName << " cwd="
                                                                         << FileHandling::GetCwd());
    return -1;
  }
  const std::string rootName = io.getNodeName(root);
  if (rootName == "camera" || rootName == "Camera") {
    cameras.emplace_back();
    return ReadCameraData(fileName, cameras.back(), false);
  }
  if (rootName != "rig" && rootName != "Rig") {
    KOV_ERR_UNLESS_QUIET("Root node has to be \"rig\" or \"camera\"");
    return -1;
  }

  const double version = VersionOf(io, root, "version", "Version");
  if (version != 1.0) {
    KOV_WARN("Rig-Parameter File Version (" << version << ")is Deprecated, "
                                            << "current version is " << 1);
    return version == 0.8 ? ReadRigDataV0_8(fileName, cameras, false) : -1;
  }

  if (io.getFirstChild(root) == nullptr) {
    KOV_ERR_UNLESS_QUIET("No CameraDescriptions in Rig, empty Rig???");
    return -1;
  }
  for (xmlNodePtr child = io.getFirstChild(root); child != nullptr;
       child = io.getNextChild(child)) {
    const std::string name = io.getNodeName(child);
    double pose[6];
    if (name == "cameraDescription") {
      CameraData data;
      xmlNodePtr camera = io.getChild(child, "camera");
      if (camera == nullptr) {
        KOV_ERR_UNLESS_QUIET("\"CameraDescription\" without a \"Camera\" is not possible.");
        return -1;
      }
      if (ReadCameraData(io, camera, data, false) != 0) return -1;
      xmlNodePtr poseInRig = io.getChild(child, "poseInRig");
      if (poseInRig == nullptr) {
        KOV_ERR_UNLESS_QUIET("\"cameraDescription\" without a \"poseInRig\" is not possible.");
        return -1;
      }
      ReadPoseInRig(io, poseInRig, pose);
      SetPoseInRig(pose, data);
      cameras.push_back(data);
    } else if (name == "sensorDescription") {
      xmlNodePtr poseInRig = io.getChild(child, "poseInRig");
      if (poseInRig == nullptr) {
        KOV_ERR_UNLESS_QUIET("\"sensorDescription\" without a \"poseInRig\" is not possible.");
        return -1;
      }
      ReadPoseInRig(io, poseInRig, pose);
      sensors.push_back(SensorData{pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]});
    }
  }
  return cameras.empty() ? -1 : 0;
}

int ProjectionParametersIO::ReadRigDataV0_8(const std::string& fileName,
                                            std::vector<CameraData>& cameras, bool quiet) {
  XMLIO io;
  xmlNodePtr root = io.read(fileName, quiet);
  if (root == nullptr) {
    KOV_ERR_UNLESS_QUIET("Rig-Parameter-File not found or parse error: " << fileName);
    return -1;
  }
  if (io.getFirstChild(root) == nullptr) {
    KOV_ERR_UNLESS_QUIET("No CameraDescriptions in Rig, empty Rig???");
    return -1;
  }
  for (xmlNodePtr child = io.getFirstChild(root); child != nullptr;
       child = io.getNextChild(child)) {
    if (io.getNodeName(child) != "CameraDescription") continue;
    CameraData data;
    xmlNodePtr camera = io.getChild(child, "Camera");
    if (camera == nullptr) {
      KOV_ERR_UNLESS_QUIET("\"CameraDescription\" without a \"Camera\" is not possible.");
      return -1;
    }
    if (ReadCameraData(io, camera, data, false) != 0) return -1;
    xmlNodePtr pose = io.getChild(child, "PoseInRig");
    if (pose == nullptr) {
      KOV_ERR_UNLESS_QUIET("\"CameraDescription\" without a \"PoseInRig\" is not possible.");
      return -1;
    }
    const char* names[] = {"X", "Y", "Z", "Yaw", "Pitch", "Roll"};
    double values[6];
    for (int k = 0; k < 6; ++k) values[k] = io.getAttributeValueDouble(pose, names[k]);
    SetPoseInRig(values, data);
    cameras.push_back(data);
  }
  return cameras.empty() ? -1 : 0;
}

// ---- camera files -------------------------------------------------------------------------

int ProjectionParametersIO::ReadCameraData(const std::string& fileName, CameraData& data,
                                           bool quiet) {
  XMLIO io;
  xmlNodePtr root = io.read(fileName, quiet);
  if (root == nullptr) {
    KOV_ERR_UNLESS_QUIET("Camera-Parameter-File not found or parse error: " << fileName);
    return -1;
  }
  const std::string rootName = io.getNodeName(root);
  if (rootName != "camera" && rootName != "Camera") {
    KOV_ERR_UNLESS_QUIET("Root node has to be \"camera\"");
    return -1;
  }
  return ReadCameraData(io, root, data, quiet);
}

int ProjectionParametersIO::ReadCameraData(XMLIO& io, xmlNodePtr camera, CameraData& data,
                                           bool quiet) {
  data.Clear();
  const double version = VersionOf(io, camera, "Version", "version");
  if (version != 2.0) {
    KOV_WARN("Camera-Parameter Version (" << version << ") is Deprecated, "
                                          << "current version is " << 2);
    if (version == 0.8) return ReadCameraDataV0_8(io, camera, data, quiet);
    if (version == 1.0) return ReadCameraDataV1_0(io, camera, data, quiet);
    return -1;
  }

  std::string failure;
  xmlNodePtr sensor = ReadSensor(io, camera, data, failure);
  if (sensor == nullptr) {
    KOV_ERR_UNLESS_QUIET(failure);
    return -1;
  }

  data.CellSizeX = io.getAttributeValueDouble(sensor, "CellSizeX");
  data.AspectRatio = io.getAttributeValueDouble(sensor, "AspectRatio");
  if (data.CellSizeX == 0.0 || data.AspectRatio == 0.0) {
    data.AspectRatio = data.CellSizeX = data.CellSizeY = 1.0;
  } else {
    data.CellSizeY = data.CellSizeX / data.AspectRatio;
    // Extreme values can lose the ratio in the division; the camera would then disagree with
    // its own cell sizes.
    if (std::fabs(data.AspectRatio - data.CellSizeX / data.CellSizeY) > 1e-8) {
      KOV_ERR_UNLESS_QUIET("Aspect ratio and cellsizes do not match!");
      return -1;
    }
  }

  xmlNodePtr lens = io.getChild(camera, "Lens");
  if (lens == nullptr) {
    KOV_ERR_UNLESS_QUIET("Node \"Lens\" missing.");
    return -1;
  }
  data.LensModel = io.getAttributeValueString(lens, "Model");
  const std::string type = io.getAttributeValueString(lens, "Type");
  if (type == "Spherical") {
    data.SphericalLens = true;
    data.ZoomLens = false;
    xmlNodePtr angleCalib = io.getChild(lens, "AngleCalib");
    if (angleCalib != nullptr) {
      if (io.getFirstChild(angleCalib) == nullptr) {
        KOV_ERR_UNLESS_QUIET("No angle calibration measurement points.");
        return -1;
      }
      ReadAngleCalib(io, angleCalib, true, data);
    }
    xmlNodePtr poly = io.getChild(lens, "AngleCalibPoly");
    if (poly == nullptr && data.AngRay.empty()) {
      KOV_ERR_UNLESS_QUIET("One on the nodes \"AngleCalib\" or \"AngleCalibPoly\""
                           << "is necessary.");
      return -1;
    }
    data.MaxCamAngle = io.getAttributeValueDouble(poly, "MaxCamAngle");
    const char* names[] = {"C0", "C1", "C2", "C3", "C4"};
    for (int i = 0; i < 5; ++i) data.C[i] = io.getAttributeValueDouble(poly, names[i]);
    if (data.AngRay.empty()) {
      // One sample per whole radius 0 ... width / 2 − 1.
      const std::vector<double> coefficients(data.C, data.C + 5);
      double maxRadius = 0.0;
      std::string failure;
      if (ProjectionParametersSpherical::SampleAngleCalibPoly(
              coefficients, data.MaxCamAngle, true, data.Width / 2 - 1, data.AngRay,
              data.AngDeformed, maxRadius, failure) != 0) {
        KOV_ERR_UNLESS_QUIET(failure);
        return -1;
      }
      if (!(data.SphereRadius > 0.0)) {
        std::cout << "maxradius determined as " << maxRadius << std::endl;
        data.SphereRadius = maxRadius;
      }
    }
  } else if (type == "Perspective") {
    data.SphericalLens = data.ZoomLens = false;
    const double cellSize = data.CellSizeX;
    const char* names[] = {"k1", "k2", "p1", "p2"};
    ReadPerspectiveCalib(
        io, io.getChild(lens, "PerspectiveCalib"), "FocalLength", names,
        [cellSize](double f) { return cellSize != 1.0 ? f / cellSize : f; }, data);
  } else {
    KOV_ERR_UNLESS_QUIET("Unknown Lens-Type, has to be \"Spherical\" or \"Perspective\".");
    return -1;
  }
  ReadVignetteCalib(io, lens, data);

  xmlNodePtr principal = io.getChild(camera, "PrincipalPoint");
  if (principal != nullptr) {
    data.PrincipalX = io.getAttributeValueDouble(principal, "X") * data.Width;
    data.PrincipalY = io.getAttributeValueDouble(principal, "Y") * data.Height;
    if (data.SphericalLens) {
      if (data.SphereRadius > 0.0) {
        if (io.getAttributeByName(principal, "SphereRadius") != nullptr) {
          KOV_WARN("\nThe SphereRadius field in your camera"
                   << " parameter file is redundant and must be consistent with"
                   << " the maximum cam angle. Your value of SphereRadius "
                   << " will be ignored and computed\n");
        }
      } else {
        data.SphereRadius = io.getAttributeValueDouble(principal, "SphereRadius") * data.Width;
      }
    }
  } else {
    data.PrincipalX = data.Width * 0.5;
    data.PrincipalY = data.Height * 0.5;
    if (data.SphericalLens) data.SphereRadius = data.Height * 0.5;
  }
  return 0;
}

int ProjectionParametersIO::ReadCameraDataV1_0(XMLIO& io, xmlNodePtr camera, CameraData& data,
                                               bool quiet) {
  data.CameraModel = io.getAttributeValueString(camera, "name");
  data.CameraID = static_cast<unsigned int>(io.getNodeContentInt(io.getChild(camera, "id")));
  if (data.CameraID == 0) {
    KOV_ERR_UNLESS_QUIET("Sensor-data incomplete. Camera ID must not be 0:" << 0);
    return -1;
  }
  xmlNodePtr sensor = io.getChild(camera, "sensor");
  if (sensor == nullptr) {
    KOV_ERR_UNLESS_QUIET("Node \"sensor\" missing.");
    return -1;
  }
  xmlNodePtr pixels = io.getChild(sensor, "numberOfPixels");
  data.Width = io.getNodeContentInt(io.getChild(pixels, "x"));
  data.Height = io.getNodeContentInt(io.getChild(pixels, "y"));
  if (!IsSize(data.Width) || !IsSize(data.Height)) {
    KOV_ERR_UNLESS_QUIET("Sensor-data incomplete. Camera ID=" << data.CameraID
                                                              << ", Image Width= " << data.Width
                                                              << ", Image Height= " << data.Height);
    return -1;
  }
  xmlNodePtr spacing = io.getChild(sensor, "pixelSpacing");
  data.CellSizeX = ChildDouble(io, spacing, "x");
  data.CellSizeY = ChildDouble(io, spacing, "y");
  if (data.CellSizeX == 0.0 || data.CellSizeY == 0.0) data.CellSizeX = data.CellSizeY = 1.0;
  data.AspectRatio = data.CellSizeX / data.CellSizeY;

  // Offsets from the image centre, in the unit of the pixel spacing.
  data.PrincipalX = data.Width * 0.5;
  data.PrincipalY = data.Height * 0.5;
  if (xmlNodePtr principal = io.getChild(sensor, "principalPoint")) {
    data.PrincipalX += ChildDouble(io, principal, "x") / data.CellSizeX;
    data.PrincipalY += ChildDouble(io, principal, "y") / data.CellSizeY;
  }

  xmlNodePtr lens = io.getChild(camera, "lens");
  xmlNodePtr zoomLens = lens == nullptr ? io.getChild(camera, "zoomLens") : nullptr;
  xmlNodePtr sphericalLens =
      lens == nullptr && zoomLens == nullptr ? io.getChild(camera, "sphericalLens") : nullptr;
  data.ZoomLens = zoomLens != nullptr;
  data.SphericalLens = sphericalLens != nullptr;
  xmlNodePtr anyLens = lens != nullptr ? lens : zoomLens != nullptr ? zoomLens : sphericalLens;
  if (anyLens == nullptr) {
    KOV_ERR_UNLESS_QUIET("Camera has no lens-, zoomLens- or sphericalLens-Tag");
    return -1;
  }
  data.LensModel = io.getAttributeValueString(anyLens, "name");

  // focalLength and distortion of a lens or a zoom step.
  const auto readOptics = [&io, &data](xmlNodePtr node, double& f, double k[4]) {
    f = ChildDouble(io, node, "focalLength") / data.CellSizeX;
    xmlNodePtr distortion = io.getChild(node, "distortion");
    xmlNodePtr radial = io.getChild(distortion, "radial");
    xmlNodePtr tangential = io.getChild(distortion, "tangential");
    k[0] = ChildDouble(io, radial, "k1");
    k[1] = ChildDouble(io, radial, "k2");
    k[2] = ChildDouble(io, tangential, "p1");
    k[3] = ChildDouble(io, tangential, "p2");
  };
  double k[4];
  if (lens != nullptr) {
    double f = 0.0;
    readOptics(lens, f, k);
    SetOptics(ZoomStep{0.0, f, k[0], k[1], k[2], k[3]}, data);
  } else if (zoomLens != nullptr) {
    for (xmlNodePtr child = io.getFirstChild(zoomLens); child != nullptr;
         child = io.getNextChild(child)) {
      const std::string name = io.getNodeName(child);
      if (name == "zoomStep") {
        double f = 0.0;
        readOptics(child, f, k);
        data.ZoomSteps.push_back(
            ZoomStep{ChildDouble(io, child, "zoom"), f, k[0], k[1], k[2], k[3]});
      } else if (name == "defaultZoom") {
        KOV_ERR_UNLESS_QUIET(
            "defaultZoom is deprecated and has no effect, use different param-file version");
      }
    }
    if (!data.ZoomSteps.empty()) SetOptics(data.ZoomSteps.front(), data);
  } else {
    xmlNodePtr angleCalib = io.getChild(sphericalLens, "angleCalibration");
    if (angleCalib == nullptr) {
      KOV_ERR_UNLESS_QUIET("Node \"angleCalibration\" missing.");
      return -1;
    }
    if (io.getFirstChild(angleCalib) == nullptr) {
      KOV_ERR_UNLESS_QUIET("No angle calibration measurement points.");
      return -1;
    }
    for (xmlNodePtr child = io.getFirstChild(angleCalib); child != nullptr;
         child = io.getNextChild(child)) {
      if (io.getNodeName(child) != "measPoint") continue;
      data.AngRay.push_back(ChildDouble(io, child, "angleRay"));
      data.AngDeformed.push_back(ChildDouble(io, child, "angleDeformed"));
    }
    xmlNodePtr vignette = io.getChild(sphericalLens, "vignetteCalibration");
    for (xmlNodePtr child = io.getFirstChild(vignette); child != nullptr;
         child = io.getNextChild(child)) {
      if (io.getNodeName(child) != "measPoint") continue;
      data.VignetteAbscissae.push_back(ChildDouble(io, child, "angleRay"));
      data.VignetteFactors.push_back(ChildDouble(io, child, "factor"));
    }
    xmlNodePtr radius = io.getChild(sphericalLens, "sphereRadius");
    if (radius == nullptr) {
      KOV_ERR_UNLESS_QUIET("Sphere radius missing!");
      return -1;
    }
    data.SphereRadius = io.getNodeContentDouble(radius);
  }
  return 0;
}

int ProjectionParametersIO::ReadCameraDataV0_8(XMLIO& io, xmlNodePtr camera, CameraData& data,
                                               bool quiet) {
  std::string failure;
  xmlNodePtr sensor = ReadSensor(io, camera, data, failure);
  if (sensor == nullptr) {
    KOV_ERR_UNLESS_QUIET(failure);
    return -1;
  }

  // Micrometres; values above 100 are taken as nanometres.
  data.CellSizeX = io.getAttributeValueDouble(sensor, "CellSizeInMicrX");
  data.CellSizeY = io.getAttributeValueDouble(sensor, "CellSizeInMicrY");
  const double unit = data.CellSizeX > 100.0 || data.CellSizeY > 100.0 ? 1000.0 : 1000000.0;
  data.CellSizeX /= unit;
  data.CellSizeY /= unit;
  if (data.CellSizeX == 0.0 || data.CellSizeY == 0.0)
    data.AspectRatio = data.CellSizeX = data.CellSizeY = 1.0;
  else
    data.AspectRatio = data.CellSizeX / data.CellSizeY;

  xmlNodePtr lens = io.getChild(camera, "Lens");
  if (lens == nullptr) {
    KOV_ERR_UNLESS_QUIET("Node \"Lens\" missing.");
    return -1;
  }
  data.LensModel = io.getAttributeValueString(lens, "Model");
  const std::string type = io.getAttributeValueString(lens, "Type");
  if (type == "Spherical") {
    data.SphericalLens = true;
    data.ZoomLens = false;
    xmlNodePtr angleCalib = io.getChild(lens, "AngleCalib");
    if (angleCalib == nullptr) {
      KOV_ERR_UNLESS_QUIET("Node \"AngleCalib\" missing.");
      return -1;
    }
    if (io.getFirstChild(angleCalib) == nullptr) {
      KOV_ERR_UNLESS_QUIET("No angle calibration measurement points.");
      return -1;
    }
    ReadAngleCalib(io, angleCalib, false, data);
  } else if (type == "Perspective") {
    data.SphericalLens = data.ZoomLens = false;
    // Millimetres to the unit of the cell size, then to pixels.
    const double cellSize = data.CellSizeX;
    const char* names[] = {"KC1", "KC2", "KC3", "KC4"};
    ReadPerspectiveCalib(
        io, io.getChild(lens, "PerspectiveCalib"), "FocalLengthInMM", names,
        [cellSize](double f) { return cellSize != 1.0 ? f / 1000.0 / cellSize : f; }, data);
  } else {
    KOV_ERR_UNLESS_QUIET("Unknown Lens-Type, has to be \"Spherical\" or \"Perspective\".");
    return -1;
  }
  ReadVignetteCalib(io, lens, data);

  xmlNodePtr principal = io.getChild(camera, "PrincipalPoint");
  if (principal != nullptr) {
    data.PrincipalX = io.getAttributeValueDouble(principal, "X");
    data.PrincipalY = io.getAttributeValueDouble(principal, "Y");
    if (data.SphericalLens)
      data.SphereRadius = io.getAttributeValueDouble(principal, "SphereRadius");
  } else {
    data.PrincipalX = data.Width * 0.5;
    data.PrincipalY = data.Height * 0.5;
    if (data.SphericalLens) data.SphereRadius = data.Height * 0.5;
  }
  return 0;
}

}  // namespace TARV

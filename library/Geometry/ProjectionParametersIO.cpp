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

// The helpers below hand a failure back as text instead of reporting it: the report has to name
// the reader that was called, not the helper.

// The child element `name`; null, with the reason in `failure`, when there is none.
xmlNodePtr RequiredChild(XMLIO& io, xmlNodePtr node, const char* name, std::string& failure) {
  xmlNodePtr child = io.getChild(node, name);
  if (child == nullptr) failure = std::string("Node \"") + name + "\" missing.";
  return child;
}

// The "Sensor" element of 2.0 and 0.8 files: model, serial number and image size. Null, with
// the reason in `failure`, when it is missing or incomplete.
xmlNodePtr ReadSensor(XMLIO& io, xmlNodePtr camera, CameraData& data, std::string& failure) {
  xmlNodePtr sensor = RequiredChild(io, camera, "Sensor", failure);
  if (sensor == nullptr) return nullptr;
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

// Where a file version keeps the values of an element: in its attributes, or in the text of
// child elements of the value's name.
enum class ValueForm { kAttributes, kChildText };

double ReadValue(XMLIO& io, xmlNodePtr node, const char* name, ValueForm form) {
  return form == ValueForm::kAttributes ? io.getAttributeValueDouble(node, name)
                                        : ChildDouble(io, node, name);
}

// One value of a measured point and the list it is appended to.
struct PointValue {
  const char* name;
  std::vector<double>& values;
};

// Every child `point` of a calibration element appends its two values; `dots` writes a "."
// per child, whatever its name, as progress.
void ReadMeasuredPoints(XMLIO& io, xmlNodePtr calib, const char* point, ValueForm form,
                        PointValue x, PointValue y, bool dots) {
  for (xmlNodePtr child = io.getFirstChild(calib); child != nullptr;
       child = io.getNextChild(child)) {
    if (io.getNodeName(child) == point) {
      x.values.push_back(ReadValue(io, child, x.name, form));
      y.values.push_back(ReadValue(io, child, y.name, form));
    }
    if (dots) std::cout << "." << std::flush;
  }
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

// ---- rig files of versions 1.0 and 0.8 ----------------------------------------------------

// The element names of a rig file version, which also decide where a pose keeps its values.
struct RigVersion {
  const char* cameraDescription;
  const char* camera;
  const char* poseInRig;
  ValueForm poseForm;
  // Position x, y, z, then yaw, pitch, roll.
  const char* pose[6];
};

constexpr RigVersion kRigV1_0{"cameraDescription",
                              "camera",
                              "poseInRig",
                              ValueForm::kChildText,
                              {"x", "y", "z", "yaw", "pitch", "roll"}};
constexpr RigVersion kRigV0_8{"CameraDescription",
                              "Camera",
                              "PoseInRig",
                              ValueForm::kAttributes,
                              {"X", "Y", "Z", "Yaw", "Pitch", "Roll"}};

// The pose of a camera or sensor description; false, with the reason in `failure`, when the
// description has none.
bool ReadPoseInRig(XMLIO& io, xmlNodePtr description, const RigVersion& rig, double pose[6],
                   std::string& failure) {
  xmlNodePtr poseInRig = io.getChild(description, rig.poseInRig);
  if (poseInRig == nullptr) {
    failure = "\"" + io.getNodeName(description) + "\" without a \"" + rig.poseInRig +
              "\" is not possible.";
    return false;
  }
  for (int i = 0; i < 6; ++i) pose[i] = ReadValue(io, poseInRig, rig.pose[i], rig.poseForm);
  return true;
}

// The descriptions below a rig's root: every camera description appends a camera; sensor
// descriptions append a sensor where the version has them (`sensors` not null). 0 when the
// rig held a camera; otherwise −1, with the reason in `failure` unless ReadCameraData has
// reported it already or the rig merely held no camera.
int ReadDescriptions(XMLIO& io, xmlNodePtr root, const RigVersion& rig,
                     std::vector<CameraData>& cameras, std::vector<SensorData>* sensors,
                     std::string& failure) {
  if (io.getFirstChild(root) == nullptr) {
    failure = "No CameraDescriptions in Rig, empty Rig???";
    return -1;
  }
  for (xmlNodePtr child = io.getFirstChild(root); child != nullptr;
       child = io.getNextChild(child)) {
    const std::string name = io.getNodeName(child);
    double pose[6];
    if (name == rig.cameraDescription) {
      CameraData data;
      xmlNodePtr camera = io.getChild(child, rig.camera);
      if (camera == nullptr) {
        failure = "\"CameraDescription\" without a \"Camera\" is not possible.";
        return -1;
      }
      if (ProjectionParametersIO::ReadCameraData(io, camera, data, false) != 0) return -1;
      if (!ReadPoseInRig(io, child, rig, pose, failure)) return -1;
      data.PositionX = pose[0];
      data.PositionY = pose[1];
      data.PositionZ = pose[2];
      data.Yaw = pose[3];
      data.Pitch = pose[4];
      data.Roll = pose[5];
      cameras.push_back(data);
    } else if (sensors != nullptr && name == "sensorDescription") {
      if (!ReadPoseInRig(io, child, rig, pose, failure)) return -1;
      sensors->push_back(SensorData{pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]});
    }
  }
  return cameras.empty() ? -1 : 0;
}

// ---- camera files of versions 2.0 and 0.8 -------------------------------------------------

// 2.0: "CellSizeX" and "AspectRatio"; unit cells without either.
int ReadCellSizesV2_0(XMLIO& io, xmlNodePtr sensor, CameraData& data, std::string& failure) {
  data.CellSizeX = io.getAttributeValueDouble(sensor, "CellSizeX");
  data.AspectRatio = io.getAttributeValueDouble(sensor, "AspectRatio");
  if (data.CellSizeX == 0.0 || data.AspectRatio == 0.0) {
    data.AspectRatio = data.CellSizeX = data.CellSizeY = 1.0;
    return 0;
  }
  data.CellSizeY = data.CellSizeX / data.AspectRatio;
  // Extreme values can lose the ratio in the division; the camera would then disagree with
  // its own cell sizes.
  if (std::fabs(data.AspectRatio - data.CellSizeX / data.CellSizeY) > 1e-8) {
    failure = "Aspect ratio and cellsizes do not match!";
    return -1;
  }
  return 0;
}

// 0.8: micrometres, values above 100 taken as nanometres; unit cells without either.
int ReadCellSizesV0_8(XMLIO& io, xmlNodePtr sensor, CameraData& data, std::string& /*failure*/) {
  data.CellSizeX = io.getAttributeValueDouble(sensor, "CellSizeInMicrX");
  data.CellSizeY = io.getAttributeValueDouble(sensor, "CellSizeInMicrY");
  const double unit = data.CellSizeX > 100.0 || data.CellSizeY > 100.0 ? 1000.0 : 1000000.0;
  data.CellSizeX /= unit;
  data.CellSizeY /= unit;
  if (data.CellSizeX == 0.0 || data.CellSizeY == 0.0)
    data.AspectRatio = data.CellSizeX = data.CellSizeY = 1.0;
  else
    data.AspectRatio = data.CellSizeX / data.CellSizeY;
  return 0;
}

// An "AngleCalib" element: its "MeasPt" children with "AngRay" and "AngDeformed"; `dots`
// writes a "." per child as progress. −1, with the reason in `failure`, when it has no child.
int ReadAngleCalib(XMLIO& io, xmlNodePtr calib, bool dots, CameraData& data, std::string& failure) {
  if (io.getFirstChild(calib) == nullptr) {
    failure = "No angle calibration measurement points.";
    return -1;
  }
  ReadMeasuredPoints(io, calib, "MeasPt", ValueForm::kAttributes, {"AngRay", data.AngRay},
                     {"AngDeformed", data.AngDeformed}, dots);
  return 0;
}

// 2.0: measured angles ("AngleCalib"), or else a table sampled from the polynomial of
// "AngleCalibPoly", whose values are read in either case.
int ReadFisheyeV2_0(XMLIO& io, xmlNodePtr lens, CameraData& data, std::string& failure) {
  xmlNodePtr angleCalib = io.getChild(lens, "AngleCalib");
  if (angleCalib != nullptr && ReadAngleCalib(io, angleCalib, true, data, failure) != 0) return -1;
  xmlNodePtr poly = io.getChild(lens, "AngleCalibPoly");
  if (poly == nullptr && data.AngRay.empty()) {
    failure = "One on the nodes \"AngleCalib\" or \"AngleCalibPoly\"is necessary.";
    return -1;
  }
  data.MaxCamAngle = io.getAttributeValueDouble(poly, "MaxCamAngle");
  const char* names[] = {"C0", "C1", "C2", "C3", "C4"};
  for (int i = 0; i < 5; ++i) data.C[i] = io.getAttributeValueDouble(poly, names[i]);
  if (data.AngRay.empty()) {
    // One sample per whole radius 0 ... width / 2 − 1.
    const std::vector<double> coefficients(data.C, data.C + 5);
    double maxRadius = 0.0;
    if (ProjectionParametersSpherical::SampleAngleCalibPoly(
            coefficients, data.MaxCamAngle, true, data.Width / 2 - 1, data.AngRay, data.AngDeformed,
            maxRadius, failure) != 0)
      return -1;
    if (!(data.SphereRadius > 0.0)) {
      std::cout << "maxradius determined as " << maxRadius << std::endl;
      data.SphereRadius = maxRadius;
    }
  }
  return 0;
}

// 0.8: measured angles only.
int ReadFisheyeV0_8(XMLIO& io, xmlNodePtr lens, CameraData& data, std::string& failure) {
  xmlNodePtr angleCalib = RequiredChild(io, lens, "AngleCalib", failure);
  return angleCalib == nullptr ? -1 : ReadAngleCalib(io, angleCalib, false, data, failure);
}

// 2.0: "X" and "Y" as fractions of the image size, "SphereRadius" of its width. A fisheye
// circle that the polynomial gave already stays.
void ReadPrincipalPointV2_0(XMLIO& io, xmlNodePtr principal, CameraData& data) {
  data.PrincipalX = io.getAttributeValueDouble(principal, "X") * data.Width;
  data.PrincipalY = io.getAttributeValueDouble(principal, "Y") * data.Height;
  if (!data.SphericalLens) return;
  if (!(data.SphereRadius > 0.0)) {
    data.SphereRadius = io.getAttributeValueDouble(principal, "SphereRadius") * data.Width;
  } else if (io.getAttributeByName(principal, "SphereRadius") != nullptr) {
    KOV_WARN("\nThe SphereRadius field in your camera"
             << " parameter file is redundant and must be consistent with"
             << " the maximum cam angle. Your value of SphereRadius "
             << " will be ignored and computed\n");
  }
}

// 0.8: all three in pixels.
void ReadPrincipalPointV0_8(XMLIO& io, xmlNodePtr principal, CameraData& data) {
  data.PrincipalX = io.getAttributeValueDouble(principal, "X");
  data.PrincipalY = io.getAttributeValueDouble(principal, "Y");
  if (data.SphericalLens) data.SphereRadius = io.getAttributeValueDouble(principal, "SphereRadius");
}

// The "Default" and "ZoomStep" children of a perspective calibration: the focal length is the
// attribute `focalLength` in `unit`s of the cell size, k1, k2, p1, p2 the attributes
// `distortion`.
void ReadPerspectiveCalib(XMLIO& io, xmlNodePtr calib, const char* focalLength, double unit,
                          const char* const distortion[4], CameraData& data) {
  const double cellSize = data.CellSizeX;
  for (xmlNodePtr child = io.getFirstChild(calib); child != nullptr;
       child = io.getNextChild(child)) {
    const std::string name = io.getNodeName(child);
    double k[4];
    for (int i = 0; i < 4; ++i) k[i] = io.getAttributeValueDouble(child, distortion[i]);
    // A file without cell sizes (1) gives its focal lengths in pixels.
    double f = io.getAttributeValueDouble(child, focalLength);
    if (cellSize != 1.0) f = f / unit / cellSize;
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

// 2.0: focal lengths in the unit of the cell size.
void ReadPerspectiveCalibV2_0(XMLIO& io, xmlNodePtr calib, CameraData& data) {
  const char* const distortion[] = {"k1", "k2", "p1", "p2"};
  ReadPerspectiveCalib(io, calib, "FocalLength", 1.0, distortion, data);
}

// 0.8: focal lengths in millimetres, cell sizes in metres.
void ReadPerspectiveCalibV0_8(XMLIO& io, xmlNodePtr calib, CameraData& data) {
  const char* const distortion[] = {"KC1", "KC2", "KC3", "KC4"};
  ReadPerspectiveCalib(io, calib, "FocalLengthInMM", 1000.0, distortion, data);
}

// What sets a 2.0 camera file apart from a 0.8 one: how it gives the cell sizes, the
// calibration of either kind of lens and the principal point. The readers that can fail return
// 0, or −1 with the reason in `failure`.
struct CameraVersion {
  int (*readCellSizes)(XMLIO& io, xmlNodePtr sensor, CameraData& data, std::string& failure);
  // The angle table of a "Spherical" lens.
  int (*readFisheye)(XMLIO& io, xmlNodePtr lens, CameraData& data, std::string& failure);
  // The "PerspectiveCalib" of a "Perspective" lens.
  void (*readPerspective)(XMLIO& io, xmlNodePtr calib, CameraData& data);
  // Principal point and fisheye circle of a "PrincipalPoint" element.
  void (*readPrincipalPoint)(XMLIO& io, xmlNodePtr principal, CameraData& data);
};

constexpr CameraVersion kCameraV2_0{&ReadCellSizesV2_0, &ReadFisheyeV2_0, &ReadPerspectiveCalibV2_0,
                                    &ReadPrincipalPointV2_0};
constexpr CameraVersion kCameraV0_8{&ReadCellSizesV0_8, &ReadFisheyeV0_8, &ReadPerspectiveCalibV0_8,
                                    &ReadPrincipalPointV0_8};

// The "Lens" element: model, type, the type's calibration and the vignetting.
int ReadLens(XMLIO& io, xmlNodePtr camera, const CameraVersion& version, CameraData& data,
             std::string& failure) {
  xmlNodePtr lens = RequiredChild(io, camera, "Lens", failure);
  if (lens == nullptr) return -1;
  data.LensModel = io.getAttributeValueString(lens, "Model");
  const std::string type = io.getAttributeValueString(lens, "Type");
  if (type == "Spherical") {
    data.SphericalLens = true;
    data.ZoomLens = false;
    if (version.readFisheye(io, lens, data, failure) != 0) return -1;
  } else if (type == "Perspective") {
    data.SphericalLens = data.ZoomLens = false;
    version.readPerspective(io, io.getChild(lens, "PerspectiveCalib"), data);
  } else {
    failure = "Unknown Lens-Type, has to be \"Spherical\" or \"Perspective\".";
    return -1;
  }
  ReadMeasuredPoints(io, io.getChild(lens, "VignetteCalib"), "MeasPt", ValueForm::kAttributes,
                     {data.SphericalLens ? "AngRay" : "Dist", data.VignetteAbscissae},
                     {"Fac", data.VignetteFactors}, false);
  return 0;
}

// A camera element of version 2.0 or 0.8: sensor, lens, principal point. 0, or −1 with the
// reason in `failure`.
int ReadCamera(XMLIO& io, xmlNodePtr camera, const CameraVersion& version, CameraData& data,
               std::string& failure) {
  xmlNodePtr sensor = ReadSensor(io, camera, data, failure);
  if (sensor == nullptr || version.readCellSizes(io, sensor, data, failure) != 0 ||
      ReadLens(io, camera, version, data, failure) != 0)
    return -1;
  if (xmlNodePtr principal = io.getChild(camera, "PrincipalPoint")) {
    version.readPrincipalPoint(io, principal, data);
  } else {
    data.PrincipalX = data.Width * 0.5;
    data.PrincipalY = data.Height * 0.5;
    if (data.SphericalLens) data.SphereRadius = data.Height * 0.5;
  }
  return 0;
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
  std::string failure;
  const int result = ReadDescriptions(io, root, kRigV1_0, cameras, &sensors, failure);
  if (!failure.empty()) KOV_ERR_UNLESS_QUIET(failure);
  return result;
}

int ProjectionParametersIO::ReadRigDataV0_8(const std::string& fileName,
                                            std::vector<CameraData>& cameras, bool quiet) {
  XMLIO io;
  xmlNodePtr root = io.read(fileName, quiet);
  if (root == nullptr) {
    KOV_ERR_UNLESS_QUIET("Rig-Parameter-File not found or parse error: " << fileName);
    return -1;
  }
  std::string failure;
  const int result = ReadDescriptions(io, root, kRigV0_8, cameras, nullptr, failure);
  if (!failure.empty()) KOV_ERR_UNLESS_QUIET(failure);
  return result;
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
  if (ReadCamera(io, camera, kCameraV2_0, data, failure) == 0) return 0;
  KOV_ERR_UNLESS_QUIET(failure);
  return -1;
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
    ReadMeasuredPoints(io, angleCalib, "measPoint", ValueForm::kChildText,
                       {"angleRay", data.AngRay}, {"angleDeformed", data.AngDeformed}, false);
    ReadMeasuredPoints(io, io.getChild(sphericalLens, "vignetteCalibration"), "measPoint",
                       ValueForm::kChildText, {"angleRay", data.VignetteAbscissae},
                       {"factor", data.VignetteFactors}, false);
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
  if (ReadCamera(io, camera, kCameraV0_8, data, failure) == 0) return 0;
  KOV_ERR_UNLESS_QUIET(failure);
  return -1;
}

}  // namespace TARV

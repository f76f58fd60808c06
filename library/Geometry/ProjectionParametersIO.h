#pragma once
// Readers of camera parameter files, rig parameter files and BBC free-d lens data.
//
// A camera whose intrinsics are fixed comes as a camera parameter file, several cameras with
// their poses as a rig parameter file; both are XML. Camera files exist in versions 2.0
// (current), 1.0 and 0.8, rig files in 1.0 (current) and 0.8:
//
//   <camera Version="2.0">                         root "camera" or "Camera"
//     <Sensor Model=".." SerialID=".." ImageWidth=".." ImageHeight=".." CellSizeX=".."
//             AspectRatio=".."/>
//     <Lens Model=".." Type="Perspective">        or "Spherical" with AngleCalib (MeasPt
//       <PerspectiveCalib>                         AngRay/AngDeformed) or AngleCalibPoly
//         <Default FocalLength=".." k1=".." k2=".." p1=".." p2=".."/>    (MaxCamAngle, C0..C4)
//         <ZoomStep Zoom=".." FocalLength=".." .../>
//       </PerspectiveCalib>
//       <VignetteCalib><MeasPt Dist=".." Fac=".."/></VignetteCalib>
//     </Lens>
//     <PrincipalPoint X="0.5" Y="0.5" SphereRadius=".."/>     fractions of the image size
//   </camera>
//
//   <rig version="1.0">
//     <cameraDescription><camera Version="..">..</camera>
//       <poseInRig><x>..</x><y/><z/><yaw/><pitch/><roll/></poseInRig></cameraDescription>
//     <sensorDescription><poseInRig>..</poseInRig></sensorDescription>
//   </rig>
//
// Version 1.0 camera files keep their values as element text, version 0.8 gives cell sizes in
// micrometres and focal lengths in millimetres. Free-d data is a text of lines "Key values..."
// ending at a line "}" (ReadFromBBCStream).
//
// Every reader clears its record first and returns 0, or -1 after an error report; the quiet
// flag suppresses a reader's own error reports (not its warnings), and the readers call each
// other with it off. These files come from outside: sizes are bounded (image sides up to
// kMaxImageSide pixels, tables sampled from a polynomial or a free-d circle up to
// kMaxTableRadius pixels of radius), so a reader never allocates more than its input backs.

#include <istream>
#include <string>
#include <vector>

#include "Base/Common/XMLIO.h"
#include "Geometry/CameraData.h"

namespace TARV {

class ProjectionParametersIO {
 public:
  /// Largest image width or height a file may give.
  static constexpr int kMaxImageSide = 65536;
  /// Largest radius in pixels that an angle table is sampled over.
  static constexpr double kMaxTableRadius = 16384.0;

  /// ReadRigData with a private sensor list; reports (unless quiet) when the file held sensor
  /// data. The result is that of the full form.
  static int ReadRigData(const std::string& fileName, std::vector<CameraData>& cameras, bool quiet);
  /// A rig file, or a camera file as a rig of one camera. Both lists are emptied first; 0 needs
  /// at least one camera.
  static int ReadRigData(const std::string& fileName, std::vector<CameraData>& cameras,
                         std::vector<SensorData>& sensors, bool quiet);
  /// A rig file of version 0.8.
  static int ReadRigDataV0_8(const std::string& fileName, std::vector<CameraData>& cameras,
                             bool quiet);
  /// Parses a camera file and reads its root element.
  static int ReadCameraData(const std::string& fileName, CameraData& data, bool quiet);
  /// Reads a camera element by its version ("Version", or "version"); version 2.0 itself.
  static int ReadCameraData(XMLIO& io, xmlNodePtr camera, CameraData& data, bool quiet);
  static int ReadCameraDataV1_0(XMLIO& io, xmlNodePtr camera, CameraData& data, bool quiet);
  static int ReadCameraDataV0_8(XMLIO& io, xmlNodePtr camera, CameraData& data, bool quiet);

  /// Free-d lens data of a file (an unreadable file reads as empty data).
  static int ReadFromBBCFile(const std::string& fileName, CameraData& data, double shiftX,
                             double shiftY, bool quiet);
  /// Free-d lens data: the shifts (in pixel-pitch units) are added to the principal-point
  /// shifts of the data. −1 for data without an image size or a positive pixel pitch.
  static int ReadFromBBCStream(std::istream& in, CameraData& data, double shiftX, double shiftY,
                               bool quiet);
};

}  // namespace TARV

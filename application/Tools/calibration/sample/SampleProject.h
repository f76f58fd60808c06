#pragma once
// The files of the sample project, written from a SampleScene:
//
//   sample.dcp          the project: cameras "left.lst", "right.lst" (colour) and "tof.lst"
//                       (time-of-flight: depth, intensity and amplitude list alike), the board,
//                       linear depth-error model, radial distortion model
//   left.lst ...        image lists, one file name per line, relative to the project's folder
//   left-NN.png ...     colour images (RGB, 8 bits), NN the shot
//   tof-NN.pmd          time-of-flight frames: gzip-compressed XML with root "frame", distance
//                       in metres (0.1 mm steps), grey values and amplitudes
//   truth.proj          the true rig, camera 0 at the origin, loadable as any projection file
//   truth-shots.xml     SampleTruth: the board, the rig placed for every shot and the true
//                       inner corners of every image
//
// File names in the lists are relative, so the program is started in the project's folder.

#include <string>
#include <vector>

#include "Base/Common/XMLBase.h"
#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Image/Image.h"
#include "Geometry/Projection.h"
#include "Tools/calibration/sample/SampleScene.h"

namespace KOV {

/// The machine-readable truth of the shots:
///
///   <SampleTruth Version="1">
///     <Board XCorners="9" YCorners="6" Squaresize="40" TopLeftBlack="true"/>
///     <DepthError Offset="10" Scale="1.01"/>
///     <Shot Index="0">
///       <Projection>...the rig with camera 0 at its pose in the board's frame...</Projection>
///       <Corners Camera="0" Image="left-00.png">x0 y0 x1 y1 ...</Corners>   row by row
///       ...
///     </Shot>
///   </SampleTruth>
class SampleTruth : public TARV::XMLBase {
 public:
  struct Shot {
    TARV::Projection rig;
    std::vector<std::string> images;                      // per camera
    std::vector<std::vector<TARV::HomgPoint2D>> corners;  // per camera
  };

  SampleBoard board;
  double depthOffset = 0.0;
  double depthScale = 1.0;
  std::vector<Shot> shots;

  /// The truth of `scene` with the image names of the written project.
  static SampleTruth FromScene(const SampleScene& scene);

  int XMLGetClassName(std::string& className, double& version) override;
  int XMLOut(xmlNodePtr root, TARV::XMLIO& io) override;
  /// -1 when a shot's rig or a corner list cannot be read.
  int XMLIn(xmlNodePtr root, TARV::XMLIO& io) override;
};

/// Image file name of a camera's shot: "left-03.png", "tof-03.pmd".
std::string SampleImageName(int cam, int shot);

/// Writes a time-of-flight frame the frame reader accepts: distance (mm, written in metres),
/// amplitude and grey values of the same size. 0, or -1 after a report.
int WritePMDFrame(const std::string& fileName, const TARV::Image<float>& distance,
                  const TARV::Image<float>& amplitude, const TARV::Image<unsigned char>& grey);

/// Writes every file of the sample project into the existing folder `dir`. 0, or -1 after a
/// report.
int WriteSampleProject(const SampleScene& scene, const std::string& dir);

}  // namespace KOV

#pragma once
// A calibration project as the project window holds it and as a ".dcp" file stores it: per
// camera its image list files and flags, the checkerboard, the options, the two model choices
// and the corners file. No window toolkit is involved here, so the file format and the checks
// of "OK" can be exercised on their own.
//
// The file, below the root <CalibrationProject Version="1">:
//
//   <CCDImageLists>"a.lst"\n"b.lst"</CCDImageLists>      path lists: quoted, one per line
//   <CCDCameraSpherical>0\n1</CCDCameraSpherical>        flag lists: 1 or 0, one per line
//   <CCDCameraFixed>"NONE"\n"cam.proj"</CCDCameraFixed>  "NONE": intrinsics not fixed
//   <IntImageLists/> <PMDCameraSpherical/> <PMDCameraFixed/> <DepthImageLists/> <ModImageLists/>
//   <Pattern XCorners="7" YCorners="4" Squaresize="145"/>  the fields' texts as typed
//   <Options SWRendering="true" TopLeftBlack="true" WhiteOnly="true" IntensityCalib="false"
//            DepthErrorModel="Polynom" RadialDistortionModel="Bouguet_Radial"/>
//   <Corners CheckerboardCornersFile=""/>
//
// Entry i of every list of a kind belongs to camera i. A file whose flag or fixed element holds
// another number of entries than its path list is refused; one without such an element gives
// every camera of the kind the default (false, "NONE").

#include <optional>
#include <string>
#include <vector>

#include "Base/Common/XMLBase.h"

namespace KOV {

/// The per-camera lists of a project.
struct ProjectLists {
  std::vector<std::string> ccdImageListFiles;
  std::vector<bool> ccdSpherical;
  std::vector<bool> ccdFixed;
  std::vector<std::string> ccdFixedProjectionFiles;
  std::vector<std::string> intensityImageListFiles;
  std::vector<bool> pmdSpherical;
  std::vector<bool> pmdFixed;
  std::vector<std::string> pmdFixedProjectionFiles;
  std::vector<std::string> depthImageListFiles;
  std::vector<std::string> amplitudeImageListFiles;

  /// Appends a camera of either kind; `projectionFile` empty means no fixed intrinsics.
  void AddCCDCamera(const std::string& listFile, bool spherical, const std::string& projectionFile);
  void AddIntensityCamera(const std::string& listFile, const std::string& projectionFile);
  /// Removes camera `index` of that kind from every list of the kind; false when out of range.
  bool RemoveCCDCamera(std::size_t index);
  bool RemoveIntensityCamera(std::size_t index);
};

/// The values the project window keeps in its controls, as texts where the user types them.
struct ProjectSettings {
  std::string xCorners = "7";
  std::string yCorners = "4";
  std::string squareSize = "145";
  bool softwareRendering = true;
  bool topLeftBlack = true;
  bool whiteOnly = true;
  bool intensityCalibration = false;
  std::string radialDistortionModel = "Bouguet_Radial";
  std::string depthErrorModel = "Polynom";
  std::string cornersFile;
};

/// The entries of the two model choices, in choice order (the index is the model number).
extern const std::vector<std::string> kRadialDistortionModels;
extern const std::vector<std::string> kDepthErrorModels;

/// The projection file entry of a camera whose intrinsics are not fixed.
extern const char* const kNoProjectionFile;

/// The most inner corners a board may have across or down: its texture, (corners - 1) x 20
/// pixels a side, stays within what every OpenGL implementation takes.
constexpr int kMaxBoardCorners = 200;

/// A project checked by "OK": everything the main window's set-up takes.
struct AcceptedProject {
  ProjectLists lists;
  bool softwareRendering = true;
  bool topLeftBlack = true;
  bool whiteOnly = true;
  bool intensityCalibration = false;
  int cornersX = 0;
  int cornersY = 0;
  double squareSize = 0.0;
  int depthErrorModel = 0;
  int radialDistortionModel = 0;
};

/// The checks of the project window's "OK", in their order. Returns the empty text and fills
/// `accepted`, or the message to show (the last list-count difference when there are several).
std::string CheckProject(const ProjectLists& lists, const ProjectSettings& settings,
                         AcceptedProject& accepted);

/// The box text for a project file that XMLBase::XMLRead refused with `result`: "Could not
/// load:" and the path, then the reason on a line of its own (`refusal` for -4, the project's
/// readProblem).
std::string ProjectLoadFailure(const std::string& path, int result,
                               const std::string& refusal = std::string());

/// The leading decimal number of a field's text ("14.5 mm" gives 14.5); nullopt without one.
std::optional<double> LeadingNumber(const std::string& text);

/// `path` with its extension (from the last dot after the last separator) made `extension`:
/// appended when there is none, replaced when it differs in any letter (".DCP" included).
std::string WithExtension(const std::string& path, const std::string& extension);

/// Writes an image list file: every path on a line of its own, each ended by a line break.
/// 0, or -1 when the file could not be written completely.
int WriteImageListFile(const std::string& path, const std::vector<std::string>& images);

class CalibrationProject : public TARV::XMLBase {
 public:
  ProjectLists lists;
  ProjectSettings settings;
  /// Why the last XMLIn refused the file (its result -4): the text after "Could not load:".
  std::string readProblem;

  int XMLGetClassName(std::string& className, double& version) override;
  int XMLOut(xmlNodePtr root, TARV::XMLIO& io) override;
  /// Replaces the lists; the pattern, options and corners file change only where the file has
  /// their element, and a model choice only when its text names an entry (in any case). -4
  /// with nothing changed when a flag or fixed element contradicts its path list.
  int XMLIn(xmlNodePtr root, TARV::XMLIO& io) override;
};

}  // namespace KOV

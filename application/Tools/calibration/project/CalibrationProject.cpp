/*
 * Stores and checks calibration projects. XMLOut writes each per-camera list either as quoted
 * paths or as 0/1 flags, one per line, followed by the pattern, option and corners attributes.
 * XMLIn reads the lists into a separate ProjectLists, fits the flag and fixed lists to the length
 * of their path list, and refuses with -4, setting readProblem, when an element that is present
 * holds a different count; only then are lists and settings replaced. CheckProject validates what
 * the window holds before it fills an AcceptedProject, and ProjectLoadFailure turns XMLRead
 * results into message text.
 */
#include "Tools/calibration/project/CalibrationProject.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Utils/Param.h"

namespace KOV {

using TARV::XMLIO;

// The position in each list is the model number that CheckProject stores, so reordering entries
// changes what every stored choice means.
const std::vector<std::string> kRadialDistortionModels = {"Bouguet_Radial", "Bouguet_Full",
                                                          "Brown"};
const std::vector<std::string> kDepthErrorModels = {"Polynom", "Linear", "Spline"};
// Marks a camera with no fixed intrinsics. ReadFixedList derives the fixed flag from this text, so
// a projection file with exactly this name is read as not fixed.
const char* const kNoProjectionFile = "NONE";

namespace {

// Quotes each path and joins them with line breaks, leaving none after the last: {"a.lst","b.lst"}
// gives "\"a.lst\"\n\"b.lst\"", and an empty list gives empty text.
std::string PathListText(const std::vector<std::string>& paths) {
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) text += '\n';
    text += '"' + paths[i] + '"';
  }
  return text;
}

std::string FlagListText(const std::vector<bool>& flags) {
  std::string text;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (i > 0) text += '\n';
    text += flags[i] ? '1' : '0';
  }
  return text;
}

// One path per non-empty line; a leading quote goes, and with it the first quote after the
// first character of the rest (the closing one).
std::vector<std::string> ReadPathList(XMLIO& io, xmlNodePtr node) {
  // A trailing carriage return is dropped so that files with CRLF line ends read the same, and
  // blank lines are skipped: "\"a.lst\"" gives a.lst, while an unquoted line is kept whole.
  std::vector<std::string> paths;
  std::istringstream text(io.getNodeContentString(node));
  std::string line;
  while (std::getline(text, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '"') {
      line.erase(0, 1);
      const std::size_t quote = line.find('"');
      if (quote != std::string::npos && quote != 0) line.erase(quote, 1);
    }
    paths.push_back(line);
  }
  return paths;
}

// Splits on white space and treats only the token "1" as true, so "true" or "2" read as false; the
// count equals the number of tokens.
std::vector<bool> ReadFlagList(XMLIO& io, xmlNodePtr node) {
  std::vector<bool> flags;
  std::istringstream text(io.getNodeContentString(node));
  std::string piece;
  while (text >> piece) flags.push_back(piece == "1");
  return flags;
}

// Truncates or pads with `filler` and warns about it: three flags for two lists drop the third,
// while one flag for two lists gains a `filler`.
template <typename T>
void FitTo(std::vector<T>& values, std::size_t size, const T& filler, const char* element) {
  if (values.size() != size) {
    KOV_WARN("The project element " << element << " holds " << values.size() << " entries for "
                                    << size << " image lists; fitted.");
    values.resize(size, filler);
  }
}

// Why a flag or fixed element contradicts the path list of its kind, whose entry i belongs to
// camera i; empty when it holds an entry per list, or is missing (then every camera takes the
// default).
std::string ElementProblem(XMLIO& io, xmlNodePtr root, const char* element, std::size_t entries,
                           const char* pathElement, std::size_t cameras) {
  // Example: one fixed entry for two CCD lists gives "Its element CCDCameraFixed holds 1 entry for
  // the 2 image lists of CCDImageLists."
  if (io.getChild(root, element) == nullptr || entries == cameras) return std::string();
  const auto count = [](std::size_t n, const char* one, const char* more) {
    return std::to_string(n) + " " + (n == 1 ? one : more);
  };
  return "Its element " + std::string(element) + " holds " + count(entries, "entry", "entries") +
         " for the " + count(cameras, "image list", "image lists") + " of " + pathElement + ".";
}

// The projection files fitted to the cameras, and the fixed flags derived from them.
void ReadFixedList(XMLIO& io, xmlNodePtr node, std::size_t cameras, const char* element,
                   std::vector<std::string>& files, std::vector<bool>& fixed) {
  // The fixed flags are rebuilt from the fitted files, so the two lists always have the same
  // length and agree entry by entry.
  files = ReadPathList(io, node);
  FitTo(files, cameras, std::string(kNoProjectionFile), element);
  fixed.clear();
  for (const std::string& file : files) fixed.push_back(file != kNoProjectionFile);
}

// Case-insensitive choice of an entry; the choice stays when nothing matches.
void Choose(const std::string& text, const std::vector<std::string>& entries, std::string& choice) {
  // Compares in lower case, so "polynom" selects "Polynom"; the stored text is the entry's own
  // spelling, not the file's.
  const std::string lower = TARV::FileHandling::ToLower(text);
  for (const std::string& entry : entries) {
    if (TARV::FileHandling::ToLower(entry) == lower) choice = entry;
  }
}

std::string NumberText(double value) {
  char text[32];
  // Uses the shortest text that reads back to the same double: 145.0 gives "145" and 14.5 gives
  // "14.5".
  const auto r = std::to_chars(text, text + sizeof(text), value);
  return std::string(text, r.ptr);
}

// Exact, case-sensitive match; the index is the model number, or -1 for any other text.
int IndexOf(const std::vector<std::string>& entries, const std::string& text) {
  const auto it = std::find(entries.begin(), entries.end(), text);
  return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
}

}  // namespace

void ProjectLists::AddCCDCamera(const std::string& listFile, bool spherical,
                                const std::string& projectionFile) {
  // Appends to all four CCD lists together, which keeps their entries aligned by camera index; an
  // empty projection file is stored as kNoProjectionFile with fixed set to false.
  ccdImageListFiles.push_back(listFile);
  ccdSpherical.push_back(spherical);
  ccdFixed.push_back(!projectionFile.empty());
  ccdFixedProjectionFiles.push_back(projectionFile.empty() ? kNoProjectionFile : projectionFile);
}

void ProjectLists::AddIntensityCamera(const std::string& listFile,
                                      const std::string& projectionFile) {
  intensityImageListFiles.push_back(listFile);
  // Intensity cameras are always added as not spherical. The depth and amplitude lists are not
  // touched here.
  pmdSpherical.push_back(false);
  pmdFixed.push_back(!projectionFile.empty());
  pmdFixedProjectionFiles.push_back(projectionFile.empty() ? kNoProjectionFile : projectionFile);
}

bool ProjectLists::RemoveCCDCamera(std::size_t index) {
  if (index >= ccdImageListFiles.size()) return false;
  // Erases the same index from each of the four lists of the kind, so the later cameras shift down
  // together.
  ccdImageListFiles.erase(ccdImageListFiles.begin() + index);
  ccdSpherical.erase(ccdSpherical.begin() + index);
  ccdFixed.erase(ccdFixed.begin() + index);
  ccdFixedProjectionFiles.erase(ccdFixedProjectionFiles.begin() + index);
  return true;
}

bool ProjectLists::RemoveIntensityCamera(std::size_t index) {
  if (index >= intensityImageListFiles.size()) return false;
  intensityImageListFiles.erase(intensityImageListFiles.begin() + index);
  pmdSpherical.erase(pmdSpherical.begin() + index);
  pmdFixed.erase(pmdFixed.begin() + index);
  pmdFixedProjectionFiles.erase(pmdFixedProjectionFiles.begin() + index);
  return true;
}

std::optional<double> LeadingNumber(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  if (p != end && *p == '+') ++p;
  // Only decimal numbers: "inf", "nan" and hexadecimal forms are no sizes.
  if (p == end || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-')) {
    return std::nullopt;
  }
  double value = 0.0;
  // The exponent form counts as well: "1e999" must not be read as 1.
  const auto r = std::from_chars(p, end, value, std::chars_format::general);
  // An out-of-range result such as "1e999" sets ec, so it becomes nullopt instead of being read as
  // a partial value.
  if (r.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string WithExtension(const std::string& path, const std::string& extension) {
  const std::string current = TARV::FileHandling::GetExtension(path);
  // Examples: "proj" becomes "proj.dcp", "proj.DCP" becomes "proj.dcp", and "proj.dcp" is returned
  // unchanged.
  if (current.empty()) return path + extension;
  if (current == extension) return path;
  return path.substr(0, path.size() - current.size()) + extension;
}

int WriteImageListFile(const std::string& path, const std::vector<std::string>& images) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const std::string& image : images) file << image << '\n';
  // The failure state is checked after close, so an error while flushing the last bytes also
  // yields -1.
  file.close();
  return file.fail() ? -1 : 0;
}

std::string CheckProject(const ProjectLists& lists, const ProjectSettings& settings,
                         AcceptedProject& accepted) {
  // Built locally and copied into `accepted` only after every check passes, so a refusal leaves
  // the caller's value unchanged.
  AcceptedProject result;
  result.cornersX = XMLIO::parseInt(settings.xCorners);
  result.cornersY = XMLIO::parseInt(settings.yCorners);
  // A text with no leading number gives 0, which the positive square size check below then
  // refuses.
  result.squareSize = LeadingNumber(settings.squareSize).value_or(0.0);
  result.softwareRendering = settings.softwareRendering;
  result.topLeftBlack = settings.topLeftBlack;
  result.whiteOnly = settings.whiteOnly;
  result.intensityCalibration = settings.intensityCalibration;

  if (lists.ccdImageListFiles.empty() && lists.depthImageListFiles.empty()) {
    return "No image lists given!";
  }
  if (lists.depthImageListFiles.size() != lists.intensityImageListFiles.size()) {
    return "You have to specify as many intensity\nimage lists as depth image lists!";
  }

  // Every list is counted, even after a difference; the last difference names the message.
  // A list that cannot be read counts 0 entries; the first such list, or the first without an
  // entry, is named after the message, so that the user learns which file is wrong.
  std::string countError;
  std::string listProblem;
  bool haveReference = false;
  std::size_t reference = 0;
  // The reference count comes from the first list of any kind, and every other list of every kind
  // is compared against it. For example, CCD lists of 5 and 5 entries with an intensity list of 4
  // end with "Unequal number of files!".
  const auto count = [&](const std::vector<std::string>& files, const char* message) {
    for (const std::string& file : files) {
      std::vector<std::string> entries;
      std::string reason;
      // A list that cannot be parsed contributes zero entries to the count, and its reason is kept
      // only when it is the first problem found.
      if (TARV::Param::ParseListFile(file, entries, &reason) != 0) {
        if (listProblem.empty()) {
          listProblem = "The image list " + file + " could not be read: " + reason + ".";
        }
      } else if (entries.empty() && listProblem.empty()) {
        listProblem = "The image list " + file + " names no image.";
      }
      if (!haveReference) {
        reference = entries.size();
        haveReference = true;
      } else if (entries.size() != reference) {
        countError = message;
      }
    }
  };
  count(lists.ccdImageListFiles, "CCD Image lists have unequal number of files!");
  count(lists.intensityImageListFiles, "Unequal number of files!");
  count(lists.amplitudeImageListFiles, "Unequal number of files!");
  count(lists.depthImageListFiles, "Unequal number of files!");
  // A count difference is reported first, with the first unreadable or empty list named on the
  // next line when there is one.
  if (!countError.empty()) {
    return listProblem.empty() ? countError : countError + "\n" + listProblem;
  }
  if (!listProblem.empty()) return listProblem;

  result.depthErrorModel = IndexOf(kDepthErrorModels, settings.depthErrorModel);
  if (result.depthErrorModel < 0) return "Non-existing depth error model detected!";
  result.radialDistortionModel = IndexOf(kRadialDistortionModels, settings.radialDistortionModel);
  if (result.radialDistortionModel < 0) return "Non-existing radial distortion model detected!";

  if (result.cornersX < 2 || result.cornersY < 2) {
    return "The checkerboard needs at least 2 inner corners across and 2 down!";
  }
  // The limit comes from kMaxBoardCorners, whose value is written into the message for both
  // directions.
  if (result.cornersX > kMaxBoardCorners || result.cornersY > kMaxBoardCorners) {
    return "The checkerboard may have at most " + std::to_string(kMaxBoardCorners) +
           " inner corners across and " + std::to_string(kMaxBoardCorners) + " down!";
  }
  // Written as a negation so that any value that is not greater than zero is refused, including
  // the 0 given for a missing number.
  if (!(result.squareSize > 0.0)) return "The square size must be a positive number [mm]!";

  result.lists = lists;
  accepted = result;
  return std::string();
}

// -4 uses the caller's refusal text, -1 means another root class and -2 another version. Any other
// result is explained by the file's readability problem, or otherwise as malformed XML or a wrong
// encoding.
std::string ProjectLoadFailure(const std::string& path, int result, const std::string& refusal) {
  std::string reason;
  if (result == -4) {
    reason = refusal;
  } else if (result == -1) {
    reason = "It is no calibration project.";
  } else if (result == -2) {
    reason = "It is a calibration project of another version.";
  } else {
    const std::string problem = TARV::FileHandling::ReadableFileProblem(path);
    reason = problem.empty() ? "It is no well-formed XML document, or its bytes contradict its "
                               "declared encoding."
                             : "It cannot be read: " + problem + ".";
  }
  return "Could not load:" + path + "\n" + reason;
}

int CalibrationProject::XMLGetClassName(std::string& className, double& version) {
  className = "CalibrationProject";
  version = 1.0;
  return 0;
}

int CalibrationProject::XMLOut(xmlNodePtr root, XMLIO& io) {
  // Every list element is written even when empty, so a file read back holds an element of each
  // kind, and XMLIn then compares their counts.
  io.addContent(io.addChildNode(root, "CCDImageLists"), PathListText(lists.ccdImageListFiles));
  io.addContent(io.addChildNode(root, "CCDCameraSpherical"), FlagListText(lists.ccdSpherical));
  io.addContent(io.addChildNode(root, "CCDCameraFixed"),
                PathListText(lists.ccdFixedProjectionFiles));
  io.addContent(io.addChildNode(root, "IntImageLists"),
                PathListText(lists.intensityImageListFiles));
  io.addContent(io.addChildNode(root, "PMDCameraSpherical"), FlagListText(lists.pmdSpherical));
  io.addContent(io.addChildNode(root, "PMDCameraFixed"),
                PathListText(lists.pmdFixedProjectionFiles));
  io.addContent(io.addChildNode(root, "DepthImageLists"), PathListText(lists.depthImageListFiles));
  io.addContent(io.addChildNode(root, "ModImageLists"),
                PathListText(lists.amplitudeImageListFiles));

  const xmlNodePtr pattern = io.addChildNode(root, "Pattern");
  // The settings are stored as the texts typed in the window, not as parsed numbers.
  io.addAttribute(pattern, "XCorners", settings.xCorners);
  io.addAttribute(pattern, "YCorners", settings.yCorners);
  io.addAttribute(pattern, "Squaresize", settings.squareSize);

  const xmlNodePtr options = io.addChildNode(root, "Options");
  io.addAttribute(options, "SWRendering", settings.softwareRendering);
  io.addAttribute(options, "TopLeftBlack", settings.topLeftBlack);
  io.addAttribute(options, "WhiteOnly", settings.whiteOnly);
  io.addAttribute(options, "IntensityCalib", settings.intensityCalibration);
  io.addAttribute(options, "DepthErrorModel", settings.depthErrorModel);
  io.addAttribute(options, "RadialDistortionModel", settings.radialDistortionModel);

  io.addAttribute(io.addChildNode(root, "Corners"), "CheckerboardCornersFile",
                  settings.cornersFile);
  return 0;
}

int CalibrationProject::XMLIn(xmlNodePtr root, XMLIO& io) {
  // Everything is read into `read` first, so a refused file leaves both lists and settings as they
  // were.
  ProjectLists read;
  read.ccdImageListFiles = ReadPathList(io, io.getChild(root, "CCDImageLists"));
  const std::size_t ccd = read.ccdImageListFiles.size();
  read.ccdSpherical = ReadFlagList(io, io.getChild(root, "CCDCameraSpherical"));
  FitTo(read.ccdSpherical, ccd, false, "CCDCameraSpherical");
  ReadFixedList(io, io.getChild(root, "CCDCameraFixed"), ccd, "CCDCameraFixed",
                read.ccdFixedProjectionFiles, read.ccdFixed);
  read.intensityImageListFiles = ReadPathList(io, io.getChild(root, "IntImageLists"));
  const std::size_t pmd = read.intensityImageListFiles.size();
  read.pmdSpherical = ReadFlagList(io, io.getChild(root, "PMDCameraSpherical"));
  FitTo(read.pmdSpherical, pmd, false, "PMDCameraSpherical");
  ReadFixedList(io, io.getChild(root, "PMDCameraFixed"), pmd, "PMDCameraFixed",
                read.pmdFixedProjectionFiles, read.pmdFixed);
  read.depthImageListFiles = ReadPathList(io, io.getChild(root, "DepthImageLists"));
  read.amplitudeImageListFiles = ReadPathList(io, io.getChild(root, "ModImageLists"));
  // The entry counts are read again from the file because the FitTo calls above have already
  // resized the lists in `read`; comparing their sizes would never find a difference.
  const struct {
    const char* element;
    std::size_t entries;
    const char* pathElement;
    std::size_t cameras;
  } perCamera[] = {
      {"CCDCameraSpherical", ReadFlagList(io, io.getChild(root, "CCDCameraSpherical")).size(),
       "CCDImageLists", ccd},
      {"CCDCameraFixed", ReadPathList(io, io.getChild(root, "CCDCameraFixed")).size(),
       "CCDImageLists", ccd},
      {"PMDCameraSpherical", ReadFlagList(io, io.getChild(root, "PMDCameraSpherical")).size(),
       "IntImageLists", pmd},
      {"PMDCameraFixed", ReadPathList(io, io.getChild(root, "PMDCameraFixed")).size(),
       "IntImageLists", pmd},
  };
  // The first contradicting element sets readProblem and stops the read with -4; a file that
  // passes every check ends with an empty readProblem.
  readProblem.clear();
  for (const auto& p : perCamera) {
    readProblem = ElementProblem(io, root, p.element, p.entries, p.pathElement, p.cameras);
    if (!readProblem.empty()) return -4;
  }
  lists = read;

  if (const xmlNodePtr pattern = io.getChild(root, "Pattern")) {
    settings.xCorners = XMLIO::toText(io.getAttributeValueInt(pattern, "XCorners"));
    settings.yCorners = XMLIO::toText(io.getAttributeValueInt(pattern, "YCorners"));
    // The square size is normalised through LeadingNumber: "14.5 mm" is stored as "14.5", and a
    // text with no number as "0".
    settings.squareSize =
        NumberText(LeadingNumber(io.getAttributeValueString(pattern, "Squaresize")).value_or(0.0));
  }
  if (const xmlNodePtr options = io.getChild(root, "Options")) {
    settings.softwareRendering = io.getAttributeValueBool(options, "SWRendering");
    settings.topLeftBlack = io.getAttributeValueBool(options, "TopLeftBlack");
    settings.whiteOnly = io.getAttributeValueBool(options, "WhiteOnly");
    settings.intensityCalibration = io.getAttributeValueBool(options, "IntensityCalib");
    // An unknown model text leaves the current choice in place, so it stays an entry that
    // CheckProject accepts.
    Choose(io.getAttributeValueString(options, "DepthErrorModel"), kDepthErrorModels,
           settings.depthErrorModel);
    Choose(io.getAttributeValueString(options, "RadialDistortionModel"), kRadialDistortionModels,
           settings.radialDistortionModel);
  }
  if (const xmlNodePtr corners = io.getChild(root, "Corners")) {
    settings.cornersFile = io.getAttributeValueString(corners, "CheckerboardCornersFile");
  }
  return 0;
}

}  // namespace KOV

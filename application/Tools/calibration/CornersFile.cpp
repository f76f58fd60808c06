/*
 * Writes and reads a plain-text corners file. It holds a header with the board's corner counts and
 * the 2D camera count, then one record per image of each 2D camera, then the 3D camera count and
 * the records of those cameras. WriteCornersFile calls WriteKind once per camera kind.
 * ReadCornersFile checks the header against the calibration state and calls ReadKind in the same
 * way, so both sides must walk cameras and images in the same order. Both streams use the classic
 * locale, so decimal points do not depend on the user's settings.
 */
#include "Tools/calibration/CornersFile.h"

#include <fstream>
#include <locale>
#include <sstream>

#include "Base/Common/Diagnostics.h"

namespace KOV {

namespace {

// Each record is '#' plus the image name, a line with width and height, one 'x y' line per corner,
// and a blank line; a further blank line closes each camera. A name missing from the names table
// is written empty, but sizes must have an entry for every list.
void WriteKind(std::ostream& out, const std::vector<std::vector<std::string>>& names,
               const std::vector<std::vector<ImageSize>>& sizes,
               const std::vector<std::vector<CornerList>>& lists) {
  for (std::size_t c = 0; c < lists.size(); ++c) {
    for (std::size_t k = 0; k < lists[c].size(); ++k) {
      out << '#' << (c < names.size() && k < names[c].size() ? names[c][k] : std::string()) << '\n';
      const ImageSize size = sizes[c][k];
      out << size.first << ' ' << size.second << '\n';
      for (const TARV::HomgPoint2D& p : lists[c][k]) out << p[0] << ' ' << p[1] << '\n';
      out << '\n';
    }
    out << '\n';
  }
}

// Reads the records of one kind into `images`; false when the stream failed.
bool ReadKind(std::istream& in, const std::vector<std::vector<std::string>>& names,
              const std::vector<std::vector<CornerList>>& shape, std::size_t cornerCount,
              std::vector<std::vector<CornersFileImage>>& images) {
  // Only the shape of the state's corner lists is used here, to fix how many records each camera
  // has; every record holds cornerCount corners.
  images.assign(shape.size(), {});
  for (std::size_t c = 0; c < shape.size(); ++c) {
    for (std::size_t k = 0; k < shape[c].size(); ++k) {
      CornersFileImage image;
      std::string word;
      if (!(in >> word)) return false;
      long width = 0, height = 0;
      // A record that starts with '#' carries a name: the text after '#' plus the rest of that
      // line, so names with spaces survive. For example, '#img 01.png' reads word '#img' and rest
      // ' 01.png', giving name 'img 01.png'. A leading quote and the first later quote are
      // dropped.
      if (word[0] == '#') {
        std::string name = word.substr(1);
        if (!name.empty() && name[0] == '"') name.erase(0, 1);
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest.back() == '\r') rest.pop_back();
        name += rest;
        const std::size_t quote = name.find('"');
        if (quote != std::string::npos && quote != 0) name.erase(quote, 1);
        const std::string& expected = c < names.size() && k < names[c].size() ? names[c][k] : "";
        // A differing name only warns; the record is still taken.
        if (name != expected) {
          KOV_WARN("Filenames from corners do not match!:\n" << expected << " vs. " << name);
        }
        image.name = name;
        if (!(in >> width)) return false;
      } else {
        // Without '#', the word is already the width, parsed in the classic locale like the rest
        // of the stream.
        std::istringstream number(word);
        number.imbue(std::locale::classic());
        if (!(number >> width)) return false;
      }
      // Negative sizes count as a read failure rather than being cast to huge unsigned values.
      if (!(in >> height) || width < 0 || height < 0) return false;
      image.size = ImageSize(static_cast<unsigned>(width), static_cast<unsigned>(height));
      image.corners.resize(cornerCount);
      for (TARV::HomgPoint2D& p : image.corners) {
        double x = 0, y = 0;
        if (!(in >> x >> y)) return false;
        p = TARV::HomgPoint2D(x, y, 1.0);
      }
      images[c].push_back(std::move(image));
    }
  }
  return true;
}

}  // namespace

// Returns 0 on success and -1 when any write or the close failed; the file is truncated first, so
// a failed write can leave a partial file.
int WriteCornersFile(const std::string& path, const CalibrationState& state) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.imbue(std::locale::classic());
  out << static_cast<unsigned>(state.cornersX) << ' ' << static_cast<unsigned>(state.cornersY)
      << '\n';
  out << state.numCCDCameras << "\n\n";
  WriteKind(out, state.ccdImageFiles, state.ccdImageSizes, state.ccdCornerLists);
  out << '\n' << state.numPMDCameras << '\n';
  WriteKind(out, state.pmdDepthFiles, state.pmdImageSizes, state.pmdCornerLists);
  out.close();
  return out.fail() ? -1 : 0;
}

// Returns 0 and fills content, -1 when the file cannot be opened, -2 when a count disagrees with
// the state (message says which), and -3 when the text cannot be parsed. Records are parsed into a
// local first, so content is replaced only on full success.
int ReadCornersFile(const std::string& path, const CalibrationState& state,
                    CornersFileContent& content, std::string& message) {
  message.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message = "Could not load corners file:" + path;
    return -1;
  }
  in.imbue(std::locale::classic());
  long across = 0, down = 0, ccdCount = 0;
  if (!(in >> across >> down >> ccdCount)) return -3;
  std::ostringstream problems;
  if (across != state.cornersX) {
    problems << "Number of corners in x do not match:" << across << " vs. " << state.cornersX
             << '\n';
  }
  if (down != state.cornersY) {
    problems << "Number of corners in y do not match:" << down << " vs. " << state.cornersY << '\n';
  }
  if (ccdCount != state.numCCDCameras) {
    problems << "Number of 2D cameras do not match:" << ccdCount << " vs. " << state.numCCDCameras
             << '\n';
  }
  message = problems.str();
  // All three header mismatches are gathered into one message before returning.
  if (!message.empty()) return -2;

  // Every record must hold cornersX × cornersY corners; for example, a 9 × 6 board gives 54 'x y'
  // lines.
  const std::size_t corners = static_cast<std::size_t>(state.cornersX * state.cornersY);
  CornersFileContent read;
  if (!ReadKind(in, state.ccdImageFiles, state.ccdCornerLists, corners, read.ccd)) return -3;
  long pmdCount = 0;
  if (!(in >> pmdCount)) return -3;
  if (pmdCount != state.numPMDCameras) {
    std::ostringstream text;
    text << "Number of 3D cameras do not match:" << pmdCount << " vs. " << state.numPMDCameras;
    message = text.str();
    return -2;
  }
  if (!ReadKind(in, state.pmdDepthFiles, state.pmdCornerLists, corners, read.pmd)) return -3;
  content = std::move(read);
  return 0;
}

}  // namespace KOV

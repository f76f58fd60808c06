#include "Tools/calibration/project/CornersFile.h"

#include <fstream>
#include <locale>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Base/Image/ImageFileGeometry.h"

namespace KOV {

namespace {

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
  images.assign(shape.size(), {});
  for (std::size_t c = 0; c < shape.size(); ++c) {
    for (std::size_t k = 0; k < shape[c].size(); ++k) {
      CornersFileImage image;
      std::string word;
      if (!(in >> word)) return false;
      long width = 0, height = 0;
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
        if (name != expected) {
          KOV_WARN("Filenames from corners do not match!:\n" << expected << " vs. " << name);
        }
        image.name = name;
        if (!(in >> width)) return false;
      } else {
        std::istringstream number(word);
        number.imbue(std::locale::classic());
        if (!(number >> width)) return false;
      }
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

// Why the corners of one record cannot be those of a board in its image; empty when they can.
// Records of images without corners (every corner a marker) carry no size to check.
std::string RecordProblem(const CornersFileImage& image) {
  if (image.corners.empty()) return std::string();
  const double first = image.corners[0][0];
  if (first == -1.0 || first == -2.0) return std::string();
  const unsigned width = image.size.first;
  const unsigned height = image.size.second;
  std::uint64_t bytes = 0;
  if (width == 0 || height == 0 ||
      !TARV::ImageFileGeometry::PixelBytes(width, height, 4, 1, bytes)) {
    std::ostringstream text;
    text << "the image size " << width << " " << height << " is no image size";
    return text.str();
  }
  bool allSame = true;
  for (std::size_t i = 0; i < image.corners.size(); ++i) {
    const double x = image.corners[i][0];
    const double y = image.corners[i][1];
    if (!(x >= 0.0 && x <= width && y >= 0.0 && y <= height)) {
      std::ostringstream text;
      text << "corner " << i << " (" << x << " " << y << ") lies outside the image of " << width
           << " " << height;
      return text.str();
    }
    allSame = allSame && x == first && y == image.corners[0][1];
  }
  if (allSame) return "all corners are the same point";
  return std::string();
}

// The first record of `images` that holds no board, as a line that names the file, the camera
// and the image; empty when every record holds one.
std::string FirstRecordProblem(const std::string& path, const char* kind,
                               const std::vector<std::vector<CornersFileImage>>& images) {
  for (std::size_t c = 0; c < images.size(); ++c) {
    for (std::size_t k = 0; k < images[c].size(); ++k) {
      const std::string problem = RecordProblem(images[c][k]);
      if (problem.empty()) continue;
      std::ostringstream text;
      text << "The corners file " << path << " holds no board for " << kind << " camera " << c
           << ", image " << k;
      if (!images[c][k].name.empty()) text << " (" << images[c][k].name << ")";
      text << ": " << problem << ".";
      return text.str();
    }
  }
  return std::string();
}

}  // namespace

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

int ReadCornersFile(const std::string& path, const CalibrationState& state,
                    CornersFileContent& content, std::string& message) {
  message.clear();
  const std::string problem = TARV::FileHandling::ReadableFileProblem(path);
  std::ifstream in(path, std::ios::binary);
  if (!problem.empty() || !in) {
    message = "Could not load corners file:" + path;
    // A missing file says enough; anything else gets its reason.
    if (!problem.empty() && problem != "it does not exist")
      message += "\nThe reason: " + problem + ".";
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
  if (!message.empty()) return -2;

  const std::size_t corners =
      static_cast<std::size_t>(state.cornersX) * static_cast<std::size_t>(state.cornersY);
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
  message = FirstRecordProblem(path, "CCD", read.ccd);
  if (message.empty()) message = FirstRecordProblem(path, "PMD", read.pmd);
  if (!message.empty()) return -4;
  content = std::move(read);
  return 0;
}

std::string CornersSizeProblem(const std::string& path, const CornersFileContent& content,
                               const ImageSizeSource& sizeOf) {
  // The records that carry corners must give the size of their camera's images, or OpenCV
  // would calibrate an image that is not there.
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const auto& images = kind == CameraKind::CCD ? content.ccd : content.pmd;
    for (std::size_t c = 0; c < images.size(); ++c) {
      bool known = false;
      ImageSize real;
      for (std::size_t k = 0; k < images[c].size(); ++k) {
        const CornersFileImage& record = images[c][k];
        if (record.corners.empty() || record.corners[0][0] == -1.0 ||
            record.corners[0][0] == -2.0) {
          continue;
        }
        if (!known) {
          if (!sizeOf(kind, c, k, real)) break;
          known = true;
        }
        if (record.size != real) {
          std::ostringstream text;
          text << "The corners file " << path << " gives the size " << record.size.first << " "
               << record.size.second << " for "
               << (record.name.empty() ? "image " + std::to_string(k) : record.name)
               << ", but the images of that camera are " << real.first << " " << real.second << ".";
          return text.str();
        }
      }
    }
  }
  return std::string();
}

}  // namespace KOV

/*
 * Writes and reads the plain-text corners file of a calibration project and checks what it holds.
 * WriteCornersFile prints the pattern, the camera counts and, through WriteKind, each image's
 * name, size and corner coordinates. ReadCornersFile checks the pattern and camera counts against
 * the state and reads each kind through ReadKind into a local CornersFileContent. It then screens
 * every record with RecordProblem and hands the content to the caller only after all of this has
 * succeeded. CornersSizeProblem is a separate check that compares the sizes read with those given
 * by a caller-supplied size source.
 */
#include "Tools/calibration/project/CornersFile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <locale>
#include <sstream>
#include <type_traits>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Base/Image/ImageFileGeometry.h"

namespace KOV {

namespace {

using TARV::FileHandling;

// `sizes` is indexed without a bounds check, so it must have an entry for every list, while
// `names` may be shorter and then yields an empty name. Each record ends with one empty line and
// each camera with another. With one camera and one image this writes the last corner line, then
// "\n\n", and WriteCornersFile adds the "\n" before the PMD count.
void WriteKind(std::ostream& out, const std::vector<std::vector<std::string>>& names,
               const std::vector<std::vector<ImageSize>>& sizes,
               const std::vector<std::vector<CornerList>>& lists) {
  for (std::size_t c = 0; c < lists.size(); ++c) {
    for (std::size_t k = 0; k < lists[c].size(); ++k) {
      out << '#' << (c < names.size() && k < names[c].size() ? names[c][k] : std::string()) << '\n';
      const ImageSize size = sizes[c][k];
      out << size.first << ' ' << size.second << '\n';
      // Only x and y are written; ReadKind restores the third coordinate as 1.0. The stream's
      // default precision of six significant digits turns 634.5678 into 634.568.
      for (const TARV::HomgPoint2D& p : lists[c][k]) out << p[0] << ' ' << p[1] << '\n';
      out << '\n';
    }
    out << '\n';
  }
}

// The next word of a corners file as a finite number of `T`; false at the end of the file
// (`word` empty) or when the word is none ("nan", "inf", "1.5" for a size).
template <typename T>
bool ReadNumber(std::istream& in, T& value, std::string& word) {
  word.clear();
  if (!(in >> word)) return false;
  const char* end = word.data() + word.size();
  // from_chars ignores the locale, and for an unsigned T it takes no sign, so "-5" as a size
  // fails. It also reports an out-of-range value as an error instead of wrapping it.
  const auto r = std::from_chars(word.data(), end, value);
  // The whole word must be consumed, so "640.5" read into an integer stops at '.' and is refused.
  if (r.ec != std::errc() || r.ptr != end) return false;
  // from_chars for floating point accepts "nan" and "inf", so finiteness is checked on its own.
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
  return true;
}

// Where the reading of a corners file stopped: at its end, or at a word that is no number.
std::string Stopped(const std::string& word, const std::string& where) {
  if (word.empty()) return "it ends within " + where;
  return where + " holds \"" + word + "\" where a finite number belongs";
}

// Reads the records of one kind into `images`; empty, or why the file cannot be read whole.
std::string ReadKind(std::istream& in, const char* kind,
                     const std::vector<std::vector<std::string>>& names,
                     const std::vector<std::vector<CornerList>>& shape, std::size_t cornerCount,
                     std::vector<std::vector<CornersFileImage>>& images) {
  // The number of cameras and of images per camera comes from `shape`, not from the file.
  images.assign(shape.size(), {});
  for (std::size_t c = 0; c < shape.size(); ++c) {
    for (std::size_t k = 0; k < shape[c].size(); ++k) {
      const std::string& expected = c < names.size() && k < names[c].size() ? names[c][k] : "";
      const std::string where = std::string(kind) + " camera " + std::to_string(c) + ", image " +
                                std::to_string(k) + " (" + FileHandling::Quoted(expected) + ")";
      CornersFileImage image;
      std::string word;
      if (!(in >> word)) return Stopped("", where);
      std::uint32_t width = 0, height = 0;
      // `word[0]` exists here because a successful `>>` never yields an empty word.
      if (word[0] == '#') {
        // For the line `#"my img.png"`, `>>` gives `#"my` and getline gives ` img.png"`. The
        // leading quote is dropped, the rest is appended, and the quote found at position 10 is
        // erased, which leaves `my img.png`.
        std::string name = word.substr(1);
        if (!name.empty() && name[0] == '"') name.erase(0, 1);
        std::string rest;
        std::getline(in, rest);
        // Makes files with CRLF line ends read the same as files with LF line ends.
        if (!rest.empty() && rest.back() == '\r') rest.pop_back();
        name += rest;
        const std::size_t quote = name.find('"');
        // Only the first quote is erased, and only when it is not the first character.
        if (quote != std::string::npos && quote != 0) name.erase(quote, 1);
        // A differing name is only warned about; the record is kept under the name from the file.
        if (name != expected) {
          KOV_WARN("Filenames from corners do not match!:\n"
                   << FileHandling::Quoted(expected) << " vs. " << FileHandling::Quoted(name));
        }
        image.name = name;
        if (!ReadNumber(in, width, word)) return Stopped(word, where);
      } else {
        // Without a name line, the word already read is the width, so it is parsed from a string
        // stream and the name stays empty.
        std::istringstream first(word);
        if (!ReadNumber(first, width, word)) return Stopped(word, where);
      }
      if (!ReadNumber(in, height, word)) return Stopped(word, where);
      image.size = ImageSize(width, height);
      // Each record must hold exactly cornersX × cornersY "x y" pairs.
      image.corners.resize(cornerCount);
      for (TARV::HomgPoint2D& p : image.corners) {
        double x = 0, y = 0;
        if (!ReadNumber(in, x, word) || !ReadNumber(in, y, word)) return Stopped(word, where);
        p = TARV::HomgPoint2D(x, y, 1.0);
      }
      images[c].push_back(std::move(image));
    }
  }
  return std::string();
}

// Why the corners of one record cannot be those of a board in its image; empty when they can.
// Records of images without corners (every corner a marker) carry no size to check.
std::string RecordProblem(const CornersFileImage& image) {
  if (image.corners.empty()) return std::string();
  const double first = image.corners[0][0];
  // A first x of -1 or -2 marks an image without corners, so its size and points go unchecked.
  // Only corner 0 is looked at.
  if (first == -1.0 || first == -2.0) return std::string();
  const unsigned width = image.size.first;
  const unsigned height = image.size.second;
  std::uint64_t bytes = 0;
  // The sizes are refused when zero or when ImageFileGeometry::PixelBytes refuses them, as it does
  // for 4000000000 × 4000000000 in the tests.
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
    // Points on the border, such as x == width, count as inside. The negated form also refuses
    // anything that fails every comparison.
    if (!(x >= 0.0 && x <= width && y >= 0.0 && y <= height)) {
      std::ostringstream text;
      text << "corner " << i << " (" << x << " " << y << ") lies outside the image of " << width
           << " " << height;
      return text.str();
    }
    // Stays true only while each corner equals corner 0. The corners 7 7 7 7 7 7 7 7 end with it
    // true.
    allSame = allSame && x == first && y == image.corners[0][1];
  }
  if (allSame) return "all corners are the same point";
  return std::string();
}

// The first record of `images` that holds no board, as a line that names the file, the camera
// and the image; empty when every record holds one.
std::string FirstRecordProblem(const std::string& path, const char* kind,
                               const std::vector<std::vector<CornersFileImage>>& images) {
  // Cameras are scanned in order, then images, and only the first problem is reported.
  for (std::size_t c = 0; c < images.size(); ++c) {
    for (std::size_t k = 0; k < images[c].size(); ++k) {
      const std::string problem = RecordProblem(images[c][k]);
      if (problem.empty()) continue;
      std::ostringstream text;
      text << "The corners file " << path << " holds no board for " << kind << " camera " << c
           << ", image " << k;
      if (!images[c][k].name.empty())
        text << " (" << FileHandling::Quoted(images[c][k].name) << ")";
      text << ": " << problem << ".";
      return text.str();
    }
  }
  return std::string();
}

}  // namespace

int WriteCornersFile(const std::string& path, const CalibrationState& state) {
  // Binary mode keeps "\n" unchanged, and trunc replaces any earlier file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The classic locale writes '.' decimals with no digit grouping, which matches the locale-free
  // from_chars used for reading.
  out.imbue(std::locale::classic());
  out << static_cast<unsigned>(state.cornersX) << ' ' << static_cast<unsigned>(state.cornersY)
      << '\n';
  out << state.numCCDCameras << "\n\n";
  WriteKind(out, state.ccdImageFiles, state.ccdImageSizes, state.ccdCornerLists);
  out << '\n' << state.numPMDCameras << '\n';
  WriteKind(out, state.pmdDepthFiles, state.pmdImageSizes, state.pmdCornerLists);
  // If the file never opened, the writes set failbit, so a missing folder also yields -1.
  out.close();
  return out.fail() ? -1 : 0;
}

int ReadCornersFile(const std::string& path, const CalibrationState& state,
                    CornersFileContent& content, std::string& message) {
  message.clear();
  // The reason from ReadableFileProblem (missing, link loop, not a regular file) takes precedence
  // over the stream's own failure.
  const std::string problem = FileHandling::ReadableFileProblem(path);
  std::ifstream in(path, std::ios::binary);
  const std::string couldNot = "Could not load corners file:" + path;
  if (!problem.empty() || !in) {
    message = couldNot + "\nThe reason: " +
              (problem.empty() ? std::string("it cannot be opened for reading") : problem) + ".";
    return -1;
  }
  // Every failure from here on has the same prefix and returns -3.
  const auto cut = [&](const std::string& reason) {
    message = couldNot + "\nThe reason: " + reason + ".";
    return -3;
  };
  long across = 0, down = 0, ccdCount = 0;
  std::string word;
  if (!ReadNumber(in, across, word)) {
    // An empty `word` means no word was found at all, which is also the case for a file of only
    // blanks and newlines.
    if (word.empty()) return cut("it holds nothing");
    return cut("its pattern \"" + word + "\" is no number");
  }
  if (!ReadNumber(in, down, word) || !ReadNumber(in, ccdCount, word)) {
    return cut(Stopped(word, "its pattern and number of CCD cameras"));
  }
  // All mismatches are gathered one per line and returned together as -2, without the "Could not
  // load" prefix.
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
  // Reading goes into a local object, so any refusal leaves the caller's `content` as it was.
  CornersFileContent read;
  std::string stopped =
      ReadKind(in, "CCD", state.ccdImageFiles, state.ccdCornerLists, corners, read.ccd);
  if (!stopped.empty()) return cut(stopped);
  long pmdCount = 0;
  if (!ReadNumber(in, pmdCount, word)) return cut(Stopped(word, "its number of ToF cameras"));
  if (pmdCount != state.numPMDCameras) {
    std::ostringstream text;
    // Unlike the earlier mismatch lines, this message has no trailing newline.
    text << "Number of 3D cameras do not match:" << pmdCount << " vs. " << state.numPMDCameras;
    message = text.str();
    return -2;
  }
  stopped = ReadKind(in, "PMD", state.pmdDepthFiles, state.pmdCornerLists, corners, read.pmd);
  if (!stopped.empty()) return cut(stopped);
  // CCD records are screened before PMD records, and only the first problem found is returned.
  message = FirstRecordProblem(path, "CCD", read.ccd);
  if (message.empty()) message = FirstRecordProblem(path, "PMD", read.pmd);
  if (!message.empty()) return -4;
  content = std::move(read);
  return 0;
}

std::string NotTheFirstImagesSize(CameraKind kind, std::size_t camera, std::size_t image,
                                  const std::string& name, ImageSize size, ImageSize first) {
  std::ostringstream text;
  // Any kind other than CCD is named "PMD".
  text << "The image " << FileHandling::Quoted(name) << " ("
       << (kind == CameraKind::CCD ? "CCD" : "PMD") << " camera " << camera << ", image " << image
       << ") is " << size.first << " " << size.second << ", but the first image of that camera is "
       << first.first << " " << first.second
       << ": every image of a camera must have the size of its first.";
  return text.str();
}

std::string CornersSizeProblem(const std::string& path, const CornersFileContent& content,
                               const ImageSizeSource& sizeOf) {
  // The records that carry corners must give the size of their own image, and that must be the
  // size of the camera's first image, or OpenCV would calibrate an image that is not there.
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const auto& images = kind == CameraKind::CCD ? content.ccd : content.pmd;
    for (std::size_t c = 0; c < images.size(); ++c) {
      bool haveFirst = false;
      ImageSize first;
      for (std::size_t k = 0; k < images[c].size(); ++k) {
        const CornersFileImage& record = images[c][k];
        // Skips records without corners, using the same markers as RecordProblem.
        if (record.corners.empty() || record.corners[0][0] == -1.0 ||
            record.corners[0][0] == -2.0) {
          continue;
        }
        // The reference is the size of image 0 of the camera, looked up once at the first record
        // with corners, even when image 0 has no corners itself. If that size cannot be told, the
        // whole camera is skipped.
        if (!haveFirst && !sizeOf(kind, c, 0, first)) break;
        haveFirst = true;
        ImageSize real;
        // An image whose size cannot be told is skipped and not compared.
        if (!sizeOf(kind, c, k, real)) continue;
        // The real size is checked against the first image before the record's own size. A record
        // claiming 640 480 for a 320 × 240 image is therefore refused as not matching the first
        // image, rather than for its record size.
        if (real != first) return NotTheFirstImagesSize(kind, c, k, record.name, real, first);
        if (record.size != real) {
          std::ostringstream text;
          text << "The corners file " << path << " gives the size " << record.size.first << " "
               << record.size.second << " for "
               << (record.name.empty() ? "image " + std::to_string(k)
                                       : FileHandling::Quoted(record.name))
               << ", but that image is " << real.first << " " << real.second << ".";
          return text.str();
        }
      }
    }
  }
  return std::string();
}

}  // namespace KOV

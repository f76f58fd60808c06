// Image loading for the estimator and the board textures.

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageIO.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/pmd/ImageIOPMDXML.h"

using namespace TARV;

namespace KOV {

// Stays null until SetReporter installs a receiver, so failures go to KOV_ERR until then; the
// pointer is not owned, so a receiver must stay alive until it is replaced, as the tests ensure by
// resetting it to nullptr.
std::atomic<DepthCalibrationReporter*> DepthCalibration::reporter_{nullptr};

namespace {
// The tests read tile centres 10 pixels in on a 20-pixel grid, so they depend on this value.
constexpr unsigned kTile = 20;  // texture pixels per board square

// The question fits a file that is not there; the reason follows it, with the name in quotes,
// so that blanks at its ends, which belong to the name, show.
void ReportLoadFailure(const std::string& fileName) {
  std::string text = "Could not load image: " + fileName + " did you specify the full path?";
  const std::string name = FileHandling::Quoted(fileName);
  // The exact text "it does not exist" marks a missing file, an empty text marks a readable file
  // whose contents failed to load, and any other text is shown as the reason.
  const std::string problem = FileHandling::ReadableFileProblem(fileName);
  if (problem == "it does not exist") {
    text += "\nThe file " + name + " does not exist.";
    // For "whole.jpg \t" (11 characters) the last non-blank is at 8, and 9 < 11 adds the note; an
    // empty or all-blank name gives npos and no note.
    const std::size_t last = fileName.find_last_not_of(" \t");
    if (last != std::string::npos && last + 1 < fileName.size()) {
      text += " The blanks or tabs at the end of its name belong to the name.";
    }
  } else if (problem.empty()) {
    text += "\nThe file " + name +
            " holds no image that can be read: it is corrupt, cut short, of an unknown format "
            "or too large.";
  } else {
    text += "\nThe file " + name + " cannot be read: " + problem + ".";
  }
  DepthCalibration::ReportToUser(text);
}

/// Distance or amplitude of a time-of-flight frame: 0, or -1 when the frame cannot be read.
int LoadFrame(const std::string& fileName, Image<float>& distance, Image<float>& amplitude) {
  Image<unsigned char> grey;
  ImageIOPMDXML reader;
  return reader.LoadPMDImageXML(fileName, grey, distance, amplitude) < 0 ? -1 : 0;
}
}  // namespace

void DepthCalibration::SetReporter(DepthCalibrationReporter* reporter) {
  reporter_ = reporter;
}

void DepthCalibration::ReportToUser(const std::string& text) {
  // Loads the atomic once, so a concurrent SetReporter cannot swap in nullptr between the test and
  // the call.
  if (DepthCalibrationReporter* reporter = reporter_)
    reporter->ShowError(text);
  else
    KOV_ERR(text);
}

int DepthCalibration::LoadFloatImage(std::string fileName, Image<float>& image, bool depth) {
  // The match is case-sensitive, so "x.PMD" goes to the general loader, and depth matters only for
  // frames. Every failure reports, returns -1 and leaves image unchanged.
  if (FileHandling::GetExtension(fileName) == ".pmd") {
    Image<float> distance, amplitude;
    if (LoadFrame(fileName, distance, amplitude) < 0) {
      ReportLoadFailure(fileName);
      return -1;
    }
    image = depth ? distance : amplitude;
    return 0;
  }
  ImageBase loaded;
  if (ImageIO::Load(fileName, loaded) < 0) {
    ReportLoadFailure(fileName);
    return -1;
  }
  // Other storage types are converted to float without rescaling, so a 16-bit file keeps its
  // values 1000 and 3000.
  if (loaded.GetStorageType() == ImageBase::ST_float) {
    image = loaded;
    return 0;
  }
  Image<float> converted;
  if (ImageConvert::ConvertST(loaded, converted, ImageBase::ST_float) < 0) {
    ReportLoadFailure(fileName);
    return -1;
  }
  image = converted;
  return 0;
}

int DepthCalibration::LoadImage(std::string fileName, Image<unsigned char>& image) {
  Image<float> stretched;
  if (FileHandling::GetExtension(fileName) == ".pmd") {
    Image<float> distance;
    if (LoadFrame(fileName, distance, stretched) < 0) {
      ReportLoadFailure(fileName);
      return -1;
    }
  } else {
    ImageBase loaded;
    if (ImageIO::Load(fileName, loaded) < 0) {
      ReportLoadFailure(fileName);
      return -1;
    }
    // Byte files are returned untouched and unstretched; frames give their amplitude, and every
    // other type goes through float.
    if (loaded.GetStorageType() == ImageBase::ST_unsignedchar) {
      image = loaded;
      return 0;
    }
    if (ImageConvert::ConvertST(loaded, stretched, ImageBase::ST_float) < 0) {
      ReportLoadFailure(fileName);
      return -1;
    }
  }
  // Maps the minimum to 0 and the maximum to 255: floats 100 to 800 give 0 and 255.
  stretched.ScaleShiftBetween(0.0, 255.0);
  Image<unsigned char> converted;
  if (ImageConvert::ConvertST(stretched, converted, ImageBase::ST_unsignedchar) < 0) {
    ReportLoadFailure(fileName);
    return -1;
  }
  image = converted;
  return 0;
}

void DepthCalibration::GenerateLowResCheckerboard_(Image<unsigned char>& board) {
  // Tiles 0 and 1 are black and white; 2 to 5 the further grey levels of the intensity stage,
  // which cycle over the black squares as 0, 51, 102, 153, 204.
  static const unsigned char values[] = {0, 255, 51, 102, 153, 204};
  static const int blackCycle[] = {0, 2, 3, 4, 5};
  Image<unsigned char> tiles[6];
  for (int t = 0; t < 6; ++t) {
    tiles[t].Init(kTile, kTile, 1);
    tiles[t].FillROIWithValue(values[t]);
  }
  board.Release();
  board.Init((cornersX + 1) * kTile, (cornersY + 1) * kTile, 1);
  int blackCount = 0;
  for (int r = 0; r <= cornersY; ++r)
    for (int c = 0; c <= cornersX; ++c) {
      board.SetROICorners(c * kTile, r * kTile, (c + 1) * kTile, (r + 1) * kTile);
      // XOR of topLeftBlack, odd row and odd column, so the colours alternate along both rows and
      // columns.
      const bool black = topLeftBlack ^ (r % 2 == 1) ^ (c % 2 == 1);
      int tile = 1;
      if (black) {
        // Black squares are counted in row-major order; with 6 by 2 squares and a black top left
        // they get 0, 51, 102, 153, 204, then 0 again.
        tile = intensityCalibrationOn ? blackCycle[blackCount % 5] : 0;
        ++blackCount;
      }
      board.Paste2ROI(tiles[tile]);
    }
  const double s = squareSize;
  // The texture reaches one square past the outer corners, so the first corner sits at the origin:
  // 3 by 2 corners with s = 30 span x from -30 to 90 and y from -30 to 60.
  checkerboardObject.AddImage(Vector3(-s, -s, 0), Vector3(cornersX * s, -s, 0),
                              Vector3(-s, cornersY * s, 0), Vector3(cornersX * s, cornersY * s, 0),
                              board.GetWidth(), board.GetHeight(), board.GetImageData(), 1,
                              "checkerboard", true);
}

void DepthCalibration::GenerateValidAreaTexture_(Image<unsigned char>& texture) {
  texture.Release();
  texture.Init(cornersX * kTile, cornersY * kTile, 1);
  texture.FillROIWithValue(255);
  // The texture reaches half a square past the outer corners: 5 by 1 corners with s = 30 give a
  // 100 by 20 white texture over x from -15 to 135 and y from -15 to 15.
  const double s = squareSize, right = (cornersX - 0.5) * s, bottom = (cornersY - 0.5) * s;
  validAreaObject.AddImage(Vector3(-s / 2, -s / 2, 0), Vector3(right, -s / 2, 0),
                           Vector3(-s / 2, bottom, 0), Vector3(right, bottom, 0),
                           texture.GetWidth(), texture.GetHeight(), texture.GetImageData(), 1,
                           "valid", true);
}

}  // namespace KOV

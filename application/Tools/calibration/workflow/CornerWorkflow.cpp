/*
 * Moves the shown image through a calibration state's CCD and PMD images and records each image's
 * corners. Next, Previous and Select change the current camera and image indices and showingPMD,
 * and return which kind of image to show. The other methods act on the image that state.Current()
 * names. StoreCorners, Invalidate and LoadCornersFile each write three per-image tables together:
 * corner list, processed flag and valid flag. SizeProblem and RefinedCorners load image files to
 * compare sizes or refine corners.
 */
#include "Tools/calibration/workflow/CornerWorkflow.h"

#include <algorithm>
#include <iostream>

#include "Gui/CheckerboardDetection.h"
#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/project/CornersFile.h"
#include "Tools/calibration/refinement/CornerRefinement.h"

namespace KOV {

using TARV::Image;

CornerWorkflow::Shown CornerWorkflow::Next() {
  CalibrationState& s = state_;
  // The CCD branch runs while no PMD image is shown.
  if (!s.showingPMD && s.numCCDCameras > 0) {
    // Next steps within the camera, then to the next camera's first image, then to the first PMD
    // image.
    if (s.currentCCDImage + 1 < s.ccdImageFiles[s.currentCCDCamera].size()) {
      ++s.currentCCDImage;
      return Shown::kCCD;
    }
    if (s.currentCCDCamera + 1 < s.ccdImageFiles.size()) {
      ++s.currentCCDCamera;
      s.currentCCDImage = 0;
      return Shown::kCCD;
    }
    if (s.numPMDCameras > 0) {
      s.showingPMD = true;
      s.currentCCDImage = 0;
      s.currentPMDImage = 0;
      return Shown::kPMD;
    }
    // The last CCD image with no PMD camera leaves the indices as they are.
    return Shown::kLastImage;
  }
  if (s.showingPMD && s.numPMDCameras > 0) {
    if (s.currentPMDImage + 1 < s.pmdIntensityFiles[s.currentPMDCamera].size()) {
      ++s.currentPMDImage;
      return Shown::kPMD;
    }
    // The next PMD camera must exist in both the file list and the camera count.
    if (s.currentPMDCamera + 1 < s.pmdIntensityFiles.size() &&
        s.currentPMDCamera + 1 < static_cast<unsigned>(s.numPMDCameras)) {
      ++s.currentPMDCamera;
      s.currentPMDImage = 0;
      return Shown::kPMD;
    }
  }
  return Shown::kLastImage;
}

CornerWorkflow::Shown CornerWorkflow::Previous() {
  CalibrationState& s = state_;
  if (!s.showingPMD && s.numCCDCameras > 0) {
    // From a camera's first image, Previous goes to the previous camera's last image. At camera 0,
    // image 0 it stays there but still returns kCCD.
    if (s.currentCCDImage == 0) {
      if (s.currentCCDCamera > 0) {
        --s.currentCCDCamera;
        s.currentCCDImage = static_cast<unsigned>(s.ccdImageFiles[s.currentCCDCamera].size()) - 1;
      }
      return Shown::kCCD;
    }
    // An image index beyond the camera's files is logged and leaves the state unchanged.
    if (s.currentCCDImage < s.ccdImageFiles[s.currentCCDCamera].size()) {
      --s.currentCCDImage;
      return Shown::kCCD;
    }
    std::cout << "Unexpected current2DImageNumber:" << s.currentCCDImage << std::endl;
    return Shown::kNothing;
  }
  if (s.showingPMD && s.numPMDCameras > 0) {
    if (s.currentPMDImage > 0) {
      --s.currentPMDImage;
      return Shown::kPMD;
    }
    if (s.currentPMDCamera > 0) {
      --s.currentPMDCamera;
      s.currentPMDImage = static_cast<unsigned>(s.pmdIntensityFiles[s.currentPMDCamera].size()) - 1;
      return Shown::kPMD;
    }
    // Before the first PMD image comes the last image of the last CCD camera.
    if (s.numCCDCameras > 0) {
      s.showingPMD = false;
      s.currentCCDCamera = static_cast<unsigned>(s.ccdImageFiles.size()) - 1;
      s.currentCCDImage = static_cast<unsigned>(s.ccdImageFiles[s.currentCCDCamera].size()) - 1;
      return Shown::kCCD;
    }
    return Shown::kNothing;
  }
  std::cout << "Hm... What did you do?? You bounced out of the image range.." << std::endl;
  return Shown::kNothing;
}

CornerWorkflow::Shown CornerWorkflow::Select(unsigned position) {
  CalibrationState& s = state_;
  ImageRef ref;
  // A position with no image leaves the state unchanged.
  if (!s.ImageAtOrderPosition(position, ref)) return Shown::kNothing;
  s.showingPMD = ref.kind == CameraKind::PMD;
  if (s.showingPMD) {
    s.currentPMDCamera = ref.camera;
    s.currentPMDImage = ref.image;
    return Shown::kPMD;
  }
  s.currentCCDCamera = ref.camera;
  s.currentCCDImage = ref.image;
  return Shown::kCCD;
}

bool CornerWorkflow::StoreCorners(const CornerList& corners, bool fourOuterCornersOnly,
                                  bool found) {
  CalibrationState& s = state_;
  const std::size_t n = static_cast<std::size_t>(s.cornersX * s.cornersY);
  CornerList grid;
  // In the row-major grid these are the corners at indices 0, cornersX-1, n-1 and
  // (cornersY-1)*cornersX. For 9x6 corners that is 0, 8, 53 and 45. Interpolation runs only when
  // exactly n points came.
  if (fourOuterCornersOnly && corners.size() == n && n > 0) {
    RigApproximation::InterpolateCorners(corners[0], corners[s.cornersX - 1], corners[n - 1],
                                         corners[(s.cornersY - 1) * s.cornersX], s.cornersX,
                                         s.cornersY, grid);
  } else {
    grid = corners;
  }
  const ImageRef ref = s.Current();
  // Only found corners are put in order.
  if (found) OrderByBoardColour(ref, grid);
  const bool admitted = s.ShotAdmitsCorners(ref.kind, ref.camera, ref.image);
  CornerList& stored = s.CornerLists(ref.kind)[ref.camera][ref.image];
  // The image counts as processed whether or not its corners are valid.
  s.Processed(ref.kind)[ref.camera][ref.image] = true;
  const bool valid = found && admitted;
  // Invalid corners are stored as the same number of (-1,-1) points.
  stored = valid ? grid : CornerList(grid.size(), TARV::HomgPoint2D(-1, -1, 1));
  s.CornersValid(ref.kind)[ref.camera][ref.image] = valid;
  return valid;
}

void CornerWorkflow::OrderByBoardColour(const ImageRef& ref, CornerList& corners) const {
  const CalibrationState& s = state_;
  const std::size_t n = static_cast<std::size_t>(s.cornersX * s.cornersY);
  // The list stays as it is unless the board's ends can be told apart and the list is complete; an
  // unreadable image also leaves it alone.
  if (!TARV::CheckerboardEndsDiffer(s.cornersX, s.cornersY) || corners.size() != n) return;
  Image<unsigned char> image;
  if (DepthCalibration::LoadImage(s.ShownName(ref), image) < 0) return;
  std::vector<cv::Point2f> points;
  for (const TARV::HomgPoint2D& p : corners) {
    // The homogeneous points are divided through to pixel coordinates.
    points.emplace_back(static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2]));
  }
  if (TARV::OrderCheckerboardCorners(image, s.cornersX, s.cornersY, s.topLeftBlack != 0, points) ==
      1) {
    // Reversing the row-major list maps corner (x,y) to (cornersX-1-x, cornersY-1-y), which turns
    // the grid half around.
    std::reverse(corners.begin(), corners.end());
  }
}

bool CornerWorkflow::CurrentIsFirstCamera() const {
  const ImageRef current = state_.Current();
  // With no CCD cameras, PMD camera 0 counts as the first.
  return current.camera == 0 && (current.kind == CameraKind::CCD || state_.numCCDCameras == 0);
}

std::vector<ImageRef> CornerWorkflow::Invalidate(bool wholeShot) {
  CalibrationState& s = state_;
  const ImageRef current = s.Current();
  std::vector<ImageRef> refs;
  // A whole shot means the current image index in every CCD camera (only when a CCD image is
  // shown) and in every PMD camera that has both files and corner lists.
  if (wholeShot) {
    const bool fromCCD = current.kind == CameraKind::CCD;
    for (unsigned c = 0; fromCCD && c < s.ccdImageFiles.size(); ++c) {
      if (current.image < s.ccdImageFiles[c].size()) {
        refs.push_back({CameraKind::CCD, c, current.image});
      }
    }
    for (unsigned d = 0; d < s.pmdIntensityFiles.size() && d < s.pmdCornerLists.size(); ++d) {
      if (current.image < s.pmdCornerLists[d].size()) {
        refs.push_back({CameraKind::PMD, d, current.image});
      }
    }
  } else {
    refs.push_back(current);
  }
  for (const ImageRef& ref : refs) {
    s.Processed(ref.kind)[ref.camera][ref.image] = true;
    s.CornersValid(ref.kind)[ref.camera][ref.image] = false;
    // The record is marked processed and invalid, and its corner list is replaced by
    // MarkerList(-1.0).
    s.CornerLists(ref.kind)[ref.camera][ref.image] = s.MarkerList(-1.0);
  }
  return refs;
}

bool CornerWorkflow::RefinedCorners(CornerList& refined) const {
  CalibrationState& s = state_;
  const ImageRef current = s.Current();
  // An image outside the corner tables gives no refinement.
  if (current.camera >= s.CornerLists(current.kind).size() ||
      current.image >= s.CornerLists(current.kind)[current.camera].size()) {
    return false;
  }
  const CornerList& corners = s.CornerLists(current.kind)[current.camera][current.image];
  const std::string& name = s.ShownName(current);
  // CCD images are loaded as 8-bit images and PMD images as float images.
  if (current.kind == CameraKind::CCD) {
    Image<unsigned char> image;
    if (DepthCalibration::LoadImage(name, image) < 0) return false;
    refined = RefineCorners(image, corners, s.cornersX);
  } else {
    Image<float> image;
    if (DepthCalibration::LoadFloatImage(name, image, false) < 0) return false;
    refined = RefineCorners(image, corners, s.cornersX);
  }
  return true;
}

std::string CornerWorkflow::SizeProblem(const ImageRef& ref) {
  CalibrationState& s = state_;
  std::vector<ImageSize>& sizes = s.ImageSizes(ref.kind)[ref.camera];
  const ImageSize size = sizes[ref.image];
  // The first image, and an image whose size is still unknown (0,0), are never reported.
  if (ref.image == 0 || size == ImageSize(0, 0)) return std::string();
  ImageSize& first = sizes[0];
  const auto& files = s.ShownFiles(ref.kind)[ref.camera];
  // The first image's size is loaded only when unknown and is kept in sizes[0]. If it cannot be
  // loaded, nothing is reported.
  if (first == ImageSize(0, 0)) {
    Image<unsigned char> image;
    if (DepthCalibration::LoadImage(files[0], image) < 0) return std::string();
    first = ImageSize(image.GetWidth(), image.GetHeight());
  }
  if (size == first) return std::string();
  return NotTheFirstImagesSize(ref.kind, ref.camera, ref.image, files[ref.image], size, first);
}

bool CornerWorkflow::LoadCornersFile(const std::string& path, std::string& message,
                                     std::vector<ImageRef>& loaded) {
  CalibrationState& s = state_;
  CornersFileContent content;
  if (ReadCornersFile(path, s, content, message) != 0) return false;
  // The images with corners are loaded for their sizes, and only once the file was read whole.
  const auto imageSize = [&s](CameraKind kind, std::size_t camera, std::size_t image,
                              ImageSize& size) {
    const auto& files = s.ShownFiles(kind);
    if (camera >= files.size() || image >= files[camera].size()) return false;
    Image<unsigned char> image8;
    if (DepthCalibration::LoadImage(files[camera][image], image8) < 0) return false;
    size = ImageSize(image8.GetWidth(), image8.GetHeight());
    return true;
  };
  // Sizes are checked before any table is written, so a size problem leaves the state unchanged.
  message = CornersSizeProblem(path, content, imageSize);
  if (!message.empty()) return false;
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const auto& images = kind == CameraKind::CCD ? content.ccd : content.pmd;
    auto& sizes = s.ImageSizes(kind);
    for (unsigned c = 0; c < images.size(); ++c) {
      for (unsigned k = 0; k < images[c].size(); ++k) {
        const CornersFileImage& image = images[c][k];
        // The first coordinate of a record's corners is a code: -1 means processed but invalid, -2
        // means not processed. An empty record reads as 0.
        const double first = image.corners.empty() ? 0.0 : image.corners[0][0];
        // Only the sizes of records with corners were compared with their images.
        if (first != -1.0 && first != -2.0) sizes[c][k] = image.size;
        s.CornerLists(kind)[c][k] = image.corners;
        s.Processed(kind)[c][k] = first != -2.0;
        s.CornersValid(kind)[c][k] = first != -1.0 && first != -2.0;
        // All records are written, but only those within the shown files are reported in loaded.
        if (k < s.ShownFiles(kind)[c].size()) loaded.push_back({kind, c, k});
      }
    }
  }
  return true;
}

}  // namespace KOV

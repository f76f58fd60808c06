/*
 * Implements the calibration model: ShapeImageState sizes every per-image and rig container from
 * the image lists and resets them, and the queries then walk those containers. cornersX and
 * cornersY must be set before shaping, because the unprocessed corner lists take their size from
 * them. The image order runs through the CCD lists first, then the PMD intensity lists.
 * FirstImageNotDone, ImageAtOrderPosition and ImageOrderNames follow that order.
 * GenerateCheckerBoardImage and RotatedCorners depend only on the pattern fields.
 */
#include "Tools/calibration/project/CalibrationState.h"

#include <algorithm>

namespace KOV {

using TARV::RMatrix;
using TARV::Vector3;

namespace {

// Each camera up to `cameras` gets one entry per file of its list, all set to `value`. A camera
// with no list of files stays empty.
template <typename T>
void Shape(std::vector<std::vector<T>>& perImage,
           const std::vector<std::vector<std::string>>& files, std::size_t cameras,
           const T& value) {
  perImage.assign(cameras, {});
  for (std::size_t c = 0; c < cameras && c < files.size(); ++c) {
    perImage[c].assign(files[c].size(), value);
  }
}

}  // namespace

CalibrationState::CalibrationState() = default;

CornerList CalibrationState::MarkerList(double marker) const {
  // A non-positive count gives an empty list, so a negative product is never cast to a huge
  // size_t.
  if (cornersX <= 0 || cornersY <= 0) return CornerList();
  const std::size_t n = static_cast<std::size_t>(cornersX) * static_cast<std::size_t>(cornersY);
  return CornerList(n, TARV::HomgPoint2D(marker, marker, 1.0));
}

void CalibrationState::ShapeImageState() {
  // The PMD count comes from the depth lists, not the intensity lists.
  numCCDCameras = static_cast<int>(ccdImageFiles.size());
  numPMDCameras = static_cast<int>(pmdDepthFiles.size());
  currentCCDCamera = currentCCDImage = currentPMDCamera = currentPMDImage = 0;

  // For a 3 × 2 pattern this is six entries of (-2, -2, 1).
  const CornerList unprocessed = MarkerList(-2.0);
  const RMatrix identity;
  const Vector3 zero(0.0, 0.0, 0.0);
  // Each Shape call picks the CCD or the PMD member through a reference; both branches have the
  // same type.
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const bool ccd = kind == CameraKind::CCD;
    const auto& files = ccd ? ccdImageFiles : pmdDepthFiles;
    const std::size_t cameras = files.size();
    Shape(ccd ? ccdCornerLists : pmdCornerLists, files, cameras, unprocessed);
    Shape(ccd ? ccdBoardRotations : pmdBoardRotations, files, cameras, identity);
    Shape(ccd ? ccdBoardTranslations : pmdBoardTranslations, files, cameras, zero);
    Shape(ccd ? ccdImageSizes : pmdImageSizes, files, cameras, ImageSize(0, 0));
    Shape(ccd ? ccdCornersValid : pmdCornersValid, files, cameras, false);
    Shape(ccd ? ccdProcessed : pmdProcessed, files, cameras, false);
  }

  const int cameras = numCCDCameras + numPMDCameras;
  // There is one relative pose per camera after the first: three cameras get 2, and one or no
  // camera gets none.
  relativeRotations.assign(cameras > 1 ? cameras - 1 : 0, identity);
  relativeTranslations.assign(cameras > 1 ? cameras - 1 : 0, zero);
  imageIndices.assign(cameras, {});
  intensityBlockIndices.assign(cameras, {});
  depthImageIndices.assign(numPMDCameras, {});
}

void CalibrationState::GenerateCheckerBoardImage() {
  constexpr unsigned kTile = 20;
  // Releasing the texture first means a pattern too small to draw leaves an empty texture of width
  // 0.
  checkerboardTexture.Release();
  if (cornersX < 2 || cornersY < 2) return;
  // The squares lie between the inner corners: an 8 × 5 pattern gives 7 × 4 squares, 140 × 80
  // pixels.
  const unsigned squaresX = static_cast<unsigned>(cornersX - 1);
  const unsigned squaresY = static_cast<unsigned>(cornersY - 1);
  checkerboardTexture.Init(squaresX * kTile, squaresY * kTile, 3);
  unsigned char** rows = checkerboardTexture.GetImageDataArray();
  const unsigned char greys[] = {0, 51, 102, 153, 204};
  unsigned blackCount = 0;
  for (unsigned r = 0; r < squaresY; ++r) {
    for (unsigned c = 0; c < squaresX; ++c) {
      // topLeftBlack chooses which parity is black. Black squares are counted in row order, so on
      // an 8 × 5 board row 0 gets 0, 51, 102, 153 and row 1 starts again at 204.
      const bool even = (r + c) % 2 == 0;
      const bool black = topLeftBlack ? even : !even;
      unsigned char level = 245;
      if (black) level = intensityCalibration ? greys[blackCount++ % 5] : 0;
      for (unsigned y = r * kTile; y < (r + 1) * kTile; ++y) {
        // Each pixel takes 3 bytes, so a square starts at byte c × 20 × 3 of the row.
        std::fill(rows[y] + c * kTile * 3, rows[y] + (c + 1) * kTile * 3, level);
      }
    }
  }
}

bool CalibrationState::ShotAdmitsCorners(CameraKind kind, unsigned camera, unsigned image) const {
  // An index outside the flags counts as having no corners.
  const auto valid = [image](const std::vector<std::vector<bool>>& flags, unsigned c) {
    return c < flags.size() && image < flags[c].size() && flags[c][image];
  };
  // CCD camera 0 is always admitted. Any other CCD camera needs corners in CCD camera 0's image of
  // the same shot.
  if (kind == CameraKind::CCD) return camera == 0 || valid(ccdCornersValid, 0);
  if (numCCDCameras > 0 && valid(ccdCornersValid, 0)) return true;
  // Without CCD cameras, PMD camera 0 is the first camera of the rig and is always admitted.
  if (numCCDCameras == 0 && camera == 0) return true;
  return numPMDCameras >= 2 && valid(pmdCornersValid, 0);
}

std::string CalibrationState::ShotFirstImageName(const ImageRef& ref) const {
  const std::vector<std::vector<std::string>>& first =
      ref.kind == CameraKind::CCD || numCCDCameras > 0 ? ccdImageFiles : pmdIntensityFiles;
  return !first.empty() && ref.image < first[0].size() ? first[0][ref.image] : std::string();
}

bool CalibrationState::AllImagesDone() const {
  const auto anyImage = [](const std::vector<std::vector<bool>>& flags) {
    return std::any_of(flags.begin(), flags.end(),
                       [](const std::vector<bool>& camera) { return !camera.empty(); });
  };
  ImageRef notDone;
  // anyImage needs at least one camera with a non-empty list, so a project without images is never
  // done.
  return (anyImage(ccdProcessed) || anyImage(pmdProcessed)) && !FirstImageNotDone(notDone);
}

bool CalibrationState::FirstImageNotDone(ImageRef& ref) const {
  for (const CameraKind kind : {CameraKind::CCD, CameraKind::PMD}) {
    const auto& flags = kind == CameraKind::CCD ? ccdProcessed : pmdProcessed;
    for (unsigned c = 0; c < flags.size(); ++c) {
      for (unsigned i = 0; i < flags[c].size(); ++i) {
        // The first false flag wins, searching CCD before PMD, then camera by camera and image by
        // image.
        if (flags[c][i]) continue;
        ref = {kind, c, i};
        return true;
      }
    }
  }
  return false;
}

bool CalibrationState::ImageAtOrderPosition(unsigned position, ImageRef& ref) const {
  unsigned count = 0;
  for (unsigned c = 0; c < ccdImageFiles.size(); ++c) {
    // Positions count through the CCD lists, then the intensity lists. With three lists of 3
    // images, position 4 is CCD camera 1, image 1; position 6 is PMD camera 0, image 0; and
    // position 9 gives false.
    if (position < count + ccdImageFiles[c].size()) {
      ref = {CameraKind::CCD, c, position - count};
      return true;
    }
    count += static_cast<unsigned>(ccdImageFiles[c].size());
  }
  // The intensity lists are bounded by numPMDCameras, so this needs a prior ShapeImageState.
  for (unsigned d = 0; d < static_cast<unsigned>(numPMDCameras) && d < pmdIntensityFiles.size();
       ++d) {
    if (position < count + pmdIntensityFiles[d].size()) {
      ref = {CameraKind::PMD, d, position - count};
      return true;
    }
    count += static_cast<unsigned>(pmdIntensityFiles[d].size());
  }
  return false;
}

std::vector<std::string> CalibrationState::ImageOrderNames() const {
  std::vector<std::string> names;
  for (const auto* kind : {&ccdImageFiles, &pmdIntensityFiles}) {
    for (const auto& camera : *kind) names.insert(names.end(), camera.begin(), camera.end());
  }
  return names;
}

const std::string& CalibrationState::ShownName(const ImageRef& ref) const {
  // Nothing is bounds-checked here, so ref must name an existing image, for example one from
  // ImageAtOrderPosition.
  return ShownFiles(ref.kind)[ref.camera][ref.image];
}

ImageRef CalibrationState::Current() const {
  return CurrentOf(showingPMD ? CameraKind::PMD : CameraKind::CCD);
}

ImageRef CalibrationState::CurrentOf(CameraKind kind) const {
  return kind == CameraKind::PMD ? ImageRef{kind, currentPMDCamera, currentPMDImage}
                                 : ImageRef{kind, currentCCDCamera, currentCCDImage};
}

CornerList CalibrationState::RotatedCorners(const CornerList& corners) const {
  CornerList rotated(corners);
  const std::size_t n = corners.size();
  // A non-square grid reads in reverse, which is a turn of 180°. Turning twice restores the order.
  if (cornersX != cornersY) {
    for (std::size_t i = 0; i < n; ++i) rotated[i] = corners[n - 1 - i];
    return rotated;
  }
  const std::size_t m = static_cast<std::size_t>(cornersX);
  // A square pattern whose list does not hold m × m entries comes back unchanged.
  if (m * m != n) return rotated;
  for (std::size_t j = 0; j < m; ++j) {
    // New row j, column c comes from old row c, column m - 1 - j. For m = 6, new 0 is old 5 and
    // new 1 is old 11.
    for (std::size_t c = 0; c < m; ++c) rotated[j * m + c] = corners[m * (c + 1) - j - 1];
  }
  return rotated;
}

}  // namespace KOV

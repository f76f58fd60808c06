#pragma once
// The model of a calibration: the cameras of the rig, their image lists, the corners and state
// of every image, the pattern and options, the position of the image on screen and the poses
// that approximation and estimation produce. The main window holds one and drives it; nothing
// here needs the window toolkit, so the rules of the workflow are tested on their own.
//
// Kinds and numbering. CCD cameras (one image list each) and PMD (time-of-flight) cameras
// (depth, intensity and amplitude lists) are numbered from 0 within their kind; per-camera
// containers are indexed [camera], per-image ones [camera][image].
//
// Shots. Image k of every camera belongs to shot k. The rig's first camera is CCD camera 0, or
// PMD camera 0 when the project has no CCD camera; corners of another camera's image count only
// when the first camera's image of that shot has corners.
//
// Corner lists hold cornersX × cornersY entries (x, y, 1) in row order; (-2, -2, 1) in every
// entry marks an image not processed yet, (-1, -1, 1) a processed image without corners.
// An image is (processed, valid) = (false, false) not processed, (true, true) done with
// corners or (true, false) done without corners.

#include <string>
#include <utility>
#include <vector>

#include "Base/Geometry/CornerList.h"
#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Image/Image.h"
#include "Base/Math/Vector3.h"
#include "Geometry/Projection.h"
#include "Geometry/RMatrix.h"

namespace KOV {

using TARV::CornerList;
/// (width, height) of an image as loaded; (0, 0) until then.
using ImageSize = std::pair<unsigned, unsigned>;

/// The two camera kinds.
enum class CameraKind { CCD, PMD };

/// One image of the project: its kind, camera and index in that camera's list.
struct ImageRef {
  CameraKind kind = CameraKind::CCD;
  unsigned camera = 0;
  unsigned image = 0;
};

class CalibrationState {
 public:
  CalibrationState();

  // ---- images and cameras -----------------------------------------------------------------
  std::vector<std::vector<std::string>> ccdImageFiles;
  std::vector<std::vector<std::string>> pmdDepthFiles;
  std::vector<std::vector<std::string>> pmdIntensityFiles;
  std::vector<std::vector<std::string>> pmdAmplitudeFiles;
  int numCCDCameras = 0;
  int numPMDCameras = 0;
  std::vector<bool> ccdSpherical, pmdSpherical;
  std::vector<bool> ccdFixedIntrinsics, pmdFixedIntrinsics;
  std::vector<bool> pmdDepthModelFromFile;
  std::vector<TARV::Projection> ccdCameras, pmdCameras;

  // ---- per image ----------------------------------------------------------------------------
  std::vector<std::vector<CornerList>> ccdCornerLists, pmdCornerLists;
  std::vector<std::vector<bool>> ccdCornersValid, pmdCornersValid;
  std::vector<std::vector<bool>> ccdProcessed, pmdProcessed;
  std::vector<std::vector<ImageSize>> ccdImageSizes, pmdImageSizes;
  std::vector<std::vector<TARV::RMatrix>> ccdBoardRotations, pmdBoardRotations;
  std::vector<std::vector<TARV::Vector3>> ccdBoardTranslations, pmdBoardTranslations;

  // ---- position on screen -------------------------------------------------------------------
  unsigned currentCCDCamera = 0, currentCCDImage = 0;
  unsigned currentPMDCamera = 0, currentPMDImage = 0;
  bool showingPMD = false;
  double rescaleFactor = 1.0;

  // ---- pattern and options ------------------------------------------------------------------
  int cornersX = 0, cornersY = 0;
  double squareSize = 0.0;
  int topLeftBlack = 0;
  TARV::Image<unsigned char> checkerboardTexture;
  bool intensityCalibration = false;
  bool selectAllCorners = false;
  bool autoInvalidate = false;
  bool autoRunning = false;
  bool dontShowInvalidationInfo = false;
  bool dontAskInvalidate = false;
  bool imageListSelects = true;
  bool sceneInitialized = false;
  bool saveVRMLDuringCalibration = false;
  bool showReprojection = false;
  bool calibrationStarted = false;
  bool paused = false;
  bool estimatorPrepared = false;

  // ---- rig and estimation bookkeeping -----------------------------------------------------
  std::vector<TARV::RMatrix> relativeRotations;
  std::vector<TARV::Vector3> relativeTranslations;
  std::vector<std::vector<int>> imageIndices;
  std::vector<std::vector<int>> depthImageIndices;
  std::vector<std::vector<int>> intensityBlockIndices;
  std::vector<int> depthBlockIndices, depthIntensityBlockIndices;

  // ---- operations ---------------------------------------------------------------------------

  /// Sizes every per-image container from the image lists and resets each image to not
  /// processed: corner lists of cornersX × cornersY (-2, -2, 1), identity rotations, zero
  /// translations, sizes (0, 0); shapes the rig bookkeeping. Sets the camera counts and the
  /// current position to image 0 of camera 0 of both kinds.
  void ShapeImageState();

  /// Draws checkerboardTexture: 20 × 20 pixels per square between the inner corners; black
  /// squares take the grey levels 0, 51, 102, 153, 204 in turn with intensity calibration.
  void GenerateCheckerBoardImage();

  /// The list of a marker value m: cornersX × cornersY entries (m, m, 1).
  CornerList MarkerList(double marker) const;

  /// Whether corners of image `image` of camera `camera` of `kind` are admitted under the
  /// rule of rig shots.
  bool ShotAdmitsCorners(CameraKind kind, unsigned camera, unsigned image) const;

  /// The shown name of the image of the rig's first camera in the shot of `ref`, whose corners
  /// admit those of the shot; empty when that camera has no image of the shot.
  std::string ShotFirstImageName(const ImageRef& ref) const;

  /// True when every image of every camera is processed; false without any image.
  bool AllImagesDone() const;
  /// The first image that is not processed (neither corners nor an invalid mark): every CCD
  /// camera's images, then every PMD camera's. False when there is none.
  bool FirstImageNotDone(ImageRef& ref) const;

  /// The image at `position` (from 0) of the image order: every CCD camera's images, then
  /// every PMD camera's intensity images. False when there is none.
  bool ImageAtOrderPosition(unsigned position, ImageRef& ref) const;

  /// The shown names of every CCD camera's images, then of every intensity list's: the images
  /// in their order.
  std::vector<std::string> ImageOrderNames() const;

  /// The shown file name of an image (CCD image or PMD intensity image).
  const std::string& ShownName(const ImageRef& ref) const;

  /// The current image of the current kind.
  ImageRef Current() const;
  /// The current image of `kind`.
  ImageRef CurrentOf(CameraKind kind) const;

  /// The per-image containers of one kind.
  std::vector<std::vector<CornerList>>& CornerLists(CameraKind kind) {
    return kind == CameraKind::CCD ? ccdCornerLists : pmdCornerLists;
  }
  std::vector<std::vector<bool>>& CornersValid(CameraKind kind) {
    return kind == CameraKind::CCD ? ccdCornersValid : pmdCornersValid;
  }
  std::vector<std::vector<bool>>& Processed(CameraKind kind) {
    return kind == CameraKind::CCD ? ccdProcessed : pmdProcessed;
  }
  std::vector<std::vector<ImageSize>>& ImageSizes(CameraKind kind) {
    return kind == CameraKind::CCD ? ccdImageSizes : pmdImageSizes;
  }
  const std::vector<std::vector<std::string>>& ShownFiles(CameraKind kind) const {
    return kind == CameraKind::CCD ? ccdImageFiles : pmdIntensityFiles;
  }

  /// The corner order of a list turned by 90° (square pattern) or 180° (otherwise).
  CornerList RotatedCorners(const CornerList& corners) const;
};

}  // namespace KOV

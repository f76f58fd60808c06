#pragma once
// The ".corners" file: the result of corner selection of a whole project, so that it can be
// continued or calibrated again later. Plain text, one value group per line:
//
//   9 6                 corners across and down
//   2                   CCD camera count
//                       (empty)
//   #left/img0.png      per image of every CCD camera: "#" and the image's file name,
//   640 480             its size,
//   100.5 200.25        one "x y" line per corner, row by row (-2 -2: not processed,
//   ...                 -1 -1: processed without corners)
//                       (empty: end of the image); an empty line after each camera
//                       (empty: end of the CCD block)
//   1                   PMD camera count, then the PMD images alike (their depth file names)
//
// Reading goes word by word, so blank lines and extra blanks do not matter, and the name lines
// are optional. A file is read into temporaries and taken over only when it was read whole.

#include <functional>
#include <string>
#include <vector>

#include "Tools/calibration/project/CalibrationState.h"

namespace KOV {

/// One image record of a corners file.
struct CornersFileImage {
  std::string name;  ///< empty when the record had no name line
  ImageSize size;
  CornerList corners;
};

/// The images of a corners file, per kind and camera, shaped like the project's lists.
struct CornersFileContent {
  std::vector<std::vector<CornersFileImage>> ccd, pmd;
};

/// Writes the corners of every image of `state`; 0, or -1 when the file could not be written.
int WriteCornersFile(const std::string& path, const CalibrationState& state);

/// Reads a corners file for the project of `state`. 0 with `content` filled; -1 when it cannot
/// be opened, -2 when its pattern or camera counts differ from the project's (`message` holds
/// the lines to show in both cases), -3 when it ends early or holds a word that is no finite
/// number where a number belongs (`message` names the file and where it stopped), -4 when a record
/// with corners holds no board in its image (a size of no image, a corner outside it, all corners
/// one point; `message` names the file, camera, image and reason). Names that differ from the
/// project's are warned about.
int ReadCornersFile(const std::string& path, const CalibrationState& state,
                    CornersFileContent& content, std::string& message);

/// The size of image `image` of camera `camera` of a kind; false when it cannot be told.
using ImageSizeSource =
    std::function<bool(CameraKind kind, std::size_t camera, std::size_t image, ImageSize& size)>;

/// The refusal of image `image` of a camera, named `name`, whose size is not `first`, that of
/// the camera's first image.
std::string NotTheFirstImagesSize(CameraKind kind, std::size_t camera, std::size_t image,
                                  const std::string& name, ImageSize size, ImageSize first);

/// Why the image sizes of a read corners file are not those of the project's images: every
/// record with corners must give the size of its own image, as `sizeOf` tells it, and that
/// must be the size of the camera's first image. Empty when they are; an image whose size
/// cannot be told is not compared (nor its camera, when that is its first image).
std::string CornersSizeProblem(const std::string& path, const CornersFileContent& content,
                               const ImageSizeSource& sizeOf);

}  // namespace KOV

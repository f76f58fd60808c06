#pragma once
// The corner workflow on the calibration state: stepping through the images in their order,
// storing the corners found or clicked in the current image, invalidating images and shots,
// refining corners and loading a corners file. The window shows the images, the canvas and
// the boxes; what it must show next or mark in the image list is returned to it.

#include <string>
#include <vector>

#include "Tools/calibration/project/CalibrationState.h"

namespace KOV {

class CornerWorkflow {
 public:
  /// What the window shows after a step.
  enum class Shown { kCCD, kPMD, kLastImage, kNothing };

  explicit CornerWorkflow(CalibrationState& state) : state_(state) {}

  /// Steps to the next image: the CCD cameras' images camera by camera, then the ToF cameras';
  /// kLastImage past the last.
  Shown Next();
  /// Steps to the previous image; the first image of a camera steps to the last of the camera
  /// before, the first CCD image stays.
  Shown Previous();
  /// Makes the image at `position` of the image order the current one; kNothing when there is
  /// none.
  Shown Select(unsigned position);

  /// Stores corners of the current image, in image pixels: the whole grid interpolated from the
  /// four outer corners when `fourOuterCornersOnly`, turned to start at the board's corner of
  /// the project's colour when `found`. The image is processed; its corners are valid when
  /// found and admitted under the rule of rig shots. Whether they are valid.
  bool StoreCorners(const CornerList& corners, bool fourOuterCornersOnly, bool found);
  /// Turns the corners of an image so that they start at the board's corner whose corner square
  /// has the project's colour ("TopLeftBlack"), where the board's colours tell its ends apart:
  /// then every camera's list starts at the same physical corner, however the camera is turned.
  void OrderByBoardColour(const ImageRef& ref, CornerList& corners) const;

  /// Whether the current image is one of the rig's first camera, whose invalidation takes the
  /// whole shot.
  bool CurrentIsFirstCamera() const;
  /// Marks the current image, or every image of its shot (`wholeShot`), processed without
  /// corners; the images marked.
  std::vector<ImageRef> Invalidate(bool wholeShot);

  /// The corners of the current image refined onto the crossings of the squares of its image;
  /// false without a current image or when it cannot be loaded.
  bool RefinedCorners(CornerList& refined) const;

  /// Why image `ref`, of the size the state holds for it as loaded, cannot be used: every
  /// image of a camera must have the size of the camera's first image, which is loaded for its
  /// size when that is not known yet. Empty when it can, or when a size cannot be told.
  std::string SizeProblem(const ImageRef& ref);

  /// Reads a corners file into the state whole or not at all: `loaded` the images of the
  /// project whose corners it set. False with the text of the "Error" box in `message` (none
  /// when empty) when it cannot be read whole or its image sizes are not the project's.
  bool LoadCornersFile(const std::string& path, std::string& message,
                       std::vector<ImageRef>& loaded);

 private:
  CalibrationState& state_;
};

}  // namespace KOV

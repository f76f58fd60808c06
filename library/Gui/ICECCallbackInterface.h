#pragma once
// How the checkerboard-extraction canvas hands over the corners of one image.
//
// A CornerList holds one entry per inner corner of the board, row by row: index = row *
// corners across + column, row 0 first. Entries are (x, y, 1) in pixels of the shown image;
// (0, 0, 1) marks a corner not yet selected and (-1, -1, 1) a corner not found. The four outer
// corners are 0, across - 1, across * down - 1 and (down - 1) * across.

#include <vector>

#include "Base/Geometry/CornerList.h"
#include "Base/Geometry/HomgPoint2D.h"

namespace TARV {

class ICECCallbackInterface {
 public:
  virtual ~ICECCallbackInterface();
  /// Called once per completed or failed selection with the canvas's own list, valid during
  /// the call only. `fourOuterCornersOnly`: only entries 0, across - 1, across * down - 1 and
  /// (down - 1) * across were clicked. The base reports that a receiver should override it.
  virtual void CheckerboardSelected(CornerList& corners, bool fourOuterCornersOnly, bool success);
};

}  // namespace TARV

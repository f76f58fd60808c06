#pragma once
// The checkerboard corners of one image, shared by the corner canvas, the approximations, the
// estimator and the application: one entry with w = 1 per inner corner in row order (index =
// row × corners across + column). (0, 0, 1) marks a corner not yet selected, (−1, −1, 1) a
// corner not found, and a list of (−2, −2, 1) entries an image not processed yet.

#include <vector>

#include "Base/Geometry/HomgPoint2D.h"

namespace TARV {

using CornerList = std::vector<HomgPoint2D>;

}  // namespace TARV

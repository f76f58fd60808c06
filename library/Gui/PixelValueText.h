#pragma once
// The text the image windows write into their status bars for the pixel under the mouse:
//
//   "(" x ", " y ") : (" channel values separated by "," ")"     e.g. "(  1,   5) : (10,20,30)"
//
// x and y are right-aligned in three characters; every value is printed by
// ImageBase::PrintPixelValue ("?" for storage types it does not print).

#include <string>

#include "Base/Image/ImageBase.h"

namespace TARV {

/// The value text of pixel (x, y); the caller keeps the pixel inside the image.
std::string PixelValueText(const ImageBase& image, unsigned x, unsigned y);

}  // namespace TARV

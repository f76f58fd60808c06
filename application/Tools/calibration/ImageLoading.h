#pragma once
// Loading the images that the windows show: any image file as 8-bit values, float images
// stretched to 0..255. A file that cannot be read is reported in an "Error" box.

#include <string>

#include "Base/Image/Image.h"

namespace KOV {

/// 0, or -1 after the report.
int LoadImageForDisplay(const std::string& name, TARV::Image<unsigned char>& image);

}  // namespace KOV

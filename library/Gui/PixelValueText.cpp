/*
 * Builds the status-bar text for one pixel: both coordinates padded to three characters, then each
 * channel's value as written by ImageBase::PrintPixelValue, comma-separated.
 */
#include "Gui/PixelValueText.h"

#include <iomanip>
#include <sstream>

namespace TARV {

std::string PixelValueText(const ImageBase& image, unsigned x, unsigned y) {
  std::ostringstream text;
  text << "(" << std::setw(3) << x << ", " << std::setw(3) << y << ") : (";
  for (unsigned c = 0; c < image.GetChannelCount(); ++c) {
    if (c > 0) text << ",";
    ImageBase::PrintPixelValue(image, x, y, static_cast<unsigned short>(c), text);
  }
  text << ")";
  return text.str();
}

}  // namespace TARV

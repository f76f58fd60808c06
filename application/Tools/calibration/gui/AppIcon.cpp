#include "Tools/calibration/gui/AppIcon.h"

#include <wx/bitmap.h>
#include <wx/image.h>

namespace KOV {

wxIcon AppIcon() {
  constexpr int kSize = 32;
  wxImage picture(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Each wedge rises from the bottom left of its third of the width to the top right.
      const int inWedge = x % 11;
      const bool yellow = y >= 4 && (kSize - 4 - y) <= inWedge * 24 / 10 && y < kSize - 4;
      if (yellow) {
        picture.SetRGB(x, y, 255, 255, 0);
      } else {
        picture.SetRGB(x, y, 0, 0, 128);
      }
    }
  }
  wxIcon icon;
  icon.CopyFromBitmap(wxBitmap(picture));
  return icon;
}

}  // namespace KOV

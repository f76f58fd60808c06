/*
 * Turns an image file into the 8-bit image the windows display. A .pmd frame goes through the
 * depth estimator's own loader. A float image is stretched on a float copy and then converted to
 * bytes. Any other storage type is converted directly to unsigned char.
 */
#include "Tools/calibration/ImageLoading.h"

#include "Base/Common/FileHandling.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageIO.h"
#include "Tools/calibration/DepthCalibration.h"
#include "Tools/calibration/Dialogs.h"

namespace KOV {

int LoadImageForDisplay(const std::string& name, TARV::Image<unsigned char>& image) {
  // Time-of-flight frames show their amplitudes, read as the estimator reads them.
  if (TARV::FileHandling::GetExtension(name) == ".pmd")
    return DepthCalibration::LoadImage(name, image);
  TARV::ImageBase loaded;
  // A negative loader result is the only failure caught here. The message box has no parent
  // window.
  if (TARV::ImageIO::Load(name, loaded) < 0) {
    dialogs::ShowMessage(
        nullptr, dialogs::ToWx("Could not load image: " + name + " did you specify the full path?"),
        "Error");
    return -1;
  }
  // The float copy is stretched rather than the loaded image itself. The byte conversion's result
  // code is returned as it is.
  if (loaded.GetStorageType() == TARV::ImageBase::ST_float) {
    TARV::Image<float> values(loaded);
    values.ScaleShiftBetween(0, 255);
    return TARV::ImageConvert::ConvertST(values, image, TARV::ImageBase::ST_unsignedchar);
  }
  image = TARV::Image<unsigned char>(loaded);
  return 0;
}

}  // namespace KOV

// Hand-over of unsigned char images to OpenCV's C interface, which wants blue-green-red order.
// The copy honours OpenCV's row step (rows padded to four bytes), so every width is filled
// correctly and no row runs into the next one's padding.

#include <opencv2/core/core_c.h>

#include <cstring>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertChannels.h"

namespace TARV {

int ImageConvert::TARV2ipl(const Image<unsigned char>& source, IplImage** result) {
  const ImageBase::ColorModel model = source.GetColorModel();
  const bool colour =
      model == ImageBase::CM_RGB || model == ImageBase::CM_BGR || model == ImageBase::CM_BGRA;
  const unsigned channels = colour ? 3 : source.GetChannelCount();
  if (source.IsEmpty() || channels < 1 || channels > 4 || !HoldsModelValues_(source)) {
    KOV_ERR("cannot hand an empty image or one of " << source.GetChannelCount()
                                                    << " channels to OpenCV");
    *result = nullptr;
    return -1;
  }
  const unsigned w = source.GetWidth(), h = source.GetHeight();
  IplImage* ipl = cvCreateImage(cvSize(static_cast<int>(w), static_cast<int>(h)), IPL_DEPTH_8U,
                                static_cast<int>(channels));
  *result = ipl;
  unsigned char* rows = reinterpret_cast<unsigned char*>(ipl->imageData);
  const std::size_t step = static_cast<std::size_t>(ipl->widthStep);
  const unsigned char* s = source.GetImageData();

  if (model == ImageBase::CM_Grey) {
    const std::size_t rowBytes = static_cast<std::size_t>(w) * channels;
    for (unsigned y = 0; y < h; ++y) std::memcpy(rows + y * step, s + y * rowBytes, rowBytes);
    return 0;
  }
  if (!colour) {
    KOV_ERR("Only Grey, BGR and RGB images can be converted to IplImages yet."
            << " Aborting!");
    return -1;
  }
  // Source channels in OpenCV's order B, G, R.
  const bool rgb = model == ImageBase::CM_RGB;
  const ImageConvertDetail::Channels3<const unsigned char> bgr = ImageConvertDetail::ChannelsOf(
      s, source.GetPixelCount(), source.IsInterleaved(), model == ImageBase::CM_BGRA ? 4 : 3,
      rgb ? 2 : 0, 1, rgb ? 0 : 2);
  for (unsigned y = 0; y < h; ++y) {
    unsigned char* out = rows + y * step;
    const std::size_t first = static_cast<std::size_t>(y) * w;
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t i = (first + x) * bgr.step;
      out[3 * x] = bgr.ch[0][i];
      out[3 * x + 1] = bgr.ch[1][i];
      out[3 * x + 2] = bgr.ch[2][i];
    }
  }
  return 0;
}

}  // namespace TARV

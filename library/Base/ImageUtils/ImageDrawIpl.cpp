/*
 * Each drawer wraps its OpenCV C call in a lambda for WithHeader. WithHeader skips empty images,
 * binds a WrapTarv2Ipl around the image for the duration of the call, and runs the lambda only
 * when the binding succeeded. A cv::Exception raised inside is caught by the drawer and reported
 * with KOV_ERR, so callers see neither an exception nor a return code.
 */
#include "Base/ImageUtils/ImageDrawIpl.h"

#include <opencv2/imgproc/imgproc_c.h>
#include <opencv2/core.hpp>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/WrapTarv2Ipl.h"

namespace TARV {

namespace {

CvScalar ToScalar(const unsigned char* color) {
  // Only three colour bytes are read; the fourth scalar component is always 0.
  return cvScalar(color[0], color[1], color[2], 0);
}

// Runs `draw` with the image's OpenCV header, or nothing when there is none to give. OpenCV's
// refusals come back as exceptions, which the callers report.
template <class Draw>
void WithHeader(ImageBase& image, Draw draw) {
  if (image.IsEmpty()) return;
  // The wrapper lives on this stack frame, so the IplImage header is valid only while draw runs.
  WrapTarv2Ipl wrapper(&image);
  if (wrapper.IsBound()) draw(wrapper.GetIplImage());
}

}  // namespace

void DrawLineIpl(ImageBase& image, int x1, int y1, int x2, int y2, const unsigned char* color,
                 int thickness, int lineType, int shift) {
  try {
    WithHeader(image, [&](IplImage* header) {
      cvLine(header, cvPoint(x1, y1), cvPoint(x2, y2), ToScalar(color), thickness, lineType, shift);
    });
  } catch (const cv::Exception& e) {
    KOV_ERR("OpenCV refused the line: " << e.what());
  }
}

void DrawCircleIpl(ImageBase& image, int cx, int cy, int radius, const unsigned char* color,
                   int thickness, int lineType, int shift) {
  try {
    WithHeader(image, [&](IplImage* header) {
      cvCircle(header, cvPoint(cx, cy), radius, ToScalar(color), thickness, lineType, shift);
    });
  } catch (const cv::Exception& e) {
    KOV_ERR("OpenCV refused the circle: " << e.what());
  }
}

void DrawTextIpl(ImageBase& image, const std::string& text, int x, int y,
                 const unsigned char* color, int fontFace, double hscale, double vscale,
                 double shear, int thickness, int lineType) {
  try {
    WithHeader(image, [&](IplImage* header) {
      CvFont font;
      // A refusal by cvInitFont, such as an unknown face or a zero scale, reaches the same catch
      // as one by cvPutText.
      cvInitFont(&font, fontFace, hscale, vscale, shear, thickness, lineType);
      cvPutText(header, text.c_str(), cvPoint(x, y), &font, ToScalar(color));
    });
  } catch (const cv::Exception& e) {
    KOV_ERR("OpenCV refused the text: " << e.what());
  }
}

}  // namespace TARV

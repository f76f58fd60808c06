// Corner refinement: every corner of the current image moves to the best KLT corner in a
// window around it and then onto the crossing of the squares by the gradient-based saddle
// point refinement of OpenCV. The KLT cornerness is flat across an X-shaped board corner over
// about the width of its tensor window, so the detector alone leaves corners up to a pixel
// off; the saddle point is where every gradient in the window is orthogonal to the line to it.

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "Base/Image/ImageConvert.h"
#include "FeatureDetector/CornerDetectorKLT.h"
#include "Tools/calibration/DepthCalibrationFrame.h"
#include "Tools/calibration/Dialogs.h"

namespace KOV {

using TARV::Image;

namespace {

// The window of a corner at (x, y) with half width h, clamped to the image.
struct Window {
  unsigned x0, y0, x1, y1;
};

Window CornerWindow(double x, double y, double h, unsigned width, unsigned height) {
  const double x0 = std::floor(x - h + 0.5), y0 = std::floor(y - h + 0.5);
  const double x1 = std::floor(x + h + 0.5), y1 = std::floor(y + h + 0.5);
  return {x0 > 0 ? static_cast<unsigned>(x0) : 0u, y0 > 0 ? static_cast<unsigned>(y0) : 0u,
          x1 < width ? static_cast<unsigned>(x1) : width - 1,
          y1 < height ? static_cast<unsigned>(y1) : height - 1};
}

template <typename T>
void DetectAll(Image<T>& image, TARV::CornerDetectorKLT<T, float>& detector, double h,
               CornerList& corners) {
  for (TARV::HomgPoint2D& corner : corners) {
    if (corner[0] < 0 || corner[1] < 0) continue;  // markers of images without corners
    const Window w = CornerWindow(corner[0], corner[1], h, image.GetWidth(), image.GetHeight());
    image.SetROICorners(w.x0, w.y0, w.x1, w.y1);
    std::vector<TARV::HomgPoint2D> found;
    std::vector<float> qualities;
    if (detector.DetectInImage(image, found, qualities, nullptr) >= 0 && !found.empty()) {
      corner = found.front();
    }
  }
  image.UnsetROI();

  cv::Mat grey(static_cast<int>(image.GetHeight()), static_cast<int>(image.GetWidth()),
               std::is_same<T, float>::value ? CV_32F : CV_8U);
  for (int r = 0; r < grey.rows; ++r) {
    std::copy(image.GetImageDataArray()[r], image.GetImageDataArray()[r] + grey.cols,
              grey.ptr<T>(r));
  }
  std::vector<cv::Point2f> points;
  std::vector<std::size_t> which;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    if (corners[i][0] < 0 || corners[i][1] < 0 || corners[i][2] == 0) continue;
    points.emplace_back(static_cast<float>(corners[i][0] / corners[i][2]),
                        static_cast<float>(corners[i][1] / corners[i][2]));
    which.push_back(i);
  }
  if (points.empty()) return;
  const int half = std::max(2, static_cast<int>(std::lround(h)));
  cv::cornerSubPix(grey, points, cv::Size(half, half), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 50, 1e-4));
  for (std::size_t k = 0; k < points.size(); ++k) {
    corners[which[k]] = TARV::HomgPoint2D(points[k].x, points[k].y, 1.0);
  }
}

}  // namespace

void DepthCalibrationFrame::OnRefine(wxCommandEvent&) {
  const ImageRef current = Current();
  if (current.camera >= CornerLists(current.kind).size() ||
      current.image >= CornerLists(current.kind)[current.camera].size()) {
    return;
  }
  CornerList refined = CornerLists(current.kind)[current.camera][current.image];
  const std::string& name = ShownName(current);
  const double across = cornersX > 0 ? cornersX : 1;
  if (current.kind == CameraKind::CCD) {
    Image<unsigned char> image;
    if (DepthCalibration::LoadImage(name, image) < 0) return;
    if (image.GetColorModel() != TARV::ImageBase::CM_Grey) {
      Image<unsigned char> rgb;
      TARV::ImageConvert::ToRGB(image, rgb);
      TARV::ImageConvert::ToGrey(rgb, image);
    }
    TARV::CornerDetectorKLT<unsigned char, float> detector;
    detector.MaxCornerCount_ = 1;
    detector.Threshold_ = 5.0;
    detector.SubPixel_ = true;
    DetectAll(image, detector, image.GetWidth() / 3.0 / across * 0.5, refined);
  } else {
    Image<float> image;
    if (DepthCalibration::LoadFloatImage(name, image, false) < 0) return;
    if (image.GetColorModel() != TARV::ImageBase::CM_Grey) {
      Image<float> rgb;
      TARV::ImageConvert::ToRGB(image, rgb);
      TARV::ImageConvert::ToGrey(rgb, image);
    }
    TARV::CornerDetectorKLT<float, float> detector;
    detector.MaxCornerCount_ = 1;
    detector.Threshold_ = 1.0;
    detector.SubPixel_ = true;
    DetectAll(image, detector, image.GetWidth() / 3.0 / across * 0.5, refined);
  }
  checkerboardCanvas->DisplayCheckerboardCorners(this, refined, rescaleFactor);
  if (dialogs::AskYesNo(this, "Accept refined points ? ", "Accept?")) {
    CornerLists(current.kind)[current.camera][current.image] = refined;
  }
  checkerboardCanvas->DisplayCheckerboardCorners(
      this, CornerLists(current.kind)[current.camera][current.image], rescaleFactor);
}

}  // namespace KOV

#include "Tools/calibration/refinement/CornerRefinement.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Base/Image/ImageConvert.h"
#include "FeatureDetector/CornerDetectorKLT.h"

namespace KOV {

const char* const kRefineQuestionCaption = "Accept?";
const char* const kRefineQuestionText = "Accept refined points ? ";

double RefineHalfWindow(unsigned imageWidth, int cornersX) {
  return static_cast<double>(imageWidth) / 3.0 / cornersX * 0.5;
}

RefineWindow RefineWindowAround(double x, double y, double h, unsigned width, unsigned height) {
  const auto lower = [](double v) {
    const double b = std::floor(v + 0.5);
    return b > 0.0 ? static_cast<unsigned>(b) : 0u;
  };
  const auto upper = [](double v, unsigned size) {
    const double b = std::floor(v + 0.5);
    return b < size ? static_cast<unsigned>(b) : size - 1;
  };
  RefineWindow w;
  w.x0 = lower(x - h);
  w.y0 = lower(y - h);
  w.x1 = upper(x + h, width);
  w.y1 = upper(y + h, height);
  return w;
}

namespace {

// The crossing nearest `start` from the gradients of the smoothed image: the fixed point of
// p = (sum w g g^T)^-1 sum w g g^T q over the pixels q of the square of half width `radius`
// around p, weighted by a Gaussian of half that width centred on p. False when the gradients
// there do not span both directions (a flat or a straight-edged neighbourhood).
bool Saddle(const cv::Mat& gx, const cv::Mat& gy, int radius, cv::Point2d& p) {
  const double s2 = 2.0 * (radius / 2.0) * (radius / 2.0);
  for (int iteration = 0; iteration < 50; ++iteration) {
    double a00 = 0, a01 = 0, a11 = 0, b0 = 0, b1 = 0;
    const int cx = static_cast<int>(std::lround(p.x)), cy = static_cast<int>(std::lround(p.y));
    // The outermost pixels have no central difference.
    for (int y = std::max(1, cy - radius); y <= std::min(gx.rows - 2, cy + radius); ++y) {
      for (int x = std::max(1, cx - radius); x <= std::min(gx.cols - 2, cx + radius); ++x) {
        const double dx = x - p.x, dy = y - p.y;
        const double w = std::exp(-(dx * dx + dy * dy) / s2);
        const double u = gx.at<float>(y, x), v = gy.at<float>(y, x);
        const double uu = w * u * u, uv = w * u * v, vv = w * v * v;
        a00 += uu;
        a01 += uv;
        a11 += vv;
        b0 += uu * x + uv * y;
        b1 += uv * x + vv * y;
      }
    }
    const double det = a00 * a11 - a01 * a01;
    const double trace = a00 + a11;
    if (!(det > 1e-6 * trace * trace)) return false;
    const cv::Point2d next((a11 * b0 - a01 * b1) / det, (a00 * b1 - a01 * b0) / det);
    const double step = std::hypot(next.x - p.x, next.y - p.y);
    p = next;
    if (step < 1e-4) break;
  }
  return true;
}

template <class T>
CornerList Refine(const TARV::Image<T>& image, const CornerList& corners, int cornersX) {
  if (image.IsEmpty() || cornersX <= 0) return corners;
  TARV::Image<T> grey;
  if (image.GetColorModel() == TARV::ImageBase::CM_Grey) {
    grey = image;
  } else {
    TARV::Image<T> rgb;
    if (TARV::ImageConvert::ToRGB(image, rgb) != 0 || TARV::ImageConvert::ToGrey(rgb, grey) != 0) {
      return corners;
    }
  }
  constexpr bool kDepth = std::is_same_v<T, float>;
  TARV::CornerDetectorKLT<T, float> detector;
  detector.MaxCornerCount_ = 1;
  detector.Threshold_ = kDepth ? 1.0 : 5.0;
  detector.SubPixel_ = true;

  const unsigned width = grey.GetWidth(), height = grey.GetHeight();
  const cv::Mat mat(static_cast<int>(height), static_cast<int>(width), kDepth ? CV_32FC1 : CV_8UC1,
                    const_cast<T*>(grey.GetImageData()),
                    static_cast<std::size_t>(grey.GetWidthStep()));
  // A little smoothing makes the gradient profile across an edge wide enough that its samples
  // at whole pixels balance about the edge wherever the edge falls between them.
  cv::Mat values, smooth, gx, gy;
  mat.convertTo(values, CV_32F);
  cv::GaussianBlur(values, smooth, cv::Size(0, 0), 1.0);
  cv::Sobel(smooth, gx, CV_32F, 1, 0, 1);
  cv::Sobel(smooth, gy, CV_32F, 0, 1, 1);

  const double h = RefineHalfWindow(width, cornersX);
  const int radius = std::max(2, static_cast<int>(h));
  CornerList refined = corners;
  std::vector<TARV::HomgPoint2D> found;
  std::vector<float> qualities;
  for (TARV::HomgPoint2D& corner : refined) {
    if (corner[0] < 0.0 || corner[1] < 0.0) continue;
    const RefineWindow w = RefineWindowAround(corner[0], corner[1], h, width, height);
    if (w.x0 >= w.x1 || w.y0 >= w.y1) continue;
    grey.SetROICorners(w.x0, w.y0, w.x1, w.y1);
    found.clear();
    qualities.clear();
    if (detector.DetectInImage(grey, found, qualities, nullptr) >= 0 && !found.empty()) {
      corner = found.front();
    }
    const cv::Point2d start(corner[0] / corner[2], corner[1] / corner[2]);
    cv::Point2d p = start;
    if (!Saddle(gx, gy, radius, p)) continue;
    const bool inside = p.x >= 0 && p.y >= 0 && p.x <= width - 1.0 && p.y <= height - 1.0;
    if (inside && std::hypot(p.x - start.x, p.y - start.y) <= h) {
      corner = TARV::HomgPoint2D(p.x, p.y, 1.0);
    }
  }
  return refined;
}

}  // namespace

CornerList RefineCorners(const TARV::Image<unsigned char>& image, const CornerList& corners,
                         int cornersX) {
  return Refine(image, corners, cornersX);
}

CornerList RefineCorners(const TARV::Image<float>& image, const CornerList& corners, int cornersX) {
  return Refine(image, corners, cornersX);
}

}  // namespace KOV

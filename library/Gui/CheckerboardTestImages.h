#pragma once
// Test-only synthetic checkerboards with known corners: a board of (across + 1) x (down + 1)
// squares, seen through a homography (given by where the board's four outer square corners
// land) and optionally through radial lens distortion, rendered with 8 x 8 samples per pixel
// so that edges carry the area coverage a camera would record. Pixel centres sit at integer
// coordinates, as in OpenCV. Around the board lies a white margin of one square, then grey.

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Base/Image/Image.h"

namespace TARV {
namespace testsupport {

struct BoardView {
  int width = 640, height = 480;
  int across = 8, down = 6;  // inner corners
  // Image positions of the board's outer square corners: top-left, top-right, bottom-right,
  // bottom-left of the board.
  std::array<cv::Point2f, 4> quad{cv::Point2f(120, 90), cv::Point2f(520, 90), cv::Point2f(520, 390),
                                  cv::Point2f(120, 390)};
  // Radial distortion about the image centre: an ideal point lies at c + d (1 + k |d|^2 / R^2)
  // for the recorded point c + d, R the half diagonal; k > 0 gives barrel distortion.
  double k = 0.0;
};

class SyntheticBoard {
 public:
  explicit SyntheticBoard(const BoardView& view) : view_(view) {
    const float a = static_cast<float>(view.across + 1), d = static_cast<float>(view.down + 1);
    const cv::Point2f board[4] = {{0, 0}, {a, 0}, {a, d}, {0, d}};
    toImage_ = cv::getPerspectiveTransform(board, view.quad.data());
    toBoard_ = toImage_.inv();
    centre_ = cv::Point2d((view.width - 1) / 2.0, (view.height - 1) / 2.0);
    radius2_ = centre_.x * centre_.x + centre_.y * centre_.y;
  }

  /// One-channel grey image.
  Image<unsigned char> Render() const {
    constexpr int n = 8;
    Image<unsigned char> image(static_cast<unsigned>(view_.width),
                               static_cast<unsigned>(view_.height), 1);
    unsigned char* data = image.GetImageData();
    for (int y = 0; y < view_.height; ++y) {
      for (int x = 0; x < view_.width; ++x) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
          for (int i = 0; i < n; ++i) {
            sum += Shade(x - 0.5 + (i + 0.5) / n, y - 0.5 + (j + 0.5) / n);
          }
        }
        data[y * view_.width + x] = static_cast<unsigned char>(std::lround(sum / (n * n)));
      }
    }
    return image;
  }

  /// The recorded positions of the inner corners, row by row.
  std::vector<cv::Point2f> Corners() const {
    std::vector<cv::Point2f> corners;
    for (int r = 1; r <= view_.down; ++r) {
      for (int c = 1; c <= view_.across; ++c) {
        corners.push_back(Distort(Apply(toImage_, cv::Point2d(c, r))));
      }
    }
    return corners;
  }

 private:
  double Shade(double x, double y) const {
    const cv::Point2d b = Apply(toBoard_, Undistort(cv::Point2d(x, y)));
    const double a = view_.across + 1, d = view_.down + 1;
    if (b.x < -1 || b.y < -1 || b.x > a + 1 || b.y > d + 1) return 128.0;
    if (b.x < 0 || b.y < 0 || b.x >= a || b.y >= d) return 235.0;
    const long parity = static_cast<long>(std::floor(b.x)) + static_cast<long>(std::floor(b.y));
    return parity % 2 == 0 ? 20.0 : 235.0;
  }

  static cv::Point2d Apply(const cv::Mat& h, const cv::Point2d& p) {
    const double* m = h.ptr<double>();
    const double w = m[6] * p.x + m[7] * p.y + m[8];
    return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
  }

  // Recorded -> ideal.
  cv::Point2d Undistort(const cv::Point2d& p) const {
    const cv::Point2d d = p - centre_;
    return centre_ + d * (1.0 + view_.k * d.dot(d) / radius2_);
  }

  // Ideal -> recorded, by fixed-point iteration on the radius.
  cv::Point2f Distort(const cv::Point2d& ideal) const {
    const cv::Point2d u = ideal - centre_;
    const double ru = std::sqrt(u.dot(u));
    double r = ru;
    for (int i = 0; i < 100; ++i) r = ru / (1.0 + view_.k * r * r / radius2_);
    const cv::Point2d p = ru > 0 ? centre_ + u * (r / ru) : centre_;
    return cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y));
  }

  BoardView view_;
  cv::Mat toImage_, toBoard_;
  cv::Point2d centre_;
  double radius2_ = 1.0;
};

/// A view of the grey buffer of a one-channel image, for OpenCV's filters.
inline cv::Mat AsMat(Image<unsigned char>& image) {
  return cv::Mat(static_cast<int>(image.GetHeight()), static_cast<int>(image.GetWidth()),
                 CV_8UC(static_cast<int>(image.GetChannelCount())), image.GetImageData());
}

}  // namespace testsupport
}  // namespace TARV

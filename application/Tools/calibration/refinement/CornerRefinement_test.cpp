#include "Tools/calibration/refinement/CornerRefinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include <opencv2/imgproc.hpp>

namespace KOV {
namespace {

using TARV::HomgPoint2D;
using TARV::Image;

// Whether two lists hold the same entries, exactly.
bool Same(const CornerList& a, const CornerList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i][0] != b[i][0] || a[i][1] != b[i][1] || a[i][2] != b[i][2]) return false;
  }
  return true;
}

TEST(CornerRefinement, WindowsFollowTheImageWidthAndStopAtItsBorders) {
  const double h = RefineHalfWindow(640, 9);
  EXPECT_NEAR(h, 11.85, 0.005);
  const struct {
    double x, y;
    RefineWindow window;
  } cases[] = {
      {100.2, 50.7, {88, 39, 112, 63}},
      {3.0, 2.0, {0, 0, 15, 14}},            // lower bounds clamped to 0
      {635.0, 475.0, {623, 463, 639, 479}},  // upper bounds clamped to the last pixel
  };
  for (const auto& c : cases) {
    const RefineWindow w = RefineWindowAround(c.x, c.y, h, 640, 480);
    EXPECT_EQ(w, c.window) << c.x << ", " << c.y << ": (" << w.x0 << ", " << w.y0 << ")-(" << w.x1
                           << ", " << w.y1 << ")";
  }
}

// A board of 10 x 7 squares (9 x 6 inner corners) seen in perspective on a 640 x 480 image,
// bright around it, anti-aliased: pixels crossed by an edge are sampled 16 x 16 times. Pixel
// i covers [i, i + 1), so a corner at x in the rendering is at x - 0.5 in pixel coordinates.
class Board {
 public:
  static constexpr int kWidth = 640, kHeight = 480, kCornersX = 9, kCornersY = 6;

  Board() : H_(48.0, 6.0, 80.0, -4.0, 46.0, 70.0, 0.0003, 0.0006, 1.0), Hinv_(H_.inv()) {}

  // Brightness 0 (black) to 1 (white) of every pixel.
  std::vector<double> Render() const {
    std::vector<double> image;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) image.push_back(Brightness(x, y));
    return image;
  }

  // Grey values 30 (black) to 230 (white) with Gaussian noise of `noise` grey levels.
  static Image<unsigned char> Grey(const std::vector<double>& rendering, double noise,
                                   unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, 1.0);
    Image<unsigned char> image(kWidth, kHeight, 1);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const double v = 30 + 200 * rendering[y * kWidth + x] + noise * n(rng);
        image.GetImageDataArray()[y][x] =
            static_cast<unsigned char>(std::min(255.0, std::max(0.0, std::floor(v + 0.5))));
      }
    return image;
  }

  // Inner corners in row order, in pixel coordinates.
  CornerList Truth() const {
    CornerList corners;
    for (int v = 1; v <= kCornersY; ++v)
      for (int u = 1; u <= kCornersX; ++u) {
        const cv::Vec3d p = H_ * cv::Vec3d(u, v, 1);
        corners.emplace_back(p[0] / p[2] - 0.5, p[1] / p[2] - 0.5, 1.0);
      }
    return corners;
  }

 private:
  // The square under (x, y) as u * 16 + v, or -1 off the board.
  int Square(double x, double y) const {
    const cv::Vec3d p = Hinv_ * cv::Vec3d(x, y, 1);
    const double u = p[0] / p[2], v = p[1] / p[2];
    if (u < 0 || u >= 10 || v < 0 || v >= 7) return -1;
    return static_cast<int>(u) * 16 + static_cast<int>(v);
  }

  // 1 on a white square or off the board, 0 on a black one.
  static int White(int square) { return square < 0 || (square / 16 + square % 16) % 2 == 0; }

  // A pixel whose four corners lie on one square lies on it whole (squares are convex).
  double Brightness(int x, int y) const {
    const int s = Square(x, y);
    if (Square(x + 1, y) == s && Square(x, y + 1) == s && Square(x + 1, y + 1) == s) {
      return White(s);
    }
    constexpr int kSamples = 16;
    int bright = 0;
    for (int j = 0; j < kSamples; ++j)
      for (int i = 0; i < kSamples; ++i)
        bright += White(Square(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples));
    return static_cast<double>(bright) / (kSamples * kSamples);
  }

  cv::Matx33d H_, Hinv_;
};

// Each corner displaced by 1.5 pixels in a direction of its own.
CornerList Displaced(const CornerList& truth) {
  CornerList starts = truth;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const double a = 2.399963 * i;  // golden angle: every direction once
    starts[i][0] += 1.5 * std::cos(a);
    starts[i][1] += 1.5 * std::sin(a);
  }
  return starts;
}

struct Errors {
  double rms = 0, worst = 0;
};

Errors Measure(const CornerList& found, const CornerList& truth) {
  Errors e;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const double d = std::hypot(found[i][0] - truth[i][0], found[i][1] - truth[i][1]);
    e.rms += d * d;
    e.worst = std::max(e.worst, d);
  }
  e.rms = std::sqrt(e.rms / truth.size());
  return e;
}

// OpenCV's refinement with the same window, from the same starts.
CornerList OpenCVRefined(const Image<unsigned char>& image, const CornerList& starts) {
  cv::Mat mat(Board::kHeight, Board::kWidth, CV_8UC1,
              const_cast<unsigned char*>(image.GetImageData()));
  std::vector<cv::Point2f> points;
  for (const HomgPoint2D& p : starts) points.emplace_back(p[0], p[1]);
  const int half = static_cast<int>(RefineHalfWindow(Board::kWidth, Board::kCornersX));
  cv::cornerSubPix(mat, points, cv::Size(half, half), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 40, 0.001));
  CornerList refined;
  for (const cv::Point2f& p : points) refined.emplace_back(p.x, p.y, 1.0);
  return refined;
}

TEST(CornerRefinement, DisplacedCornersReturnToTheCrossings) {
  const Board board;
  const CornerList truth = board.Truth();
  const CornerList starts = Displaced(truth);

  const std::vector<double> rendering = board.Render();
  const Image<unsigned char> clean = Board::Grey(rendering, 0.0, 1);
  const Errors exact = Measure(RefineCorners(clean, starts, Board::kCornersX), truth);
  std::printf("no noise: rms %.4f worst %.4f px\n", exact.rms, exact.worst);
  EXPECT_LT(exact.worst, 0.05);

  // The depth camera's float images and colour images take the same path.
  Image<float> depth(Board::kWidth, Board::kHeight, 1);
  Image<unsigned char> colour(Board::kWidth, Board::kHeight, 3);
  colour.SetColorModel(TARV::ImageBase::CM_RGB);
  for (int y = 0; y < Board::kHeight; ++y)
    for (int x = 0; x < Board::kWidth; ++x) {
      const unsigned char v = clean.GetImageDataArray()[y][x];
      depth.GetImageDataArray()[y][x] = v;
      for (int c = 0; c < 3; ++c) colour.GetImageDataArray()[y][3 * x + c] = v;
    }
  EXPECT_LT(Measure(RefineCorners(depth, starts, Board::kCornersX), truth).worst, 0.05);
  EXPECT_LT(Measure(RefineCorners(colour, starts, Board::kCornersX), truth).worst, 0.05);

  for (const double noise : {3.0, 8.0}) {
    Errors ours, theirs;
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const Image<unsigned char> image = Board::Grey(rendering, noise, seed);
      const Errors o = Measure(RefineCorners(image, starts, Board::kCornersX), truth);
      const Errors t = Measure(OpenCVRefined(image, starts), truth);
      ours.rms += o.rms / 3;
      theirs.rms += t.rms / 3;
      ours.worst = std::max(ours.worst, o.worst);
      theirs.worst = std::max(theirs.worst, t.worst);
    }
    std::printf("noise %.0f: rms %.4f worst %.4f px; cornerSubPix rms %.4f worst %.4f px\n", noise,
                ours.rms, ours.worst, theirs.rms, theirs.worst);
    EXPECT_LE(ours.rms, theirs.rms) << noise;
    EXPECT_LE(ours.worst, theirs.worst) << noise;
  }
}

TEST(CornerRefinement, MarkersAndCornersOffTheImageStay) {
  const Board board;
  const Image<unsigned char> image = Board::Grey(board.Render(), 0.0, 1);
  const CornerList truth = board.Truth();
  CornerList corners = Displaced(truth);
  const CornerList markers = {{-1, -1, 1}, {-2, -2, 1}, {-1, 40, 1}, {700, 500, 1}};
  for (std::size_t i = 0; i < markers.size(); ++i) corners[i] = markers[i];
  const CornerList refined = RefineCorners(image, corners, Board::kCornersX);
  for (std::size_t i = 0; i < markers.size(); ++i)
    EXPECT_TRUE(Same({refined[i]}, {markers[i]})) << i;
  EXPECT_LT(Measure(CornerList(refined.begin() + markers.size(), refined.end()),
                    CornerList(truth.begin() + markers.size(), truth.end()))
                .worst,
            0.05);
  // An unprocessed image's list is not touched at all.
  const CornerList unprocessed(Board::kCornersX * Board::kCornersY, HomgPoint2D(-2, -2, 1));
  EXPECT_TRUE(Same(RefineCorners(image, unprocessed, Board::kCornersX), unprocessed));
}

}  // namespace
}  // namespace KOV

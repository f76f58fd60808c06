// Accuracy of the KLT detector on images with known corners, rendered with exact pixel
// coverage, refined the way the main window refines a click: a fresh detector (threshold 5,
// one corner, sub-pixel fit) on a square region around the click.
//
// Pixel i covers [i, i + 1) of the rendering, so the detector's coordinate x stands for x + 0.5.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <opencv2/imgproc.hpp>

#include "FeatureDetector/CornerDetectorKLT.h"

namespace TARV {
namespace {

// Fraction of pixel [i, i + 1) above an edge at c.
double Coverage(int i, double c) {
  return std::min(1.0, std::max(0.0, i + 1 - c));
}

// Mass of a unit Gaussian of width s centred at c in [i, i + 1).
double GaussianMass(int i, double c, double s) {
  const double k = 1.0 / (s * std::sqrt(2.0));
  return 0.5 * (std::erf((i + 1 - c) * k) - std::erf((i - c) * k));
}

// A Gaussian blob of width s (mean over each pixel, peak 1), or the bright quadrant x > cx,
// y > cy of an L-corner.
struct Shape {
  const char* name;
  double sigma;  // 0: L-corner
  double Value(int x, int y, double cx, double cy) const {
    if (sigma == 0.0) return Coverage(x, cx) * Coverage(y, cy);
    return 2 * M_PI * sigma * sigma * GaussianMass(x, cx, sigma) * GaussianMass(y, cy, sigma);
  }
};

Image<unsigned char> Render(const Shape& shape, double cx, double cy, double noise,
                            std::mt19937& rng) {
  constexpr unsigned kSize = 64;
  Image<unsigned char> image(kSize, kSize, 1);
  std::normal_distribution<double> n(0.0, 1.0);
  for (unsigned y = 0; y < kSize; ++y)
    for (unsigned x = 0; x < kSize; ++x) {
      const double v = 40 + 160 * shape.Value(x, y, cx, cy) + noise * n(rng);
      image.GetImageDataArray()[y][x] =
          static_cast<unsigned char>(std::min(255.0, std::max(0.0, std::floor(v + 0.5))));
    }
  return image;
}

bool Refine(Image<unsigned char> image, double clickX, double clickY, double& x, double& y) {
  CornerDetectorKLT<unsigned char, float> klt;
  klt.Threshold_ = 5.0;
  klt.MaxCornerCount_ = 1;
  klt.SubPixel_ = true;
  const int px = static_cast<int>(std::floor(clickX + 0.5));
  const int py = static_cast<int>(std::floor(clickY + 0.5));
  image.SetROICorners(px - 12, py - 12, px + 13, py + 13);
  std::vector<HomgPoint2D> corners;
  std::vector<float> qualities;
  if (klt.DetectInImage(image, corners, qualities, nullptr) != 0 || corners.empty()) return false;
  x = corners[0][0];
  y = corners[0][1];
  return true;
}

// Offsets (detected - true) of 200 random sub-pixel positions.
std::vector<std::array<double, 2>> Offsets(const Shape& shape, double noise) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> frac(0.0, 1.0);
  std::vector<std::array<double, 2>> offsets;
  for (int k = 0; k < 200; ++k) {
    const double cx = 31 + frac(rng), cy = 31 + frac(rng);
    double x = 0, y = 0;
    EXPECT_TRUE(Refine(Render(shape, cx, cy, noise, rng), cx - 0.5, cy - 0.5, x, y));
    offsets.push_back({x + 0.5 - cx, y + 0.5 - cy});
  }
  return offsets;
}

TEST(CornerAccuracy, BlobsAreFoundAtTheirCentre) {
  struct Case {
    Shape shape;
    double noise, limit;
  };
  const Case cases[] = {
      {{"blob 2", 2.0}, 0.0, 0.1},
      {{"blob 3", 3.0}, 0.0, 0.1},
      {{"blob 2", 2.0}, 2.0, 0.2},
      {{"blob 3", 3.0}, 2.0, 0.2},
  };
  for (const Case& c : cases) {
    double worst = 0;
    for (const auto& o : Offsets(c.shape, c.noise)) worst = std::max(worst, std::hypot(o[0], o[1]));
    EXPECT_LT(worst, c.limit) << c.shape.name << ", noise " << c.noise;
    std::printf("%s, noise %.0f: worst %.3f px\n", c.shape.name, c.noise, worst);
  }
}

// The box window biases an L-corner along its bisector into the bright quadrant, by about as
// far as the window reaches: the cornerness grows for as long as both edges fill more of it.
TEST(CornerAccuracy, LCornersAreBiasedAlongTheBisector) {
  for (const double noise : {0.0, 2.0}) {
    double sx = 0, sy = 0;
    const auto offsets = Offsets({"L-corner", 0.0}, noise);
    for (const auto& o : offsets) {
      EXPECT_GT(o[0], 1.7);
      EXPECT_LT(o[0], 2.6);
      EXPECT_GT(o[1], 1.7);
      EXPECT_LT(o[1], 2.6);
      sx += o[0];
      sy += o[1];
    }
    std::printf("L-corner, noise %.0f: mean offset (%.3f, %.3f) px\n", noise, sx / offsets.size(),
                sy / offsets.size());
  }
}

// A checkerboard of 9 x 7 squares seen in perspective, anti-aliased by 8 x 8 samples per pixel.
// Reported beside OpenCV's cornerSubPix from the same start points.
TEST(CornerAccuracy, CheckerboardBesideOpenCV) {
  constexpr int kWidth = 320, kHeight = 240, kSamples = 8;
  // Board (u, v) in squares to pixels: a homography with a visible perspective.
  const double h[9] = {24.0, 4.0, 50.0, -2.0, 22.0, 40.0, 0.0006, 0.004, 1.0};
  const auto project = [&](double u, double v, double& x, double& y) {
    const double w = h[6] * u + h[7] * v + h[8];
    x = (h[0] * u + h[1] * v + h[2]) / w;
    y = (h[3] * u + h[4] * v + h[5]) / w;
  };
  cv::Matx33d H(h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8]);
  const cv::Matx33d Hinv = H.inv();
  Image<unsigned char> image(kWidth, kHeight, 1);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      int bright = 0;
      for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
          const cv::Vec3d p =
              Hinv * cv::Vec3d(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples, 1);
          const double u = p[0] / p[2], v = p[1] / p[2];
          const bool inside = u >= 0 && u < 9 && v >= 0 && v < 7;
          bright +=
              inside
                  ? ((static_cast<int>(std::floor(u)) + static_cast<int>(std::floor(v))) % 2 == 0)
                  : 1;
        }
      image.GetImageDataArray()[y][x] = static_cast<unsigned char>(
          30 + (200 * bright + kSamples * kSamples / 2) / (kSamples * kSamples));
    }
  cv::Mat mat(kHeight, kWidth, CV_8UC1, image.GetImageData());
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  std::vector<cv::Point2f> starts;
  std::vector<std::array<double, 2>> truth;
  for (int v = 1; v < 7; ++v)
    for (int u = 1; u < 9; ++u) {
      double x = 0, y = 0;
      project(u, v, x, y);
      truth.push_back({x - 0.5, y - 0.5});
      starts.emplace_back(static_cast<float>(x - 0.5 + jitter(rng)),
                          static_cast<float>(y - 0.5 + jitter(rng)));
    }
  std::vector<cv::Point2f> refined = starts;
  cv::cornerSubPix(mat, refined, cv::Size(5, 5), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 40, 0.001));
  double oursWorst = 0, oursSq = 0, cvWorst = 0, cvSq = 0;
  for (std::size_t k = 0; k < truth.size(); ++k) {
    double x = 0, y = 0;
    ASSERT_TRUE(Refine(image, starts[k].x, starts[k].y, x, y)) << k;
    const double ours = std::hypot(x - truth[k][0], y - truth[k][1]);
    const double theirs = std::hypot(refined[k].x - truth[k][0], refined[k].y - truth[k][1]);
    oursWorst = std::max(oursWorst, ours);
    oursSq += ours * ours;
    cvWorst = std::max(cvWorst, theirs);
    cvSq += theirs * theirs;
  }
  const double n = static_cast<double>(truth.size());
  std::printf(
      "checkerboard, %zu corners: KLT rms %.3f worst %.3f px; cornerSubPix rms %.3f "
      "worst %.3f px\n",
      truth.size(), std::sqrt(oursSq / n), oursWorst, std::sqrt(cvSq / n), cvWorst);
  EXPECT_LT(cvWorst, 0.15);  // the oracle sees the corners the rendering holds
  // The cornerness is flat while the corner stays inside the 7 x 7 window: the refined point
  // lies on that plateau, within its half width of the corner.
  EXPECT_LT(oursWorst, 3.5);
}

}  // namespace
}  // namespace TARV

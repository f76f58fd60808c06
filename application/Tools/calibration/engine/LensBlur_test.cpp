#include "Tools/calibration/engine/LensBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace KOV {
namespace {

double Variance(const std::vector<float>& kernel) {
  const int r = static_cast<int>(kernel.size() / 2);
  double sum = 0.0, moment = 0.0;
  for (int n = -r; n <= r; ++n) {
    sum += kernel[n + r];
    moment += n * n * kernel[n + r];
  }
  return moment / sum;
}

// The kernel spreads light by exactly sigma for every sigma, sharp lenses included, so a fit
// can tell them apart; from sigma 0.8 on it is the sampled Gaussian that image libraries blur
// with.
TEST(LensBlurTest, KernelSpreadsBySigmaDownToNone) {
  const struct {
    double sigma;
    bool sampledGaussian;
  } cases[] = {{0.0, false}, {0.05, false}, {0.2, false}, {0.4, false},
               {0.6, false}, {0.8, true},   {1.0, true},  {3.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sigma);
    const LensBlur blur(c.sigma);
    double sum = 0.0;
    for (float k : blur.Kernel()) sum += k;
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_NEAR(Variance(blur.Kernel()), c.sigma * c.sigma, 1e-5);
    if (!c.sampledGaussian) continue;
    const cv::Mat gaussian = cv::getGaussianKernel(blur.Kernel().size(), c.sigma, CV_64F);
    for (size_t k = 0; k < blur.Kernel().size(); ++k)
      EXPECT_NEAR(blur.Kernel()[k], gaussian.at<double>(static_cast<int>(k)), 1e-3);
  }
  EXPECT_EQ(LensBlur(0.0).Kernel().size(), 1u);
  EXPECT_EQ(LensBlur(-1.0).Kernel().size(), 1u);
}

// A board reaching the image's edge: the border repeats the outermost pixels, so a uniform image
// stays uniform up to its edge and an edge along the border is blurred across it only.
TEST(LensBlurTest, BorderRepeatsTheOutermostPixels) {
  TARV::Image<float> image;
  image.Init(9, 7, 1);
  for (unsigned y = 0; y < 7; ++y)
    for (unsigned x = 0; x < 9; ++x) image.GetImageDataArray()[y][x] = x < 4 ? 10.0f : 200.0f;
  LensBlur(1.5).Apply(image);
  for (unsigned y = 0; y < 7; ++y) {
    EXPECT_FLOAT_EQ(image.GetImageDataArray()[y][0], image.GetImageDataArray()[3][0]);
    EXPECT_LT(image.GetImageDataArray()[y][0], 20.0f);
    EXPECT_GT(image.GetImageDataArray()[y][8], 190.0f);
    // Symmetric about the edge between columns 3 and 4.
    EXPECT_NEAR(image.GetImageDataArray()[y][3] + image.GetImageDataArray()[y][4], 210.0f, 1e-3);
  }
}

}  // namespace
}  // namespace KOV

#include "Tools/calibration/engine/LensBlur.h"

#include <algorithm>
#include <cmath>

namespace KOV {

namespace {

/// Variance of the normalised Gaussian of standard deviation s sampled at -radius ... radius.
double SampledVariance(double s, int radius) {
  if (s <= 0.0) return 0.0;
  double sum = 1.0, moment = 0.0;
  for (int n = 1; n <= radius; ++n) {
    const double w = std::exp(-n * n / (2.0 * s * s));
    sum += 2.0 * w;
    moment += 2.0 * n * n * w;
  }
  return moment / sum;
}

}  // namespace

LensBlur::LensBlur(double sigma) {
  if (!(sigma > 0.0)) {
    kernel_ = {1.0f};
    return;
  }
  // Four standard deviations and one more tap: what lies beyond weighs below 1e-4 of the centre.
  const int radius = static_cast<int>(std::ceil(4.0 * sigma)) + 1;
  // The sampled variance grows with s; bisection finds the s whose variance is sigma^2.
  const double target = sigma * sigma;
  double low = 0.0, high = sigma + 1.0;
  for (int k = 0; k < 60; ++k) {
    const double mid = 0.5 * (low + high);
    (SampledVariance(mid, radius) < target ? low : high) = mid;
  }
  const double s = 0.5 * (low + high);
  std::vector<double> taps(2 * radius + 1);
  double sum = 0.0;
  for (int n = -radius; n <= radius; ++n)
    sum += taps[n + radius] = std::exp(-n * n / (2.0 * s * s));
  kernel_.resize(taps.size());
  for (size_t k = 0; k < taps.size(); ++k) kernel_[k] = static_cast<float>(taps[k] / sum);
}

void LensBlur::Apply(TARV::Image<float>& image) const {
  const int r = Radius();
  const int w = static_cast<int>(image.GetWidth()), h = static_cast<int>(image.GetHeight());
  if (r == 0 || w == 0 || h == 0 || image.GetChannelCount() != 1) return;
  const float* k = kernel_.data() + r;
  float* const* rows = image.GetImageDataArray();
  // Along the rows, each through a copy with its ends repeated.
  std::vector<float> padded(static_cast<size_t>(w + 2 * r));
  for (int y = 0; y < h; ++y) {
    float* row = rows[y];
    std::fill(padded.begin(), padded.begin() + r, row[0]);
    std::copy(row, row + w, padded.begin() + r);
    std::fill(padded.begin() + r + w, padded.end(), row[w - 1]);
    const float* p = padded.data() + r;
    for (int x = 0; x < w; ++x) {
      float v = k[0] * p[x];
      for (int j = 1; j <= r; ++j) v += k[j] * (p[x - j] + p[x + j]);
      row[x] = v;
    }
  }
  // Down the columns, a whole row at a time, from a copy of the row-blurred image.
  std::vector<float> source(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::copy(rows[y], rows[y] + w, source.begin() + static_cast<size_t>(y) * w);
  const auto sourceRow = [&](int y) {
    return source.data() + static_cast<size_t>(std::clamp(y, 0, h - 1)) * w;
  };
  for (int y = 0; y < h; ++y) {
    float* out = rows[y];
    const float* centre = sourceRow(y);
    for (int x = 0; x < w; ++x) out[x] = k[0] * centre[x];
    for (int j = 1; j <= r; ++j) {
      const float* above = sourceRow(y - j);
      const float* below = sourceRow(y + j);
      const float kj = k[j];
      for (int x = 0; x < w; ++x) out[x] += kj * (above[x] + below[x]);
    }
  }
}

}  // namespace KOV

/*
 * Shades checkerboard points given in square units, using the parity of the containing square's
 * column and row. EdgeGrey pulls values toward mid-grey near edges, and IntensityGrey replaces
 * black inner squares with per-column levels.
 */
#include "Tools/calibration/BoardShading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace KOV {

bool BoardShading::InsideValidArea(double u, double v) const {
  // Written so that NaN fails every comparison.
  return u >= -0.5 && u <= cornersX_ - 0.5 && v >= -0.5 && v <= cornersY_ - 0.5;
}

int BoardShading::SquareColour(double u, double v) const {
  const long K = static_cast<long>(std::floor(u)), H = static_cast<long>(std::floor(v));
  // C++ % keeps the sign of the dividend, so labs folds -1 into 1; e.g. K = -1, H = 0, offset 0
  // gives -1 % 2 = -1, hence white.
  return static_cast<int>(std::labs((K + H + colourOffset_) % 2));
}

double BoardShading::EdgeGrey(double u, double v) const {
  const double K = std::floor(u), H = std::floor(v);
  const double m = std::max(std::fabs(u - K - 0.5), std::fabs(v - H - 0.5));
  const double G = 0.5 * std::exp(-(0.5 - m) * (0.5 - m) / 0.0001);
  const double N = SquareColour(u, v);
  return ((1.0 - G) * N + (1.0 - N) * G) * 255.0;
}

float BoardShading::IntensityGrey(double u, double v) const {
  if (SquareColour(u, v) == 1) return 255.0f;
  // This also guarantees K >= 0 and H >= 0 before the tables are indexed below.
  if (!(u >= 0.0 && u < cornersX_ - 1 && v >= 0.0 && v < cornersY_ - 1)) return 0.0f;
  // Levels by column for even and odd rows; columns beyond the table stay black.
  static const float even[] = {0.0f, 0.0f, 0.2f, 0.0f, 0.4f, 0.0f, 0.6f, 0.0f, 0.8f, 0.0f, 0.0f};
  static const float odd[] = {0.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0.4f,
                              0.0f, 0.6f, 0.0f, 0.8f, 0.0f, 1.0f};
  const long K = static_cast<long>(std::floor(u)), H = static_cast<long>(std::floor(v));
  // The bounds match the table sizes: 11 entries for even rows, 12 for odd ones.
  if (H % 2 == 0) return K < 11 ? even[K] * 255.0f : 0.0f;
  return K < 12 ? odd[K] * 255.0f : 0.0f;
}

}  // namespace KOV

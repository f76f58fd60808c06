/*
 * Converts between slider positions and values, picks automatic ranges, and maps a float image
 * through scale and offset into 0..255.
 */
#include "Gui/ScaleOffsetMapping.h"

#include <algorithm>
#include <cmath>

namespace TARV {

double SliderValue(int position, double minimum, double maximum, int steps) {
  // A step count of 0 or less makes every position give the minimum.
  if (steps <= 0) return minimum;
  return position * (maximum - minimum) / steps + minimum;
}

int SliderPosition(double value, double minimum, double maximum, int steps) {
  // Equal ends or no steps give position 0; the negated test also catches NaN ends.
  if (!(maximum != minimum) || steps <= 0) return 0;
  const double position = std::round((value - minimum) * steps / (maximum - minimum));
  // Negative and NaN positions become 0. Example: value 1.0 in 0..2 with 200 steps gives
  // round(100) = 100.
  if (!(position > 0)) return 0;
  return position >= steps ? steps : static_cast<int>(position);
}

void AutoRange(double value, double zeroLow, double zeroHigh, double& low, double& high) {
  if (value > 0) {
    low = value / 10;
    high = value * 10;
  } else if (value < 0) {
    low = value * 10;
    high = value / 10;
  } else {
    low = zeroLow;
    high = zeroHigh;
  }
}

void MapScaleOffset(const Image<float>& source, double scale, double offset, Image<float>& work) {
  work = source;
  const std::size_t n = source.GetPixelCount() * source.GetChannelCount();
  const float* in = source.GetImageData();
  float* out = work.GetImageData();
  for (std::size_t i = 0; i < n; ++i) {
    const float v = static_cast<float>((in[i] + offset) * scale);
    // A source value of exactly 0 stays 0 after mapping, whatever the offset.
    out[i] = in[i] == 0.f ? 0.f : std::min(std::max(v, 0.f), 255.f);
  }
}

}  // namespace TARV

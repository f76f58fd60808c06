/*
 * Computes the mean and the sample standard deviation of the stored values, both summed in float.
 */
#include "Tools/calibration/engine/ResidualStatistics.h"

#include <cmath>

namespace KOV {

float ResidualStatistics::Mean() const {
  if (values_.empty()) return 0.0f;
  float sum = 0.0f;
  for (float v : values_) sum += v;
  return sum / static_cast<float>(values_.size());
}

float ResidualStatistics::StdDev() const {
  // Fewer than two values give 0; the squared deviations are divided by n − 1.
  if (values_.size() < 2) return 0.0f;
  const float mean = Mean();
  float sum = 0.0f;
  for (float v : values_) sum += (v - mean) * (v - mean);
  return std::sqrt(sum / static_cast<float>(values_.size() - 1));
}

}  // namespace KOV

#pragma once
// Mean and sample standard deviation of a series of errors.
//
// The deviation is sqrt(Σ (e − mean)² / (n − 1)), accumulated in single precision as the
// residual tables are written; with fewer than two values there is no spread to estimate and
// the deviation is 0 (never a division by zero).

#include <cstddef>
#include <vector>

namespace KOV {

class ResidualStatistics {
 public:
  void Add(float value) { values_.push_back(value); }
  size_t Count() const { return values_.size(); }
  float Mean() const;
  float StdDev() const;

 private:
  std::vector<float> values_;
};

}  // namespace KOV

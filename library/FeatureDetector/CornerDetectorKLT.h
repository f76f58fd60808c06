#pragma once
// CornerDetectorKLT: the gradient corner detector with the KLT cornerness, the smaller
// eigenvalue of [[gxx, gxy], [gxy, gyy]]:
//   lambda = (gxx + gyy - sqrt(4 gxy^2 + (gxx - gyy)^2)) / 2.
// It is large only where the gradients in the window point in two directions. Candidates are
// ranked by the integer part of lambda; the cornerness image keeps the exact value for the
// sub-pixel fit.

#include "FeatureDetector/CornerDetectorGradient.h"

namespace TARV {

template <class StorageType, class CalculationType>
class CornerDetectorKLT : public CornerDetectorGradient<StorageType, CalculationType> {
 public:
  using CalcImage = Image<CalculationType>;

  CornerDetectorKLT() = default;
  ~CornerDetectorKLT() override = default;

  /// lambda over gxx's ROI, which becomes the cornerness image's ROI; 0.
  int _ComputeCornerness(CalcImage& cornerness) override;
};

extern template class CornerDetectorKLT<unsigned char, float>;
extern template class CornerDetectorKLT<float, float>;

}  // namespace TARV

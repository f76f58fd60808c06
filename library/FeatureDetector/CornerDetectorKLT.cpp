#include "FeatureDetector/CornerDetectorKLT.h"

#include <climits>
#include <cmath>

namespace TARV {

template <class T, class C>
int CornerDetectorKLT<T, C>::_ComputeCornerness(CalcImage& cornerness) {
  unsigned ulx, uly, lrx, lry;
  this->Gxx_.GetROICorners(ulx, uly, lrx, lry);
  cornerness.SetROICorners(ulx, uly, lrx, lry);
  auto& candidates = this->Candidates_;
  candidates.clear();
  if (lrx <= ulx || lry <= uly) return 0;
  candidates.reserve(static_cast<std::size_t>(lrx - ulx) * (lry - uly));
  const C* const* xx = this->Gxx_.GetImageDataArray();
  const C* const* xy = this->Gxy_.GetImageDataArray();
  const C* const* yy = this->Gyy_.GetImageDataArray();
  C* const* out = cornerness.GetImageDataArray();
  for (unsigned y = uly; y < lry; ++y)
    for (unsigned x = ulx; x < lrx; ++x) {
      const double a = xx[y][x], b = xy[y][x], c = yy[y][x];
      const double lambda = 0.5 * (a + c - std::sqrt(4.0 * b * b + (a - c) * (a - c)));
      out[y][x] = static_cast<C>(lambda);
      if (lambda > this->Threshold_) {
        const double value = lambda >= 2147483647.0 ? 2147483647.0 : std::trunc(lambda);
        candidates.push_back({static_cast<int>(x), static_cast<int>(y), value});
      }
    }
  return 0;
}

template class CornerDetectorKLT<unsigned char, float>;
template class CornerDetectorKLT<float, float>;

}  // namespace TARV

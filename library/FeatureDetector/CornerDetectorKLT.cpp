/*
 * Computes the KLT cornerness. For each row of gxx's ROI it writes the smaller tensor eigenvalue,
 * in the calculation type, into the cornerness image. Every pixel above the threshold becomes a
 * candidate, ranked by its truncated value. The ROI is copied to the cornerness image, so the
 * selection and the sub-pixel fit see the same region.
 */
#include "FeatureDetector/CornerDetectorKLT.h"

#include <climits>
#include <cmath>
#include <vector>

#include "Base/Image/ImageConvertVector.h"

namespace TARV {

namespace {

// The smaller eigenvalue of one row of tensors, in double, and its float copy.
template <class C>
struct SmallerEigenvalue {
  static KOV_CONVERT_INLINE void Run(const C* __restrict xx, const C* __restrict xy,
                                     const C* __restrict yy, double* __restrict lambda,
                                     C* __restrict out, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      const double a = xx[i], b = xy[i], c = yy[i];
      // gxx 5, gyy 3 and gxy 0 give 0.5 * (8 - 2) = 3, the smaller eigenvalue.
      lambda[i] = 0.5 * (a + c - std::sqrt(4.0 * b * b + (a - c) * (a - c)));
      out[i] = static_cast<C>(lambda[i]);
    }
  }
};

}  // namespace

template <class T, class C>
int CornerDetectorKLT<T, C>::_ComputeCornerness(CalcImage& cornerness) {
  unsigned ulx, uly, lrx, lry;
  this->Gxx_.GetROICorners(ulx, uly, lrx, lry);
  cornerness.SetROICorners(ulx, uly, lrx, lry);
  auto& candidates = this->Candidates_;
  candidates.clear();
  // An empty ROI leaves no candidates and still returns 0.
  if (lrx <= ulx || lry <= uly) return 0;
  candidates.reserve(static_cast<std::size_t>(lrx - ulx) * (lry - uly));
  const C* const* xx = this->Gxx_.GetImageDataArray();
  const C* const* xy = this->Gxy_.GetImageDataArray();
  const C* const* yy = this->Gyy_.GetImageDataArray();
  C* const* out = cornerness.GetImageDataArray();
  std::vector<double> lambda(lrx - ulx);
  for (unsigned y = uly; y < lry; ++y) {
    ImageConvertDetail::RunVectorised<SmallerEigenvalue<C>>(xx[y] + ulx, xy[y] + ulx, yy[y] + ulx,
                                                            lambda.data(), out[y] + ulx, lrx - ulx);
    for (unsigned i = 0; i < lrx - ulx; ++i)
      if (lambda[i] > this->Threshold_) {
        // Truncation makes 7.9 and 7.2 tie at 7, and values at or above 2147483647 all rank equal,
        // keeping the value within int range.
        const double value = lambda[i] >= 2147483647.0 ? 2147483647.0 : std::trunc(lambda[i]);
        candidates.push_back({static_cast<int>(ulx + i), static_cast<int>(y), value});
      }
  }
  return 0;
}

template class CornerDetectorKLT<unsigned char, float>;
template class CornerDetectorKLT<float, float>;

}  // namespace TARV

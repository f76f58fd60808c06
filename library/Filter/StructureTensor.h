#pragma once
// StructureTensor: the three distinct elements of the structure tensor of a float image,
// summed over a square window of side 2h + 1 around every pixel:
//   gxx = sum gx^2,  gxy = sum gx gy,  gyy = sum gy^2.
// The products cover the intersection of the gradients' ROIs; the sums cover it shrunk by h,
// which becomes the outputs' ROI. The default 7x7 window (h = 3) uses running sums in both
// directions (constant cost per pixel), 5x5 is separable, 3x3 adds its nine values, any other
// window adds its values in row-major order. Running sums drift with the length of a stretch,
// so images above 153600 pixels restart the vertical sums at the middle row.
//
// The virtual filter operations of the base are not implemented (fatal "unfinished"); the
// work is done by ComputeFromImage and ComputeFromGradients. Work images persist between calls
// and follow the image size.

#include <memory>

#include "Filter/FilterNTo3N.h"
#include "Filter/GradientGauss.h"

namespace TARV {

template <class InputStorageType, class OutputStorageType>
class StructureTensor : public FilterNTo3N<InputStorageType, OutputStorageType> {
 public:
  using Source = Image<InputStorageType>;
  using Destination = Image<OutputStorageType>;

  StructureTensor();
  /// Same half window and a clone of the gradient filter; the work images start empty.
  StructureTensor(const StructureTensor& other);
  ~StructureTensor() override;

  int Filter(const Source& src, Destination& dst) override;
  int Filter(const Source& src, Destination& dst1, Destination& dst2, Destination& dst3) override;
  int FilterInt(const Source& src, Destination& dst1, Destination& dst2,
                Destination& dst3) override;
  int FilterInt(const Source& src, Destination& dst) override;
  int FilterFloat(const Source& src, Destination& dst1, Destination& dst2,
                  Destination& dst3) override;
  int FilterFloat(const Source& src, Destination& dst) override;
  StructureTensor* Clone() const override { return new StructureTensor(*this); }

  /// Gradients of a one-channel image, then their sums. -1 when the gradient step failed (the
  /// sums are computed all the same).
  int ComputeFromImage(const Source& src, Destination& gxx, Destination& gxy, Destination& gyy);
  /// The sums from given gradients of equal size; 0.
  int ComputeFromGradients(const Destination& gx, const Destination& gy, Destination& gxx,
                           Destination& gxy, Destination& gyy);

  std::unique_ptr<GradientGauss<InputStorageType, OutputStorageType>> GradientFilter_;
  int HalfWindowSize_ = 3;

 protected:
  /// The gradient filter's borders plus the half window.
  void GetBordersValid_(int& x, int& y) override;

  Destination Gx_, Gy_;

 private:
  void WindowSums_(const Destination& product, Destination& rowSums, Destination& out,
                   const unsigned* region) const;
  static void ZeroOutside_(Destination& out, int x0, int y0, int x1, int y1);

  Destination Products_[3];
  Destination RowSums_[3];
  unsigned BufferWidth_ = 0;
  unsigned BufferHeight_ = 0;
};

extern template class StructureTensor<float, float>;

}  // namespace TARV

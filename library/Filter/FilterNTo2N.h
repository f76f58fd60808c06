#pragma once
// FilterNTo2N: base of the filters that turn one image into two (the gradient's x and y
// derivatives), with VecLen, which combines two such images into one vector length.
// Operations a derived filter does not override report "empty" and return -1.

#include "Filter/FilterBase.h"

namespace TARV {

/// How VecLen combines a and b.
enum VecLengthType : int {
  /// |a| + |b|
  VLT_L1 = 0,
  /// sqrt(a^2 + b^2), in double (the default)
  VLT_L2 = 1,
  /// the larger of the signed values
  VLT_max = 2
};

template <class InputStorageType, class OutputStorageType>
class FilterNTo2N : public FilterBase<InputStorageType, OutputStorageType> {
 public:
  using Source = Image<InputStorageType>;
  using Destination = Image<OutputStorageType>;

  FilterNTo2N() = default;
  ~FilterNTo2N() override = default;

  int Filter(const Source& src, Destination& dst) override;
  virtual int Filter(const Source& src, Destination& dst1, Destination& dst2);
  virtual int FilterInt(const Source& src, Destination& dst1, Destination& dst2);
  virtual int FilterInt(const Source& src, Destination& dst);
  virtual int FilterFloat(const Source& src, Destination& dst1, Destination& dst2);
  virtual int FilterFloat(const Source& src, Destination& dst);
  virtual FilterNTo2N* Clone() const = 0;

  /// out = the vector length of (gx, gy) over the intersection of their ROIs, which becomes
  /// out's ROI; out is allocated by the caller at their size. -1 for an unknown length type.
  int VecLen(const Destination& gx, const Destination& gy, Destination& out) const;

  int VecLengthType_ = VLT_L2;

 protected:
  FilterNTo2N(const FilterNTo2N&) = default;
};

extern template class FilterNTo2N<float, float>;

}  // namespace TARV

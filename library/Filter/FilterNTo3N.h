#pragma once
// FilterNTo3N: base of the filters that turn one image into three (the structure tensor's
// elements). Operations a derived filter does not override report "empty" and return -1.

#include "Filter/FilterBase.h"

namespace TARV {

template <class InputStorageType, class OutputStorageType>
class FilterNTo3N : public FilterBase<InputStorageType, OutputStorageType> {
 public:
  using Source = Image<InputStorageType>;
  using Destination = Image<OutputStorageType>;

  FilterNTo3N() = default;
  ~FilterNTo3N() override = default;

  int Filter(const Source& src, Destination& dst) override;
  virtual int Filter(const Source& src, Destination& dst1, Destination& dst2, Destination& dst3);
  virtual int FilterInt(const Source& src, Destination& dst1, Destination& dst2, Destination& dst3);
  virtual int FilterInt(const Source& src, Destination& dst);
  virtual int FilterFloat(const Source& src, Destination& dst1, Destination& dst2,
                          Destination& dst3);
  virtual int FilterFloat(const Source& src, Destination& dst);
  virtual FilterNTo3N* Clone() const = 0;

 protected:
  FilterNTo3N(const FilterNTo3N&) = default;
};

extern template class FilterNTo3N<float, float>;

}  // namespace TARV

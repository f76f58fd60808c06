#pragma once
// Roots of the filter family: FilterBase (one field, the border handling) and FilterNToN (one
// output image per input image).
//
// Every filter is a template over the storage type of its input and of its output image; the
// library instantiates the pairs (unsigned char, unsigned char) and (float, float). A filter
//  - makes its destination fit: unless the destination already has the width, height and
//    channel count about to be written, it is released and re-initialised with the source's
//    shape (its ROI becomes the whole image);
//  - computes the whole destination, not only the source's ROI;
//  - then sets the destination's ROI from the source's by its border handling: TBH_same copies
//    it, TBH_valid moves every side inwards by the filter's border so that the ROI holds only
//    pixels whose whole window lay inside the source's ROI;
//  - returns 0, or a negative value on failure, and never throws.

#include "Base/Common/Debug.h"
#include "Base/Image/Image.h"

namespace TARV {

/// How a filter sets its destination's region of interest.
enum BorderHandling : int {
  /// Every pixel that the window touches; no filter implements it.
  TBH_full = 0,
  /// The source's ROI.
  TBH_same = 1,
  /// The source's ROI shrunk by the filter's border (the default).
  TBH_valid = 2
};

template <class InputStorageType, class OutputStorageType>
class FilterBase : public Debug {
 public:
  FilterBase() = default;
  virtual ~FilterBase() = default;

  virtual int Filter(const Image<InputStorageType>& src, Image<OutputStorageType>& dst) = 0;

  /// The borders the border handling removes: 0 under TBH_same, GetBordersValid_ under
  /// TBH_valid. TBH_full and undefined values stop the process.
  void GetBorders(int& x, int& y);

  BorderHandling BorderHandling_ = TBH_valid;

 protected:
  FilterBase(const FilterBase&) = default;
  FilterBase& operator=(const FilterBase&) = default;

  virtual void GetBordersValid_(int& x, int& y) = 0;

  /// Releases and re-initialises dst with `like`'s interleaving unless it already has the given
  /// shape; dst keeps its own storage type.
  template <class T>
  static void FitDestination_(Image<T>& dst, unsigned width, unsigned height, unsigned channels,
                              bool interleaved) {
    if (dst.GetWidth() == width && dst.GetHeight() == height && dst.GetChannelCount() == channels)
      return;
    dst.Release();
    dst.Init(width, height, channels, StorageTypeOf<T>::value, interleaved);
  }
};

template <class InputStorageType, class OutputStorageType>
class FilterNToN : public FilterBase<InputStorageType, OutputStorageType> {
 public:
  FilterNToN() = default;
  ~FilterNToN() override = default;

  /// Filtering with the integer form of the kernel.
  virtual int FilterInt(const Image<InputStorageType>& src, Image<OutputStorageType>& dst) = 0;
  /// Filtering with the float form of the kernel.
  virtual int FilterFloat(const Image<InputStorageType>& src, Image<OutputStorageType>& dst) = 0;
  /// A heap copy of the filter with its configuration; the caller owns it.
  virtual FilterNToN* Clone() const = 0;

 protected:
  FilterNToN(const FilterNToN&) = default;
  FilterNToN& operator=(const FilterNToN&) = default;
};

extern template class FilterBase<unsigned char, unsigned char>;
extern template class FilterBase<float, float>;
extern template class FilterNToN<unsigned char, unsigned char>;
extern template class FilterNToN<float, float>;

}  // namespace TARV

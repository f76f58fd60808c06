/*
 * Maps a filter's border handling to the border it removes, and compiles the byte and float
 * instantiations of both base classes that the header declares extern.
 */
#include "Filter/FilterBase.h"

#include "Base/Common/Diagnostics.h"

namespace TARV {

template <class InputStorageType, class OutputStorageType>
void FilterBase<InputStorageType, OutputStorageType>::GetBorders(int& x, int& y) {
  switch (BorderHandling_) {
    case TBH_same:
      x = y = 0;
      return;
    case TBH_valid:
      GetBordersValid_(x, y);
      return;
    case TBH_full:
      KOV_ERR("unfinished");
      KOV_ABORT;
  }
  KOV_ABORT;
}

template class FilterBase<unsigned char, unsigned char>;
template class FilterBase<float, float>;
template class FilterNToN<unsigned char, unsigned char>;
template class FilterNToN<float, float>;

}  // namespace TARV

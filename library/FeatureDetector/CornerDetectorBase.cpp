/*
 * Gives the base detector's Detect, which only reports an error and returns -10, and instantiates
 * the base for byte and float storage.
 */
#include "FeatureDetector/CornerDetectorBase.h"

#include "Base/Common/Diagnostics.h"

namespace TARV {

template <class StorageType>
int CornerDetectorBase<StorageType>::Detect(const Image<StorageType>&, std::vector<HomgPoint2D>&,
                                            std::vector<float>&) {
  KOV_ERR("call this function from derived class");
  return -10;
}

template class CornerDetectorBase<unsigned char>;
template class CornerDetectorBase<float>;

}  // namespace TARV

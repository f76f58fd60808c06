#pragma once
// CornerDetectorBase: root of the corner detectors; holds the maximum number of corners a
// detection returns (0: no limit).

#include <vector>

#include "Base/Common/Debug.h"
#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Image/Image.h"

namespace TARV {

template <class StorageType>
class CornerDetectorBase : public Debug {
 public:
  CornerDetectorBase() = default;
  virtual ~CornerDetectorBase() = default;

  /// Not implemented at this level: reports and returns -10. Detectors offer DetectInImage.
  virtual int Detect(const Image<StorageType>& image, std::vector<HomgPoint2D>& corners,
                     std::vector<float>& qualities);

  int MaxCornerCount_ = 0;
};

extern template class CornerDetectorBase<unsigned char>;
extern template class CornerDetectorBase<float>;

}  // namespace TARV

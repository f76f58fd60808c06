/*
 * Builds a Vector2 from the first two elements of a general vector and aborts on shorter ones.
 */
#include "Base/Math/Vector2.h"

#include "Base/Common/Diagnostics.h"
#include "Base/Math/Vector.h"

namespace TARV {

Vector2::Vector2(const Vector<double>& v) {
  if (v.size() < 2) {
    KOV_ERR("vector of " << v.size() << " elements where 2 are needed");
    KOV_ABORT;
  }
  for (int i = 0; i < 2; ++i) data_[i] = v[i];
}

}  // namespace TARV

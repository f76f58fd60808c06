/*
 * Defines the octant reflections declared in the header and instantiates them for int. Transform
 * maps a point of the given octant onto the octant where coordinates are kept unchanged (octant
 * 8). InverseTransform with the same octant maps the result back, case by case. A caller
 * transforms, rasterises there, then inverts each produced point with the octant it started from.
 */
#include "Base/ImageUtils/EightWaySymmetry.h"

#include "Base/Common/Diagnostics.h"

namespace TARV {

template <class T>
void EightWaySymmetry<T>::Transform(int octant, T x, T y, T& u, T& v) {
  // Example for octant 2: (x, y) = (3, -5) gives (u, v) = (5, 3), and InverseTransform(2, 5, 3)
  // returns (3, -5).
  switch (octant) {
    case 0:
      KOV_ERR("Invalid LineType, maybe wrong slope in EpipolarLine");
      break;
    case 1:
      u = x, v = -y;
      break;
    case 2:
      u = -y, v = x;
      break;
    case 3:
      u = -y, v = -x;
      break;
    case 4:
      u = -x, v = -y;
      break;
    case 5:
      u = -x, v = y;
      break;
    case 6:
      u = y, v = -x;
      break;
    case 7:
      u = y, v = x;
      break;
    case 8:
      u = x, v = y;
      break;
    default:
      break;
  }
}

template <class T>
void EightWaySymmetry<T>::InverseTransform(int octant, T u, T v, T& x, T& y) {
  switch (octant) {
    case 0:
      KOV_ERR("Invalid LineType, maybe wrong slope in EpipolarLine");
      break;
    case 1:
      x = u, y = -v;
      break;
    case 2:
      x = v, y = -u;
      break;
    case 3:
      x = -v, y = -u;
      break;
    case 4:
      x = -u, y = -v;
      break;
    case 5:
      x = -u, y = v;
      break;
    case 6:
      x = -v, y = u;
      break;
    case 7:
      x = v, y = u;
      break;
    case 8:
      x = u, y = v;
      break;
    default:
      break;
  }
}

// This definition is what the header's extern template declaration links against; int is the only
// type provided.
template class EightWaySymmetry<int>;

}  // namespace TARV

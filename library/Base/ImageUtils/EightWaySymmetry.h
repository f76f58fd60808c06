#pragma once
// EightWaySymmetry: the reflections that map each of the eight octants of the plane onto the
// first one, so that a rasteriser written for 0 <= dv <= du only works everywhere.
//
// Octants are numbered as BresenhamLine::GetOctant gives them, in image coordinates (y down):
//
//   octant  Transform (x, y) -> (u, v)   InverseTransform (u, v) -> (x, y)
//     1       ( x, -y)                     ( u, -v)
//     2       (-y,  x)                     ( v, -u)
//     3       (-y, -x)                     (-v, -u)
//     4       (-x, -y)                     (-u, -v)
//     5       (-x,  y)                     (-u,  v)
//     6       ( y, -x)                     (-v,  u)
//     7       ( y,  x)                     ( v,  u)
//     8       ( x,  y)                     ( u,  v)
//
// Octant 0 is reported as an error; it and any other number outside 1..8 leave the outputs
// unchanged.

namespace TARV {

template <class T>
class EightWaySymmetry {
 public:
  static void Transform(int octant, T x, T y, T& u, T& v);
  static void InverseTransform(int octant, T u, T v, T& x, T& y);
};

extern template class EightWaySymmetry<int>;

}  // namespace TARV

#pragma once
// The small textual pieces every VRML node of the collector is made of: three numbers separated
// by blanks, colours as fractions of 255, and the diffuse material block of spheres.

#include <iomanip>
#include <ostream>

#include "Base/Math/Vector3.h"
#include "Utils/ThreeDOut.h"

namespace TARV {
namespace vrml {

/// "x y z" in the stream's number format.
struct XYZ {
  explicit XYZ(const Vector3& v) : v(v) {}
  const Vector3& v;
};
inline std::ostream& operator<<(std::ostream& os, const XYZ& p) {
  return os << p.v[0] << " " << p.v[1] << " " << p.v[2];
}

/// "x y z", each right-aligned in eight characters.
struct Column8 {
  explicit Column8(const Vector3& v) : v(v) {}
  const Vector3& v;
};
inline std::ostream& operator<<(std::ostream& os, const Column8& p) {
  return os << std::setw(8) << p.v[0] << " " << std::setw(8) << p.v[1] << " " << std::setw(8)
            << p.v[2];
}

/// "r g b", each byte / 255.
struct RGB {
  explicit RGB(const unsigned char* c) : c(c) {}
  template <std::size_t N>
  explicit RGB(const std::array<unsigned char, N>& c) : c(c.data()) {}
  const unsigned char* c;
};
inline std::ostream& operator<<(std::ostream& os, const RGB& p) {
  return os << p.c[0] / 255.0 << " " << p.c[1] / 255.0 << " " << p.c[2] / 255.0;
}

/// (255 − A) / 255.
inline double Transparency(const ColorRGBA& c) {
  return (255 - c[3]) / 255.0;
}

/// The appearance block of spheres: transparency and diffuse colour.
inline void WriteDiffuseAppearance(std::ostream& os, const ColorRGBA& c) {
  os << "    appearance Appearance { \n"
     << "\t    material Material { \n"
     << "\t      transparency      " << Transparency(c) << "\n"
     << "\t      diffuseColor " << RGB(c) << "\n"
     << "\t    }\n"
     << "    }\n";
}

}  // namespace vrml
}  // namespace TARV

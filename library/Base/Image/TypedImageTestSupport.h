#pragma once
// Typed images seen as ImageBase, for the tests of the paths that fill them through the base
// interface (assignment, StealImage, the file readers).

#include <memory>
#include <vector>

#include "Base/Image/Image.h"

namespace TARV {
namespace testsupport {

/// An empty typed image, owned through its base.
template <class T>
std::unique_ptr<ImageBase> Typed() {
  return std::make_unique<Image<T>>();
}

/// Every value the header of a typed image describes, read as T the way its users read it
/// (GetImageData over width x height x channels values). A typed image left holding a buffer of
/// a smaller type is walked past its end here, which the address sanitizer reports.
inline std::vector<double> TypedValues(const ImageBase& image) {
  const auto walk = [](const auto& typed) {
    const auto* d = typed.GetImageData();
    return std::vector<double>(d, d + typed.GetPixelCount() * typed.GetChannelCount());
  };
  if (const auto* f = dynamic_cast<const Image<float>*>(&image)) return walk(*f);
  if (const auto* c = dynamic_cast<const Image<char>*>(&image)) return walk(*c);
  if (const auto* i = dynamic_cast<const Image<int>*>(&image)) return walk(*i);
  return walk(dynamic_cast<const Image<unsigned char>&>(image));
}

}  // namespace testsupport
}  // namespace TARV

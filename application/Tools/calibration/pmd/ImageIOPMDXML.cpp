#include "Tools/calibration/pmd/ImageIOPMDXML.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Truncate.h"

namespace KOV {

namespace {

// Far above any time-of-flight sensor; keeps a forged size from reaching the allocator.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 24;

// Narrowing that refuses finite values beyond the float range (NaN and infinities pass).
bool ToFloat(double value, float& out) {
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(value);
  return true;
}

// Metres to millimetres: rounded to float first, scaled in double.
bool ToMillimetres(double metres, float& out) {
  float rounded;
  return ToFloat(metres, rounded) && ToFloat(static_cast<double>(rounded) * 1000.0, out);
}

// Truncated toward zero, low eight bits kept (256 -> 0, -1 -> 255). Values without an int
// truncation have no low byte to keep.
bool ToGrey(double value, unsigned char& out) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  out = TARV::TruncateToLowByte(value);
  return true;
}

// Fills `image` (width x height, one channel) from the element `name` below `root`. An absent
// element leaves the image as it is. Returns an empty text, or what is wrong with the element.
template <class T>
std::string ReadElement(TARV::XMLIO& io, xmlNodePtr root, const char* name, unsigned width,
                        unsigned height, TARV::Image<T>& image, bool (*convert)(double, T&)) {
  const xmlNodePtr node = io.getChild(root, name);
  if (node == nullptr) return {};
  const std::vector<double> values = io.getNodeContentVecDbl(node);
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  std::ostringstream problem;
  if (values.size() != pixels) {
    problem << "element \"" << name << "\" holds " << values.size() << " numbers, a " << width
            << "x" << height << " frame needs " << pixels;
    return problem.str();
  }
  image.Init(width, height, 1);
  T* data = image.GetImageData();
  for (std::size_t i = 0; i < pixels; ++i) {
    if (!convert(values[i], data[i])) {
      problem << "number " << i << " of element \"" << name << "\" is out of range";
      return problem.str();
    }
  }
  return {};
}

}  // namespace

ImageIOPMDXML::ImageIOPMDXML() = default;

ImageIOPMDXML::~ImageIOPMDXML() = default;

int ImageIOPMDXML::LoadPMDImageXML(const std::string& fileName,
                                   TARV::Image<unsigned char>& grayscale,
                                   TARV::Image<float>& distance, TARV::Image<float>& amplitude) {
  const int result = XMLRead(fileName);
  if (result < 0) {
    KOV_ERR("error reading pmd image");
    return result;
  }
  grayscale = grayscale_;
  distance = distance_;
  amplitude = amplitude_;
  return result;
}

int ImageIOPMDXML::XMLGetClassName(std::string& className, double& version) {
  className = "frame";
  version = 0.0;
  return 0;
}

int ImageIOPMDXML::XMLOut(xmlNodePtr /*root*/, TARV::XMLIO& /*io*/) {
  KOV_ERR("Unimplemented");
  return -1;
}

int ImageIOPMDXML::XMLIn(xmlNodePtr root, TARV::XMLIO& io) {
  width_ = io.getAttributeValueInt(root, "width");
  height_ = io.getAttributeValueInt(root, "height");
  if (width_ < 0 || height_ < 0 ||
      static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_) > kMaxPixels) {
    KOV_ERR("invalid frame size " << width_ << "x" << height_);
    return -3;
  }
  const unsigned width = static_cast<unsigned>(width_);
  const unsigned height = static_cast<unsigned>(height_);
  std::string problem = ReadElement(io, root, "distance", width, height, distance_, ToMillimetres);
  if (problem.empty()) {
    problem = ReadElement(io, root, "grayscale", width, height, grayscale_, ToGrey);
  }
  if (problem.empty()) {
    problem = ReadElement(io, root, "amplitude", width, height, amplitude_, ToFloat);
  }
  if (!problem.empty()) {
    KOV_ERR(problem);
    return -3;
  }
  return 0;
}

}  // namespace KOV

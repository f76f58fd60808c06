#pragma once
// Reader of time-of-flight (PMD) camera frames stored as XML files (".pmd").
//
// A frame holds three images of the same size, each as white-space separated numbers in row
// order from the top row:
//
//   <frame width="2" height="1">
//     <distance>1.5 0.25</distance>        metres, read as millimetres into Image<float>
//     <grayscale>2.9 256</grayscale>       intensity, truncated to its low 8 bits
//     <amplitude>10 11</amplitude>         as stored, Image<float>
//   </frame>
//
// Each element is optional; a missing one leaves its image empty. Frames come from outside, so
// a frame is refused (-3) unless every element present holds exactly width x height numbers,
// each a value its image can hold: a finite grey value within the int range, a distance or
// amplitude within float range (NaN and infinities are kept as they are). Sizes are bounded
// by the numbers actually present, so a forged size never allocates more than the text holds.
//
// Writing the format is not supported.

#include <string>

#include "Base/Common/XMLBase.h"
#include "Base/Image/Image.h"

namespace KOV {

class ImageIOPMDXML : public TARV::XMLBase {
 public:
  ImageIOPMDXML();
  ~ImageIOPMDXML() override;

  /// Reads `fileName` and, on success, copies the grey, distance and amplitude images into the
  /// three outputs. Returns the result of XMLRead: 0, or negative after the report "error
  /// reading pmd image" with the outputs untouched. Use a fresh object for every file.
  int LoadPMDImageXML(const std::string& fileName, TARV::Image<unsigned char>& grayscale,
                      TARV::Image<float>& distance, TARV::Image<float>& amplitude);

  /// "frame", version 0 (any stored version is accepted).
  int XMLGetClassName(std::string& className, double& version) override;
  /// Not supported: reports "Unimplemented" and returns -1.
  int XMLOut(xmlNodePtr root, TARV::XMLIO& io) override;
  /// Reads size and images from the root; 0, or -3 for a refused frame (see above).
  int XMLIn(xmlNodePtr root, TARV::XMLIO& io) override;

 private:
  TARV::Image<unsigned char> grayscale_;
  TARV::Image<float> distance_;
  TARV::Image<float> amplitude_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace KOV

#pragma once
// The blur of a camera's lens on a rendered grey image.
//
// A lens spreads the light of a board point over a small spot before the sensor's pixels
// integrate it. The renderers shade every pixel with the board area it covers and then blur the
// pixel image by a Gaussian of standard deviation sigma pixels, sigma being the camera's own.
//
// On the pixel grid the Gaussian is sampled, and a sampled Gaussian of small sigma is no longer
// the Gaussian it is named after: its variance falls far below sigma^2 (sampled at sigma 0.4
// its spread is that of 0.28), and below sigma 0.25 it is the identity to a millionth. A fit of
// sigma would find a flat cost there and could not tell a sharp lens from a slightly soft one.
// The kernel here is the sampled Gaussian whose variance is sigma^2 exactly: from sigma 0.8 on
// it is the plain sampled Gaussian within a thousandth, below it still spreads the light by
// sigma, so the blur changes smoothly with sigma all the way down to 0, where it is the
// identity.
//
// The border repeats the outermost pixels, so a board reaching the image's edge is blurred
// there as everywhere else.

#include <vector>

#include "Base/Image/Image.h"

namespace KOV {

class LensBlur {
 public:
  /// The blur of standard deviation `sigma` pixels (0 and below: none).
  explicit LensBlur(double sigma);

  /// The taps, centre in the middle; they sum to 1.
  const std::vector<float>& Kernel() const { return kernel_; }
  /// Pixels the kernel reaches from its centre.
  int Radius() const { return static_cast<int>(kernel_.size() / 2); }
  /// Blurs a one-channel image in place.
  void Apply(TARV::Image<float>& image) const;

 private:
  std::vector<float> kernel_;
};

}  // namespace KOV

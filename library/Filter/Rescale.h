#pragma once
// Rescale: resizes unsigned char images.
//
// Downsampling low-pass filters first (a box mean by default, whose size follows the factor;
// a Gaussian low-pass gets sigma = sigma factor x factor) and then samples bilinearly; halving,
// quartering and powers of two average 2x2, 4x4 or 2^e x 2^e blocks directly with one shift or
// rounding per pixel. Upsampling interpolates bilinearly. Factor = old size / new size.
//
// After a downsampling, PixelOffset_ holds the offset, in source pixels, of the sample grid:
// 0.5 after halving, 1.5 after quartering, 2^(e-1) - 0.5 after a power of two, f/2 - 0.5 after
// Downsample by the factor f (sampled at (x + 0.5) f - 0.5), ((size + 1) mod 2) / 2 of the mean
// after Downsample to a size (sampled at x fx, without centring), 0 after a copy.
//
// Sampling never reads outside the image: neighbours beyond the last column or row are
// clamped to it, which matters when a "downsampling" keeps or grows the size.

#include <memory>

#include "Filter/FilterBase.h"

namespace TARV {

template <class InputStorageType, class OutputStorageType>
class Rescale : public FilterBase<InputStorageType, OutputStorageType> {
 public:
  using Source = Image<InputStorageType>;
  using Destination = Image<OutputStorageType>;

  /// Factor 2, sigma factor 0.9, a Mean of size 2 as low-pass.
  Rescale();
  ~Rescale() override;

  /// Factor < 1: Upsample; > 1: Downsample; 1: a copy.
  int Filter(const Source& src, Destination& dst) override;

  /// Enlarges to floor(width / factor) x floor(height / factor).
  int Upsample(const Source& src, Destination& dst);
  /// Bilinear enlargement of an interleaved image; -1 for a planar one.
  int Upsample(const Source& src, Destination& dst, unsigned width, unsigned height);
  /// By the set factor: the block paths for 2, 4 and powers of two with a Mean low-pass.
  int Downsample(const Source& src, Destination& dst);
  /// Low-pass, then bilinear samples at ((x + 0.5) f - 0.5, (y + 0.5) f - 0.5).
  int Downsample(const Source& src, Destination& dst, double factor);
  /// Low-pass, then bilinear samples at (x fx, y fy), fx = width / new width.
  int Downsample(const Source& src, Destination& dst, unsigned width, unsigned height);
  int DownsampleBy2(const Source& src, Destination& dst);
  int DownsampleBy4(const Source& src, Destination& dst);
  /// Means of 2^e x 2^e blocks, e = round(log2 factor), over the whole image.
  int DownsampleBPoT(const Source& src, Destination& dst);

  /// Owned; smooths before downsampling.
  std::unique_ptr<FilterNToN<InputStorageType, OutputStorageType>> LowPass_;
  double Factor_ = 2.0;
  double SigmaFactor_ = 0.9;
  double PixelOffset_ = 0.5;

 protected:
  /// 0 when the factor is at most 1, else the low-pass filter's borders.
  void GetBordersValid_(int& x, int& y) override;
  /// Gauss: sigma = sigma factor x factor; Mean: size = ceil(factor).
  void SetLowPassParameter_(double factor);

 private:
  int Smooth_(const Source& src, Destination& filtered);
  template <int Shift>
  int BlockSumGrey_(const Source& src, Destination& dst);
};

extern template class Rescale<unsigned char, unsigned char>;

}  // namespace TARV

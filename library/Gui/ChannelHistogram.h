#pragma once
// Histograms of every channel of an image, for the histogram window.
//
// Unsigned-char images get 256 bins per channel, one per value. Float images get `steps`
// (256) bins of equal width between the smallest and the largest value, both found over the
// first width x height values of the buffer; every value of every channel is binned, and a
// value outside that range is reported and not counted. Counts are normalised by the pixel
// count, so a channel's normalised values add up to 1 when nothing fell outside.
//
// UpdateChannelHistograms prints its progress ("UNSIGNED CHAR", "FLOAT", the running maxima,
// "HISTOGRAMM UPDATED") on standard output, as the histogram window has always done.

#include <string>
#include <vector>

#include "Base/Image/ImageBase.h"

namespace TARV {

struct FloatBin {
  float lower = 0.f, upper = 0.f;
  int count = 0;
};

struct ChannelHistograms {
  int type = -1;  // -1 none, 0 unsigned char, 1 float
  int channels = 0;
  long long pixelCount = 0;
  int steps = 256;  // float bins
  float minimum = 0.f, binWidth = 0.f;
  int zeroBin = 0;                               // the float bin whose range holds 0
  std::vector<std::vector<int>> counts;          // unsigned char, 256 per channel
  std::vector<std::vector<FloatBin>> floatBins;  // float, `steps` per channel
  std::vector<std::vector<float>> normalised;    // count / pixel count
  std::vector<float> channelMaximum;             // largest normalised value per channel

  int BinCount() const { return type == 1 ? steps : 256; }
};

/// Recomputes the histograms of `image` (1 to 8 channels, unsigned char or float).
void UpdateChannelHistograms(const ImageBase& image, ChannelHistograms& histograms);

/// The status text for one bin, empty outside the channels and bins.
std::string BinText(const ChannelHistograms& histograms, int channel, int bin);

}  // namespace TARV

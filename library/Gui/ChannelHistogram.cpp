/*
 * Counts the values of each image channel into a ChannelHistograms record and formats one bin of
 * it as status text. UpdateChannelHistograms checks the pixel and channel counts, resets the
 * per-channel vectors and picks a counter by storage type. CountBytes gives one bin per byte
 * value; CountFloats gives h.steps equal bins between the smallest and largest value. Both pass
 * their counts to Normalise. BinText only reads the record, so it shows whatever the last update
 * left in type, steps, minimum and binWidth.
 */
#include "Gui/ChannelHistogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include "Base/Common/Diagnostics.h"

namespace TARV {

namespace {

// Value `i` of channel `c` in either data order.
template <class T>
T ValueAt(const ImageBase& image, long long i, unsigned c) {
  // Interleaved data keeps the channels of a pixel side by side; planar data gives each channel
  // its own block of n values. For 8 pixels of 3 channels, channel 2 of pixel 7 lies at 7 * 3 + 2
  // = 23 in one order and at 2 * 8 + 7 = 23 in the other.
  const long long n = static_cast<long long>(image.GetPixelCount());
  const long long index = image.IsInterleaved() ? i * image.GetChannelCount() + c : c * n + i;
  T value;
  // memcpy reads T out of the byte buffer without needing the address to be aligned for T.
  std::memcpy(&value, image.GetImageData() + index * static_cast<long long>(sizeof(T)), sizeof(T));
  return value;
}

// Divides each count by the pixel count, giving 0 everywhere when there are no pixels, and records
// the channel's largest share; 7 of 8 pixels in one bin give 0.875.
void Normalise(ChannelHistograms& h, int channel, const std::vector<int>& counts) {
  std::vector<float>& normalised = h.normalised[channel];
  normalised.resize(counts.size());
  float maximum = 0.f;
  for (std::size_t j = 0; j < counts.size(); ++j) {
    normalised[j] = h.pixelCount > 0 ? static_cast<float>(counts[j]) / h.pixelCount : 0.f;
    maximum = std::max(maximum, normalised[j]);
  }
  h.channelMaximum[channel] = maximum;
}

void CountBytes(const ImageBase& image, ChannelHistograms& h) {
  std::cout << "UNSIGNED CHAR" << std::endl;
  h.type = 0;
  for (int c = 0; c < h.channels; ++c) {
    std::vector<int>& counts = h.counts[c];
    counts.assign(256, 0);
    for (long long i = 0; i < h.pixelCount; ++i) {
      ++counts[ValueAt<unsigned char>(image, i, static_cast<unsigned>(c))];
    }
    std::cout << "CHANNEL " << c << ":\n\n";
    Normalise(h, c, counts);
  }
}

void CountFloats(const ImageBase& image, ChannelHistograms& h) {
  std::cout << "FLOAT" << std::endl;
  h.type = 1;
  h.steps = 256;
  float minimum = 100000.f, maximum = -100000.f;
  const long long width = image.GetWidth();
  const float* values = reinterpret_cast<const float*>(image.GetImageData());
  for (long long j = 0; j < h.pixelCount; ++j) {
    float v;
    std::memcpy(&v, values + j, sizeof v);
    if (v < minimum) minimum = v;
    if (v > maximum) {
      maximum = v;
      std::cout << "max (" << j % width << ", " << j / width << ") value: " << v << "\n";
    }
  }
  if (minimum >= 100000.f || maximum <= -100000.f) {
    KOV_ERR("Image has only pixels above 10^5 values or under -10^5");
  }
  h.minimum = minimum;
  // For values 0 to 510 and 256 steps the width is 510 / 256, about 1.992.
  h.binWidth = (maximum - minimum) / h.steps;
  std::vector<int> counts;
  for (int c = 0; c < h.channels; ++c) {
    counts.assign(static_cast<std::size_t>(h.steps), 0);
    for (long long i = 0; i < h.pixelCount; ++i) {
      const float v = ValueAt<float>(image, i, static_cast<unsigned>(c));
      // The index is found in floating point, so that a value far outside the range (or not
      // a number) is reported instead of being turned into an int.
      const double q = h.binWidth != 0.f ? (static_cast<double>(v) - minimum) / h.binWidth : 0.0;
      // Values with q in (-2, steps + 1) are truncated to an index; others, and NaN, which fails
      // both comparisons, get -2. The largest value may give q = steps and is moved into the last
      // bin, and -1 is moved to 0. A zero width puts every value in bin 0.
      int bin = q > -2.0 && q < h.steps + 1.0 ? static_cast<int>(q) : -2;
      if (bin == h.steps) bin = h.steps - 1;
      if (bin == -1) bin = 0;
      // A value still outside the bins is reported and skipped, and counting goes on with the next
      // pixel.
      if (bin < 0 || bin >= h.steps) {
        std::cout << "BAD pixel for histogramm: data[j]: " << v << " min-data: " << minimum
                  << " max-data: " << maximum << " index: " << std::trunc(q) << "\n";
        KOV_ERR("HISTOGRAMM IS WRONG, maybe TOO MANY STEPS/TOO WIDE RANGE");
        continue;
      }
      ++counts[static_cast<std::size_t>(bin)];
    }
    std::vector<FloatBin>& bins = h.floatBins[c];
    bins.resize(static_cast<std::size_t>(h.steps));
    bool zeroFound = false;
    for (int j = 0; j < h.steps; ++j) {
      bins[j] = {minimum + j * h.binWidth, minimum + (j + 1) * h.binWidth, counts[j]};
      if (!zeroFound && bins[j].lower <= 0.f && 0.f <= bins[j].upper) {
        h.zeroBin = j;
        zeroFound = true;
      }
    }
    Normalise(h, c, counts);
    float sum = 0.f;
    for (float n : h.normalised[c]) sum += n;
    std::cout << sum * 100.f << "% total\n" << h.steps << " steps in float-histogramm used\n";
  }
}

}  // namespace

void UpdateChannelHistograms(const ImageBase& image, ChannelHistograms& h) {
  h.pixelCount = static_cast<long long>(image.GetPixelCount());
  if (h.pixelCount < 1) KOV_ERR("No image for HISTOGRAMMS presented!");
  h.channels = static_cast<int>(image.GetChannelCount());
  if (h.channels < 1 || h.channels > 8) {
    std::cout << "Invalid amount of channels (allowed only 1, 2, 3, ..., 8 channels in the image"
              << std::endl;
    h.type = -1;
    h.channels = 0;
    return;
  }
  h.counts.assign(static_cast<std::size_t>(h.channels), {});
  h.floatBins.assign(static_cast<std::size_t>(h.channels), {});
  h.normalised.assign(static_cast<std::size_t>(h.channels), {});
  h.channelMaximum.assign(static_cast<std::size_t>(h.channels), 0.f);
  h.type = -1;
  // An empty image, or a storage type other than unsigned char or float, leaves type -1 with empty
  // per-channel vectors.
  if (image.IsEmpty()) {
    // Nothing to count.
  } else if (image.GetStorageType() == ImageBase::ST_unsignedchar) {
    CountBytes(image, h);
  } else if (image.GetStorageType() == ImageBase::ST_float) {
    CountFloats(image, h);
  }
  std::cout << "HISTOGRAMM UPDATED" << std::endl;
}

std::string BinText(const ChannelHistograms& h, int channel, int bin) {
  // A channel out of range gives empty text. That includes every channel after a refused update,
  // which sets channels to 0. A bin past the type's range, a zero float width or an unknown type
  // also give empty text. For values 0 .. 510, bin 0 reads Value 0 to 1.99219 at 0.390625 %, one
  // value in 256.
  if (channel < 0 || channel >= h.channels || bin < 0) return "";
  std::ostringstream text;
  if (h.type == 0 && bin <= 255) {
    text << "UnsignedChar (Channel " << channel << ") - Value " << bin << " ("
         << h.normalised[channel][bin] * 100.f << "% Total)";
  } else if (h.type == 1 && bin < h.steps && h.binWidth != 0.f) {
    text << "Float (Channel " << channel << ") - Value " << (h.minimum + bin * h.binWidth) << " to "
         << (h.minimum + (bin + 1) * h.binWidth) << " (" << h.normalised[channel][bin] * 100.f
         << "% Total)";
  }
  return text.str();
}

}  // namespace TARV

/*
 * Gaussian smoothing. ComputeKernel_ builds a normalised separable kernel and its integer form
 * from Sigma_ and Ratio_. Filter then either converts the image (single tap), runs the
 * single-channel cascade, or falls back to the general convolution. The cascade splits Sigma_ into
 * n passes of Sigma_ / sqrt(n), each a FixedPass_ on a second Gauss object with window half-width
 * K from 1 to 6. A FixedPass_ does a horizontal pass over the buffer as one signal, then a
 * vertical pass, either through a ring of float rows or, with a threshold, through a float work
 * image. Finally it shrinks the ROI by K.
 */
#include "Filter/Gauss.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertVector.h"
#include "Base/Image/Truncate.h"

namespace TARV {

using ImageConvertDetail::RunVectorised;

namespace {

// Sums of the two values at distance d, exact: integers for bytes, double for floats.
KOV_CONVERT_INLINE double PairSum(unsigned char a, unsigned char b) {
  // The sum of two bytes is exact, so each symmetric tap pair costs one multiply with no extra
  // rounding.
  return static_cast<double>(static_cast<int>(a) + static_cast<int>(b));
}
KOV_CONVERT_INLINE double PairSum(float a, float b) {
  return static_cast<double>(a) + static_cast<double>(b);
}

// Byte results go through TruncateToLowByte; float results are only narrowed from double.
KOV_CONVERT_INLINE void StoreSmoothed(double v, unsigned char& out) {
  out = TruncateToLowByte(v);
}
KOV_CONVERT_INLINE void StoreSmoothed(double v, float& out) {
  out = static_cast<float>(v);
}
KOV_CONVERT_INLINE void StoreCopied(float v, unsigned char& out) {
  out = TruncateToLowByte(v);
}
KOV_CONVERT_INLINE void StoreCopied(float v, float& out) {
  out = v;
}

// The threshold variants run two passes through a float work image. Horizontal pass over the
// whole buffer as one signal of n values.
template <int K, class In>
struct ProtectedSignal {
  // Windows run along the flat buffer, so near a row's ends they reach into the neighbouring row.
  // Only the first and last K values of the whole buffer are copied unsmoothed.
  static KOV_CONVERT_INLINE void Run(const In* __restrict x, float* __restrict out, std::size_t n,
                                     const double* taps, float threshold) {
    double w[K + 1];
    for (int d = 0; d <= K; ++d) w[d] = taps[d];
    // Head is capped at n, so a buffer shorter than K is copied whole instead of overrun.
    const std::size_t head = std::min<std::size_t>(K, n);
    for (std::size_t j = 0; j < head; ++j) out[j] = static_cast<float>(x[j]);
    for (std::size_t j = K; j + K < n; ++j) {
      double a = w[0] * static_cast<double>(x[j]);
      for (int d = 1; d <= K; ++d) a += w[d] * PairSum(x[j - d], x[j + d]);
      float r = static_cast<float>(a);
      bool keep = threshold >= x[j];
      // A value is kept unchanged when it, or any value in its window, is at or below the
      // threshold.
      for (int d = 1; d <= K; ++d) keep = keep || threshold >= x[j - d] || threshold >= x[j + d];
      if (keep) r = static_cast<float>(x[j]);
      out[j] = r;
    }
    // The tail starts no earlier than head, so a buffer shorter than 2K + 1 is still written
    // exactly once per value.
    for (std::size_t j = std::max<std::size_t>(head, n >= K ? n - K : 0); j < n; ++j)
      out[j] = static_cast<float>(x[j]);
  }
};

// Vertical pass from the float work image into the destination.
template <int K, class Out>
struct ProtectedColumns {
  static KOV_CONVERT_INLINE void Run(const float* t, Out* out, int width, int height,
                                     const double* taps, float threshold) {
    double w[K + 1];
    for (int d = 0; d <= K; ++d) w[d] = taps[d];
    auto copyRow = [&](int y) {
      for (int x = 0; x < width; ++x)
        StoreCopied(t[static_cast<std::size_t>(y) * width + x],
                    out[static_cast<std::size_t>(y) * width + x]);
    };
    // The first and last K rows are copied from the work image, so they carry only the horizontal
    // pass.
    const int head = std::min(K, height);
    for (int y = 0; y < head; ++y) copyRow(y);
    for (int y = K; y + K < height; ++y) {
      const float* __restrict c = t + static_cast<std::size_t>(y) * width;
      Out* __restrict o = out + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        double a = w[0] * static_cast<double>(c[x]);
        // Vertical neighbours are d * width apart, because the work image is read as rows of
        // exactly width floats.
        for (int d = 1; d <= K; ++d) a += w[d] * PairSum(c[x - d * width], c[x + d * width]);
        bool keep = threshold >= c[x];
        for (int d = 1; d <= K; ++d)
          keep = keep || threshold >= c[x + d * width] || threshold >= c[x - d * width];
        // A protected pixel keeps the work image's value, which the horizontal pass already
        // smoothed unless it protected that value too.
        if (keep) {
          StoreCopied(c[x], o[x]);
          continue;
        }
        StoreSmoothed(a, o[x]);
      }
    }
    for (int y = std::max(head, height - K); y < height; ++y) copyRow(y);
  }
};

// The plain passes in one sweep over the rows: each row of the horizontal pass (the buffer
// taken as one signal of n values) is rounded to float as a work image would hold it and kept
// in a ring of the 2K + 1 float rows the vertical pass reads, so no work image makes the round
// trip through memory. The ring holds floats, not doubles rounded to float: GCC 12's AVX-512
// build at -O3 dropped such a double -> float -> double round trip in the loop's epilogue. Output row y - K is written once row y is in the ring; every later
// read of the source lies in rows past y - K, so the source may be the destination.
template <int K, class In, class Out>
struct SmoothStrips {
  static KOV_CONVERT_INLINE void Run(const In* x, Out* out, int width, int height,
                                     const double* taps) {
    double w[K + 1];
    for (int d = 0; d <= K; ++d) w[d] = taps[d];
    constexpr int kRows = 2 * K + 1;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    // Row y lives in ring slot y % (2K + 1), so the ring holds exactly the latest 2K + 1
    // horizontally smoothed rows.
    std::vector<float> ring(static_cast<std::size_t>(kRows) * width);
    std::vector<double> values(static_cast<std::size_t>(width) + 2 * K);
    const auto ringRow = [&](int y) {
      return ring.data() + static_cast<std::size_t>(y % kRows) * width;
    };
    const auto copyRow = [&](int y) {
      const float* r = ringRow(y);
      Out* o = out + static_cast<std::size_t>(y) * width;
      for (int i = 0; i < width; ++i) StoreCopied(r[i], o[i]);
    };
    for (int y = 0; y < height; ++y) {
      float* __restrict h = ringRow(y);
      const std::size_t base = static_cast<std::size_t>(y) * width;
      // Lo and hi bound the part of row y whose window fits inside [K, n - K) of the whole buffer.
      // For example, with width 10, height 5 and K 2, row 0 smooths 2..9, row 4 smooths 40..47,
      // and the other rows smooth all ten values.
      const std::size_t lo = std::min(std::max<std::size_t>(base, K), base + width);
      const std::size_t hi = std::max(lo, std::min(base + width, n >= K ? n - K : 0));
      for (std::size_t j = base; j < lo; ++j) h[j - base] = static_cast<float>(x[j]);
      if (lo < hi) {
        double* __restrict v = values.data();
        const std::size_t len = hi - lo;
        // The stretch plus K values on each side is loaded into doubles once, so each tap pair
        // below adds two doubles.
        for (std::size_t i = 0; i < len + 2 * K; ++i) v[i] = static_cast<double>(x[lo - K + i]);
        float* __restrict hh = h + (lo - base);
        for (std::size_t j = 0; j < len; ++j) {
          double a = w[0] * v[j + K];
          for (int d = 1; d <= K; ++d) a += w[d] * (v[j + K - d] + v[j + K + d]);
          hh[j] = static_cast<float>(a);
        }
      }
      for (std::size_t j = hi; j < base + width; ++j) h[j - base] = static_cast<float>(x[j]);
      // Output row r = y - K needs ring rows r - K through y, all of which are now present.
      const int r = y - K;
      if (r < 0) continue;
      // The first K rows are copied with only the horizontal pass applied; the last K rows are
      // copied after the loop.
      if (r < K || r + K >= height) {
        copyRow(r);
        continue;
      }
      const float* c[kRows];
      for (int i = 0; i < kRows; ++i) c[i] = ringRow(r - K + i);
      Out* __restrict o = out + static_cast<std::size_t>(r) * width;
      for (int i = 0; i < width; ++i) {
        double a = w[0] * c[K][i];
        // The ring holds floats as a work image would, and PairSum widens each pair to double
        // before adding.
        for (int d = 1; d <= K; ++d) a += w[d] * PairSum(c[K - d][i], c[K + d][i]);
        StoreSmoothed(a, o[i]);
      }
    }
    // No row after these overwrote their ring slots, so the last K rows are still there to copy.
    for (int y = std::max(0, height - K); y < height; ++y) copyRow(y);
  }
};

// The fixed pass's ROI corners on one axis: shrunk by k, or both the midpoint when they cross.
void ShrinkAxis(unsigned ul, unsigned lr, int k, unsigned& newUl, unsigned& newLr) {
  // For example, ul 2, lr 10 and k 3 give 5 and 7, while ul 2 and lr 6 give a = 5 > b = 3, so both
  // become 4. Long arithmetic keeps lr < k from wrapping.
  const long a = static_cast<long>(ul) + k, b = static_cast<long>(lr) - k;
  if (a > b) {
    newUl = newLr = (ul + lr) / 2;
  } else {
    newUl = static_cast<unsigned>(a);
    newLr = static_cast<unsigned>(b);
  }
}

}  // namespace

// Copying clones the pass objects, so each filter keeps its own passes, with their own Sigma_,
// Ratio_ and caches.
template <class In, class Out>
Gauss<In, Out>::Gauss(const Gauss& other)
    : Convolution<In, Out>(other),
      Sigma_(other.Sigma_),
      Ratio_(other.Ratio_),
      KernelSigma_(other.KernelSigma_),
      KernelRatio_(other.KernelRatio_),
      FirstPass_(other.FirstPass_ ? other.FirstPass_->Clone() : nullptr),
      LaterPass_(other.LaterPass_ ? other.LaterPass_->Clone() : nullptr) {}

template <class In, class Out>
void Gauss<In, Out>::ComputeKernel_(double sigma, double ratio) {
  // The half-width is the largest distance d whose unnormalised tap exp(-d^2 / (2 sigma^2)) is
  // still at least ratio. For example, sigma 1 with ratio exp(-4.5) gives floor(sqrt(9)) = 3, so
  // seven taps.
  const int hw = static_cast<int>(std::floor(std::sqrt(std::log(ratio) * sigma * sigma * -2.0)));
  Vector<float> taps(2 * hw + 1);
  // Sigma 0 gives one tap of 1.0, which Filter turns into a plain conversion.
  if (sigma == 0.0) {
    taps = Vector<float>(1, 1.0f);
  } else {
    const double inv = 1.0 / (2.0 * sigma * sigma);
    double sum = 0.0;
    for (int i = 0; i <= hw; ++i) {
      // The exponent and the tap are each rounded to float, and their sum is accumulated in
      // double.
      const float e = static_cast<float>(-static_cast<double>(i * i) * inv);
      const float m = static_cast<float>(std::exp(static_cast<double>(e)));
      taps[hw - i] = taps[hw + i] = m;
      sum += 2.0 * m;
    }
    // At i = 0 both halves write the centre tap, so the loop counted it twice and one copy is
    // taken off.
    sum -= taps[hw];
    // Taps are scaled by a float reciprocal, so they sum to 1 only within float precision.
    const float norm = static_cast<float>(1.0 / sum);
    for (int i = 0; i < taps.size(); ++i) taps[i] = taps[i] * norm;
  }
  FilterKernel& k = this->Kernel_;
  k.SetSeparable(taps, taps, true);
  // Byte inputs count as 8 bits and float inputs as 32, in a 31-bit accumulator. One shift serves
  // all three because both directions use the same taps.
  const int shift = k.ComputeIntShift(StorageTypeOf<In>::value == ImageBase::ST_float ? 32 : 8, 31);
  k.CreateIntKernels(shift, shift, shift);
  // Recording the parameters lets UpdateKernel_ skip rebuilding until Sigma_ or Ratio_ changes.
  KernelSigma_ = sigma;
  KernelRatio_ = ratio;
}

template <class In, class Out>
void Gauss<In, Out>::UpdateKernel_() {
  // The comparison is exact, so any change, however small, rebuilds the kernel.
  if (Sigma_ != KernelSigma_ || Ratio_ != KernelRatio_) ComputeKernel_(Sigma_, Ratio_);
}

template <class In, class Out>
int Gauss<In, Out>::Filter(const Source& src, Destination& dst) {
  UpdateKernel_();
  const FilterKernel& k = this->Kernel_;
  // A single tap means no smoothing, so the image is only converted into dst's own storage type.
  const bool singleTap = k.Separable_ ? k.KernelH_.size() == 1 && k.KernelV_.size() == 1
                                      : k.Kernel2D_.num_rows() == 1 && k.Kernel2D_.num_cols() == 1;
  if (singleTap) return ImageConvert::ConvertST(src, dst, dst.GetStorageType());
  // Single-channel images under TBH_valid take the cascade. With resetROI false, each pass shrinks
  // the ROI left by the previous one.
  if (src.GetChannelCount() == 1 && this->BorderHandling_ == TBH_valid)
    return IterativeFilterGrey(src, dst, false);
  return Convolution<In, Out>::Filter(src, dst);
}

template <class In, class Out>
int Gauss<In, Out>::FilterInt(const Source& src, Destination& dst) {
  // FilterInt and FilterFloat only refresh the kernel first; the cascade is reached only through
  // Filter.
  UpdateKernel_();
  return Convolution<In, Out>::FilterInt(src, dst);
}

template <class In, class Out>
int Gauss<In, Out>::FilterFloat(const Source& src, Destination& dst) {
  UpdateKernel_();
  return Convolution<In, Out>::FilterFloat(src, dst);
}

template <class In, class Out>
int Gauss<In, Out>::IterativeFilterGrey(const Source& src, Destination& dst, bool resetROI) {
  // Pass objects are made on first use and then reused, each with its own kernel cache and float
  // work image.
  if (!FirstPass_) FirstPass_.reset(new Gauss());
  if (!LaterPass_) LaterPass_.reset(new Gauss());
  // C is the sigma at which a kernel with this Ratio_ first reaches half-width 1, since half-width
  // = floor(sigma / c).
  const double c = 1.0 / std::sqrt(-2.0 * std::log(Ratio_));
  // Variances add, so n passes of p = Sigma_ / sqrt(n) give Sigma_. For example, with c = 1 and
  // Sigma_ 9, n = floor(2.25 + 0.5) = 2 and p = 6.36. An n of 0 or 1 leaves p = Sigma_.
  const int n = static_cast<int>(std::floor(Sigma_ * Sigma_ / ((6.0 * c) * (6.0 * c)) + 0.5));
  const double p = n > 1 ? Sigma_ / static_cast<float>(std::sqrt(static_cast<double>(n))) : Sigma_;
  FirstPass_->Sigma_ = LaterPass_->Sigma_ = p;
  FirstPass_->Ratio_ = LaterPass_->Ratio_ = Ratio_;
  int (Gauss::*pass)(const Source&, Destination&) = &Gauss::Filter13x13Grey;
  // The pass size follows Sigma_, not p. Sigma_ in [(k - 1)c, kc) picks half-width k for k up to
  // 5; anything larger gets the 13x13 pass.
  if (Sigma_ < c)
    pass = &Gauss::Filter3x3Grey;
  else if (Sigma_ < 2 * c)
    pass = &Gauss::Filter5x5Grey;
  else if (Sigma_ < 3 * c)
    pass = &Gauss::Filter7x7Grey;
  else if (Sigma_ < 4 * c)
    pass = &Gauss::Filter9x9Grey;
  else if (Sigma_ < 5 * c)
    pass = &Gauss::Filter11x11Grey;
  ((*FirstPass_).*pass)(src, dst);
  // The first pass always runs once; any later passes filter dst in place.
  for (int i = 1; i < n; ++i) {
    // With resetROI, each pass works on the whole image instead of the previous pass's shrunk ROI,
    // and dst ends with its ROI unset.
    if (resetROI) dst.UnsetROI();
    // In place: the pass reads all of dst into its work image before writing dst.
    ((*LaterPass_).*pass)(dst, dst);
  }
  if (resetROI) dst.UnsetROI();
  return 0;
}

template <class In, class Out>
template <int K, bool Protect>
int Gauss<In, Out>::FixedPass_(const Source& src, Destination& dst, float threshold) {
  const double s2 = 2.0 * Sigma_ * Sigma_;
  // Ratio_ is set midway between the tap values at distances K and K + 1, so ComputeKernel_ yields
  // half-width exactly K. For example, with K 1 and Sigma_ 1: (0.6065 + 0.1353) / 2 = 0.3709, and
  // floor(sqrt(-2 ln 0.3709)) = floor(1.41) = 1.
  Ratio_ = (std::exp(-static_cast<double>(K * K) / s2) +
            std::exp(-static_cast<double>((K + 1) * (K + 1)) / s2)) /
           2.0;
  UpdateKernel_();
  const Vector<float>& taps = this->Kernel_.KernelH_;
  const int hw = (taps.size() - 1) >> 1;
  double w[K + 1];
  // W holds the centre tap and the K taps to its right. Missing ones, as with sigma 0's single
  // tap, become 0.
  for (int d = 0; d <= K; ++d) w[d] = hw + d < taps.size() ? taps[hw + d] : 0.0;
  const unsigned width = src.GetWidth(), height = src.GetHeight();
  unsigned ulx, uly, lrx, lry;
  src.GetROICorners(ulx, uly, lrx, lry);
  const std::size_t n = static_cast<std::size_t>(width) * height;
  if constexpr (Protect) {
    // The work image stays on the filter and is reallocated only when the shape changes.
    Image<float>& work = this->FloatWork_;
    if (work.GetWidth() != width || work.GetHeight() != height || work.GetChannelCount() != 1) {
      work.Release();
      work.Init(width, height, 1, ImageBase::ST_float, src.IsInterleaved());
    }
    if (n > 0)
      RunVectorised<ProtectedSignal<K, In>>(src.GetImageData(), work.GetImageData(), n, w,
                                            threshold);
    // Dst is fitted only after the horizontal pass has read all of src into the work image, so
    // filtering in place works on this path too.
    this->FitDestination_(dst, width, height, 1, true);
    if (n > 0)
      RunVectorised<ProtectedColumns<K, Out>>(static_cast<const float*>(work.GetImageData()),
                                              dst.GetImageData(), static_cast<int>(width),
                                              static_cast<int>(height),
                                              static_cast<const double*>(w), threshold);
  } else {
    // Fitting a destination that is the source would drop the values still to be read.
    Source kept;
    const Source* in = &src;
    // A single-channel call in place needs no copy: FitDestination_ leaves dst alone since its
    // shape already matches, and the sweep reads each source row before overwriting it.
    if (static_cast<const void*>(&src) == static_cast<const void*>(&dst) &&
        src.GetChannelCount() != 1) {
      kept = src;
      in = &kept;
    }
    // Dst always becomes one interleaved channel of width by height.
    this->FitDestination_(dst, width, height, 1, true);
    if (n > 0)
      RunVectorised<SmoothStrips<K, In, Out>>(in->GetImageData(), dst.GetImageData(),
                                              static_cast<int>(width), static_cast<int>(height),
                                              static_cast<const double*>(w));
  }
  unsigned nulx, nuly, nlrx, nlry;
  // The ROI follows TBH_valid whatever BorderHandling_ says: the source's ROI is shrunk by K on
  // each side.
  ShrinkAxis(ulx, lrx, K, nulx, nlrx);
  ShrinkAxis(uly, lry, K, nuly, nlry);
  dst.SetROICorners(nulx, nuly, nlrx, nlry);
  return 0;
}

template <class In, class Out>
int Gauss<In, Out>::Filter3x3Grey(const Source& src, Destination& dst) {
  return FixedPass_<1, false>(src, dst, 0.0f);
}
template <class In, class Out>
int Gauss<In, Out>::Filter5x5Grey(const Source& src, Destination& dst) {
  return FixedPass_<2, false>(src, dst, 0.0f);
}
// In each direction, a pixel whose window there holds a value at or below threshold keeps the
// value it had before that pass. Only the 3x3 and 5x5 sizes offer this.
template <class In, class Out>
int Gauss<In, Out>::Filter3x3GreyThreshold(const Source& src, Destination& dst, float threshold) {
  return FixedPass_<1, true>(src, dst, threshold);
}
template <class In, class Out>
int Gauss<In, Out>::Filter5x5GreyThreshold(const Source& src, Destination& dst, float threshold) {
  return FixedPass_<2, true>(src, dst, threshold);
}
template <class In, class Out>
int Gauss<In, Out>::Filter7x7Grey(const Source& src, Destination& dst) {
  return FixedPass_<3, false>(src, dst, 0.0f);
}
template <class In, class Out>
int Gauss<In, Out>::Filter9x9Grey(const Source& src, Destination& dst) {
  return FixedPass_<4, false>(src, dst, 0.0f);
}
template <class In, class Out>
int Gauss<In, Out>::Filter11x11Grey(const Source& src, Destination& dst) {
  return FixedPass_<5, false>(src, dst, 0.0f);
}
template <class In, class Out>
int Gauss<In, Out>::Filter13x13Grey(const Source& src, Destination& dst) {
  return FixedPass_<6, false>(src, dst, 0.0f);
}

// Only byte-to-byte and float-to-float are compiled.
template class Gauss<unsigned char, unsigned char>;
template class Gauss<float, float>;

}  // namespace TARV

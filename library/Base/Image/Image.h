#pragma once
// Typed images.
//
// Image<T> is an ImageBase whose storage type is fixed by its channel value type T and whose
// pixels are read and written as T. It adds no fields. Instances exist for
//
//   T               storage type       bytes per value
//   unsigned char   ST_unsignedchar    1
//   char            ST_char            1
//   int             ST_int             4
//   float           ST_float           4
//
// A typed image always holds values of its own type: assigning or constructing it from an image
// of another storage type converts the values (ImageConvert::ConvertST) and reports that the
// conversion happened. The same holds where it is reached as ImageBase (assignment, StealImage,
// Release, the file readers): it tells ImageBase its type through FixedStorageType_, so that
// the typed accessors below never walk a buffer of another type as T.
//
// Pixels are reached through GetImageData() (all values in storage order) or
// GetImageDataArray() (one pointer per row, per plane row when planar):
//
//   Image<float> depth(640, 480, 1);
//   float** rows = depth.GetImageDataArray();
//   rows[y][x] = 1.5f;                                  // interleaved: rows[y][x * channels + c]
//
// ROI scans (fills, minimum and maximum) visit rows ULy .. LRy-1 and columns ULx .. LRx-1 of the
// ROI rectangle, clipped to the image, so a ROI set beyond the image never leads outside it.
// Whole-image operations (thresholds, scale and shift) visit every value.

#include "Base/Image/ImageBase.h"

namespace TARV {

template <class T>
struct StorageTypeOf;
template <>
struct StorageTypeOf<unsigned char> {
  static constexpr ImageBase::StorageType value = ImageBase::ST_unsignedchar;
};
template <>
struct StorageTypeOf<char> {
  static constexpr ImageBase::StorageType value = ImageBase::ST_char;
};
template <>
struct StorageTypeOf<int> {
  static constexpr ImageBase::StorageType value = ImageBase::ST_int;
};
template <>
struct StorageTypeOf<float> {
  static constexpr ImageBase::StorageType value = ImageBase::ST_float;
};

template <class T>
class Image : public ImageBase {
 public:
  /// Empty image with the storage type of T.
  Image();
  Image(unsigned width, unsigned height, unsigned channels, bool interleaved = true);
  Image(const Image& other) = default;
  /// A copy of the source, converted to T when the source has another storage type.
  Image(const ImageBase& source);  // NOLINT: implicit like the copy it stands for
  ~Image() override;
  Image* Clone() const override;

  Image& operator=(const Image& other) = default;
  /// Equal storage types copy; different ones convert into T and report the error
  /// "Images have different storage type. Use ConvertST()". When no conversion exists the
  /// image is left empty.
  Image& operator=(const ImageBase& source);

  /// ImageBase::Init with the image's own storage type; the storage type argument is ignored.
  int Init(unsigned width, unsigned height, unsigned channels,
           StorageType ignored = StorageTypeOf<T>::value, bool interleaved = true);

  T* GetImageData() { return reinterpret_cast<T*>(ImageData_.get()); }
  const T* GetImageData() const { return reinterpret_cast<const T*>(ImageData_.get()); }
  T** GetImageDataArray() {
    return ImageDataArray_.empty() ? nullptr : reinterpret_cast<T**>(ImageDataArray_.data());
  }
  const T* const* GetImageDataArray() const {
    return ImageDataArray_.empty() ? nullptr
                                   : reinterpret_cast<const T* const*>(ImageDataArray_.data());
  }

  /// Every channel value inside the ROI becomes `value`; the image is taken as interleaved.
  void FillROIWithValue(T value);
  /// Channel c of every pixel inside the ROI becomes color[c]; both data orders.
  void FillROIWithColor(const T* color);
  /// Every value v >= threshold (whole image) becomes `value`.
  void ReplaceAboveThreshold(T threshold, T value);
  /// Every value v <= threshold (whole image) becomes `value`.
  void ReplaceBelowThreshold(T threshold, T value);

  /// Smallest and largest value of one channel inside the ROI, in scan order (ties keep the
  /// first position). minCoo and maxCoo, when given, receive (x, y). Nothing is written when
  /// the ROI covers no pixel or the channel does not exist.
  void GetMinMaxPixelValue(T& min, T& max, unsigned short channel = 0, unsigned* minCoo = nullptr,
                           unsigned* maxCoo = nullptr) const;
  /// From the extremes over all channels inside the ROI: scale = (b - a) / (max - min),
  /// shift = a - min, so that (v + shift) * scale maps [min, max] onto [0, b] for a = 0.
  /// -1 (outputs untouched) when max = min or the ROI covers no pixel.
  int GetScaleShift(double a, double b, double& scale, double& shift) const;
  /// Every value v of the whole image becomes (v + shift) * scale: float images in float
  /// arithmetic, integer images in double, truncated toward zero with their low bits kept.
  /// Returns 0.
  int ScaleShift(double scale, double shift);
  /// GetScaleShift, then ScaleShift over the whole image. 0, or the error of GetScaleShift.
  int ScaleShiftBetween(double a, double b);

  /// Bilinear interpolation by colour model: grey interpolates its one channel, RGB, BGR and
  /// RGBA their channel in either data order, other models only interleaved (planar: -1).
  /// No bounds check: callers keep 0 <= x <= width - 1 and 0 <= y <= height - 1.
  double BilinearInterpolation(double x, double y, unsigned short channel = 0) const;
  /// The same formula on channel `channel` of an interleaved image.
  double BilinearInterpolationInterleaved(double x, double y, unsigned short channel) const;

  /// Appends a one-channel image of the same size as a further channel (after the existing
  /// channels of every pixel, or as a further plane). 0 or -1.
  int AppendChannel(const Image& other);

 protected:
  StorageType FixedStorageType_() const override { return StorageTypeOf<T>::value; }

 private:
  /// The ROI window when the image holds values of T; see ImageBase::ROIWindow_.
  bool Window_(unsigned& ulx, unsigned& uly, unsigned& lrx, unsigned& lry) const;
  /// Number of values of T the image holds (0 when it holds none).
  std::size_t ValueCount_() const;
  bool MinMax_(T& min, T& max, unsigned short channel, unsigned* minCoo, unsigned* maxCoo) const;
  double Interpolate_(double x, double y, unsigned short channel, bool interleaved) const;
};

extern template class Image<unsigned char>;
extern template class Image<char>;
extern template class Image<int>;
extern template class Image<float>;

}  // namespace TARV

/*
 * Converts an image's values from one storage type to another, value by value, into a separate
 * destination. The destination takes the source's size, channel count, value order, colour model
 * and ROI. A request for the same type is a plain assignment. Each supported pair goes through a
 * Widen cast or a ValueKernels float kernel. Any other pair logs and returns -1, after the
 * destination has already been reinitialised to the target type.
 */
#include <cstdint>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ValueKernels.h"

namespace TARV {

namespace {

// Conversions that keep every value, or its low bits (the cast to an unsigned type is the
// modular one); the compiler vectorises these loops well.
template <class S, class D>
void Widen(const unsigned char* source, unsigned char* destination, std::size_t count) {
  // __restrict tells the compiler that the two buffers do not overlap, which is what lets it
  // vectorise; ConvertST refuses source == destination before any Widen call.
  const S* __restrict s = reinterpret_cast<const S*>(source);
  D* __restrict d = reinterpret_cast<D*>(destination);
  // A narrowing cast to an unsigned type keeps the low bits, so a uint32 300 becomes 44 (300 mod
  // 256), and -1 becomes 255.
  for (std::size_t i = 0; i < count; ++i) d[i] = static_cast<D>(s[i]);
}

}  // namespace

int ImageConvert::ConvertST(const ImageBase& source, ImageBase& destination,
                            ImageBase::StorageType target) {
  // The destination is reinitialised below before the source is read, so converting an image into
  // itself would change the data being read.
  if (&source == &destination) {
    KOV_ERR("source and destination must be different images");
    return -1;
  }
  if (destination.IsTyped() && destination.FixedStorageType_() != target) {
    KOV_ERR("destination is a typed image of " << destination.FixedStorageType_()
                                               << " and cannot hold " << target);
    return -1;
  }
  // Init runs before the same-type check and before any refusal, so even on -1 the destination
  // already has the source's shape and the target type.
  destination.Init(source.Width_, source.Height_, source.nChannelCount_, target,
                   source.InterleavedDataOrder_);
  if (target == source.StorageType_) {
    destination = source;
    return 0;
  }
  // Only the colour model is carried over here, and the ROI at the end; the tests show that the
  // destination keeps its own UUID and ends with empty meta data.
  destination.ColorModel_ = source.ColorModel_;

  // A header whose value size disagrees with its storage type is not walked.
  const bool readable =
      source.HoldsPixels_() && source.Depth_ != 0 &&
      static_cast<int>(source.Depth_) == ImageBase::GetSizeByte(source.StorageType_);
  // An unreadable header gives count 0, so the loops below write no values.
  const std::size_t count = readable ? source.HeaderBytes_() / source.Depth_ : 0;
  const unsigned char* s = source.ImageData_.get();
  unsigned char* d = destination.ImageData_.get();
  const ImageBase::StorageType from = source.StorageType_;
  switch (target) {
    case ImageBase::ST_unsignedchar:
      if (from == ImageBase::ST_char) {
        // Reinterpreting the bits maps a char -1 to 255.
        Widen<unsigned char, unsigned char>(s, d, count);  // the same bit pattern
      } else if (from == ImageBase::ST_int) {
        Widen<std::uint32_t, unsigned char>(s, d, count);  // its low 8 bits
      } else if (from == ImageBase::ST_float) {
        // Truncation toward zero, then the low byte: 300.7 becomes 300 and then 44, and -1.5
        // becomes -1 and then 255.
        ValueKernels::FloatToLowByte(reinterpret_cast<const float*>(s), d, count);
      } else {
        KOV_ERR("ConvertST() not fully implemented " << from);
        return -1;
      }
      break;
    case ImageBase::ST_unsignedshortint:
      if (from != ImageBase::ST_unsignedchar) {
        KOV_ERR("ConvertST() not fully implemented");
        return -1;
      }
      Widen<unsigned char, std::uint16_t>(s, d, count);
      break;
    case ImageBase::ST_int:
      if (from == ImageBase::ST_unsignedchar) {
        Widen<unsigned char, std::int32_t>(s, d, count);
      } else if (from == ImageBase::ST_char) {
        // Reading the values as signed char sign-extends them, so a byte holding -1 becomes the
        // int -1, not 255.
        Widen<signed char, std::int32_t>(s, d, count);
      } else if (from == ImageBase::ST_unsignedshortint) {
        Widen<std::uint16_t, std::int32_t>(s, d, count);
      } else if (from == ImageBase::ST_float) {
        // Values truncate toward zero; the tests expect NaN and values outside the int range to
        // become INT_MIN.
        ValueKernels::FloatToInt(reinterpret_cast<const float*>(s),
                                 reinterpret_cast<std::int32_t*>(d), count);
      } else {
        KOV_ERR("ConvertST() not fully implemented");
        return -1;
      }
      break;
    case ImageBase::ST_float:
      if (from == ImageBase::ST_unsignedchar) {
        ValueKernels::UCharToFloat(s, reinterpret_cast<float*>(d), count);
      } else if (from == ImageBase::ST_char) {
        Widen<signed char, float>(s, d, count);
      } else if (from == ImageBase::ST_unsignedshortint) {
        Widen<std::uint16_t, float>(s, d, count);
      } else if (from == ImageBase::ST_int) {
        Widen<std::int32_t, float>(s, d, count);
      } else {
        KOV_ERR("ConvertST() not fully implemented " << from);
        return -1;
      }
      break;
    default:
      KOV_ERR("ConvertST() not implemented for this target ST");
      return -1;
  }
  // The ROI is copied only after a successful conversion; every refusal returns before this point.
  unsigned ulx, uly, lrx, lry;
  source.ROI_.GetCorners(ulx, uly, lrx, lry);
  destination.ROI_.SetCorners(ulx, uly, lrx, lry);
  return 0;
}

}  // namespace TARV

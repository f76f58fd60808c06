// The general conversion entry point and the changes of data order.
//
// Convert works on untyped images: it lends the caller's pixel buffers to typed images of the
// source's value type (StealImage moves buffers without copying), runs the typed conversion
// and hands the buffers back, so the only pixel traffic is the conversion itself.

#include <algorithm>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"

namespace TARV {

namespace {

// Carries a type as an empty value, so a generic lambda gets its value type back as
// decltype(tag)::type.
template <class T>
struct Tag {
  using type = T;
};

/// Runs f(Tag<T>) for the value type T of `storageType`; false for any other storage type.
template <class F>
bool ForValueType(ImageBase::StorageType storageType, F&& f, int& result) {
  // Only unsigned char, char, int and float have typed kernels; result is set only when f ran, and
  // false tells the caller to report an invalid storage type.
  switch (storageType) {
    case ImageBase::ST_unsignedchar:
      result = f(Tag<unsigned char>());
      return true;
    case ImageBase::ST_char:
      result = f(Tag<char>());
      return true;
    case ImageBase::ST_int:
      result = f(Tag<int>());
      return true;
    case ImageBase::ST_float:
      result = f(Tag<float>());
      return true;
    default:
      return false;
  }
}

// Target models the separate-destination branch of Convert dispatches; any other target is refused
// with -3 before a buffer is lent, and CM_hsL is the only one that reaches the default branch of
// that dispatch.
bool Reachable(ImageBase::ColorModel target) {
  switch (target) {
    case ImageBase::CM_Grey:
    case ImageBase::CM_RGB:
    case ImageBase::CM_HSV:
    case ImageBase::CM_RGBA:
    case ImageBase::CM_HSL:
    case ImageBase::CM_hsL:
      return true;
    default:
      return false;
  }
}

/// Values a colour model stores for a width x height image (0 for models no kernel reads).
std::size_t ModelValues(ImageBase::ColorModel model, std::size_t width, std::size_t height) {
  // One value per pixel for single-channel and Bayer models, two for the packed 4:2:2 and 4:1:1
  // models, three or four for colour and alpha models.
  const std::size_t pixels = width * height;
  switch (model) {
    case ImageBase::CM_Grey:
    case ImageBase::CM_Bayer_RGGB:
    case ImageBase::CM_Bayer_GBRG:
    case ImageBase::CM_Bayer_GRBG:
    case ImageBase::CM_Bayer_BGGR:
    case ImageBase::CM_DepthAndVariance:
    case ImageBase::CM_Disparity:
    case ImageBase::CM_Depth:
      return pixels;
    case ImageBase::CM_YUYV422:
    case ImageBase::CM_UYVY422:
    case ImageBase::CM_YUV411:
      return 2 * pixels;
    case ImageBase::CM_RGB:
    case ImageBase::CM_BGR:
    case ImageBase::CM_HSV:
    case ImageBase::CM_HSL:
    case ImageBase::CM_hsL:
    case ImageBase::CM_PGR_XB3_F7M3_GBRG:
      return 3 * pixels;
    case ImageBase::CM_RGBA:
    case ImageBase::CM_BGRA:
      return 4 * pixels;
    case ImageBase::CM_YUV420P:
      // Y plane, U plane of pixels / 4, and the last value the V plane is read at.
      if (pixels == 0) return 0;
      // For 4 x 4: 16 Y values, U at 16 to 19, and the last pixel (3, 3) reads V at 20 + 2 + 1 =
      // 23, so 16 + 4 + 2 + 1 + 1 = 24 values.
      return pixels + pixels / 4 + width * ((height - 1) / 2) / 2 + (width - 1) / 2 + 1;
    default:
      return 0;
  }
}

}  // namespace

bool ImageConvert::HoldsModelValues_(const ImageBase& image) {
  // The buffer size is divided by Depth_, the bytes per value, to count values, with max keeping a
  // zero depth from dividing by zero; models that need 0 values pass unchecked.
  const std::size_t needed = ModelValues(image.ColorModel_, image.Width_, image.Height_);
  if (needed == 0 || (image.ImageData_ && image.BufferSize_ / std::max(1u, image.Depth_) >= needed))
    return true;
  KOV_ERR("image of " << image.Width_ << "x" << image.Height_ << " holds fewer values than "
                      << image.ColorModel_ << " needs");
  return false;
}

void ImageConvert::MakeGrey_(ImageBase& image) {
  // Keeps the buffer and only relabels it: one channel, a row of Width_ values, grey model, with
  // row pointers recomputed from the new step.
  image.nChannelCount_ = 1;
  image.WidthStep_ = static_cast<int>(image.Depth_ * image.Width_);
  image.ColorModel_ = ImageBase::CM_Grey;
  image.UpdateRowPointers_();
}

void ImageConvert::SetDataOrder_(ImageBase& image, bool interleaved) {
  image.InterleavedDataOrder_ = interleaved;
  // Interleaved rows hold every channel of each pixel, planar rows one plane's row: a 2-wide float
  // image of 3 channels gets 24 or 8 bytes.
  image.WidthStep_ =
      static_cast<int>(image.Depth_ * image.Width_ * (interleaved ? image.nChannelCount_ : 1));
  image.UpdateRowPointers_();
}

int ImageConvert::Convert(ImageBase& source, ImageBase& destination, ImageBase::ColorModel target,
                          bool planar) {
  // A destination without a storage type takes the source's; one with another type is refused
  // before anything moves.
  if (destination.StorageType_ != ImageBase::ST_invalid &&
      destination.StorageType_ != source.StorageType_) {
    KOV_ERR("color model conversion cannot convert image from StorageType "
            << source.StorageType_ << " to an image with StorageType " << destination.StorageType_);
    return -1;
  }
  // Two images without pixels count as one buffer as well.
  const bool inPlace = source.ImageData_ == destination.ImageData_;
  int result = 0;
  // Same buffer: only a change to grey is done in place, and a model already equal to the target
  // skips conversion and goes straight to the layout step.
  if (inPlace) {
    if (source.ColorModel_ != target) {
      if (target != ImageBase::CM_Grey) {
        KOV_ERR("no In-Place-conversion for sourceColorModel:"
                << source.ColorModel_ << " to targetColorModel:" << target
                << "\ncan only In-Place-convert to CM_Grey");
        return -3;
      }
      // Lends the source buffer to a typed image, converts it where it lies and hands it back; the
      // IsEmpty guards keep an image without pixels out of StealImage.
      auto toGrey = [&source](auto tag) {
        Image<typename decltype(tag)::type> work;
        if (!source.IsEmpty()) work.StealImage(source);
        const int r = IP_ToGrey(work);
        if (!work.IsEmpty()) source.StealImage(work);
        return r;
      };
      if (!ForValueType(source.StorageType_, toGrey, result)) {
        KOV_ERR("invalid storage type in source image");
        return -2;
      }
      // A failed kernel returns its code before any change of data order.
      if (result < 0) return result;
    }
  } else {
    // The target is checked before the storage type, so an unreachable target reports -3 whatever
    // the storage type.
    if (!Reachable(target)) {
      KOV_ERR("no conversion available to targetColorModel:" << target);
      return -3;
    }
    auto convert = [&source, &destination, target](auto tag) {
      using T = typename decltype(tag)::type;
      Image<T> lent, converted;
      if (!source.IsEmpty()) lent.StealImage(source);
      int r;
      switch (target) {
        case ImageBase::CM_Grey:
          r = ToGrey(lent, converted);
          break;
        case ImageBase::CM_RGB:
          r = ToRGB(lent, converted);
          break;
        case ImageBase::CM_HSV:
          r = ToHSV(lent, converted);
          break;
        case ImageBase::CM_RGBA:
          r = ToRGBA(lent, converted);
          break;
        case ImageBase::CM_HSL:
          r = ToHSL(lent, converted);
          break;
        // Reachable leaves only CM_hsL for this branch.
        default:
          r = TohsL(lent, converted);
          break;
      }
      // The source gets its buffer back whether the kernel succeeded or not, so a refusal leaves
      // the caller's pixels where they were.
      if (!lent.IsEmpty()) source.StealImage(lent);
      // The destination takes the result only on success; a failed conversion leaves its previous
      // buffer.
      if (r >= 0 && !converted.IsEmpty()) destination.StealImage(converted);
      return r;
    };
    if (!ForValueType(source.StorageType_, convert, result)) {
      KOV_ERR("invalid storage type in source image");
      return -2;
    }
    if (result < 0) return result;
  }

  // The converted image is taken to share the source's data order, so nothing more is done when
  // that order already matches the request: an interleaved source with planar false returns here,
  // one with planar true is made planar.
  if (source.InterleavedDataOrder_ != planar) return 0;
  ImageBase& image = inPlace ? source : destination;
  // An interleaved source means the result leaves interleaved order and goes planar.
  const bool toPlanar = source.InterleavedDataOrder_;
  auto relayout = [&image, toPlanar](auto tag) {
    using T = typename decltype(tag)::type;
    Image<T> lent, changed;
    if (!image.IsEmpty()) lent.StealImage(image);
    const int r = toPlanar ? ToPlanar(lent, changed) : ToInterleaved(lent, changed);
    // On failure or an empty result the lent buffer goes back unchanged.
    if (r < 0 || changed.IsEmpty()) {
      if (!lent.IsEmpty()) image.StealImage(lent);
      return r;
    }
    image.StealImage(changed);
    image.MetaData_ = lent.MetaData_;  // the layout change keeps the image's meta data
    return r;
  };
  // The source's storage type serves for the destination too, since the first check lets only an
  // equal or unset destination type through.
  if (!ForValueType(source.StorageType_, relayout, result)) {
    KOV_ERR("invalid storage type in source image");
    return -2;
  }
  // Any non-negative layout code collapses to 0.
  return result < 0 ? result : 0;
}

template <class T>
int ImageConvert::ToPlanar(const Image<T>& source, Image<T>& destination) {
  // A buffer shorter than the model needs is refused before any read.
  if (!HoldsModelValues_(source)) return -1;
  const bool sameImage = &source == &destination;
  // A destination of another size or channel count is released and made anew as planar; one of
  // matching shape is written over as it stands.
  if (!sameImage && !destination.IsEmpty() &&
      (destination.GetWidth() != source.GetWidth() ||
       destination.GetHeight() != source.GetHeight() ||
       destination.GetChannelCount() != source.GetChannelCount())) {
    destination.Release();
  }
  if (destination.IsEmpty())
    destination.Init(source.GetWidth(), source.GetHeight(), source.GetChannelCount(),
                     StorageTypeOf<T>::value, false);

  const std::size_t n = source.GetPixelCount();
  const T* s = source.GetImageData();
  // The new layout is built apart when it replaces the source's own values.
  std::vector<T> scratch(
      sameImage ? ModelValues(source.GetColorModel(), source.GetWidth(), source.GetHeight()) : 0);
  // Writing straight into the source's buffer would overwrite values still to be read, so the
  // same-image case fills scratch and copies it back.
  T* d = sameImage ? scratch.data() : destination.GetImageData();
  int result = 0;
  switch (source.GetColorModel()) {
    case ImageBase::CM_RGB:
    case ImageBase::CM_BGR:
    case ImageBase::CM_HSV:
      // Pixel i's three values go to position i of three planes of n: {1, 2, 3, 4, 5, 6} becomes
      // {1, 4, 2, 5, 3, 6}.
      for (std::size_t i = 0; i < n; ++i) {
        d[i] = s[3 * i];
        d[n + i] = s[3 * i + 1];
        d[2 * n + i] = s[3 * i + 2];
      }
      break;
    case ImageBase::CM_YUYV422:
      // Every even value is a Y sample; each pixel pair shares one U at 4p + 1 and one V at 4p +
      // 3, giving U and V planes of n / 2: y u Y v 1 U 2 V becomes y Y 1 2 u U v V.
      for (std::size_t i = 0; i < n; ++i) d[i] = s[2 * i];
      for (std::size_t p = 0; p < n / 2; ++p) {
        d[n + p] = s[4 * p + 1];
        d[n + n / 2 + p] = s[4 * p + 3];
      }
      break;
    default:
      KOV_ERR("conversion to planar only implemented for RGB, BGR and"
              << " YUYV422 images!");
      result = -1;
      break;
  }
  // Copies back only on success, so a refusal leaves the image's own values.
  if (sameImage && result == 0)
    std::copy(scratch.begin(), scratch.end(), destination.GetImageData());
  destination.SetColorModel(source.GetColorModel());
  // The row step becomes one plane's row, Depth_ * Width_ bytes.
  SetDataOrder_(destination, false);
  return result;
}

template <class T>
int ImageConvert::ToInterleaved(const Image<T>& source, Image<T>& destination) {
  // Grey and every model other than RGB, BGR and HSV are refused with -1 before the destination is
  // touched.
  switch (source.GetColorModel()) {
    case ImageBase::CM_Grey:
      KOV_ERR(
          "Does not make sense to convert grey images to interleaved or planar. Target image "
          "left unchanged!");
      return -1;
    case ImageBase::CM_RGB:
    case ImageBase::CM_BGR:
    case ImageBase::CM_HSV:
      return ToInterleavedRGB_(source, destination);
    default:
      KOV_ERR(
          "Conversion To Interleaved only implemented for ImageBase::CM_HSV, "
          "ImageBase::CM_BGR, ImageBase::CM_RGB. Target image left unchanged!");
      return -1;
  }
}

template <class T>
int ImageConvert::ToInterleavedRGB_(const Image<T>& source, Image<T>& destination) {
  if (!HoldsModelValues_(source)) return -1;
  const bool sameImage = &source == &destination;
  // A separate destination is always released and remade with the source's size, channels and
  // model, even when it already fitted.
  if (!sameImage) {
    if (!destination.IsEmpty()) destination.Release();
    destination.Init(source.GetWidth(), source.GetHeight(), source.GetChannelCount());
    destination.SetColorModel(source.GetColorModel());
  }
  const std::size_t n = source.GetPixelCount();
  const T* s = source.GetImageData();
  // An already interleaved source is reported but not refused: its 3 * n values are copied
  // unchanged and 0 returned.
  if (source.IsInterleaved()) {
    KOV_ERR("Source image was already interleaved.");
    if (!sameImage) std::copy_n(s, 3 * n, destination.GetImageData());
    return 0;
  }
  // Same image: the interleaved values are built in scratch, since writing in place would
  // overwrite plane values not yet read.
  std::vector<T> scratch(sameImage ? 3 * n : 0);
  T* d = sameImage ? scratch.data() : destination.GetImageData();
  for (std::size_t i = 0; i < n; ++i) {
    d[3 * i] = s[i];
    d[3 * i + 1] = s[n + i];
    d[3 * i + 2] = s[2 * n + i];
  }
  if (sameImage) std::copy(scratch.begin(), scratch.end(), destination.GetImageData());
  SetDataOrder_(destination, true);
  return 0;
}

// The templates are defined in this file, so each supported value type is instantiated explicitly;
// calls with any other value type find no definition at link time.
#define KOV_INSTANTIATE_LAYOUT(T)                                     \
  template int ImageConvert::ToPlanar<T>(const Image<T>&, Image<T>&); \
  template int ImageConvert::ToInterleaved<T>(const Image<T>&, Image<T>&);
KOV_INSTANTIATE_LAYOUT(unsigned char)
KOV_INSTANTIATE_LAYOUT(char)
KOV_INSTANTIATE_LAYOUT(int)
KOV_INSTANTIATE_LAYOUT(float)
#undef KOV_INSTANTIATE_LAYOUT

}  // namespace TARV

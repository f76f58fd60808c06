/*
 * Defines the non-template parts of ImageBase: allocation and release of the owned pixel buffer
 * and its row pointers, deep copy and buffer hand-over, in-place and padded geometry operations,
 * ROI pasting and diagnostic printing. Init, assignment and StealImage all end with a buffer and
 * header that agree, and rebuild or move the row pointers last because those are derived from
 * both. Every path that could give a typed image a buffer of another storage type goes through
 * ConvertFrom_ instead. Byte counts are formed with CheckedProduct, so an overflowing size throws
 * std::bad_alloc or is rejected rather than wrapping.
 */
#include "Base/Image/ImageBase.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvert.h"

namespace TARV {

namespace {

constexpr int kNativeVersion = 320;

// a * b * c * d, or SIZE_MAX when the product does not fit.
std::size_t CheckedProduct(std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
  // The overflow builtins check each partial product, so the order of the factors does not matter;
  // 4096 x 4096 x 4 x 8 gives 536,870,912 and is returned as is.
  std::size_t r = 0;
  if (__builtin_mul_overflow(a, b, &r) || __builtin_mul_overflow(r, c, &r) ||
      __builtin_mul_overflow(r, d, &r))
    return std::numeric_limits<std::size_t>::max();
  return r;
}

// Only a default guess from the channel count; callers needing BGR, YUV and so on set the model
// afterwards.
ImageBase::ColorModel ColorModelFromChannels(unsigned channels) {
  switch (channels) {
    case 1:
      return ImageBase::CM_Grey;
    case 2:
      return ImageBase::CM_YUYV422;
    case 3:
      return ImageBase::CM_RGB;
    case 4:
      return ImageBase::CM_RGBA;
    default:
      return ImageBase::CM_invalid;
  }
}

unsigned SmallestPowerOfTwo(unsigned n) {
  if (n == 0) return 0;
  // Doubles until it reaches n, e.g. n = 5 steps 1, 2, 4, 8 and returns 8, while n = 8 returns 8
  // itself.
  std::uint64_t p = 1;
  while (p < n) p <<= 1;
  return static_cast<unsigned>(p);
}

}  // namespace

ImageBase::ImageBase()
    : ColorModel_(CM_invalid),
      StorageType_(ST_invalid),
      nChannelCount_(0),
      Depth_(0),
      BitDepth_(0),
      Width_(0),
      Height_(0),
      InterleavedDataOrder_(true),
      WidthStep_(0),
      BufferSize_(0) {}

// Init runs while only ImageBase is constructed, so Release inside it resets the storage type as
// for an untyped image; Init then sets the requested one.
ImageBase::ImageBase(unsigned width, unsigned height, unsigned channels, StorageType storageType,
                     bool interleaved)
    : ImageBase() {
  Init(width, height, channels, storageType, interleaved);
}

// Virtual calls made inside a constructor resolve to ImageBase's own FixedStorageType_, so this
// assignment always takes the untyped path, even when a typed image is being copied.
ImageBase::ImageBase(const ImageBase& other) : ImageBase() {
  *this = other;
}

ImageBase::~ImageBase() = default;

ImageBase* ImageBase::Clone() const {
  return new ImageBase(*this);
}

ImageBase::StorageType ImageBase::FixedStorageType_() const {
  return ST_invalid;
}

int ImageBase::ConvertFrom_(const ImageBase& source) {
  // On failure the image is emptied, so a typed image is never left with a partly converted
  // buffer.
  if (ImageConvert::ConvertST(source, *this, FixedStorageType_()) == 0) return 0;
  Release();
  return -1;
}

void ImageBase::AllocateBuffer_(std::size_t bytes) {
  // The old buffer is freed and the size zeroed before the new allocation, so if new throws, the
  // image is consistently empty rather than holding a stale size.
  ImageData_.reset();
  BufferSize_ = 0;
  if (bytes == 0) return;
  ImageData_.reset(new unsigned char[bytes]);
  BufferSize_ = bytes;
}

int ImageBase::Init(unsigned width, unsigned height, unsigned channels, StorageType storageType,
                    bool interleaved) {
  const unsigned depth = static_cast<unsigned>(GetSizeByte(storageType));
  // Computed before anything is released, so a size that would overflow throws while the image is
  // still intact.
  const std::size_t bytes = CheckedProduct(width, height, channels, depth);
  if (bytes == std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  // A buffer of the same size is reused; its content was undefined for the caller anyway.
  std::unique_ptr<unsigned char[]> reuse;
  std::size_t reuseSize = 0;
  if (ImageData_) {
    // Reuse depends only on the total byte count: 640x480x3 bytes and 480x640x3 bytes, both
    // 921,600, share a buffer.
    if (BufferSize_ == bytes) {
      reuse = std::move(ImageData_);
      reuseSize = BufferSize_;
    }
    // Release also clears meta data and the ROI, so even a reused buffer leaves no companion data
    // from the previous image.
    Release();
  }
  Width_ = width;
  Height_ = height;
  nChannelCount_ = channels;
  StorageType_ = storageType;
  ROI_.Resize(width, height);
  ROI_.UnsetROI();
  Depth_ = depth;
  BitDepth_ = 8 * static_cast<int>(depth);
  InterleavedDataOrder_ = interleaved;
  if (reuse) {
    ImageData_ = std::move(reuse);
    BufferSize_ = reuseSize;
  } else {
    AllocateBuffer_(bytes);
  }
  ColorModel_ = ColorModelFromChannels(channels);
  // For example, a 640-wide float RGB image has a step of 4 * 640 * 3 = 7680 bytes interleaved and
  // 4 * 640 = 2560 bytes planar.
  WidthStep_ = static_cast<int>(interleaved ? static_cast<std::size_t>(depth) * width * channels
                                            : static_cast<std::size_t>(depth) * width);
  // Must follow the header and buffer assignments above, since the row pointers are derived from
  // both.
  UpdateRowPointers_();
  return 0;
}

void ImageBase::Release() {
  ImageData_.reset();
  BufferSize_ = 0;
  ImageDataArray_.clear();
  nChannelCount_ = 0;
  Width_ = 0;
  Height_ = 0;
  WidthStep_ = 0;
  ColorModel_ = CM_invalid;
  // An untyped image gets ST_invalid and hence a Depth_ of 0; a typed image keeps its fixed type
  // and value size, so later Init or copy calls still see them.
  StorageType_ = FixedStorageType_();
  Depth_ = static_cast<unsigned>(GetSizeByte(StorageType_));
  BitDepth_ = 8 * static_cast<int>(Depth_);
  ROI_.Release();
  MetaData_.Clear();
}

std::size_t ImageBase::HeaderBytes_() const {
  return CheckedProduct(Width_, Height_, nChannelCount_, Depth_);
}

int ImageBase::UpdateRowPointers_() {
  ImageDataArray_.clear();
  if (!ImageData_ || Width_ == 0 || Height_ == 0) return 0;
  const std::size_t rows =
      InterleavedDataOrder_ ? Height_ : static_cast<std::size_t>(Height_) * nChannelCount_;
  const std::size_t step = WidthStep_ > 0 ? static_cast<std::size_t>(WidthStep_) : 0;
  // Comparing rows against BufferSize_ / step avoids computing rows * step, which could overflow;
  // 480 rows of 1920 bytes fit exactly into 921,600 bytes.
  if (step == 0 || rows > BufferSize_ / step) return -1;
  ImageDataArray_.resize(rows);
  for (std::size_t i = 0; i < rows; ++i) ImageDataArray_[i] = ImageData_.get() + i * step;
  return 0;
}

ImageBase& ImageBase::operator=(const ImageBase& other) {
  if (this == &other) return *this;
  // A typed image must not adopt a foreign storage type, so it converts instead; the error is
  // reported even when the conversion succeeds.
  if (IsTyped() && other.StorageType_ != FixedStorageType_()) {
    ConvertFrom_(other);
    KOV_ERR("Images have different storage type. Use ConvertST()");
    return *this;
  }
  // The buffer is kept only when pixel count, channel count, storage type and byte size all match;
  // otherwise it is released and reallocated below.
  if (ImageData_ && (!other.ImageData_ || GetPixelCount() != other.GetPixelCount() ||
                     nChannelCount_ != other.nChannelCount_ || StorageType_ != other.StorageType_ ||
                     BufferSize_ != other.BufferSize_))
    Release();
  if (!ImageData_ && other.ImageData_) AllocateBuffer_(other.BufferSize_);
  // Copies the source's byte size, which after the checks above always equals this buffer's size.
  if (other.ImageData_) std::memcpy(ImageData_.get(), other.ImageData_.get(), other.BufferSize_);
  StorageType_ = other.StorageType_;
  ColorModel_ = other.ColorModel_;
  nChannelCount_ = other.nChannelCount_;
  Depth_ = other.Depth_;
  BitDepth_ = other.BitDepth_;
  Width_ = other.Width_;
  Height_ = other.Height_;
  InterleavedDataOrder_ = other.InterleavedDataOrder_;
  WidthStep_ = other.WidthStep_;
  UUID_ = other.UUID_;
  MetaData_ = other.MetaData_;
  ROI_ = other.ROI_;
  // Last, because the row pointers depend on the header just copied and must point into this
  // buffer, not the source's.
  UpdateRowPointers_();
  return *this;
}

int ImageBase::GetSizeByte(StorageType storageType) {
  switch (storageType) {
    case ST_invalid:
      return 0;
    case ST_unsignedchar:
    case ST_char:
      return 1;
    case ST_unsignedshortint:
    case ST_shortint:
      return 2;
    case ST_unsignedint:
    case ST_int:
    case ST_float:
      return 4;
    case ST_double:
      return 8;
  }
  // Reached only for values outside the enumerators, since every listed case returns.
  KOV_ERR("unsupported StorageType:" << storageType);
  return 0;
}

int ImageBase::StealImage(ImageBase& source) {
  // Checked before the self test, so stealing from oneself succeeds only when the image holds
  // pixels.
  if (!source.ImageData_) {
    KOV_ERR("tried to steal empty image");
    return -1;
  }
  if (&source == this) return 0;
  if (IsTyped() && source.StorageType_ != FixedStorageType_()) {
    const int converted = ConvertFrom_(source);
    KOV_ERR("Images have different storage type. Use ConvertST()");
    if (converted != 0) return converted;
    MetaData_ = std::move(source.MetaData_);
    source.MetaData_.Clear();
    // After a successful conversion the source still gives up its pixels and row pointers, but
    // keeps its header.
    source.AllocateBuffer_(0);
    source.ImageDataArray_.clear();
    return 0;
  }
  // Releasing before the move keeps this image's own identifier, which StealImage never copies.
  if (ImageData_) Release();
  ImageData_ = std::move(source.ImageData_);
  BufferSize_ = source.BufferSize_;
  // The source keeps width, height and type, so afterwards its header describes pixels it no
  // longer has; IsEmpty is the test to use.
  source.BufferSize_ = 0;
  ImageDataArray_ = std::move(source.ImageDataArray_);
  source.ImageDataArray_.clear();
  nChannelCount_ = source.nChannelCount_;
  ColorModel_ = source.ColorModel_;
  StorageType_ = source.StorageType_;
  InterleavedDataOrder_ = source.InterleavedDataOrder_;
  Width_ = source.Width_;
  Height_ = source.Height_;
  Depth_ = source.Depth_;
  BitDepth_ = source.BitDepth_;
  WidthStep_ = source.WidthStep_;
  ROI_ = source.ROI_;
  MetaData_ = std::move(source.MetaData_);
  source.MetaData_.Clear();
  return 0;
}

int ImageBase::TakeOverFilled_(ImageBase& filled) {
  // Copied first because StealImage leaves the receiver's identifier untouched, so this is the
  // only way the identifier the fill produced reaches the typed image.
  UUID_ = filled.UUID_;
  if (!filled.IsEmpty()) return StealImage(filled);
  Release();
  return 0;
}

void ImageBase::CopyIn(const void* data) {
  // Copies the header's byte count, not BufferSize_; the HoldsPixels_ guard ensures the buffer is
  // at least that large.
  if (HoldsPixels_() && data != nullptr) std::memcpy(ImageData_.get(), data, HeaderBytes_());
}

void ImageBase::PrintPixelValue(const ImageBase& image, unsigned x, unsigned y,
                                unsigned short channel, std::ostream& os) {
  switch (image.StorageType_) {
    case ST_unsignedchar:
      // Char values go through int so they print as numbers instead of characters.
      os << static_cast<int>(image.PixelValue<unsigned char>(x, y, channel));
      return;
    case ST_char:
      os << static_cast<int>(image.PixelValue<signed char>(x, y, channel));
      return;
    case ST_int:
      os << image.PixelValue<int>(x, y, channel);
      return;
    case ST_float:
      os << image.PixelValue<float>(x, y, channel);
      return;
    default:
      KOV_ERR("unknown StorageType " << image.StorageType_ << "detected");
      os << "?";
  }
}

int ImageBase::SetROICorners(unsigned ulx, unsigned uly, unsigned lrx, unsigned lry) {
  return ROI_.SetCorners(ulx, uly, lrx, lry);
}

void ImageBase::UnsetROI() {
  ROI_.UnsetROI();
}

void ImageBase::GetROICorners(unsigned& ulx, unsigned& uly, unsigned& lrx, unsigned& lry) const {
  ROI_.GetCorners(ulx, uly, lrx, lry);
}

bool ImageBase::ROIWindow_(unsigned& ulx, unsigned& uly, unsigned& lrx, unsigned& lry) const {
  ROI_.GetCorners(ulx, uly, lrx, lry);
  // The lower-right corner is clamped first and the upper-left to it, so ulx <= lrx holds; ROI
  // (700,0)-(800,10) on a 640x480 image clips to (640,0)-(640,10) and yields false.
  lrx = std::min(lrx, Width_);
  lry = std::min(lry, Height_);
  ulx = std::min(ulx, lrx);
  uly = std::min(uly, lry);
  return HoldsPixels_() && ulx < lrx && uly < lry;
}

int ImageBase::Flip() {
  if (HeaderBytes_() == 0 || !HoldsPixels_()) return -1;
  if (!InterleavedDataOrder_) {
    KOV_ERR("Flip not implemented for planar images.");
    return -1;
  }
  // Rows are swapped in place: the same result as copying into a new buffer, without one.
  const std::size_t rowBytes = HeaderBytes_() / Height_;
  std::vector<unsigned char> row(rowBytes);
  unsigned char* data = ImageData_.get();
  // With Height 5 the pairs (0,4) and (1,3) are swapped and the middle row stays; a single row
  // swaps nothing.
  for (unsigned top = 0, bottom = Height_ - 1; top < bottom; ++top, --bottom) {
    unsigned char* a = data + top * rowBytes;
    unsigned char* b = data + bottom * rowBytes;
    std::memcpy(row.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.data(), rowBytes);
  }
  return 0;
}

int ImageBase::Pad(ImageBase& destination, unsigned newWidth, unsigned newHeight,
                   int padValue) const {
  if (!InterleavedDataOrder_) {
    KOV_ERR("can work on interleaved images, only. Sorry.");
    return -1;
  }
  if (newWidth < Width_ || newHeight < Height_) {
    KOV_ERR("can only increase image size. Sorry.");
    return -1;
  }
  // Built apart when it replaces this image, or when a typed destination has to convert it.
  if (&destination == this ||
      (destination.IsTyped() && destination.FixedStorageType_() != StorageType_)) {
    ImageBase padded;
    Pad(padded, newWidth, newHeight, padValue);
    if (padded.IsEmpty()) {
      // An empty result is assigned so the destination also becomes empty; otherwise its buffer is
      // handed over without copying.
      destination = padded;
    } else {
      destination.StealImage(padded);
      destination.UUID_.Invalidate();
    }
    return 0;
  }
  destination.Init(newWidth, newHeight, nChannelCount_, StorageType_, true);
  destination.UUID_.Invalidate();
  destination.MetaData_.Clear();
  // Init derives 8 * Depth_, so a smaller used bit depth such as 12 in 16-bit values has to be
  // copied explicitly.
  destination.BitDepth_ = BitDepth_;
  if (!destination.HoldsPixels_()) return 0;
  // The pad byte is repeated across every byte, so padValue 0x1FF fills with 0xFF, and each value
  // of a multi-byte type gets that byte in all its positions.
  const unsigned char pad = static_cast<unsigned char>(padValue & 0xff);
  const std::size_t pixelBytes = static_cast<std::size_t>(Depth_) * nChannelCount_;
  const std::size_t srcRow = pixelBytes * Width_;
  const std::size_t dstRow = pixelBytes * newWidth;
  // An image without pixels contributes no rows, and the whole destination is padded.
  const unsigned copiedRows = HoldsPixels_() ? Height_ : 0;
  unsigned char* dst = destination.ImageData_.get();
  for (unsigned y = 0; y < newHeight; ++y) {
    unsigned char* row = dst + y * dstRow;
    std::size_t filled = 0;
    // For a 3x2 RGB byte image padded to 4x4: srcRow 9, dstRow 12; rows 0 and 1 copy 9 bytes and
    // pad 3, and rows 2 and 3 are pad only.
    if (y < copiedRows) {
      std::memcpy(row, ImageData_.get() + y * srcRow, srcRow);
      filled = srcRow;
    }
    std::memset(row + filled, pad, dstRow - filled);
  }
  return 0;
}

bool ImageBase::IsPowerOfTwoSize(unsigned& powerWidth, unsigned& powerHeight) const {
  powerWidth = SmallestPowerOfTwo(Width_);
  powerHeight = SmallestPowerOfTwo(Height_);
  return powerWidth == Width_ && powerHeight == Height_;
}

int ImageBase::PadToPowerOfTwo(ImageBase& destination, int padValue) const {
  unsigned w = 0, h = 0;
  if (IsPowerOfTwoSize(w, h)) {
    // A plain copy, so identifier and meta data are kept here, unlike with Pad, which clears both.
    destination = *this;
    return 0;
  }
  return Pad(destination, w, h, padValue);
}

int ImageBase::PadToPowerOfTwo(int padValue) {
  unsigned w = 0, h = 0;
  if (IsPowerOfTwoSize(w, h)) return 0;
  return Pad(*this, w, h, padValue);
}

int ImageBase::Paste2ROI(const ImageBase& source) {
  unsigned ulx, uly, lrx, lry;
  ROI_.GetCorners(ulx, uly, lrx, lry);
  // Signed differences, so a lower-right corner above or left of the upper-left one gives a
  // negative size that never matches, instead of wrapping.
  const long long roiWidth = static_cast<long long>(lrx) - ulx;
  const long long roiHeight = static_cast<long long>(lry) - uly;
  if (roiWidth != source.Width_ || roiHeight != source.Height_) {
    KOV_ERR("ImageBase:Paste2ROI():  ROI size in destination is not equal "
            << "to image size in source, aborting! ROI:WxH  " << roiWidth << "x" << roiHeight
            << "  Im:WxH " << source.Width_ << "x" << source.Height_);
    return -1;
  }
  if (ColorModel_ != source.ColorModel_) {
    KOV_ERR("ImageBase::Paste2ROI():  ColorModels do not match, aborting!");
    return -1;
  }
  // An empty ROI matching an empty source succeeds before the bounds and pixel checks run.
  if (roiWidth == 0 || roiHeight == 0) return 0;
  if (lrx > Width_ || lry > Height_ || !HoldsPixels_()) {
    KOV_ERR("ImageBase::Paste2ROI():  ROI does not lie inside the image, aborting!");
    return -1;
  }
  const std::size_t pixelBytes = static_cast<std::size_t>(Depth_) * nChannelCount_;
  if (pixelBytes != static_cast<std::size_t>(source.Depth_) * source.nChannelCount_ ||
      !source.HoldsPixels_()) {
    KOV_ERR("ImageBase::Paste2ROI():  pixel sizes do not match, aborting!");
    return -1;
  }
  // Both images are taken as interleaved.
  const std::size_t rowBytes = pixelBytes * source.Width_;
  for (unsigned y = uly; y < lry; ++y) {
    unsigned char* to =
        ImageData_.get() + (static_cast<std::size_t>(y) * Width_ + ulx) * pixelBytes;
    const unsigned char* from = source.ImageData_.get() + (y - uly) * rowBytes;
    // memmove tolerates overlapping ranges, so the copy is defined even when source and
    // destination share memory.
    std::memmove(to, from, rowBytes);
  }
  return 0;
}

void ImageBase::PrintHeader(std::ostream& os) const {
  os << "\nVersion_ : \t\t" << kNativeVersion;
  os << "\nStorageType_ : \t\tImageBase::" << StorageType_;
  os << "\nColorModel_ : \t\tImageBase::" << ColorModel_ << " (" << static_cast<int>(ColorModel_)
     << ")";
  os << "\nWidth_: \t\t" << Width_;
  os << "\nHeight_: \t\t" << Height_;
  os << "\nnChannelCount_: \t" << nChannelCount_;
  os << "\nWidthStep_: \t\t" << WidthStep_;
  os << "\nDepth_: \t\t" << Depth_;
  os << "\nBitDepth_: \t\t" << BitDepth_;
  os << "\nPixelCount_: \t\t" << GetPixelCount();
  os << "\nInterleavedDataOrder_: \t" << (InterleavedDataOrder_ ? 1 : 0);
  os << "\nROI: \t" << ROI_;
  os << "\nUUID: \t\t\t" << UUID_ << " (" << (UUID_.IsValid() ? "valid" : "invalid") << ")";
  // Pointers are printed as integers so the output stays the same whatever the stream's pointer
  // formatting is.
  os << "\nImageData_ ptr:       \t\t" << reinterpret_cast<std::uintptr_t>(ImageData_.get());
  os << "\nImageDataArray_ ptr: :\t\t"
     << reinterpret_cast<std::uintptr_t>(ImageDataArray_.empty() ? nullptr
                                                                 : ImageDataArray_.data());
  os << "\n";
}

std::ostream& operator<<(std::ostream& os, ImageBase::StorageType storageType) {
  switch (storageType) {
    case ImageBase::ST_invalid:
      return os << "ST_invalid";
    case ImageBase::ST_unsignedchar:
      return os << "ST_unsignedchar";
    case ImageBase::ST_char:
      return os << "ST_char";
    case ImageBase::ST_unsignedshortint:
      return os << "ST_unsignedshortint";
    case ImageBase::ST_shortint:
      return os << "ST_shortint";
    case ImageBase::ST_unsignedint:
      return os << "ST_unsignedint";
    case ImageBase::ST_int:
      return os << "ST_int";
    case ImageBase::ST_float:
      return os << "ST_float";
    case ImageBase::ST_double:
      return os << "ST_double";
  }
  // Reached for values outside the enumerators, such as ones read back from a stream.
  return os << "unknown StorageType";
}

std::ostream& operator<<(std::ostream& os, ImageBase::ColorModel colorModel) {
  switch (colorModel) {
    case ImageBase::CM_invalid:
      return os << "CM_invalid";
    case ImageBase::CM_Grey:
      return os << "CM_Grey";
    case ImageBase::CM_RGB:
      return os << "CM_RGB";
    case ImageBase::CM_BGR:
      return os << "CM_BGR";
    case ImageBase::CM_YUYV422:
      return os << "CM_YUYV422";
    case ImageBase::CM_UYVY422:
      return os << "CM_UYVY422";
    case ImageBase::CM_YUV420P:
      return os << "CM_YUV420P";
    case ImageBase::CM_YUV444:
      return os << "CM_YUV444";
    case ImageBase::CM_YUV411:
      return os << "CM_YUV411";
    case ImageBase::CM_HSV:
      return os << "CM_HSV";
    case ImageBase::CM_HSI:
      return os << "CM_HSI is obsolete use HSL";
    case ImageBase::CM_DV:
      return os << "CM_DV";
    case ImageBase::CM_RGBA:
      return os << "CM_RGBA";
    case ImageBase::CM_Bayer_GreyA:
      return os << "CM_Bayer_GreyA";
    case ImageBase::CM_Bayer_RGGB:
      return os << "CM_Bayer_RGGB";
    case ImageBase::CM_Bayer_GBRG:
      return os << "CM_Bayer_GBRG";
    case ImageBase::CM_Bayer_GRBG:
      return os << "CM_Bayer_GRBG";
    case ImageBase::CM_Bayer_BGGR:
      return os << "CM_Bayer_BGGR";
    case ImageBase::CM_HSL:
      return os << "CM_HSL";
    case ImageBase::CM_hsL:
      return os << "CM_hsL";
    case ImageBase::CM_SymTensor2x2:
      return os << "CM_SymTensor2x2";
    case ImageBase::CM_BGRA:
      return os << "CM_BGRA";
    case ImageBase::CM_RGBE:
      return os << "CM_RGBE";
    case ImageBase::CM_PGR_XB3_F7M3_GBRG:
      return os << "CM_PGR_XB3_F7M3_GBRG";
    case ImageBase::CM_DepthAndVariance:
      return os << "CM_DepthAndVariance";
    case ImageBase::CM_YUYV:
      return os << "CM_YUYV";
    case ImageBase::CM_LUV:
      return os << "CM_LUV";
    case ImageBase::CM_XYZ:
      return os << "CM_XYZ";
    case ImageBase::CM_LAB:
      return os << "CM_LAB";
    case ImageBase::CM_Disparity:
      return os << "CM_Disparity";
    case ImageBase::CM_Depth:
      return os << "CM_Depth";
    case ImageBase::CM_DOES_NOT_EXIST:
      return os << "CM_DOES_NOT_EXIST (end of list marker)";
  }
  // Also covers 30, which has no enumerator.
  return os << "unknown ColorModel";
}

}  // namespace TARV

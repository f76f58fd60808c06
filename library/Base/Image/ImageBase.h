#pragma once
// The image object shared by the whole system.
//
// An ImageBase is a header that says what its pixels are, one owned contiguous pixel buffer
// with an array of row pointers into it, and three companions that travel with the pixels: an
// identifier (UUID), meta data (MetaData) and a region of interest (ROI).
//
// Layout. Every channel value takes Depth_ bytes (GetSizeByte of the storage type), stored in
// the machine's byte order. The byte offset of channel c of pixel (x, y) is
//
//   interleaved:  ((y * Width_ + x) * nChannelCount_ + c) * Depth_
//   planar:       ((c * Height_ + y) * Width_ + x) * Depth_
//
// so a row holds WidthStep_ = Depth_ * Width_ * nChannelCount_ bytes when interleaved and
// Depth_ * Width_ bytes (one plane row) when planar. The row pointer array has Height_ entries
// when interleaved and Height_ * nChannelCount_ when planar; entry i points to byte
// i * WidthStep_. An image without a buffer is empty.
//
// Memory rules. Copies are deep; copying an image of equal pixel count, channel count and
// storage type reuses the buffer, and so does Init when the byte size does not change;
// StealImage hands a buffer over without copying. Sizes that overflow the address space throw
// std::bad_alloc instead of allocating a wrapped size.
//
// Typed images. Image<T> (Image.h) is an ImageBase whose storage type is fixed by T and whose
// pixels are walked as T, so it must never hold a buffer of another storage type, also when it
// is reached through this interface. Image<T> reports its fixed type through one protected
// hook (FixedStorageType_), and every operation here that hands an image another image's pixels
// asks it: assignment and StealImage convert a source of another type with
// ImageConvert::ConvertST (as typed assignment does), Release keeps the fixed type, Pad converts
// into a typed destination. Init alone allocates the type it is asked for, because code that
// fills raw bytes after it (the file readers, the OpenCV copy) relies on that; such code fills a
// typed image through FillThroughUntyped.

#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "Base/Common/Debug.h"
#include "Base/Image/MetaData.h"
#include "Base/Image/ROI.h"
#include "Base/Image/UUID.h"

namespace TARV {

class ImageConvert;

class ImageBase : public Debug {
 public:
  /// Value type of one channel value; stored by number in the native image file.
  enum StorageType : int {
    ST_invalid = -1,
    ST_unsignedchar = 0,
    ST_char = 1,
    ST_unsignedshortint = 2,
    ST_shortint = 3,
    ST_unsignedint = 4,
    ST_int = 5,
    ST_float = 6,
    ST_double = 7,
  };

  /// Channel layout; stored by number in the native image file. 30 is unused.
  enum ColorModel : int {
    CM_invalid = -1,
    CM_Grey = 0,
    CM_RGB = 1,
    CM_BGR = 2,
    CM_YUYV422 = 3,
    CM_UYVY422 = 4,
    CM_YUV420P = 5,
    CM_YUV444 = 6,
    CM_YUV411 = 7,
    CM_HSV = 8,
    CM_HSI = 9,
    CM_DV = 10,
    CM_RGBA = 11,
    CM_Bayer_GreyA = 12,
    CM_Bayer_RGGB = 13,
    CM_Bayer_GBRG = 14,
    CM_Bayer_GRBG = 15,
    CM_Bayer_BGGR = 16,
    CM_HSL = 17,
    CM_hsL = 18,
    CM_SymTensor2x2 = 19,
    CM_BGRA = 20,
    CM_RGBE = 21,
    CM_PGR_XB3_F7M3_GBRG = 22,
    CM_DepthAndVariance = 23,
    CM_YUYV = 24,
    CM_LUV = 25,
    CM_XYZ = 26,
    CM_LAB = 27,
    CM_Disparity = 28,
    CM_Depth = 29,
    CM_DOES_NOT_EXIST = 31,
  };

  /// Empty image: no buffer, invalid colour model and storage type, nil identifier.
  ImageBase();
  /// Allocated through Init.
  ImageBase(unsigned width, unsigned height, unsigned channels, StorageType storageType,
            bool interleaved = true);
  ImageBase(const ImageBase& other);
  virtual ~ImageBase();
  /// Deep copy of pixels, header, identifier, meta data and ROI. A typed image given a source
  /// of another storage type converts it instead (ConvertFrom_) and reports the error "Images
  /// have different storage type. Use ConvertST()", as typed assignment does.
  ImageBase& operator=(const ImageBase& other);
  /// A new copy, owned by the caller; typed images return their own type.
  virtual ImageBase* Clone() const;

  /// Releases what the image held (meta data and ROI included), then allocates an uncleared
  /// buffer. The colour model follows the channel count: 1 CM_Grey, 2 CM_YUYV422, 3 CM_RGB,
  /// 4 CM_RGBA, else CM_invalid; callers set another one afterwards. The identifier stays.
  /// Returns 0. The buffer has the storage type asked for even on a typed image seen as
  /// ImageBase: code that fills such an image goes through FillThroughUntyped.
  int Init(unsigned width, unsigned height, unsigned channels, StorageType storageType,
           bool interleaved = true);

  /// Frees the pixels; sizes become 0, the colour model invalid, the ROI is released and the
  /// meta data emptied. Data order and identifier stay. The storage type becomes invalid, except
  /// on a typed image, which keeps its own (and its value size).
  void Release();

  /// True for a typed image (Image<T>), whose storage type is fixed by T.
  bool IsTyped() const { return FixedStorageType_() != ST_invalid; }

  /// For code that fills an image through this interface and allocates it with the storage
  /// type of what it reads (the file readers, the OpenCV copy). `fill` is a callable
  /// int(ImageBase&) returning 0 on success. An untyped image is filled directly. A typed image
  /// lends its identifier to an untyped image that `fill` fills, then takes that one over with
  /// StealImage (converted when its storage type differs) together with the identifier `fill`
  /// left; when `fill` fails the typed image stays as it was.
  template <class Fill>
  int FillThroughUntyped(Fill&& fill);

  /// Bytes per value of a storage type; reports and returns 0 for an unknown one.
  static int GetSizeByte(StorageType storageType);

  /// Takes over the source's buffer, header, ROI and meta data without copying; the source
  /// keeps its header but no pixels and no meta data. This identifier stays. 0, or -1 for an
  /// empty source. A typed image cannot take a buffer of another storage type: it converts the
  /// source's values instead (ConvertFrom_, reported as by assignment) and takes its meta data,
  /// and the source gives up its pixels all the same; when no conversion exists the result is
  /// -1, this image is left empty and the source keeps everything.
  int StealImage(ImageBase& source);

  /// Copies Width * Height * Depth * channels bytes into the allocated buffer.
  void CopyIn(const void* data);

  /// The value of one channel of one pixel; T must be the image's value type. No bounds check.
  template <class T>
  T PixelValue(unsigned x, unsigned y, unsigned short channel) const {
    const std::size_t offset =
        InterleavedDataOrder_
            ? ((static_cast<std::size_t>(y) * Width_ + x) * nChannelCount_ + channel) * Depth_
            : ((static_cast<std::size_t>(channel) * Height_ + y) * Width_ + x) * Depth_;
    T value;
    std::memcpy(&value, ImageData_.get() + offset, sizeof(T));
    return value;
  }

  /// Writes one value as a number (unsigned char, char, int and float images); any other
  /// storage type reports and writes "?".
  static void PrintPixelValue(const ImageBase& image, unsigned x, unsigned y,
                              unsigned short channel, std::ostream& os);

  int SetROICorners(unsigned ulx, unsigned uly, unsigned lrx, unsigned lry);
  void UnsetROI();
  /// The ROI rectangle; the lower-right corner is exclusive.
  void GetROICorners(unsigned& ulx, unsigned& uly, unsigned& lrx, unsigned& lry) const;

  /// Upside down in place (interleaved images). 0, or -1 for an empty or planar image.
  int Flip();
  /// The destination becomes a fresh interleaved newWidth x newHeight image (nil identifier,
  /// no meta data) holding this one at its upper left, the rest filled with the low byte of
  /// padValue; a typed destination of another storage type receives it converted (StealImage).
  /// 0, or -1 for a planar image or a smaller size (destination untouched).
  int Pad(ImageBase& destination, unsigned newWidth, unsigned newHeight, int padValue) const;
  /// The smallest powers of two not below width and height (0 for 0), and whether the image
  /// has exactly these sizes.
  bool IsPowerOfTwoSize(unsigned& powerWidth, unsigned& powerHeight) const;
  int PadToPowerOfTwo(ImageBase& destination, int padValue) const;
  /// In place; the image is unchanged when padding fails.
  int PadToPowerOfTwo(int padValue);
  /// Copies the source into this image's ROI rectangle, which must have the source's size and
  /// lie inside this image; colour models and pixel sizes must match. 0 or -1.
  int Paste2ROI(const ImageBase& source);

  void PrintHeader(std::ostream& os) const;

  ColorModel GetColorModel() const { return ColorModel_; }
  void SetColorModel(ColorModel colorModel) { ColorModel_ = colorModel; }
  StorageType GetStorageType() const { return StorageType_; }
  unsigned GetChannelCount() const { return nChannelCount_; }
  unsigned GetDepth() const { return Depth_; }
  int GetBitDepth() const { return BitDepth_; }
  /// Bits actually used per value, e.g. 12 for 12-bit data in 16-bit values.
  void SetBitDepth(int bitDepth) { BitDepth_ = bitDepth; }
  unsigned GetWidth() const { return Width_; }
  unsigned GetHeight() const { return Height_; }
  std::size_t GetPixelCount() const { return static_cast<std::size_t>(Width_) * Height_; }
  bool IsInterleaved() const { return InterleavedDataOrder_; }
  int GetWidthStep() const { return WidthStep_; }
  bool IsEmpty() const { return !ImageData_; }
  /// Size of the pixel buffer in bytes (0 when empty).
  std::size_t GetSizeInBytes() const { return BufferSize_; }

  unsigned char* GetImageData() { return ImageData_.get(); }
  const unsigned char* GetImageData() const { return ImageData_.get(); }
  /// Row pointers into the buffer; null when the image has none.
  unsigned char** GetImageDataArray() {
    return ImageDataArray_.empty() ? nullptr : ImageDataArray_.data();
  }
  const unsigned char* const* GetImageDataArray() const {
    return ImageDataArray_.empty() ? nullptr : ImageDataArray_.data();
  }

  const UUID& GetUUID() const { return UUID_; }
  void SetUUID(const UUID& id) { UUID_ = id; }
  MetaData& GetMetaData() { return MetaData_; }
  const MetaData& GetMetaData() const { return MetaData_; }
  ROI& GetROI() { return ROI_; }
  const ROI& GetROI() const { return ROI_; }

  /// The native image stream (header, identifier, ROI block, pixels).
  friend std::ostream& operator<<(std::ostream& os, const ImageBase& image);
  friend std::istream& operator>>(std::istream& is, ImageBase& image);
  friend class ImageConvert;

 protected:
  /// The hook through which a typed image tells its fixed storage type; ST_invalid for an
  /// untyped image. Image<T> overrides it; nothing else does.
  virtual StorageType FixedStorageType_() const;
  /// This typed image receives the source's values converted to its own storage type by
  /// ImageConvert::ConvertST: no meta data, its own identifier, the source's ROI corners. 0;
  /// -1 when no conversion exists (after ConvertST's report), the image is then left empty.
  int ConvertFrom_(const ImageBase& source);

  /// Rebuilds the row pointers from buffer, height, channels, data order and width step.
  /// 0; -1 (and no row pointers) when the header describes more rows than the buffer holds.
  int UpdateRowPointers_();

  /// Width * Height * channels * Depth, the bytes the header describes.
  std::size_t HeaderBytes_() const;
  /// True when the buffer holds every byte the header describes.
  bool HoldsPixels_() const { return ImageData_ && BufferSize_ >= HeaderBytes_(); }
  /// The ROI rectangle clipped to the image; false when it covers no pixel or the image holds
  /// no pixels. Scans use it, so a ROI set beyond the image never leads outside the buffer.
  bool ROIWindow_(unsigned& ulx, unsigned& uly, unsigned& lrx, unsigned& lry) const;

  ColorModel ColorModel_;
  StorageType StorageType_;
  unsigned nChannelCount_;
  unsigned Depth_;
  int BitDepth_;
  unsigned Width_;
  unsigned Height_;
  bool InterleavedDataOrder_;
  int WidthStep_;
  std::vector<unsigned char*> ImageDataArray_;
  std::unique_ptr<unsigned char[]> ImageData_;
  std::size_t BufferSize_;
  UUID UUID_;
  MetaData MetaData_;
  ROI ROI_;

 private:
  /// A new uncleared buffer of `bytes` (none for 0) in place of the current one.
  void AllocateBuffer_(std::size_t bytes);
  /// The last step of FillThroughUntyped on a typed image: identifier and pixels of `filled`.
  int TakeOverFilled_(ImageBase& filled);
};

template <class Fill>
int ImageBase::FillThroughUntyped(Fill&& fill) {
  if (!IsTyped()) return fill(*this);
  ImageBase untyped;
  untyped.UUID_ = UUID_;
  const int result = fill(untyped);
  return result != 0 ? result : TakeOverFilled_(untyped);
}

using StorageType = ImageBase::StorageType;
using ColorModel = ImageBase::ColorModel;

/// The enumerator names ("unknown StorageType" outside the table).
std::ostream& operator<<(std::ostream& os, ImageBase::StorageType storageType);
/// The enumerator names ("unknown ColorModel" outside the table, 9 and 31 with a remark).
std::ostream& operator<<(std::ostream& os, ImageBase::ColorModel colorModel);

}  // namespace TARV

#pragma once
// OpenCV image headers over our images, and copies of OpenCV images into ours.
//
// OpenCV's C interface works on IplImage headers. WrapTarv2Ipl builds one over an ImageBase so
// that OpenCV draws into the image's own buffer without a copy: the header's pixel pointer is
// the image's buffer, its row step the image's row length (WidthStep_, rows without padding;
// OpenCV follows the step, not the 4-byte alignment it would choose itself) and its size the
// buffer size. The wrapped image must outlive the wrapper and keep its buffer meanwhile.
//
//   storage type         OpenCV depth          colour model              colorModel / channelSeq
//   ST_unsignedchar      IPL_DEPTH_8U          CM_Grey, Bayer mosaics    "GREY" / "GREY"
//   ST_char              IPL_DEPTH_8S          CM_RGB                    "RGB"  / "RGB"
//   ST_unsignedshortint  IPL_DEPTH_16U         CM_BGR                    "RGB"  / "BGR"
//   ST_shortint          IPL_DEPTH_16S         CM_RGBA                   "RGBA" / "RGBA"
//   ST_int               IPL_DEPTH_32S         CM_BGRA                   "RGBA" / "BGRA"
//   ST_float             IPL_DEPTH_32F
//   ST_double            IPL_DEPTH_64F         (ST_unsignedint has no OpenCV depth)
//
// CreateTarvImageCopy goes the other way and copies an OpenCV image row by row, dropping
// OpenCV's row padding.

#include <opencv2/core/core_c.h>

#include "Base/Image/ImageBase.h"

namespace TARV {

class WrapTarv2Ipl {
 public:
  /// Binds a new header to `image` (CreateIplImageShared); a failure is reported.
  explicit WrapTarv2Ipl(ImageBase* image);
  /// Deletes the header, never the pixels.
  ~WrapTarv2Ipl();
  WrapTarv2Ipl(const WrapTarv2Ipl&) = delete;
  WrapTarv2Ipl& operator=(const WrapTarv2Ipl&) = delete;

  /// The header to pass to OpenCV; use it only when IsBound().
  IplImage* GetIplImage() const { return Header_; }
  /// True when the header describes the image's pixels. An image whose colour model has no
  /// OpenCV name is still bound (its channel sequence may be wrong).
  bool IsBound() const { return BindResult_ == 0 || BindResult_ == -2; }

  /// Initialises `header` (allocated when null, then owned by the caller) over the image's
  /// buffer. 0; -1 null image, storage type without OpenCV depth, planar multi-channel image or
  /// an image too large for OpenCV's int sizes; -2 colour model without OpenCV name.
  static int CreateIplImageShared(ImageBase* image, IplImage*& header);

  /// Copies an interleaved OpenCV image into `target` (interleaved, colour model from the
  /// header's fields). 0; -1 null pointers, unsupported depth or an inconsistent header; -2
  /// unknown colour model (the target is then allocated but not filled). A typed target
  /// (Image<T>) receives the values converted to T and stays as it was on failure
  /// (ImageBase::FillThroughUntyped).
  static int CreateTarvImageCopy(const IplImage* source, ImageBase* target);

 private:
  ImageBase* Source_;
  IplImage* Header_;
  int BindResult_;
};

}  // namespace TARV

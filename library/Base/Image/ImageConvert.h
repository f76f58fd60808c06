#pragma once
// Conversions between images: value types, colour models and data orders.
//
// ImageConvert holds static operations only, with no state. Every operation returns 0 or a
// negative status and reports failures in the error form.
//
// Value-type conversion (ConvertST) changes the storage type and nothing else. There is no
// clamping and no scaling: values outside the target's range wrap.
//
//   target          source                          each value becomes
//   unsigned char   char                            the same bit pattern (-1 -> 255)
//                   int                             its low 8 bits (300 -> 44)
//                   float                           truncated, then low 8 bits (300.7 -> 44)
//   unsigned short  unsigned char                   the same value
//   int             unsigned char, char, ushort     the same value (char sign-extended)
//                   float                           truncated toward zero
//   float           unsigned char, char, ushort,    the nearest float
//                   int
//
// Every other pair is refused with -1.
//
// Colour models. Every typed colour operation exists for unsigned char, char, int and float.
// Integer types compute sums in int and divide with truncation toward zero; float computes in
// double and stores the float. Grey weighs 0.299 R + 0.587 G + 0.114 B (the ITU-R 601 luma
// weights); the integer types round it half up, and for unsigned char the result is exactly
// the double formula's even where it lies on a half.
//
// Packed YUV 4:2:2 (Y0 U Y1 V or U Y0 V Y1 per pixel pair) decodes in 11-bit fixed point on
// the low 8 bits of each value, with u = U - 128, v = V - 128 and arithmetic shifts:
//   R = Y + (2872 v >> 11),  G = Y - (713 u >> 11) - (1464 v >> 11),  B = Y + (3632 u >> 11),
// clamped to 0..255. Planar YUV 4:2:0 (one U and V per 2 x 2 pixels) decodes the studio range
// in floating point: c = 1.164 (Y - 16),
//   R = c + 1.596 v,  G = c - 0.813 v - 0.391 u,  B = c + 2.018 u,  rounded half up, clamped.
//
// Bayer mosaics (one value per pixel behind a red, green or blue filter) are demosaiced
// bilinearly: a missing colour is the mean of the nearest sites of that colour inside the
// image: the four edge neighbours for green at a red or blue site, the four diagonals for blue
// at red and red at blue, the two horizontal or vertical neighbours at a green site. Border
// pixels average the neighbours that exist, so nothing is invented outside the image.
//
// Hue models keep one byte per value for unsigned char: HSV hue takes 256 steps per turn (red
// 0, green 85, blue 170), HSL hue 255 steps, and 171 marks grey pixels in both; float images
// give the hue in degrees and saturations as fractions. hsL replaces hue and saturation by the
// point s (x, y) / |(x, y)| with x = G - B, y = 2R - G - B: a hue vector whose length is the
// saturation, so grey pixels sit at the origin and hues near red do not wrap around.
//
// Dispatch. Convert works on untyped images and lends their buffers to typed ones
// (StealImage), so it copies no pixels besides the conversion itself.

#include "Base/Image/ImageBase.h"

// OpenCV's image header, as its C interface declares it.
struct _IplImage;
typedef struct _IplImage IplImage;

namespace TARV {

template <class T>
class Image;

class ImageConvert {
 public:
  /// The destination receives the source's values converted to `target`: same size, channels,
  /// colour model, data order and ROI corners, no meta data, its own identifier. A target equal
  /// to the source's type makes an exact copy (identifier and meta data included). Source and
  /// destination must be different images. 0, or -1 for an unsupported pair (the destination
  /// is then allocated with the target type, its values undefined) and for a typed destination
  /// (Image<T>) of another type than `target` (the destination is then untouched).
  static int ConvertST(const ImageBase& source, ImageBase& destination,
                       ImageBase::StorageType target);

  /// The destination receives the source in the colour model `target`, planar when `planar`
  /// is true. With source and destination the same image only CM_Grey is reached (in place).
  /// 0; -1 destination of another storage type; -2 source of a storage type other than the
  /// four; -3 no conversion to `target`; or the negative result of the conversion.
  static int Convert(ImageBase& source, ImageBase& destination, ImageBase::ColorModel target,
                     bool planar);

  /// Planar copy of an interleaved RGB, BGR, HSV or YUYV422 image. 0 or -1.
  template <class T>
  static int ToPlanar(const Image<T>& source, Image<T>& destination);
  /// Interleaved copy of a planar RGB, BGR or HSV image. 0 or -1 (destination untouched).
  template <class T>
  static int ToInterleaved(const Image<T>& source, Image<T>& destination);

  /// A new OpenCV image (8 bits, blue-green-red order for colour) holding a copy of a grey,
  /// RGB, BGR or BGRA source; stored in *result and owned by the caller (cvReleaseImage).
  /// 0 or -1 (other colour models: the OpenCV image is created but not filled).
  static int TARV2ipl(const Image<unsigned char>& source, IplImage** result);

  /// One-channel CM_Grey copy of a grey, RGB, BGR, BGRA, YUV, Bayer or HSL/hsL image.
  template <class T>
  static int ToGrey(const Image<T>& source, Image<T>& destination);
  /// Converts an RGB, BGR, BGRA or YUV 4:2:2 image to grey in its own buffer.
  template <class T>
  static int IP_ToGrey(Image<T>& image);
  /// Three-channel interleaved CM_RGB copy; source and destination may be the same image.
  template <class T>
  static int ToRGB(const Image<T>& source, Image<T>& destination);
  /// Four-channel interleaved CM_RGBA copy with alpha 0, from any source ToRGB accepts.
  template <class T>
  static int ToRGBA(const Image<T>& source, Image<T>& destination);

  /// CM_HSV from RGB (unsigned char and float).
  template <class T>
  static int ToHSV(const Image<T>& source, Image<T>& destination);
  /// CM_HSL from RGB (unsigned char and float), BGR and BGRA (unsigned char).
  template <class T>
  static int ToHSL(const Image<T>& source, Image<T>& destination);
  /// CM_hsL from interleaved RGB (unsigned char, int and float).
  template <class T>
  static int TohsL(const Image<T>& source, Image<T>& destination);

  /// Unpacks CM_PGR_XB3_F7M3_GBRG (three GBRG mosaics as the channels of one 8-bit image) into
  /// one CM_Bayer_GBRG mosaic three times as wide, the mosaics side by side in channel order.
  /// 0; -1 wrong colour model; -2 not three channels; -3 values wider than a byte; -4 the
  /// destination has another storage type (destination untouched on failure).
  static int DeinterleaveHorizontal(const ImageBase& source, ImageBase& destination);

 private:
  // Kernels: each reads the source and writes an allocated destination; 0 or -1.
  template <class T>
  static int RGBToGrey_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int BGRAToGrey_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int YUV422ToGrey_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int YUV420PToGrey_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int YUV411ToGrey_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int HSLToGrey_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int IP_RGBToGrey_(Image<T>& image);
  template <class T>
  static int IP_YUV422ToGrey_(Image<T>& image);

  template <class T>
  static int GreyToRGB_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int BGRToRGB_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int RGBAToRGB_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int BGRAToRGB_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int YUV422ToRGB_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int YUV420PToRGB_(const Image<T>& source, Image<T>& destination);

  template <class T>
  static int BayerToRGB_(const Image<T>& mosaic, Image<T>& destination);
  template <class T>
  static int BayerToGrey_(const Image<T>& mosaic, Image<T>& destination);

  template <class T>
  static int ToInterleavedRGB_(const Image<T>& source, Image<T>& destination);

  template <class T>
  static int RGBToHSV_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int RGBToHSL_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int BGRToHSL_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int BGRAToHSL_(const Image<T>& source, Image<T>& destination);
  template <class T>
  static int RGBTohsL_(const Image<T>& source, Image<T>& destination);

  /// True when the image holds every value its colour model needs for its size; otherwise
  /// reports and returns false, so that no kernel reads beyond a buffer.
  static bool HoldsModelValues_(const ImageBase& image);
  /// Relabels a grey result: one channel, CM_Grey, row pointers rebuilt.
  static void MakeGrey_(ImageBase& image);
  /// Sets the data order of a kernel's result (row step and row pointers follow).
  static void SetDataOrder_(ImageBase& image, bool interleaved);
};

}  // namespace TARV

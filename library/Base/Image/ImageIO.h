#pragma once
// Reading and writing image files: the one entry point of the system.
//
// Load recognises the native ".kov" file by its first three bytes ("KOV") and reads it with the
// native stream (header, identifier, ROI, pixels) followed by the binary meta data entries. Every
// other file goes through an import chain that stops at the first reader that succeeds:
//
//   binary PNM (P5/P6, own reader) -> ImageMagick -> OpenCV -> Radiance header -> raw 4096
//   -> Windows bitmap (not on this platform) -> raw float
//
// After a successful import the identifier is taken from the "#[UUID]" text meta data entry
// when there is one, so an identifier saved in a file comment comes back.
//
// The readers allocate their target with the storage type of the file. A typed target
// (Image<T>) holds values of T only, so it is filled through an untyped image and takes the
// file's values converted to T, as typed assignment converts (ImageConvert::ConvertST, with its
// error report); where no conversion exists the load fails with -1 (a native file: -5) and the
// typed image is left empty. Loading an 8-bit file into an Image<float> thus gives its values
// as floats.
//
// Save works on a copy and never changes the caller's image. The format comes from the caller or
// from the file name's lower-cased extension; writers that own an extension append it unless the
// name already carries it ("photo" -> "photo.kov", "a.png" written natively -> "a.png.kov").
// Text meta data, including "#[UUID]" with the identifier, travel in PNM and PNG comments.
// Every format but the native one stores interleaved pixels: planar multi-channel images are
// refused there rather than written as garbage, and BGR images are written to P6 in its RGB
// order.
//
// Files come from outside, so the readers check every size they read before allocating and
// refuse what the data cannot hold. The own readers allocate pixels only once the bytes are
// known to be there (streams without a length are read in bounded steps) and, when they fail,
// leave the target as it was (a native file of unknown version releases it). ImageMagick never
// sees a file name: files are read into memory and handed to one of a fixed set of raster
// coders chosen by their leading bytes, and written through a coder chosen by extension from the
// same set, so names such as "|command" or "msl:script" are only ever plain paths.
//
// All operations return 0 on success and a negative code on failure.

#include <istream>
#include <string>

#include "Base/Image/FileFormat.h"
#include "Base/Image/ImageBase.h"

namespace TARV {

class ImageIO {
 public:
  ImageIO() = delete;

  /// Reads any supported file into `image` (a leading "~" is expanded). -1 the file cannot be
  /// opened, -2 it holds fewer than three bytes; otherwise the native reader's or the import
  /// chain's result.
  static int Load(const std::string& fileName, ImageBase& image);

  /// Writes a copy of `image` in `format` (FF_auto: by extension). `quality` (0..100) goes to
  /// JPEG and every ImageMagick format; `forceNewID` gives the written copy a new identifier;
  /// `writeMetaData` writes the text meta data where the format holds them. -1 invalid image,
  /// unknown or unwritable format; -7 raw; otherwise the writer's result.
  static int Save(const std::string& fileName, const ImageBase& image, FileFormat format = FF_auto,
                  bool flush = false, int quality = 80, bool forceNewID = true,
                  const bool& writeMetaData = true);

  /// The native file with its binary meta data. -1 cannot open, -5 image stream failed, -6
  /// meta data unreadable before the end.
  static int Read_(const std::string& fileName, ImageBase& image);
  /// The same on an open binary stream positioned at the "KOV" magic.
  static int Read_(std::istream& is, ImageBase& image);
  /// Writes the native file under AppendExtension_(fileName, "kov"); the written image gets a
  /// new identifier when forced or when it has none. -1 cannot open, -5 image stream failed, -6
  /// meta data write failed.
  static int Write_(const std::string& fileName, const ImageBase& image, bool flush = false,
                    bool forceNewID = true);

  /// The import chain for every file that is not native (see above).
  static int ImportImage(const std::string& fileName, ImageBase& image);

  /// Binary PNM from an open stream; the caller gives the channel count (1 for P5, 3 for P6).
  /// Maximal values 255 (8 bits), 4095 (12 bits in 16) and 65535 (16 bits, stored most
  /// significant byte first); "#[" comment lines become text meta data. -1 on any failure,
  /// including another maximal value.
  static int ImportImagePnm_(std::istream& is, ImageBase& image, unsigned channels);
  /// Writes one- or three-channel one-byte images as P5/P6 with the text meta data as comment
  /// lines. -1 cannot open, other channel count, write failed; -2 meta data write failed.
  static int ExportImagePnm_(const std::string& fileName, const ImageBase& image, bool flush,
                             bool writeMetaData);

  /// The format of the name's lower-cased extension; FF_kov without extension, FF_unknown when
  /// the extension is not known.
  static FileFormat GetFileFormat(const std::string& fileName);
  /// The extension written for a format, without the dot; empty (after a report) for a format
  /// that has none.
  static std::string GetExtension(FileFormat format);
  /// The name a writer uses: "out___" for an empty name, then "." and the lower-cased extension
  /// appended unless the name already ends in exactly that extension.
  static std::string AppendExtension_(const std::string& fileName, const std::string& extension);

  /// Reads PNG, JPEG, TIFF, BMP, GIF, PNM and VIFF files through ImageMagick into an 8-bit or
  /// float image. -1 no such file, not one of these formats or a library error; -2 the target
  /// keeps a storage type of another value size after its release (an empty typed image), or
  /// is typed and of another storage type (the import chain converts for typed targets
  /// instead); -3 unsupported colour space; -4 unsupported depth.
  static int ImportMagickPP(const std::string& fileName, ImageBase& image,
                            const bool& readMetaData);
  /// Writes through ImageMagick in the format of the name's extension (one of the formats
  /// above). -1 unsupported channel count or depth, unknown format or library error; -2 other.
  static int ExportMagickPP(const std::string& fileName, const ImageBase& image, const int& quality,
                            const bool& writeMetaData, const bool& compressionByExtension,
                            const bool& lossless, const bool& gzip, const std::string& comment);

  /// Fallback readers, tried in this order after ImageMagick.
  /// OpenCV's loader, as an 8-bit three-channel BGR image. -1 when OpenCV cannot read it.
  static int ImportOpenCV(const std::string& fileName, ImageBase& image);
  /// Radiance RGBE header reader. Its pixel encodings are not decoded, so every file that gets
  /// past the header ends with -99; -1 open, -2 magic, -5 format, -8/-9 resolution line.
  static int ImportRADIANCE(const std::string& fileName, ImageBase& image);
  /// Raw 4096 camera file, one byte per pixel behind a text header. -1 open, -2 first line too
  /// short, -3 unknown prefix, -4 no usable size or fewer pixel bytes than the size needs.
  static int ImportRAW4096(const std::string& fileName, ImageBase& image);
  /// "RowInc=" / "Rows=" style key look-up in a raw 4096 header; -1 when the key is absent.
  static int GetHeaderValue_(const std::string& header, const std::string& key, unsigned& value);
  /// Windows bitmap loader: this platform has none, so it always returns -1 (ImageMagick and
  /// OpenCV read bitmap files earlier in the chain).
  static int LoadImage_winapi(const std::string& fileName, ImageBase& image, bool flip);
  /// Raw float file: 1024-byte header with width and height at 520 and 524 (8..8192), then
  /// little-endian floats. -1 failed stream, size out of range or fewer floats than the size.
  static int ImportReal32_(std::istream& is, ImageBase& image);
};

}  // namespace TARV

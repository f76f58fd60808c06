// The bridge to ImageMagick (Magick++) for every format the system does not read or write
// itself.
//
// Mapping of images to the library's pixel maps:
//   - import: 8-bit files become unsigned char images, 32-bit (float) files float images; RGB
//     files give three channels, four when the opacity channel carries more than one bit, grey
//     files one channel;
//   - export: the channel count picks the map (grey, grey + alpha, RGB, RGBA), the colour model
//     refines it (BGR order, HSV/HSL colour spaces, grey types), the storage type the pixel type.
// Grey values travel through the library's intensity channel ("I"): its black channel ("K") is
// only defined for colour-separated images and would invert grey or fail.
//
// Text meta data travel in the image comment; the import reads them back from it.
//
// ImageMagick interprets file names: a prefix selects a coder ("msl:", "ephemeral:", ...), a
// leading "|" runs a command, "@" reads a list of names. A name that the program reads from an
// image list must never do any of that, so the library never sees a file name. Files are read
// into memory by our own code and decoded by an explicit coder chosen from their leading bytes
// among a fixed set of raster formats; written files are encoded into memory by the coder of
// their extension from the same set and then written by our own code. Everything else (scripts,
// vector formats, delegates) is refused as an unknown format.

#include <Magick++.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Base/Image/ImageFileGeometry.h"
#include "Base/Image/ImageIO.h"

namespace TARV {

namespace {

struct Signature {
  const char* bytes;
  std::size_t length;
  const char* coder;
};

// Leading bytes of the raster formats handed to ImageMagick.
const Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n", 8, "PNG"},
    {"\xff\xd8\xff", 3, "JPEG"},
    {"II*\0", 4, "TIFF"},
    {"MM\0*", 4, "TIFF"},
    {"II+\0", 4, "TIFF"},
    {"MM\0+", 4, "TIFF"},
    {"GIF87a", 6, "GIF"},
    {"GIF89a", 6, "GIF"},
    {"BM", 2, "BMP"},
    {"\xab\x01", 2, "VIFF"},
    {"P1", 2, "PNM"},
    {"P2", 2, "PNM"},
    {"P3", 2, "PNM"},
    {"P4", 2, "PNM"},
    {"P5", 2, "PNM"},
    {"P6", 2, "PNM"},
    {"P7", 2, "PNM"},
};

struct ExtensionCoder {
  const char* extension;
  const char* coder;
};

// Coders for writing, by lower-cased extension.
const ExtensionCoder kWriteCoders[] = {
    {"png", "PNG"},   {"jpg", "JPEG"}, {"jpe", "JPEG"}, {"jpeg", "JPEG"}, {"tif", "TIFF"},
    {"tiff", "TIFF"}, {"bmp", "BMP"},  {"gif", "GIF"},  {"ppm", "PPM"},   {"pgm", "PGM"},
    {"pbm", "PBM"},   {"pnm", "PNM"},  {"vif", "VIFF"}, {"vff", "VIFF"},  {"viff", "VIFF"},
};

void InitializeLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

const char* CoderForContent(const std::vector<char>& data) {
  for (const Signature& s : kSignatures) {
    if (data.size() >= s.length && std::memcmp(data.data(), s.bytes, s.length) == 0) {
      return s.coder;
    }
  }
  return nullptr;
}

const char* CoderForExtension(const std::string& lowerExtension) {
  for (const ExtensionCoder& e : kWriteCoders) {
    if (lowerExtension == e.extension) return e.coder;
  }
  return nullptr;
}

// The whole file; false when it cannot be read or is larger than any image we accept.
bool ReadFile(const std::string& fileName, std::vector<char>& data) {
  std::ifstream file(fileName, std::ios::binary);
  std::uint64_t size = 0;
  if (!file || !ImageFileGeometry::RemainingBytes(file, size) ||
      size > ImageFileGeometry::kMaxBytes) {
    return false;
  }
  data.resize(static_cast<std::size_t>(size));
  return size == 0 || file.read(data.data(), static_cast<std::streamsize>(size));
}

// Whether every chunk of a PNG file lies within the file. libpng takes a chunk's length from
// its header and allocates it before reading, so a few bytes that announce a gigabyte chunk
// would cost a gigabyte; a file whose chunks the bytes cannot hold is corrupt anyway.
bool PngChunksFit(const std::vector<char>& data) {
  std::size_t at = 8;  // after the signature
  while (at < data.size()) {
    if (data.size() - at < 12) return false;  // length, type and CRC of a chunk
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[at + i]); };
    const std::uint64_t length = (static_cast<std::uint64_t>(byte(0)) << 24) |
                                 (static_cast<std::uint64_t>(byte(1)) << 16) |
                                 (static_cast<std::uint64_t>(byte(2)) << 8) | byte(3);
    if (length > data.size() - at - 12) return false;
    const bool end = std::memcmp(&data[at + 4], "IEND", 4) == 0;
    at += 12 + static_cast<std::size_t>(length);
    if (end) return true;
  }
  return false;
}

bool WriteFile(const std::string& fileName, const Magick::Blob& blob, bool gzip) {
  if (gzip) {
    gzFile file = gzopen(fileName.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written =
        blob.length() == 0 || gzwrite(file, blob.data(), static_cast<unsigned>(blob.length())) > 0;
    return gzclose(file) == Z_OK && written;
  }
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.length()));
  file.close();
  return static_cast<bool>(file);
}

bool IsRGBColorspace(Magick::ColorspaceType space) {
  // Files of current library versions report sRGB where older ones reported RGB.
  return space == Magick::RGBColorspace || space == Magick::sRGBColorspace;
}

bool IsGreyColorspace(Magick::ColorspaceType space) {
  return space == Magick::GRAYColorspace || space == MagickCore::LinearGRAYColorspace;
}

}  // namespace

int ImageIO::ImportMagickPP(const std::string& fileName, ImageBase& image,
                            const bool& readMetaData) {
  try {
    InitializeLibrary();
    std::vector<char> data;
    if (!ReadFile(fileName, data)) return -1;
    const char* coder = CoderForContent(data);
    if (coder == nullptr) return -1;
    if (std::strcmp(coder, "PNG") == 0 && !PngChunksFit(data)) {
      KOV_ERR("PNG file " << fileName << " holds a chunk longer than the file, or no end");
      return -1;
    }

    Magick::Image file;
    file.quiet(true);  // warnings of a decodable file are no failure
    file.magick(coder);
    file.read(Magick::Blob(data.data(), data.size()));
    data = std::vector<char>();

    const std::size_t columns = file.columns();
    const std::size_t rows = file.rows();
    const std::size_t depth = file.depth();
    const std::size_t bytes = (depth + 7) / 8;
    ImageBase::StorageType storageType;
    Magick::StorageType pixelType;
    if (bytes == 1) {
      storageType = ImageBase::ST_unsignedchar;
      pixelType = Magick::CharPixel;
    } else if (bytes == 4) {
      storageType = ImageBase::ST_float;
      pixelType = Magick::FloatPixel;
    } else {
      KOV_ERR("Invalid depth " << bytes << " byte given (maybe unfinished code)!");
      return -4;
    }

    std::string map;
    unsigned channels;
    const Magick::ColorspaceType space = file.colorSpace();
    if (IsRGBColorspace(space)) {
      // Without an alpha channel the opacity depth is 1; only then is the costly scan skipped.
      const bool alpha = file.matte() && file.channelDepth(Magick::OpacityChannel) > 1;
      map = alpha ? "RGBA" : "RGB";
      channels = alpha ? 4 : 3;
    } else if (IsGreyColorspace(space)) {
      map = "I";
      channels = 1;
    } else {
      KOV_ERR("Color model not implemented. You may want to add a colorspace/map handler.");
      return -3;
    }
    std::uint64_t pixelBytes = 0;
    if (!ImageFileGeometry::PixelBytes(columns, rows, channels, bytes, pixelBytes)) return -1;

    // Init releases what the image holds and reuses a buffer of equal size; only a buffer of
    // another value type is released first, which leaves the storage type invalid. A typed
    // image keeps its own and takes no other (ImportImage converts for it instead).
    if (!image.IsEmpty() && image.GetStorageType() != storageType) image.Release();
    if (image.GetStorageType() != ImageBase::ST_invalid &&
        (static_cast<std::size_t>(ImageBase::GetSizeByte(image.GetStorageType())) != bytes ||
         (image.IsTyped() && image.GetStorageType() != storageType))) {
      KOV_ERR("Error: You tried to load a "
              << bytes << " byte "
              << "(" << depth << "bit) "
              << "image into an image of storage type " << image.GetStorageType()
              << " which has depth " << ImageBase::GetSizeByte(image.GetStorageType()) << " byte.");
      image.PrintHeader(std::cout);
      return -2;
    }
    image.Init(static_cast<unsigned>(columns), static_cast<unsigned>(rows), channels, storageType,
               true);
    image.SetBitDepth(static_cast<int>(depth));

    if (readMetaData) {
      const std::string comment = file.comment();
      std::istringstream text(comment);
      text >> image.GetMetaData();
      if (!comment.empty() && image.GetMetaData().GetEntries().empty()) {
        image.GetMetaData().AddTag("#[Comment]", comment);
      }
    }

    file.write(0, 0, columns, rows, map, pixelType, image.GetImageData());
    return 0;
  } catch (const Magick::Exception&) {
    return -1;
  } catch (const std::exception&) {
    return -3;
  } catch (...) {
    return -4;
  }
}

int ImageIO::ExportMagickPP(const std::string& fileName, const ImageBase& image, const int& quality,
                            const bool& writeMetaData, const bool& compressionByExtension,
                            const bool& lossless, const bool& gzip, const std::string& comment) {
  try {
    InitializeLibrary();
    std::string map;
    bool grey = false;
    switch (image.GetChannelCount()) {
      case 1:
        map = "I";
        grey = true;
        break;
      case 2:
        map = "IA";
        break;
      case 3:
        map = "RGB";
        break;
      case 4:
        map = "RGBA";
        break;
      default:
        KOV_ERR("unsupported channelcount. Could not write image with Magick++");
        return -1;
    }
    if (image.GetChannelCount() > 1 && !image.IsInterleaved()) {
      // The pixel maps describe interleaved values; planes would be written as garbage.
      KOV_ERR("planar images cannot be written with Magick++");
      return -1;
    }

    // Colour spaces other than RGB and grey are declared, not converted: the values already are
    // in that colour space.
    Magick::ColorspaceType declaredSpace = Magick::UndefinedColorspace;
    bool declareSpace = false;
    Magick::ImageType type = Magick::UndefinedType;
    switch (image.GetColorModel()) {
      case ImageBase::CM_Grey:
        map = "I";
        grey = true;
        type = Magick::GrayscaleType;
        break;
      case ImageBase::CM_RGB:
        map = "RGB";
        grey = false;
        break;
      case ImageBase::CM_BGR:
        map = "BGR";
        grey = false;
        break;
      case ImageBase::CM_HSV:
        declaredSpace = Magick::HSBColorspace;
        declareSpace = true;
        break;
      case ImageBase::CM_RGBA:
        map = "RGBA";
        grey = false;
        break;
      case ImageBase::CM_Bayer_GreyA:
        map = "IA";
        declaredSpace = Magick::UndefinedColorspace;
        declareSpace = true;
        type = Magick::GrayscaleMatteType;
        break;
      case ImageBase::CM_HSL:
        declaredSpace = Magick::HSLColorspace;
        declareSpace = true;
        break;
      default:
        KOV_ERR("unsupported color model. Please add switch for " << image.GetColorModel());
        break;
    }

    Magick::StorageType pixelType = Magick::CharPixel;
    std::size_t depth = 8;
    switch (image.GetStorageType()) {
      case ImageBase::ST_unsignedchar:
      case ImageBase::ST_char:
        break;
      case ImageBase::ST_unsignedshortint:
      case ImageBase::ST_shortint:
        pixelType = Magick::ShortPixel;
        depth = 16;
        break;
      case ImageBase::ST_unsignedint:
      case ImageBase::ST_int:
        pixelType = Magick::IntegerPixel;
        depth = 32;
        break;
      case ImageBase::ST_float:
        pixelType = Magick::FloatPixel;
        depth = 32;
        break;
      case ImageBase::ST_double:
        pixelType = Magick::DoublePixel;
        depth = 64;
        break;
      default:
        KOV_ERR("unsupported input image TARV StorageType " << image.GetStorageType());
        break;
    }

    const std::string extension = FileHandling::ToLower(FileHandling::GetExtension(fileName));
    std::string target = fileName;
    std::string coderName = fileName;
    if (gzip && extension != ".gz") target += ".gz";
    if (extension == ".gz") coderName = fileName.substr(0, fileName.size() - 3);
    const char* coder =
        CoderForExtension(FileHandling::ToLower(FileHandling::GetExtensionWithoutDot(coderName)));
    if (coder == nullptr) {
      KOV_ERR("Writing " << fileName << " with Magick++ failed."
                         << "\n  Caught exception: "
                         << "\n  "
                         << "no permitted image format for this file name extension");
      return -1;
    }
    const std::size_t bytes = static_cast<std::size_t>(image.GetDepth()) * image.GetWidth() *
                              image.GetHeight() * image.GetChannelCount();
    if (image.IsEmpty() || image.GetSizeInBytes() < bytes) {
      KOV_ERR("Writing " << fileName << " with Magick++ failed."
                         << "\n  Caught exception: "
                         << "\n  "
                         << "image holds no pixels");
      return -1;
    }

    Magick::Image file;
    file.quiet(true);
    file.read(image.GetWidth(), image.GetHeight(), map, pixelType, image.GetImageData());
    file.depth(depth);
    const std::size_t requested = 8 * static_cast<std::size_t>(image.GetDepth());
    if (requested != file.depth()) {
      KOV_ERR("ImageMagick bitdepth=" << file.depth() << " seems to be smaller than requested "
                                      << requested << " bit input"
                                      << "\n"
                                      << "Do you use a bit-limited ImageMagick version , e.g. "
                                         "ImageMagick-16bit?"
                                      << "\n"
                                      << "You cannot save this image to " << fileName
                                      << " with your version of ImageMagick due to dynamic "
                                         "range problems!");
      return -1;
    }
    if (declareSpace) file.colorspaceType(declaredSpace);
    if (grey && type == Magick::UndefinedType) type = Magick::GrayscaleType;
    if (type != Magick::UndefinedType) file.type(type);

    file.quality(static_cast<std::size_t>(std::clamp(quality, 0, 100)));
    if (compressionByExtension) {
      const bool anyMap =
          extension == ".pnm" || extension == ".pbm" || extension == ".pgm" || extension == ".ppm";
      file.compressType(anyMap ? Magick::RLECompression : Magick::NoCompression);
    }
    if (lossless) {
      file.compressType(Magick::LosslessJPEGCompression);
      file.quality(100);
    }

    std::string text = comment;
    if (writeMetaData && extension == ".png") {
      std::ostringstream entries;
      image.GetMetaData().WriteASCII(entries);
      text += entries.str();
    }
    if (text.size() >= 4096) {
      KOV_WARN("comment size " << text.size()
                               << " is >= 4096 characters. This may be too long for some image "
                                  "formats.");
    }
    file.comment(text);

    file.magick(coder);
    Magick::Blob encoded;
    file.write(&encoded);
    if (!WriteFile(target, encoded, gzip)) {
      KOV_ERR("Writing " << target << " with Magick++ failed."
                         << "\n  Caught exception: "
                         << "\n  "
                         << "the file cannot be written");
      return -1;
    }
    return 0;
  } catch (const Magick::Exception& e) {
    KOV_ERR("Writing " << fileName << " with Magick++ failed."
                       << "\n  Caught exception: "
                       << "\n  " << e.what());
    return -1;
  } catch (...) {
    KOV_ERR("Writing " << fileName << " with Magick++ failed.");
    return -2;
  }
}

}  // namespace TARV

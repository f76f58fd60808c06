// Load and save dispatch, the native file with its meta data, and file-name rules.

#include "Base/Image/ImageIO.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <locale>
#include <string>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Base/Image/Image.h"
#include "Base/Image/ImageConvert.h"

namespace TARV {

namespace {

// Whether a JPEG stream ends its last scan with the end-of-image marker. Inside a scan a 0xFF
// data byte is followed by 0x00 or a restart marker, so the markers found after the last
// start-of-scan are the file's own, not those of a thumbnail before it. The decoders fill the
// missing rows of a file cut short with grey and call that a warning.
bool JpegEndsWhole(std::istream& in) {
  char buffer[1 << 16];
  bool scan = false;
  bool end = false;
  bool afterFF = false;
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(buffer[i]);
      if (afterFF && byte == 0xDA) {
        scan = true;
        end = false;
      } else if (afterFF && byte == 0xD9 && scan) {
        end = true;
      }
      afterFF = byte == 0xFF;
    }
  }
  return end;
}

// Whether every chunk of a PNG file fits in what the file holds. A chunk's length comes from
// the file, and the decoders allocate it before they read: a length of 2 GB in a file of a few
// hundred bytes made them ask for 2 GB.
bool PngChunksFit(std::istream& in) {
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  constexpr std::streamoff kSignature = 8, kChunkFrame = 12;  // length, type, CRC
  std::streamoff at = kSignature;
  while (at < size) {
    unsigned char header[8];
    in.seekg(at);
    if (!in.read(reinterpret_cast<char*>(header), sizeof(header))) return false;
    const std::streamoff length = (std::streamoff{header[0]} << 24) |
                                  (std::streamoff{header[1]} << 16) |
                                  (std::streamoff{header[2]} << 8) | std::streamoff{header[3]};
    if (length > size - at - kChunkFrame) return false;
    at += kChunkFrame + length;
    if (std::memcmp(header + 4, "IEND", 4) == 0) break;
  }
  return true;
}

// Whether a PNM file ("P1" to "P7") holds the pixels its header declares, the header read by the
// format's rules: decimal numbers (two for bitmaps, three with the maximal value otherwise), each
// ended by a blank, with comments from '#' to the end of a line between them; for "P7" the
// WIDTH, HEIGHT, DEPTH and MAXVAL lines up to ENDHDR. The decoders allocate the declared size
// first. A text sample takes at least one character, a bitmap's row whole bytes.
bool PnmPixelsFit(std::istream& in, char kind) {
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(2);
  std::uint64_t width = 0, height = 0, channels = 1, maxValue = 1;
  const auto number = [&in](std::uint64_t& value, bool comments) {
    int c = in.get();
    while ((comments && c == '#') || std::isspace(c)) {
      if (c == '#')
        while (c != '\n' && c != '\r' && c != EOF) c = in.get();
      c = in.get();
    }
    if (!std::isdigit(c)) return false;
    for (value = 0; std::isdigit(c); c = in.get()) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > (1ull << 32)) return false;
    }
    return std::isspace(c) != 0;
  };
  if (kind == '7') {
    std::string key;
    for (int lines = 0; lines < 64 && in >> key && key != "ENDHDR"; ++lines) {
      std::uint64_t value = 0;
      if (key == "TUPLTYPE" || key[0] == '#') {
        std::getline(in, key);
        continue;
      }
      if (!number(value, false)) return false;
      if (key == "WIDTH") width = value;
      if (key == "HEIGHT") height = value;
      if (key == "DEPTH") channels = value;
      if (key == "MAXVAL") maxValue = value;
    }
    if (key != "ENDHDR") return false;
    in.get();
  } else {
    if (!number(width, true) || !number(height, true)) return false;
    if (kind != '1' && kind != '4' && !number(maxValue, true)) return false;
    if (kind == '3' || kind == '6') channels = 3;
  }
  // Each number is at most 2^32, so the product of two can pass 64 bits and wrap to a small size.
  const std::uint64_t sampleBytes = maxValue > 255 ? 2 : 1;
  std::uint64_t samples = 0, bytes = 0;
  const bool tooMany = kind == '4'
                           ? __builtin_mul_overflow((width + 7) / 8, height, &bytes)
                           : __builtin_mul_overflow(width, height, &samples) ||
                                 __builtin_mul_overflow(samples, channels * sampleBytes, &bytes);
  const std::streamoff at = in.tellg();
  return !tooMany && at >= 0 && bytes <= static_cast<std::uint64_t>(size - at);
}

struct FormatExtensions {
  FileFormat format;
  const char* written;  // extension a writer appends; null when none
  std::initializer_list<const char*> recognised;
};

const FormatExtensions kFormats[] = {
    {FF_kov, "kov", {"kov"}},
    {FF_ppm, "ppm", {"ppm", "pnm"}},
    {FF_pgm, "pgm", {"pgm"}},
    {FF_jpg, "jpg", {"jpg", "jpe", "jpeg"}},
    {FF_tif, "tif", {"tif", "tiff"}},
    {FF_png, "png", {"png"}},
    {FF_viff, "vif", {"vif", "vff", "viff"}},
    {FF_exr, "exr", {"exr"}},
    {FF_dds, "dds", {"dds", "dxt", "dxt1", "dxt3", "dxt5", "dxtc", "s3tc"}},
    {FF_raw, "raw", {"raw", "raw4096", "gravlen"}},
    {FF_bmp, "bmp", {"bmp"}},
    {FF_pbm, "pbm", {"pbm"}},
    {FF_real32, "real32", {"real32", "f32"}},
};

std::string Expanded(const std::string& fileName) {
  std::string name;
  FileHandling::ExpandTilde(fileName, name);
  return name;
}

}  // namespace

int ImageIO::Load(const std::string& fileName, ImageBase& image) {
  const std::string name = Expanded(fileName);
  // Devices and pipes never end: no reader of the chain may start on one.
  const std::string problem = FileHandling::ReadableFileProblem(name);
  if (!problem.empty()) {
    KOV_ERR("could not load " << name << ": " << problem);
    return -1;
  }
  char magic[3];
  {
    std::ifstream file(name, std::ios::binary);
    if (!file) return -1;
    if (!file.read(magic, 3)) return -2;
  }
  if (std::memcmp(magic, "KOV", 3) == 0) return Read_(name, image);
  return ImportImage(name, image);
}

int ImageIO::Read_(const std::string& fileName, ImageBase& image) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) {
    std::perror(("Error opening " + fileName + " for reading").c_str());
    return -1;
  }
  return Read_(file, image);
}

int ImageIO::Read_(std::istream& is, ImageBase& image) {
  is >> image;
  if (!is) return -5;
  is >> image.GetMetaData();
  if (is.fail() && !is.eof()) {
    KOV_ERR("error reading MetaData");
    return -6;
  }
  return 0;
}

int ImageIO::Write_(const std::string& fileName, const ImageBase& image, bool flush,
                    bool forceNewID) {
  ImageBase copy(image);
  if (forceNewID || !copy.GetUUID().IsValid()) copy.SetUUID(UUID::Generate(false));
  const std::string name = AppendExtension_(fileName, "kov");
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::perror(("Error opening " + name + " writing").c_str());
    return -1;
  }
  file << copy;
  if (!file) return -5;
  copy.GetMetaData().WriteBinary(file);
  if (!file) {
    KOV_ERR("writing MetaData failed");
    return -6;
  }
  if (flush) file.flush();
  file.close();
  // Data that the system refuses at the close are lost: not a success.
  return file ? 0 : -5;
}

int ImageIO::ImportImage(const std::string& fileName, ImageBase& image) {
  // The whole chain reads into an untyped image, so that a typed one gets what an untyped one
  // would, converted to its own type.
  if (image.IsTyped()) {
    image.SetUUID(UUID());
    return image.FillThroughUntyped(
        [&](ImageBase& untyped) { return ImportImage(fileName, untyped); });
  }
  const std::string problem = FileHandling::ReadableFileProblem(fileName);
  if (!problem.empty()) {
    KOV_ERR("ImportImage(): " << fileName << " cannot be read: " << problem);
    return -1;
  }
  std::ifstream file(fileName, std::ios::binary);
  if (!file) {
    KOV_ERR("ImportImage(): open of file \"" << fileName << "\" failed");
    std::perror(fileName.c_str());
    return -1;
  }
  file.imbue(std::locale::classic());
  image.SetUUID(UUID());
  char first = 0;
  char second = 0;
  if (!(file >> first >> second)) {
    KOV_ERR("unable to read from " << fileName);
    return -1;
  }

  int result = -1;
  if (first == 'P' && (second == '5' || second == '6')) {
    const bool grey = second == '5';
    result = ImportImagePnm_(file, image, grey ? 1 : 3);
    if (result != 0) {
      KOV_ERR("error reading " << fileName << " although P" << second << " format detected.");
    }
    image.SetColorModel(grey ? ImageBase::CM_Grey : ImageBase::CM_RGB);
  }
  if (static_cast<unsigned char>(first) == 0xFF && static_cast<unsigned char>(second) == 0xD8 &&
      !JpegEndsWhole(file)) {
    KOV_ERR("JPEG file " << fileName << " ends before the end of its image: it was cut short");
    return -1;
  }
  if (result != 0 && first == 'P' && second >= '1' && second <= '7' &&
      !PnmPixelsFit(file, second)) {
    KOV_ERR("PNM file " << fileName << " holds fewer pixels than its header declares");
    return -1;
  }
  if (static_cast<unsigned char>(first) == 0x89 && second == 'P' && !PngChunksFit(file)) {
    KOV_ERR("PNG file " << fileName << " has a chunk longer than the file holds");
    return -1;
  }
  file.close();

  if (result != 0) result = ImportMagickPP(fileName, image, true);
  // OpenCV's Radiance decoder keeps its file open when it refuses a header; ImageMagick, before
  // it, reads every Radiance file it could.
  const bool radiance = first == '#' && second == '?';
  if (result != 0 && !radiance) result = ImportOpenCV(fileName, image);
  if (result != 0) result = ImportRADIANCE(fileName, image);
  if (result != 0) result = ImportRAW4096(fileName, image);
  if (result != 0) result = LoadImage_winapi(fileName, image, true);
  if (result != 0) {
    std::ifstream raw(fileName, std::ios::binary);
    if (raw) {
      result = ImportReal32_(raw, image);
    } else {
      KOV_ERR("could not open " << fileName);
    }
  }
  if (result != 0) return result;

  // The identifier saved as "#[UUID]" comment entry comes back with the image.
  MetaDataEntry entry;
  if (image.GetMetaData().Find(11, "#[UUID]", entry) < 0) return 0;
  if (!entry.IsText()) {
    // A comment read in binary mode can carry the tag id by chance; the image keeps nil.
    KOV_ERR("UUID is no meta datum in binary images");
    KOV_ERR("possibly two concurrent UUIDs in one image");
    return 0;
  }
  const std::string& text = entry.GetText();
  const std::size_t start = text.find_first_not_of("# \n");
  const std::string id = start == std::string::npos ? std::string() : text.substr(start, 36);
  image.SetUUID(UUID(id));
  return 0;
}

int ImageIO::Save(const std::string& fileName, const ImageBase& image, FileFormat format,
                  bool flush, int quality, bool forceNewID, const bool& writeMetaData) {
  if (format == FF_auto) {
    const FileFormat byExtension = GetFileFormat(fileName);
    if (byExtension != FF_unknown) format = byExtension;
  }
  const std::string name = Expanded(fileName);
  if (image.GetStorageType() == ImageBase::ST_invalid) {
    KOV_ERR("cannot save images with StoragType ST_invalid. ");
    return -1;
  }
  const bool needsNewID = forceNewID || (writeMetaData && !image.GetUUID().IsValid());
  if (writeMetaData && !forceNewID && !image.GetUUID().IsValid()) {
    KOV_WARN(
        "UUID assignment required. Please fix your code and assign a UID in the calling function "
        "if desired.");
  }
  if (format == FF_kov) {
    // The native file holds no text meta data, so the caller's image can be written as it is:
    // Write_ makes the one copy that receives the new identifier.
    return Write_(name, image, flush, needsNewID);
  }

  ImageBase copy(image);
  if (needsNewID) copy.SetUUID(UUID::Generate(false));
  if (writeMetaData) copy.GetMetaData().AddTag("#[UUID]", copy.GetUUID().GetString());

  std::string target = name;
  switch (format) {
    case FF_ppm:
    case FF_pgm:
      target = AppendExtension_(name, GetExtension(format));
      if (copy.GetDepth() == 1) {
        // Moved, not copied: the conversions work on typed images.
        if (format == FF_pgm && copy.GetChannelCount() != 1) {
          Image<unsigned char> grey;
          grey.StealImage(copy);
          ImageConvert::IP_ToGrey(grey);
          copy.StealImage(grey);
        } else if (copy.GetChannelCount() == 3 && copy.GetColorModel() == ImageBase::CM_BGR) {
          // P6 stores red first and the own writer copies the bytes as they are.
          Image<unsigned char> rgb;
          rgb.StealImage(copy);
          ImageConvert::ToRGB(rgb, rgb);
          copy.StealImage(rgb);
        }
        if (ExportImagePnm_(target, copy, flush, writeMetaData) == 0) return 0;
      }
      break;
    case FF_jpg:
      if (quality < 0 || quality > 100) {
        KOV_ERR("The quality " << quality
                               << " is out of valid range 0..100 % falling back to 100% full "
                                  "quality.");
        quality = 100;
      }
      target = AppendExtension_(name, GetExtension(format));
      break;
    case FF_tif:
    case FF_png:
    case FF_viff:
    case FF_bmp:
    case FF_pbm:
      target = AppendExtension_(name, GetExtension(format));
      break;
    case FF_exr:
    case FF_dds:
      KOV_ERR("Image not even tried to be written");
      return -1;
    case FF_raw:
      KOV_ERR(
          "writing raw4096 is not (yet) implemented in TARV, only on WIN32 gravlen grab "
          "application.");
      return -7;
    case FF_auto:
    case FF_unknown:
      break;
    default:
      KOV_ERR("Unknown image file format for saving " << fileName << "Nothing saved!");
      return -1;
  }
  const bool compressionByExtension = true;
  const bool lossless = false;
  const bool gzip = false;
  return ExportMagickPP(target, copy, quality, writeMetaData, compressionByExtension, lossless,
                        gzip, std::string());
}

FileFormat ImageIO::GetFileFormat(const std::string& fileName) {
  const std::string extension =
      FileHandling::ToLower(FileHandling::GetExtensionWithoutDot(fileName));
  if (extension.empty()) return FF_kov;
  for (const FormatExtensions& entry : kFormats) {
    for (const char* known : entry.recognised) {
      if (extension == known) return entry.format;
    }
  }
  return FF_unknown;
}

std::string ImageIO::GetExtension(FileFormat format) {
  for (const FormatExtensions& entry : kFormats) {
    if (entry.format == format) return entry.written;
  }
  KOV_ERR("Unknown FileFormat " << static_cast<int>(format) << " Please add switch case");
  return std::string();
}

std::string ImageIO::AppendExtension_(const std::string& fileName, const std::string& extension) {
  std::string name = fileName.empty() ? std::string("out___") : fileName;
  const std::string lower = FileHandling::ToLower(extension);
  if (FileHandling::GetExtensionWithoutDot(name) != lower) {
    if (name.back() != '.') name += '.';
    name += lower;
  }
  return name;
}

}  // namespace TARV

// Binary portable any-maps (P5 grey, P6 RGB) read and written by our own code, so that the text
// meta data of an image travel in the comment lines between the header numbers:
//
//   P6
//   #[UUID]
//   # 0f1e2d3c-...
//   640 480
//   255
//   <pixels>
//
// The reader accepts the maximal values 255 (one byte per value), 4095 (12-bit data in two
// bytes) and 65535 (16 bits, most significant byte first as the format prescribes). Other
// maximal values are refused, so that the import chain hands such files to ImageMagick instead
// of reporting an empty image as success.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <locale>
#include <utility>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageFileGeometry.h"
#include "Base/Image/ImageIO.h"

namespace TARV {

namespace {

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Leaves the stream before the next non-blank character; false at the end or on failure.
bool SkipBlanks(std::istream& is) {
  while (is.good() && IsBlank(is.peek())) is.get();
  return is.good() && is.peek() != std::char_traits<char>::eof();
}

bool NextNonBlank(std::istream& is, char& c) {
  return SkipBlanks(is) && is.get(c);
}

// An unsigned decimal number of at most 32 bits; false without a digit or on overflow.
bool ReadDecimal(std::istream& is, std::uint32_t& value) {
  std::uint64_t number = 0;
  int digits = 0;
  while (is.good()) {
    const int c = is.peek();
    if (c < '0' || c > '9') break;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > 0xffffffffu) return false;
    is.get();
    ++digits;
  }
  value = static_cast<std::uint32_t>(number);
  return digits > 0;
}

// Sixteen-bit values as read in the machine's (little-endian) order: bytes 2i and 2i+1.
bool AnyAbove4095(const unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 1; i < size; i += 2) {
    if (bytes[i] > 0x0f) return true;
  }
  return false;
}

void SwapBytePairs(unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i + 1 < size; i += 2) std::swap(bytes[i], bytes[i + 1]);
}

}  // namespace

int ImageIO::ImportImagePnm_(std::istream& is, ImageBase& image, unsigned channels) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                "16-bit PNM values are swapped from the file's big-endian order");
  if (image.IsTyped()) {
    return image.FillThroughUntyped(
        [&](ImageBase& untyped) { return ImportImagePnm_(is, untyped, channels); });
  }
  // The image changes only when the whole file was read: header, comments and pixels go to
  // locals first.
  is.clear();
  is.seekg(0);

  char c = 0;
  if (!NextNonBlank(is, c) || c != 'P' || !NextNonBlank(is, c) || (c != '5' && c != '6')) {
    KOV_ERR("invalid magic cookie");
    return -1;
  }

  MetaData comments;
  std::uint32_t numbers[3] = {0, 0, 0};  // width, height, maximal value
  int count = 0;
  while (count < 3) {
    if (!SkipBlanks(is)) break;
    if (is.peek() == '#') {
      is >> comments;
      if (is.fail()) {
        KOV_ERR("error reading meta data");
        return -1;
      }
      continue;
    }
    if (!ReadDecimal(is, numbers[count])) break;
    ++count;
  }
  if (count < 3) {
    KOV_ERR("error reading from ifs");
    return -1;
  }
  is.get();  // the single blank behind the maximal value

  const std::uint32_t width = numbers[0];
  const std::uint32_t height = numbers[1];
  const std::uint32_t maxValue = numbers[2];
  if (maxValue != 255 && maxValue != 4095 && maxValue != 65535) {
    KOV_ERR("unsupported maximal value " << maxValue);
    return -1;
  }
  const bool wide = maxValue != 255;
  std::uint64_t bytes = 0;
  if (width == 0 || height == 0 ||
      !ImageFileGeometry::PixelBytes(width, height, channels, wide ? 2 : 1, bytes)) {
    KOV_ERR("invalid image size " << width << "x" << height);
    return -1;
  }

  ImageBase read;
  const auto allocate = [&] {
    read.Init(width, height, channels,
              wide ? ImageBase::ST_unsignedshortint : ImageBase::ST_unsignedchar, true);
    return read.GetImageData();
  };
  if (!ImageFileGeometry::ReadPixels(is, bytes, allocate) || !is.good()) {
    KOV_ERR("error reading from ifs");
    return -1;
  }
  if (wide) {
    unsigned char* data = read.GetImageData();
    read.SetBitDepth(maxValue == 4095 ? 12 : 16);
    if (maxValue == 65535 || AnyAbove4095(data, bytes)) {
      KOV_ERR("Max. value > " << maxValue << " : Swapping LSB and MSB!");
      SwapBytePairs(data, bytes);
    }
  }
  read.GetMetaData() = std::move(comments);
  image.StealImage(read);
  return 0;
}

int ImageIO::ExportImagePnm_(const std::string& fileName, const ImageBase& image, bool flush,
                             bool writeMetaData) {
  const unsigned channels = image.GetChannelCount();
  if (channels != 1 && channels != 3) {
    KOV_ERR("ExportImagePnm_() : unsupported number of channels: " << channels);
    return -1;
  }
  if (channels > 1 && !image.IsInterleaved()) {
    // The format interleaves the channels; planes written as they lie would be garbage.
    KOV_ERR("ExportImagePnm_() : planar images are not supported");
    return -1;
  }
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  if (!file) {
    KOV_ERR("ExportImagePnm_() : open of file " << fileName << " failed");
    std::perror(fileName.c_str());
    return -1;
  }
  file.imbue(std::locale::classic());
  file << (channels == 1 ? "P5" : "P6") << '\n';
  if (writeMetaData) {
    image.GetMetaData().WriteASCII(file);
    if (!file) {
      KOV_ERR("writing MetaData failed");
      return -2;
    }
  }
  file << image.GetWidth() << ' ' << image.GetHeight() << '\n' << "255" << '\n';
  const std::size_t bytes =
      static_cast<std::size_t>(image.GetDepth()) * image.GetWidth() * channels * image.GetHeight();
  if (image.GetSizeInBytes() < bytes) {
    file.setstate(std::ios::failbit);  // a header without its pixels
  } else if (bytes > 0) {
    file.write(reinterpret_cast<const char*>(image.GetImageData()),
               static_cast<std::streamsize>(bytes));
  }
  if (file.good() && flush) file.flush();
  if (file.good()) {
    file.close();
    if (file.good()) return 0;
  }
  KOV_ERR("ExportImagePnm_() : write failed");
  return -1;
}

}  // namespace TARV

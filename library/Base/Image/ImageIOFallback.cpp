// The last readers of the import chain: OpenCV's loader, Radiance headers, the raw 4096 camera
// format and the raw float format.
//
// Raw 4096 camera file: a text header of 4096 bytes ("RAW04096", "RAW4096"), 8192
// ("RAW08192"), 2048 ("2048"), 1024 ("1024") or 330 ("0512") holding "RowInc=<n>\n" and
// "Rows=<n>\n", then Rows x RowInc bytes, one Bayer (RGGB) value per pixel.
//
// Raw float file: a 1024-byte header with width and height as 32-bit little-endian integers at
// offsets 520 and 524 (each 8..8192), then width x height 32-bit little-endian floats.
//
// Both formats carry no check of their own, so a size that the file does not hold is refused
// instead of producing a partly filled image.

#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageFileGeometry.h"
#include "Base/Image/ImageIO.h"
#include "Base/Image/WrapTarv2Ipl.h"

namespace TARV {

namespace {

// One line without its line feed (and a carriage return before it). False at the end of the
// data, and also for a line longer than `limit` bytes: reading stops there with the first
// `limit` bytes in `line`, so data without line feeds is never read on and on.
bool ReadLine(std::istream& is, std::string& line, std::size_t limit = 4096) {
  line.clear();
  char c;
  bool any = false;
  while (is.get(c)) {
    any = true;
    if (c == '\n') break;
    if (line.size() == limit) {
      if (c == '\r' && is.peek() == '\n') continue;
      return false;
    }
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A positive decimal count as a whole word.
bool ParseCount(const std::string& word, unsigned& value) {
  const char* end = word.data() + word.size();
  const auto [next, error] = std::from_chars(word.data(), end, value);
  return error == std::errc() && next == end && value > 0;
}

struct RawPrefix {
  const char* prefix;
  std::size_t headerLength;
};

const RawPrefix kRawPrefixes[] = {{"RAW04096", 4096}, {"RAW4096", 4096}, {"RAW08192", 8192},
                                  {"2048", 2048},     {"1024", 1024},    {"0512", 330}};

constexpr std::size_t kReal32HeaderLength = 1024;
constexpr unsigned kReal32MinSize = 8;
constexpr unsigned kReal32MaxSize = 8192;

std::uint32_t LittleEndianU32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

int ImageIO::ImportOpenCV(const std::string& fileName, ImageBase& image) {
  cv::Mat loaded;
  try {
    loaded = cv::imread(fileName, cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    return -1;
  }
  if (loaded.empty()) return -1;
  const IplImage header = cvIplImage(loaded);
  return WrapTarv2Ipl::CreateTarvImageCopy(&header, &image);
}

int ImageIO::ImportRADIANCE(const std::string& fileName, ImageBase& image) {
  if (image.IsTyped()) {
    return image.FillThroughUntyped(
        [&](ImageBase& untyped) { return ImportRADIANCE(fileName, untyped); });
  }
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return -1;
  std::string line;
  if (!ReadLine(file, line, 16) || line != "#?RADIANCE") return -2;

  while (ReadLine(file, line)) {
    if (line.empty() || line[0] == '#' || !StartsWith(line, "FORMAT")) continue;
    if (line != "FORMAT=32-bit_rle_rgbe") {
      KOV_ERR("Only 32-bit_rle_rgbe FORMAT supported but " << line << " found. Failed to load.");
      return -5;
    }
    break;
  }

  bool resolution = false;
  while (ReadLine(file, line)) {
    if (!line.empty() && line[0] != '#' && (StartsWith(line, "+Y") || StartsWith(line, "-Y"))) {
      resolution = true;
      break;
    }
  }
  std::istringstream words(line);
  std::string yWord, rowsWord, xWord, columnsWord;
  words >> yWord >> rowsWord >> xWord >> columnsWord;
  unsigned rows = 0;
  unsigned columns = 0;
  // A file without a usable resolution line holds no image.
  if (!resolution || (yWord != "+Y" && yWord != "-Y") || !ParseCount(rowsWord, rows)) {
    KOV_ERR("expected +Y or -Y but failed.");
    return -8;
  }
  if ((xWord != "+X" && xWord != "-X") || !ParseCount(columnsWord, columns)) {
    KOV_ERR("expected +X or -X but failed.");
    return -9;
  }

  std::cout << "TARV::ImageIO::ImportRADIANCE"
            << " found " << columns << "x" << rows << " RADIANCE rle RGBE image. " << fileName
            << std::endl;
  // The row starts decide the outcome before any pixel could be decoded, so no image is built
  // for them: the reader costs no more memory than its header, whatever size that announces.
  std::uint64_t bytes = 0;
  if (!ImageFileGeometry::PixelBytes(columns, rows, 4, 1, bytes)) {
    KOV_ERR("RADIANCE image size " << columns << "x" << rows << " does not fit the file");
    return -99;
  }
  for (unsigned y = 0; y < rows; ++y) {
    unsigned char start[4];
    if (!file.read(reinterpret_cast<char*>(start), 4)) {
      KOV_ERR("RADIANCE pixel data end in line y=" << y);
      return -99;
    }
    if (start[0] == 2 && start[1] == 2 && start[2] == 0) {
      KOV_ERR("unsupported new RADIANCE compression detected in line y=" << y);
    } else if (start[0] == 1 && start[1] == 1 && start[2] == 1) {
      KOV_ERR("unsupported old RADIANCE run scheme in line y=" << y);
    } else {
      KOV_ERR("sorry, RADAINCE not completely implemented TODO: RLE (un-)compression is missing.");
      return -99;
    }
  }
  // No row could be decoded: an all-black image would be a wrong result reported as success.
  KOV_ERR("no RADIANCE pixel data decoded from " << fileName);
  return -99;
}

int ImageIO::GetHeaderValue_(const std::string& header, const std::string& key, unsigned& value) {
  const std::size_t position = header.find(key);
  if (position == std::string::npos) {
    std::cout << "not found!" << std::endl;
    return -1;
  }
  const std::size_t start = position + key.size();
  const std::size_t end = header.find('\n', start);
  if (end == std::string::npos) return 0;
  const std::string text = header.substr(start, end - start);
  const char* first = text.data();
  const char* last = text.data() + text.size();
  while (first < last && (*first == ' ' || *first == '\t')) ++first;
  unsigned number = 0;
  if (std::from_chars(first, last, number).ec != std::errc()) number = 0;
  value = number;
  std::cout << "valueStr=" << text << " : " << value << std::endl;
  return 0;
}

int ImageIO::ImportRAW4096(const std::string& fileName, ImageBase& image) {
  if (image.IsTyped()) {
    return image.FillThroughUntyped(
        [&](ImageBase& untyped) { return ImportRAW4096(fileName, untyped); });
  }
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return -1;
  std::string line;
  ReadLine(file, line, 64);
  if (line.size() < 3) return -2;
  std::size_t headerLength = 0;
  for (const RawPrefix& p : kRawPrefixes) {
    if (StartsWith(line, p.prefix)) {
      headerLength = p.headerLength;
      break;
    }
  }
  if (headerLength == 0) return -3;
  if (headerLength == 4096) std::cout << "RAW04096/RAW4096 found." << std::endl;

  file.clear();
  file.seekg(0);
  std::vector<char> headerBytes(headerLength);
  file.read(headerBytes.data(), static_cast<std::streamsize>(headerLength));
  const std::string header(headerBytes.data(), static_cast<std::size_t>(file.gcount()));
  unsigned rowInc = 0;
  unsigned rowCount = 0;
  if (GetHeaderValue_(header, "RowInc=", rowInc) == 0 &&
      GetHeaderValue_(header, "Rows=", rowCount) == 0) {
    std::cout << "found dim " << rowInc << "x" << rowCount << std::endl;
  }

  // The size must be usable and the file must hold every pixel it announces.
  std::uint64_t bytes = 0;
  std::uint64_t fileSize = 0;
  file.clear();
  file.seekg(0);
  if (rowInc == 0 || rowCount == 0 ||
      !ImageFileGeometry::PixelBytes(rowInc, rowCount, 1, 1, bytes) ||
      !ImageFileGeometry::RemainingBytes(file, fileSize) || fileSize < headerLength + bytes) {
    KOV_ERR("raw image " << rowInc << "x" << rowCount << " does not fit the file " << fileName);
    return -4;
  }
  file.close();

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> pixels(std::fopen(fileName.c_str(), "rb"),
                                                         &std::fclose);
  if (!pixels) {
    std::cout << "could not open " << fileName << " for C reading" << std::endl;
    return -3;
  }
  // Filled apart, so that a file cut short behind our back leaves the image as it was.
  ImageBase read(rowInc, rowCount, 1, ImageBase::ST_unsignedchar, true);
  read.SetColorModel(ImageBase::CM_Bayer_RGGB);
  if (std::fseek(pixels.get(), static_cast<long>(headerLength), SEEK_SET) != 0 ||
      std::fread(read.GetImageData(), 1, bytes, pixels.get()) != bytes) {
    KOV_ERR("short read of raw image data from " << fileName);
    return -4;
  }
  image.StealImage(read);
  return 0;
}

int ImageIO::LoadImage_winapi(const std::string& /*fileName*/, ImageBase& /*image*/,
                              bool /*flip*/) {
  // No platform bitmap loader here; bitmap files were offered to ImageMagick and OpenCV first.
  return -1;
}

int ImageIO::ImportReal32_(std::istream& is, ImageBase& image) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                "raw float values are stored little-endian as they lie in memory");
  if (image.IsTyped()) {
    return image.FillThroughUntyped([&](ImageBase& untyped) { return ImportReal32_(is, untyped); });
  }
  if (!is) return -1;
  is.seekg(0);
  unsigned char header[kReal32HeaderLength];
  if (!is.read(reinterpret_cast<char*>(header), kReal32HeaderLength)) return -1;
  const std::uint32_t width = LittleEndianU32(header + 520);
  const std::uint32_t height = LittleEndianU32(header + 524);
  if (width < kReal32MinSize || width > kReal32MaxSize || height < kReal32MinSize ||
      height > kReal32MaxSize) {
    return -1;
  }
  ImageBase read;
  const auto allocate = [&] {
    read.Init(width, height, 1, ImageBase::ST_float, true);
    read.SetColorModel(ImageBase::CM_Grey);
    return read.GetImageData();
  };
  if (!ImageFileGeometry::ReadPixels(is, 4ull * width * height, allocate)) return -1;
  image.StealImage(read);
  return 0;
}

}  // namespace TARV

// The native image stream: one ImageBase exactly as it lies in memory.
//
// Version 320 layout (integers 32-bit little-endian, no padding):
//
//   "KOV" | storage type | 320 | channels | width | height | colour model | 8 * Depth |
//   BitDepth | interleaved (1 byte) | width * height | width step | identifier (36 chars) |
//   "KOV-ROI" block | pixels
//
// Older versions (300 .. 313) keep the ROI as four corners in the header, some behind a flag
// byte, and an identifier of 24 (310) or 36 characters or none (300). The binary meta data
// entries follow the pixels; the file layer (ImageIO) reads and writes them.
//
// The reader takes its sizes from outside, so it first reads everything up to the pixels into
// locals and checks them: a known storage type whose size matches the stored bits per value, a
// row step equal to the one recomputed from width, channels and value size, a byte count that
// neither overflows nor exceeds what the stream still holds. Only then is the image allocated,
// so a crafted header can neither make it read or write outside the buffer nor allocate more
// than the file could fill. The image itself changes only once every pixel byte was read. Old ROI
// corners outside the image are not applied. A version the reader does not know fails the stream
// after its report, so that it never passes as an empty image read successfully.

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/BinaryStream.h"
#include "Base/Image/ImageBase.h"
#include "Base/Image/ImageFileGeometry.h"

namespace TARV {

namespace {

constexpr std::int32_t kCurrentVersion = 320;
constexpr std::size_t kIdentifierLength = 36;
constexpr std::size_t kOldIdentifierLength = 24;

bool KnownVersion(std::int32_t version) {
  return version == 300 || version == 310 || version == 311 || version == 312 || version == 313 ||
         version == kCurrentVersion;
}

// Header fields as stored, before any of them is trusted.
struct StoredHeader {
  std::int32_t storageType = ImageBase::ST_invalid;
  std::int32_t version = 0;
  std::uint32_t channels = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t colorModel = ImageBase::CM_invalid;
  std::uint32_t bitsPerValue = 0;
  std::int32_t bitDepth = 0;
  bool hasBitDepth = false;
  bool interleaved = true;
  std::int32_t widthStep = 0;
  std::uint32_t corners[4] = {0, 0, 0, 0};
  bool hasCorners = false;
  bool applyCorners = false;
};

bool ReadByte(std::istream& is, unsigned char& value) {
  char c;
  if (!is.get(c)) return false;
  value = static_cast<unsigned char>(c);
  return true;
}

// Everything between the version and the identifier, in the order the version prescribes.
bool ReadFields(std::istream& is, StoredHeader& h) {
  using BinaryStream::ReadI32;
  using BinaryStream::ReadU32;
  std::uint32_t pixelCount = 0;
  std::int32_t colorModel = 0;
  unsigned char interleaved = 1;
  if (!ReadU32(is, h.channels) || !ReadU32(is, h.width) || !ReadU32(is, h.height) ||
      !ReadI32(is, colorModel) || !ReadU32(is, h.bitsPerValue)) {
    return false;
  }
  h.colorModel = colorModel;
  h.hasBitDepth = h.version == 313 || h.version == kCurrentVersion;
  if (h.hasBitDepth && !ReadI32(is, h.bitDepth)) return false;
  if (!ReadByte(is, interleaved) || !ReadU32(is, pixelCount) || !ReadI32(is, h.widthStep)) {
    return false;
  }
  h.interleaved = interleaved != 0;
  h.hasCorners = h.version != kCurrentVersion;
  if (h.hasCorners) {
    for (std::uint32_t& corner : h.corners) {
      if (!ReadU32(is, corner)) return false;
    }
    h.applyCorners = true;
    if (h.version == 300 || h.version == 310 || h.version == 311) {
      unsigned char flag = 0;
      if (!ReadByte(is, flag)) return false;
      h.applyCorners = flag != 0;
    }
  }
  return true;
}

// Empty when the stored geometry is consistent, else why it is not.
std::string GeometryProblem(const StoredHeader& h, std::uint64_t& pixelBytes) {
  if (h.storageType < ImageBase::ST_unsignedchar || h.storageType > ImageBase::ST_double) {
    return "unknown storage type " + std::to_string(h.storageType);
  }
  const std::uint32_t valueSize = static_cast<std::uint32_t>(
      ImageBase::GetSizeByte(static_cast<ImageBase::StorageType>(h.storageType)));
  if (h.bitsPerValue != 8 * valueSize) {
    return std::to_string(h.bitsPerValue) + " bits per value for a storage type of " +
           std::to_string(valueSize) + " bytes";
  }
  if (!ImageFileGeometry::PixelBytes(h.width, h.height, h.channels, valueSize, pixelBytes)) {
    return "image size " + std::to_string(h.width) + "x" + std::to_string(h.height) + "x" +
           std::to_string(h.channels) + " too large";
  }
  const std::uint64_t step =
      static_cast<std::uint64_t>(valueSize) * h.width * (h.interleaved ? h.channels : 1u);
  if (static_cast<std::uint64_t>(static_cast<std::uint32_t>(h.widthStep)) != step ||
      h.widthStep < 0) {
    return "row step " + std::to_string(h.widthStep) + " instead of " + std::to_string(step);
  }
  return std::string();
}

bool CornersInside(const StoredHeader& h) {
  const std::uint32_t* c = h.corners;
  return c[0] <= c[2] && c[2] <= h.width && c[1] <= c[3] && c[3] <= h.height;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const ImageBase& image) {
  using BinaryStream::WriteI32;
  using BinaryStream::WriteU32;
  os.write("KOV", 3);
  WriteI32(os, image.StorageType_);
  WriteI32(os, kCurrentVersion);
  WriteU32(os, image.nChannelCount_);
  WriteU32(os, image.Width_);
  WriteU32(os, image.Height_);
  WriteI32(os, image.ColorModel_);
  WriteU32(os, 8 * image.Depth_);
  WriteI32(os, image.BitDepth_);
  os.put(image.InterleavedDataOrder_ ? 1 : 0);
  WriteU32(os, image.Width_ * image.Height_);
  WriteI32(os, image.WidthStep_);
  const std::string id = image.UUID_.GetString();
  os.write(id.data(), static_cast<std::streamsize>(kIdentifierLength));
  if (image.ROI_.WriteBinary(os) != 0) {
    KOV_ERR("error writing ROI");
  }
  const std::size_t bytes = image.HeaderBytes_();
  if (bytes > 0 && !image.HoldsPixels_()) {
    // A header without the pixels it describes would make an unreadable file.
    os.setstate(std::ios::failbit);
    return os;
  }
  if (bytes > 0) {
    os.write(reinterpret_cast<const char*>(image.ImageData_.get()),
             static_cast<std::streamsize>(bytes));
  }
  return os;
}

std::istream& operator>>(std::istream& is, ImageBase& image) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                "the pixels of the native file are stored little-endian as they lie in memory");
  char magic[3] = {0, 0, 0};
  if (!is.read(magic, 3) || std::memcmp(magic, "KOV", 3) != 0) {
    KOV_ERR("no identifier in image, maybe old version or no KOV image"
            << "\ntry Vastren in Image/test");
    is.setstate(std::ios::failbit);
    return is;
  }
  StoredHeader h;
  if (!BinaryStream::ReadI32(is, h.storageType) || !BinaryStream::ReadI32(is, h.version)) {
    return is;
  }
  if (!KnownVersion(h.version)) {
    image.Release();
    KOV_ERR("operator>> invalid or unsupported version number (" << h.version
                                                                 << ")\ntry Vastren in Image/test");
    // Failed, so that the file layer reports an error instead of an empty image.
    is.setstate(std::ios::failbit);
    return is;
  }
  if (!ReadFields(is, h)) return is;

  std::uint64_t pixelBytes = 0;
  const std::string problem = GeometryProblem(h, pixelBytes);
  if (!problem.empty()) {
    KOV_ERR("inconsistent KOV image header: " << problem);
    is.setstate(std::ios::failbit);
    return is;
  }

  // Identifier, ROI and pixels go to `read` first: the image changes only when the stream held
  // everything up to the last pixel byte.
  ImageBase read;
  read.UUID_ = image.UUID_;
  if (h.version == 310) {
    char skipped[kOldIdentifierLength];
    if (!is.read(skipped, kOldIdentifierLength)) return is;
    KOV_ERR("Cannot read image id in KOV version 310.");
  } else if (h.version != 300) {
    char text[kIdentifierLength];
    if (!is.read(text, kIdentifierLength)) return is;
    read.UUID_.SetFromString(std::string(text, kIdentifierLength));
  }

  // The ROI block is checked against the image size before the image exists.
  ROI roi;
  roi.Resize(h.width, h.height);
  roi.UnsetROI();
  if (h.version == kCurrentVersion) {
    if (roi.ReadBinary(is) != 0) {
      KOV_ERR("error rteading roi");
      if (!is) return is;
    }
  } else if (h.applyCorners) {
    if (CornersInside(h)) {
      roi.SetCorners(h.corners[0], h.corners[1], h.corners[2], h.corners[3]);
    } else {
      KOV_ERR("ROI corners (" << h.corners[0] << ", " << h.corners[1] << ")-(" << h.corners[2]
                              << ", " << h.corners[3] << ") outside the image ignored");
    }
  }

  const auto storageType = static_cast<ImageBase::StorageType>(h.storageType);
  const auto allocate = [&] {
    read.Init(h.width, h.height, h.channels, storageType, h.interleaved);
    read.ColorModel_ = static_cast<ImageBase::ColorModel>(h.colorModel);
    if (h.hasBitDepth) read.BitDepth_ = h.bitDepth;
    read.ROI_ = roi;
    return read.ImageData_.get();
  };
  if (!ImageFileGeometry::ReadPixels(is, pixelBytes, allocate)) {
    KOV_ERR("KOV image data end before " << pixelBytes << " pixel bytes");
    is.setstate(std::ios::failbit);
    return is;
  }
  // A typed image holds values of its own type only: StealImage hands pixels of another type
  // over converted. An image without pixels has nothing to hand over but its header.
  if (read.IsEmpty()) {
    if (image.IsTyped() && image.FixedStorageType_() != storageType) {
      image.Release();
    } else {
      image = read;
    }
  } else if (image.StealImage(read) != 0) {
    is.setstate(std::ios::failbit);
    return is;
  }
  image.UUID_ = read.UUID_;
  return is;
}

}  // namespace TARV

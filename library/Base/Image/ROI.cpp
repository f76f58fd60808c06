/*
 * Implements the ROI: the type switch that creates and drops the mask or row payloads, per-pixel
 * mask access, printing, and the binary block format. WriteBinary writes version 200 blocks.
 * ReadBinary checks the magic and version, then hands the rest to ReadVersion200_ or
 * ReadVersion100_, which parse into a copy of the ROI and return a refusal text. The copy is moved
 * into the ROI only when that text is empty, so a refused block never alters it. The parsers build
 * the copy with the same setters callers use (Resize, SetCorners, SetROIType).
 */
#include "Base/Image/ROI.h"

#include <cstdint>
#include <sstream>
#include <string>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/BinaryStream.h"

namespace TARV {

namespace {

// The seven characters without the terminating null; kMagicLength must match so that a block
// starts with exactly these bytes.
constexpr char kMagic[] = "KOV-ROI";
constexpr std::size_t kMagicLength = 7;
// Version written by WriteBinary; kOldVersion is the older layout, which is still read.
constexpr std::uint32_t kVersion = 200;
constexpr std::uint32_t kOldVersion = 100;

// ROIType is unsigned, so the known types are exactly 0 to ROI_Rows; a value cast from a larger
// number, such as 7, is unknown.
bool IsKnown(std::uint32_t type) {
  return type <= ROI_Rows;
}

// Little-endian 32-bit value at offset. The caller must hold at least offset + 4 bytes, and the
// parsers call it only after the payload read has succeeded.
std::uint32_t LE32At(const std::vector<char>& bytes, std::size_t offset) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

}  // namespace

std::ostream& operator<<(std::ostream& os, ROIType type) {
  switch (type) {
    case ROI_Corners:
      return os << "ROI_Corners";
    case ROI_Mask:
      return os << "ROI_Mask";
    case ROI_Points:
      return os << "ROI_Points";
    case ROI_Rows:
      return os << "ROI_Rows";
  }
  // Reached for values outside the enumeration; the trailing space is part of the printed text.
  return os << "unknown roi type ";
}

ROI::ROI() = default;

// Unlike UnsetROI, this also forgets the image size and leaves the state of a new ROI.
void ROI::Release() {
  Type_ = ROI_Corners;
  Width_ = Height_ = 0;
  ULx_ = ULy_ = LRx_ = LRy_ = 0;
  Mask_.clear();
  Points_.clear();
  RowStarts_.clear();
  RowEnds_.clear();
}

// Keeps the size, so a 640 x 480 ROI becomes (0, 0)-(640, 480).
void ROI::UnsetROI() {
  Type_ = ROI_Corners;
  ULx_ = ULy_ = 0;
  LRx_ = Width_;
  LRy_ = Height_;
  Mask_.clear();
  Points_.clear();
  RowStarts_.clear();
  RowEnds_.clear();
}

void ROI::Resize(unsigned width, unsigned height) {
  // The same size leaves corners and payloads untouched. Any other size zeroes everything first,
  // because a mask or rows sized for the old image would not match the new one.
  if (width == Width_ && height == Height_) return;
  Release();
  Width_ = width;
  Height_ = height;
}

void ROI::SetROIType(ROIType type) {
  // The checks and drops below run only on a real change, so setting the current type again keeps
  // its payload.
  if (type == Type_) return;
  // The current type is validated first, then its mask or rows are dropped; points are never
  // cleared here, so they survive a switch away from ROI_Points.
  if (!IsKnown(Type_)) KOV_THROW("unknown roi type");
  if (Type_ == ROI_Mask) Mask_.clear();
  if (Type_ == ROI_Rows) {
    RowStarts_.clear();
    RowEnds_.clear();
  }
  if (!IsKnown(type)) KOV_THROW("unknown roi type");
  // The product is taken in size_t so that a large width times height does not wrap in 32-bit
  // unsigned arithmetic; every pixel starts inside.
  if (type == ROI_Mask) Mask_.assign(static_cast<std::size_t>(Width_) * Height_, true);
  if (type == ROI_Rows) {
    // One [start, end) column range per row, starting as the whole row: a width of 4 gives [0, 4)
    // for each of Height_ rows.
    RowStarts_.assign(Height_, 0);
    RowEnds_.assign(Height_, static_cast<int>(Width_));
  }
  Type_ = type;
}

int ROI::SetCorners(unsigned ulx, unsigned uly, unsigned lrx, unsigned lry) {
  // Switching first drops a mask or rows. The corners are not checked against the size, so (10,
  // 20)-(30, 40) is stored even for a 4 x 3 image.
  SetROIType(ROI_Corners);
  ULx_ = ulx;
  ULy_ = uly;
  LRx_ = lrx;
  LRy_ = lry;
  return 0;
}

void ROI::SetMaskPixel(unsigned x, unsigned y, bool value) {
  // The type switch comes before the bounds check, so a call with x or y outside still leaves a
  // full mask in place when it throws. Bits are row-major: (1, 2) in a 4-wide mask is bit 9.
  SetROIType(ROI_Mask);
  if (x >= Width_ || y >= Height_) KOV_THROW("out of bounds " << x << ", " << y);
  Mask_[x + static_cast<std::size_t>(Width_) * y] = value;
}

bool ROI::GetMaskPixel(unsigned x, unsigned y) const {
  // The index is used only after the bounds checks. Comparing it with Mask_.size() makes the
  // result false whenever there is no mask, such as for a rectangle ROI.
  const std::size_t i = x + static_cast<std::size_t>(Width_) * y;
  return x < Width_ && y < Height_ && i < Mask_.size() && Mask_[i];
}

int ROI::WriteBinary(std::ostream& os) const {
  // Only a stream that had already failed is refused up front; failures while writing are reported
  // by the final check as -2.
  if (!os) return -1;
  os.write(kMagic, kMagicLength);
  BinaryStream::WriteU32(os, kVersion);
  BinaryStream::WriteU32(os, Width_);
  BinaryStream::WriteU32(os, Height_);
  if (!IsKnown(Type_)) KOV_THROW("unknown roi type");
  // The type follows the size, and the payload after it depends on the type; the point count is
  // the only length the payload carries.
  BinaryStream::WriteU32(os, Type_);
  switch (Type_) {
    case ROI_Corners:
      // A corners block is 7 magic bytes plus eight 32-bit values, 39 bytes.
      for (unsigned v : {ULx_, ULy_, LRx_, LRy_}) BinaryStream::WriteU32(os, v);
      break;
    case ROI_Mask: {
      // One byte per pixel in row-major order, 1 inside and 0 outside; a 2 x 2 mask adds four
      // bytes.
      std::vector<char> bytes(Mask_.size());
      for (std::size_t i = 0; i < Mask_.size(); ++i) bytes[i] = Mask_[i] ? 1 : 0;
      os.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      break;
    }
    case ROI_Points:
      BinaryStream::WriteU32(os, static_cast<std::uint32_t>(Points_.size()));
      for (const Point& p : Points_) {
        BinaryStream::WriteU32(os, p.first);
        BinaryStream::WriteU32(os, p.second);
      }
      break;
    case ROI_Rows:
      // No row count is written; the reader takes it from the height.
      for (std::size_t i = 0; i < RowStarts_.size(); ++i) {
        BinaryStream::WriteI32(os, RowStarts_[i]);
        BinaryStream::WriteI32(os, RowEnds_[i]);
      }
      break;
  }
  return os ? 0 : -2;
}

// A block belongs to an image of the ROI's size; a ROI of size 0 x 0 belongs to none yet and
// takes any size.
bool ROI::FitsImage_(unsigned width, unsigned height) const {
  return (Width_ == 0 && Height_ == 0) || (width == Width_ && height == Height_);
}

int ROI::ReadBinary(std::istream& is) {
  char magic[kMagicLength];
  is.read(magic, kMagicLength);
  // gcount keeps only the bytes actually read, so a stream holding just "KOV" is reported as that
  // text and refused with -1.
  const std::string got(magic, static_cast<std::size_t>(is.gcount()));
  if (got != std::string(kMagic, kMagicLength)) {
    KOV_ERR("invalid ROI identifier " << got);
    return -1;
  }
  std::uint32_t version = 0;
  if (!BinaryStream::ReadU32(is, version)) {
    KOV_ERR("damaged ROI block: no version");
    return -3;
  }
  if (version != kVersion && version != kOldVersion) {
    KOV_ERR("unknown ROI version");
    return -2;
  }
  // Parsing goes into a copy, so a refusal found halfway, after the copy has already been resized
  // or retyped, leaves this ROI untouched.
  ROI result(*this);
  const std::string refusal =
      version == kVersion ? ReadVersion200_(is, result) : ReadVersion100_(is, result);
  if (!refusal.empty()) {
    KOV_ERR(refusal);
    return -3;
  }
  *this = std::move(result);
  return 0;
}

namespace {

std::string SizeMismatch(unsigned width, unsigned height, unsigned ownWidth, unsigned ownHeight) {
  std::ostringstream text;
  text << "ROI block for a " << width << "x" << height << " image does not fit the " << ownWidth
       << "x" << ownHeight << " image";
  return text.str();
}

// Upper-left may equal lower-right (an empty rectangle), and lower-right may equal the size
// because it is exclusive: (0, 0)-(4, 3) fits a 4 x 3 image, (0, 0)-(5, 3) does not.
std::string CheckCorners(unsigned ulx, unsigned uly, unsigned lrx, unsigned lry, unsigned width,
                         unsigned height) {
  if (ulx <= lrx && uly <= lry && lrx <= width && lry <= height) return std::string();
  std::ostringstream text;
  text << "ROI corners (" << ulx << ", " << uly << ")-(" << lrx << ", " << lry
       << ") do not lie in the " << width << "x" << height << " image";
  return text.str();
}

// announced is 64-bit because payload sizes such as 8 x 0x7fffffff point bytes exceed 32 bits.
std::string ShortBlock(std::uint64_t announced, std::size_t present) {
  std::ostringstream text;
  text << "damaged ROI block: " << announced << " payload bytes announced, " << present
       << " present";
  return text.str();
}

// Points are x, y pairs of 8 bytes, and each must lie inside, so x = 4 in a 4-wide image is
// refused. A refusal may leave the points partly filled, which affects only the copy that
// ReadBinary then discards.
std::string ParsePoints(const std::vector<char>& bytes, std::uint32_t count, unsigned width,
                        unsigned height, std::vector<ROI::Point>& points) {
  points.assign(count, ROI::Point(0, 0));
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned x = LE32At(bytes, 8 * i), y = LE32At(bytes, 8 * i + 4);
    if (x >= width || y >= height) {
      std::ostringstream text;
      text << "ROI point " << x << ", " << y << " outside the " << width << "x" << height
           << " image";
      return text.str();
    }
    points[i] = ROI::Point(x, y);
  }
  return std::string();
}

}  // namespace

// Reads into `result` (a copy of this ROI); returns why the block does not describe a region
// of this ROI's image, or an empty text.
std::string ROI::ReadVersion200_(std::istream& is, ROI& result) const {
  std::uint32_t width = 0, height = 0, type = 0;
  if (!BinaryStream::ReadU32(is, width) || !BinaryStream::ReadU32(is, height) ||
      !BinaryStream::ReadU32(is, type))
    return "damaged ROI block: header ends early";
  // A block for another image size is refused before any payload is read; a 0 x 0 ROI takes the
  // block's size.
  if (!FitsImage_(width, height)) return SizeMismatch(width, height, Width_, Height_);
  if (!IsKnown(type)) return "unknown roi type";
  // Payload size in 64 bits: a mask of 0xffffffff x 0xffffffff pixels, or 8 bytes per announced
  // point, would overflow 32 bits.
  std::uint64_t payload = 0;
  std::uint32_t count = 0;
  // Points are the only type with a count in the block; the other payload sizes follow from the
  // type and the size.
  switch (static_cast<ROIType>(type)) {
    case ROI_Corners:
      payload = 16;
      break;
    case ROI_Mask:
      payload = static_cast<std::uint64_t>(width) * height;
      break;
    case ROI_Points:
      if (!BinaryStream::ReadU32(is, count)) return "damaged ROI block: no point count";
      payload = 8ull * count;
      break;
    case ROI_Rows:
      payload = 8ull * height;
      break;
  }
  std::vector<char> bytes;
  // All payload bytes are read before anything is applied to result, so a block that ends early is
  // refused with its announced and present byte counts.
  if (!BinaryStream::ReadBlock(is, payload, bytes)) return ShortBlock(payload, bytes.size());

  // From here on result changes. Resize releases it only when the block's size differs, which
  // FitsImage_ allows only for a 0 x 0 ROI.
  result.Resize(width, height);
  switch (static_cast<ROIType>(type)) {
    case ROI_Corners: {
      const unsigned ulx = LE32At(bytes, 0), uly = LE32At(bytes, 4);
      const unsigned lrx = LE32At(bytes, 8), lry = LE32At(bytes, 12);
      const std::string refusal = CheckCorners(ulx, uly, lrx, lry, width, height);
      if (!refusal.empty()) return refusal;
      result.SetCorners(ulx, uly, lrx, lry);
      return std::string();
    }
    case ROI_Mask:
      result.SetROIType(ROI_Mask);
      // SetROIType has sized the mask to width x height, the payload length read above; any
      // nonzero byte marks a pixel inside.
      for (std::size_t i = 0; i < bytes.size(); ++i) result.Mask_[i] = bytes[i] != 0;
      return std::string();
    case ROI_Points:
      result.SetROIType(ROI_Points);
      return ParsePoints(bytes, count, width, height, result.Points_);
    case ROI_Rows:
      result.SetROIType(ROI_Rows);
      for (std::size_t i = 0; i < height; ++i) {
        // Stored as int, so a start of 0xffffffff becomes -1 and fails the start < 0 test. Each
        // row must satisfy 0 <= start <= end <= width.
        const int start = static_cast<int>(LE32At(bytes, 8 * i));
        const int end = static_cast<int>(LE32At(bytes, 8 * i + 4));
        if (start < 0 || start > end || static_cast<unsigned>(end) > width) {
          std::ostringstream text;
          text << "ROI row " << i << " [" << start << ", " << end << ") outside the " << width
               << "x" << height << " image";
          return text.str();
        }
        result.RowStarts_[i] = start;
        result.RowEnds_[i] = end;
      }
      return std::string();
  }
  return "unknown roi type";
}

// The older layout: corners, size, point count, mask flag, points flag, payload. Its mask marks
// the pixels inside with 0.
std::string ROI::ReadVersion100_(std::istream& is, ROI& result) const {
  // Seven values in order: ulx, uly, lrx, lry, width, height, point count. Then come one mask flag
  // byte and one points flag byte.
  std::uint32_t f[7] = {0, 0, 0, 0, 0, 0, 0};
  char flags[2] = {0, 0};
  // Reads continue after a failure; the single stream check below catches any short header.
  for (std::uint32_t& v : f) BinaryStream::ReadU32(is, v);
  is.read(flags, 2);
  if (!is) return "damaged ROI block: header ends early";
  const std::uint32_t ulx = f[0], uly = f[1], lrx = f[2], lry = f[3];
  const std::uint32_t width = f[4], height = f[5], count = f[6];
  const bool hasMask = flags[0] != 0, hasPoints = flags[1] != 0;
  // A ROI now has one payload type, so a block with both flags is refused.
  if (hasMask && hasPoints) return "roi can no longer hold mask and vectors concurrently";
  if (!FitsImage_(width, height)) return SizeMismatch(width, height, Width_, Height_);
  // Corners are checked in every case because the old layout stores them whatever the payload, and
  // they stay stored after the switch to a mask or points.
  const std::string refusal = CheckCorners(ulx, uly, lrx, lry, width, height);
  if (!refusal.empty()) return refusal;
  std::uint64_t payload = 0;
  if (hasMask) payload = static_cast<std::uint64_t>(width) * height;
  // With neither flag set, the payload is empty and the block is a plain rectangle.
  if (hasPoints) payload = 8ull * count;
  std::vector<char> bytes;
  if (!BinaryStream::ReadBlock(is, payload, bytes)) return ShortBlock(payload, bytes.size());

  result.Resize(width, height);
  // SetCorners comes before the type switch. SetROIType leaves the corners alone, so the old
  // block's rectangle survives as the stored corners.
  result.SetCorners(ulx, uly, lrx, lry);
  if (hasMask) {
    result.SetROIType(ROI_Mask);
    // Inverted against version 200: a zero byte marks a pixel inside.
    for (std::size_t i = 0; i < bytes.size(); ++i) result.Mask_[i] = bytes[i] == 0;
  }
  if (hasPoints) {
    result.SetROIType(ROI_Points);
    return ParsePoints(bytes, count, width, height, result.Points_);
  }
  return std::string();
}

std::ostream& operator<<(std::ostream& os, const ROI& roi) {
  // The type name goes through the ROIType operator; a mask prints nothing after the colon.
  os << "ROI (" << roi.Width_ << "x" << roi.Height_ << ") type: " << roi.Type_ << " : ";
  switch (roi.Type_) {
    case ROI_Corners:
      return os << "(" << roi.ULx_ << ", " << roi.ULy_ << ")  <-->  (" << roi.LRx_ << ", "
                << roi.LRy_ << ")";
    case ROI_Mask:
      return os;
    case ROI_Points:
      for (const ROI::Point& p : roi.Points_) os << "[" << p.first << ", " << p.second << "] ";
      return os;
    case ROI_Rows:
      for (std::size_t i = 0; i < roi.RowStarts_.size(); ++i)
        os << i << ":[" << roi.RowStarts_[i] << ", " << roi.RowEnds_[i] << ")  ";
      return os;
  }
  // Reached only for a type outside the enumeration, after the size and type name have been
  // written.
  KOV_THROW("unknonw roi type " << roi.Type_);
}

}  // namespace TARV

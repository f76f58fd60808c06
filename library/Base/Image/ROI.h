#pragma once
// Region of interest of an image.
//
// Filters, corner detectors, fills and minimum/maximum searches work on the part of an image
// that its ROI names. The usual form is a rectangle between an inclusive upper-left and an
// exclusive lower-right corner, so the whole W x H image is (0, 0)-(W, H). A ROI may instead
// carry a per-pixel mask, a list of points or a [start, end) column range per row; the corners
// stay stored whatever the type, and the image operations use only them.
//
// The ROI knows the size of its image. It travels with the image and is stored in the native
// image file as a "KOV-ROI" block (version 200; version 100 blocks are still read):
//
//   "KOV-ROI" | version | width | height | type | payload        (integers 32-bit little-endian)
//
// Blocks come from files, so the reader checks them completely before applying anything: a
// block for another image size, corners, points or rows outside the image, an upper-left corner
// beyond the lower-right one, an unknown type or data that end early are refused with -3 and
// leave the ROI as it was.

#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Base/Common/Debug.h"

namespace TARV {

enum ROIType : unsigned { ROI_Corners = 0, ROI_Mask = 1, ROI_Points = 2, ROI_Rows = 3 };

std::ostream& operator<<(std::ostream& os, ROIType type);

class ROI : public Debug {
 public:
  using Point = std::pair<unsigned, unsigned>;

  /// Rectangle type, size 0 x 0, all corners 0.
  ROI();

  /// Size, corners and payloads 0 or empty, type ROI_Corners.
  void Release();

  /// Back to the whole image: ROI_Corners, (0, 0)-(width, height), payloads emptied.
  void UnsetROI();

  /// A new image size releases the ROI (corners 0 until UnsetROI or SetCorners); the same
  /// size changes nothing.
  void Resize(unsigned width, unsigned height);

  /// Switches the payload in force. Entering ROI_Mask makes every pixel inside, entering
  /// ROI_Rows makes every row whole; leaving a mask or rows drops them, points are kept.
  /// Throws BaseException "unknown roi type" for a type outside the enumeration.
  void SetROIType(ROIType type);

  /// Rectangle type with these corners, stored as given (no check against the size). 0.
  int SetCorners(unsigned ulx, unsigned uly, unsigned lrx, unsigned lry);

  /// Mask type, then one mask bit. Throws BaseException "out of bounds x, y" outside the size.
  void SetMaskPixel(unsigned x, unsigned y, bool value);

  /// Version 200 block. 0; -1 when the stream had failed before; -2 when writing failed.
  int WriteBinary(std::ostream& os) const;

  /// 0; -1 wrong identifier; -2 unknown version; -3 a damaged or unfitting block. Only a
  /// complete, consistent block changes the ROI.
  int ReadBinary(std::istream& is);

  ROIType GetROIType() const { return Type_; }
  unsigned GetWidth() const { return Width_; }
  unsigned GetHeight() const { return Height_; }
  void GetCorners(unsigned& ulx, unsigned& uly, unsigned& lrx, unsigned& lry) const {
    ulx = ULx_;
    uly = ULy_;
    lrx = LRx_;
    lry = LRy_;
  }
  /// The mask bit of (x, y); false where there is no mask bit.
  bool GetMaskPixel(unsigned x, unsigned y) const;
  const std::vector<Point>& GetPoints() const { return Points_; }
  const std::vector<int>& GetRowStarts() const { return RowStarts_; }
  const std::vector<int>& GetRowEnds() const { return RowEnds_; }

  friend std::ostream& operator<<(std::ostream& os, const ROI& roi);

 private:
  std::string ReadVersion200_(std::istream& is, ROI& result) const;
  std::string ReadVersion100_(std::istream& is, ROI& result) const;
  bool FitsImage_(unsigned width, unsigned height) const;

  ROIType Type_ = ROI_Corners;
  unsigned Width_ = 0;
  unsigned Height_ = 0;
  unsigned ULx_ = 0;
  unsigned ULy_ = 0;
  unsigned LRx_ = 0;
  unsigned LRy_ = 0;
  std::vector<bool> Mask_;
  std::vector<Point> Points_;
  std::vector<int> RowStarts_;
  std::vector<int> RowEnds_;
};

}  // namespace TARV

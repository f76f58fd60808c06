/*
 * Checks ROI through its own interface and through ImageBase: type switches and their payloads,
 * exact block bytes, read-back of version 200 and 100 blocks, and refusal of malformed or
 * oversized blocks. Block builds block bytes by hand, and Written and Read run the writer and
 * reader over strings. Read captures standard output so that each refusal report can be matched.
 * Refusal cases compare the printed ROI before and after reading to show that nothing was applied.
 */
#include "Base/Image/ROI.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Common/BaseException.h"
#include "Base/Image/ImageBase.h"

namespace TARV {
namespace {

// A block: the magic, then 32-bit little-endian integers, then raw bytes.
std::string Block(const std::vector<std::uint32_t>& ints, const std::string& tail = "") {
  // Only the magic is added. The version is the first of ints, so Block({}) is a block that ends
  // right after the magic.
  std::string bytes = "KOV-ROI";
  for (std::uint32_t v : ints)
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xff);
  return bytes + tail;
}

std::string Text(const ROI& roi) {
  std::ostringstream os;
  os << roi;
  return os.str();
}

std::string Written(const ROI& roi) {
  std::ostringstream os;
  EXPECT_EQ(roi.WriteBinary(os), 0);
  return os.str();
}

int Read(ROI& roi, const std::string& bytes, std::string* report = nullptr) {
  std::istringstream is(bytes);
  // ReadBinary reports refusals on standard output; capturing it keeps the test output quiet and
  // lets cases check the text.
  testing::internal::CaptureStdout();
  const int status = roi.ReadBinary(is);
  const std::string out = testing::internal::GetCapturedStdout();
  if (report != nullptr) *report = out;
  return status;
}

TEST(ROI, NewImageCoversItselfAndPrintsItsCorners) {
  // A new image's ROI covers the whole image, while a bare ROI is 0 x 0 with all corners 0.
  ImageBase image(640, 480, 1, ImageBase::ST_unsignedchar);
  EXPECT_EQ(image.GetROI().GetROIType(), ROI_Corners);
  EXPECT_EQ(Text(image.GetROI()), "ROI (640x480) type: ROI_Corners : (0, 0)  <-->  (640, 480)");
  EXPECT_EQ(Text(ROI()), "ROI (0x0) type: ROI_Corners : (0, 0)  <-->  (0, 0)");
}

TEST(ROI, TypeChangesManageThePayloads) {
  ROI roi;
  roi.Resize(4, 3);
  // Entering rows makes each of the three rows [0, 4), the whole width.
  roi.SetROIType(ROI_Rows);
  EXPECT_EQ(roi.GetRowStarts(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(roi.GetRowEnds(), (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(Text(roi), "ROI (4x3) type: ROI_Rows : 0:[0, 4)  1:[0, 4)  2:[0, 4)  ");

  // Switching from rows to a mask drops the rows and makes all 12 pixels inside before (1, 2) is
  // cleared.
  roi.SetMaskPixel(1, 2, false);
  EXPECT_EQ(roi.GetROIType(), ROI_Mask);
  EXPECT_TRUE(roi.GetRowStarts().empty());
  EXPECT_TRUE(roi.GetMaskPixel(0, 0));
  EXPECT_FALSE(roi.GetMaskPixel(1, 2));
  EXPECT_EQ(Text(roi), "ROI (4x3) type: ROI_Mask : ");

  // Corners beyond the size are stored as given.
  EXPECT_EQ(roi.SetCorners(10, 20, 30, 40), 0);
  EXPECT_EQ(roi.GetROIType(), ROI_Corners);
  // The mask went with the switch to corners, so no pixel has a mask bit any more.
  EXPECT_FALSE(roi.GetMaskPixel(0, 0));
  EXPECT_EQ(Text(roi), "ROI (4x3) type: ROI_Corners : (10, 20)  <-->  (30, 40)");

  // The same size keeps the out-of-range corners. A new width zeroes them, and UnsetROI then
  // covers (0, 0)-(5, 3).
  roi.Resize(4, 3);
  unsigned ulx, uly, lrx, lry;
  roi.GetCorners(ulx, uly, lrx, lry);
  EXPECT_EQ(lry, 40u);
  roi.Resize(5, 3);
  roi.GetCorners(ulx, uly, lrx, lry);
  EXPECT_EQ(ulx + uly + lrx + lry, 0u);
  roi.UnsetROI();
  roi.GetCorners(ulx, uly, lrx, lry);
  EXPECT_EQ(lrx, 5u);
  EXPECT_EQ(lry, 3u);

  // 7 is outside the enumeration, so SetROIType throws and the type prints as the fallback text.
  EXPECT_THROW(roi.SetROIType(static_cast<ROIType>(7)), BaseException);
  std::ostringstream name;
  name << static_cast<ROIType>(7);
  EXPECT_EQ(name.str(), "unknown roi type ");
}

TEST(ROI, MaskPixelOutsideThrowsAfterTheMaskExists) {
  ROI roi;
  roi.Resize(640, 480);
  try {
    // x = 640 is one past the last column of a 640-wide image.
    roi.SetMaskPixel(640, 0, false);
    FAIL() << "no exception";
  } catch (const BaseException& e) {
    const std::string message = e.GetMessageString();
    const std::string suffix = " : out of bounds 640, 0";
    ASSERT_GE(message.size(), suffix.size());
    EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
  }
  // The mask was created before the bounds check threw, so it stays and covers every pixel.
  EXPECT_EQ(roi.GetROIType(), ROI_Mask);
  EXPECT_TRUE(roi.GetMaskPixel(639, 479));
  EXPECT_TRUE(roi.GetMaskPixel(0, 0));
}

TEST(ROI, BlocksHaveTheDocumentedLayout) {
  ROI corners;
  corners.Resize(2, 2);
  corners.SetCorners(0, 1, 2, 2);
  // Version 200, size 2 x 2, type 0, corners (0, 1)-(2, 2): 7 + 8 x 4 = 39 bytes.
  EXPECT_EQ(Written(corners), Block({200, 2, 2, 0, 0, 1, 2, 2}));
  EXPECT_EQ(Written(corners).size(), 39u);

  ROI mask;
  mask.Resize(2, 2);
  mask.SetMaskPixel(0, 0, false);
  mask.SetMaskPixel(1, 1, false);
  // Row-major bytes for (0, 0), (1, 0), (0, 1), (1, 1), with the two cleared pixels as 0: 7 + 4 x
  // 4 + 4 = 27 bytes.
  EXPECT_EQ(Written(mask), Block({200, 2, 2, 1}, std::string("\0\1\1\0", 4)));
  EXPECT_EQ(Written(mask).size(), 27u);

  ROI rows;
  rows.Resize(3, 2);
  rows.SetROIType(ROI_Rows);
  // Type 3, then one [0, 3) pair per row with no row count.
  EXPECT_EQ(Written(rows), Block({200, 3, 2, 3, 0, 3, 0, 3}));

  std::ostringstream failed;
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(corners.WriteBinary(failed), -1);
}

TEST(ROI, BlocksReadBack) {
  // A rectangle (1, 0)-(2, 1), a 2 x 2 mask, a 3 x 2 image with the two points (1, 1) and (2, 0),
  // and rows [1, 2) and [0, 3). Writing each back must reproduce its bytes exactly.
  const std::string blocks[] = {
      Block({200, 2, 2, 0, 1, 0, 2, 1}),
      Block({200, 2, 2, 1}, std::string("\1\0\0\1", 4)),
      Block({200, 3, 2, 2, 2, 1, 1, 2, 0}),
      Block({200, 3, 2, 3, 1, 2, 0, 3}),
  };
  for (const std::string& block : blocks) {
    ROI roi;
    EXPECT_EQ(Read(roi, block), 0);
    EXPECT_EQ(Written(roi), block);
  }
  ROI points;
  Read(points, blocks[2]);
  EXPECT_EQ(Text(points), "ROI (3x2) type: ROI_Points : [1, 1] [2, 0] ");
}

TEST(ROI, OldBlocksMarkTheInsideWithZero) {
  const std::string bytes("\0\1\0\1", 4);
  ROI old;
  // Old layout: corners (0, 0)-(2, 2), size 2 x 2, no points, mask flag set. The same four bytes
  // mean opposite pixels in the two versions.
  ASSERT_EQ(Read(old, Block({100, 0, 0, 2, 2, 2, 2, 0}) + std::string("\1\0", 2) + bytes), 0);
  ROI current;
  ASSERT_EQ(Read(current, Block({200, 2, 2, 1}) + bytes), 0);
  const bool oldInside[4] = {true, false, true, false};
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(old.GetMaskPixel(i % 2, i / 2), oldInside[i]) << i;
    EXPECT_EQ(current.GetMaskPixel(i % 2, i / 2), !oldInside[i]) << i;
  }
  unsigned ulx, uly, lrx, lry;
  old.GetCorners(ulx, uly, lrx, lry);
  EXPECT_EQ(lrx, 2u);

  ROI points;
  // Corners (1, 0)-(3, 2), size 3 x 2, one point and the points flag set, then the point (0, 0) as
  // eight zero bytes; the corners remain stored beside the points.
  ASSERT_EQ(Read(points,
                 Block({100, 1, 0, 3, 2, 3, 2, 1}) + std::string("\0\1", 2) + std::string(8, '\0')),
            0);
  EXPECT_EQ(points.GetROIType(), ROI_Points);
  EXPECT_EQ(points.GetPoints().size(), 1u);
  points.GetCorners(ulx, uly, lrx, lry);
  EXPECT_EQ(ulx, 1u);
  EXPECT_EQ(lrx, 3u);
}

// Blocks come from files: anything that does not describe a region of the image is refused
// with a negative status and leaves the ROI as it was.
TEST(ROI, MalformedBlocksAreRefusedAndNeverApplied) {
  struct Case {
    const char* what;
    std::string bytes;
    int status;
    const char* report;
  };
  const std::string mask4("\1\1\1\1", 4);
  // Each case is read into the ROI of a 4 x 3 image with corners (1, 1)-(2, 2). A 4 x 3 mask
  // announces 12 bytes, and 0x7fffffff points announce 8 x 2147483647 = 17179869176 bytes.
  // Old-layout blocks list ulx, uly, lrx, lry, width, height and count, then the two flag bytes.
  const Case cases[] = {
      {"wrong magic", "KOV-RIO" + Block({200}).substr(7), -1, "invalid ROI identifier KOV-RIO"},
      {"no magic", "KOV", -1, "invalid ROI identifier KOV"},
      {"unknown version", Block({150, 4, 3, 0}), -2, "unknown ROI version"},
      {"no version", Block({}), -3, "damaged ROI block"},
      {"header cut short", Block({200, 4}), -3, "damaged ROI block"},
      {"other image size", Block({200, 5, 3, 0, 0, 0, 5, 3}), -3, "does not fit"},
      {"unknown type", Block({200, 4, 3, 9, 0, 0, 1, 1}), -3, "unknown roi type"},
      {"lower right outside", Block({200, 4, 3, 0, 0, 0, 5, 3}), -3, "do not lie in"},
      {"upper left beyond lower right", Block({200, 4, 3, 0, 3, 0, 2, 3}), -3, "do not lie in"},
      {"corners cut short", Block({200, 4, 3, 0, 0, 0, 4}), -3, "damaged ROI block"},
      {"mask cut short", Block({200, 4, 3, 1}, mask4), -3, "12 payload bytes announced, 4"},
      {"point count without points", Block({200, 4, 3, 2, 0x7fffffff}), -3,
       "17179869176 payload bytes announced, 0 present"},
      {"point outside", Block({200, 4, 3, 2, 1, 4, 0}), -3, "ROI point 4, 0 outside"},
      {"row end beyond width", Block({200, 4, 3, 3, 0, 4, 0, 5, 0, 4}), -3, "ROI row 1"},
      {"row start after end", Block({200, 4, 3, 3, 0, 4, 3, 2, 0, 4}), -3, "ROI row 1"},
      {"negative row start", Block({200, 4, 3, 3, 0, 4, 0xffffffff, 2, 0, 4}), -3, "ROI row 1"},
      {"old block with mask and points", Block({100, 0, 0, 4, 3, 4, 3, 0}) + "\1\1", -3,
       "roi can no longer hold mask and vectors concurrently"},
      {"old block for another size", Block({100, 0, 0, 1, 1, 9, 9, 0}) + std::string(2, '\0'), -3,
       "does not fit"},
      {"old block with corners outside", Block({100, 0, 0, 5, 1, 4, 3, 0}) + std::string(2, '\0'),
       -3, "do not lie in"},
      {"old mask cut short", Block({100, 0, 0, 4, 3, 4, 3, 0}) + std::string("\1\0", 2) + mask4, -3,
       "damaged ROI block"},
      {"old flags missing", Block({100, 0, 0, 4, 3, 4, 3, 0}), -3, "damaged ROI block"},
  };
  for (const Case& c : cases) {
    ImageBase image(4, 3, 1, ImageBase::ST_unsignedchar);
    image.SetROICorners(1, 1, 2, 2);
    const std::string before = Text(image.GetROI());
    std::string report;
    EXPECT_EQ(Read(image.GetROI(), c.bytes, &report), c.status) << c.what;
    // Every report names ReadBinary, whichever parser refused the block.
    EXPECT_NE(report.find(" : TARV::ROI::ReadBinary\n  "), std::string::npos) << c.what;
    EXPECT_NE(report.find(c.report), std::string::npos) << c.what << ": " << report;
    // The printed ROI must be unchanged, which shows that a refused block applied nothing.
    EXPECT_EQ(Text(image.GetROI()), before) << c.what;
  }
}

// A fresh ROI of size 0 x 0 belongs to no image yet; huge sizes cost only the data present.
TEST(ROI, HugeSizesWithoutDataAreRefusedCheaply) {
  // A fresh ROI accepts any size, so these blocks pass the size check and announce payloads of up
  // to about 1.8 x 10^19 bytes with none present. The last is an old block with corners (0, 0)-(1,
  // 1) and the mask flag set.
  const std::string blocks[] = {
      Block({200, 0xffffffff, 0xffffffff, 1}),
      Block({200, 0xffffffff, 0xffffffff, 3}),
      Block({100, 0, 0, 1, 1, 0xffffffff, 0xffffffff, 0}) + std::string("\1\0", 2),
  };
  for (const std::string& block : blocks) {
    ROI roi;
    EXPECT_EQ(Read(roi, block), -3);
    // The size must stay 0, which shows the refused read never resized the ROI.
    EXPECT_EQ(roi.GetWidth(), 0u);
  }
}

}  // namespace
}  // namespace TARV

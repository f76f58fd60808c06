/*
 * Checks the mean filter's three paths. The 2 x 2 grey block average is compared with hand sums
 * and with a random image in each vector unit. The generic convolution runs on constant images of
 * several sizes and channel counts. The size 1 copy is checked together with the FilterInt and
 * FilterFloat fallbacks and Clone.
 */
#include "Filter/Mean.h"

#include <gtest/gtest.h>

#include "Filter/FilterTestSupport.h"

namespace TARV {
namespace {

using filtertest::At;
using filtertest::Corners;
using filtertest::ROIOf;

TEST(Mean, TwoByTwoGreyPath) {
  Image<unsigned char> src(4, 4, 1);
  for (int i = 0; i < 16; ++i) src.GetImageData()[i] = static_cast<unsigned char>(i);
  Mean<unsigned char, unsigned char> mean;
  Image<unsigned char> dst(4, 4, 1);
  dst.FillROIWithValue(77);
  ASSERT_EQ(mean.Filter(src, dst), 0);
  EXPECT_EQ(At(dst, 0, 0), 2);   // (0 + 1 + 4 + 5) / 4 = 2.5
  // The block at (2, 2) sums 10 + 11 + 14 + 15 = 50, and 50 >> 2 = 12.
  EXPECT_EQ(At(dst, 2, 2), 12);  // 12.5
  EXPECT_EQ(At(dst, 3, 3), 77);  // outside the blocks: not written
  EXPECT_EQ(ROIOf(dst), (Corners{0, 0, 3, 3}));

  src.SetROICorners(1, 1, 4, 3);
  // The grey 2 x 2 path ignores border handling, so TBH_same still drops the last row and column.
  // ROI (1, 1, 4, 3) becomes (1, 1, 3, 2), which leaves only row 1 with columns 1 and 2.
  mean.BorderHandling_ = TBH_same;
  ASSERT_EQ(mean.Filter(src, dst), 0);
  EXPECT_EQ(ROIOf(dst), (Corners{1, 1, 3, 2}));
  EXPECT_EQ(At(dst, 1, 1), 7);  // (5 + 6 + 9 + 10) / 4

  // Every block of a random image, in every vector build.
  Image<unsigned char> random = filtertest::RandomImage<unsigned char>(77, 9);
  // The width 77 is odd, so no even vector width divides it and the loop remainder is covered as
  // well. Column 0 lies outside the ROI, so the first block starts at x = 1.
  random.SetROICorners(1, 0, 77, 9);
  const auto run = [&] {
    Image<unsigned char> out = filtertest::ConstantImage<unsigned char>(77, 9, 0);
    mean.Filter(random, out);
    return filtertest::Values(out);
  };
  const std::vector<unsigned char> got =
      filtertest::SameInEveryVectorUnit<std::vector<unsigned char>>(run);
  // Rows 0 to 7 and columns 1 to 75 are exactly the blocks that lie inside ROI (1, 0, 77, 9).
  for (unsigned y = 0; y < 8; ++y)
    for (unsigned x = 1; x < 76; ++x)
      ASSERT_EQ(got[y * 77 + x],
                static_cast<int>((At(random, x, y) + At(random, x + 1, y) + At(random, x, y + 1) +
                                  At(random, x + 1, y + 1)) *
                                 0.25))
          << x << "," << y;
}

TEST(Mean, GenericPathSizesAndAlignment) {
  struct Case {
    int size;
    unsigned channels;
    unsigned char value;
    Corners roi;
    unsigned char inside, firstColumn, corner;
  };
  // For size 3, a column-0 pixel sees two of the three horizontal taps: 90 · 2 · 21845 >> 16 = 59.
  // Three vertical taps of 59 then give 58. The corner sees two taps in both passes, so 59 · 2 ·
  // 21845 >> 16 = 39.
  const Case cases[] = {
      // Taps 21845 / 2^16 floor twice: 90 -> 89 -> 88.
      {3, 1, 90, {1, 1, 9, 7}, 88, 58, 39},
      // Colour, size 2: the block whose lower-right pixel is (x, y); hw = 0 keeps the ROI.
      {2, 3, 100, {0, 0, 10, 8}, 100, 50, 25},
      {5, 1, 50, {2, 2, 8, 6}, 48, 28, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Mean<unsigned char, unsigned char> mean;
    mean.Size_ = c.size;
    const Image<unsigned char> src =
        filtertest::ConstantImage<unsigned char>(10, 8, c.value, c.channels);
    Image<unsigned char> dst;
    ASSERT_EQ(mean.Filter(src, dst), 0);
    EXPECT_EQ(ROIOf(dst), c.roi);
    for (unsigned ch = 0; ch < c.channels; ++ch) {
      EXPECT_EQ(At(dst, 5, 4, ch), c.inside);
      EXPECT_EQ(At(dst, 0, 4, ch), c.firstColumn);
      EXPECT_EQ(At(dst, 0, 0, ch), c.corner);
    }
    int x = 0, y = 0;
    mean.BorderHandling_ = TBH_valid;
    // With TBH_valid the reported border is Size_ / 2, which gives 1, 1 and 2 for sizes 3, 2 and
    // 5.
    mean.GetBorders(x, y);
    EXPECT_EQ(x, c.size / 2);
    EXPECT_EQ(y, c.size / 2);
  }
}

TEST(Mean, SizeOneCopiesAndUnimplementedPathsReportOnce) {
  Image<unsigned char> src = filtertest::RandomImage<unsigned char>(7, 5);
  src.SetROICorners(1, 2, 6, 4);
  Mean<unsigned char, unsigned char> mean;
  mean.Size_ = 1;
  Image<unsigned char> dst;
  ASSERT_EQ(mean.Filter(src, dst), 0);
  EXPECT_TRUE(filtertest::Values(dst) == filtertest::Values(src));
  // Size 1 copies the values and keeps the source ROI as well.
  EXPECT_EQ(ROIOf(dst), (Corners{1, 2, 6, 4}));

  mean.Size_ = 3;
  Image<unsigned char> viaFilter, viaInt, viaFloat;
  mean.Filter(src, viaFilter);
  for (const bool integer : {true, false}) {
    testing::internal::CaptureStdout();
    integer ? mean.FilterInt(src, viaInt) : mean.FilterFloat(src, viaFloat);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string name = integer ? "FilterInt" : "FilterFloat";
    EXPECT_NE(out.find("TARV::Mean<unsigned char, unsigned char>::" + name +
                       "\n  Unimplemented interface, calling generic Filter\n"),
              std::string::npos)
        << out;
    // Searching for "Error in" from position 1 finds nothing only when the report appears at most
    // once, at the very start of the output.
    EXPECT_EQ(out.find("Error in", 1), std::string::npos) << "reported more than once";
  }
  // Both fallbacks give exactly what Filter gives.
  EXPECT_TRUE(filtertest::Values(viaInt) == filtertest::Values(viaFilter));
  EXPECT_TRUE(filtertest::Values(viaFloat) == filtertest::Values(viaFilter));

  std::unique_ptr<Mean<unsigned char, unsigned char>> clone(mean.Clone());
  // The copy constructor carries Size_ over, so the clone keeps size 3.
  EXPECT_EQ(clone->Size_, 3);
}

}  // namespace
}  // namespace TARV

/*
 * Tests the byte-image rasterisers by drawing onto a uniform image and comparing the set of
 * changed pixels with an expected set, often written as a text picture. Blank builds a filled
 * image in either layout. Painted collects every pixel that differs from the background and
 * asserts that each one holds exactly the colour. Picture turns rows of '#' into points. The cases
 * cover line directions and layouts, refused end points and colours, clipped and degenerate
 * circles, null-colour inversion and the margin rule for filled discs.
 */
#include "Base/ImageUtils/ImageDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TARV {
namespace {

using PointSet = std::set<std::pair<unsigned, unsigned>>;

Image<unsigned char> Blank(unsigned width, unsigned height, unsigned channels,
                           unsigned char value = 0, bool interleaved = true) {
  Image<unsigned char> image(width, height, channels, interleaved);
  // The fill covers the whole buffer, so every channel plane of a planar image starts at the same
  // value.
  std::fill(image.GetImageData(), image.GetImageData() + image.GetSizeInBytes(), value);
  return image;
}

// Pixels whose channels differ from `background`; each must hold exactly `color`.
PointSet Painted(const Image<unsigned char>& image, unsigned char background,
                 const std::vector<unsigned char>& color) {
  PointSet painted;
  for (unsigned y = 0; y < image.GetHeight(); ++y) {
    for (unsigned x = 0; x < image.GetWidth(); ++x) {
      std::vector<unsigned char> values;
      for (unsigned short c = 0; c < image.GetChannelCount(); ++c)
        values.push_back(image.PixelValue<unsigned char>(x, y, c));
      // A pixel counts as background only when all of its channels equal the background value.
      if (values == std::vector<unsigned char>(values.size(), background)) continue;
      painted.insert({x, y});
      EXPECT_EQ(values, color) << "pixel (" << x << ", " << y << ")";
    }
  }
  return painted;
}

// The points of a picture, one string per row, '#' for a painted pixel.
PointSet Picture(const std::vector<std::string>& rows) {
  PointSet points;
  for (unsigned y = 0; y < rows.size(); ++y)
    for (unsigned x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') points.insert({x, y});
  return points;
}

TEST(DrawLine, PaintsTheLinePixels) {
  struct Case {
    const char* name;
    unsigned channels;
    bool interleaved;
    PixelPoint<unsigned> start, end;
    PointSet expected;
  } const cases[] = {
      {"single point", 1, true, {5, 5}, {5, 5}, {{5, 5}}},
      {"shallow line", 1, true, {0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"backwards, three channels", 3, true, {3, 1}, {0, 0}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"steep, planar", 3, false, {7, 0}, {6, 3}, {{7, 0}, {7, 1}, {6, 2}, {6, 3}}},
      {"to the last pixel",
       2,
       true,
       {0, 7},
       {9, 7},
       Picture({"", "", "", "", "", "", "", "##########"})},
  };
  const unsigned char color[] = {200, 150, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image<unsigned char> image = Blank(10, 8, c.channels, 0, c.interleaved);
    EXPECT_EQ(DrawLine(image, c.start, c.end, color), 0);
    EXPECT_EQ(Painted(image, 0, std::vector<unsigned char>(color, color + c.channels)), c.expected);
  }
}

TEST(DrawLine, RefusesEndPointsOutsideTheImage) {
  const PixelPoint<unsigned> inside{2, 2};
  // unsigned(-1) wraps to the largest unsigned value, the case a negative int would turn into.
  const PixelPoint<unsigned> outside[] = {{10, 2}, {2, 8}, {unsigned(-1), 2}};
  const unsigned char color[] = {255};
  for (const PixelPoint<unsigned>& p : outside) {
    Image<unsigned char> image = Blank(10, 8, 1);
    EXPECT_EQ(DrawLine(image, inside, p, color), -1);
    EXPECT_EQ(DrawLine(image, p, inside, color), -1);
    EXPECT_TRUE(Painted(image, 0, {255}).empty());
  }
  Image<unsigned char> image = Blank(10, 8, 1);
  EXPECT_EQ(DrawLine(image, inside, inside, nullptr), -1);
  // (9, 7) is the last pixel of a 10 x 8 image, so it passes the bounds test.
  EXPECT_EQ(DrawLine(image, inside, {9, 7}, color), 0);  // the corner pixel is inside
}

TEST(DrawCircle, PaintsTheOutlineInsideTheImage) {
  struct Case {
    const char* name;
    unsigned width, height;
    int cx, cy, radius;
    PointSet expected;
  } const cases[] = {
      {"radius 3", 9, 9, 4, 4, 3,
       Picture({"", "    #", "   # #", "  #   #", " #     #", "  #   #", "   # #", "    #"})},
      {"over the border", 5, 5, 1, 1, 3, Picture({"   #", "    #", "   #", "# #", " #"})},
      {"radius 0", 3, 3, 1, 1, 0, {{1, 1}}},
      {"outside", 5, 5, -10, 2, 3, {}},
  };
  const unsigned char color[] = {9, 8, 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image<unsigned char> image = Blank(c.width, c.height, 3);
    EXPECT_EQ(DrawCircle(image, c.cx, c.cy, c.radius, color), 0);
    EXPECT_EQ(Painted(image, 0, {9, 8, 7}), c.expected);
  }
}

// A null colour inverts at every visit: twice-visited pixels come back to the value of their
// first inversion's opposite.
TEST(DrawCircle, NullColourInvertsAtEveryVisit) {
  struct Case {
    int radius;
    std::pair<int, int> offset;  // from the centre
    unsigned char before, after;
  } const cases[] = {
      {3, {0, 3}, 200, 255}, {3, {-2, 1}, 200, 255}, {3, {1, -2}, 10, 0}, {5, {0, 5}, 200, 255},
      {5, {1, 5}, 200, 0},   {5, {-5, 1}, 10, 255},  {5, {3, 3}, 10, 0},  {5, {0, 0}, 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + " offset (" +
                 std::to_string(c.offset.first) + ", " + std::to_string(c.offset.second) + ")");
    Image<unsigned char> image = Blank(13, 13, 2, c.before);
    EXPECT_EQ(DrawCircle(image, 6, 6, c.radius, nullptr), 0);
    for (unsigned short channel = 0; channel < 2; ++channel) {
      EXPECT_EQ(image.PixelValue<unsigned char>(6 + c.offset.first, 6 + c.offset.second, channel),
                c.after);
    }
  }
}

TEST(DrawFilledCircle, FillsOnlyWhenTheDiscFitsWithAMargin) {
  struct Case {
    const char* name;
    unsigned size;
    int cx, cy, radius;
    int result;
    PointSet expected;
  } const cases[] = {
      {"fits", 9, 4, 4, 3, 0,
       Picture({"", "    #", "   ###", "  #####", " #######", "  #####", "   ###", "    #"})},
      {"radius not below cx", 9, 3, 4, 3, -1, {}},
      {"radius not below cy", 9, 4, 3, 3, -1, {}},
      {"no margin right and below", 8, 4, 4, 3, -1, {}},
      {"radius 0", 3, 1, 1, 0, 0, {{1, 1}}},
      {"huge radius", 9, 4, 4, 2147483647, -1, {}},
  };
  const unsigned char color[] = {42};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image<unsigned char> image = Blank(c.size, c.size, 1);
    EXPECT_EQ(DrawFilledCircle(image, c.cx, c.cy, c.radius, color), c.result);
    EXPECT_EQ(Painted(image, 0, {42}), c.expected);
  }
  Image<unsigned char> image = Blank(9, 9, 1);
  // A null colour is refused even when the disc fits.
  EXPECT_EQ(DrawFilledCircle(image, 4, 4, 3, nullptr), -1);
}

}  // namespace
}  // namespace TARV

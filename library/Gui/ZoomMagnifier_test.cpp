#include "Gui/ZoomMagnifier.h"

#include <gtest/gtest.h>

#include "Gui/PixelValueText.h"

namespace TARV {
namespace {

// Pixel (x, y) holds (x, y, 1), so that a zoomed pixel names its source.
Image<unsigned char> Coordinates(unsigned width, unsigned height) {
  Image<unsigned char> image(width, height, 3);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      unsigned char* p = image.GetImageData() + (y * width + x) * 3;
      p[0] = static_cast<unsigned char>(x);
      p[1] = static_cast<unsigned char>(y);
      p[2] = 1;
    }
  }
  return image;
}

const unsigned char* At(const Image<unsigned char>& image, int x, int y) {
  return image.GetImageData() + (static_cast<std::size_t>(y) * image.GetWidth() + x) * 3;
}

TEST(ZoomMagnifier, ReplicatesEveryPixelIntoABlockAroundTheCentre) {
  const Image<unsigned char> display = Coordinates(100, 80);
  ZoomGeometry g;
  g.width = 320;
  g.height = 240;
  g.zoom = 5;
  g.centreX = 40;
  g.centreY = 30;
  ASSERT_EQ(g.OffsetX(), 158);
  ASSERT_EQ(g.OffsetY(), 118);
  Image<unsigned char> zoomed;
  MagnifyNeighbourhood(display, g, zoomed);
  ASSERT_EQ(zoomed.GetWidth(), 320u);
  ASSERT_EQ(zoomed.GetHeight(), 240u);

  // Pixel (40, 30) covers x 158..162 and y 118..122; its neighbours start right outside.
  for (int y = 118; y <= 122; ++y) {
    for (int x = 158; x <= 162; ++x) {
      EXPECT_EQ(At(zoomed, x, y)[0], 40);
      EXPECT_EQ(At(zoomed, x, y)[1], 30);
    }
  }
  EXPECT_EQ(At(zoomed, 157, 118)[0], 39);
  EXPECT_EQ(At(zoomed, 163, 118)[0], 41);
  EXPECT_EQ(At(zoomed, 158, 117)[1], 29);
  EXPECT_EQ(At(zoomed, 158, 123)[1], 31);
  // The corners of the client area show pixels (8, 6) and (72, 54), the edge blocks clipped.
  EXPECT_EQ(At(zoomed, 0, 0)[0], 8);
  EXPECT_EQ(At(zoomed, 0, 0)[1], 6);
  EXPECT_EQ(At(zoomed, 319, 239)[0], 72);
  EXPECT_EQ(At(zoomed, 319, 239)[1], 54);

  // Client positions map back to the block they fall into, also left of the centre block.
  const int xs[][2] = {{158, 40}, {162, 40}, {163, 41}, {157, 39}, {153, 39}, {152, 38}, {0, 8}};
  for (const auto& x : xs) EXPECT_EQ(g.ImageX(x[0]), x[1]) << x[0];
  EXPECT_EQ(g.ImageY(118), 30);
  EXPECT_EQ(g.ImageY(113), 29);
}

TEST(ZoomMagnifier, DrawsBlackOutsideTheImageAndReusesItsBuffer) {
  const Image<unsigned char> display = Coordinates(100, 80);
  ZoomGeometry g;
  g.width = 320;
  g.height = 240;
  g.zoom = 10;
  g.centreX = 2;
  g.centreY = 1;
  Image<unsigned char> zoomed;
  MagnifyNeighbourhood(display, g, zoomed);
  const unsigned char* buffer = zoomed.GetImageData();
  EXPECT_EQ(std::vector<int>(At(zoomed, 0, 0), At(zoomed, 0, 0) + 3), std::vector<int>(3, 0));
  // Pixel (0, 0) lies two blocks left and one up of the centre block at (155, 115).
  EXPECT_EQ(At(zoomed, 135, 105)[2], 1);
  EXPECT_EQ(At(zoomed, 134, 105)[2], 0);
  EXPECT_EQ(At(zoomed, 135, 104)[2], 0);

  // Zoom 1 shows the image 1:1 in the same buffer.
  g.zoom = 1;
  g.centreX = 50;
  g.centreY = 40;
  MagnifyNeighbourhood(display, g, zoomed);
  EXPECT_EQ(zoomed.GetImageData(), buffer);
  EXPECT_EQ(At(zoomed, 160 + 9, 120 - 7)[0], 59);
  EXPECT_EQ(At(zoomed, 160 + 9, 120 - 7)[1], 33);
}

TEST(PixelValueText, PadsCoordinatesAndSeparatesChannels) {
  Image<unsigned char> rgb = Coordinates(200, 8);
  Image<float> depth(4, 4, 1);
  depth.GetImageData()[4 * 3 + 2] = 1.5f;
  ImageBase shorts(4, 4, 2, ImageBase::ST_shortint);
  EXPECT_EQ(PixelValueText(rgb, 1, 5), "(  1,   5) : (1,5,1)");
  EXPECT_EQ(PixelValueText(rgb, 123, 7), "(123,   7) : (123,7,1)");
  EXPECT_EQ(PixelValueText(depth, 2, 3), "(  2,   3) : (1.5)");
  testing::internal::CaptureStdout();
  EXPECT_EQ(PixelValueText(shorts, 1, 1), "(  1,   1) : (?,?)");
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace TARV

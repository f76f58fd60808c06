/*
 * Rasterisers that write into byte images through one local Paint helper, which clips each point
 * and handles both interleaved and planar layouts. DrawCircle hands every point of the eight-way
 * circle iteration to Paint. DrawLine checks its end points, paints the start and then each point
 * the line iteration yields. DrawFilledCircle walks a circle iteration centred at the origin and
 * turns each point into four horizontal DrawLine spans, so its margin check must keep every span
 * inside the image.
 */
#include "Base/ImageUtils/ImageDraw.h"

#include "Base/ImageUtils/BresenhamCircle.h"
#include "Base/ImageUtils/BresenhamCircleEightWay.h"
#include "Base/ImageUtils/BresenhamLine.h"

namespace TARV {

namespace {

// Writes every channel of one pixel, or inverts it for a null colour; a point outside the
// image is skipped.
void Paint(Image<unsigned char>& image, int x, int y, const unsigned char* color) {
  const unsigned width = image.GetWidth(), height = image.GetHeight();
  // The casts to unsigned come only after the negative checks, so a negative coordinate cannot
  // wrap into range.
  if (x < 0 || y < 0 || static_cast<unsigned>(x) >= width || static_cast<unsigned>(y) >= height) {
    return;
  }
  unsigned char** rows = image.GetImageDataArray();
  if (rows == nullptr) return;
  const unsigned channels = image.GetChannelCount();
  for (unsigned c = 0; c < channels; ++c) {
    unsigned char& value = image.IsInterleaved()
                               ? rows[y][static_cast<std::size_t>(x) * channels + c]
                               : rows[static_cast<std::size_t>(c) * height + y][x];
    if (color != nullptr) {
      value = color[c];
    } else {
      // The threshold splits the byte range in half, so 127 becomes 255 and 128 becomes 0.
      value = value > 127 ? 0 : 255;
    }
  }
}

}  // namespace

int DrawCircle(Image<unsigned char>& image, int cx, int cy, int radius,
               const unsigned char* color) {
  BresenhamCircleEightWay circle(cx, cy, radius);
  for (PixelPoint<int> p; circle.GetNext(p);) Paint(image, p.x, p.y, color);
  return 0;
}

int DrawLine(Image<unsigned char>& image, const PixelPoint<unsigned>& start,
             const PixelPoint<unsigned>& end, const unsigned char* color) {
  const unsigned width = image.GetWidth(), height = image.GetHeight();
  if (start.x >= width || start.y >= height || end.x >= width || end.y >= height ||
      color == nullptr) {
    return -1;
  }
  // Image sizes fit an int (the row length does), so the coordinates do as well.
  const PixelPoint<int> from{static_cast<int>(start.x), static_cast<int>(start.y)};
  const PixelPoint<int> to{static_cast<int>(end.x), static_cast<int>(end.y)};
  Paint(image, from.x, from.y, color);
  BresenhamLine line(from, to);
  for (PixelPoint<int> p; line.GetNext(p);) Paint(image, p.x, p.y, color);
  return 0;
}

int DrawFilledCircle(Image<unsigned char>& image, int cx, int cy, int radius,
                     const unsigned char* color) {
  const long long r = radius, x0 = cx, y0 = cy;
  // The bounds are computed in long long so cx + radius + 1 cannot overflow int; a radius of
  // 2147483647 is refused instead of wrapping.
  if (!(r < x0 && r < y0 && x0 + r + 1 < static_cast<long long>(image.GetWidth()) &&
        y0 + r + 1 < static_cast<long long>(image.GetHeight())) ||
      color == nullptr) {
    return -1;
  }
  // Each first-octant offset (x, y) closes four rows of the disc, drawn right to left.
  const auto row = [&](int y, int x) {
    // The margin check keeps cx ± x and y non-negative and inside the image, so the unsigned casts
    // and DrawLine's bounds test always pass.
    DrawLine(image, {static_cast<unsigned>(cx + x), static_cast<unsigned>(y)},
             {static_cast<unsigned>(cx - x), static_cast<unsigned>(y)}, color);
  };
  BresenhamCircle circle(0, 0, radius);
  for (PixelPoint<int> p; circle.GetNext(p);) {
    // Example, centre (4, 4), radius 3, point (3, 0): row(4, 3) spans x 7..1 on y 4, and row(7, 0)
    // paints the single pixel (4, 7).
    row(cy + p.y, p.x);
    row(cy + p.x, p.y);
    row(cy - p.y, p.x);
    row(cy - p.x, p.y);
  }
  return 0;
}

}  // namespace TARV

#pragma once
// Rasterisers that draw straight into images of one byte per value: circle outlines, filled
// circles and lines, pixel by pixel with the integer iterations of BresenhamCircle,
// BresenhamCircleEightWay and BresenhamLine. Colours hold one byte per channel of the image.
// Both data orders are drawn; every write is kept inside the image.
//
// For drawing through OpenCV (thickness, antialiasing, text) see ImageDrawIpl.h.

#include "Base/Image/Image.h"
#include "Base/ImageUtils/PixelPoint.h"

namespace TARV {

/// The outline of the circle of `radius` around (cx, cy); points outside the image are
/// skipped. A null colour inverts instead: a byte above 127 becomes 0, any other 255, at every
/// visit (pixels on the axes and diagonals are visited more than once). Returns 0.
int DrawCircle(Image<unsigned char>& image, int cx, int cy, int radius, const unsigned char* color);

/// The line from start to end, both points included. -1, with nothing drawn, when an end point
/// lies outside the image or the colour is null; else 0.
int DrawLine(Image<unsigned char>& image, const PixelPoint<unsigned>& start,
             const PixelPoint<unsigned>& end, const unsigned char* color);

/// The disc of `radius` around (cx, cy), as horizontal lines between the outline's points. It
/// must fit with a margin: radius < cx, radius < cy, cx + radius + 1 < width and
/// cy + radius + 1 < height; else (or for a null colour) -1 with nothing drawn. 0 otherwise.
int DrawFilledCircle(Image<unsigned char>& image, int cx, int cy, int radius,
                     const unsigned char* color);

}  // namespace TARV

#pragma once
// The arithmetic of the zoom window, free of the window toolkit.
//
// The zoom window shows the neighbourhood of one image pixel, the centre, magnified by pixel
// replication: every image pixel becomes a zoom x zoom block. The centre pixel's block starts
// at the offset (client width / 2 - zoom / 2, client height / 2 - zoom / 2), so image pixel
// (sx, sy) lands at
//
//   (zoom (sx - centre x) + offset x,  zoom (sy - centre y) + offset y).
//
// Only the pixels within (width / zoom / 2 + 1) columns and (height / zoom / 2 + 1) rows of the
// centre are drawn: enough to fill the client area, with one pixel to spare on every side.

#include "Base/Image/Image.h"

namespace TARV {

struct ZoomGeometry {
  int width = 0, height = 0;     // client size in screen pixels
  int zoom = 10;                 // screen pixels per image pixel, at least 1
  int centreX = 0, centreY = 0;  // image pixel at the middle

  int OffsetX() const { return width / 2 - zoom / 2; }
  int OffsetY() const { return height / 2 - zoom / 2; }
  /// The image column, respectively row, under a client position: the block it falls into.
  int ImageX(int x) const { return centreX + FloorDiv_(x - OffsetX()); }
  int ImageY(int y) const { return centreY + FloorDiv_(y - OffsetY()); }

 private:
  int FloorDiv_(int d) const { return d >= 0 ? d / zoom : -((-d + zoom - 1) / zoom); }
};

/// Renders the magnified neighbourhood of the display image (three channels, interleaved)
/// into `zoomed`, which becomes (or stays) a width x height three-channel interleaved image.
/// Blocks of pixels outside the display image, and the area no block covers, are black.
void MagnifyNeighbourhood(const Image<unsigned char>& display, const ZoomGeometry& geometry,
                          Image<unsigned char>& zoomed);

}  // namespace TARV

/*
 * Renders the zoom view into a client-sized RGB buffer. Each display pixel near the centre is
 * copied into a zoom x zoom block, and blocks are clipped at the client edges. Blocks outside the
 * display image stay black, and so does any area no block covers.
 */
#include "Gui/ZoomMagnifier.h"

#include <algorithm>
#include <cstring>

namespace TARV {

void MagnifyNeighbourhood(const Image<unsigned char>& display, const ZoomGeometry& g,
                          Image<unsigned char>& zoomed) {
  const int width = std::max(g.width, 0), height = std::max(g.height, 0);
  // Releasing only on a size or channel mismatch keeps the same buffer across calls of equal size;
  // the tests check that the data pointer stays unchanged.
  if (static_cast<int>(zoomed.GetWidth()) != width ||
      static_cast<int>(zoomed.GetHeight()) != height || zoomed.GetChannelCount() != 3) {
    zoomed.Release();
  }
  if (width == 0 || height == 0) return;
  if (zoomed.IsEmpty()) zoomed.Init(width, height, 3);
  unsigned char* out = zoomed.GetImageData();
  std::memset(out, 0, zoomed.GetSizeInBytes());

  // Clamping keeps the divisions below and the block size away from zero.
  const int zoom = std::max(g.zoom, 1);
  // Half-widths in image pixels, one spare on each side. For example, width 320 at zoom 5 gives
  // 320 / 5 / 2 + 1 = 33 columns either side of the centre.
  const int hx = width / zoom / 2 + 1, hy = height / zoom / 2 + 1;
  const int displayWidth = static_cast<int>(display.GetWidth());
  const int displayHeight = static_cast<int>(display.GetHeight());
  // A display that is not interleaved with at least three channels leaves the whole view black.
  const bool readable = display.GetChannelCount() >= 3 && display.IsInterleaved();
  const unsigned char* in = display.GetImageData();
  const int inChannels = static_cast<int>(display.GetChannelCount());

  for (int sy = g.centreY - hy; sy <= g.centreY + hy; ++sy) {
    // Block top in client rows. With zoom 5, centre y 30 and offset 118, row 29 starts at 113, one
    // block above the centre block.
    const int top = zoom * (sy - g.centreY) + g.OffsetY();
    const int y0 = std::max(top, 0), y1 = std::min(top + zoom, height);
    if (y0 >= y1) continue;
    for (int sx = g.centreX - hx; sx <= g.centreX + hx; ++sx) {
      const int left = zoom * (sx - g.centreX) + g.OffsetX();
      const int x0 = std::max(left, 0), x1 = std::min(left + zoom, width);
      if (x0 >= x1) continue;
      // Blocks whose pixel lies outside the display are not drawn, so they keep the black fill
      // written by the memset.
      const bool inside = readable && sx >= 0 && sx < displayWidth && sy >= 0 && sy < displayHeight;
      if (!inside) continue;  // the block stays black
      // Only the first three channels are copied, so any fourth channel of the display is dropped.
      const unsigned char* colour =
          in + (static_cast<std::size_t>(sy) * displayWidth + sx) * inChannels;
      for (int y = y0; y < y1; ++y) {
        unsigned char* row = out + (static_cast<std::size_t>(y) * width + x0) * 3;
        for (int x = x0; x < x1; ++x, row += 3) std::memcpy(row, colour, 3);
      }
    }
  }
}

}  // namespace TARV

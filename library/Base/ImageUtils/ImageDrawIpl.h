#pragma once
// Drawing through OpenCV on an image's own pixels: lines and circles with thickness and
// antialiasing, and text in OpenCV's Hershey fonts. The image is wrapped by WrapTarv2Ipl for
// the one call, so any storage type and interleaved colour model the wrapper binds can be
// drawn into.
//
// A colour is three bytes handed to OpenCV as the value (c[0], c[1], c[2], 0) in buffer
// order: for a CM_BGR image c[0] is blue, no red/blue exchange takes place. A one-channel
// image takes c[0].
//
// Nothing is drawn into an empty image or one the wrapper cannot bind (reported by the
// wrapper), and arguments OpenCV refuses (a negative radius, a thickness above 32767, ...) are
// reported and leave the image unchanged.

#include <string>

#include "Base/Image/ImageBase.h"

namespace TARV {

/// cvLine from (x1, y1) to (x2, y2), clipped to the image.
void DrawLineIpl(ImageBase& image, int x1, int y1, int x2, int y2, const unsigned char* color,
                 int thickness, int lineType, int shift);

/// cvCircle around (cx, cy).
void DrawCircleIpl(ImageBase& image, int cx, int cy, int radius, const unsigned char* color,
                   int thickness, int lineType, int shift);

/// cvInitFont (face, scales, shear, thickness, line type), then cvPutText with the text's
/// baseline starting at (x, y).
void DrawTextIpl(ImageBase& image, const std::string& text, int x, int y,
                 const unsigned char* color, int fontFace, double hscale, double vscale,
                 double shear, int thickness, int lineType);

}  // namespace TARV

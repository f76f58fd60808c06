#pragma once
// Refinement of checkerboard corners found automatically or clicked by hand.
//
// Every corner of an image gets a square window of half width
//
//   h = width / 3 / cornersX * 0.5        (640 pixels and 9 corners across: h ≈ 11.85),
//
// its bounds rounded to pixels and clamped to the image. A KLT corner detector (one corner,
// sub-pixel fit) looks for the strongest corner in that window. Its cornerness, the smaller
// eigenvalue of the structure tensor, is flat around an X-shaped board corner for as long as
// the crossing stays inside the tensor window, so its maximum may lie up to about a pixel off.
// The detector's point is therefore only the start of a second step that finds the saddle
// point of the crossing itself: at the crossing p every image gradient g(q) near it is
// orthogonal to q - p (on an edge the gradient is normal to the edge through p, in a flat
// square it vanishes), so p solves the least-squares system
//
//   sum_q w(q) g g^T p = sum_q w(q) g g^T q,
//
// iterated with the Gaussian weights w re-centred on the new p. The image is smoothed a little
// (sigma 1 pixel) before its central differences are taken: the gradient profile across an
// anti-aliased edge then balances about the edge wherever the edge falls between the pixels,
// and the crossing, whose neighbourhood is point-symmetric, comes out without bias also where
// perspective makes the squares' angles oblique. On a synthetic board this lands within a few
// hundredths of a pixel, closer than OpenCV's cornerSubPix with the same window, with noise
// too. A result that leaves the image or runs off farther than h from where it started is not
// trusted, and the start stays. When the detector finds nothing in the window, the second step
// starts from the corner's own position.
//
// Marker entries (negative coordinates: corners not found, images not processed) are left as
// they are, so a refinement never turns them into positions at the image border.

#include "Base/Image/Image.h"
#include "Tools/calibration/project/CalibrationState.h"

namespace KOV {

/// The caption and the text of the question whether the refined corners replace the stored
/// ones (Yes/No).
extern const char* const kRefineQuestionCaption;  // "Accept?"
extern const char* const kRefineQuestionText;     // "Accept refined points ? "

/// A refine window as the detector's image region takes it: upper-left corner (x0, y0),
/// lower-right corner (x1, y1).
struct RefineWindow {
  unsigned x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const RefineWindow& o) const {
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
  }
};

/// h = imageWidth / 3.0 / cornersX * 0.5; the same h serves both axes.
double RefineHalfWindow(unsigned imageWidth, int cornersX);

/// The window around (x, y): floor(x - h + 0.5) when above 0, else 0; floor(x + h + 0.5) when
/// below the width, else width - 1; the same for y with the height.
RefineWindow RefineWindowAround(double x, double y, double h, unsigned width, unsigned height);

/// The refined copy of `corners` (cornersX corners across) on an image of a CCD camera (8-bit)
/// or of a depth camera (float); a colour image is made grey first. Entries with a negative
/// coordinate and entries whose window is empty keep their positions, as does an entry with
/// neither a detection nor a crossing nearby. An empty image returns the list unchanged.
CornerList RefineCorners(const TARV::Image<unsigned char>& image, const CornerList& corners,
                         int cornersX);
CornerList RefineCorners(const TARV::Image<float>& image, const CornerList& corners, int cornersX);

}  // namespace KOV

#pragma once
// Finding the inner corners of the calibration checkerboard without user help.
//
// DetectCheckerboardCorners runs OpenCV's chessboard-corner finder (adaptive threshold only) on
// the grey image (a grey byte image in place, any other through a grey copy) and refines every
// corner with OpenCV's sub-pixel corner search:
//
//   half window 5 x 5 (an 11 x 11 search window), no zero zone,
//   100 iterations, iteration count only (the epsilon 0.1 never stops the search).
//
// Corner order. The corners come row by row, `cornersAcross` per row, as in a CornerList
// (index = row * cornersAcross + column), in the finder's order. The finder may start from
// either end of the board (both readings are row-major, one the 180-degree turn of the other).
// Which end is the board's first is a matter of the board itself: where one end's corner square
// is black and the other's white (cornersAcross + cornersDown odd), OrderCheckerboardCorners
// turns the list so that it starts at the end whose corner square has the colour the project
// names, so that every camera's list starts at the same physical corner whatever way the camera
// is turned. A board whose ends look alike keeps the finder's order; the user turns it.
//
// Nothing here depends on the window toolkit, so the detection is tested and benchmarked on
// its own; the checkerboard-extraction canvas calls it for every image it is shown.

#include <opencv2/core.hpp>
#include <vector>

#include "Base/Image/ImageBase.h"

namespace TARV {

/// The file the debug mode writes into the working directory.
constexpr const char* kCheckerboardDebugImage = "out__findChessBoardCornerGuesses.jpg";

/// 0 when the full pattern of cornersAcross x cornersDown inner corners was found and refined;
/// -3 when it was not found. The result holds cornersAcross * cornersDown points, all (0, 0)
/// until the pattern is found. An image that cannot be made grey, and a pattern smaller than
/// the finder accepts (3 x 3 inner corners), count as not found. With `debug` the corners are
/// drawn (DrawCheckerboardCorners) and the drawing is saved as kCheckerboardDebugImage.
int DetectCheckerboardCorners(const ImageBase& image, int cornersAcross, int cornersDown,
                              std::vector<cv::Point2f>& points, bool debug);

/// Whether the colours of a board of cornersAcross x cornersDown inner corners tell its two ends
/// apart: the corner squares at the two ends differ when cornersAcross + cornersDown is odd.
bool CheckerboardEndsDiffer(int cornersAcross, int cornersDown);

/// Turns a row-major corner list of a board seen in `image` by 180 degrees where needed, so that
/// the board's corner square beside its first corner is black with `topLeftBlack`, white
/// without. The colours are read inside the first and the last inner square, which have the
/// colours of the two corner squares. 1 when the list was turned, 0 when it already started
/// there, -1 (list unchanged) when the board's ends look alike, the two squares show no
/// difference of colour, or the image cannot be read.
int OrderCheckerboardCorners(const ImageBase& image, int cornersAcross, int cornersDown,
                             bool topLeftBlack, std::vector<cv::Point2f>& points);

/// Draws corners into an 8-bit BGR image: filled circles of radius 3 from red (first) towards
/// blue (last), with numbers the index of each corner, with grid the lines along every row and
/// column, with axes the labels "0", "X" and "Y" and the lines from the first corner along the
/// first row (red) and the first column (green). The image is then shown in the window "img"
/// at (0, 0) for at most one second; the result is the key pressed meanwhile, -1 for none.
int DrawCheckerboardCorners(cv::Mat& image, const cv::Point2f* points, int count, int cornersAcross,
                            int cornersDown, bool drawGrid, bool drawAxes, bool drawNumbers);

}  // namespace TARV

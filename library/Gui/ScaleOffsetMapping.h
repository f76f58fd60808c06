#pragma once
// The arithmetic of the scaled image canvas, which shows a float image through a scale and an
// offset: every value v becomes (v + offset) * scale, clamped to 0..255, and a value that is
// exactly 0 (no measurement, in depth images) stays 0. Scale and offset come from sliders of
// `steps` positions over a range [minimum, maximum].

#include "Base/Image/Image.h"

namespace TARV {

/// position * (maximum - minimum) / steps + minimum.
double SliderValue(int position, double minimum, double maximum, int steps);

/// The nearest position to `value`, clamped to 0..steps; 0 for an empty range.
int SliderPosition(double value, double minimum, double maximum, int steps);

/// The automatic range around a scale or offset: [v / 10, v * 10] for v > 0, [v * 10, v / 10]
/// for v < 0, and [zeroLow, zeroHigh] for v = 0.
void AutoRange(double value, double zeroLow, double zeroHigh, double& low, double& high);

/// `work` becomes the source mapped through scale and offset (see above).
void MapScaleOffset(const Image<float>& source, double scale, double offset, Image<float>& work);

}  // namespace TARV

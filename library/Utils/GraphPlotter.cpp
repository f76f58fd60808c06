/*
 * Draws x/y plots into the object's own three-channel image. The first call to Plot or
 * PlotWithErrorBars fixes the ranges, scales and origins through DrawAxes_, which recreates and
 * whitens the image. Every later call maps its data through the Column_ and Row_ it set.
 * AxesDrawn_ is the shared state that stops later calls from rescaling, resizing or clearing the
 * image.
 */
#include "Utils/GraphPlotter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Base/Common/Diagnostics.h"
#include "Base/ImageUtils/ImageDraw.h"
#include "Base/ImageUtils/ImageDrawIpl.h"

namespace TARV {

namespace {

const unsigned char kBlack[3] = {0, 0, 0};
constexpr int kLineType = 8;
constexpr int kHersheySimplex = 0, kHersheyPlain = 1;

/// ⌊v + 0.5⌋ as a pixel coordinate; values beyond any image are held at ±2²⁴ so that the
/// conversion stays defined and the primitives clip them.
int NInt(double v) {
  const double r = std::floor(v + 0.5);
  constexpr double kFar = 16777216.0;
  // Written as a negated comparison so that NaN, which fails every comparison, also lands on the
  // lower bound instead of being converted to int.
  if (!(r > -kFar)) return -static_cast<int>(kFar);
  return r < kFar ? static_cast<int>(r) : static_cast<int>(kFar);
}

/// |nint(range / ticks)|, and 1 where that is 0 (or not a number), so that ticks advance.
double TickStep(double range, int ticks) {
  // For example, a range of 120 over 10 ticks gives 12, while a range of 3 gives nint(0.3) = 0,
  // which becomes 1.
  const double step = std::fabs(std::floor(range / ticks + 0.5));
  return step >= 1.0 ? step : 1.0;
}

/// The values start, start + step, ... up to limit (step > 0), or down to it (step < 0). A
/// step too small to change the value ends the list.
template <class Visit>
void ForEachTick(double start, double step, double limit, Visit visit) {
  for (double v = start; step > 0 ? v <= limit : v >= limit; v += step) {
    visit(v);
    // Far from 0, for example 1e17 with a step of 1, the sum rounds back to v, and without this
    // break the loop would never end.
    if (v + step == v) break;
  }
}

std::string IntegerText(double v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.0f", v);
  return text;
}

}  // namespace

GraphPlotter::GraphPlotter() : XMin_(DBL_MAX), XMax_(DBL_MIN), YMin_(DBL_MAX), YMax_(DBL_MIN) {}

void GraphPlotter::SetXRange(double a, double b) {
  XMin_ = std::min(a, b);
  XMax_ = std::max(a, b);
  AutoScaleX_ = false;
}

void GraphPlotter::SetYRange(double a, double b) {
  YMin_ = std::min(a, b);
  YMax_ = std::max(a, b);
  AutoScaleY_ = false;
}

void GraphPlotter::SetSize(int width, int height) {
  PlotWidth_ = width;
  PlotHeight_ = height;
}

int GraphPlotter::Column_(double x) const {
  return NInt(XScale_ * x) + XOrigin_;
}

int GraphPlotter::Row_(double y) const {
  return YOrigin_ - NInt(YScale_ * y);
}

void GraphPlotter::Line_(int x1, int y1, int x2, int y2, const unsigned char* colour,
                         int thickness) {
  DrawLineIpl(*this, x1, y1, x2, y2, colour, thickness, kLineType, 0);
}

void GraphPlotter::Text_(const std::string& text, int x, int y, const unsigned char* colour,
                         int fontFace, double scale, int thickness) {
  DrawTextIpl(*this, text, x, y, colour, fontFace, scale, scale, 0.0, thickness, kLineType);
}

void GraphPlotter::AutoRange_(const std::vector<double>& values, double margin, double& min,
                              double& max) {
  for (double v : values) {
    min = std::min(min, v);
    max = std::max(max, v);
  }
  min -= margin;
  max += margin;
}

void GraphPlotter::DrawAxes_() {
  const int width = PlotWidth_, height = PlotHeight_;
  XScale_ = width / (XMax_ - XMin_);
  YScale_ = height / (YMax_ - YMin_);
  // Worked numbers: at 1024 pixels and x from −10 to 110, sx = 8.5333 and x0 = 10 − nint(−85.33) =
  // 95. At 768 rows and y from −10 to 60, y0 = nint(−109.7) + 748 = 638.
  XOrigin_ = 10 - NInt(XScale_ * XMin_);
  YOrigin_ = NInt(YScale_ * YMin_) + height - 20;

  Release();
  // Negative sizes are held at 0, so the image is created with three channels and is never given a
  // negative extent.
  Init(std::max(width, 0), std::max(height, 0), 3);
  FillROIWithValue(255);

  const double xStep = TickStep(XMax_ - XMin_, XTicks_);
  const double yStep = TickStep(YMax_ - YMin_, YTicks_);
  const auto text = [&](const std::string& s, int x, int y) {
    Text_(s, x, y, kBlack, kHersheySimplex, 0.5, TextThickness_);
  };

  int g = YOrigin_;
  // g is the row of the x axis. It is the row of y = 0 only while that row lies within [10, height
  // − 20) and the axis is not at the border. The line of y = 0 at YOrigin_ is drawn in either case
  // and is clipped when it falls outside the image.
  if (g < 10 || g >= height - 20 || XAxisAtBorder_) g = height - 20;
  Line_(0, YOrigin_, width, YOrigin_, kBlack, LineThickness_);
  Line_(0, g, width, g, kBlack, LineThickness_);
  const auto xTick = [&](double v) {
    text(IntegerText(v), Column_(v) + 5, g + 15);
    Line_(Column_(v), g, Column_(v), g + 15, kBlack, LineThickness_);
  };
  // A range that crosses 0 gets ticks on multiples of the step counted from 0, first upward and
  // then downward. For −60 to 10 with step 7, these are 0 and 7, then 0, −7, …, −56.
  ForEachTick(XMin_ >= 0 ? std::trunc(XMin_) : 0.0, xStep, XMax_, xTick);
  if (XMin_ < 0) ForEachTick(0.0, -xStep, XMin_, xTick);
  text(XLabel_, width - 250, g - 15);

  int d = XOrigin_;
  if (d < 10 || d >= width - 10 || YAxisAtBorder_) d = 10;
  Line_(d, 0, d, height, kBlack, LineThickness_);
  const auto yTick = [&](double v) {
    text(IntegerText(v), d + 5, Row_(v) - 5);
    Line_(d, Row_(v), d + 15, Row_(v), kBlack, LineThickness_);
  };
  ForEachTick(YMin_ >= 0 ? std::trunc(YMin_) : 0.0, yStep, YMax_, yTick);
  if (YMin_ < 0) ForEachTick(0.0, -yStep, YMin_, yTick);
  text(YLabel_, d + 50, 20);

  // From here on, the ranges, size and origins stay fixed for every later plot.
  AxesDrawn_ = true;
}

void GraphPlotter::Plot(const std::vector<double>& x, const std::vector<double>& y,
                        const unsigned char* colour, int style) {
  if (!AxesDrawn_) {
    if (AutoScaleX_) AutoRange_(x, 10.0, XMin_, XMax_);
    if (AutoScaleY_) AutoRange_(y, 10.0, YMin_, YMax_);
    DrawAxes_();
  }
  // Only pairs present in both vectors are drawn.
  const std::size_t n = std::min(x.size(), y.size());
  if (style >= 1 && style <= 5) {
    for (std::size_t i = 0; i < n; ++i)
      DrawFilledCircle(*this, Column_(x[i]), Row_(y[i]), style, colour);
  } else if (style == 6) {
    // Starts at 1 because a segment needs a previous point, so fewer than two points draw nothing.
    for (std::size_t i = 1; i < n; ++i)
      Line_(Column_(x[i - 1]), Row_(y[i - 1]), Column_(x[i]), Row_(y[i]), colour, LineThickness_);
  }
}

void GraphPlotter::PlotWithErrorBars(const std::vector<double>& x, const std::vector<double>& y,
                                     const std::vector<double>& e,
                                     const unsigned char* seriesColour,
                                     const unsigned char* barColour, int style,
                                     const std::vector<std::string>* labels) {
  const std::size_t n = std::min({x.size(), y.size(), e.size()});
  if (!AxesDrawn_) {
    if (AutoScaleX_) AutoRange_(x, 10.0, XMin_, XMax_);
    if (AutoScaleY_) {
      // Symmetric about 0 for positive data: down to −(y + e), up to y + e.
      for (std::size_t i = 0; i < n; ++i) {
        YMin_ = std::min(YMin_, -(y[i] + e[i]));
        YMax_ = std::max(YMax_, y[i] + e[i]);
      }
      // Example: y + e peaking at 180 gives −180 to 180, widened to −200 to 200.
      YMin_ -= 20.0;
      YMax_ += 20.0;
    }
    DrawAxes_();
  }
  for (std::size_t i = 0; i < n; ++i) {
    const int X = Column_(x[i]);
    // y and e are rounded separately, so both ends of the bar lie the same number of pixels from
    // the marker row Row_(y).
    const int top = YOrigin_ - NInt(YScale_ * y[i]) - NInt(YScale_ * e[i]);
    const int bottom = YOrigin_ - NInt(YScale_ * y[i]) + NInt(YScale_ * e[i]);
    Line_(X, top, X, bottom, barColour, LineThickness_);
    Line_(X - 5, top, X + 5, top, barColour, LineThickness_);
    Line_(X - 5, bottom, X + 5, bottom, barColour, LineThickness_);
    if (labels == nullptr) continue;
    // Warns once for each bar past the end of the labels.
    if (i >= labels->size()) {
      KOV_WARN("label names not complete");
    } else {
      Text_((*labels)[i], X + 5, bottom, barColour, kHersheyPlain, 1.0, 1);
    }
  }
  // Drawn after the bars so that the markers sit on top of them; the axes are already drawn, so
  // Plot keeps the scale.
  Plot(x, y, seriesColour, style);
}

}  // namespace TARV

#pragma once
// GraphPlotter: x/y plots drawn into an image, for the depth-error and intensity plots of the
// calibration: axes with integer tick values and captions, data series as markers or connected
// lines, and series with vertical error bars and optional per-point labels.
//
// Data (x, y) maps to the pixel (column, row), row 0 at the top:
//
//   column(x) = nint(sx · x) + x0,   row(y) = y0 − nint(sy · y),   nint(v) = ⌊v + 0.5⌋,
//
// with sx = width / (xmax − xmin) and x0 = 10 − nint(sx · xmin), so that xmin lies at column 10
// (likewise ymin at row height − 20). The first plot fixes the ranges (from its data unless a
// range was set, with a margin), creates the image and draws the axes; later plots draw into
// the same axes. The initial range is (DBL_MAX, DBL_MIN), DBL_MIN being the smallest positive
// double: an automatic range therefore always reaches up to at least the margin above 0.
//
// Tick steps are the range over the tick count rounded to an integer; a step that rounds to 0
// becomes 1, so that narrow ranges get ticks at every integer instead of none.

#include <string>
#include <vector>

#include "Base/Image/Image.h"

namespace TARV {

class GraphPlotter : public Image<unsigned char> {
 public:
  GraphPlotter();
  ~GraphPlotter() override = default;

  /// The range [min(a, b), max(a, b)]; switches automatic scaling of the axis off.
  void SetXRange(double a, double b);
  void SetYRange(double a, double b);
  /// Tick intervals per axis.
  void SetXTicks(int n) { XTicks_ = n; }
  void SetYTicks(int n) { YTicks_ = n; }
  void SetXLabel(const std::string& text) { XLabel_ = text; }
  void SetYLabel(const std::string& text) { YLabel_ = text; }
  /// Takes effect when the axes are drawn, at the first plot.
  void SetSize(int width, int height);
  /// Axes at the image border instead of through the origin.
  void SetAxesAtBorder(bool atBorder) { XAxisAtBorder_ = YAxisAtBorder_ = atBorder; }
  void SetLineThickness(int n) { LineThickness_ = n; }
  void SetTextThickness(int n) { TextThickness_ = n; }

  /// One series in the colour (three bytes): style 1 to 5 filled circles of that radius (left
  /// out where they would cross the border), 6 a polyline; other styles draw nothing.
  void Plot(const std::vector<double>& x, const std::vector<double>& y, const unsigned char* colour,
            int style);
  /// Error bars y ± e in the bar colour, label i at the foot of bar i when labels are given
  /// (warned about for bars without a label), then the series as Plot does.
  void PlotWithErrorBars(const std::vector<double>& x, const std::vector<double>& y,
                         const std::vector<double>& e, const unsigned char* seriesColour,
                         const unsigned char* barColour, int style,
                         const std::vector<std::string>* labels = nullptr);

  /// A copy of the drawn image (three interleaved channels; empty before the first plot).
  Image<unsigned char> GetImage() const { return Image<unsigned char>(*this); }

 protected:
  /// Creates and clears the image, draws axes, ticks and captions; from then on the ranges are
  /// fixed.
  void DrawAxes_();

 private:
  int Column_(double x) const;
  int Row_(double y) const;
  void Line_(int x1, int y1, int x2, int y2, const unsigned char* colour, int thickness);
  void Text_(const std::string& text, int x, int y, const unsigned char* colour, int fontFace,
             double scale, int thickness);
  /// Widens [min, max] by the values and the margin when scaling automatically.
  static void AutoRange_(const std::vector<double>& values, double margin, double& min,
                         double& max);

  double XScale_ = 0.0, YScale_ = 0.0;
  double XMin_, XMax_, YMin_, YMax_;
  int XTicks_ = 10, YTicks_ = 10;
  int PlotWidth_ = 1024, PlotHeight_ = 768;
  std::string XLabel_ = "x", YLabel_ = "y";
  int XOrigin_ = 0, YOrigin_ = 0;
  bool AutoScaleX_ = true, AutoScaleY_ = true;
  bool AxesDrawn_ = false;
  bool XAxisAtBorder_ = true, YAxisAtBorder_ = true;
  int LineThickness_ = 1;
  int TextThickness_ = 1;
};

}  // namespace TARV

// Residual tables of the depth images and the depth-error plots.

#include <chrono>
#include <cmath>
#include <fstream>
#include <locale>

#include "Base/Common/FileHandling.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/ResidualStatistics.h"
#include "Utils/GraphPlotter.h"

using namespace TARV;

namespace KOV {

namespace {
// Millimetres added around the plotted depth and error ranges.
constexpr double kPlotMargin = 200.0;
// Spacing in millimetres between the samples of the model curve.
constexpr int kModelStep = 50;

/// The worker's pause state, taken over for the export and given back afterwards.
class WorkerTakeover {
 public:
  // Asks the worker to pause and polls every pauseStepMs until it is paused or no worker is
  // running, so that an idle calibration does not block the export.
  explicit WorkerTakeover(DepthCalibration& dc) : dc_(dc), wasPaused_(dc.paused) {
    dc_.pauseRequest = true;
    while (!dc_.paused && DepthCalibration::running)
      std::this_thread::sleep_for(std::chrono::milliseconds(dc_.pauseStepMs));
  }
  // Restores the pause state found at construction and withdraws the request, so a worker that was
  // paused before the export stays paused.
  ~WorkerTakeover() {
    dc_.paused = wasPaused_;
    dc_.pauseRequest = false;
  }

 private:
  DepthCalibration& dc_;
  bool wasPaused_;
};

/// The time-of-flight camera of an image's current estimate, or none.
std::unique_ptr<ProjectionParametersPerspectiveDepth> DepthCamera(DepthCalibration& dc, int image) {
  Projection P;
  if (image < 0 || dc.GetProjection(image, P) < 0) return nullptr;
  // Only the first camera of the projection is examined, and the result is null when it is not a
  // depth camera.
  const auto* camera =
      dynamic_cast<const ProjectionParametersPerspectiveDepth*>(P.GetParameters(0));
  // Returns a copy, because the parameters live in the local P and callers then change the camera
  // by distorting depths with it.
  return camera ? std::make_unique<ProjectionParametersPerspectiveDepth>(*camera) : nullptr;
}

// Index of the first depth image, or -1, which DepthCamera turns into null.
int FirstDepthImage(const DepthCalibration& dc) {
  for (unsigned i = 0; i < dc.imageFiles.size(); ++i)
    if (dc.imageIsDepth[i]) return static_cast<int>(i);
  return -1;
}

/// A 1024x768 plot with 10 ticks per axis, axes at the border, the given ranges and labels.
void SetUpPlotter(GraphPlotter& plotter, const std::vector<double>& range, const char* yLabel) {
  // range holds x min, x max, y min and y max, in that order.
  plotter.SetXTicks(10);
  plotter.SetYTicks(10);
  plotter.SetXRange(range[0], range[1]);
  plotter.SetYRange(range[2], range[3]);
  plotter.SetSize(1024, 768);
  plotter.SetXLabel("Estimated/Real depth [mm]");
  plotter.SetYLabel(yLabel);
  plotter.SetAxesAtBorder(true);
  plotter.SetLineThickness(2);
  plotter.SetTextThickness(1);
}

/// Points (z, model(z) − z) or (z, model(z)) of the depth model at the image centre.
void ModelCurve(ProjectionParametersPerspectiveDepth& camera, int from, int to, bool error,
                std::vector<double>& x, std::vector<double>& y) {
  // The model is sampled at the image centre only.
  const HomgPoint2D centre(camera.GetImageWidth() * 0.5, camera.GetImageHeight() * 0.5, 1.0);
  // z runs from from up to but not including to, in 50 mm steps: 500 to 700 gives 500, 550, 600
  // and 650; from ≥ to gives nothing.
  for (int z = from; z < to; z += kModelStep) {
    float d = static_cast<float>(z);
    camera.DistortDepth(centre, d);
    x.push_back(z);
    y.push_back(error ? d - z : d);
  }
}
/// The error axis fitted to the means with their deviations and to the model's curve, zero
/// included, with a margin: a fixed range of hundreds of millimetres flattened errors of a few.
/// Without any of them the range stays.
void FitErrorRange(const std::vector<double>& means, const std::vector<double>& deviations,
                   const std::vector<double>& curve, std::vector<double>& range) {
  // Starting both bounds at zero keeps zero inside the axis.
  double low = 0.0, high = 0.0;
  bool any = false;
  const auto take = [&](double a, double b) {
    // A pair with a non-finite end is skipped, so it does not widen the axis to infinity.
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    low = std::min(low, std::min(a, b));
    high = std::max(high, std::max(a, b));
    any = true;
  };
  for (std::size_t i = 0; i < means.size(); ++i) {
    // Deviations are taken as absolute values, and a mean without a deviation counts as a single
    // point.
    const double d = i < deviations.size() ? std::fabs(deviations[i]) : 0.0;
    take(means[i] - d, means[i] + d);
  }
  for (const double y : curve) take(y, y);
  if (!any) return;
  // Example: means −3 and 5 with deviations 1 and 2 span −4 to 7, a width of 11 and a margin of
  // 1.65, so the axis runs from −5.65 to 8.65.
  const double margin = std::max(1.0, 0.15 * (high - low));
  range[2] = low - margin;
  range[3] = high + margin;
}
}  // namespace

int DepthCalibration::WriteResiduals() {
  // The tables need the models of the depth stage, so nothing is written before that stage is
  // reached.
  if (!depthStageReached) return -1;
  // The takeover is constructed before the lock and destroyed after it, so the worker stays paused
  // for the whole export and resumes only once the statistics are free.
  WorkerTakeover takeover(*this);
  debugImageCounter = -1;
  std::lock_guard<std::mutex> statistics(statisticsMutex);
  std::ofstream meanFile("residualsMean.mat"), pixelFile("residuals.mat");
  // The classic locale writes numbers with a decimal point and no grouping, whatever the global
  // locale is.
  meanFile.imbue(std::locale::classic());
  pixelFile.imbue(std::locale::classic());
  // The lists are cleared so that the plots show only this export's pixels and means.
  for (auto* list :
       {&pixelMeasuredDepth, &pixelEstimatedDepth, &pixelResidual, &pixelRestError,
        &pixelIntensityError, &meanMeasuredDepth, &meanEstimatedDepth, &meanResidual,
        &meanRestError, &meanIntensityError, &stdResidual, &stdRestError, &stdIntensityError})
    list->clear();

  for (unsigned i = 0; i < imageFiles.size(); ++i) {
    if (!imageIsDepth[i]) continue;
    Image<float> E, B, I;
    Image<unsigned char> intensityMask;
    // Estimated depth with no depth model and the full mask; the mask goes into the member
    // validMask, which selects the pixels below.
    if (Render_(i, E, validMask, false, true, true) < 0) return -1;
    LoadFloatImage(imageFiles[i], B, true);
    GreyInPlace_(B);
    const auto pair = pairedImage.find(static_cast<int>(i));
    if (pair != pairedImage.end()) {
      // The paired intensity image is rendered so that its grey values can correct D.
      if (Render_(pair->second, I, intensityMask, false, true, true) < 0) return -1;
      GreyInPlace_(I);
    }
    auto camera = DepthCamera(*this, static_cast<int>(i));
    // An image with no depth camera, or whose measured size differs from the rendering, is skipped
    // and adds no rows.
    if (!camera || B.GetWidth() != E.GetWidth() || B.GetHeight() != E.GetHeight()) continue;
    Image<float> K = B;
    // K is the measured depth with the estimated depth model taken out.
    camera->UndistortDepthImage(K);
    Image<float> D = K;
    // D also takes out the intensity-dependent error, but only when that calibration is on and the
    // image has a pair; otherwise D equals K.
    if (intensityCalibrationOn && pair != pairedImage.end())
      SWUnDistortIntensity_(static_cast<int>(i), D, I, intensityMask);

    ResidualStatistics measured, estimated, residual, rest, intensity;
    // x is the outer loop and y the inner one, so the pixel table runs column by column.
    for (unsigned x = 0; x < E.GetWidth(); ++x)
      for (unsigned y = 0; y < E.GetHeight(); ++y) {
        if (validMask.GetImageDataArray()[y][x] == 0) continue;
        const float e = E.GetImageDataArray()[y][x], b = B.GetImageDataArray()[y][x],
                    k = K.GetImageDataArray()[y][x], d = D.GetImageDataArray()[y][x];
        measured.Add(b);
        estimated.Add(e);
        // Three errors against the estimate: the raw error b − e, the error after the depth model
        // k − e, and the error after the intensity correction d − e.
        residual.Add(b - e);
        rest.Add(k - e);
        intensity.Add(d - e);
        pixelMeasuredDepth.push_back(b);
        pixelEstimatedDepth.push_back(e);
        pixelResidual.push_back(b - e);
        pixelRestError.push_back(k - e);
        pixelIntensityError.push_back(d - e);
        // One row per valid pixel: image, x, y, measured, undistorted and estimated depth, then
        // the three errors.
        pixelFile << i << ' ' << x << ' ' << y << ' ' << b << ' ' << k << ' ' << e << ' ' << b - e
                  << ' ' << k - e << ' ' << d - e << '\n';
        // The plot's depth range only widens here, so it also covers the depths of earlier
        // exports.
        if (e < plotDepthMin) plotDepthMin = e;
        if (e > plotDepthMax) plotDepthMax = e;
      }
    // An image without valid pixels adds no row to the means, so the mean lists have one entry per
    // image that has data.
    if (measured.Count() == 0) continue;
    // The error range follows the larger spread of the raw and model-corrected residuals; the
    // spread of the intensity errors does not widen it.
    plotErrorMax = std::max(plotErrorMax, std::fabs(static_cast<double>(residual.StdDev())));
    plotErrorMax = std::max(plotErrorMax, std::fabs(static_cast<double>(rest.StdDev())));
    meanMeasuredDepth.push_back(measured.Mean());
    meanEstimatedDepth.push_back(estimated.Mean());
    meanResidual.push_back(residual.Mean());
    meanRestError.push_back(rest.Mean());
    meanIntensityError.push_back(intensity.Mean());
    stdResidual.push_back(residual.StdDev());
    stdRestError.push_back(rest.StdDev());
    stdIntensityError.push_back(intensity.StdDev());
    // Mean row: image, the means of measured depth, estimated depth and the three errors, their
    // three deviations, and the pixel count.
    meanFile << i << ' ' << measured.Mean() << ' ' << estimated.Mean() << ' ' << residual.Mean()
             << ' ' << rest.Mean() << ' ' << intensity.Mean() << ' ' << residual.StdDev() << ' '
             << rest.StdDev() << ' ' << intensity.StdDev() << ' '
             << static_cast<double>(measured.Count()) << '\n';
  }
  // The tables are the export's result: a table that could not be written is said so.
  meanFile.close();
  pixelFile.close();
  // Checking fail() after close() also catches a file that could not be opened.
  if (meanFile.fail()) ReportToUser("Could not save:residualsMean.mat");
  if (pixelFile.fail()) ReportToUser("Could not save:residuals.mat");
  return 0;
}

std::vector<double> DepthCalibration::GetDepthErrorPlotRanges_(
    int mode, const std::vector<double>& curve) const {
  // The default error axis is symmetric, ±|plotErrorMax + 200|, and it is kept when FitErrorRange
  // finds nothing finite.
  const double r = std::fabs(plotErrorMax + kPlotMargin);
  std::vector<double> range = {plotDepthMin - kPlotMargin, plotDepthMax + kPlotMargin, -r, r};
  const std::vector<double>* means[] = {&meanResidual, &meanRestError, &meanIntensityError};
  const std::vector<double>* deviations[] = {&stdResidual, &stdRestError, &stdIntensityError};
  // Modes 0 to 5 choose the residual, rest or intensity errors by mode % 3; any other mode fits
  // the axis to the curve alone.
  const bool withData = mode >= 0 && mode <= 5;
  FitErrorRange(withData ? *means[mode % 3] : std::vector<double>(),
                withData ? *deviations[mode % 3] : std::vector<double>(), curve, range);
  return range;
}

std::vector<double> DepthCalibration::GetDepthFunctionPlotRanges_() const {
  // Both axes get the same range, so a perfect model lies on the diagonal.
  return {0.0, plotDepthMax + kPlotMargin, 0.0, plotDepthMax + kPlotMargin};
}

void DepthCalibration::DrawDepthErrorPlot(ImageBase& out, bool withModel, int mode) {
  out.Release();
  // The lock is held while the tables are read, because WriteResiduals rewrites them under the
  // same mutex.
  std::lock_guard<std::mutex> statistics(statisticsMutex);
  std::vector<double> modelX, modelY;
  bool model = false;
  if (withModel) {
    // The model comes from the first depth image's camera and is drawn as an error curve over the
    // depth range seen so far.
    if (auto camera = DepthCamera(*this, FirstDepthImage(*this))) {
      ModelCurve(*camera, static_cast<int>(plotDepthMin), static_cast<int>(plotDepthMax), true,
                 modelX, modelY);
      model = true;
    }
  }
  const std::vector<double>* pixels[] = {&pixelResidual, &pixelRestError, &pixelIntensityError};
  const std::vector<double>* means[] = {&meanResidual, &meanRestError, &meanIntensityError};
  const std::vector<double>* deviations[] = {&stdResidual, &stdRestError, &stdIntensityError};
  const bool withData = mode >= 0 && mode <= 5;
  GraphPlotter plotter;
  // The ranges are fitted to the model's error curve as well as to the chosen data.
  SetUpPlotter(plotter, GetDepthErrorPlotRanges_(mode, modelY), "Error/Std deviation [mm]");
  std::vector<std::string> names;
  for (unsigned i = 0; i < imageFiles.size(); ++i)
    if (imageIsDepth[i]) names.push_back(FileHandling::GetBaseName(imageFiles[i]));

  static const unsigned char green[] = {0, 255, 0}, olive[] = {100, 155, 0}, blue[] = {0, 0, 255},
                             red[] = {255, 0, 0}, orange[] = {255, 155, 0};
  if (withData) {
    const int kind = mode % 3;
    // Pixel errors are drawn as a cloud, green for raw residuals and olive otherwise; the
    // per-image means follow with their deviations, as red points with blue bars.
    plotter.Plot(pixelEstimatedDepth, *pixels[kind], kind == 0 ? green : olive, 1);
    // Modes 3 to 5 label the means with the base names of the depth images.
    plotter.PlotWithErrorBars(meanEstimatedDepth, *means[kind], *deviations[kind], red, blue, 3,
                              mode >= 3 ? &names : nullptr);
  }
  if (model) plotter.Plot(modelX, modelY, orange, 6);
  out = plotter.GetImage();
}

void DepthCalibration::DrawDepthFunctionPlot(ImageBase& out) {
  out.Release();
  std::lock_guard<std::mutex> statistics(statisticsMutex);
  std::vector<double> x, y;
  // Here the model curve is widened by the margin and shows the model's depth rather than its
  // error.
  if (auto camera = DepthCamera(*this, FirstDepthImage(*this)))
    ModelCurve(*camera, static_cast<int>(plotDepthMin - kPlotMargin),
               static_cast<int>(plotDepthMax + kPlotMargin), false, x, y);
  GraphPlotter plotter;
  SetUpPlotter(plotter, GetDepthFunctionPlotRanges_(), "Measured Depth [mm]");
  static const unsigned char green[] = {0, 255, 0}, red[] = {255, 0, 0}, blue[] = {0, 0, 255};
  // Measured depth against estimated depth: pixels in green, the model in red, and the per-image
  // means in blue.
  plotter.Plot(pixelEstimatedDepth, pixelMeasuredDepth, green, 1);
  plotter.Plot(x, y, red, 6);
  plotter.Plot(meanEstimatedDepth, meanMeasuredDepth, blue, 3);
  out = plotter.GetImage();
}

}  // namespace KOV

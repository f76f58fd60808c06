// The natural cubic spline of a fisheye lens curve sampled once per pixel of radius, as the
// spherical camera builds it from an angle calibration polynomial: preparing the coefficients
// (one tridiagonal solve for the knot derivatives) for a growing number of knots, and sampling
// a prepared 4096-knot spline, directly and into a look-up table.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "MathAlgo/Interpolator.h"

namespace {

using TARV::Interpolator;

// Ray angle of the pixel at radius ρ for a polynomial lens, on knots that are not quite uniform.
Interpolator LensCurve(int knots) {
  std::vector<double> x(knots), y(knots);
  for (int i = 0; i < knots; ++i) {
    x[i] = i + 0.25 * std::sin(0.7 * i);
    y[i] = std::atan2(x[i], 1200.0 - 2.5e-4 * x[i] * x[i]);
  }
  Interpolator spline;
  spline.SetKnotPoints(x);
  spline.ControlPoints = y;
  spline.InvalidateSpline();
  return spline;
}

void BM_CubicPrepare(benchmark::State& state) {
  const int knots = static_cast<int>(state.range(0));
  Interpolator spline = LensCurve(knots);
  double value = 0.0;
  for (auto _ : state) {
    spline.InvalidateSpline();
    spline.Spline(value, 1.0, 3);
    benchmark::DoNotOptimize(value);
  }
  state.SetComplexityN(knots);
}
BENCHMARK(BM_CubicPrepare)
    ->RangeMultiplier(4)
    ->Range(64, 4096)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// 15 rows, as an angle table takes them, then 100 000 evaluations spread over the knot range.
void BM_CubicPrepareAndSample(benchmark::State& state) {
  constexpr int kKnots = 4096, kSamples = 100000;
  Interpolator spline = LensCurve(kKnots);
  double sum = 0.0, value = 0.0;
  for (auto _ : state) {
    spline.InvalidateSpline();
    for (int row = 0; row < 15; ++row) {
      spline.Spline(value, row * (kKnots - 1) / 14.0, 3);
      sum += value;
    }
    for (int i = 0; i < kSamples; ++i) {
      spline.Spline(value, i * (kKnots - 1.0) / kSamples, 3);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_CubicPrepareAndSample)->Unit(benchmark::kMillisecond);

// Sampling only: a look-up table of 100 samples per knot from the prepared spline.
void BM_CubicLookupTable(benchmark::State& state) {
  constexpr int kKnots = 4096, kSamples = 100 * kKnots;
  Interpolator spline = LensCurve(kKnots);
  double value = 0.0;
  spline.Spline(value, 1.0, 3);
  for (auto _ : state) {
    spline.InitSplineLookupTable(0.0, kKnots - 1.0, kSamples, 3);
    spline.SplineLookup(value, 0.5 * kKnots);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_CubicLookupTable)->Unit(benchmark::kMillisecond);

}  // namespace

#pragma once
// One-dimensional interpolation of control values y_i at ascending knots x_i by piecewise
// polynomials of a chosen order:
//
//   1  linear:      each piece a0 + a1 t (global t).
//   2  quadratic:   each piece a0 + a1 t + a2 t^2 (global t) through both of its points,
//                   continuing the slope of the piece before it (the first starts flat).
//   3  natural cubic spline: the first derivatives k_i at the knots solve the tridiagonal system
//                   of C2 continuity with zero second derivative at both ends; each piece is
//                   a0 + a1 u + a2 u^2 + a3 u^3 in the local coordinate u = t - x_i. The system
//                   is solved by elimination in O(n), so splines through one sample per pixel
//                   stay cheap. A singular system (repeated knots) takes the pseudo-inverse of
//                   its dense matrix instead, O(n^3), and so only up to 1024 knots; larger ones
//                   get no coefficients.
//   4  Akima:       each piece is the cubic a0 u^3 + a1 u^2 + a2 u + a3 with Akima's end
//                   derivatives, the slope average weighted by the change of the neighbouring
//                   slopes, so that it does not overshoot near steps. Missing neighbours at the
//                   ends repeat the first or last point.
//   5  cubic Hermite: the derivative at an inner knot is the mean of its two secant slopes,
//                   0 at both ends.
//
// A t below the first knot is evaluated at the first knot; beyond the last knot the result is
// the last control value (result code 1). Orders 1 to 4 drop to (number of values - 1) when too
// few values are held, so an Akima spline always has five points or more.
//
// The coefficients are prepared on the first evaluation of an order and kept until another
// order is asked for, or until InvalidateSpline or Clear. Assigning ControlPoints or setting the
// knots does not invalidate: callers set both, call InvalidateSpline and evaluate.
//
// A sampled look-up table gives the nearest sample of the spline in constant time, for
// per-pixel use. SplineLookup only reads, so several threads may share a filled table; Spline
// itself updates the object (preparation, last interval), one thread at a time per object.

#include <cstddef>
#include <vector>

#include "Base/Math/Vector.h"

namespace TARV {

class Interpolator {
 public:
  /// An empty interpolator, as after Clear.
  Interpolator();

  /// Empties every list, forgets the prepared order and the look-up table range (-10000).
  void Clear();

  /// Knot abscissae, ascending; an empty list changes nothing.
  void SetKnotPoints(const std::vector<double>& x);

  /// The next evaluation prepares the coefficients again.
  void InvalidateSpline();

  /// result := the spline of the order at t. Returns 0 inside the knot range (t below the first
  /// knot evaluates there), 1 beyond the last knot (result = last control value), -1 with
  /// result 0 for unusable data: fewer than 2 control values, a single knot, an order outside
  /// 1 ... 5 or coefficients that could not be prepared. Knots missing for some control values
  /// are replaced by the uniform knots i / (n - 1) on [0, 1].
  int Spline(double& result, double t, int order);

  /// Checks the data and finds the interval of t (t equal to a knot belongs to the interval on
  /// its left); moves t up to the first knot. False for unusable data (reported).
  bool validate(double& t);

  /// Prepares the coefficients of an order (1 ... 5); any other order prepares nothing.
  void InitSpline(int order);

  /// Samples the spline of the order at count equidistant abscissae from min to max into the
  /// look-up table. Returns 0.
  int InitSplineLookupTable(double min, double max, int count, int order);

  /// out := the table sample nearest to x (halves round up). Returns 0, or -1 with out
  /// unchanged when x lies outside [min, max] of the table.
  int SplineLookup(double& out, double x) const;

  /// False only for two equal, non-empty look-up tables over the same range.
  bool operator!=(const Interpolator& other) const;

  /// Control values, one per knot; callers assign them directly.
  std::vector<double> ControlPoints;

 protected:
  void InitSpline1();
  void InitSpline2();
  void InitSpline3();
  void InitSpline4();
  void InitSpline5();
  /// Coefficients of one Akima piece from a window of six points (X relative to the interval
  /// start X[2]); positions s ... e hold real knots. Empty when the solve fails.
  Vector<double> ComputeAkimaSegment_(const double X[6], const double Y[6], int s, int e) const;

  /// True when there are control values without knots (and not the single-knot error case).
  bool KnotsMissing_() const;
  /// Knots i / (n - 1) on [0, 1] for the n control values.
  void UseUniformKnots_();
  /// True when every control value has a knot, so that the coefficients can be prepared.
  bool HasKnotsForControlPoints_() const;

  std::vector<double> KnotPoints_;
  std::vector<double> KnotDistances_;
  std::vector<double> Derivatives_;
  std::vector<Vector<double>> Coefficients_;
  int ActIndex_ = 0;
  int PreparedOrder_ = 0;
  std::vector<double> LookupTable_;
  double LookupMin_ = -10000.0;
  double LookupMax_ = -10000.0;
  double LookupStep_ = 0.0;
};

inline int Interpolator::SplineLookup(double& out, double x) const {
  if (x < LookupMin_ || x > LookupMax_) return -1;
  // Non-negative here, so the conversion rounds down; the test also refuses NaN and any index
  // a degenerate table (no samples, zero width) would make.
  const double index = (x - LookupMin_) / LookupStep_ + 0.5;
  if (!(index >= 0.0 && index < static_cast<double>(LookupTable_.size()))) return -1;
  out = LookupTable_[static_cast<size_t>(index)];
  return 0;
}

}  // namespace TARV

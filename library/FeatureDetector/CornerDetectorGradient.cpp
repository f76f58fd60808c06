/*
 * Runs the gradient corner chain. DetectInImage pre-filters the image and builds the tensor sums,
 * converting to the calculation type when it differs from storage; DetectFromGradients starts from
 * given gradients. Both end in Detect_, which sizes the cornerness image, mask and candidate list,
 * clears the cornerness, lets the derived _ComputeCornerness fill it and Candidates_, then selects
 * and refines. Selection shares Mask_ and SelectedCount_ with the known corners passed in, which
 * block their squares first. The reselection entry points depend on Mask_ and Cornerness_ having
 * been sized by an earlier detection.
 */
#include "FeatureDetector/CornerDetectorGradient.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <type_traits>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvert.h"

namespace TARV {

template <class T, class C>
int CornerDetectorGradient<T, C>::_ComputeCornerness(CalcImage&) {
  KOV_ERR("Make instances of derived class, dont call this !!!");
  KOV_ABORT;
}

template <class T, class C>
int CornerDetectorGradient<T, C>::DetectInImage(const Image<T>& image, Corners& corners,
                                                Qualities& qualities, Covariances* covariances) {
  Image<T> smoothed;
  PreFilter_.Filter(image, smoothed);
  // Later detections keep the region they are given.
  PreFilter_.BorderHandling_ = TBH_same;
  int tensor = 0;
  // Identical storage and calculation types skip the conversion copy.
  if constexpr (std::is_same<T, C>::value) {
    tensor = Tensor_.ComputeFromImage(smoothed, Gxx_, Gxy_, Gyy_);
  } else {
    CalcImage converted;
    ImageConvert::ConvertST(smoothed, converted, converted.GetStorageType());
    tensor = Tensor_.ComputeFromImage(converted, Gxx_, Gxy_, Gyy_);
  }
  return Detect_(tensor, corners, qualities, covariances);
}

template <class T, class C>
int CornerDetectorGradient<T, C>::DetectFromGradients(const CalcImage& gx, const CalcImage& gy,
                                                      Corners& corners, Qualities& qualities,
                                                      Covariances* covariances) {
  const int tensor = Tensor_.ComputeFromGradients(gx, gy, Gxx_, Gxy_, Gyy_);
  return Detect_(tensor, corners, qualities, covariances);
}

template <class T, class C>
int CornerDetectorGradient<T, C>::Detect_(int tensorResult, Corners& corners, Qualities& qualities,
                                          Covariances* covariances) {
  const unsigned width = Gxx_.GetWidth(), height = Gxx_.GetHeight();
  // The buffers only grow, so after a larger image they stay larger; the mask and the selection
  // therefore use Cornerness_'s size, not the tensor's.
  if (Cornerness_.GetWidth() < width || Cornerness_.GetHeight() < height) {
    Cornerness_.Release();
    Cornerness_.Init(width, height, 1);
    Mask_.assign(static_cast<std::size_t>(width) * height, 0);
    Candidates_.reserve(static_cast<std::size_t>(width) * height);
  }
  // Values outside this detection's region would otherwise be left from an earlier one and
  // enter the sub-pixel fit at the region's edge.
  Cornerness_.UnsetROI();
  Cornerness_.FillROIWithValue(C(0));
  const int cornerness = _ComputeCornerness(Cornerness_);
  // Selection runs even when an earlier step failed; the failure only shows in the returned -1.
  const int selection = SelectAndRefine_(corners, qualities);
  // The covariances use a fixed sigma of 5, a factor of 25 on the inverted tensor.
  if (covariances) GetCov_(corners, *covariances, 5.0);
  return tensorResult != 0 || cornerness != 0 || selection != 0 ? -1 : 0;
}

template <class T, class C>
int CornerDetectorGradient<T, C>::SelectFromCandidates(
    const CalcImage& cornerness, const std::vector<std::pair<int, int>>& positions,
    Corners& corners, Qualities& qualities) {
  Candidates_.clear();
  Candidates_.reserve(positions.size());
  const C* const* v = cornerness.GetImageDataArray();
  // The exact stored cornerness is compared, strictly above the threshold, unlike the truncated
  // ranking the KLT detector uses.
  for (const auto& p : positions)
    if (v[p.second][p.first] > Threshold_)
      Candidates_.push_back({p.first, p.second, static_cast<double>(v[p.second][p.first])});
  return SelectAndRefine_(corners, qualities);
}

template <class T, class C>
int CornerDetectorGradient<T, C>::SelectAndRefine_(Corners& corners, Qualities& qualities) {
  // The mask is rebuilt on every selection, so a reselection starts again from the known corners
  // alone.
  std::fill(Mask_.begin(), Mask_.end(), 0);
  SelectedCount_ = 0;
  for (const HomgPoint2D& known : corners) {
    // Points at infinity neither block a square nor count towards the maximum.
    if (std::fabs(known[2]) < 1e-12) continue;
    ++SelectedCount_;
    // Rounds to the nearest pixel: a known corner at (12.4, 7.6) blocks the square around (12, 8).
    BlockSquare_(static_cast<int>(std::floor(known[0] + 0.5)),
                 static_cast<int>(std::floor(known[1] + 0.5)));
  }
  // Select_ clears the list, so the known corners are dropped and only new ones are returned.
  const int selection = Select_(corners, qualities);
  if (SubPixel_) RefineSubPixel_(corners, qualities);
  return selection;
}

template <class T, class C>
int CornerDetectorGradient<T, C>::SelectInROI(const CalcImage& cornerness, Corners& corners,
                                              Qualities& qualities) {
  unsigned ulx, uly, lrx, lry;
  cornerness.GetROICorners(ulx, uly, lrx, lry);
  std::vector<std::pair<int, int>> positions;
  // The lower-right corner is exclusive, so every pixel of the ROI is listed once.
  for (unsigned y = uly; y < lry; ++y)
    for (unsigned x = ulx; x < lrx; ++x)
      positions.emplace_back(static_cast<int>(x), static_cast<int>(y));
  return SelectFromCandidates(cornerness, positions, corners, qualities);
}

template <class T, class C>
void CornerDetectorGradient<T, C>::BlockSquare_(int x, int y) {
  // With MinDistance_ 10, g is 9 and the square spans 19 pixels each way, clipped to the image;
  // MinDistance_ 1 blocks only the pixel itself.
  const int g = MinDistance_ - 1;
  const int width = static_cast<int>(Cornerness_.GetWidth());
  const int height = static_cast<int>(Cornerness_.GetHeight());
  for (int r = std::max(0, y - g); r <= std::min(height - 1, y + g); ++r)
    for (int c = std::max(0, x - g); c <= std::min(width - 1, x + g); ++c)
      Mask_[static_cast<std::size_t>(r) * width + c] = 1;
}

template <class T, class C>
int CornerDetectorGradient<T, C>::Select_(Corners& corners, Qualities& qualities) {
  // std::sort is not stable, so among equal values the winner is unspecified; truncated KLT values
  // tie often.
  std::sort(Candidates_.begin(), Candidates_.end(),
            [](const Candidate& a, const Candidate& b) { return a.value > b.value; });
  const int g = MinDistance_ - 1;
  const std::size_t width = Cornerness_.GetWidth(), height = Cornerness_.GetHeight();
  // Reserves one corner per g x g area, e.g. 640 x 480 with g 9 gives 3792; g of 0 or less falls
  // back to 2000.
  const std::size_t expected = g > 0 ? width * height / (static_cast<std::size_t>(g) * g) : 2000;
  corners.clear();
  qualities.clear();
  corners.reserve(expected);
  qualities.reserve(expected);
  for (const Candidate& c : Candidates_) {
    // Skips candidates outside the cornerness image or inside a square already blocked.
    if (c.x < 0 || c.y < 0 || static_cast<std::size_t>(c.x) >= width ||
        static_cast<std::size_t>(c.y) >= height || Mask_[c.y * width + c.x] != 0)
      continue;
    BlockSquare_(c.x, c.y);
    corners.emplace_back(c.x, c.y, 1.0);
    qualities.push_back(static_cast<float>(c.value));
    ++SelectedCount_;
    // The count includes known corners: with a maximum of 5 and 2 known corners, at most 3 new
    // ones are added. A maximum of 0 or less sets no limit.
    if (this->MaxCornerCount_ > 0 && SelectedCount_ >= this->MaxCornerCount_) break;
  }
  return 0;
}

template <class T, class C>
void CornerDetectorGradient<T, C>::RefineSubPixel_(Corners& corners, Qualities& qualities) const {
  const int width = static_cast<int>(Cornerness_.GetWidth());
  const int height = static_cast<int>(Cornerness_.GetHeight());
  const C* const* rows = Cornerness_.GetImageDataArray();
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const int col = static_cast<int>(std::floor(corners[i][0] + 0.5));
    const int row = static_cast<int>(std::floor(corners[i][1] + 0.5));
    // The fit reads the 3x3 neighbourhood; a corner on the image's edge keeps its pixel.
    if (col < 1 || row < 1 || col >= width - 1 || row >= height - 1) continue;
    const auto v = [&](int dx, int dy) { return static_cast<float>(rows[row + dy][col + dx]); };
    const auto column = [&](int dx) { return v(dx, -1) + v(dx, 0) + v(dx, 1); };
    const auto line = [&](int dy) { return v(-1, dy) + v(0, dy) + v(1, dy); };
    // The centre value remains the quality whenever the fit is rejected.
    qualities[i] = v(0, 0);
    // Second differences of the three column sums, averaged over the rows; fyy does the same along
    // the rows.
    const float fxx = (column(-1) - 2.0f * column(0) + column(1)) / 3.0f;
    const float fyy = (line(-1) - 2.0f * line(0) + line(1)) / 3.0f;
    const float fxy = (v(-1, -1) - v(-1, 1) - v(1, -1) + v(1, 1)) / 4.0f;
    const float det = fxx * fyy - fxy * fxy;
    // Only a positive determinant gives a single extremum to move to.
    if (det > 0.0f) {
      const float fx = (column(1) - column(-1)) / 6.0f;
      const float fy = (line(1) - line(-1)) / 6.0f;
      // Solves for the zero of the fitted gradient: fxx = fyy = -2, fxy = 0, fx = 0.5, fy = 0 give
      // det 4 and u = 0.25.
      const float u = (fxy * fy - fyy * fx) / det;
      // An offset beyond one pixel leaves the corner on its pixel.
      if (std::fabs(u) > 1.0f) continue;
      const float w = (fxy * fx - fxx * fy) / det;
      if (std::fabs(w) > 1.0f) continue;
      corners[i][0] = col + u;
      corners[i][1] = row + w;
      // The least-squares constant term of a quadratic over the 3x3 neighbourhood.
      const float f0 = (2.0f * v(0, -1) - v(-1, -1) - v(1, -1) + 2.0f * v(-1, 0) + 5.0f * v(0, 0) +
                        2.0f * v(1, 0) - v(-1, 1) + 2.0f * v(0, 1) - v(1, 1)) /
                       9.0f;
      // The quality becomes the fitted value at the moved position.
      qualities[i] = f0 + fx * u + fy * w + 0.5f * fxx * u * u + fxy * u * w + 0.5f * fyy * w * w;
    } else if (det < 0.0f) {
      corners[i][0] = col;
      corners[i][1] = row;
    }
  }
}

template <class T, class C>
void CornerDetectorGradient<T, C>::GetCov_(const Corners& corners, Covariances& covariances,
                                           double sigma) {
  covariances.resize(corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    // The tensor is read at the rounded pixel of each corner.
    const unsigned x = static_cast<unsigned>(std::floor(corners[i][0] + 0.5));
    const unsigned y = static_cast<unsigned>(std::floor(corners[i][1] + 0.5));
    Matrix2x2<double> m;
    m[0][0] = Gxx_.GetImageDataArray()[y][x];
    m[0][1] = m[1][0] = Gxy_.GetImageDataArray()[y][x];
    m[1][1] = Gyy_.GetImageDataArray()[y][x];
    Matrix2x2<double> inverse;
    const int result = m.GetInverse(inverse);
    if (result == 0) {
      // Scales M^-1 by sigma^2: Gxx 100, Gyy 400 and Gxy 0 with sigma 5 give variances 0.25 and
      // 0.0625.
      inverse.Multiply(sigma * sigma, covariances[i]);
      continue;
    }
    std::ostringstream printed;
    m.Print(printed);
    KOV_ERR("Inversion of covariance matrix " << printed.str() << "failed (result = " << result
                                              << ")!");
    covariances[i] = Matrix2x2<double>();
    // A diagonal of DBL_MAX marks a corner whose position the tensor cannot determine.
    covariances[i][0][0] = covariances[i][1][1] = DBL_MAX;
  }
}

template class CornerDetectorGradient<unsigned char, float>;
template class CornerDetectorGradient<float, float>;

}  // namespace TARV

#pragma once
// CornerDetectorGradient: corners from the structure tensor of the image's gradients.
//
// The chain: smooth the image (a Gauss pre-filter), compute the tensor sums gxx, gxy, gyy over
// a window (StructureTensor), turn them into a cornerness image (_ComputeCornerness, supplied
// by a derived class, e.g. the KLT detector's smaller eigenvalue), then pick the strongest
// candidates, largest first, each blocking a square of side 2d - 1 (d the minimum distance)
// around it, so two corners are at least d pixels apart along x or y. Corners already known
// (the list passed in) block their squares and count towards the maximum; the list returned
// holds only the new corners.
//
// Sub-pixel refinement fits a quadratic to the 3x3 cornerness neighbourhood of each corner
// and moves it to the maximum of the fit when that lies within one pixel; saddles stay on the
// pixel. The covariance of a corner is sigma^2 M^-1 with M the tensor at the corner.
//
// The detection honours the image's ROI: only pixels inside it, shrunk by the borders of the
// pre-filter (first detection only; afterwards it keeps the source's ROI), of the gradient and
// of the tensor window, can become corners.
//
// Accuracy: the box window makes the cornerness flat around an X-shaped (checkerboard) corner
// for as long as the corner stays inside the window, so such corners are found only to about
// a pixel; symmetric blobs are found at their centre.

#include <vector>

#include "Base/Math/Matrix2x2.h"
#include "FeatureDetector/CornerDetectorBase.h"
#include "Filter/Gauss.h"
#include "Filter/StructureTensor.h"

namespace TARV {

template <class StorageType, class CalculationType>
class CornerDetectorGradient : public CornerDetectorBase<StorageType> {
 public:
  using Corners = std::vector<HomgPoint2D>;
  using Qualities = std::vector<float>;
  using Covariances = std::vector<Matrix2x2<double>>;
  using CalcImage = Image<CalculationType>;

  /// A pixel (x, y) whose cornerness exceeds the threshold.
  struct Candidate {
    int x, y;
    double value;
  };

  CornerDetectorGradient() = default;
  ~CornerDetectorGradient() override = default;

  /// The chain from given gradient images. 0, or -1 when a step failed.
  virtual int DetectFromGradients(const CalcImage& gx, const CalcImage& gy, Corners& corners,
                                  Qualities& qualities, Covariances* covariances);
  /// The whole chain on one image. 0, or -1 when a step failed.
  virtual int DetectInImage(const Image<StorageType>& image, Corners& corners, Qualities& qualities,
                            Covariances* covariances);
  /// Selection among the given positions of a cornerness image, after a detection.
  virtual int SelectFromCandidates(const CalcImage& cornerness,
                                   const std::vector<std::pair<int, int>>& positions,
                                   Corners& corners, Qualities& qualities);
  /// Selection among all pixels of the cornerness image's ROI, after a detection.
  virtual int SelectInROI(const CalcImage& cornerness, Corners& corners, Qualities& qualities);
  /// Fills the cornerness image and the candidates from gxx, gxy, gyy. Derived classes only.
  virtual int _ComputeCornerness(CalcImage& cornerness);

  StructureTensor<CalculationType, CalculationType> Tensor_;
  Gauss<StorageType, StorageType> PreFilter_;
  int MinDistance_ = 10;
  double Threshold_ = 1.0;
  bool SubPixel_ = false;

 protected:
  /// Per corner sigma^2 M^-1, M the tensor at the corner's pixel.
  void GetCov_(const Corners& corners, Covariances& covariances, double sigma);

  CalcImage Gxx_, Gxy_, Gyy_;
  CalcImage Cornerness_;
  std::vector<Candidate> Candidates_;
  int SelectedCount_ = 0;

 private:
  int Detect_(int tensorResult, Corners& corners, Qualities& qualities, Covariances* covariances);
  /// Known corners block their squares, then the selection and the sub-pixel fit.
  int SelectAndRefine_(Corners& corners, Qualities& qualities);
  int Select_(Corners& corners, Qualities& qualities);
  void BlockSquare_(int x, int y);
  void RefineSubPixel_(Corners& corners, Qualities& qualities) const;

  std::vector<unsigned char> Mask_;
};

extern template class CornerDetectorGradient<unsigned char, float>;
extern template class CornerDetectorGradient<float, float>;

}  // namespace TARV

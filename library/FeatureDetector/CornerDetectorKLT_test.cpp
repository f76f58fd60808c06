/*
 * Tests the KLT corner detector at three levels: the cornerness it computes from structure-tensor
 * sums, the choice of corners from a cornerness image, and whole detections on a synthetic image.
 * ProbeKLT writes the protected tensor sums and cornerness directly, so cornerness, covariance and
 * selection can be checked against hand-chosen numbers. Its selection helper first runs a
 * detection on zero gradients, which sizes the detector's internal images to match the cornerness
 * image that follows.
 */
#include "FeatureDetector/CornerDetectorKLT.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TARV {
namespace {

using ByteKLT = CornerDetectorKLT<unsigned char, float>;
using FloatKLT = CornerDetectorKLT<float, float>;

// The detector with its protected parts reachable: cornerness and selection from given tensor
// sums, the covariance.
class ProbeKLT : public FloatKLT {
 public:
  /// Cornerness of constant tensor sums, and the first candidate's value (-1: none).
  float Lambda(float xx, float xy, float yy, double* candidate) {
    // Each sum image is a constant 3 x 3 image, so the cornerness at the centre depends only on
    // the three given values.
    for (Image<float>* sums : {&Gxx_, &Gxy_, &Gyy_}) sums->Init(3, 3, 1);
    Gxx_.FillROIWithValue(xx);
    Gxy_.FillROIWithValue(xy);
    Gyy_.FillROIWithValue(yy);
    Image<float> c(3, 3, 1);
    // _ComputeCornerness writes into c and also fills Candidates_, whose first value is read back
    // below.
    EXPECT_EQ(_ComputeCornerness(c), 0);
    *candidate = Candidates_.empty() ? -1.0 : Candidates_[0].value;
    // The centre pixel, the one with a full 3 x 3 neighbourhood.
    return c.GetImageDataArray()[1][1];
  }
  void Covariance(float xx, float xy, float yy, Covariances& cov) {
    double unused = 0;
    // Only the tensor sums are needed here; the cornerness and candidate are discarded.
    Lambda(xx, xy, yy, &unused);
    // The covariance is asked for at pixel (1, 1), the centre of the 3 x 3 sums, with 5.0 as the
    // last argument.
    GetCov_({HomgPoint2D(1, 1, 1)}, cov, 5.0);
  }
  /// Selects from a given cornerness image, after a detection of its size (which allocates the
  /// mask) and with it as the detector's own cornerness (which the sub-pixel fit reads).
  int Select(const Image<float>& cornerness, Corners& corners, Qualities& qualities) {
    // Zero gradients give zero cornerness, so the detection below finds nothing but leaves the
    // detector's images sized like the cornerness image.
    Image<float> zero(cornerness.GetWidth(), cornerness.GetHeight(), 1);
    zero.FillROIWithValue(0.0f);
    Corners none;
    Qualities q;
    EXPECT_EQ(DetectFromGradients(zero, zero, none, q, nullptr), 0);
    EXPECT_TRUE(none.empty());
    // SelectInROI is given the cornerness as an argument, but the sub-pixel fit reads Cornerness_,
    // so both must hold the same image.
    Cornerness_ = cornerness;
    return SelectInROI(cornerness, corners, qualities);
  }
};

TEST(CornerDetectorKLT, SmallerEigenvalueAndIntegerCandidates) {
  struct Case {
    float xx, xy, yy;
    float lambda;
    double candidate;  // -1: none
  };
  // The smaller eigenvalue of [[xx, xy], [xy, yy]]: 5 for diag(5, 5), 1 for diag(9, 1), 0 for the
  // singular [[10, 10], [10, 10]] (eigenvalues 0 and 20), and 7.9 for diag(7.9, 20). Candidate
  // values are integers: 7.9 becomes 7, 3e9 lies beyond the int range and saturates at 2147483647,
  // and cornerness values of 1 and 0 give no candidate.
  const Case cases[] = {
      {5, 0, 5, 5, 5},
      {9, 0, 1, 1, -1},
      {10, 10, 10, 0, -1},
      {7.9f, 0, 20, 7.9f, 7},
      {3e9f, 0, 3e9f, 3e9f, 2147483647.0},
  };
  // One probe serves every case, because each call sets up the sums again.
  ProbeKLT klt;
  for (const Case& c : cases) {
    double candidate = 0;
    EXPECT_FLOAT_EQ(klt.Lambda(c.xx, c.xy, c.yy, &candidate), c.lambda);
    EXPECT_EQ(candidate, c.candidate) << c.xx << " " << c.yy;
  }
}

TEST(CornerDetectorGradient, CovarianceAndSingularTensor) {
  ProbeKLT klt;
  std::vector<Matrix2x2<double>> cov;
  // For diag(2, 8) the result is 25 times the inverse tensor: 25 / 2 = 12.5, 25 / 8 = 3.125, and
  // no off-diagonal term.
  klt.Covariance(2, 0, 8, cov);
  ASSERT_EQ(cov.size(), 1u);
  EXPECT_DOUBLE_EQ(cov[0][0][0], 12.5);
  EXPECT_DOUBLE_EQ(cov[0][1][1], 3.125);
  EXPECT_DOUBLE_EQ(cov[0][0][1], 0.0);
  // The tensor [[1, 1], [1, 1]] has determinant 0, so the inversion fails; the failure is printed
  // to standard output, which is captured here.
  testing::internal::CaptureStdout();
  klt.Covariance(1, 1, 1, cov);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("::GetCov_\n  Inversion of covariance matrix 2 2\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("failed (result = -1)!"), std::string::npos) << out;
  // A failed inversion leaves the largest finite double on the diagonal.
  EXPECT_EQ(cov[0][0][0], 1.7976931348623157e308);
  EXPECT_EQ(cov[0][1][1], 1.7976931348623157e308);
}

// A zero cornerness image of w x h with each {x, y, value} written at its pixel; the coordinates
// are truncated to int.
Image<float> Peaks(unsigned w, unsigned h, const std::vector<std::array<float, 3>>& peaks) {
  Image<float> c(w, h, 1);
  c.FillROIWithValue(0.0f);
  for (const auto& p : peaks)
    c.GetImageDataArray()[static_cast<int>(p[1])][static_cast<int>(p[0])] = p[2];
  return c;
}

TEST(CornerDetectorGradient, MinimumDistanceKnownCornersAndMaximumCount) {
  struct Case {
    int distance, maxCount;
    std::vector<HomgPoint2D> known;
    std::vector<std::array<float, 3>> peaks;
    std::vector<std::array<int, 2>> expected;
  };
  // Peaks 9 px apart lose the weaker one and peaks 10 px apart both survive, so a gap must be
  // below MinDistance_ to suppress. With a maximum of one, the stronger peak at (40, 40) wins even
  // though it is listed second. Each peak dropped near the known corner (50.4, 60.6) lies under 10
  // px from it in both x and y, and each kept one is 10.4 px off in one coordinate. Distances of 1
  // and 0 keep adjacent pixels.
  const Case cases[] = {
      {10, 0, {}, {{20, 20, 50}, {29, 20, 40}}, {{20, 20}}},            // 9 px apart
      {10, 0, {}, {{20, 20, 50}, {30, 20, 40}}, {{20, 20}, {30, 20}}},  // 10 px apart
      {10, 1, {}, {{20, 20, 50}, {40, 40, 60}}, {{40, 40}}},
      {10,
       0,
       {HomgPoint2D(50.4, 60.6, 1)},
       {{41, 52, 90}, {59, 70, 80}, {40, 52, 70}, {50, 71, 60}},
       {{40, 52}, {50, 71}}},
      {1, 0, {}, {{20, 20, 50}, {21, 20, 40}}, {{20, 20}, {21, 20}}},
      {0, 0, {}, {{20, 20, 50}, {21, 20, 40}}, {{20, 20}, {21, 20}}},
  };
  for (const Case& c : cases) {
    ProbeKLT klt;
    klt.MinDistance_ = c.distance;
    klt.MaxCornerCount_ = c.maxCount;
    Image<float> cornerness = Peaks(100, 100, c.peaks);
    // corners goes in holding the known corners and comes back holding only the new ones,
    // strongest first.
    std::vector<HomgPoint2D> corners = c.known;
    std::vector<float> qualities;
    ASSERT_EQ(klt.Select(cornerness, corners, qualities), 0);
    ASSERT_EQ(corners.size(), c.expected.size()) << c.distance;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      EXPECT_EQ(corners[i][0], c.expected[i][0]);
      EXPECT_EQ(corners[i][1], c.expected[i][1]);
    }
  }
  // Five known corners and a maximum of three: still one new corner.
  ProbeKLT klt;
  klt.MaxCornerCount_ = 3;
  Image<float> cornerness = Peaks(100, 100, {{80, 80, 5}, {60, 80, 4}});
  std::vector<HomgPoint2D> corners;
  // Five known corners along y = 10, 12 px apart and far from both peaks.
  for (int i = 0; i < 5; ++i) corners.emplace_back(10 + 12 * i, 10, 1);
  std::vector<float> qualities;
  klt.Select(cornerness, corners, qualities);
  EXPECT_EQ(corners.size(), 1u);
}

TEST(CornerDetectorGradient, SubPixelFitOfAQuadratic) {
  struct Case {
    float u, w;
    bool moves;
  };
  // Sampling 10 - (dx - u)^2 - (dy - w)^2 on the 3 x 3 neighbourhood of (10, 10) places the
  // maximum 10 at (10 + u, 10 + w), so a quadratic fit recovers both the offset and the quality
  // exactly; u = w = 0 checks that a centred peak stays on its pixel.
  const Case cases[] = {{0.3f, -0.2f, true}, {0.0f, 0.0f, true}};
  for (const Case& c : cases) {
    ProbeKLT klt;
    klt.SubPixel_ = true;
    Image<float> cornerness(20, 20, 1);
    cornerness.FillROIWithValue(0.0f);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        cornerness.GetImageDataArray()[10 + dy][10 + dx] =
            10 - (dx - c.u) * (dx - c.u) - (dy - c.w) * (dy - c.w);
    std::vector<HomgPoint2D> corners;
    std::vector<float> qualities;
    klt.Select(cornerness, corners, qualities);
    ASSERT_EQ(corners.size(), 1u);
    EXPECT_NEAR(corners[0][0], 10 + c.u, 1e-5);
    EXPECT_NEAR(corners[0][1], 10 + c.w, 1e-5);
    EXPECT_NEAR(qualities[0], 10.0f, 1e-5);
  }
  // Flat neighbourhoods (det = 0) stay on their pixel with the centre value as quality.
  ProbeKLT klt;
  klt.SubPixel_ = true;
  Image<float> flat(30, 30, 1);
  // On a constant image every pixel is an equal maximum, so at least one corner is expected, each
  // on a whole pixel.
  flat.FillROIWithValue(7.5f);
  std::vector<HomgPoint2D> corners;
  std::vector<float> qualities;
  klt.Select(flat, corners, qualities);
  ASSERT_FALSE(corners.empty());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    EXPECT_EQ(qualities[i], 7.5f);
    EXPECT_EQ(corners[i][0], std::floor(corners[i][0]));
    EXPECT_EQ(corners[i][1], std::floor(corners[i][1]));
  }
}

// An image of two bright quadrants on a dark background: the corner is found, one per call,
// inside the ROI; flat regions yield nothing. Both instances, and a second detection with the
// pre-filter under TBH_same.
template <class T>
void ExpectCornerOfQuadrants() {
  Image<T> image(60, 60, 1);
  for (unsigned y = 0; y < 60; ++y)
    for (unsigned x = 0; x < 60; ++x)
      image.GetImageDataArray()[y][x] = static_cast<T>(((x < 30) == (y < 30)) ? 200 : 20);
  CornerDetectorKLT<T, float> klt;
  klt.MaxCornerCount_ = 1;
  klt.SubPixel_ = true;
  klt.Threshold_ = 5.0;
  for (int pass = 0; pass < 2; ++pass) {
    // Set again on every pass, because the flat ROI below replaces it.
    image.SetROICorners(15, 15, 45, 45);
    std::vector<HomgPoint2D> corners;
    std::vector<float> qualities;
    std::vector<Matrix2x2<double>> cov;
    ASSERT_EQ(klt.DetectInImage(image, corners, qualities, &cov), 0);
    ASSERT_EQ(corners.size(), 1u);
    EXPECT_NEAR(corners[0][0], 29.5, 1.5);
    EXPECT_NEAR(corners[0][1], 29.5, 1.5);
    EXPECT_EQ(cov.size(), 1u);
    // The ROI lies wholly in the dark top-right quadrant, where x >= 30 and y < 30.
    image.SetROICorners(35, 5, 55, 25);  // flat
    // The same corners vector is passed again, and the call replaces its single corner with none.
    ASSERT_EQ(klt.DetectInImage(image, corners, qualities, nullptr), 0);
    EXPECT_TRUE(corners.empty());
  }
}

TEST(CornerDetectorKLT, FindsTheCornerOfTwoQuadrants) {
  ExpectCornerOfQuadrants<unsigned char>();
  ExpectCornerOfQuadrants<float>();
}

TEST(CornerDetectorBase, DetectIsForDerivedClasses) {
  ByteKLT klt;
  Image<unsigned char> image(8, 8, 1);
  std::vector<HomgPoint2D> corners;
  std::vector<float> qualities;
  testing::internal::CaptureStdout();
  // The base class's Detect returns -10 and prints a note instead of detecting.
  EXPECT_EQ(klt.Detect(image, corners, qualities), -10);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("call this function from derived class"),
            std::string::npos);
}

}  // namespace
}  // namespace TARV

// Pose estimation with covariance on synthetic scenes: exact recovery, the failure paths, the
// rules of the covariance step, and the consistency of the covariance with the actual spread of
// the estimates over many noisy scenes.

#include "Geometry/OneView/PoseEst2D3DAnalytic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Base/Common/BaseException.h"
#include "Base/Geometry/RMatrixBase.h"
#include "Base/Math/SVD.h"

namespace KOV {
namespace {

using namespace TARV;

// A camera pose and points seen by it, in normalised camera coordinates.
struct Scene {
  Vector3 centre;
  Quaternion q;
  std::vector<HomgPoint2D> points2D;
  std::vector<HomgPoint2DCov> covs2D;
  std::vector<HomgPoint3D> points3D;
  std::vector<HomgPoint3DCov> covs3D;
};

// n points at depths 800 to 1500 within about 25° of the axis of a camera placed at random
// around the origin, their images disturbed by Gaussian noise of deviation sigma.
Scene MakeScene(std::mt19937& rng, int n, double sigma) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> noise(0.0, sigma);
  Scene s;
  RMatrixBase R;
  // Drawn one by one: the order in which arguments are evaluated differs between compilers.
  double r[6];
  for (double& v : r) v = u(rng);
  R.SetFromEulerAnglesXYZ(3 * r[0], 1.5 * r[1], 3 * r[2]);
  R.GetQuaternion(s.q);
  s.centre = Vector3(500 * r[3], 500 * r[4], 500 * r[5]);
  for (int i = 0; i < n; ++i) {
    const double z = 1150 + 350 * u(rng);
    const double x = 0.45 * z * u(rng), y = 0.45 * z * u(rng);
    const Vector3 local(x, y, z);
    const Vector3 X = R * local + s.centre;
    s.points3D.emplace_back(X[0], X[1], X[2], 1.0);
    s.covs3D.emplace_back(Matrix3x3<double>(MatrixIdentity) * 1e-6);
    const double nx = noise(rng), ny = noise(rng);
    s.points2D.emplace_back(local[0] / z + nx, local[1] / z + ny, 1.0);
    Matrix<double> c(2, 2, MatrixIdentity);
    s.covs2D.emplace_back((sigma > 0 ? sigma * sigma : 1e-6) * c);
  }
  return s;
}

PoseParametrization PoseOf(const Vector3& c, const Quaternion& q) {
  PoseParametrization p;
  p.SetPosition(c);
  p.SetOrientation(q);
  return p;
}

// (centre, quaternion) of the estimate minus the truth, the quaternion sign aligned.
Vector<double> PoseError(const PoseParametrization& estimate, const Scene& s) {
  const Vector<double> p = PoseParameters(estimate);
  double dot = 0.0;
  for (int i = 0; i < 4; ++i) dot += p[3 + i] * s.q[i];
  Vector<double> d(7);
  for (int i = 0; i < 3; ++i) d[i] = p[i] - s.centre[i];
  for (int i = 0; i < 4; ++i) d[3 + i] = (dot < 0 ? -p[3 + i] : p[3 + i]) - s.q[i];
  return d;
}

// dᵀ Σ⁺ d over the six largest singular values of Σ. Centre (mm²) and quaternion variances
// differ by eight orders of magnitude, so no threshold would separate the null direction along
// the quaternion from the genuine ones.
double NormalisedSquare(const Vector<double>& d, const Matrix<double>& cov) {
  const SVD svd(cov);
  double e = 0.0;
  for (int k = 0; k < 6; ++k) {
    double projection = 0.0;
    for (int i = 0; i < 7; ++i) projection += svd.GetU()[i][k] * d[i];
    e += projection * projection / svd.GetS()[k];
  }
  return e;
}

class WeightsProbe : public PoseEst2D3DAnalytic {
 public:
  using PoseEst2D3DAnalytic::ComputeWeights_;
};

bool IsZero(const Matrix<double>& m) {
  for (int i = 0; i < m.num_rows(); ++i)
    for (int j = 0; j < m.num_cols(); ++j)
      if (m[i][j] != 0.0) return false;
  return true;
}

TEST(PoseEst2D3DAnalytic, RecoversExactPoseFromGuessOrFromScratch) {
  // From the guess, from scratch (the refinement builds its own guess), and from the guess with
  // the correspondences weighted.
  std::mt19937 rng(11);
  for (int mode : {0, 1, 2}) {
    for (int trial = 0; trial < 10; ++trial) {
      const Scene s = MakeScene(rng, 20, 0.0);
      PoseEst2D3DAnalytic estimator;
      estimator.SetMaxIterations(1000);
      estimator.SetAccuracy(1e-12);
      estimator.SetStartFromIdentity(mode == 1);
      estimator.SetUseWeights(mode == 2);
      // A guess some degrees and centimetres off (ignored when starting from scratch).
      RMatrixBase R, turn;
      R.SetFromQuaternion(s.q);
      turn.SetFromEulerAnglesXYZ(0.05, -0.04, 0.03);
      Quaternion guessQ;
      RMatrixBase(R * turn).GetQuaternion(guessQ);
      PoseParametrization pose = PoseOf(s.centre + Vector3(30, -20, 40), guessQ);
      ASSERT_EQ(estimator.Estimate(s.points2D, s.covs2D, s.points3D, s.covs3D, pose), 0);
      const Vector<double> d = PoseError(pose, s);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[i], 0.0, 1e-6) << mode << " " << trial;
      for (int i = 3; i < 7; ++i) EXPECT_NEAR(d[i], 0.0, 1e-9) << mode << " " << trial;
    }
  }
}

// Each point's uncertainty ellipsoid, seen from the pose, weighs it by 1 / (sum of the conic's
// semi-axes), at most 1000; points whose conic is no ellipse get half the smallest weight.
TEST(PoseEst2D3DAnalytic, WeightsFromProjectedUncertainty) {
  const Matrix3x3<double> I(MatrixIdentity);
  struct Case {
    const char* what;
    Vector3 centre;
    std::vector<Quadric3D> quadrics;
    std::vector<double> weights;
  } cases[] = {
      // Seen from the origin every conic is imaginary: all get 500 before the division.
      {"no ellipse",
       Vector3(0, 0, 0),
       {Quadric3D(HomgPoint3D(0, 0, 1000, 1), I, 1.0), Quadric3D(HomgPoint3D(5, 0, 900, 1), I, 1.0),
        Quadric3D(HomgPoint3D(0, 7, 800, 1), I, 1.0)},
       {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      // Semi-axes 0.001 give 500, 0.0001 would give 5000 but are capped at 1000; the point
      // off the axis is no ellipse and gets 250.
      {"capped",
       Vector3(0, 0, -1000),
       {Quadric3D(HomgPoint3D(0, 0, 0, 1), I, 1.0),
        Quadric3D(HomgPoint3D(0, 0, 0, 1), I * 100.0, 1.0),
        Quadric3D(HomgPoint3D(100, 0, 0, 1), I, 1.0)},
       {500.0 / 1750, 1000.0 / 1750, 250.0 / 1750}},
  };
  for (const Case& c : cases) {
    Pose pose;
    pose.SetQC(Quaternion(0, 0, 0, 1), c.centre);
    WeightsProbe estimator;
    estimator.ComputeWeights_(pose, c.quadrics);
    ASSERT_EQ(estimator.GetWeights().size(), c.weights.size()) << c.what;
    for (size_t i = 0; i < c.weights.size(); ++i)
      EXPECT_NEAR(estimator.GetWeights()[i], c.weights[i], 1e-6) << c.what << " " << i;
  }
}

TEST(PoseEst2D3DAnalytic, TooFewCorrespondencesKeepTheGuess) {
  std::mt19937 rng(3);
  const Scene s = MakeScene(rng, 3, 0.0);
  PoseEst2D3DAnalytic estimator;
  PoseParametrization pose = PoseOf(Vector3(1, 2, 3), Quaternion(0, 0, 0, 1));
  Matrix<double> nonzero(7, 7, MatrixIdentity);
  pose.SetCovariance(nonzero);
  testing::internal::CaptureStdout();
  EXPECT_EQ(estimator.Estimate(s.points2D, s.covs2D, s.points3D, s.covs3D, pose), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Too few 2D/3D correspondences (3/4) for pose estimation!"), std::string::npos)
      << out;
  EXPECT_EQ(pose.GetPosition()[1], 2.0);
  EXPECT_EQ(pose.GetOrientation()[3], 1.0);
  EXPECT_EQ(pose.GetCovariance().num_rows(), 7);
  EXPECT_TRUE(IsZero(pose.GetCovariance()));
}

TEST(PoseEst2D3DAnalytic, UnequalListsThrowAndChangeNothing) {
  std::mt19937 rng(5);
  Scene s = MakeScene(rng, 8, 0.0);
  PoseEst2D3DAnalytic estimator;
  PoseParametrization pose = PoseOf(Vector3(1, 2, 3), Quaternion(0, 0, 0, 1));
  s.covs2D.pop_back();
  try {
    estimator.Estimate(s.points2D, s.covs2D, s.points3D, s.covs3D, pose);
    FAIL() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_NE(
        std::string(e.what()).find("invalid arguments, covariances and points have unequal size"),
        std::string::npos);
  }
  EXPECT_EQ(pose.GetPosition()[0], 1.0);

  const std::vector<Vector2> p2(8, Vector2(0.1, 0.2));
  const std::vector<Vector3> p3(8, Vector3(1, 2, 3));
  const std::vector<Matrix2x2<double>> c2(7, Matrix2x2<double>(MatrixIdentity));
  const std::vector<Matrix3x3<double>> c3(7, Matrix3x3<double>(MatrixIdentity));
  try {
    estimator.EstimateEuclidean(p2, c2, p3, c3, pose);
    FAIL() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_NE(
        std::string(e.what()).find("number of points and covariance matrices do not match 8 7 8 7"),
        std::string::npos)
        << e.what();
  }
  EXPECT_EQ(pose.GetPosition()[0], 1.0);
}

TEST(PoseEst2D3DAnalytic, CovarianceNeedsMoreThanSevenCorrespondences) {
  std::mt19937 rng(9);
  // With the switch off the refinement's own covariance stays.
  struct Case {
    int n;
    bool computeCovariance;
    bool zero;
  } cases[] = {{7, true, true}, {8, true, false}, {20, false, false}};
  for (const Case& c : cases) {
    const Scene s = MakeScene(rng, c.n, 1e-3);
    PoseEst2D3DAnalytic estimator;
    estimator.SetComputeCovariance(c.computeCovariance);
    PoseParametrization pose = PoseOf(s.centre, s.q);
    EXPECT_EQ(estimator.Estimate(s.points2D, s.covs2D, s.points3D, s.covs3D, pose), 0);
    EXPECT_EQ(IsZero(pose.GetCovariance()), c.zero) << c.n;
  }
}

TEST(PoseEst2D3DAnalytic, EuclideanInputWithoutCovariances) {
  std::mt19937 rng(13);
  const Scene s = MakeScene(rng, 12, 0.0);
  std::vector<Vector2> p2;
  std::vector<Vector3> p3;
  for (size_t i = 0; i < s.points2D.size(); ++i) {
    p2.emplace_back(s.points2D[i][0], s.points2D[i][1]);
    p3.emplace_back(s.points3D[i][0], s.points3D[i][1], s.points3D[i][2]);
  }
  PoseEst2D3DAnalytic estimator;
  estimator.SetStartFromIdentity(true);
  PoseParametrization pose;
  ASSERT_EQ(estimator.EstimateEuclidean(p2, {}, p3, {}, pose), 0);
  const Vector<double> d = PoseError(pose, s);
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(d[i], 0.0, 1e-6) << i;
  EXPECT_EQ(pose.GetCovariance().num_rows(), 7);
}

TEST(PoseEst2D3DAnalytic, CloneKeepsLimitAndAccuracyOnly) {
  PoseEst2D3DAnalytic estimator;
  estimator.SetMaxIterations(1000);
  estimator.SetAccuracy(1e-12);
  estimator.SetStartFromIdentity(true);
  std::unique_ptr<PoseEst2D3DBase> copy(estimator.Clone());
  auto* analytic = dynamic_cast<PoseEst2D3DAnalytic*>(copy.get());
  ASSERT_NE(analytic, nullptr);
  EXPECT_EQ(analytic->GetMaxIterations(), 1000u);
  EXPECT_EQ(analytic->GetAccuracy(), 1e-12);
  EXPECT_FALSE(analytic->GetStartFromIdentity());
  EXPECT_EQ(copy->GetMinNumCorrespondences(), 4u);
}

TEST(PoseEst2D3DAnalytic, BackwardPropagationDropsExactCorrespondences) {
  // Noise-free points agree exactly with their projections: the test statistic is zero, each
  // such correspondence is reported and loses its weight.
  std::mt19937 rng(17);
  const Scene s = MakeScene(rng, 10, 0.0);
  PoseEst2D3DAnalytic estimator;
  estimator.SetBackwardPropagation(true);
  PoseParametrization pose = PoseOf(s.centre, s.q);
  testing::internal::CaptureStdout();
  EXPECT_EQ(estimator.Estimate(s.points2D, s.covs2D, s.points3D, s.covs3D, pose), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("error inverting Cxx "), std::string::npos);

  // With noise every correspondence counts and the covariance is a proper one.
  const Scene noisy = MakeScene(rng, 30, 1e-3);
  pose = PoseOf(noisy.centre, noisy.q);
  EXPECT_EQ(estimator.Estimate(noisy.points2D, noisy.covs2D, noisy.points3D, noisy.covs3D, pose),
            0);
  const Matrix<double>& cov = pose.GetCovariance();
  for (int i = 0; i < 3; ++i) EXPECT_GT(cov[i][i], 0.0);
}

// On 200 noisy scenes the normalised squared errors δᵀ Σ⁺ δ of the estimates, with Σ the
// returned covariance (rank 6: the quaternion keeps unit length), average 6.
TEST(PoseEst2D3DAnalytic, CovarianceMatchesTheSpreadOfTheEstimates) {
  std::mt19937 rng(2024);
  const int scenes = 200;
  double sum = 0.0;
  for (int trial = 0; trial < scenes; ++trial) {
    const Scene s = MakeScene(rng, 30, 1e-3);
    PoseEst2D3DAnalytic estimator;
    estimator.SetMaxIterations(1000);
    estimator.SetAccuracy(1e-12);
    PoseParametrization pose = PoseOf(s.centre, s.q);
    ASSERT_EQ(estimator.Estimate(s.points2D, s.covs2D, s.points3D, s.covs3D, pose), 0);
    sum += NormalisedSquare(PoseError(pose, s), pose.GetCovariance());
  }
  const double meanSquare = sum / (6.0 * scenes);
  std::cout << "normalised mean square error over " << scenes << " scenes: " << meanSquare << "\n";
  EXPECT_GT(meanSquare, 0.8);
  EXPECT_LT(meanSquare, 1.2);
}

// Without the covariance step the pose keeps the refinement's covariance, carried from its
// three angles to the quaternion: rank 6, the direction it lacks being the estimated quaternion
// itself (a conversion about any other rotation would lack another direction).
TEST(PoseEst2D3DAnalytic, RefinementCovarianceIsTakenAtTheEstimate) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 5; ++trial) {
    const Scene s = MakeScene(rng, 30, 1e-3);
    PoseEst2D3DAnalytic estimator;
    estimator.SetComputeCovariance(false);
    PoseParametrization pose = PoseOf(s.centre, s.q);
    ASSERT_EQ(estimator.Estimate(s.points2D, s.covs2D, s.points3D, s.covs3D, pose), 0);
    const SVD svd(pose.GetCovariance());
    EXPECT_LT(svd.GetS()[6], 1e-1 * svd.GetS()[5]) << trial;
    const Vector<double> p = PoseParameters(pose);
    double alignment = 0.0;
    for (int i = 0; i < 4; ++i) alignment += svd.GetU()[3 + i][6] * p[3 + i];
    EXPECT_NEAR(std::fabs(alignment), 1.0, 1e-6) << trial;
  }
}

}  // namespace
}  // namespace KOV

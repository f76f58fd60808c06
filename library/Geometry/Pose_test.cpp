/*
 * Tests Pose's covariance bookkeeping. It covers the default state, how the pose setters clear a
 * stored covariance while keeping or resetting the scale, and how SetCovariance keeps, repairs or
 * refuses a matrix and what it prints. It also checks that transform operations, copying and
 * assignment carry the covariance along, and that a pose survives a round trip through
 * PoseParametrization. The helpers build filled matrices, test for an exact 7x7 scaled identity
 * and count reports in captured output.
 */
#include "Geometry/Pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Base/Geometry/GeometryTestHelpers.h"

namespace TARV {
namespace {

using testing_helpers::NearVec;

Matrix<double> Filled(int n, double v) {
  Matrix<double> m(n, n);
  m.Fill(v);
  return m;
}

// Entries are compared exactly, not within a tolerance, and any shape other than 7x7 is rejected,
// so a 6x6 zero matrix fails even for d = 0.
bool IsScaledIdentity(const Matrix<double>& m, double d) {
  if (m.num_rows() != 7 || m.num_cols() != 7) return false;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j)
      if (m[i][j] != (i == j ? d : 0.0)) return false;
  return true;
}

int Count(const std::string& text, const std::string& word) {
  int n = 0;
  // Each search restarts one character after the previous hit, so overlapping matches count: "aa"
  // occurs twice in "aaa".
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
  return n;
}

TEST(PoseTest, DefaultIsTheIdentityWithZeroCovariance) {
  const Pose pose;
  // The quaternion lists w last, so (0, 0, 0, 1) is the identity rotation; the tolerance of 0
  // demands exact values.
  EXPECT_TRUE(NearVec(pose.GetQ(), {0, 0, 0, 1}, 0.0));
  EXPECT_TRUE(NearVec(pose.GetC(), {0, 0, 0}, 0.0));
  EXPECT_TRUE(IsScaledIdentity(pose.GetCovariance(), 0.0));
}

TEST(PoseTest, SettersZeroTheCovariance) {
  struct Case {
    const char* name;
    void (*set)(Pose&);
    double scale;
  } cases[] = {
      {"SetQ", [](Pose& p) { p.SetQ(Quaternion(0, 0, 1, 0)); }, 3},
      {"SetC", [](Pose& p) { p.SetC(Vector3(1, 2, 3)); }, 3},
      {"SetQC", [](Pose& p) { p.SetQC(Quaternion(0, 0, 1, 0), Vector3(1, 2, 3)); }, 1},
  };
  // Every case starts from scale 3 and a covariance of 0.5 everywhere. SetQ and SetC keep the
  // scale, while SetQC resets it to 1, as the table's scale column states.
  for (const Case& c : cases) {
    Pose pose;
    pose.Set(Quaternion(0, 0, 0, 1), Vector3(0, 0, 0), 3);
    ASSERT_EQ(pose.SetCovariance(Filled(7, 0.5)), 0);
    c.set(pose);
    EXPECT_TRUE(IsScaledIdentity(pose.GetCovariance(), 0.0)) << c.name;
    EXPECT_EQ(pose.GetScale(), c.scale) << c.name;
  }
  Pose pose;
  pose.SetQC(Quaternion(0, 0, 1, 0), Vector3(1, 2, 3));
  // The matrices follow the setters: a half turn about z, then the centre.
  EXPECT_TRUE(NearVec(pose.LocalToGlobal(HomgPoint3D(1, 0, 0)), {0, 2, 3, 1}, 1e-15));
}

TEST(PoseTest, SetCovariance) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Matrix<double> cov;
    int result, reports;
    double diagonal;  // of the stored scaled identity, or -1 for the input kept
  } cases[] = {
      {"valid", Filled(7, 0.5), 0, 0, -1},
      {"6x6", Filled(6, 0.5), -1, 1, 0},
      {"one NaN", Filled(7, 0.5), 0, 1, 1e-10},
      {"two infinities", Filled(7, 0.5), 0, 2, 1e-10},
      {"largest finite", Filled(7, std::numeric_limits<double>::max()), 0, 0, -1},
  };
  cases[2].cov[3][5] = nan;
  cases[3].cov[0][0] = inf;
  cases[3].cov[6][1] = -inf;
  // Each case first stores 0.25 everywhere, so the outcome is easy to tell apart. A kept input
  // shows its own entries. A refused wrong-sized matrix leaves a zero matrix. Non-finite entries
  // leave the 1e-10 scaled identity, with one report per bad entry.
  for (const Case& c : cases) {
    Pose pose;
    pose.SetCovariance(Filled(7, 0.25));
    testing::internal::CaptureStdout();
    EXPECT_EQ(pose.SetCovariance(c.cov), c.result) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "Error in "), c.reports) << c.name << ": " << out;
    if (c.result < 0) {
      EXPECT_NE(out.find(" : TARV::Pose::SetCovariance\n  Pose Covariance has to be 7x7\n"),
                std::string::npos)
          << out;
    } else if (c.reports > 0) {
      EXPECT_EQ(Count(out, "  tried to set invalid cov: 7 7\n"), c.reports) << out;
    }
    if (c.diagonal >= 0) {
      EXPECT_TRUE(IsScaledIdentity(pose.GetCovariance(), c.diagonal)) << c.name;
    } else {
      // One off-diagonal entry is enough, because the earlier covariance held 0.25 there.
      EXPECT_EQ(pose.GetCovariance()[2][3], c.cov[2][3]) << c.name;
    }
  }
}

TEST(PoseTest, TransformOperationsKeepTheCovariance) {
  Pose pose;
  pose.SetQC(Quaternion(0, 0, 1, 0), Vector3(1, 2, 3));
  pose.SetCovariance(Filled(7, 0.5));
  CoordinateTransform3D other;
  other.Set(Quaternion(0, 1, 0, 0), Vector3(4, 5, 6), 2);
  // The concatenation's result is checked on pose: its scale becomes 4 while its covariance entry
  // stays at 0.5.
  other.Concat(other, pose);
  EXPECT_EQ(pose.GetCovariance()[4][4], 0.5);
  EXPECT_EQ(pose.GetScale(), 4);
  // Inverting turns scale 4 into 0.25, which the assigned copy below confirms.
  pose.Invert();
  EXPECT_EQ(pose.GetCovariance()[4][4], 0.5);

  const Pose copy(pose);
  EXPECT_EQ(copy.GetCovariance()[1][6], 0.5);
  Pose assigned;
  assigned = pose;
  EXPECT_EQ(assigned.GetCovariance()[1][6], 0.5);
  EXPECT_EQ(assigned.GetScale(), 0.25);
}

TEST(PoseTest, PoseParametrizationRoundTrip) {
  Pose pose;
  const double h = std::sqrt(0.5);
  // With h = √½, (h, 0, 0, h) is a quarter turn about x.
  pose.SetQC(Quaternion(h, 0, 0, h), Vector3(1, 2, 3));
  Matrix<double> cov = Filled(7, 0.0);
  for (int i = 0; i < 7; ++i) cov[i][i] = i + 1;
  pose.SetCovariance(cov);

  const PoseParametrization p = pose.GetPoseParametrization();
  EXPECT_TRUE(NearVec(p.GetOrientation(), {h, 0, 0, h}, 0.0));
  EXPECT_TRUE(NearVec(p.GetPosition(), {1, 2, 3}, 0.0));
  EXPECT_EQ(p.GetCovariance()[6][6], 7);  // set last, so it survives

  Pose other;
  // Scale 5 is set first, so the check below shows SetPoseParametrization resetting the scale to
  // 1.
  other.Set(Quaternion(0, 0, 0, 1), Vector3(0, 0, 0), 5);
  EXPECT_EQ(other.SetPoseParametrization(p), 0);
  EXPECT_EQ(other.GetScale(), 1);
  EXPECT_EQ(other.GetCovariance()[6][6], 7);
  // All 16 entries must match exactly, both in the pose itself and in its local-to-global matrix.
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(other.begin()[k], pose.begin()[k], 0.0);
    EXPECT_NEAR(other.GetLocalToGlobalMatrix().begin()[k], pose.GetLocalToGlobalMatrix().begin()[k],
                0.0);
  }
}

}  // namespace
}  // namespace TARV

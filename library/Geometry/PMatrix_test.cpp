/*
 * Checks PMatrix against cameras built with Compose. The twelve numbers of a composed matrix,
 * copied into a fresh PMatrix at several scales, must decompose back to the same K, R and C.
 * Degenerate inputs (a zero third row, a singular left block, a singular K, a text matrix of
 * another size) must be reported on stdout, with return values and outputs as each test states.
 * Copies and assignments must hold their own cached state, and the XML and plain text readers are
 * checked for both the metric and the numbers form.
 */
#include "Geometry/PMatrix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Geometry/RMatrixBase.h"

namespace TARV {
namespace {

using testing::HasSubstr;
using testing::Not;

// Sets only the upper-triangular entries named here; every other entry keeps what a default
// KMatrix holds.
KMatrix MakeK(double fx, double fy, double s, double cx, double cy) {
  KMatrix K;
  K[0][0] = fx;
  K[0][1] = s;
  K[0][2] = cx;
  K[1][1] = fy;
  K[1][2] = cy;
  return K;
}

// A proper rotation built from three Euler angles in XYZ order, used as the camera-to-world R.
Matrix3x3<double> EulerR(double a, double b, double c) {
  RMatrixBase R;
  R.SetFromEulerAnglesXYZ(a, b, c);
  return R;
}

// A PMatrix holding only the twelve numbers of P, i.e. not yet decomposed.
PMatrix FromNumbers(const PMatrix& P, double scale) {
  Matrix<double> m(3, 4);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = scale * P[i][j];
  // Built through the Matrix constructor, the result is neither metric nor decomposed, so its
  // getters run Decompose_ instead of returning the factors Compose stored.
  return PMatrix(m);
}

void ExpectNear(const Matrix3x3<double>& a, const Matrix3x3<double>& b, double tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << i << "," << j;
}

void ExpectNear(const Vector3& a, const Vector3& b, double tol) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

TEST(PMatrixTest, ComposeGivesKRtTimesIMinusC) {
  PMatrix P;
  P.Compose(MakeK(800, 800, 0, 320, 240), Matrix3x3<double>(MatrixIdentity), Vector3(1, 2, 3));
  const double expected[3][4] = {{800, 0, 320, -1760}, {0, 800, 240, -2320}, {0, 0, 1, -3}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(P[i][j], expected[i][j]);
  // The centre maps to the zero vector.
  HomgPoint3D C;
  // The homogeneous overload takes the centre from the null vector of P, scaled to w = 1 for a
  // finite centre.
  EXPECT_EQ(P.GetC(C), 0);
  ExpectNear(Vector3(C[0], C[1], C[2]), Vector3(1, 2, 3), 1e-9);
  EXPECT_DOUBLE_EQ(C[3], 1.0);
}

// Decomposing the twelve numbers of a composed matrix, also scaled (by a negative factor too: −P
// is the same camera), gives back K, R and C.
TEST(PMatrixTest, DecompositionRecoversFactors) {
  struct Case {
    KMatrix K;
    Matrix3x3<double> R;
    Vector3 C;
    double scale;
  };
  // The cases add skew, general rotations, scales from 0.01 to 1e4 and negative scales, none of
  // which may flip R or the focal lengths.
  const Case cases[] = {
      {MakeK(800, 800, 0, 320, 240), Matrix3x3<double>(MatrixIdentity), Vector3(1, 2, 3), 1.0},
      {MakeK(800, 800, 0, 320, 240), Matrix3x3<double>(MatrixIdentity), Vector3(1, 2, 3), 5.0},
      {MakeK(800, 800, 2, 320, 240), Matrix3x3<double>(MatrixIdentity), Vector3(1, 2, 3), 1.0},
      {MakeK(1200, 1100, -3, 700, 500), EulerR(0.3, -1.2, 2.5), Vector3(-4, 0.5, 12), 0.01},
      {MakeK(300, 350, 0.5, 10, -20), EulerR(-2.8, 0.4, -0.9), Vector3(100, -200, 50), 1e4},
      {MakeK(800, 800, 0, 320, 240), EulerR(0.1, 0.2, 0.3), Vector3(1, 2, 3), -1.0},
      {MakeK(1200, 1100, -3, 700, 500), EulerR(0.3, -1.2, 2.5), Vector3(-4, 0.5, 12), -0.01},
  };
  for (const Case& c : cases) {
    PMatrix composed;
    composed.Compose(c.K, c.R, c.C);
    const PMatrix P = FromNumbers(composed, c.scale);
    // K's entries are of the size of fx, so its tolerance is relative to fx; C's tolerance grows
    // with the distance of the centre.
    ExpectNear(P.GetK(), c.K, 1e-9 * c.K[0][0]);
    ExpectNear(P.GetR(), c.R, 1e-12);
    // A determinant of +1 in every case, negative scales included, shows that normalising by the
    // sign of det M keeps R a proper rotation.
    EXPECT_NEAR(P.GetR().GetDeterminant(), 1.0, 1e-12) << c.scale;
    ExpectNear(P.GetC(), c.C, 1e-9 * (1 + c.C.NormL2()));
    Vector3 A;
    ASSERT_EQ(P.GetA(A), 0);
    // The viewing direction A must equal the third column of R.
    ExpectNear(A, Vector3(c.R[0][2], c.R[1][2], c.R[2][2]), 1e-12);
  }
}

TEST(PMatrixTest, ZeroThirdRowIsReportedAndNothingIsDerived) {
  Matrix<double> m(3, 4);
  // Only the first two diagonal elements are set; row 2 stays zero, so there is no |m2| to
  // normalise by.
  m[0][0] = m[1][1] = 1.0;
  PMatrix P(m);

  testing::internal::CaptureStdout();
  KMatrix K = MakeK(1, 1, 0, 0, 0);
  EXPECT_EQ(P.GetK(K), -1);
  // The output forms return −1 and leave their arguments as they were.
  EXPECT_DOUBLE_EQ(K[0][0], 1.0);  // untouched
  Vector3 C(7, 7, 7);
  EXPECT_EQ(P.GetC(C), -1);
  EXPECT_DOUBLE_EQ(C[0], 7.0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("TARV::PMatrix::Decompose_\n  degenerate case detected in "
                             "decomposition. P=3 4\n"));
  // Decompose_ reports the degenerate matrix itself; the output forms add no message of their own.
  EXPECT_THAT(out, Not(HasSubstr("error decomposing")));

  testing::internal::CaptureStdout();
  P.GetK();
  P.GetR();
  out = testing::internal::GetCapturedStdout();
  // The value forms add a message naming the getter and still return a value.
  EXPECT_THAT(out, HasSubstr("TARV::PMatrix::GetK\n  error decomposing\n"));
  EXPECT_THAT(out, HasSubstr("TARV::PMatrix::GetR\n  error decomposing\n"));
}

// A singular left block with a non-zero third row: the centre comes from the null vector (here
// a direction, the camera centre at infinity) and the decomposition ends without dividing by
// the zero length of a dependent row.
TEST(PMatrixTest, SingularLeftBlockTakesCentreFromNullVector) {
  Matrix<double> m(3, 4);
  // Rows 0 and 1 share the left block (1, 0, 0), so M is singular. In P·X = 0, x − w = 0 and x −
  // 2w = 0 give x = w = 0, 2z − 6w = 0 gives z = 0, and y is free: the null vector is (0, ±1, 0,
  // 0).
  const double rows[3][4] = {{1, 0, 0, -1}, {1, 0, 0, -2}, {0, 0, 2, -6}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = rows[i][j];
  PMatrix P(m);
  testing::internal::CaptureStdout();
  Vector3 C;
  const int first = P.GetC(C);
  const std::string out = testing::internal::GetCapturedStdout();
  // The first request fails with the Hinf_ message, not the degenerate one, because the third row
  // is non-zero.
  EXPECT_EQ(first, -1);
  EXPECT_THAT(out, HasSubstr("TARV::PMatrix::Decompose_\n  error unable to compute Hinf_.\n"));
  // Decomposed all the same: a second request answers from the stored values.
  testing::internal::CaptureStdout();
  // The failed decomposition still counts as done, so this request returns 0, prints nothing and
  // reads the centre computed before.
  EXPECT_EQ(P.GetC(C), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NEAR(C[0], 0.0, 1e-12);
  // The null vector is fixed only up to sign, hence the absolute value.
  EXPECT_NEAR(std::fabs(C[1]), 1.0, 1e-12);
  EXPECT_NEAR(C[2], 0.0, 1e-12);
}

TEST(PMatrixTest, ComposeWithSingularKReportsAndGoesOn) {
  PMatrix P;
  testing::internal::CaptureStdout();
  // fx = 0 makes K singular; Compose reports it together with K, R and C but keeps the given
  // factors.
  P.Compose(MakeK(0, 800, 0, 320, 240), Matrix3x3<double>(MatrixIdentity), Vector3(1, 2, 3));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("TARV::PMatrix::Compose\n  error computing Hinf_.\n"));
  EXPECT_THAT(out, HasSubstr("\nK: 3 3\n"));
  EXPECT_THAT(out, HasSubstr("\nR: 3 3\n"));
  EXPECT_THAT(out, HasSubstr("\nC: [ 1 2 3 ] \n"));
  // The given factors stay available.
  EXPECT_DOUBLE_EQ(P.GetK()[1][1], 800.0);
  // A zero tolerance: C is the stored input, not a value computed back from P.
  ExpectNear(P.GetC(), Vector3(1, 2, 3), 0.0);
}

// A copy holds its own decomposition of the null vector.
TEST(PMatrixTest, CopyOwnsItsNullVectorDecomposition) {
  PMatrix composed;
  composed.Compose(MakeK(500, 500, 0, 0, 0), Matrix3x3<double>(MatrixIdentity), Vector3(1, 2, 3));
  PMatrix source = FromNumbers(composed, 1.0);
  HomgPoint3D before;
  // Fills the source's cache, including its decomposition for the null vector, before it is
  // copied.
  source.GetC(before);

  PMatrix copy(source);
  copy[0][3] = 0.0;
  copy[1][3] = 0.0;
  copy[2][3] = 0.0;  // centre at the origin now
  // Writing elements leaves the cached decomposition as it was, so it must be dropped before the
  // new centre is requested.
  copy.InvalidateDecomposition();
  HomgPoint3D moved;
  copy.GetC(moved);
  EXPECT_NEAR(moved[0], 0.0, 1e-12);

  HomgPoint3D after;
  source.GetC(after);
  // The source's centre is unchanged after the copy was edited and decomposed again, so the copy
  // holds its own decomposition.
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(after[i], before[i]);

  PMatrix assigned;
  assigned = source;
  const PMatrix& itself = assigned;
  // Self-assignment must leave the values intact.
  assigned = itself;
  ExpectNear(assigned.GetC(), Vector3(1, 2, 3), 1e-9);
}

class PMatrixXMLTest : public testing::Test {
 protected:
  // Serialises P in memory; the tests match substrings of the XML text.
  std::string Write(PMatrix& P) {
    std::string xml;
    P.XMLWriteToString(xml);
    return xml;
  }
  // Reads a PMatrix element whose body is given.
  int Read(const std::string& attributes, const std::string& body, PMatrix& P) {
    const std::string file = dir_.file("p.xml");
    // Wraps the given attributes and body in a PMatrix element of Version 0.1, then returns the
    // result of XMLRead on that file.
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<PMatrix Version=\"0.1\" " << attributes << ">"
                        << body << "</PMatrix>\n";
    return P.XMLRead(file);
  }
  testsupport::TempDir dir_;
};

TEST_F(PMatrixXMLTest, MetricFormRoundTrip) {
  PMatrix P;
  const KMatrix K = MakeK(812.5, 790.25, 1.5, 321.75, 239.125);
  const Matrix3x3<double> R = EulerR(0.1, 0.2, -0.3);
  P.Compose(K, R, Vector3(1.5, -2.25, 3));
  const std::string xml = Write(P);
  // A metric matrix is written as its factors: Calibration row by row, the centre as attributes
  // and the rotation, with no DataFields.
  EXPECT_THAT(xml, HasSubstr("<PMatrix Version=\"0.1\" Metric=\"true\">"));
  EXPECT_THAT(xml,
              HasSubstr("<Calibration>812.5 1.5 321.75 0 790.25 239.125 0 0 1 </Calibration>"));
  EXPECT_THAT(xml, HasSubstr("<Center x=\"1.5\" y=\"-2.25\" z=\"3\"/>"));
  EXPECT_THAT(xml, HasSubstr("<Rotation>"));
  EXPECT_THAT(xml, Not(HasSubstr("DataFields")));

  const std::string file = dir_.file("metric.xml");
  ASSERT_EQ(P.XMLWrite(file), 0);
  PMatrix back;
  ASSERT_EQ(back.XMLRead(file), 0);
  ExpectNear(back.GetK(), K, 1e-9);
  ExpectNear(back.GetR(), R, 1e-11);
  ExpectNear(back.GetC(), Vector3(1.5, -2.25, 3), 1e-12);
  EXPECT_THAT(Write(back), HasSubstr("Metric=\"true\""));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(back[i][j], P[i][j], 1e-7);
}

TEST_F(PMatrixXMLTest, NumbersFormRoundTrip) {
  PMatrix composed;
  composed.Compose(MakeK(800, 800, 0, 320, 240), Matrix3x3<double>(MatrixIdentity),
                   Vector3(1, 2, 3));
  PMatrix P = FromNumbers(composed, 2.0);
  const std::string xml = Write(P);
  EXPECT_THAT(xml, HasSubstr("Metric=\"false\""));
  // Twice the matrix of the first test, 800·2 = 1600 and −1760·2 = −3520, written row by row as
  // twelve numbers.
  EXPECT_THAT(xml,
              HasSubstr("<DataFields>1600 0 640 -3520 0 1600 480 -4640 0 0 2 -6 </DataFields>"));
  EXPECT_THAT(xml, Not(HasSubstr("Calibration")));

  PMatrix back;
  ASSERT_EQ(Read("Metric=\"false\"",
                 "<DataFields>1600 0 640 -3520 0 1600 480 -4640 0 0 2 -6 "
                 "</DataFields>",
                 back),
            0);
  // The numbers form is decomposed on request and is written again as numbers, since it stays
  // non-metric.
  ExpectNear(back.GetC(), Vector3(1, 2, 3), 1e-12);
  EXPECT_THAT(Write(back), HasSubstr("DataFields"));
}

TEST_F(PMatrixXMLTest, MalformedElementsAreRejected) {
  const std::string k8 = "<Calibration>1 0 0 0 1 0 0 0</Calibration>";
  const std::string k10 = "<Calibration>1 0 0 0 1 0 0 0 1 99</Calibration>";
  const std::string r = "<Rotation>1 0 0 0 1 0 0 0 1</Rotation>";
  const std::string c = "<Center x=\"1\" y=\"2\" z=\"3\"/>";
  struct Case {
    std::string attributes, body;
    int result;
    std::string message;
  };
  // A tenth Calibration number is accepted, while eight numbers, a bad Rotation token, a missing
  // Center or eleven DataFields are parse errors; a missing Calibration, Rotation or DataFields
  // element is a structure error. Without Metric="true" the numbers form is expected, so metric
  // elements alone fail.
  const Case cases[] = {
      {"Metric=\"true\"", k10 + r + c, 0, ""},
      {"Metric=\"true\"", k8 + r + c, -1, "Error parsing XML code ..."},
      {"Metric=\"true\"", r + c, -1, "error in xml structure"},
      {"Metric=\"true\"", k10 + c, -1, "error in xml structure"},
      {"Metric=\"true\"", k10 + "<Rotation>1 0 0 x</Rotation>" + c, -1,
       "Error parsing XML code ..."},
      {"Metric=\"true\"", k10 + r, -1, "Error parsing XML code ..."},
      {"Metric=\"false\"", "<DataFields>1 2 3 4 5 6 7 8 9 10 11</DataFields>", -1,
       "Error parsing XML code ..."},
      {"Metric=\"false\"", "", -1, "error in xml structure"},
      {"", k10 + r + c, -1, "error in xml structure"},  // not "true": the numbers form
  };
  for (const Case& tc : cases) {
    PMatrix P;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Read(tc.attributes, tc.body, P), tc.result) << tc.body;
    const std::string out = testing::internal::GetCapturedStdout();
    if (tc.message.empty()) {
      // An accepted element prints nothing.
      EXPECT_EQ(out, "");
    } else {
      EXPECT_THAT(out, HasSubstr("TARV::PMatrix::XMLIn\n  " + tc.message + "\n")) << tc.body;
    }
  }
}

TEST_F(PMatrixXMLTest, LoadReadsPlainTextMatrix) {
  const std::string file = dir_.file("p.txt");
  std::ofstream(file) << "3 4\n800 0 320 -1760\n0 800 240 -2320\n0 0 1 -3\n";
  PMatrix P;
  // Starts as a metric matrix so that the test can see Load make it non-metric.
  P.Compose(MakeK(1, 1, 0, 0, 0), Matrix3x3<double>(MatrixIdentity), Vector3(0, 0, 0));
  ASSERT_TRUE(P.Load(file));
  ExpectNear(P.GetC(), Vector3(1, 2, 3), 1e-12);
  EXPECT_THAT(Write(P), HasSubstr("Metric=\"false\""));

  // Only a file that cannot be opened returns false.
  EXPECT_FALSE(P.Load(dir_.file("missing.txt")));

  // A file holding −P describes the same camera.
  std::ofstream(dir_.file("negative.txt")) << "3 4\n-800 0 -320 1760\n0 -800 -240 2320\n0 0 -1 3\n";
  // Every element is negated; the sign normalisation still gives positive focal lengths and R = I.
  ASSERT_TRUE(P.Load(dir_.file("negative.txt")));
  ExpectNear(P.GetC(), Vector3(1, 2, 3), 1e-12);
  ExpectNear(P.GetR(), Matrix3x3<double>(MatrixIdentity), 1e-15);
  ExpectNear(P.GetK(), MakeK(800, 800, 0, 320, 240), 1e-12);

  // A text of another size is kept as read; it cannot be decomposed.
  std::ofstream(dir_.file("small.txt")) << "2 2\n1 2\n3 4\n";
  ASSERT_TRUE(P.Load(dir_.file("small.txt")));
  // The size read from the file is kept, and the shape check then makes decomposition fail as a
  // degenerate case.
  EXPECT_EQ(P.num_rows(), 2);
  testing::internal::CaptureStdout();
  Vector3 C;
  EXPECT_EQ(P.GetC(C), -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("degenerate case"));
}

}  // namespace
}  // namespace TARV

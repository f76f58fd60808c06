/*
 * Checks the report forms of the diagnostic macros and two numeric helpers under GoogleTest.
 * Reports are captured from standard output or standard error and compared character for
 * character, so a change in spacing, colons or line breaks in a report fails here. Expected line
 * numbers come from __LINE__ at a fixed distance from the macro, which ties those offsets to each
 * test's layout.
 */
#include "Base/Common/Diagnostics.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "Base/Common/NumericHelpers.h"

namespace TARV {

// Its members are template instantiations, so their decorated signatures carry a "[with T =
// double]" part that must be folded into the printed name, as the second test checks.
template <class T>
struct Probe {
  Probe() { KOV_ERR("undefined MatrixInitType"); }
  Probe& operator=(const Probe&) {
    KOV_ERR("x");
    return *this;
  }
  void Print() const { KOV_ERR("y"); }
};

TEST(Diagnostics, QualifiedFunctionNames) {
  struct Case {
    const char* pretty;
    const char* expected;
  };
  // The cases drop return types, static and virtual keywords, parameters and const, and add a
  // blank after "operator". They also cover several template arguments, one with its own commas;
  // the "[T = double]" form without "with"; and an empty "<>" that still receives the argument.
  const Case cases[] = {
      {"TARV::Matrix<T>::Matrix(int, int, TARV::MatrixInitType) [with T = double]",
       "TARV::Matrix<double>::Matrix"},
      {"TARV::Matrix4x4<T>& TARV::Matrix4x4<T>::operator=(const TARV::Matrix4x4<T>&) "
       "[with T = double]",
       "TARV::Matrix4x4<double>::operator ="},
      {"void TNT::Matrix<T>::Print(std::ostream&) const [with T = double; std::ostream = "
       "std::basic_ostream<char>]",
       "TNT::Matrix<double>::Print"},
      {"static int TARV::ImageIO::Load(const std::string&, TARV::ImageBase&)",
       "TARV::ImageIO::Load"},
      {"virtual int TARV::Foo<A, B>::Bar() [with A = float; B = std::pair<int, int>]",
       "TARV::Foo<float, std::pair<int, int>>::Bar"},
      {"TARV::Matrix2x2<T>::Matrix2x2(const TARV::MatrixInitType) [T = double]",
       "TARV::Matrix2x2<double>::Matrix2x2"},
      {"TARV::Matrix2x2<>::Matrix2x2(const TARV::MatrixInitType) [T = double]",
       "TARV::Matrix2x2<double>::Matrix2x2"},
      {"T &TARV::Vector<double>::operator[](unsigned int) [T = double]",
       "TARV::Vector<double>::operator []"},
      {"bool TARV::X::operator()(int) const", "TARV::X::operator ()"},
      {"bool TARV::X::operator<(const TARV::X&) const", "TARV::X::operator <"},
      {"int main()", "main"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Diagnostics::QualifiedFunctionName(c.pretty), c.expected) << c.pretty;
  }
}

TEST(Diagnostics, ErrorFormNamesTheQualifiedFunction) {
  testing::internal::CaptureStdout();
  const std::string what = "undefined MatrixInitType ";
  // KOV_ERR expands on the next line, so its __LINE__ is one more than this one; moving either
  // line breaks the expectation.
  const int line = __LINE__ + 1;
  KOV_ERR(what << 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, std::string("Error in ") + __FILE__ + ":" + std::to_string(line) +
                     " : TARV::Diagnostics_ErrorFormNamesTheQualifiedFunction"
                     "_Test::TestBody\n  undefined MatrixInitType 3\n");

  testing::internal::CaptureStdout();
  Probe<double> probe;
  const Probe<double>& itself = probe;
  // Self-assignment through a const reference runs the user-written operator=, so all three
  // members report into one capture.
  probe = itself;
  probe.Print();
  const std::string names = testing::internal::GetCapturedStdout();
  EXPECT_NE(names.find(" : TARV::Probe<double>::Probe\n  undefined "
                       "MatrixInitType\n"),
            std::string::npos);
  EXPECT_NE(names.find("TARV::Probe<double>::operator =\n  x\n"), std::string::npos);
  EXPECT_NE(names.find("TARV::Probe<double>::Print\n  y\n"), std::string::npos);
}

TEST(Diagnostics, WarningFormHasTabbedMessageAndNoFunction) {
  testing::internal::CaptureStdout();
  const int line = __LINE__ + 1;
  KOV_WARN("careful");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Warning in ") + __FILE__ + ":" +
                                                        std::to_string(line) + " :\n\t  careful\n");
}

TEST(Diagnostics, RaiseComposesLocationAndAnnouncesOnStderr) {
  testing::internal::CaptureStderr();
  // The throw sits two lines below, so this offset must follow any edit between them.
  const int line = __LINE__ + 2;
  try {
    KOV_THROW("no normalization possible because act_length=" << 0.0);
    FAIL() << "no exception";
  } catch (const BaseException& e) {
    const std::string message = std::string(__FILE__) + ":" + std::to_string(line) +
                                " : no normalization possible because act_length=0";
    EXPECT_EQ(e.what(), message);
    EXPECT_EQ(e.GetMessageString(), message);
    // The single stderr line comes from constructing the BaseException; catching it by reference
    // adds none.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "exception raised: \"" + message + "\"\n");
  }
}

TEST(Diagnostics, ExceptionCopyWritesNothing) {
  testing::internal::CaptureStderr();
  BaseException original("x");
  // The copy does not announce itself again: the capture holds only the line from constructing the
  // original.
  BaseException copy(original);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "exception raised: \"x\"\n");
  EXPECT_STREQ(copy.what(), "x");
}

TEST(DiagnosticsDeathTest, AbortWritesLocationAndEnds) {
  const int line = __LINE__ + 1;
  // Parentheses and the dot are escaped because the death-test pattern is a regular expression.
  EXPECT_DEATH(KOV_ABORT, std::string("\\(") + std::to_string(line) + "\\) : aborting\\.");
}

TEST(NumericHelpers, EqualAbsoluteAndRelativeRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a, b, eps;
    bool equal;
  };
  // With a zero operand the bound is absolute, so 1e-17 passes and 3e-16 exceeds DBL_EPSILON
  // (about 2.2e-16). Near 1, one ulp passes and two ulps (about 4.4e-16) fail. NaN fails every
  // comparison. 0.0 and -0.0 are equal before any tolerance is used.
  const Case cases[] = {
      {0.0, 1e-17, DBL_EPSILON, true},
      {0.0, 3e-16, DBL_EPSILON, false},
      {1.0, 1.0000000000000002, DBL_EPSILON, true},
      {1.0, 1.0000000000000004, DBL_EPSILON, false},
      {nan, nan, DBL_EPSILON, false},
      {0.0, -0.0, 0.0, true},
      {-5.0, -5.0, 0.0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Equal(c.a, c.b, c.eps), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(NumericHelpers, CastRoundsHalfUp) {
  // floor(x + 0.5) rounds halves upward: -2.5 gives floor(-2.0) = -2 and -0.5 gives 0.
  // 0.49999999999999994 + 0.5 rounds to 1.0 in double, so it yields 1.
  const std::pair<double, int> cases[] = {{2.5, 3},   {-2.5, -2}, {-0.5, 0},
                                          {-0.6, -1}, {-1.5, -1}, {0.49999999999999994, 1}};
  for (const auto& c : cases) EXPECT_EQ(Cast<int>(c.first), c.second) << c.first;
  // The float conversion is compared with the float literal, the nearest float to 0.1.
  EXPECT_EQ(Cast<float>(0.1), 0.1f);
}

}  // namespace TARV

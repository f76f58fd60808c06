// The fixed-size vectors: Vector2, Vector3, Vector4.
#include "Base/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Math/MathTestHelpers.h"
#include "Base/Math/Vector.h"
#include "Base/Math/Vector2.h"
#include "Base/Math/Vector4.h"

namespace TARV {
namespace {

// The cross product of (1, 2, 3) and (4, -5, 6) is (27, 6, -13). The in-place call must agree,
// because all three components are computed before result is written.
TEST(Vector3Test, Arithmetic) {
  const Vector3 a(1, 2, 3), b(4, -5, 6);
  const Vector3 sum = a + b, diff = a - b, s1 = 2.0 * a, s2 = a * 2.0;
  EXPECT_EQ(sum[1], -3);
  EXPECT_EQ(diff[2], -3);
  EXPECT_EQ(s1[2], 6);
  EXPECT_EQ(s2[0], 2);
  EXPECT_EQ(a.ScalarProduct(b), 12);
  Vector3 c;
  a.CrossProduct(b, c);
  EXPECT_EQ(c[0], 2 * 6 - 3 * -5);
  EXPECT_EQ(c[1], 3 * 4 - 1 * 6);
  EXPECT_EQ(c[2], 1 * -5 - 2 * 4);
  Vector3 inPlace = a;
  inPlace.CrossProduct(b, inPlace);
  EXPECT_EQ(inPlace[2], c[2]);

  // The conversions take leading elements, so the four-element vector gives (7, 8, 9).
  const Vector3 fromGeneral(Vector<double>(std::vector<double>{7, 8, 9, 10}));
  EXPECT_EQ(fromGeneral[2], 9);
  const Vector2 v2(Vector<double>(std::vector<double>{7, 8}));
  EXPECT_EQ(v2[1], 8);
}

// (3, 0, 4) divided by 0.5 is (6, 0, 8), of length 10, so normalising gives (0.6, 0, 0.8).
TEST(Vector3Test, DivisionAndNormalisation) {
  Vector3 v(3, 0, 4);
  const Vector3 half = v / 2.0;
  EXPECT_EQ(half[2], 2);
  v /= 0.5;
  EXPECT_EQ(v[0], 6);
  v.Normalize();
  EXPECT_DOUBLE_EQ(v[0], 0.6);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_DOUBLE_EQ(v[2], 0.8);
  EXPECT_DOUBLE_EQ(v.NormL2(), 1.0);
}

// A length of exactly DBL_EPSILON is refused as well, because the length must be strictly above
// it. Each throw must leave the vector unchanged.
TEST(Vector3Test, RefusedDivisionAndNormalisationThrowAndKeepTheVector) {
  struct Case {
    Vector3 v;
    bool normalise;  // else divide by 0
    std::string messageEnd;
  };
  const Case cases[] = {
      {Vector3(0, 0, 1e-20), true, " : no normalization possible because act_length=1e-20"},
      {Vector3(0, 0, 0), true, " : no normalization possible because act_length=0"},
      {Vector3(DBL_EPSILON, 0, 0), true, "act_length=2.22045e-16"},
      {Vector3(1, 2, 3), false, " : Division by Zero!"},
  };
  for (const Case& c : cases) {
    Vector3 v = c.v;
    testing::internal::CaptureStderr();
    try {
      if (c.normalise)
        v.Normalize();
      else
        v /= 0.0;
      ADD_FAILURE() << "no exception for " << c.messageEnd;
    } catch (const BaseException& e) {
      const std::string message = e.what();
      ASSERT_GE(message.size(), c.messageEnd.size());
      EXPECT_EQ(message.substr(message.size() - c.messageEnd.size()), c.messageEnd);
      // "Vector3.h" has 9 characters, so this checks that the message begins with the header's
      // file name just before its first colon.
      EXPECT_EQ(message.find("Vector3.h:"), message.find(':') - 9);  // the header's location
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "exception raised: \"" + message + "\"\n");
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], c.v[i]);
  }
  // Divide throws before writing, so result keeps its 9s.
  Vector3 result(9, 9, 9);
  EXPECT_THROW(Vector3(1, 1, 1).Divide(0.0, result), BaseException);
  EXPECT_EQ(result[0], 9);
}

// phi comes from pi/2 - atan2(x, y). For (-1, 0, 0) that is pi/2 + pi/2 = pi, and for (0, -1, 0)
// it is pi/2 - pi = -pi/2. With x = -0.0, atan2 gives -pi, so phi becomes 3pi/2, the top of its
// range.
TEST(Vector3Test, SphericalCoordinates) {
  const double pi = M_PI;
  struct Case {
    Vector3 cartesian, spherical;  // spherical: (radius, phi, theta)
  };
  const Case cases[] = {
      {Vector3(1, 0, 0), Vector3(1, 0, pi / 2)},
      {Vector3(-1, 0, 0), Vector3(1, pi, pi / 2)},
      {Vector3(0, 0, 0), Vector3(0, 0, 0)},
      {Vector3(0, 0, -2), Vector3(2, pi / 2, pi)},
      {Vector3(0, -1, 0), Vector3(1, -pi / 2, pi / 2)},
      {Vector3(-0.0, -1, 0), Vector3(1, 3 * pi / 2, pi / 2)},
      {Vector3(1, 1, std::sqrt(2.0)), Vector3(2, pi / 4, pi / 4)},
  };
  for (const Case& c : cases) {
    const Vector3 s = c.cartesian.CartesianToSpherical();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[i], c.spherical[i], 1e-15) << i;
    const Vector3 back = s.SphericalToCartesian();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c.cartesian[i], 1e-15) << i;
  }
  // A radius of exactly 0 gives the origin whatever the angles are.
  const Vector3 zero = Vector3(0, 1, 1).SphericalToCartesian();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(zero[i], 0.0);
}

// Matches the file form, which prints elements at precision 53 in default notation.
std::string G53(double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.53g", v);
  return buf;
}

TEST(Vector3Test, PrintForms) {
  const Vector3 v3(1, 0.5, 1.0 / 3);
  const Vector4 v4(1, 2, 0.1, -4);
  testing::internal::CaptureStdout();
  std::cout << v3 << "|" << v4;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ 1 0.5 0.3333333333 ] |[ 1 2 0.1 -4  ]");

  std::ostringstream file;
  file << v3;
  EXPECT_EQ(file.str(), "3\r\n1 \r\n0.5 \r\n" + G53(1.0 / 3) + " \r\n");
  std::ostringstream file4;
  file4 << v4;
  EXPECT_EQ(file4.str(), "4\r\n1 \r\n2 \r\n" + G53(0.1) + " \r\n-4 \r\n");
  EXPECT_EQ(file4.precision(), 53);
  // Puts cout back at the default precision of 6, since the console print left it at 10.
  std::cout.precision(6);
}

}  // namespace
}  // namespace TARV

/*
 * Gives the collector's tests two kinds of helpers. MakeK and EulerR build a calibration and a
 * rotation that MakeP composes with a centre into a projection matrix, and NearV reports two
 * vectors with their values when they differ. Lines, Count and EndsWith let a test inspect the
 * text a writer produced.
 */
#pragma once
// Helpers shared by the collector's tests: cameras from K, R and C, and vector comparison.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Geometry/KMatrix.h"
#include "Base/Geometry/RMatrixBase.h"
#include "Geometry/PMatrix.h"
#include "Utils/ThreeDOut.h"

namespace TARV {
namespace threedout_test {

// Only the focal length and the principal point are set; every other entry keeps its
// default-constructed value.
inline KMatrix MakeK(double f, double cx, double cy) {
  KMatrix K;
  K[0][0] = K[1][1] = f;
  K[0][2] = cx;
  K[1][2] = cy;
  return K;
}

inline PMatrix MakeP(const KMatrix& K, const Matrix3x3<double>& R, const Vector3& C) {
  PMatrix P;
  P.Compose(K, R, C);
  return P;
}

inline Matrix3x3<double> EulerR(double a, double b, double c) {
  RMatrixBase R;
  R.SetFromEulerAnglesXYZ(a, b, c);
  return R;
}

// The negated test also fails on NaN, because any comparison with NaN is false, so NaN never
// passes as near.
inline ::testing::AssertionResult NearV(const Vector3& a, const Vector3& b, double tol) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(a[i] - b[i]) <= tol))
      return ::testing::AssertionFailure()
             << "(" << a[0] << ", " << a[1] << ", " << a[2] << ") vs (" << b[0] << ", " << b[1]
             << ", " << b[2] << ")";
  return ::testing::AssertionSuccess();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each '\n', and a trailing newline gives no empty last element, so "a\nb\n"
  // yields two lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // Searching resumes one byte after each hit, so overlapping matches count: Count("aaa", "aa") is
  // 2.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

inline bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const ColorRGBA kRed{255, 0, 0, 255};
const ColorRGBA kGreen{0, 255, 0, 255};

}  // namespace threedout_test
}  // namespace TARV

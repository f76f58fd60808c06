#pragma once
// Synthetic checkerboard views shared by the tests of the approximations: a 9 x 6 board with
// squares of 30 mm, cameras looking at it from known poses, and the exact corners they see.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Base/Geometry/HomgPoint3D.h"
#include "Geometry/ProjectionParametersBase.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Geometry/RMatrix.h"
#include "Tools/calibration/approximation/RigApproximation.h"

namespace KOV {
namespace testscenes {

constexpr unsigned kNx = 9, kNy = 6;
constexpr double kSize = 30.0;

/// The orientation (camera to board) of a camera at c looking at target, rolled about its axis.
inline TARV::RMatrix LookAt(const TARV::Vector3& c, const TARV::Vector3& target, double roll) {
  TARV::Vector3 z = target - c;
  z.Normalize();
  TARV::Vector3 x;
  z.CrossProduct(TARV::Vector3(std::sin(roll), std::cos(roll), 0.0), x);
  x.Normalize();
  TARV::Vector3 y;
  z.CrossProduct(x, y);
  TARV::RMatrix R;
  for (int i = 0; i < 3; ++i) R[i][0] = x[i], R[i][1] = y[i], R[i][2] = z[i];
  return R;
}

/// How often what occurs in text.
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct Views {
  std::vector<TARV::RMatrix> rotations;
  std::vector<TARV::Vector3> centres;
  std::vector<CornerList> corners;
};

/// Appends the view of the board (in the plane z = boardZ) from the camera at R, c; false (and
/// nothing appended) when a corner falls outside the image.
inline bool AddView(TARV::ProjectionParametersBase& camera, const TARV::RMatrix& R,
                    const TARV::Vector3& c, double boardZ, Views& views) {
  camera.SetR(R);
  camera.SetC(c);
  CornerList list;
  for (const TARV::HomgPoint3D& X : CheckerboardPoints(kNx, kNy, kSize, boardZ)) {
    TARV::HomgPoint2D p;
    if (!camera.DoesPointProjectIntoImage(X, p, false)) return false;
    list.push_back(p);
  }
  views.rotations.push_back(R);
  views.centres.push_back(c);
  views.corners.push_back(list);
  return true;
}

/// A fisheye after Scaramuzza's model: P(ρ) = a0 + a2 ρ² + a3 ρ³ with a0 = −180 and a3 = 1e-6,
/// a2 chosen so that the rim of the field of view lies at circleRadius pixels.
inline std::vector<double> FisheyePolynomial(double halfAngle, double circleRadius) {
  const double a0 = -180.0, a3 = 1e-6;
  const double target = -circleRadius / std::tan(halfAngle);  // P at the rim
  const double a2 = (target - a0 - a3 * std::pow(circleRadius, 3)) / (circleRadius * circleRadius);
  return {a0, 0.0, a2, a3};
}

inline TARV::ProjectionParametersSpherical FisheyeCamera(unsigned width, unsigned height, double cx,
                                                         double cy, double halfAngle,
                                                         double circleRadius) {
  TARV::ProjectionParametersSpherical camera;
  camera.SetImageSize(width, height);
  camera.SetPrincipalPoint(cx, cy);
  camera.SetRadius(circleRadius + 20.0);
  double maxAngle = halfAngle;
  camera.SetAngleCalibPoly(maxAngle, FisheyePolynomial(halfAngle, circleRadius), true);
  return camera;
}

/// count views of the board (z = 0) from 120 to 250 mm, turned so that the board lands
/// anywhere within maxOffAxis of the optical axis.
inline Views FisheyeViews(TARV::ProjectionParametersBase& camera, int count, double maxOffAxis,
                          std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const TARV::Vector3 middle(120.0, 75.0, 0.0);
  Views views;
  while (static_cast<int>(views.corners.size()) < count) {
    // Drawn one by one: the order in which arguments are evaluated differs between compilers.
    double r[6];
    for (double& v : r) v = u(rng);
    const double distance = 185.0 + 65.0 * r[0];
    const TARV::Vector3 c = middle + TARV::Vector3(120 * r[1], 120 * r[2], -distance);
    TARV::RMatrix R = LookAt(c, middle, 0.5 * r[3]);
    TARV::RMatrixBase turn;
    turn.SetFromEulerAnglesXYZ(maxOffAxis * r[4], maxOffAxis * r[5], 0.0);
    AddView(camera, TARV::RMatrix(R * turn), c, 0.0, views);
  }
  return views;
}

}  // namespace testscenes
}  // namespace KOV

// Pose estimation from 2-D/3-D correspondences, against exact synthetic scenes, against
// cv::solvePnP (iterative) on noisy ones, and through the internals that the public results do
// not show (Jacobian rows, weights, damping, second-order term).
//
// Conventions: our pose is the camera's pose in the world (R camera to world, centre C), so a
// world point X projects through x_cam = Rᵀ (X − C); OpenCV's (rvec, tvec) maps world to camera,
// R_cv = Rᵀ and t = −Rᵀ C.

#include "Geometry/CamPoseCalib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <random>
#include <string>
#include <vector>

#include "Base/Common/BaseException.h"
#include "Geometry/CovEuler2Quaternion.h"

namespace TARV {
namespace {

// Opens the protected state for the tests of the internals.
class CamPoseCalibProbe : public CamPoseCalib {
 public:
  using CamPoseCalib::ComputeJacobian_;
  using CamPoseCalib::ComputeRobustWeights_;
  using CamPoseCalib::ComputeSecondOrder_;
  using CamPoseCalib::cx_;
  using CamPoseCalib::cy_;
  using CamPoseCalib::EstimatePrincipalPoint_;
  using CamPoseCalib::FocalMode_;
  using CamPoseCalib::fx_;
  using CamPoseCalib::fy_;
  using CamPoseCalib::Jacobian_;
  using CamPoseCalib::Lambda_;
  using CamPoseCalib::LastError_;
  using CamPoseCalib::MeanSquaredResidual_;
  using CamPoseCalib::NormalMatrix_;
  using CamPoseCalib::PointsCam_;
  using CamPoseCalib::R_;
  using CamPoseCalib::Residuals_;
  using CamPoseCalib::RobustMode_;
  using CamPoseCalib::RobustThreshold_;
  using CamPoseCalib::Rprev_;
  using CamPoseCalib::SecondOrder_;
  using CamPoseCalib::SolveLM_;
  using CamPoseCalib::T_;
  using CamPoseCalib::UseLM_;
};

struct Scene {
  double fx = 800, fy = 780, cx = 320, cy = 240;
  RMatrix R;  // camera to world
  Vector3 C{0, 0, 0};
  std::vector<Vector3> points;
  std::vector<Vector2> image;
};

Vector2 Project(const Scene& s, const Vector3& X) {
  const Vector3 p = s.R.Transpose() * (X - s.C);
  return Vector2(s.fx * p[0] / p[2] + s.cx, s.fy * p[1] / p[2] + s.cy);
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
  Vector3 r;
  a.CrossProduct(b, r);
  return r;
}

// A camera 6 to 10 units from the origin looking at it, rolled at random, and n points in the
// cube [-1, 1]³ around the origin, observed with Gaussian pixel noise.
Scene RandomScene(std::mt19937& rng, int n, double noise) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
  Scene s;
  Vector3 dir(u(rng), u(rng), u(rng));
  dir.Normalize();
  s.C = dir * (6.0 + 2.0 * (u(rng) + 1.0));
  Vector3 z = s.C * -1.0;
  z.Normalize();
  Vector3 x = Cross(Vector3(u(rng), u(rng), u(rng)), z);
  x.Normalize();
  const Vector3 y = Cross(z, x);
  s.R.SetFromColumnVectors(x, y, z);
  for (int i = 0; i < n; ++i) {
    s.points.emplace_back(u(rng), u(rng), u(rng));
    Vector2 p = Project(s, s.points.back());
    if (noise > 0) {
      p[0] += gauss(rng);
      p[1] += gauss(rng);
    }
    s.image.push_back(p);
  }
  return s;
}

void AddAll(CamPoseCalib& calib, const Scene& s) {
  calib.Clear();
  for (std::size_t i = 0; i < s.points.size(); ++i)
    calib.AddCorrespondence(s.points[i], s.image[i]);
}

RMatrix RotationOf(const Vector<double>& pose) {
  RMatrix R;
  R.SetFromEulerAnglesXYZ(pose[3], pose[4], pose[5]);
  return R;
}

double MaxDifference(const Matrix3x3<double>& a, const Matrix3x3<double>& b) {
  double d = 0.0;
  for (int k = 0; k < 9; ++k) d = std::max(d, std::fabs(a.begin()[k] - b.begin()[k]));
  return d;
}

double Distance(const Vector3& a, const Vector3& b) {
  return (a - b).NormL2();
}

// The pose of s perturbed by a rotation of `angle` about a fixed axis and a centre shift.
void SetPerturbedGuess(CamPoseCalib& calib, const Scene& s, double angle, double shift) {
  RMatrix dR;
  dR.SetFromAxisAngle(0.6, 0.0, 0.8, angle);
  calib.SetInitialGuess(s.fx, s.fy, s.cx, s.cy, dR * s.R, s.C + Vector3(shift, -shift, shift));
}

TEST(CamPoseCalib, RecoversPoseFrom12NonCoplanarPoints) {
  struct Case {
    const char* name;
    double angle, shift;
  };
  const Case cases[] = {
      {"start at the pose", 0.0, 0.0},
      {"start 0.2 rad and 0.5 units away", 0.2, 0.5},
      {"start 0.6 rad and 2 units away", 0.6, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    for (int scene = 0; scene < 5; ++scene) {
      const Scene s = RandomScene(rng, 12, 0.0);
      CamPoseCalib calib;
      AddAll(calib, s);
      SetPerturbedGuess(calib, s, c.angle, c.shift);
      ASSERT_GE(calib.Estimate(100), 0);
      const Vector<double> pose = calib.GetPoseParameters();
      EXPECT_LT(Distance(Vector3(pose), s.C), 1e-6 * s.C.NormL2()) << "scene " << scene;
      EXPECT_LT(MaxDifference(RotationOf(pose), s.R), 1e-6) << "scene " << scene;
      PMatrix P;
      calib.GetPMatrix(P);
      for (std::size_t i = 0; i < s.points.size(); ++i) {
        const Vector3 x = P * HomgPoint3D(s.points[i][0], s.points[i][1], s.points[i][2]);
        EXPECT_NEAR(x[0] / x[2], s.image[i][0], 1e-6);
        EXPECT_NEAR(x[1] / x[2], s.image[i][1], 1e-6);
      }
    }
  }
}

// The automatic guess only aligns the triangle of three viewing rays with that of their points,
// at the depth where both have the same size: a rough start, but one from which these scenes
// converge to the pose.
TEST(CamPoseCalib, AutomaticGuessLeadsToThePose) {
  std::mt19937 rng(7);
  int recovered = 0;
  for (int scene = 0; scene < 50; ++scene) {
    const Scene s = RandomScene(rng, 12, 0.0);
    CamPoseCalib calib;
    AddAll(calib, s);
    calib.SetIntrinsics(s.fx, s.fy, s.cx, s.cy);
    ASSERT_GE(calib.Estimate(100), 0);
    const Vector<double> pose = calib.GetPoseParameters();
    if (Distance(Vector3(pose), s.C) < 1e-6 * s.C.NormL2() &&
        MaxDifference(RotationOf(pose), s.R) < 1e-6)
      ++recovered;
  }
  EXPECT_EQ(recovered, 50);
}

// A 9 x 6 board with squares `square` wide in the plane z = 0, centred at the origin, seen from
// `distance` along a direction up to 40 degrees off the board normal, rolled at random, with
// Gaussian noise of `noise` pixels of a camera with f = 800.
Scene BoardView(std::mt19937& rng, double square, double distance, double f, double noise) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  Scene s;
  s.fx = s.fy = f;
  s.cx = f == 1 ? 0 : 320;
  s.cy = f == 1 ? 0 : 240;
  const double tilt = 0.7 * std::fabs(u(rng)), azimuth = M_PI * u(rng), roll = M_PI * u(rng);
  const Vector3 d(std::sin(tilt) * std::cos(azimuth), std::sin(tilt) * std::sin(azimuth),
                  std::cos(tilt));
  s.C = d * distance + Vector3(u(rng), u(rng), 0) * (2 * square);
  const Vector3 z = d * -1.0;
  Vector3 e1 = Cross(Vector3(0, 1, 0), z);
  e1.Normalize();
  const Vector3 e2 = Cross(z, e1);
  const Vector3 x = e1 * std::cos(roll) + e2 * std::sin(roll);
  s.R.SetFromColumnVectors(x, Cross(z, x), z);
  for (int j = 0; j < 6; ++j) {
    for (int i = 0; i < 9; ++i) {
      s.points.emplace_back((i - 4) * square, (j - 2.5) * square, 0);
      const Vector2 p = Project(s, s.points.back());
      s.image.emplace_back(p[0] + noise * f / 800 * gauss(rng),
                           p[1] + noise * f / 800 * gauss(rng));
    }
  }
  return s;
}

// OpenCV's iterative solvePnP: camera-to-world rotation and centre.
void SolvePnP(const Scene& s, RMatrix& R, Vector3& C) {
  std::vector<cv::Point3d> object;
  std::vector<cv::Point2d> image;
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    object.emplace_back(s.points[i][0], s.points[i][1], s.points[i][2]);
    image.emplace_back(s.image[i][0], s.image[i][1]);
  }
  const cv::Mat K = (cv::Mat_<double>(3, 3) << s.fx, 0, s.cx, 0, s.fy, s.cy, 0, 0, 1);
  cv::Mat rvec, tvec;
  ASSERT_TRUE(cv::solvePnP(object, image, K, cv::Mat(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE));
  cv::Mat Rcv;
  cv::Rodrigues(rvec, Rcv);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = Rcv.at<double>(j, i);
  C = R * Vector3(-tvec.at<double>(0), -tvec.at<double>(1), -tvec.at<double>(2));
}

// The automatic guess must not depend on the units: a board in metres seen by a camera with
// pixel intrinsics once ended at the iteration limit far away, or at the mirror pose with every
// point behind the camera, in most views.
TEST(CamPoseCalib, AutomaticGuessFindsBoardPosesInAnyUnits) {
  struct Case {
    const char* name;
    double square, distance, f;
  };
  const Case cases[] = {
      {"metres, pixel intrinsics", 0.03, 0.6, 800},
      {"millimetres, pixel intrinsics", 30, 600, 800},
      {"metres, normalised intrinsics", 0.03, 0.6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(37);
    for (int view = 0; view < 40; ++view) {
      SCOPED_TRACE("view " + std::to_string(view));
      const Scene s = BoardView(rng, c.square, c.distance, c.f, 0.1);
      RMatrix Rcv;
      Vector3 Ccv(0, 0, 0);
      ASSERT_NO_FATAL_FAILURE(SolvePnP(s, Rcv, Ccv));
      CamPoseCalib calib;
      AddAll(calib, s);
      calib.SetIntrinsics(s.fx, s.fy, s.cx, s.cy);
      ASSERT_EQ(calib.Estimate(100), 0);
      const Vector<double> pose = calib.GetPoseParameters();
      EXPECT_LT(Distance(Vector3(pose), Ccv), 1e-6 * c.distance);
      EXPECT_LT(MaxDifference(RotationOf(pose), Rcv), 1e-6);
      EXPECT_LT(Distance(Vector3(pose), s.C), 1e-2 * c.distance);
    }
  }
}

TEST(CamPoseCalib, AgreesWithOpenCvSolvePnPOnNoisyScenes) {
  std::mt19937 rng(2024);
  for (int scene = 0; scene < 20; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    const int n = 8 + scene;
    const Scene s = RandomScene(rng, n, 0.5);

    std::vector<cv::Point3d> object;
    std::vector<cv::Point2d> image;
    for (int i = 0; i < n; ++i) {
      object.emplace_back(s.points[i][0], s.points[i][1], s.points[i][2]);
      image.emplace_back(s.image[i][0], s.image[i][1]);
    }
    const cv::Mat K = (cv::Mat_<double>(3, 3) << s.fx, 0, s.cx, 0, s.fy, s.cy, 0, 0, 1);
    cv::Mat rvec, tvec;
    ASSERT_TRUE(
        cv::solvePnP(object, image, K, cv::Mat(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE));
    cv::Mat Rcv;
    cv::Rodrigues(rvec, Rcv);
    RMatrix Rcam;  // camera to world
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) Rcam[i][j] = Rcv.at<double>(j, i);
    const Vector3 Ccv =
        Rcam * Vector3(-tvec.at<double>(0), -tvec.at<double>(1), -tvec.at<double>(2));

    CamPoseCalib calib;
    AddAll(calib, s);
    SetPerturbedGuess(calib, s, 0.3, 1.0);
    ASSERT_GE(calib.Estimate(200), 0);
    const Vector<double> pose = calib.GetPoseParameters();
    EXPECT_LT(Distance(Vector3(pose), Ccv), 1e-6 * Ccv.NormL2());
    EXPECT_LT(MaxDifference(RotationOf(pose), Rcam), 1e-6);
  }
}

TEST(CamPoseCalib, ResultCodes) {
  std::mt19937 rng(11);
  const Scene s = RandomScene(rng, 12, 0.0);
  Scene twoDistinct = s;  // every image point at one of two places
  for (std::size_t i = 0; i < twoDistinct.image.size(); ++i)
    twoDistinct.image[i] = i % 2 ? Vector2(100, 50) : Vector2(400, 300);
  Scene empty = s;
  empty.points.clear();
  empty.image.clear();

  struct Case {
    const char* name;
    const Scene* scene;
    bool automatic;
    double angle;  // of the given guess
    unsigned iterations;
    int expected;
  };
  const Case cases[] = {
      {"no correspondences", &empty, false, 0.0, 10, -10},
      {"no correspondences, automatic guess", &empty, true, 0.0, 10, -10},
      {"two distinct image points leave no third", &twoDistinct, true, 0.0, 10, -5},
      {"limit 0 prepares only", &s, false, 0.3, 0, 1},
      {"limit reached before convergence", &s, false, 0.3, 2, 1},
      {"converged", &s, false, 0.3, 100, 0},
      // The only iteration meets both bounds, but the limit is checked first.
      {"start at the pose, one iteration", &s, false, 0.0, 1, 1},
      {"start at the pose, two iterations", &s, false, 0.0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CamPoseCalib calib;
    AddAll(calib, *c.scene);
    if (c.automatic) {
      calib.SetIntrinsics(s.fx, s.fy, s.cx, s.cy);
    } else {
      SetPerturbedGuess(calib, s, c.angle, 0.0);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(calib.Estimate(c.iterations), c.expected);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.expected == -10) {
      EXPECT_NE(out.find("TARV::CamPoseCalib::Estimate"), std::string::npos) << out;
      EXPECT_NE(out.find("No points !"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

// The projection of a pose and of its mirror image through the camera centre agree. For a board
// in the plane z = 0 the mirror image is a proper pose: the centre reflected in the board plane
// (H = diag(1, 1, −1)) and the rotation −H R, with every point behind the camera. Started there,
// the iteration stays there; that is no pose of the camera that saw the board.
TEST(CamPoseCalib, EndingBehindTheCameraIsAFailure) {
  std::mt19937 rng(3);
  const Scene s = BoardView(rng, 0.03, 0.6, 800, 0.0);
  RMatrix mirrorR;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) mirrorR[i][j] = (i == 2 ? 1.0 : -1.0) * s.R[i][j];
  ASSERT_NEAR(mirrorR.GetDeterminant(), 1.0, 1e-12);
  const Vector3 mirrorC(s.C[0], s.C[1], -s.C[2]);
  for (const unsigned iterations : {1u, 2u, 100u}) {
    CamPoseCalib calib;
    AddAll(calib, s);
    calib.SetInitialGuess(s.fx, s.fy, s.cx, s.cy, mirrorR, mirrorC);
    EXPECT_EQ(calib.Estimate(iterations), -4) << iterations;
  }
}

// Correspondences that cannot take part: refused when added, or, when none is left off the camera
// plane, a failure instead of a zero step that looks converged.
TEST(CamPoseCalib, FailsWithoutUsableCorrespondences) {
  std::mt19937 rng(13);
  const Scene s = RandomScene(rng, 12, 0.0);
  const double nan = std::nan(""), inf = HUGE_VAL;
  Scene plane = s;  // every point in the plane z = 0 of a camera at the origin
  plane.R = RMatrix();
  plane.C = Vector3(0, 0, 0);
  for (Vector3& X : plane.points) X[2] = 0.0;

  struct Case {
    const char* name;
    const Scene* scene;
    Vector3 extra3D;  // one more correspondence, refused when not finite
    Vector2 extra2D;
    Vector3 guessC;
    int added, expected;
  };
  const Case cases[] = {
      {"finite, as a reference", &s, s.points[0], s.image[0], s.C, 0, 0},
      {"non-finite 3-D point among finite ones", &s, {1, nan, 2}, {3, 4}, s.C, -1, 0},
      {"infinite image point among finite ones", &s, {1, 2, 3}, {inf, 4}, s.C, -1, 0},
      {"every point in the camera plane", &plane, plane.points[0], {5, 6}, plane.C, 0, -3},
      {"non-finite start pose", &s, s.points[0], s.image[0], {nan, 0, 0}, 0, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CamPoseCalib calib;
    AddAll(calib, *c.scene);
    testing::internal::CaptureStdout();
    EXPECT_EQ(calib.AddCorrespondence(c.extra3D, c.extra2D), c.added);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.added != 0) {
      EXPECT_NE(out.find("TARV::CamPoseCalib::AddCorrespondence"), std::string::npos) << out;
      EXPECT_NE(out.find("non-finite"), std::string::npos) << out;
    }
    calib.SetInitialGuess(s.fx, s.fy, s.cx, s.cy, c.scene->R, c.guessC);
    EXPECT_EQ(calib.Estimate(100), c.expected);
  }

  // Nothing but non-finite correspondences leaves none at all.
  CamPoseCalib calib;
  testing::internal::CaptureStdout();
  EXPECT_EQ(calib.AddCorrespondence({nan, nan, nan}, {nan, nan}), -1);
  EXPECT_EQ(calib.AddCorrespondence({1, 2, 3}, {nan, 1}), -1);
  calib.SetIntrinsics(s.fx, s.fy, s.cx, s.cy);
  EXPECT_EQ(calib.Estimate(100), -10);
  testing::internal::GetCapturedStdout();
}

TEST(CamPoseCalib, LimitZeroLeavesTheStartPose) {
  std::mt19937 rng(5);
  const Scene s = RandomScene(rng, 12, 0.0);
  Scene collinear = s;  // on the line y = x / 2 + 10, three of them far apart
  for (std::size_t i = 0; i < collinear.image.size(); ++i) {
    const double x = 20.0 + 50.0 * static_cast<double>(i);
    collinear.image[i] = Vector2(x, x / 2 + 10);
  }

  // Given guess: the pose is (C0, angles of R0).
  CamPoseCalib given;
  AddAll(given, s);
  RMatrix R0;
  R0.SetFromEulerAnglesXYZ(0.1, -0.2, 0.3);
  given.SetInitialGuess(s.fx, s.fy, s.cx, s.cy, R0, Vector3(1, 2, 3));
  EXPECT_EQ(given.Estimate(0), 1);
  const Vector<double> pose = given.GetPoseParameters();
  const double expected[6] = {1, 2, 3, 0.1, -0.2, 0.3};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(pose[i], expected[i], 1e-12) << i;

  // Collinear image points: the automatic guess gives up and leaves the identity guess.
  CamPoseCalib degenerate;
  AddAll(degenerate, collinear);
  degenerate.SetIntrinsics(s.fx, s.fy, s.cx, s.cy);
  EXPECT_EQ(degenerate.Estimate(0), 1);
  const Vector<double> identity = degenerate.GetPoseParameters();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(identity[i], 0.0) << i;

  // The automatic guess puts the point seen farthest from the principal point on its ray.
  Scene farPoint = s;
  farPoint.image[4] = Vector2(s.cx + 300, s.cy - 200);
  CamPoseCalib automatic;
  AddAll(automatic, farPoint);
  automatic.SetIntrinsics(s.fx, s.fx, s.cx, s.cy);
  EXPECT_EQ(automatic.Estimate(0), 1);
  PMatrix P;
  automatic.GetPMatrix(P);
  const Vector3 x = P * HomgPoint3D(s.points[4][0], s.points[4][1], s.points[4][2]);
  EXPECT_NEAR(x[0] / x[2], s.cx + 300, 1e-9);
  EXPECT_NEAR(x[1] / x[2], s.cy - 200, 1e-9);
  EXPECT_GT(x[2], 0.0);
}

TEST(CamPoseCalib, EstimatesIntrinsicsOnRequest) {
  struct Case {
    const char* name;
    int focalMode;
    bool principalPoint;
  };
  const Case cases[] = {
      {"one common focal increment", 1, false},
      {"two focal lengths", 2, false},
      {"principal point", 0, true},
      {"two focal lengths and principal point", 2, true},
  };
  std::mt19937 rng(3);
  Scene s = RandomScene(rng, 20, 0.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A common focal increment keeps fx − fy: start with the true difference then.
    s.fy = c.focalMode == 1 ? s.fx - 20 : 780;
    for (std::size_t i = 0; i < s.points.size(); ++i) s.image[i] = Project(s, s.points[i]);
    const double fx = c.focalMode ? s.fx - 40 : s.fx, fy = c.focalMode ? s.fy - 40 : s.fy;
    const double cx = c.principalPoint ? s.cx + 15 : s.cx, cy = c.principalPoint ? s.cy - 10 : s.cy;
    CamPoseCalibProbe calib;
    calib.FocalMode_ = c.focalMode;
    calib.EstimatePrincipalPoint_ = c.principalPoint;
    AddAll(calib, s);
    RMatrix dR;
    dR.SetFromAxisAngle(0, 1, 0, 0.05);
    calib.SetInitialGuess(fx, fy, cx, cy, dR * s.R, s.C + Vector3(0.2, 0, 0));
    ASSERT_GE(calib.Estimate(200), 0);
    EXPECT_NEAR(calib.fx_, s.fx, 1e-6 * s.fx);
    EXPECT_NEAR(calib.fy_, s.fy, 1e-6 * s.fy);
    EXPECT_NEAR(calib.cx_, s.cx, 1e-6 * s.cx);
    EXPECT_NEAR(calib.cy_, s.cy, 1e-6 * s.cy);
    const Vector<double> pose = calib.GetPoseParameters();
    EXPECT_LT(Distance(Vector3(pose), s.C), 1e-6 * s.C.NormL2());
    EXPECT_LT(MaxDifference(RotationOf(pose), s.R), 1e-6);
  }
}

TEST(CamPoseCalib, GaussNewtonStepsRecoverPoseButGiveNoCovariance) {
  std::mt19937 rng(21);
  const Scene s = RandomScene(rng, 12, 0.0);
  CamPoseCalibProbe calib;
  calib.UseLM_ = false;
  AddAll(calib, s);
  SetPerturbedGuess(calib, s, 0.1, 0.3);
  ASSERT_GE(calib.Estimate(100), 0);
  const Vector<double> pose = calib.GetPoseParameters();
  EXPECT_LT(Distance(Vector3(pose), s.C), 1e-6 * s.C.NormL2());
  EXPECT_LT(MaxDifference(RotationOf(pose), s.R), 1e-6);

  Matrix<double> cov(2, 2);
  cov[0][0] = 42;
  testing::internal::CaptureStdout();
  EXPECT_EQ(calib.GetCoVarMatrix(cov), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("TARV::CamPoseCalib::GetCoVarMatrix"), std::string::npos) << out;
  EXPECT_NE(out.find("covariance only for LM estimation yet."), std::string::npos) << out;
  EXPECT_EQ(cov.num_rows(), 2);
  EXPECT_EQ(cov[0][0], 42);
}

// Correspondences that lie in the camera plane of the start pose: no rows, no residuals, and
// weight 0 in every robust mode. The others get the weights of their reprojection distances.
TEST(CamPoseCalib, RobustWeightsAndPointsInTheCameraPlane) {
  Scene s;
  s.R = RMatrix();
  s.C = Vector3(0, 0, 0);
  // The first point lies in the plane z = 0; the others are seen with offsets 0, 1, 2 and 4
  // pixels along x.
  s.points = {{1, 1, 0}, {0.5, 0.2, 4}, {-0.3, 0.4, 5}, {0.1, -0.6, 6}, {-0.5, -0.5, 4.5}};
  const double offsets[5] = {0, 0, 1, 2, 4};
  for (int i = 0; i < 5; ++i) {
    s.image.push_back(i == 0 ? Vector2(10, 10) : Project(s, s.points[i]));
    s.image.back()[0] += offsets[i];
  }
  const double c = 2.0;
  struct Case {
    int mode;
    double expected[5];
  };
  const Case cases[] = {
      {0, {0, 1, 1 / 1.5, 1 / 2.0, 1 / 3.0}},
      {1, {0, 1, 1, 1, 0.5}},
      {2, {0, 1, 0.5625, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("mode " + std::to_string(k.mode));
    CamPoseCalibProbe calib;
    AddAll(calib, s);
    calib.SetInitialGuess(s.fx, s.fy, s.cx, s.cy, s.R, s.C);
    ASSERT_EQ(calib.Estimate(0), 1);
    ASSERT_EQ(calib.PointsCam_[0][2], 0.0);
    calib.RobustThreshold_ = c;
    calib.RobustMode_ = k.mode;
    calib.ComputeRobustWeights_();
    ASSERT_EQ(calib.Weights_.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(calib.Weights_[i], k.expected[i], 1e-12) << i;
  }

  CamPoseCalibProbe calib;
  AddAll(calib, s);
  calib.SetInitialGuess(s.fx, s.fy, s.cx, s.cy, s.R, s.C);
  ASSERT_EQ(calib.Estimate(0), 1);
  calib.Jacobian_.set(7.0);
  calib.Residuals_.set(7.0);
  calib.ComputeJacobian_();
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(calib.Residuals_[row], 7.0);  // untouched, i.e. the zero of a fresh iteration
    for (int col = 0; col < 6; ++col) EXPECT_EQ(calib.Jacobian_[row][col], 7.0);
  }
  EXPECT_NEAR(calib.Residuals_[4], 1.0, 1e-12);  // observed − projected
}

// The Jacobian rows against central differences of the projection of Rx Ry Rz(ω) P + t.
TEST(CamPoseCalib, JacobianAndSecondOrderTermMatchDifferences) {
  std::mt19937 rng(9);
  const Scene s = RandomScene(rng, 6, 3.0);
  CamPoseCalibProbe calib;
  AddAll(calib, s);
  SetPerturbedGuess(calib, s, 0.05, 0.1);
  ASSERT_EQ(calib.Estimate(0), 1);
  calib.Jacobian_.set(0.0);
  calib.Residuals_.set(0.0);
  calib.ComputeJacobian_();
  calib.ComputeSecondOrder_();

  // The six projections (u, v) of all points after the pose increment a.
  auto project = [&](const double a[6], int i, int comp) {
    RMatrixBase dR;
    dR.SetFromEulerAnglesXYZ(a[3], a[4], a[5]);
    const Vector3 Q = dR * calib.PointsCam_[i] + Vector3(a[0], a[1], a[2]);
    return comp == 0 ? calib.fx_ * Q[0] / Q[2] + calib.cx_ : calib.fy_ * Q[1] / Q[2] + calib.cy_;
  };
  const double h = 1e-4;
  for (int i = 0; i < 6; ++i) {
    for (int comp = 0; comp < 2; ++comp) {
      for (int j = 0; j < 6; ++j) {
        double ap[6] = {0}, am[6] = {0};
        ap[j] = h;
        am[j] = -h;
        const double numeric = (project(ap, i, comp) - project(am, i, comp)) / (2 * h);
        EXPECT_NEAR(calib.Jacobian_[2 * i + comp][j], numeric, 1e-5 * (1 + std::fabs(numeric)))
            << "point " << i << " component " << comp << " column " << j;
      }
    }
  }

  for (int j = 0; j < 6; ++j) {
    for (int k = 0; k < 6; ++k) {
      double expected = 0.0;
      for (int i = 0; i < 6; ++i) {
        for (int comp = 0; comp < 2; ++comp) {
          double app[6] = {0}, apm[6] = {0}, amp[6] = {0}, amm[6] = {0};
          app[j] += h, app[k] += h;
          apm[j] += h, apm[k] -= h;
          amp[j] -= h, amp[k] += h;
          amm[j] -= h, amm[k] -= h;
          const double d2 = (project(app, i, comp) - project(apm, i, comp) - project(amp, i, comp) +
                             project(amm, i, comp)) /
                            (4 * h * h);
          expected -= calib.Residuals_[2 * i + comp] * d2;
        }
      }
      EXPECT_NEAR(calib.SecondOrder_[j][k], expected, 1e-3 * (1 + std::fabs(expected)))
          << "(" << j << ", " << k << ")";
    }
  }
}

TEST(CamPoseCalib, WeightsEnterTheNormalEquationsAndTheError) {
  std::mt19937 rng(13);
  const Scene s = RandomScene(rng, 10, 1.0);
  const int heavy = 3;
  auto run = [&](CamPoseCalibProbe& calib, const std::vector<double>& weights) {
    AddAll(calib, s);
    SetPerturbedGuess(calib, s, 0.1, 0.2);
    calib.Weights_ = weights;
    return calib.Estimate(1);
  };
  CamPoseCalibProbe plain, weighted, rows;
  std::vector<double> weights(s.points.size(), 1.0);
  weights[heavy] = 2.0;
  run(plain, {});
  run(weighted, weights);
  run(rows, {});
  // The rows of the heavy correspondence at the start pose, which both estimations began from.
  AddAll(rows, s);
  SetPerturbedGuess(rows, s, 0.1, 0.2);
  rows.Estimate(0);
  rows.Jacobian_.set(0.0);
  rows.Residuals_.set(0.0);
  rows.ComputeJacobian_();

  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 6; ++b) {
      const double extra = rows.Jacobian_[2 * heavy][a] * rows.Jacobian_[2 * heavy][b] +
                           rows.Jacobian_[2 * heavy + 1][a] * rows.Jacobian_[2 * heavy + 1][b];
      EXPECT_NEAR(weighted.NormalMatrix_[a][b] - plain.NormalMatrix_[a][b], extra,
                  1e-9 * std::fabs(plain.NormalMatrix_[a][b]) + 1e-9);
    }
  }
  const double ru = rows.Residuals_[2 * heavy], rv = rows.Residuals_[2 * heavy + 1];
  EXPECT_NEAR(weighted.LastError_ - plain.LastError_, (ru * ru + rv * rv) / 10.0,
              1e-9 * plain.LastError_);

  // A list of the wrong length is reported in every iteration and ignored.
  CamPoseCalibProbe wrong;
  AddAll(wrong, s);
  SetPerturbedGuess(wrong, s, 0.1, 0.2);
  wrong.Weights_ = {1.0, 2.0};
  testing::internal::CaptureStdout();
  EXPECT_EQ(wrong.Estimate(3), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string message = "number of weights is not equal to nr of correspondences";
  int count = 0;
  for (std::size_t at = out.find(message); at != std::string::npos; at = out.find(message, at + 1))
    ++count;
  EXPECT_EQ(count, 3) << out;
  EXPECT_NE(out.find("TARV::CamPoseCalib::Estimate"), std::string::npos);
  CamPoseCalibProbe reference;
  AddAll(reference, s);
  SetPerturbedGuess(reference, s, 0.1, 0.2);
  EXPECT_EQ(reference.Estimate(3), 1);
  EXPECT_LT(MaxDifference(wrong.R_, reference.R_), 1e-15);
  EXPECT_LT(Distance(wrong.T_, reference.T_), 1e-15);
}

// All damping trials of an iteration rejected: a turn of 1.56 rad or more since the start of the
// iteration is refused whatever the error, and the estimate stays where it was.
TEST(CamPoseCalib, StepsTurningTooFarAreRejected) {
  std::mt19937 rng(17);
  const Scene s = RandomScene(rng, 12, 0.0);
  CamPoseCalibProbe calib;
  AddAll(calib, s);
  SetPerturbedGuess(calib, s, 0.2, 0.3);
  ASSERT_EQ(calib.Estimate(0), 1);
  calib.Jacobian_.set(0.0);
  calib.Residuals_.set(0.0);
  calib.ComputeJacobian_();
  const std::vector<Vector3> before = calib.PointsCam_;
  // The previous rotation is turned about an axis at right angles to the step's own rotation,
  // so the step can only take the estimate farther from it, whatever its direction.
  calib.Rprev_ = RMatrix();
  calib.R_ = RMatrix();
  calib.T_ = Vector3(0, 0, 0);
  calib.Lambda_ = 0.001;
  Vector<double> free;
  ASSERT_EQ(calib.SolveLM_(calib.Jacobian_, calib.Residuals_, free, 4), 0);
  Vector3 axis;
  double angle = 0.0;
  calib.R_.GetRotationAxisAngle(axis, angle);
  ASSERT_GT(angle, 0.0);
  const double across = std::hypot(axis[0], axis[1]);
  const Vector3 turn =
      across > 1e-6 ? Vector3(axis[1] / across, -axis[0] / across, 0) : Vector3(1, 0, 0);
  struct Case {
    double turned;
    bool accepted;
  };
  for (const Case& c : {Case{1.56, false}, Case{1.7, false}, Case{0.0, true}}) {
    SCOPED_TRACE(c.turned);
    calib.Rprev_.SetFromAxisAngle(turn[0], turn[1], turn[2], c.turned);
    calib.R_ = RMatrix();
    calib.T_ = Vector3(0, 0, 0);
    calib.PointsCam_ = before;
    calib.Lambda_ = 0.001;
    Vector<double> step;
    EXPECT_EQ(calib.SolveLM_(calib.Jacobian_, calib.Residuals_, step, 4), 0);
    if (c.accepted) {
      EXPECT_GT(Distance(calib.T_, Vector3(0, 0, 0)), 0.0);
      EXPECT_DOUBLE_EQ(calib.Lambda_, 0.001);
    } else {
      EXPECT_EQ(MaxDifference(calib.R_, RMatrix()), 0.0);
      EXPECT_EQ(Distance(calib.T_, Vector3(0, 0, 0)), 0.0);
      for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Distance(calib.PointsCam_[i], before[i]), 0.0);
      EXPECT_NEAR(calib.Lambda_, 10.0, 1e-12);  // 0.001 · 10⁴
    }
  }
}

// A damped step is accepted while the mean squared residual grows by less than 1 %. Near a
// noise-free pose the problem is almost linear: the step alpha times the Gauss-Newton step leaves
// (1 - alpha)² of the error, so alpha = 2.004 raises it by about 0.8 % and alpha = 2.01 by 2 %.
TEST(CamPoseCalib, StepsRaisingTheErrorByLessThanOnePercentAreAccepted) {
  std::mt19937 rng(23);
  const Scene s = RandomScene(rng, 12, 0.0);
  struct Case {
    double alpha;
    bool accepted;
    double lowest, highest;  // of the error after an accepted step over the one before
  };
  for (const Case& c :
       {Case{1.0, true, 0.0, 1e-3}, Case{2.004, true, 1.0, 1.01}, Case{2.01, false, 0.0, 0.0}}) {
    SCOPED_TRACE(c.alpha);
    CamPoseCalibProbe calib;
    AddAll(calib, s);
    SetPerturbedGuess(calib, s, 1e-5, 1e-5);
    ASSERT_EQ(calib.Estimate(0), 1);
    calib.Jacobian_.set(0.0);
    calib.Residuals_.set(0.0);
    calib.ComputeJacobian_();
    Vector<double> residuals(calib.Residuals_);
    for (int i = 0; i < residuals.size(); ++i) residuals[i] *= c.alpha;
    const std::vector<Vector3> before = calib.PointsCam_;
    calib.Lambda_ = 0.001;
    Vector<double> step;
    ASSERT_EQ(calib.SolveLM_(calib.Jacobian_, residuals, step, 1), 0);
    ASSERT_GT(calib.LastError_, 0.0);
    if (c.accepted) {
      const double ratio = calib.MeanSquaredResidual_() / calib.LastError_;
      EXPECT_GE(ratio, c.lowest);
      EXPECT_LT(ratio, c.highest);
      EXPECT_DOUBLE_EQ(calib.Lambda_, 0.001);
    } else {
      for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Distance(calib.PointsCam_[i], before[i]), 0.0);
      EXPECT_DOUBLE_EQ(calib.Lambda_, 0.01);
    }
  }
}

TEST(CamPoseCalib, CovarianceFailuresReturnMinusOneAndLeaveTheOutput) {
  std::mt19937 rng(19);
  const Scene twelve = RandomScene(rng, 12, 0.5);
  const Scene three = RandomScene(rng, 3, 0.5);
  struct Case {
    const char* name;
    const Scene* scene;
    unsigned iterations;  // 0: no estimation at all
    int focalMode;
    int expected, expectedWorld;
  };
  const Case cases[] = {
      {"before any estimation", &twelve, 0, 0, -1, -1},
      {"three points, six parameters", &three, 5, 0, -1, -1},
      {"focal length estimated", &twelve, 20, 1, 0, -1},
      {"pose only", &twelve, 20, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CamPoseCalibProbe calib;
    calib.FocalMode_ = c.focalMode;
    AddAll(calib, *c.scene);
    SetPerturbedGuess(calib, *c.scene, 0.05, 0.1);
    if (c.iterations > 0) calib.Estimate(c.iterations);
    Matrix<double> cov(1, 1), world(1, 1);
    cov[0][0] = world[0][0] = 42;
    testing::internal::CaptureStdout();
    EXPECT_EQ(calib.GetCoVarMatrix(cov), c.expected);
    EXPECT_EQ(calib.GetCoVarMatrixWorld(world), c.expectedWorld);
    const std::string out = testing::internal::GetCapturedStdout();
    const int p = 6 + c.focalMode;
    if (c.expected == 0) {
      ASSERT_EQ(cov.num_rows(), p);
      ASSERT_EQ(cov.num_cols(), p);
      for (int i = 0; i < p; ++i) {
        EXPECT_GT(cov[i][i], 0.0);
        for (int j = 0; j < p; ++j) EXPECT_EQ(cov[i][j], cov[j][i]);
      }
    } else {
      EXPECT_EQ(cov.num_rows(), 1);
      EXPECT_EQ(cov[0][0], 42);
    }
    if (c.expectedWorld == 0) {
      EXPECT_EQ(world.num_rows(), 6);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(world.num_rows(), 1);
      EXPECT_EQ(world[0][0], 42);
      EXPECT_NE(out.find("Error in"), std::string::npos);
    }
  }
}

// The centre block of the world covariance against the scatter of the estimated centres over
// many noisy observations of one scene (the centre depends on the translation increments only,
// so its block is exact to first order).
TEST(CamPoseCalib, WorldCentreCovarianceMatchesScatter) {
  std::mt19937 rng(23);
  const Scene truth = RandomScene(rng, 15, 0.0);
  std::normal_distribution<double> noise(0.0, 1.0);
  const int runs = 400;
  double predicted[3][3] = {}, scatter[3][3] = {};
  std::vector<Vector3> centres;
  for (int run = 0; run < runs; ++run) {
    Scene s = truth;
    for (Vector2& p : s.image) p = Vector2(p[0] + noise(rng), p[1] + noise(rng));
    CamPoseCalib calib;
    AddAll(calib, s);
    SetPerturbedGuess(calib, s, 0.05, 0.1);
    ASSERT_GE(calib.Estimate(100), 0);
    Matrix<double> world;
    ASSERT_EQ(calib.GetCoVarMatrixWorld(world), 0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) predicted[i][j] += world[i][j] / runs;
    centres.emplace_back(calib.GetPoseParameters());
  }
  for (const Vector3& c : centres)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) scatter[i][j] += (c[i] - truth.C[i]) * (c[j] - truth.C[j]) / runs;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double scale = std::sqrt(predicted[i][i] * predicted[j][j]);
      EXPECT_NEAR(scatter[i][j], predicted[i][j], 0.2 * scale) << "(" << i << ", " << j << ")";
    }
  }
}

class CovEuler2QuaternionProbe : public CovEuler2Quaternion {
 public:
  using CovEuler2Quaternion::Transform_;
};

TEST(CovEuler2Quaternion, TransformsPoseToCentreAndQuaternion) {
  CovEuler2QuaternionProbe t;
  Vector<double> out;
  EXPECT_EQ(t.Transform_(Vector<double>(6), out), 0);
  ASSERT_EQ(out.size(), 7);
  const double identity[7] = {0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], identity[i]) << i;

  // Angles read as Rz Ry Rx: a turn about z alone gives (0, 0, sin(a/2), cos(a/2)).
  Vector<double> pose(6);
  pose[0] = 1, pose[1] = 2, pose[2] = 3, pose[5] = 0.4;
  EXPECT_EQ(t.Transform_(pose, out), 0);
  const double turned[7] = {1, 2, 3, 0, 0, std::sin(0.2), std::cos(0.2)};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(out[i], turned[i], 1e-15) << i;
}

TEST(CovEuler2Quaternion, CovarianceNearTheIdentityIsAQuarterOfTheAngles) {
  // Near the identity q ≈ (φx/2, φy/2, φz/2, 1): the quaternion block is the angle block / 4.
  Matrix<double> cov(6, 6);
  const double variances[6] = {0.04, 0.09, 0.01, 1e-6, 4e-6, 9e-6};
  for (int i = 0; i < 6; ++i) cov[i][i] = variances[i];
  cov[0][1] = cov[1][0] = 0.02;
  cov[3][5] = cov[5][3] = 2e-6;
  CovEuler2Quaternion t;
  const PoseParametrizationCovariance q = t.GetQuaternionCovariance(cov, Vector<double>(6));
  ASSERT_EQ(q.num_rows(), 7);
  ASSERT_EQ(q.num_cols(), 7);
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      double expected = 0.0;
      if (i < 3 && j < 3) expected = cov[i][j];
      if (i >= 3 && i < 6 && j >= 3 && j < 6) expected = cov[i][j] / 4;
      EXPECT_NEAR(q[i][j], expected, 1e-10) << "(" << i << ", " << j << ")";
    }
  }
}

TEST(CovEuler2Quaternion, FailingTransformThrows) {
  CovEuler2Quaternion t;
  Matrix<double> cov(5, 5, MatrixIdentity);
  testing::internal::CaptureStderr();
  try {
    t.GetQuaternionCovariance(cov, Vector<double>(5));
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_NE(std::string(e.what()).find("unable to transform"), std::string::npos) << e.what();
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace TARV

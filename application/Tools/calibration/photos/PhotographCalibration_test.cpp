// The program on real photographs of a board, driven in-process as a user would: a project of
// one colour camera over the board photographs of the opencv-doc examples, the automatic corner
// mode, "Approximate" and "Calibrate" until the run is done. The reprojection error of the
// program's camera and poses on its own corners is compared with OpenCV's calibration of the
// same corners with the same lens model.
//
// The corner stages minimise exactly what OpenCV minimises, so the estimate they hand to the
// rendering stage must be as good. The rendering stage then fits grey values of the photographs
// (sharp board edges, one gain and offset per image) instead of corner positions; on real
// lighting and blur its optimum lies a few percent away in corner error, so the final estimate
// is only held to stay close.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Base/Common/CommonTestSupport.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Gui/GuiTestSupport.h"
#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/gui/CalibrationGuiTestSupport.h"
#include "Tools/calibration/gui/DepthCalibrationFrame.h"
#include "Tools/calibration/project/CalibrationProject.h"

namespace KOV {
namespace {

using TARV::testsupport::Pump;
using testsupport::Click;
using testsupport::DialogRecorder;

const char* const kPhotoDir = "/usr/share/doc/opencv-doc/examples/data";
constexpr int kCornersX = 9;
constexpr int kCornersY = 6;
// The board's real size is unknown; squares of this size put every board point of the shots 3.1
// to 7.0 m away, inside the OpenGL renderer's depth range of 0.5 to 8 m.
constexpr double kSquareSize = 400.0;
// How far the rendering stage may take the corner error beyond OpenCV's.
constexpr double kRenderingDrift = 1.10;

// The left-camera photographs that are installed, in order.
std::vector<std::string> InstalledPhotographs() {
  std::vector<std::string> names;
  for (int i = 1; i <= 14; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "left%02d.jpg", i);
    if (std::filesystem::exists(std::filesystem::path(kPhotoDir) / name)) names.push_back(name);
  }
  return names;
}

// The finder returns a 9 x 6 grid from either end of the board; the program turns every grid to
// start at the black corner square the project names, as the rendering stage's board does.
bool StartsAtWhiteSquare(const std::string& photo, const CornerList& corners) {
  const cv::Mat grey = cv::imread(photo, cv::IMREAD_GRAYSCALE);
  double x = 0.0, y = 0.0;
  for (int k : {0, 1, kCornersX, kCornersX + 1}) {
    x += corners[k][0] / 4.0;
    y += corners[k][1] / 4.0;
  }
  return grey.at<unsigned char>(static_cast<int>(std::lround(y)),
                                static_cast<int>(std::lround(x))) > 128;
}

// Root mean square over every corner of every valid shot, the program's camera with the
// shot's pose projecting the board as the estimator places it.
double ProgramRms(DepthCalibrationFrame& main, double squareSize = kSquareSize) {
  std::vector<TARV::HomgPoint3D> board;
  for (int r = 0; r < kCornersY; ++r)
    for (int c = 0; c < kCornersX; ++c)
      board.emplace_back(c * squareSize, r * squareSize, kBoardPlaneZ, 1.0);
  auto camera =
      dynamic_cast<TARV::ProjectionParametersPerspective&>(*main.ccdCameras[0].GetParameters(0));
  double sum = 0.0;
  int shots = 0;
  for (std::size_t j = 0; j < main.ccdCornerLists[0].size(); ++j) {
    if (!main.ccdCornersValid[0][j]) continue;
    camera.SetR(main.ccdBoardRotations[0][j]);
    camera.SetC(main.ccdBoardTranslations[0][j]);
    const double e =
        RigApproximation::ComputeReprojectionError(main.ccdCornerLists[0][j], board, camera);
    sum += e * e;
    ++shots;
  }
  return std::sqrt(sum / shots);
}

// OpenCV's calibration of the program's corners (board at z = 0), its RMS.
double OpenCvRms(DepthCalibrationFrame& main, int flags, cv::Mat& K, cv::Mat& distortion) {
  std::vector<cv::Point3f> board;
  for (int r = 0; r < kCornersY; ++r)
    for (int c = 0; c < kCornersX; ++c)
      board.emplace_back(static_cast<float>(c * kSquareSize), static_cast<float>(r * kSquareSize),
                         0.f);
  std::vector<std::vector<cv::Point3f>> objects;
  std::vector<std::vector<cv::Point2f>> images;
  for (std::size_t j = 0; j < main.ccdCornerLists[0].size(); ++j) {
    if (!main.ccdCornersValid[0][j]) continue;
    std::vector<cv::Point2f> points;
    for (const TARV::HomgPoint2D& p : main.ccdCornerLists[0][j])
      points.emplace_back(static_cast<float>(p[0]), static_cast<float>(p[1]));
    objects.push_back(board);
    images.push_back(points);
  }
  std::vector<cv::Mat> rotations, translations;
  return cv::calibrateCamera(objects, images, cv::Size(640, 480), K, distortion, rotations,
                             translations, flags);
}

// Copies `photos` into a scratch folder named after `tag`, writes a project of one colour
// camera over them (squares of `squareSize` mm, the lens model, the renderer), opens it, finds
// every corner in the automatic mode and checks each grid's start.
void OpenPhotographs(const std::vector<std::string>& photos, const std::string& tag,
                     double squareSize, const char* lensModel, bool software,
                     std::filesystem::path& original, DepthCalibrationFrame*& main) {
  const auto work = std::filesystem::path(TARV::testsupport::ProcessScratchFolder()) /
                    ("photograph-calibration-" + tag);
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  for (const std::string& photo : photos)
    std::filesystem::copy_file(std::filesystem::path(kPhotoDir) / photo, work / photo);
  original = std::filesystem::current_path();
  std::filesystem::current_path(work);
  ASSERT_EQ(WriteImageListFile("left.lst", photos), 0);
  CalibrationProject project;
  project.lists.AddCCDCamera("left.lst", false, "");
  project.settings.xCorners = std::to_string(kCornersX);
  project.settings.yCorners = std::to_string(kCornersY);
  project.settings.squareSize = std::to_string(squareSize);
  project.settings.softwareRendering = software;
  project.settings.topLeftBlack = true;
  project.settings.radialDistortionModel = lensModel;
  ASSERT_EQ(project.XMLWrite("photographs.dcp", 0, false), 0);

  main = new DepthCalibrationFrame("KOV Trellan Version:0.8.12", wxPoint(0, 0), wxSize(820, 650),
                                   "photographs.dcp");
  {
    DialogRecorder boxes;
    Click(main->projectFrame, ID_PROJECT_OK);
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
  }
  ASSERT_EQ(main->numCCDCameras, 1);
  ASSERT_EQ(main->numPMDCameras, 0);
  {
    DialogRecorder boxes;
    Click(main, ID_AUTO);
    for (int i = 0; i < 3000 && main->autoRunning; ++i) Pump(1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Last image done");
  }
  for (std::size_t j = 0; j < photos.size(); ++j) {
    ASSERT_TRUE(main->ccdCornersValid[0][j]) << photos[j];
    EXPECT_FALSE(StartsAtWhiteSquare(photos[j], main->ccdCornerLists[0][j])) << photos[j];
  }
}

/// Takes the program's reprojection error when the run shows the errors of its corner stages.
class StageRms : public wxModalDialogHook {
 public:
  explicit StageRms(DepthCalibrationFrame& main) : main_(main) { Register(); }
  ~StageRms() override { Unregister(); }
  double atRenderingStage = -1.0;

 protected:
  int Enter(wxDialog* dialog) override {
    if (dialog->GetTitle() == "Reprojection error" && atRenderingStage < 0.0)
      atRenderingStage = ProgramRms(main_);
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  DepthCalibrationFrame& main_;
};

/// A lens model of the project and the OpenCV flags that estimate the same terms.
struct LensModel {
  const char* name;
  int openCvFlags;
};

void PrintTo(const LensModel& model, std::ostream* out) {
  *out << model.name;
}

class PhotographCalibration : public ::testing::TestWithParam<LensModel> {};

TEST_P(PhotographCalibration, ReprojectionErrorMatchesOpenCv) {
  std::vector<std::string> photos = InstalledPhotographs();
  if (photos.size() < 3)
    GTEST_SKIP() << "the board photographs of the Debian package opencv-doc are not installed ("
                 << kPhotoDir << "/left01.jpg ...)";
  // Every third photograph: five shots hold the program to OpenCV's calibration of the same
  // corners in a third of the time all thirteen take.
  std::vector<std::string> everyThird;
  for (std::size_t i = 0; i < photos.size(); i += 3) everyThird.push_back(photos[i]);
  photos = everyThird;
  const LensModel model = GetParam();
  std::filesystem::path original;
  DepthCalibrationFrame* main = nullptr;
  ASSERT_NO_FATAL_FAILURE(
      OpenPhotographs(photos, model.name, kSquareSize, model.name, true, original, main));
  const auto start = std::chrono::steady_clock::now();
  {
    DialogRecorder boxes;
    Click(main, ID_APPROXIMATE);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Reprojection error");
  }
  const double approximated = ProgramRms(*main);

  DialogRecorder boxes;
  StageRms stage(*main);  // registered last, so it sees the box before the recorder answers it
  Click(main, ID_CALIBRATE);
  ASSERT_TRUE(main->calibrationStarted);
  auto done = [&boxes] {
    for (const auto& box : boxes.shown)
      if (box.caption == "Info" || box.caption == "Error") return true;
    return false;
  };
  while (!done() && std::chrono::steady_clock::now() - start < std::chrono::minutes(20)) Pump(5);
  ASSERT_TRUE(done()) << "the calibration run did not end";
  ASSERT_EQ(boxes.shown.back().caption, "Info") << boxes.shown.back().message;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(TARV::testsupport::SaveScreenshot(
      main, TARV::testsupport::ScreenshotPath(std::string("photographs_") + model.name + ".png")));

  const double ours = ProgramRms(*main);
  cv::Mat K, distortion;
  const double theirs = OpenCvRms(*main, model.openCvFlags, K, distortion);
  const auto* camera =
      dynamic_cast<TARV::ProjectionParametersPerspective*>(main->ccdCameras[0].GetParameters(0));
  ASSERT_NE(camera, nullptr);
  double k1, k2, p1, p2, r0;
  camera->GetDistortion(k1, k2, p1, p2, r0);
  const auto firstImage = std::find_if(main->imageIndices[0].begin(), main->imageIndices[0].end(),
                                       [](int image) { return image >= 0; });
  ASSERT_NE(firstImage, main->imageIndices[0].end());
  std::printf("%s: lens blur %.3f px\n", model.name, main->estimator.GetLensBlur(*firstImage));
  std::printf(
      "%s, %zu photographs, %.0f s: reprojection RMS approximated %.4f px, after the corner "
      "stages %.4f px, calibrated %.4f px; OpenCV %.4f px\n"
      "  ours:   fx %.2f fy %.2f cx %.2f cy %.2f k1 %.5f k2 %.5f p1 %.6f p2 %.6f\n"
      "  OpenCV: fx %.2f fy %.2f cx %.2f cy %.2f k1 %.5f k2 %.5f p1 %.6f p2 %.6f\n",
      model.name, photos.size(), seconds, approximated, stage.atRenderingStage, ours, theirs,
      camera->GetK()[0][0], camera->GetK()[1][1], camera->GetK()[0][2], camera->GetK()[1][2], k1,
      k2, p1, p2, K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2), K.at<double>(1, 2),
      distortion.at<double>(0), distortion.at<double>(1), distortion.at<double>(2),
      distortion.at<double>(3));
  ASSERT_GE(stage.atRenderingStage, 0.0) << "the run showed no reprojection errors";
  EXPECT_LE(stage.atRenderingStage, 1.02 * theirs);
  EXPECT_LE(ours, kRenderingDrift * theirs);

  main->Destroy();
  Pump(3);
  std::filesystem::current_path(original);
}

// A printed board of 25 mm squares, 0.3 to 0.7 m from the camera, on three photographs: both
// renderers converge, and the error the done box reports is the corner error of the final
// estimate on the board the rendering stage fits (z = 0, as OpenCV places it).
class SmallBoardPhotographs : public ::testing::TestWithParam<bool> {};

TEST_P(SmallBoardPhotographs, ConvergeAndReportTheErrorOfTheirEstimate) {
  std::vector<std::string> photos = InstalledPhotographs();
  if (photos.size() < 3)
    GTEST_SKIP() << "the board photographs of the Debian package opencv-doc are not installed ("
                 << kPhotoDir << "/left01.jpg ...)";
  photos.resize(3);
  const bool software = GetParam();
  const double square = 25.0;
  std::filesystem::path original;
  DepthCalibrationFrame* main = nullptr;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(OpenPhotographs(photos, software ? "25mm-software" : "25mm-opengl",
                                          square, "Bouguet_Radial", software, original, main));
  {
    DialogRecorder boxes;
    Click(main, ID_APPROXIMATE);
    ASSERT_EQ(boxes.shown.size(), 1u);
  }
  DialogRecorder boxes;
  Click(main, ID_CALIBRATE);
  const auto done = [&boxes] {
    for (const auto& box : boxes.shown)
      if (box.caption == "Info" || box.caption == "Error") return true;
    return false;
  };
  while (!done() && std::chrono::steady_clock::now() - start < std::chrono::minutes(10)) Pump(5);
  ASSERT_TRUE(done()) << "the calibration run did not end";
  ASSERT_EQ(boxes.shown.back().caption, "Info") << boxes.shown.back().message;
  const std::string& message = boxes.shown.back().message;
  const std::string label = "Final reprojection error (RMS) CCD camera:0 : ";
  const std::size_t at = message.find(label);
  ASSERT_NE(at, std::string::npos) << message;
  const double reported = std::stod(message.substr(at + label.size()));

  // OpenCV's projection of the board at z = 0 through the final camera and poses.
  const auto* camera =
      dynamic_cast<TARV::ProjectionParametersPerspective*>(main->ccdCameras[0].GetParameters(0));
  ASSERT_NE(camera, nullptr);
  cv::Mat K(3, 3, CV_64F), distortion(4, 1, CV_64F);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) K.at<double>(i, j) = camera->GetK()[i][j];
  double r0 = 0.0;
  camera->GetDistortion(distortion.at<double>(0), distortion.at<double>(1),
                        distortion.at<double>(2), distortion.at<double>(3), r0);
  std::vector<cv::Point3f> board;
  for (int r = 0; r < kCornersY; ++r)
    for (int c = 0; c < kCornersX; ++c)
      board.emplace_back(static_cast<float>(c * square), static_cast<float>(r * square), 0.f);
  double sum = 0.0;
  int count = 0;
  for (std::size_t j = 0; j < photos.size(); ++j) {
    const TARV::RMatrix& R = main->ccdBoardRotations[0][j];
    const TARV::Vector3& c = main->ccdBoardTranslations[0][j];
    cv::Mat Rcv(3, 3, CV_64F), t(3, 1, CV_64F), rvec;
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) Rcv.at<double>(a, b) = R[b][a];  // board to camera
      t.at<double>(a) = -(R[0][a] * c[0] + R[1][a] * c[1] + R[2][a] * c[2]);
    }
    cv::Rodrigues(Rcv, rvec);
    std::vector<cv::Point2f> projected;
    cv::projectPoints(board, rvec, t, K, distortion, projected);
    for (std::size_t k = 0; k < projected.size(); ++k) {
      const TARV::HomgPoint2D& corner = main->ccdCornerLists[0][j][k];
      const double dx = projected[k].x - corner[0], dy = projected[k].y - corner[1];
      sum += dx * dx + dy * dy;
      ++count;
    }
  }
  const double recomputed = std::sqrt(sum / count);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("25 mm squares, %s rendering, %.0f s: reported %.4f px, recomputed %.4f px\n",
              software ? "software" : "OpenGL", seconds, reported, recomputed);
  EXPECT_NEAR(reported, recomputed, 0.01 * recomputed);
  EXPECT_LT(reported, 0.5);

  main->Destroy();
  Pump(3);
  std::filesystem::current_path(original);
}

INSTANTIATE_TEST_SUITE_P(Rendering, SmallBoardPhotographs, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "software" : "opengl");
                         });

// The project's lens models: k1 k2 only, then k1 k2 p1 p2; neither has k3.
INSTANTIATE_TEST_SUITE_P(
    LensModels, PhotographCalibration,
    ::testing::Values(LensModel{"Bouguet_Radial", cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K3},
                      LensModel{"Bouguet_Full", cv::CALIB_FIX_K3}),
    [](const ::testing::TestParamInfo<LensModel>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace KOV

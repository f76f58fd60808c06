#include "Tools/calibration/sample/SampleProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Base/Common/CommonTestSupport.h"
#include "Base/Geometry/HomgPoint3D.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Tools/calibration/pmd/ImageIOPMDXML.h"
#include "Tools/calibration/project/CalibrationProject.h"
#include "Utils/Param.h"

namespace KOV {
namespace {

using TARV::HomgPoint2D;
using TARV::Image;

const std::string kDir = KOV_SAMPLE_PROJECT_DIR;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Frame {
  Image<unsigned char> grey;
  Image<float> distance;
  Image<float> amplitude;
};

Frame LoadFrame(const std::string& path) {
  Frame frame;
  EXPECT_EQ(ImageIOPMDXML().LoadPMDImageXML(path, frame.grey, frame.distance, frame.amplitude), 0)
      << path;
  return frame;
}

template <class T>
std::vector<T> Values(const Image<T>& image) {
  return std::vector<T>(image.GetImageData(), image.GetImageData() + image.GetPixelCount());
}

class SampleProjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(truth_.XMLRead(kDir + "/truth-shots.xml"), 0); }

  // The camera of a shot at its world pose, as the truth file places it.
  std::unique_ptr<TARV::ProjectionParametersBase> Camera(int shot, int cam) const {
    const TARV::Projection& rig = truth_.shots[shot].rig;
    std::unique_ptr<TARV::ProjectionParametersBase> camera(rig.GetParameters(cam)->Clone());
    camera->SetR(rig.GetGlobalR(cam));
    camera->SetC(rig.GetGlobalC(cam));
    return camera;
  }

  // The inner corners that OpenCV finds and refines in the image of a shot, put into the
  // truth's order by nearest true corner; empty when the board is not found.
  std::vector<cv::Point2f> FindCorners(std::size_t shot, std::size_t cam) const {
    const std::string path = kDir + "/" + truth_.shots[shot].images[cam];
    cv::Mat grey;
    if (cam < SampleScene::kNumCCDCameras) {
      grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    } else {
      const Frame frame = LoadFrame(path);
      cv::Mat(frame.amplitude.GetHeight(), frame.amplitude.GetWidth(), CV_32F,
              const_cast<float*>(frame.amplitude.GetImageData()))
          .convertTo(grey, CV_8U, 255.0 / 2000.0);
    }
    std::vector<cv::Point2f> found;
    if (grey.empty() || !cv::findChessboardCorners(
                            grey, cv::Size(truth_.board.cornersX, truth_.board.cornersY), found)) {
      return {};
    }
    const int window = cam < SampleScene::kNumCCDCameras ? 5 : 3;
    cv::cornerSubPix(grey, found, cv::Size(window, window), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS | cv::TermCriteria::COUNT, 100, 1e-4));
    const std::vector<HomgPoint2D>& truth = truth_.shots[shot].corners[cam];
    std::vector<cv::Point2f> ordered(truth.size(), cv::Point2f(NAN, NAN));
    for (const cv::Point2f& f : found) {
      std::size_t best = 0;
      for (std::size_t k = 1; k < truth.size(); ++k) {
        if (std::hypot(f.x - truth[k][0], f.y - truth[k][1]) <
            std::hypot(f.x - truth[best][0], f.y - truth[best][1])) {
          best = k;
        }
      }
      ordered[best] = f;
    }
    return ordered;
  }

  SampleTruth truth_;
};

// The generator is deterministic and the committed files are its output: text files byte for
// byte, images and frames value for value (their compressed bytes belong to the libraries).
TEST_F(SampleProjectTest, CommittedFilesAreTheGeneratorsOutput) {
  TARV::testsupport::TempDir dir;
  ASSERT_EQ(WriteSampleProject(SampleScene(), dir.path()), 0);
  std::set<std::string> generated, committed;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    generated.insert(entry.path().filename().string());
  }
  for (const auto& entry : std::filesystem::directory_iterator(kDir)) {
    committed.insert(entry.path().filename().string());
  }
  EXPECT_EQ(generated, committed);
  for (const std::string& name : generated) {
    const std::string ours = dir.file(name);
    const std::string theirs = kDir + "/" + name;
    const std::string extension = std::filesystem::path(name).extension().string();
    if (extension == ".png") {
      const cv::Mat a = cv::imread(ours, cv::IMREAD_UNCHANGED);
      const cv::Mat b = cv::imread(theirs, cv::IMREAD_UNCHANGED);
      ASSERT_EQ(a.size(), b.size()) << name;
      EXPECT_EQ(a.type(), CV_8UC3) << name;
      EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0) << name;
    } else if (extension == ".pmd") {
      const Frame a = LoadFrame(ours);
      const Frame b = LoadFrame(theirs);
      EXPECT_EQ(Values(a.distance), Values(b.distance)) << name;
      EXPECT_EQ(Values(a.amplitude), Values(b.amplitude)) << name;
      EXPECT_EQ(Values(a.grey), Values(b.grey)) << name;
    } else {
      EXPECT_EQ(Bytes(ours), Bytes(theirs)) << name;
    }
  }
}

// The project file reads back into a project that "OK" accepts, with three cameras whose lists
// name the same number of existing images; the true rig names its cameras as the set-up does.
TEST_F(SampleProjectTest, ProjectIsAcceptedAndNamesEveryImage) {
  CalibrationProject project;
  ASSERT_EQ(project.XMLRead(kDir + "/sample.dcp"), 0);
  // The lists name their images relative to the project's folder, where the program runs.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(kDir);
  AcceptedProject accepted;
  const std::string problem = CheckProject(project.lists, project.settings, accepted);
  std::filesystem::current_path(previous);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(accepted.cornersX, truth_.board.cornersX);
  EXPECT_EQ(accepted.cornersY, truth_.board.cornersY);
  EXPECT_EQ(accepted.squareSize, truth_.board.squareSize);
  EXPECT_EQ(accepted.topLeftBlack, truth_.board.topLeftBlack);
  EXPECT_EQ(accepted.depthErrorModel, TARV::DEPTH_MODEL_LINEAR);
  EXPECT_EQ(accepted.radialDistortionModel, TARV::DISTYPE_RADIAL);

  std::vector<std::string> lists = project.lists.ccdImageListFiles;
  lists.insert(lists.end(), project.lists.depthImageListFiles.begin(),
               project.lists.depthImageListFiles.end());
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(project.lists.intensityImageListFiles, project.lists.depthImageListFiles);
  EXPECT_EQ(project.lists.amplitudeImageListFiles, project.lists.depthImageListFiles);
  const std::vector<std::string> kinds = {
      "-CCD-Perspective-Camera-00", "-CCD-Perspective-Camera-01", "-PMD-Perspective-Camera-00"};
  TARV::Projection rig;
  ASSERT_EQ(rig.Load(kDir + "/truth.proj"), 0);
  ASSERT_EQ(rig.GetNumCameras(), 3u);
  for (std::size_t cam = 0; cam < lists.size(); ++cam) {
    std::vector<std::string> images;
    ASSERT_EQ(TARV::Param::ParseListFile(kDir + "/" + lists[cam], images), 0);
    ASSERT_EQ(images.size(), truth_.shots.size());
    for (std::size_t shot = 0; shot < images.size(); ++shot) {
      EXPECT_EQ(images[shot], truth_.shots[shot].images[cam]);
      EXPECT_TRUE(std::filesystem::is_regular_file(kDir + "/" + images[shot])) << images[shot];
    }
    EXPECT_EQ(rig.GetParameters(cam)->GetIdentifier(),
              std::filesystem::path(lists[cam]).stem().string() + kinds[cam]);
  }
  EXPECT_NE(dynamic_cast<TARV::ProjectionParametersPerspectiveDepth*>(rig.GetParameters(2)),
            nullptr);
}

// Every shot holds the true rig, sees the whole board with its margin in every camera, and its
// stored corners are the projections of the board's inner corners.
TEST_F(SampleProjectTest, ShotsHoldTheRigAndSeeTheWholeBoard) {
  TARV::Projection rig;
  ASSERT_EQ(rig.Load(kDir + "/truth.proj"), 0);
  ASSERT_EQ(truth_.shots.size(), 12u);
  const SampleBoard& board = truth_.board;
  const double s = board.squareSize;
  for (std::size_t shot = 0; shot < truth_.shots.size(); ++shot) {
    const TARV::Projection& placed = truth_.shots[shot].rig;
    ASSERT_EQ(placed.GetNumCameras(), 3u);
    EXPECT_FALSE(placed.DoIntrinsicsDiffer(rig)) << shot;
    for (unsigned cam = 1; cam < 3; ++cam) {
      EXPECT_LT((placed.GetC(cam) - rig.GetC(cam)).NormL2(), 1e-9);
    }
    for (unsigned cam = 0; cam < 3; ++cam) {
      const auto camera = Camera(static_cast<int>(shot), static_cast<int>(cam));
      const double w = camera->GetImageWidth();
      const double h = camera->GetImageHeight();
      for (const double x : {-2 * s, (board.cornersX + 1) * s}) {
        for (const double y : {-2 * s, (board.cornersY + 1) * s}) {
          const HomgPoint2D p = camera->Project(TARV::HomgPoint3D(x, y, 0, 1), false);
          EXPECT_TRUE(p[0] / p[2] > 2 && p[0] / p[2] < w - 3 && p[1] / p[2] > 2 &&
                      p[1] / p[2] < h - 3)
              << "shot " << shot << " camera " << cam << " plate corner " << p[0] / p[2] << ", "
              << p[1] / p[2];
        }
      }
      const std::vector<HomgPoint2D>& corners = truth_.shots[shot].corners[cam];
      ASSERT_EQ(corners.size(), static_cast<std::size_t>(board.cornersX * board.cornersY));
      for (int j = 0; j < board.cornersY; ++j) {
        for (int i = 0; i < board.cornersX; ++i) {
          const HomgPoint2D p = camera->Project(TARV::HomgPoint3D(i * s, j * s, 0, 1), false);
          const HomgPoint2D& stored = corners[j * board.cornersX + i];
          EXPECT_NEAR(p[0] / p[2], stored[0], 1e-6);
          EXPECT_NEAR(p[1] / p[2], stored[1], 1e-6);
        }
      }
    }
  }
}

// OpenCV's detector finds every inner corner of every colour image within 0.1 px of the truth,
// and of every time-of-flight amplitude image within 0.15 px.
TEST_F(SampleProjectTest, OpenCVFindsEveryCornerAtTheTruth) {
  for (std::size_t shot = 0; shot < truth_.shots.size(); ++shot) {
    for (std::size_t cam = 0; cam < SampleScene::kNumCameras; ++cam) {
      const std::vector<cv::Point2f> found = FindCorners(shot, cam);
      const std::vector<HomgPoint2D>& truth = truth_.shots[shot].corners[cam];
      ASSERT_EQ(found.size(), truth.size()) << truth_.shots[shot].images[cam];
      double worst = 0.0;
      for (std::size_t k = 0; k < truth.size(); ++k) {
        // A true corner that no found corner is nearest to stays NaN and fails here.
        worst = std::max(worst, static_cast<double>(std::hypot(found[k].x - truth[k][0],
                                                               found[k].y - truth[k][1])));
        ASSERT_FALSE(std::isnan(found[k].x)) << truth_.shots[shot].images[cam] << " corner " << k;
      }
      EXPECT_LT(worst, cam < SampleScene::kNumCCDCameras ? 0.1 : 0.15)
          << truth_.shots[shot].images[cam];
    }
  }
}

// OpenCV's calibration from those corners, with the same lens model (k1, k2), gives back the
// true intrinsics of every camera: the images hold exactly the cameras of the truth.
TEST_F(SampleProjectTest, OpenCVCalibratesTheTrueCameras) {
  TARV::Projection rig;
  ASSERT_EQ(rig.Load(kDir + "/truth.proj"), 0);
  std::vector<cv::Point3f> board;
  for (int j = 0; j < truth_.board.cornersY; ++j) {
    for (int i = 0; i < truth_.board.cornersX; ++i) {
      board.emplace_back(static_cast<float>(i * truth_.board.squareSize),
                         static_cast<float>(j * truth_.board.squareSize), 0.0f);
    }
  }
  // k1 and k2 trade against each other where the board is seen, so the lens is compared by
  // its radial shift f r (g' - g) at the normalised radius 0.3, where every camera sees the board.
  struct Tolerance {
    double focal, centre, shift;
  };
  const Tolerance kTolerances[] = {{0.002, 1.0, 0.15}, {0.002, 1.0, 0.15}, {0.01, 1.5, 0.15}};
  for (std::size_t cam = 0; cam < SampleScene::kNumCameras; ++cam) {
    std::vector<std::vector<cv::Point3f>> objects;
    std::vector<std::vector<cv::Point2f>> images;
    for (std::size_t shot = 0; shot < truth_.shots.size(); ++shot) {
      images.push_back(FindCorners(shot, cam));
      ASSERT_EQ(images.back().size(), board.size());
      objects.push_back(board);
    }
    const auto* camera =
        dynamic_cast<const TARV::ProjectionParametersPerspective*>(rig.GetParameters(cam));
    ASSERT_NE(camera, nullptr);
    const cv::Size size(camera->GetImageWidth(), camera->GetImageHeight());
    cv::Mat K, distortion;
    std::vector<cv::Mat> rotations, translations;
    const double rms =
        cv::calibrateCamera(objects, images, size, K, distortion, rotations, translations,
                            cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K3);
    double k1, k2, p1, p2, r0;
    camera->GetDistortion(k1, k2, p1, p2, r0);
    const double f = camera->GetFocalLength();
    const Tolerance& tolerance = kTolerances[cam];
    SCOPED_TRACE(camera->GetIdentifier());
    EXPECT_LT(rms, 0.1);
    EXPECT_NEAR(K.at<double>(0, 0), f, tolerance.focal * f);
    EXPECT_NEAR(K.at<double>(1, 1), f * camera->GetAspectRatio(), tolerance.focal * f);
    EXPECT_NEAR(K.at<double>(0, 2), camera->GetPrincipalX(), tolerance.centre);
    EXPECT_NEAR(K.at<double>(1, 2), camera->GetPrincipalY(), tolerance.centre);
    const double r = 0.3;
    const double shift =
        f * r *
        ((distortion.at<double>(0) - k1) * r * r + (distortion.at<double>(1) - k2) * r * r * r * r);
    EXPECT_LT(std::abs(shift), tolerance.shift);
  }
}

// Every frame loads through the frame reader at the camera's size; at the pixel nearest to each
// inner corner the distance is the true one along the pixel's ray with the linear error
// 1.01 d + 10 mm, and the grey values and amplitudes show the board.
TEST_F(SampleProjectTest, FramesCarryTheDepthErrorAndShowTheBoard) {
  EXPECT_DOUBLE_EQ(truth_.depthOffset, 10.0);
  EXPECT_DOUBLE_EQ(truth_.depthScale, 1.01);
  const double s = truth_.board.squareSize;
  for (std::size_t shot = 0; shot < truth_.shots.size(); ++shot) {
    const Frame frame = LoadFrame(kDir + "/" + truth_.shots[shot].images[2]);
    const auto camera = Camera(static_cast<int>(shot), 2);
    ASSERT_EQ(frame.distance.GetWidth(), camera->GetImageWidth());
    ASSERT_EQ(frame.distance.GetHeight(), camera->GetImageHeight());
    ASSERT_EQ(frame.amplitude.GetPixelCount(), frame.distance.GetPixelCount());
    ASSERT_EQ(frame.grey.GetPixelCount(), frame.distance.GetPixelCount());
    const unsigned width = frame.distance.GetWidth();
    for (const HomgPoint2D& corner : truth_.shots[shot].corners[2]) {
      const double x = std::round(corner[0]);
      const double y = std::round(corner[1]);
      const TARV::Vector3 ray = camera->GetR() * camera->UnProjectLocal(HomgPoint2D(x, y), false);
      const double distance = -camera->GetC()[2] / ray[2];
      const std::size_t index = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
      EXPECT_NEAR(frame.distance.GetImageData()[index], 1.01 * distance + 10.0, 0.06);
    }
    // Centres of the first two squares of the first row: black, then white.
    for (const int column : {0, 1}) {
      const HomgPoint2D p =
          camera->Project(TARV::HomgPoint3D((column - 0.5) * s, -0.5 * s, 0, 1), false);
      const std::size_t index = static_cast<std::size_t>(std::lround(p[1] / p[2])) * width +
                                static_cast<std::size_t>(std::lround(p[0] / p[2]));
      EXPECT_NEAR(frame.amplitude.GetImageData()[index], column == 0 ? 160.0 : 1840.0, 0.05);
      EXPECT_EQ(frame.grey.GetImageData()[index], column == 0 ? 20 : 235);
    }
  }
}

}  // namespace
}  // namespace KOV

/*
 * Renders every camera's view of every shot of a SampleScene and writes the sample project's files
 * to a folder. WriteSampleProject drives the whole job: CCD cameras get colour PNGs through
 * WriteColourImage, and the time-of-flight camera gets XML frames through WritePMDFrame, whose
 * pixel rows Rows turns into text. After the images come the per-camera list files, the project
 * file, the true rig and the SampleTruth. SampleTruth::FromScene gathers the depth error and true
 * corners from the scene, and XMLOut and XMLIn write and read the same element layout. Any failure
 * returns -1 at once, and files already written stay in the folder.
 */
#include "Tools/calibration/sample/SampleProject.h"

#include <cmath>
#include <sstream>

#include <opencv2/imgcodecs.hpp>

#include "Base/Common/Diagnostics.h"
#include "Tools/calibration/project/CalibrationProject.h"

namespace KOV {

using TARV::XMLIO;

namespace {

// Names inside the project folder used by WriteProjectFile and WriteSampleProject; the image lists
// instead take their names from SampleScene::CameraName.
const char* const kProjectFile = "sample.dcp";
const char* const kRigFile = "truth.proj";
const char* const kShotsFile = "truth-shots.xml";

// Reflectance to colour: black and white paper under slightly warm light.
const double kLight[3] = {255.0, 246.0, 226.0};
// Reflectance to amplitude of the time-of-flight camera.
constexpr double kAmplitudeScale = 2000.0;

// Numbers of a w x h image row by row, a line per row, rounded to `step`.
std::string Rows(const float* values, unsigned width, unsigned height, double scale, double step) {
  // The leading newline puts the first row on its own line inside the element's content.
  std::string text = "\n";
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      if (x > 0) text += ' ';
      // Values are scaled first, then rounded to a multiple of step: 1234.56 mm with scale 0.001
      // and step 1e-4 gives 12345.6 steps, rounded to 12346, written as 1.2346.
      text += XMLIO::toText(std::round(values[y * width + x] * scale / step) * step);
    }
    text += '\n';
  }
  return text;
}

// Each reflectance is multiplied by the light colour per channel, so reflectance 0.5 gives red
// 128, green 123 and blue 113.
int WriteColourImage(const std::string& fileName, const TARV::Image<float>& reflectance) {
  const unsigned width = reflectance.GetWidth();
  const unsigned height = reflectance.GetHeight();
  cv::Mat bgr(static_cast<int>(height), static_cast<int>(width), CV_8UC3);
  const float* in = reflectance.GetImageData();
  for (unsigned y = 0; y < height; ++y) {
    auto* row = bgr.ptr<cv::Vec3b>(static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // OpenCV stores pixels as BGR, so channel c of kLight (red first) goes to index 2 - c;
        // saturate_cast clamps results outside 0..255.
        row[x][2 - c] =
            cv::saturate_cast<unsigned char>(std::lround(in[y * width + x] * kLight[c]));
      }
    }
  }
  // Level 9 only trades time for file size, since PNG is lossless; imwrite picks the format from
  // the name's ".png" extension.
  if (!cv::imwrite(fileName, bgr, {cv::IMWRITE_PNG_COMPRESSION, 9})) {
    KOV_ERR("could not write " << fileName);
    return -1;
  }
  return 0;
}

// The time-of-flight camera has one list file, registered as its intensity, depth and amplitude
// list alike, because each frame carries all three.
int WriteProjectFile(const std::string& dir, const SampleScene& scene) {
  const SampleBoard& board = scene.Board();
  CalibrationProject project;
  for (int cam = 0; cam < SampleScene::kNumCCDCameras; ++cam) {
    project.lists.AddCCDCamera(std::string(SampleScene::CameraName(cam)) + ".lst",
                               scene.Spherical(cam), "");
  }
  const std::string tof =
      std::string(SampleScene::CameraName(SampleScene::kNumCCDCameras)) + ".lst";
  project.lists.AddIntensityCamera(tof, "");
  project.lists.depthImageListFiles.push_back(tof);
  project.lists.amplitudeImageListFiles.push_back(tof);
  project.settings.xCorners = std::to_string(board.cornersX);
  project.settings.yCorners = std::to_string(board.cornersY);
  project.settings.squareSize = std::to_string(board.squareSize);
  project.settings.topLeftBlack = board.topLeftBlack;
  project.settings.depthErrorModel = kDepthErrorModels[TARV::DEPTH_MODEL_LINEAR];
  project.settings.radialDistortionModel = kRadialDistortionModels[TARV::DISTYPE_RADIAL];
  // Any nonzero result of XMLWrite is reported as -1.
  return project.XMLWrite(dir + "/" + kProjectFile, 0, false) == 0 ? 0 : -1;
}

}  // namespace

// Shot numbers are zero-padded to two digits: shot 3 gives "03", while 100 or more keeps all its
// digits.
std::string SampleImageName(int cam, int shot) {
  std::string number = std::to_string(shot);
  if (number.size() < 2) number.insert(0, 2 - number.size(), '0');
  return std::string(SampleScene::CameraName(cam)) + "-" + number +
         (cam < SampleScene::kNumCCDCameras ? ".png" : ".pmd");
}

// The depth parameters come from camera kNumCCDCameras of the rig; at() throws std::out_of_range
// when fewer than two are present.
SampleTruth SampleTruth::FromScene(const SampleScene& scene) {
  SampleTruth truth;
  truth.board = scene.Board();
  std::vector<double> depth;
  dynamic_cast<const TARV::ProjectionParametersPerspectiveDepth&>(
      *scene.Rig().GetParameters(SampleScene::kNumCCDCameras))
      .GetDepthCalibrationParameters(depth);
  truth.depthOffset = depth.at(0);
  // The second parameter is held as a deviation from 1, so 0.01 becomes a scale of 1.01.
  truth.depthScale = 1.0 + depth.at(1);
  for (int s = 0; s < scene.NumShots(); ++s) {
    Shot shot;
    shot.rig = scene.ShotRig(s);
    // Names and corners are pushed in camera order, so index cam of both vectors refers to the
    // same camera.
    for (int cam = 0; cam < SampleScene::kNumCameras; ++cam) {
      shot.images.push_back(SampleImageName(cam, s));
      shot.corners.push_back(scene.Corners(*scene.Camera(s, cam)));
    }
    truth.shots.push_back(std::move(shot));
  }
  return truth;
}

int SampleTruth::XMLGetClassName(std::string& className, double& version) {
  className = "SampleTruth";
  version = 1.0;
  return 0;
}

int SampleTruth::XMLOut(xmlNodePtr root, XMLIO& io) {
  xmlNodePtr node = io.addChildNode(root, "Board");
  io.addAttribute(node, "XCorners", board.cornersX);
  io.addAttribute(node, "YCorners", board.cornersY);
  io.addAttribute(node, "Squaresize", board.squareSize);
  io.addAttribute(node, "TopLeftBlack", board.topLeftBlack);
  node = io.addChildNode(root, "DepthError");
  io.addAttribute(node, "Offset", depthOffset);
  io.addAttribute(node, "Scale", depthScale);
  for (std::size_t s = 0; s < shots.size(); ++s) {
    xmlNodePtr shotNode = io.addChildNode(root, "Shot");
    io.addAttribute(shotNode, "Index", static_cast<int>(s));
    if (shots[s].rig.XMLOut(io.addChildNode(shotNode, "Projection"), io) != 0) return -1;
    for (std::size_t cam = 0; cam < shots[s].corners.size(); ++cam) {
      xmlNodePtr corners = io.addChildNode(shotNode, "Corners");
      io.addAttribute(corners, "Camera", static_cast<int>(cam));
      io.addAttribute(corners, "Image", shots[s].images[cam]);
      std::vector<double> values;
      // Only the first two coordinates of each homogeneous point are written, as a flat x y x y
      // ... list.
      for (const TARV::HomgPoint2D& p : shots[s].corners[cam]) {
        values.push_back(p[0]);
        values.push_back(p[1]);
      }
      io.addContent(corners, XMLIO::toText(values));
    }
  }
  return 0;
}

int SampleTruth::XMLIn(xmlNodePtr root, XMLIO& io) {
  xmlNodePtr node = io.getChild(root, "Board");
  board.cornersX = io.getAttributeValueInt(node, "XCorners");
  board.cornersY = io.getAttributeValueInt(node, "YCorners");
  board.squareSize = io.getAttributeValueInt(node, "Squaresize");
  board.topLeftBlack = io.getAttributeValueBool(node, "TopLeftBlack");
  node = io.getChild(root, "DepthError");
  depthOffset = io.getAttributeValueDouble(node, "Offset");
  depthScale = io.getAttributeValueDouble(node, "Scale");
  // Clearing first keeps a second read from appending to shots left over from an earlier read.
  shots.clear();
  for (xmlNodePtr shotNode = io.getChild(root, "Shot"); shotNode != nullptr;
       shotNode = io.getNextChild(shotNode)) {
    // Siblings other than Shot elements are skipped.
    if (io.getNodeName(shotNode) != "Shot") continue;
    Shot shot;
    if (shot.rig.XMLIn(io.getChild(shotNode, "Projection"), io) != 0) return -1;
    // The Camera and Index attributes are not read: a shot's position and its corner lists' order
    // give the indices.
    for (xmlNodePtr corners = io.getFirstChild(shotNode); corners != nullptr;
         corners = io.getNextChild(corners)) {
      if (io.getNodeName(corners) != "Corners") continue;
      const std::vector<double> values = io.getNodeContentVecDbl(corners);
      // Every list must hold two numbers per inner corner, e.g. 2 * 9 * 6 = 108 for a 9 x 6 board;
      // otherwise the read stops with -1, keeping the shots already read.
      if (values.size() != 2u * board.cornersX * board.cornersY) return -1;
      std::vector<TARV::HomgPoint2D> points;
      for (std::size_t i = 0; i < values.size(); i += 2)
        points.emplace_back(values[i], values[i + 1]);
      shot.images.push_back(io.getAttributeValueString(corners, "Image"));
      shot.corners.push_back(std::move(points));
    }
    shots.push_back(std::move(shot));
  }
  return 0;
}

int WritePMDFrame(const std::string& fileName, const TARV::Image<float>& distance,
                  const TARV::Image<float>& amplitude, const TARV::Image<unsigned char>& grey) {
  const unsigned width = distance.GetWidth();
  const unsigned height = distance.GetHeight();
  XMLIO io;
  xmlNodePtr root = io.create("frame");
  io.addAttribute(root, "width", static_cast<int>(width));
  io.addAttribute(root, "height", static_cast<int>(height));
  // The frame stores metres; 0.1 mm is far below a time-of-flight camera's noise.
  io.addContent(io.addChildNode(root, "distance"),
                Rows(distance.GetImageData(), width, height, 0.001, 1e-4));
  // The grey bytes are copied into floats so that Rows can format them; scale 1 and step 1 keep
  // them whole numbers.
  std::vector<float> greyValues(grey.GetImageData(), grey.GetImageData() + width * height);
  io.addContent(io.addChildNode(root, "grayscale"), Rows(greyValues.data(), width, height, 1, 1));
  io.addContent(io.addChildNode(root, "amplitude"),
                Rows(amplitude.GetImageData(), width, height, 1, 0.1));
  io.SetCompression(9);
  // io.write's result is returned unchanged.
  return io.write(fileName, false);
}

int WriteSampleProject(const SampleScene& scene, const std::string& dir) {
  // One name list per camera, filled shot by shot and written only after every image has been
  // written.
  std::vector<std::vector<std::string>> lists(SampleScene::kNumCameras);
  for (int shot = 0; shot < scene.NumShots(); ++shot) {
    for (int cam = 0; cam < SampleScene::kNumCameras; ++cam) {
      const std::string name = SampleImageName(cam, shot);
      lists[cam].push_back(name);
      const auto camera = scene.Camera(shot, cam);
      const TARV::Image<float> reflectance = scene.RenderReflectance(*camera);
      if (cam < SampleScene::kNumCCDCameras) {
        if (WriteColourImage(dir + "/" + name, reflectance) != 0) return -1;
        continue;
      }
      // Amplitude is reflectance times 2000 and grey is reflectance times 255, rounded, so 0.5
      // gives 1000 and 128.
      const unsigned pixels = reflectance.GetWidth() * reflectance.GetHeight();
      // The copy gives amplitude the reflectance's size; every pixel is then overwritten.
      TARV::Image<float> amplitude(reflectance);
      TARV::Image<unsigned char> grey;
      grey.Init(reflectance.GetWidth(), reflectance.GetHeight(), 1);
      for (unsigned i = 0; i < pixels; ++i) {
        amplitude.GetImageData()[i] =
            static_cast<float>(reflectance.GetImageData()[i] * kAmplitudeScale);
        grey.GetImageData()[i] =
            static_cast<unsigned char>(std::lround(reflectance.GetImageData()[i] * 255.0));
      }
      // The distance rendering needs the depth camera's parameters; the reference dynamic_cast
      // throws std::bad_cast if this camera has none.
      const TARV::Image<float> distance = scene.RenderDistance(
          dynamic_cast<const TARV::ProjectionParametersPerspectiveDepth&>(*camera));
      if (WritePMDFrame(dir + "/" + name, distance, amplitude, grey) != 0) return -1;
    }
  }
  for (int cam = 0; cam < SampleScene::kNumCameras; ++cam) {
    const std::string list = dir + "/" + SampleScene::CameraName(cam) + ".lst";
    if (WriteImageListFile(list, lists[cam]) != 0) {
      KOV_ERR("could not write " << list);
      return -1;
    }
  }
  TARV::Projection rig = scene.Rig();
  SampleTruth truth = SampleTruth::FromScene(scene);
  // The || short-circuits, so a failed write skips the files after it.
  if (WriteProjectFile(dir, scene) != 0 || rig.XMLWrite(dir + "/" + kRigFile, 0, false) != 0 ||
      truth.XMLWrite(dir + "/" + kShotsFile, 0, false) != 0) {
    return -1;
  }
  return 0;
}

}  // namespace KOV

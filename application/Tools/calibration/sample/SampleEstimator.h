#pragma once
// The estimator fed with a written sample project as the program feeds it, for the tests and
// benchmarks of the rendering stage.

#include <string>
#include <vector>

#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/sample/SampleProject.h"
#include "Tools/calibration/sample/SampleScene.h"

namespace KOV {

/// Indices of the sample's images in the estimator.
struct SampleEstimatorImages {
  std::vector<int> grey;          // every camera of every shot, shot by shot
  std::vector<int> depth;         // the time-of-flight camera's depth image of every shot
  std::vector<int> secondCamera;  // camera 1's image of every shot
};

/// Feeds `dc` with the `shots` shots of `scene` written to `dir`: every block at the truth
/// except the intensity blocks, which start at 0 as they do when the rendering stage begins.
/// 0, or -1 when the distortion model is refused.
inline int FeedSampleEstimator(const SampleScene& scene, int shots, const std::string& dir,
                               DepthCalibration& dc, SampleEstimatorImages& images) {
  const SampleBoard& board = scene.Board();
  dc.SetCheckerboard(board.cornersX, board.cornersY, board.squareSize, board.topLeftBlack);
  dc.SetDepthErrorModel(TARV::DEPTH_MODEL_LINEAR);
  if (dc.SetRadialDistortionModel(0) != 0) return -1;
  const TARV::Projection rig = scene.Rig();
  std::vector<int> intrinsics, relative;
  for (unsigned c = 0; c < SampleScene::kNumCameras; ++c) {
    TARV::Projection one;
    one.AddCamera(*rig.GetParameters(c));
    intrinsics.push_back(dc.AddIntrinsics(one));
    if (c > 0) relative.push_back(dc.AddPose(rig.GetR(c), rig.GetC(c)));
  }
  std::vector<double> depthError;
  dynamic_cast<const TARV::ProjectionParametersPerspectiveDepth&>(
      *rig.GetParameters(SampleScene::kNumCCDCameras))
      .GetDepthCalibrationParameters(depthError);
  const int depthBlock = dc.AddDepthParameters(depthError);
  for (int s = 0; s < shots; ++s) {
    const TARV::Projection shot = scene.ShotRig(s);
    const int pose = dc.AddPose(shot.GetR(0), shot.GetC(0));
    for (int c = 0; c < SampleScene::kNumCameras; ++c) {
      const std::string file = dir + "/" + SampleImageName(c, s);
      const bool tof = c == SampleScene::kNumCCDCameras;
      const int block = dc.AddIntensityParameters({0.0, 0.0});
      const int grey = c == 0 ? dc.AddImage(file, CornerList(), false, false, false, intrinsics[c],
                                            pose, block, -1)
                              : dc.AddRigImage(file, CornerList(), false, false, tof, intrinsics[c],
                                               relative[c - 1], pose, block, -1);
      images.grey.push_back(grey);
      if (c == 1) images.secondCamera.push_back(grey);
      if (tof) {
        const int depth = dc.AddRigImage(file, CornerList(), true, false, true, intrinsics[c],
                                         relative[c - 1], pose, depthBlock, -1);
        dc.pairedImage[depth] = grey;
        images.depth.push_back(depth);
      }
    }
  }
  return 0;
}

/// Errors of the size the corner stages leave, added to an estimator fed at the truth: camera 1
/// about a millimetre and 0.03 degrees off, the time-of-flight camera 0.7 mm, a shot 1 mm
/// farther away, focal length and principal points half a pixel off.
inline void MoveSampleEstimatorOffTheTruth(DepthCalibration& dc) {
  const unsigned poses = dc.GetKindOffset_(1);
  const struct {
    unsigned index;
    double offset;
  } errors[] = {{poses + 0, 0.6},      {poses + 2, -0.8}, {poses + 4, 0.0005}, {poses + 6 + 1, 0.7},
                {poses + 12 + 2, 1.0}, {0, 0.5},          {6 + 2, 0.4},        {12 + 3, -0.3}};
  for (const auto& e : errors) dc.IncrementParameter_(e.index, e.offset);
}

}  // namespace KOV

#pragma once
// The scene that shows a 3-D scene collector through the viewer: images first (blending off),
// then the face sets (plainly in draw mode 0, as splats in draw mode 1), cameras and world axes
// (draw flag 1), points, lines and ellipsoids (draw flag 2); draw flag 4 shows the camera
// ellipsoids. The bounding box is the collector's, widened by 1e-10 and then by 1 % of each
// side so that clipping never cuts the outermost objects.

#include "GLviewer/SceneBase.h"
#include "GLviewer/SplatRendering.h"
#include "Utils/ThreeDOut.h"

namespace KOV {

class SceneThreeDOutWrapper : public SceneBase {
 public:
  SceneThreeDOutWrapper() = default;
  ~SceneThreeDOutWrapper() override;
  SceneThreeDOutWrapper(const SceneThreeDOutWrapper&) = delete;
  SceneThreeDOutWrapper& operator=(const SceneThreeDOutWrapper&) = delete;

  void GetBoundingBox(TARV::Vector3& min, TARV::Vector3& max) override;
  /// Translates the collector by dt times the velocity.
  void Move(double dt) override;
  void Draw() override;
  /// The collector's centre of points; (0, 0, 0) without a collector.
  virtual TARV::Vector3 GetCenter();

  /// Adds the flag's bits unless any of them is already set.
  void AddDrawFlag(int flag);
  int GetDrawFlags() const { return drawFlags_; }
  void SetDrawMode(int mode) { drawMode_ = mode; }
  /// The scene then destroys the collector with itself.
  void SetOwnsCollector(bool owns) { ownsCollector_ = owns; }
  SplatRendering& GetSplatRendering() { return splatRenderer_; }

  TARV::ThreeDOut* threeDOut = nullptr;

 private:
  SplatRendering splatRenderer_;
  int drawFlags_ = 0;
  bool ownsCollector_ = false;
};

}  // namespace KOV

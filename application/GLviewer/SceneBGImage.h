#pragma once
// One image shown as a full-window picture behind everything else a render context draws.
//
// Images wider or higher than 2048 pixels are halved until they fit; grey and RGB images are
// uploaded as they are, any other colour model through its RGB conversion. A texture of the
// same size is updated in place; another size creates a new one. Row 0 of the image is shown at
// the top. SetImage issues OpenGL calls: the render context's OpenGL context must be current.

#include "Base/Image/Image.h"
#include "GLviewer/SceneBase.h"

namespace KOV {

class SceneBGImage : public SceneBase {
 public:
  SceneBGImage() = default;
  ~SceneBGImage() override = default;

  /// 0, or -1 when the image cannot be shown (reported).
  int SetImage(const TARV::Image<unsigned char>& image);
  void Draw() override;

  bool IsTextureReady() const { return textureReady_; }
  unsigned GetTexture() const { return texture_; }
  unsigned GetWidth() const { return width_; }
  unsigned GetHeight() const { return height_; }

 protected:
  int InitializeTexture_(TARV::Image<unsigned char> image);

 private:
  bool textureReady_ = false;
  unsigned texture_ = 0;
  unsigned width_ = 0, height_ = 0;
  /// Top-left, top-right, bottom-right, bottom-left.
  float texCoords_[4][2] = {};
};

}  // namespace KOV

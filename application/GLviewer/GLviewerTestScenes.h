#pragma once
// Test scenes of the viewer tests: a textured checkerboard plane and a flat plane, both facing
// the camera at the world origin, which looks along +z with the image's y axis along +y.

#include <GL/glew.h>

#include <memory>
#include <vector>

#include "Base/Image/Image.h"
#include "Base/Math/Vector3.h"
#include "GLviewer/SceneBase.h"
#include "OpenGLFramework/Base/glfTexture.h"

namespace KOV {
namespace testsupport {

/// A board of columns × rows squares of the given size in the plane z = distance, its upper
/// left corner at (x0, y0); square (0, 0) is white. The texture holds 8 texels per square and
/// is sampled bilinearly, so edges are smooth ramps that corner finders locate precisely.
class CheckerboardScene : public SceneBase {
 public:
  CheckerboardScene(int columns, int rows, double square, double x0, double y0, double distance)
      : columns_(columns), rows_(rows), square_(square), x0_(x0), y0_(y0), z_(distance) {}

  /// The world position of inner corner (i, j), i across, j down.
  TARV::Vector3 InnerCorner(int i, int j) const {
    return TARV::Vector3(x0_ + (i + 1) * square_, y0_ + (j + 1) * square_, z_);
  }

  void Draw() override {
    if (!texture_) {
      constexpr int kTexels = 8;
      TARV::Image<unsigned char> board(columns_ * kTexels, rows_ * kTexels, 1);
      for (unsigned y = 0; y < board.GetHeight(); ++y) {
        for (unsigned x = 0; x < board.GetWidth(); ++x) {
          board.GetImageDataArray()[y][x] = ((x / kTexels + y / kTexels) % 2 == 0) ? 255 : 0;
        }
      }
      texture_ = std::make_unique<TARV::glfTexture2D>();
      texture_->Create();
      texture_->SetParameters(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                              GL_TEXTURE0);
      texture_->UploadImage(board, 0, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    texture_->Bind();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const double x1 = x0_ + columns_ * square_, y1 = y0_ + rows_ * square_;
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex3d(x0_, y0_, z_);
    glTexCoord2d(1, 0);
    glVertex3d(x1, y0_, z_);
    glTexCoord2d(1, 1);
    glVertex3d(x1, y1, z_);
    glTexCoord2d(0, 1);
    glVertex3d(x0_, y1, z_);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
  }

 private:
  int columns_, rows_;
  double square_, x0_, y0_, z_;
  std::unique_ptr<TARV::glfTexture2D> texture_;
};

/// A square plane z = distance of half-size `half` around the optical axis, white unless told.
class PlaneScene : public SceneBase {
 public:
  PlaneScene(double distance, double half, float r = 1, float g = 1, float b = 1)
      : z_(distance), half_(half), colour_{r, g, b} {}
  void Draw() override {
    glColor3fv(colour_);
    glBegin(GL_QUADS);
    glVertex3d(-half_, -half_, z_);
    glVertex3d(half_, -half_, z_);
    glVertex3d(half_, half_, z_);
    glVertex3d(-half_, half_, z_);
    glEnd();
  }

 private:
  double z_, half_;
  float colour_[3];
};

}  // namespace testsupport
}  // namespace KOV

#include "Tools/calibration/engine/BoardPointScene.h"

#include "Base/Math/Matrix3x3.h"
#include "GLviewer/GLProjection.h"

namespace KOV {

namespace {

// The board point (u, v, 1) / w_clip of every fragment. Exact: the fragment's window position
// taken back to the board by the inverse of the board-to-window homography, in double.
// Otherwise from the interpolated texture coordinate: gl_FragCoord.w is 1 / w_clip, affine in
// window coordinates like the point times it.
const char* const kBoardPointFragment = R"(
#version 400 compatibility
uniform vec2 squares;
uniform bool exact;
uniform dmat3 boardFromWindow;
void main() {
  if (exact) {
    gl_FragColor = vec4(vec3(boardFromWindow * dvec3(gl_FragCoord.xy, 1.0)), 1.0);
  } else {
    float w = gl_FragCoord.w;
    gl_FragColor = vec4((gl_TexCoord[0].st * squares - 1.0) * w, w, 1.0);
  }
}
)";

/// Whether OpenGL draws with the camera's own matrices: they are held in single precision, as
/// the camera's doubles rounded. The cube faces of a fisheye camera are drawn with others.
bool DrawnWith(const double* projection, const double* modelView) {
  GLdouble drawn[2][16];
  glGetDoublev(GL_PROJECTION_MATRIX, drawn[0]);
  glGetDoublev(GL_MODELVIEW_MATRIX, drawn[1]);
  for (int i = 0; i < 16; ++i)
    if (static_cast<float>(projection[i]) != static_cast<float>(drawn[0][i]) ||
        static_cast<float>(modelView[i]) != static_cast<float>(drawn[1][i]))
      return false;
  return true;
}

}  // namespace

bool BoardPointScene::WindowToBoard_(const TARV::ThreeDOutImage& quad, double out[9]) const {
  const GLProjection* camera = camera_;
  if (camera == nullptr) return false;
  const double* projection = camera->GetProjectionMatrix();
  const double* modelView = camera->GetModelViewMatrix();
  if (!DrawnWith(projection, modelView)) return false;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The board point (u, v) in squares on the quad: X = o + u a + v b.
  const TARV::Vector3 a = (quad.UpperRight - quad.UpperLeft) * (1.0 / (cornersX_ + 1));
  const TARV::Vector3 b = (quad.LowerLeft - quad.UpperLeft) * (1.0 / (cornersY_ + 1));
  const TARV::Vector3 o = quad.UpperLeft + a + b;
  const double board[4][3] = {
      {a[0], b[0], o[0]}, {a[1], b[1], o[1]}, {a[2], b[2], o[2]}, {0.0, 0.0, 1.0}};
  // Clip coordinates of (u, v, 1): projection · model-view · board (column-major matrices).
  double eye[4][3], clip[4][3];
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) {
      eye[i][k] = 0.0;
      for (int j = 0; j < 4; ++j) eye[i][k] += modelView[j * 4 + i] * board[j][k];
    }
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) {
      clip[i][k] = 0.0;
      for (int j = 0; j < 4; ++j) clip[i][k] += projection[j * 4 + i] * eye[j][k];
    }
  // Window coordinates times w: x = vx + (x_ndc + 1) vw / 2, likewise y.
  const double hw = 0.5 * viewport[2], hh = 0.5 * viewport[3];
  TARV::Matrix3x3<double> toWindow;
  for (int k = 0; k < 3; ++k) {
    toWindow[0][k] = hw * clip[0][k] + (viewport[0] + hw) * clip[3][k];
    toWindow[1][k] = hh * clip[1][k] + (viewport[1] + hh) * clip[3][k];
    toWindow[2][k] = clip[3][k];
  }
  TARV::Matrix3x3<double> inverse;
  if (toWindow.GetInverse(inverse) != 0) return false;
  // Column-major for OpenGL.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[j * 3 + i] = inverse[i][j];
  return true;
}

void BoardPointScene::Draw() {
  if (!boardPoints_) {
    SceneThreeDOutWrapper::Draw();
    return;
  }
  if (programPending_) {
    program_.Create();
    program_.AddShader(GL_FRAGMENT_SHADER, kBoardPointFragment);
    program_.Link();
    programPending_ = false;
  }
  // Squares per unit of s and t: the quad's texture coordinates end where the texture's region
  // of interest does (the collector pads textures to powers of two).
  TARV::Vector<float> squares(2);
  squares[0] = static_cast<float>(cornersX_ + 1);
  squares[1] = static_cast<float>(cornersY_ + 1);
  double boardFromWindow[9];
  bool exact = false;
  if (threeDOut != nullptr && !threeDOut->GetImages().empty()) {
    const TARV::ThreeDOutImage& quad = threeDOut->GetImages().begin()->second;
    const TARV::Image<unsigned char>& texture = quad.Texture;
    unsigned x = 0, y = 0, w = 0, h = 0;
    texture.GetROICorners(x, y, w, h);
    if (w > 0 && h > 0) {
      squares[0] *= static_cast<float>(texture.GetWidth()) / static_cast<float>(w);
      squares[1] *= static_cast<float>(texture.GetHeight()) / static_cast<float>(h);
    }
    exact = WindowToBoard_(quad, boardFromWindow);
  }
  program_.Use();
  program_.SetUniform("squares", squares);
  exact_ = exact;
  program_.SetUniform("exact", exact ? 1 : 0);
  if (exact)
    glUniformMatrix3dv(glGetUniformLocation(program_.GetId(), "boardFromWindow"), 1, GL_FALSE,
                       boardFromWindow);
  SceneThreeDOutWrapper::Draw();
  glUseProgram(0);
}

}  // namespace KOV

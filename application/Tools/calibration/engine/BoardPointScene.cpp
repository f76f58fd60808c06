#include "Tools/calibration/engine/BoardPointScene.h"

#include <cmath>

#include "Base/Math/Matrix3x3.h"
#include "GLviewer/GLProjection.h"
#include "GLviewer/OffscreenRendering.h"

namespace KOV {

namespace {

// The board point (u, v, 1) / w_clip of every fragment. Exact: the fragment's window position
// taken back to the board by the inverse of the board-to-window homography, in double.
// Otherwise from the interpolated texture coordinate: gl_FragCoord.w is 1 / w_clip, affine in
// window coordinates like the point times it. Along pixel rays: the ray of the fragment's pixel
// (image rows run down, window rows up) taken to the board, the point written as (u, v, 1);
// a ray that meets the board behind the camera, or none (zero), leaves the pixel cleared.
const char* const kBoardPointFragment = R"(
#version 400 compatibility
const int kWindow = 1, kPixelRay = 2;
uniform vec2 squares;
uniform int source;
uniform dmat3 boardFrom;
uniform sampler2D raysHigh, raysLow;
uniform ivec2 origin;
uniform int height;
void main() {
  if (source == kPixelRay) {
    ivec2 p = ivec2(gl_FragCoord.xy) - origin;
    p.y = height - 1 - p.y;
    dvec3 ray = dvec3(texelFetch(raysHigh, p, 0).xyz) + dvec3(texelFetch(raysLow, p, 0).xyz);
    dvec3 b = boardFrom * ray;
    if (!(b.z > 0.0)) discard;
    gl_FragColor = vec4(vec3(b / b.z), 1.0);
  } else if (source == kWindow) {
    gl_FragColor = vec4(vec3(boardFrom * dvec3(gl_FragCoord.xy, 1.0)), 1.0);
  } else {
    float w = gl_FragCoord.w;
    gl_FragColor = vec4((gl_TexCoord[0].st * squares - 1.0) * w, w, 1.0);
  }
}
)";
enum Source { kTexCoord = 0, kWindow = 1, kPixelRay = 2 };

/// The board quad as X = o + u a + v b, (u, v) in squares.
void BoardAxes(const TARV::ThreeDOutImage& quad, int cornersX, int cornersY, TARV::Vector3& a,
               TARV::Vector3& b, TARV::Vector3& o) {
  a = (quad.UpperRight - quad.UpperLeft) * (1.0 / (cornersX + 1));
  b = (quad.LowerLeft - quad.UpperLeft) * (1.0 / (cornersY + 1));
  o = quad.UpperLeft + a + b;
}

void ToColumnMajor(const TARV::Matrix3x3<double>& m, double out[9]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[j * 3 + i] = m[i][j];
}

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
  TARV::Vector3 a, b, o;
  BoardAxes(quad, cornersX_, cornersY_, a, b, o);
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
  ToColumnMajor(inverse, out);
  return true;
}

bool BoardPointScene::RayToBoard_(const TARV::ThreeDOutImage& quad, double out[9]) const {
  if (camera_ == nullptr) return false;
  const TARV::Vector3 C = camera_->GetC();
  const TARV::RMatrix R = camera_->GetR();
  // From the centre the board point is X - C = G (u, v, 1) with G = (a, b, o - C), and along
  // the ray X - C = t R d, so (u, v, 1) / t = G⁻¹ R d.
  TARV::Vector3 a, b, o;
  BoardAxes(quad, cornersX_, cornersY_, a, b, o);
  TARV::Matrix3x3<double> G, rotation;
  for (int i = 0; i < 3; ++i) {
    G[i][0] = a[i];
    G[i][1] = b[i];
    G[i][2] = o[i] - C[i];
    for (int j = 0; j < 3; ++j) rotation[i][j] = R[i][j];
  }
  TARV::Matrix3x3<double> inverse;
  if (G.GetInverse(inverse) != 0) return false;
  ToColumnMajor(inverse * rotation, out);
  return true;
}

void BoardPointScene::UploadRays_() {
  TARV::Image<float> high(raysWidth_, raysHeight_, 3), low(raysWidth_, raysHeight_, 3);
  float* h = high.GetImageData();
  float* l = low.GetImageData();
  for (const TARV::Vector3& ray : *rays_) {
    const bool valid = std::isfinite(ray[0]) && std::isfinite(ray[1]) && std::isfinite(ray[2]);
    for (int c = 0; c < 3; ++c, ++h, ++l) {
      const double value = valid ? ray[c] : 0.0;
      *h = static_cast<float>(value);
      *l = static_cast<float>(value - *h);
    }
  }
  for (TARV::glfTexture2D* texture : {&raysHigh_, &raysLow_}) {
    texture->Create();
    texture->SetMinFilter(GL_NEAREST);
    texture->SetMagFilter(GL_NEAREST);
  }
  raysHigh_.UploadImage(high, GL_RGB32F_ARB, 0);
  raysLow_.UploadImage(low, GL_RGB32F_ARB, 0);
  uploaded_ = rays_;
}

void BoardPointScene::DrawPixelRays_(const TARV::ThreeDOutImage* quad) {
  double boardFromRay[9];
  exact_ = rays_->size() == static_cast<std::size_t>(raysWidth_) * raysHeight_;
  // Without a quad, or from a centre on the board's plane, no pixel sees the board.
  if (!exact_ || quad == nullptr || !RayToBoard_(*quad, boardFromRay)) return;
  if (uploaded_ != rays_) UploadRays_();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  program_.Use();
  program_.SetUniform("source", kPixelRay);
  program_.SetUniform("height", static_cast<int>(raysHeight_));
  const GLuint id = program_.GetId();
  glUniform2i(glGetUniformLocation(id, "origin"), viewport[0], viewport[1]);
  glUniformMatrix3dv(glGetUniformLocation(id, "boardFrom"), 1, GL_FALSE, boardFromRay);
  glActiveTexture(GL_TEXTURE1);
  raysLow_.Bind();
  glActiveTexture(GL_TEXTURE0);
  raysHigh_.Bind();
  DrawViewportQuad();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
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
    program_.SetUniform("raysHigh", 0);
    program_.SetUniform("raysLow", 1);
    programPending_ = false;
  }
  const TARV::ThreeDOutImage* quad = threeDOut != nullptr && !threeDOut->GetImages().empty()
                                         ? &threeDOut->GetImages().begin()->second
                                         : nullptr;
  if (rays_ != nullptr) {
    DrawPixelRays_(quad);
    return;
  }
  // Squares per unit of s and t: the quad's texture coordinates end where the texture's region
  // of interest does (the collector pads textures to powers of two).
  TARV::Vector<float> squares(2);
  squares[0] = static_cast<float>(cornersX_ + 1);
  squares[1] = static_cast<float>(cornersY_ + 1);
  double boardFromWindow[9];
  bool exact = false;
  if (quad != nullptr) {
    const TARV::Image<unsigned char>& texture = quad->Texture;
    unsigned x = 0, y = 0, w = 0, h = 0;
    texture.GetROICorners(x, y, w, h);
    if (w > 0 && h > 0) {
      squares[0] *= static_cast<float>(texture.GetWidth()) / static_cast<float>(w);
      squares[1] *= static_cast<float>(texture.GetHeight()) / static_cast<float>(h);
    }
    exact = WindowToBoard_(*quad, boardFromWindow);
  }
  program_.Use();
  program_.SetUniform("squares", squares);
  exact_ = exact;
  program_.SetUniform("source", exact ? kWindow : kTexCoord);
  if (exact)
    glUniformMatrix3dv(glGetUniformLocation(program_.GetId(), "boardFrom"), 1, GL_FALSE,
                       boardFromWindow);
  SceneThreeDOutWrapper::Draw();
  glUseProgram(0);
}

}  // namespace KOV

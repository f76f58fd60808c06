#include "Tools/calibration/BoardPointScene.h"

namespace KOV {

namespace {

// gl_FragCoord.w is 1 / w of the clip coordinates, affine in window coordinates like the point
// times it.
const char* const kBoardPointFragment = R"(
uniform vec2 squares;
void main() {
  float w = gl_FragCoord.w;
  gl_FragColor = vec4((gl_TexCoord[0].st * squares - 1.0) * w, w, 1.0);
}
)";

}  // namespace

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
  if (threeDOut != nullptr && !threeDOut->GetImages().empty()) {
    const TARV::Image<unsigned char>& texture = threeDOut->GetImages().begin()->second.Texture;
    unsigned x = 0, y = 0, w = 0, h = 0;
    texture.GetROICorners(x, y, w, h);
    if (w > 0 && h > 0) {
      squares[0] *= static_cast<float>(texture.GetWidth()) / static_cast<float>(w);
      squares[1] *= static_cast<float>(texture.GetHeight()) / static_cast<float>(h);
    }
  }
  program_.Use();
  program_.SetUniform("squares", squares);
  SceneThreeDOutWrapper::Draw();
  glUseProgram(0);
}

}  // namespace KOV

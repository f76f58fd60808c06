/*
 * Builds and runs the post-processing stages. InitShaders_ makes the colour and depth textures,
 * the frame buffer object they attach to, and the linked program; DrawQuad_ samples them in one
 * full-screen pass into the target. Each subclass picks its fragment shader and sets its own
 * uniforms in Apply before calling DrawQuad_. The display header bytes and their CRC are built on
 * the CPU, spread into 256 ints and uploaded as a uniform array.
 */
#include "GLviewer/OutputAttachments/GLProjectionOutputAttachment.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <iostream>

#include "Base/Common/Diagnostics.h"
#include "OpenGLFramework/Base/glfException.h"

namespace KOV {

using TARV::glfException;

namespace {

// Passes on unit 0's texture coordinates and transforms with the fixed-function matrices, which
// DrawQuad_ sets to an orthographic view of the viewport.
const char* const kVertex = R"(
void main() {
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_Position = ftransform();
}
)";

// Darkens the colour by one minus the depth texture's value, adds 0.075 to green, and sets blue to
// the original blue plus 0.1, so the darkening of blue is dropped. A black pixel at depth 0 ends
// as (0, 0.075, 0.1).
const char* const kHaze = R"(
uniform sampler2D tex, dep;
uniform float w, h;
void main() {
  vec2 pos = gl_TexCoord[0].st;
  vec4 c = texture2D(tex, pos);
  float b = c.b;
  c = c * (vec4(1.0) - texture2D(dep, pos));
  c.g = c.g + 0.075;
  c.b = b + 0.1;
  c.a = 1.0;
  gl_FragColor = c;
}
)";

// Turns the stored z back into a distance (z = 0 gives zNear, z = 1 gives zFar). The colour is
// attenuated by exp(-2 mu depth), the water colour B is added weighted by 1 - exp(-mu depth), and
// the sum is scaled by A. Pixels with z of 1, where nothing was drawn, show B alone.
const char* const kUnderwater = R"(
uniform sampler2D tex, dep;
uniform float w, h;
uniform float qualityR, qualityG, qualityB, zNear, zFar;
uniform float colorR, colorG, colorB, alphaR, alphaG, alphaB;
void main() {
  vec2 pos = gl_TexCoord[0].st;
  vec4 c = texture2D(tex, pos);
  float z = texture2D(dep, pos).r;
  float depth = zNear * zFar / (zFar - z * (zFar - zNear));
  vec4 B = vec4(colorR, colorG, colorB, 1.0);
  vec4 A = vec4(alphaR, alphaG, alphaB, 1.0);
  vec4 mu = vec4(qualityR, qualityG, qualityB, 1.0);
  vec4 t = vec4(exp(-mu.r * depth), exp(-mu.g * depth), exp(-mu.b * depth), 1.0);
  vec4 t2 = vec4(exp(-2.0 * mu.r * depth), exp(-2.0 * mu.g * depth), exp(-2.0 * mu.b * depth),
                 1.0);
  c = A * (c * t2 + B * (vec4(1.0) - t));
  c.a = 1.0;
  gl_FragColor = z >= 1.0 ? B : c;
}
)";

// The left half shows the colour texture squeezed into half the width, except for the top row's
// first 256 pixels, which carry the header entries in blue. The right half shows a disparity from
// the depth texture, squeezed the same way, and is black where the depth is 1.
const char* const kWowDisplay = R"(
uniform sampler2D tex, dep;
uniform float w, h;
uniform int header[256];
uniform float wow_disparity_M, wow_disparity_Zd, wow_disparity_vz, wow_disparity_C;
float disparity(float Z) {
  return (wow_disparity_M * (1.0 - wow_disparity_vz / (Z - wow_disparity_Zd + wow_disparity_vz))
          + wow_disparity_C) / 255.0;
}
void main() {
  vec2 pos = gl_TexCoord[0].st;
  if (mod(pos.t * h, 2.0) < 0.5) {
    gl_FragColor = vec4(0.0);
  } else if (pos.s < 0.5) {
    if (pos.t * h >= h - 1.0 && pos.s * w < 256.0) {
      gl_FragColor = vec4(0.0, 0.0, float(header[int(pos.s * w)]) / 255.0, 1.0);
    } else {
      gl_FragColor = texture2D(tex, vec2(2.0 * pos.s, pos.t));
    }
  } else {
    float Z = texture2D(dep, vec2((pos.s - 0.5) * 2.0, pos.t)).r;
    gl_FragColor = Z == 1.0 ? vec4(0.0) : vec4(disparity(Z) / 2.0);
  }
}
)";

// No vertex stage computes a disparity for the right half, and a varying no stage writes
// fails to link on strict drivers; as a uniform nothing sets, it shows black.
const char* const kWowDisplay2 = R"(
uniform sampler2D tex, dep;
uniform float w, h;
uniform float disparity;
void main() {
  vec2 pos = gl_TexCoord[0].st;
  if (pos.s < 0.5) gl_FragColor = vec4(texture2D(tex, pos).rgb, 1.0);
  else gl_FragColor = vec4(disparity, disparity, disparity, 1.0);
}
)";

}  // namespace

std::array<unsigned char, 10> DisplayHeader(unsigned char byte2, unsigned char byte3) {
  std::array<unsigned char, 10> header = {0xF1, 0x02, byte2, byte3, 0xC0, 0x00, 0, 0, 0, 0};
  // Shifts each bit, most significant first, into a 32-bit register and XORs the polynomial
  // whenever a set bit falls out of the top. The four zero bytes at 6 to 9 push bytes 0 to 5
  // through the whole register, so the result is their remainder.
  uint32_t crc = 0;
  for (unsigned char byte : header) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = (crc & 0x80000000u) != 0;
      crc = (crc << 1) | ((byte >> bit) & 1u);
      if (top) crc ^= 0x04C11DB7u;
    }
  }
  // Stores the CRC most significant byte first in bytes 6 to 9.
  for (int i = 0; i < 4; ++i) header[6 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
  return header;
}

std::vector<int> DisplayHeaderUniform(const std::array<unsigned char, 10>& header) {
  std::vector<int> entries(256, 0);
  for (int i = 0; i < 10; ++i) {
    for (int k = 0; k < 8; ++k) {
      // Bit k of byte i, counted from the most significant, lands at entry 16 i + 2 k. For
      // example, byte 0 = F1 sets entries 0, 2, 4, 6 and 14, and every other entry stays 0.
      if ((header[i] >> (7 - k)) & 1) entries[16 * i + 2 * k] = 128;
    }
  }
  return entries;
}

int GLProjectionOutputAttachment::InitAndApply() {
  // Every constructor already builds the program, so this normally goes straight to Apply.
  if (!shadersInitialized_) InitShaders();
  return Apply();
}

int GLProjectionOutputAttachment::InitShaders_(const std::string& vertexSource,
                                               const std::string& fragmentSource) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The textures take the viewport's size at this moment; a later change of viewport does not
  // resize them.
  const int w = viewport[2], h = viewport[3];
  colour_.Create();
  colour_.SetParameters(GL_LINEAR, GL_LINEAR, GL_CLAMP, GL_CLAMP, GL_TEXTURE0);
  colour_.Allocate(w, h, GL_RGBA, 0);
  depth_.Create();
  depth_.SetParameters(GL_NEAREST, GL_NEAREST, GL_CLAMP, GL_CLAMP, GL_TEXTURE1);
  depth_.Allocate(w, h, GL_DEPTH_COMPONENT, 0);
  fbo_.Create();
  fbo_.AttachTexture(colour_, GL_COLOR_ATTACHMENT0_EXT, 0, 0, 0);
  fbo_.AttachTexture(depth_, GL_DEPTH_ATTACHMENT_EXT, 0, 0, 0);
  fbo_.CheckComplete();
  fragmentShader_.Create(GL_FRAGMENT_SHADER, fragmentSource);
  vertexShader_.Create(GL_VERTEX_SHADER, vertexSource);
  program_.Create();
  program_.AttachShader(fragmentShader_);
  program_.AttachShader(vertexShader_);
  program_.Link();
  shadersInitialized_ = true;
  return 0;
}

int GLProjectionOutputAttachment::DrawQuad_() {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The shader's w and h come from the viewport at draw time, not from the size the textures were
  // made at.
  const float w = static_cast<float>(viewport[2]), h = static_cast<float>(viewport[3]);
  target_->ClearColorBuffer(0, 0, 0, 0);
  target_->ClearDepthBuffer(1.0f);
  target_->Bind();
  program_.Use();
  program_.SetUniform("tex", 0);
  program_.SetUniform("dep", 1);
  program_.SetUniform("w", w);
  program_.SetUniform("h", h);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // With this projection the quad's corners are the viewport's corners and texture coordinate (0,
  // 0) sits at the bottom left, which is why t grows upwards.
  gluOrtho2D(0, w, 0, h);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushAttrib(GL_ENABLE_BIT);
  glEnable(GL_TEXTURE_2D);
  colour_.BindToUnit();
  depth_.BindToUnit();
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(0, 1);
  glVertex2f(0, h);
  glTexCoord2f(1, 1);
  glVertex2f(w, h);
  glTexCoord2f(1, 0);
  glVertex2f(w, 0);
  glEnd();
  glFlush();
  glPopAttrib();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glUseProgram(0);
  // Leaves unit 0 active for the code that follows, since the depth texture was bound last, on
  // unit 1.
  glActiveTexture(GL_TEXTURE0);
  GLF_CHECK_ERROR();
  return 0;
}

OutputWowDisplay::OutputWowDisplay(TARV::glfRenderTarget* target, int a, int b)
    : GLProjectionOutputAttachment(target), a_(a), b_(b) {
  InitShaders();
}

int OutputWowDisplay::InitShaders() {
  return InitShaders_(kVertex, kWowDisplay);
}

int OutputWowDisplay::Apply() {
  const std::vector<int> header = DisplayHeaderUniform(
      DisplayHeader(static_cast<unsigned char>(a_), static_cast<unsigned char>(b_)));
  program_.SetUniform("header", 256, header.data());
  program_.SetUniform("wow_disparity_Zd", 0.467481f);
  program_.SetUniform("wow_disparity_vz", 7.655192f);
  program_.SetUniform("wow_disparity_M", -1960.37f);
  program_.SetUniform("wow_disparity_C", 127.5f);
  return DrawQuad_();
}

OutputHaze::OutputHaze(TARV::glfRenderTarget* target) : GLProjectionOutputAttachment(target) {
  InitShaders();
}

int OutputHaze::InitShaders() {
  return InitShaders_(kVertex, kHaze);
}

OutputWowDisplay2::OutputWowDisplay2(TARV::glfRenderTarget* target)
    : GLProjectionOutputAttachment(target) {
  InitShaders();
}

int OutputWowDisplay2::InitShaders() {
  try {
    return InitShaders_(kVertex, kWowDisplay2);
  } catch (const glfException& e) {
    std::cout << "Error: " << e.GetMessage() << std::endl;
    KOV_ABORT;
  }
}

int OutputWowDisplay2::Apply() {
  // The shader declares no header; the value is ignored, as the display takes it from the
  // first output.
  const std::vector<int> header = DisplayHeaderUniform(DisplayHeader(0x32, 0x00));
  program_.SetUniform("header", 256, header.data());
  return DrawQuad_();
}

OutputUnderwater::OutputUnderwater(TARV::glfRenderTarget* target)
    : GLProjectionOutputAttachment(target) {
  InitShaders();
}

int OutputUnderwater::InitShaders() {
  return InitShaders_(kVertex, kUnderwater);
}

void OutputUnderwater::SetParameters(double zNear, double zFar,
                                     const std::vector<int>& parameters) {
  zNear_ = static_cast<float>(zNear);
  zFar_ = static_cast<float>(zFar);
  // With fewer than nine values only the clip distances change; the other values keep what they
  // had before.
  if (parameters.size() < 9) return;
  float* values[9] = {&qualityR_, &qualityG_, &qualityB_, &colorR_, &colorG_,
                      &colorB_,   &alphaR_,   &alphaG_,   &alphaB_};
  // Converts hundredths to fractions, so 20 becomes 0.2. The order is quality, then colour, then
  // alpha, each as red, green, blue.
  for (int i = 0; i < 9; ++i) *values[i] = parameters[i] / 100.0f;
}

int OutputUnderwater::Apply() {
  const struct {
    const char* name;
    float value;
  } uniforms[] = {{"qualityR", qualityR_}, {"qualityG", qualityG_}, {"qualityB", qualityB_},
                  {"zNear", zNear_},       {"zFar", zFar_},         {"colorR", colorR_},
                  {"colorG", colorG_},     {"colorB", colorB_},     {"alphaR", alphaR_},
                  {"alphaG", alphaG_},     {"alphaB", alphaB_}};
  // All eleven values are sent on every frame, so a SetParameters call takes effect at the next
  // Apply.
  for (const auto& u : uniforms) program_.SetUniform(u.name, u.value);
  return DrawQuad_();
}

}  // namespace KOV

/*
 * Holds the GLSL sources for the depth and normalisation passes. It builds the programs and an
 * off-screen RGBA16F colour plus depth frame buffer once, on the first Render that can splat. It
 * then drives the three passes. Afterwards it restores the screen target and the caller's
 * viewport. It also leaves GL_LESS, no program and texture unit 0 current.
 */
#include "GLviewer/SplatRendering.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>

#include "GLviewer/GLProjection.h"
#include "GLviewer/OffscreenRendering.h"

namespace KOV {

using TARV::Vector3;

namespace {

// Divides by w and moves each vertex along the ray from cameraCenter by depthTolerance. The stored
// depths therefore lie that far behind the nearest surface, and later fragments within that band
// still pass GL_LEQUAL.
const char* const kDepthVertex = R"(
uniform float depthTolerance;
uniform vec3 cameraCenter;
void main() {
  vec3 p = gl_Vertex.xyz / gl_Vertex.w;
  vec3 away = normalize(p - cameraCenter);
  gl_Position = gl_ModelViewProjectionMatrix * vec4(p + depthTolerance * away, 1.0);
}
)";

const char* const kDepthFragment = R"(
void main() { gl_FragColor = vec4(0.0); }
)";

// Uses positions as clip coordinates with no matrices applied, and passes texture unit 0's
// coordinates on.
const char* const kNormalizationVertex = R"(
void main() {
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_Position = gl_Vertex;
}
)";

// Where no splat was drawn the weight is 0: such pixels stay transparent black.
const char* const kNormalizationFragment = R"(
uniform sampler2D colorTexture;
uniform sampler2D depthTexture;
void main() {
  vec4 sum = texture2D(colorTexture, gl_TexCoord[0].st);
  gl_FragColor = sum.a > 0.0 ? vec4(sum.rgb / sum.a, sum.a) : vec4(0.0);
  gl_FragDepth = texture2D(depthTexture, gl_TexCoord[0].st).r;
}
)";

}  // namespace

void SplatRendering::GetBoundingBox(Vector3& min, Vector3& max) const {
  // Starting at ±DBL_MAX lets the first collector set both corners; an empty list leaves this
  // inverted box.
  min = Vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  max = Vector3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  for (const TARV::ThreeDOut* collector : collectors_) {
    Vector3 lo, hi;
    collector->GetBoundingBox(lo, hi);
    for (int i = 0; i < 3; ++i) {
      min[i] = std::min(min[i], lo[i]);
      max[i] = std::max(max[i], hi[i]);
    }
  }
}

void SplatRendering::UpdateDepthTolerance(float factor) {
  Vector3 min, max;
  GetBoundingBox(min, max);
  const Vector3 extent = max - min;
  // For an 8 × 8 × 5 box and a factor of 0.02 this gives 0.16.
  depthTolerance_ = static_cast<float>(std::max({extent[0], extent[1], extent[2]})) * factor;
}

void SplatRendering::DrawFaceSets_() {
  for (TARV::ThreeDOut* collector : collectors_) collector->OpenGLOutIndexedFaceSets();
}

void SplatRendering::BuildShaders_() {
  depthProgram_.Create();
  depthProgram_.AddShader(GL_VERTEX_SHADER, kDepthVertex);
  depthProgram_.AddShader(GL_FRAGMENT_SHADER, kDepthFragment);
  depthProgram_.Link();
  normalizationProgram_.Create();
  normalizationProgram_.AddShader(GL_VERTEX_SHADER, kNormalizationVertex);
  normalizationProgram_.AddShader(GL_FRAGMENT_SHADER, kNormalizationFragment);
  normalizationProgram_.Link();
  // The samplers are fixed once: colour on unit 0 and depth on unit 1, matching the units Render
  // binds in pass 3.
  normalizationProgram_.Use();
  normalizationProgram_.SetUniform("colorTexture", 0);
  normalizationProgram_.SetUniform("depthTexture", 1);
  glUseProgram(0);
}

void SplatRendering::BuildFramebuffer_() {
  colorTexture_.Create();
  // Colour uses linear filtering and a half-float format, so the accumulated sums keep more range
  // and precision than 8 bits would.
  colorTexture_.SetParameters(GL_LINEAR, GL_LINEAR, GL_CLAMP, GL_CLAMP, GL_TEXTURE0);
  colorTexture_.Allocate(width_, height_, GL_RGBA16F_ARB, 0);
  depthTexture_.Create();
  depthTexture_.SetParameters(GL_NEAREST, GL_NEAREST, GL_CLAMP, GL_CLAMP, GL_TEXTURE1);
  depthTexture_.Allocate(width_, height_, GL_DEPTH_COMPONENT, 0);
  framebuffer_.Create();
  framebuffer_.AttachTexture(colorTexture_, GL_COLOR_ATTACHMENT0_EXT, 0, 0, 0);
  framebuffer_.AttachTexture(depthTexture_, GL_DEPTH_ATTACHMENT_EXT, 0, 0, 0);
  framebuffer_.CheckComplete();
  // Rebinds the screen so building leaves the default target current.
  TARV::glfScreen::GetInstance()->Bind();
}

void SplatRendering::Render() {
  // Without shaders or frame buffer objects (or without GLEW) there is nothing to splat with.
  if (!splatting_ || !GLEW_VERSION_2_0 || !GLEW_EXT_framebuffer_object) {
    DrawFaceSets_();
    return;
  }
  // Each flag is cleared before its build, so a build is attempted only once.
  if (shadersPending_) {
    shadersPending_ = false;
    BuildShaders_();
  }
  if (framebufferPending_) {
    framebufferPending_ = false;
    BuildFramebuffer_();
  }
  TARV::glfRenderTarget* screen = TARV::glfScreen::GetInstance();
  GLint viewport[4];
  // The caller's viewport is saved because the off-screen passes use width_ × height_. Without a
  // projection the viewpoint is the origin.
  glGetIntegerv(GL_VIEWPORT, viewport);
  const Vector3 viewpoint = camera_ != nullptr ? camera_->Projection::GetC(0) : Vector3(0, 0, 0);

  framebuffer_.Bind();
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glViewport(0, 0, width_, height_);

  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  // Pass 1 writes depth only, through the depth program.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  depthProgram_.Use();
  depthProgram_.SetUniform("cameraCenter", TARV::Vector<double>(viewpoint));
  depthProgram_.SetUniform("depthTolerance", depthTolerance_);
  DrawFaceSets_();

  // Pass 2 draws with fixed function, with depth writes off and GL_ONE, GL_ONE blending, so the
  // colours and alphas of passing fragments add up.
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ONE);
  glUseProgram(0);
  DrawFaceSets_();

  // Pass 3 draws on the screen in the caller's viewport, with depth writes on, so the normalised
  // colour and the pass 1 depth merge with the scene.
  screen->Bind();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  normalizationProgram_.Use();
  glActiveTexture(GL_TEXTURE0);
  colorTexture_.Bind();
  glActiveTexture(GL_TEXTURE1);
  depthTexture_.Bind();
  DrawViewportQuad();
  glDepthFunc(GL_LESS);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace KOV

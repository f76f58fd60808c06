/*
 * Renders scenes for cameras that a pinhole projection cannot represent, by drawing them into six
 * cube faces and then warping those faces into the target through each pixel's ray. Init must
 * succeed before Render. Init builds the face textures and frame buffers and the per-pixel ray
 * texture, and it builds the two programs only the first time. Render draws every scene once per
 * face, then runs a depth pass and a colour pass over a full-screen quad, with faces on units 0–5
 * and rays on unit 6. Render pops the matrices it pushes, restores the viewport, and leaves the
 * texture units disabled and no program bound.
 */
#include "GLviewer/FisheyeRendering.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Image.h"
#include "GLviewer/OffscreenRendering.h"
#include "GLviewer/SceneBase.h"
#include "OpenGLFramework/Base/glfException.h"

namespace KOV {

using TARV::glfException;

namespace {

// The side a ray passes through is that of its largest component; where two components tie,
// the later test decides.
const char* const kColourWarping = R"(
uniform sampler2D img0, img1, img2, img3, img4, img5, img6;
void main() {
  vec3 v = texture2D(img6, gl_TexCoord[0].st).rgb;
  float m = max(abs(v.r), max(abs(v.g), abs(v.b)));
  if (m == 0.0) discard;
  vec4 c = vec4(0.0);
  float x, y;
  if (m == abs(v.b)) {
    x = v.r / v.b; y = v.g / v.b;
    if (v.b < 0.0) c = texture2D(img2, vec2(0.5 + 0.5 * x, 0.5 + 0.5 * y));
    else c = texture2D(img0, vec2(0.5 + 0.5 * x, 0.5 - 0.5 * y));
  }
  if (m == abs(v.r)) {
    x = v.b / v.r; y = v.g / v.r;
    if (v.r < 0.0) c = texture2D(img4, vec2(0.5 - 0.5 * x, 0.5 + 0.5 * y));
    else c = texture2D(img5, vec2(0.5 - 0.5 * x, 0.5 - 0.5 * y));
  }
  if (m == abs(v.g)) {
    x = v.r / v.g; y = v.b / v.g;
    if (v.g < 0.0) c = texture2D(img1, vec2(0.5 - 0.5 * x, 0.5 + 0.5 * y));
    else c = texture2D(img3, vec2(0.5 + 0.5 * x, 0.5 + 0.5 * y));
  }
  gl_FragColor = c;
  gl_FragDepth = 0.2;
}
)";

// Distance along the ray from the face's depth value: the face's linear depth z (its near
// plane is 0.707 zNear) times the ray's length at unit depth, then mapped to [0, 1].
const char* const kDepthWarping = R"(
uniform sampler2D img0, img1, img2, img3, img4, img5, img6;
uniform float zNear, zFar;
void main() {
  float res = 1.0, depth = 1.0, z = 0.0, x, y;
  vec3 v = texture2D(img6, gl_TexCoord[0].st).rgb;
  if (v == vec3(0.0)) discard;
  float FN = zFar * zNear * 0.707;
  float FMinusN = zFar - zNear * 0.707;
  x = v.r / v.b; y = v.g / v.b;
  if (abs(x) <= 1.0 && abs(y) <= 1.0) {
    if (v.b < 0.0) res = texture2D(img2, vec2(0.5 + 0.5 * x, 0.5 + 0.5 * y)).r;
    else res = texture2D(img0, vec2(0.5 + 0.5 * x, 0.5 - 0.5 * y)).r;
    depth = sqrt(x * x + y * y + 1.0); z = FN / (zFar - res * FMinusN);
  }
  x = v.b / v.r; y = v.g / v.r;
  if (abs(x) <= 1.0 && abs(y) <= 1.0) {
    if (v.r < 0.0) res = texture2D(img4, vec2(0.5 - 0.5 * x, 0.5 + 0.5 * y)).r;
    else res = texture2D(img5, vec2(0.5 - 0.5 * x, 0.5 - 0.5 * y)).r;
    depth = sqrt(x * x + y * y + 1.0); z = FN / (zFar - res * FMinusN);
  }
  x = v.r / v.g; y = v.b / v.g;
  if (abs(x) <= 1.0 && abs(y) <= 1.0) {
    if (v.g < 0.0) res = texture2D(img1, vec2(0.5 - 0.5 * x, 0.5 + 0.5 * y)).r;
    else res = texture2D(img3, vec2(0.5 + 0.5 * x, 0.5 + 0.5 * y)).r;
    depth = sqrt(x * x + y * y + 1.0); z = FN / (zFar - res * FMinusN);
  }
  if (res == 1.0) discard;
  depth = depth * z;
  depth = (depth - zNear) / (zFar - zNear);
  if (depth < 0.0 || depth >= 1.0) discard;
  gl_FragDepth = depth;
}
)";

// Indexed like the shaders' img0 to img5. Render applies each rotation before the camera's
// model-view, so the rotation acts in eye space.
const struct {
  double angle, x, y, z;
} kFaceRotations[6] = {{0, 1, 0, 0},  {-90, 1, 0, 0}, {180, 0, 1, 0},
                       {90, 1, 0, 0}, {270, 0, 1, 0}, {90, 0, 1, 0}};

// Creates the program, compiles and attaches the fragment shader, then links. With no vertex
// shader, fixed-function vertex processing supplies gl_TexCoord[0]. Any glfException is reported
// after the prefix `what` and yields −1.
int BuildProgram(TARV::glfShaderProgram& program, TARV::glfShader& shader, const char* source,
                 const char* what) {
  try {
    program.Create();
    shader.Create(GL_FRAGMENT_SHADER, source);
    program.AttachShader(shader);
    program.Link();
  } catch (const glfException& e) {
    KOV_ERR(what << e.GetMessage());
    return -1;
  }
  return 0;
}

}  // namespace

int FisheyeRendering::Init(int faceSize, const TARV::ProjectionParametersBase* camera) {
  // Checked before any GL call, so a missing context fails without side effects.
  if (!IsGLContextValid()) {
    KOV_ERR("no valid gl context");
    return -1;
  }
  faceSize_ = faceSize;
  GLint alphaBits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  // A colourFormat set by the camera wins; otherwise a drawable with at least one alpha bit gets
  // GL_RGBA8, and one with none gets GL_RGB8.
  const GLenum faceFormat =
      colourFormat != 0 ? colourFormat : (alphaBits >= 1 ? GL_RGBA8 : GL_RGB8);
  // A ray along a face's edge reads the face at texture coordinate 0 or 1, half a texel beyond
  // its outer texel centres: clamping to the edge texels keeps the border colour out of the
  // seams between faces.
  for (int i = 0; i < 6; ++i) {
    colourFaces_[i].Create();
    // The warp may shrink a face, hence trilinear minification; GenerateMipMap allocates the
    // levels that Render refills each frame.
    colourFaces_[i].SetMinFilter(GL_LINEAR_MIPMAP_LINEAR);
    colourFaces_[i].SetMagFilter(GL_LINEAR);
    colourFaces_[i].SetWrapS(GL_CLAMP_TO_EDGE);
    colourFaces_[i].SetWrapT(GL_CLAMP_TO_EDGE);
    colourFaces_[i].Allocate(faceSize, faceSize, faceFormat, 0);
    colourFaces_[i].GenerateMipMap();
    depthFaces_[i].Create();
    // Nearest filtering gives each depth read one stored value, which the depth pass turns into a
    // distance.
    depthFaces_[i].SetMinFilter(GL_NEAREST);
    depthFaces_[i].SetMagFilter(GL_NEAREST);
    depthFaces_[i].SetWrapS(GL_CLAMP_TO_EDGE);
    depthFaces_[i].SetWrapT(GL_CLAMP_TO_EDGE);
    depthFaces_[i].Allocate(faceSize, faceSize, GL_DEPTH_COMPONENT, 0);
    faces_[i].Create();
    faces_[i].AttachTexture(colourFaces_[i], GL_COLOR_ATTACHMENT0_EXT, 0, 0, 0);
    faces_[i].AttachTexture(depthFaces_[i], GL_DEPTH_ATTACHMENT_EXT, 0, 0, 0);
    // Returns at the first incomplete face with initialized_ still false; the faces already built
    // stay created.
    try {
      faces_[i].CheckComplete();
    } catch (const glfException& e) {
      KOV_ERR("FBO init error: " << e.GetMessage());
      return -1;
    }
  }

  // One unprojection per pixel at whole-pixel coordinates, so a 64×48 camera costs 3072. Float RGB
  // storage keeps the rays unquantised, and a zero ray marks a pixel to discard.
  const unsigned w = camera->GetImageWidth(), h = camera->GetImageHeight();
  TARV::Image<float> rays(w, h, 3);
  float* ray = rays.GetImageData();
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x, ray += 3) {
      const TARV::Vector3 v = camera->UnProjectLocal(TARV::HomgPoint2D(x, y, 1.0), false);
      for (int c = 0; c < 3; ++c) ray[c] = static_cast<float>(v[c]);
    }
  }
  // The top-left vertex (−1, 1) takes texture coordinate (0, 0) and the bottom-left (0, 1), so t
  // grows downwards on screen.
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::copy(&corners[0][0], &corners[0][0] + 8, &quadTexCoords_[0][0]);
  rays_.Create();
  // With nearest filtering a fragment gets one pixel's ray and never a blend, so a zero ray stays
  // zero.
  rays_.SetMinFilter(GL_NEAREST);
  rays_.SetMagFilter(GL_NEAREST);
  rays_.SetWrapS(GL_CLAMP);
  rays_.SetWrapT(GL_CLAMP);
  rays_.UploadImage(rays, GL_RGB32F_ARB, 0);

  // The programs are built once. A failure leaves shadersPending_ true, so the next Init tries
  // again. Sampler j is set to unit j, matching the glActiveTexture calls in Render.
  if (shadersPending_) {
    if (BuildProgram(colourProgram_, colourShader_, kColourWarping,
                     "Color warping Shader init error: ") != 0 ||
        BuildProgram(depthProgram_, depthShader_, kDepthWarping,
                     "Depth warping Shader init error: ") != 0) {
      return -1;
    }
    for (int j = 0; j < 7; ++j) {
      const std::string sampler = "img" + std::to_string(j);
      colourProgram_.SetUniform(sampler, j);
      depthProgram_.SetUniform(sampler, j);
    }
    shadersPending_ = false;
    glUseProgram(0);
  }
  initialized_ = true;
  return 0;
}

// The quad at z = −1 spans the orthographic volume Render sets up, so it covers the whole
// viewport.
void FisheyeRendering::DrawQuad_() {
  glPushAttrib(GL_ENABLE_BIT);
  glBegin(GL_QUADS);
  glTexCoord2fv(quadTexCoords_[0]);
  glVertex3f(-1, 1, -1);
  glTexCoord2fv(quadTexCoords_[1]);
  glVertex3f(1, 1, -1);
  glTexCoord2fv(quadTexCoords_[2]);
  glVertex3f(1, -1, -1);
  glTexCoord2fv(quadTexCoords_[3]);
  glVertex3f(-1, -1, -1);
  glEnd();
  glPopAttrib();
}

int FisheyeRendering::Render(const std::vector<SceneBase*>& scenes, double zNear, double zFar,
                             bool& cameraChanged, TARV::glfRenderTarget* target) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // For a 90° view with aspect 1, the face's square viewport matches the cube face.
  gluPerspective(90.0, 1.0, 0.707 * zNear, zFar);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  GLdouble cameraModelView[16];
  // Each face reloads identity, rotates, then multiplies this saved camera model-view.
  glGetDoublev(GL_MODELVIEW_MATRIX, cameraModelView);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glViewport(0, 0, faceSize_, faceSize_);

  for (int i = 0; i < 6; ++i) {
    faces_[i].Bind();
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    const auto& r = kFaceRotations[i];
    glRotated(r.angle, r.x, r.y, r.z);
    glMultMatrixd(cameraModelView);
    for (SceneBase* scene : scenes) {
      // cameraChanged is cleared after face 0, so every scene gets GLProjectionChanged during that
      // face only.
      if (cameraChanged) scene->GLProjectionChanged();
      scene->Render();
    }
    cameraChanged = false;
  }

  // The saved viewport, an identity model-view and the ortho projection map the quad onto the
  // target's full viewport.
  target->Bind();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);

  // The depth pass runs first and fills the depth buffer. The colour pass clears only colour and
  // disables the depth test, and with the test disabled OpenGL writes no depth, so the depth
  // pass's values stay.
  for (bool depthPass : {true, false}) {
    for (int i = 0; i < 6; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      if (depthPass) {
        depthFaces_[i].Bind();
      } else {
        colourFaces_[i].Bind();
        // Rebuilt every frame so the mip levels match the faces just rendered.
        colourFaces_[i].GenerateMipMap();
      }
    }
    glActiveTexture(GL_TEXTURE6);
    rays_.Bind();
    if (depthPass) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // These invert the face depth res into linear depth z = FN/(zFar − res·FMinusN): res = 0
      // gives 0.707·zNear and res = 1 gives zFar, and res = 1 (cleared) is discarded.
      depthProgram_.SetUniform("zNear", static_cast<float>(zNear));
      depthProgram_.SetUniform("zFar", static_cast<float>(zFar));
      depthProgram_.Use();
    } else {
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_DEPTH_TEST);
      colourProgram_.Use();
    }
    DrawQuad_();
  }

  // Pops both matrices pushed at the start and ends in model-view mode.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // Counts down so that unit 0 is active at the end.
  for (int unit = 6; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
  }
  glUseProgram(0);
  return 0;
}

}  // namespace KOV

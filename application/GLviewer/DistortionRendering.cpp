#include "GLviewer/DistortionRendering.h"

#include <GL/glew.h>

#include <algorithm>
#include <future>
#include <mutex>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/Image.h"
#include "GLviewer/OffscreenRendering.h"
#include "GLviewer/SceneBase.h"
#include "OpenGLFramework/Base/glfException.h"

namespace KOV {

using TARV::glfException;

namespace {

// The lookup holds each pixel's position in the frame in texels as a sum of two floats (high
// parts in red and green, low parts in blue and alpha): one float would round it to a few
// hundred-thousandths of a texel, coarser than the difference steps that move a lens's image.
// A float frame holds values, not colours (the board points of the calibration): they are
// interpolated bilinearly at that position in double, where the texture unit would round the
// position and blend in coarser detail levels. Window depth is affine in window coordinates
// across a plane, so interpolating the four texels around the position bilinearly gives the
// depth there itself; the nearest texel would be off by up to half a texel of the depth
// gradient. Where one of the four is the cleared far plane, the nearest texel keeps the
// surface's own depth.
const char* const kWarping = R"(
#version 400 compatibility
uniform sampler2D lookup, color, depth;
uniform vec2 depthSize;
uniform bool exact;
void main() {
  vec4 l = texture2D(lookup, gl_TexCoord[0].st);
  dvec2 texel = dvec2(l.rg) + dvec2(l.ba);
  vec2 t = vec2(texel / dvec2(depthSize));
  if (exact) {
    dvec2 corner = floor(texel - 0.5);
    dvec2 w = texel - 0.5 - corner;
    ivec2 last = ivec2(depthSize) - 1;
    ivec2 a = clamp(ivec2(corner), ivec2(0), last), b = clamp(ivec2(corner) + 1, ivec2(0), last);
    dvec4 c00 = dvec4(texelFetch(color, a, 0)), c10 = dvec4(texelFetch(color, ivec2(b.x, a.y), 0));
    dvec4 c01 = dvec4(texelFetch(color, ivec2(a.x, b.y), 0)), c11 = dvec4(texelFetch(color, b, 0));
    gl_FragColor = vec4(mix(mix(c00, c10, w.x), mix(c01, c11, w.x), w.y));
  } else {
    gl_FragColor = texture2D(color, t);
  }
  vec2 p = t * depthSize - 0.5;
  vec2 f = fract(p);
  vec2 c = (floor(p) + 0.5) / depthSize;
  vec2 dx = vec2(1.0 / depthSize.x, 0.0), dy = vec2(0.0, 1.0 / depthSize.y);
  float z00 = texture2D(depth, c).r, z10 = texture2D(depth, c + dx).r;
  float z01 = texture2D(depth, c + dy).r, z11 = texture2D(depth, c + dx + dy).r;
  if (max(max(z00, z10), max(z01, z11)) < 1.0)
    gl_FragDepth = mix(mix(z00, z10, f.x), mix(z01, z11, f.x), f.y);
  else
    gl_FragDepth = texture2D(depth, t).r;
}
)";

bool FloatFormat(GLenum format) {
  return format == GL_RGBA32F_ARB || format == GL_RGB32F_ARB || format == GL_RGBA16F_ARB ||
         format == GL_RGB16F_ARB;
}

// Attributes and both matrices saved for the length of Init; whatever way Init leaves, the
// guard restores exactly what it saved. The saved draw buffer belongs to the frame buffer that
// was bound on entry, so that one is bound again before the attributes come back.
class SavedGLState {
 public:
  SavedGLState() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer_);
    glPushAttrib(0xfffff);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
  }
  ~SavedGLState() {
    if (!restored_) Restore(false);
  }
  /// Pops matrices, then attributes; with `check`, a GL error after either throws.
  void Restore(bool check) {
    restored_ = true;
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    if (check) GLF_CHECK_ERROR();
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    glPopAttrib();
    if (check) GLF_CHECK_ERROR();
  }

 private:
  GLint framebuffer_ = 0;
  bool restored_ = false;
};

}  // namespace

int DistortionRendering::Init(const TARV::ProjectionParametersPerspective* camera) {
  if (!IsGLContextValid()) {
    KOV_ERR("no valid gl context found");
    return -1;
  }
  SavedGLState saved;
  camera->GetUndistortedImageSize(undistortedWidth_, undistortedHeight_);
  const unsigned uw = undistortedWidth_, uh = undistortedHeight_;

  // Ku maps the undistorted extent onto 0 … uw and 0 … uh while the frame's pixel centres end
  // at uw − 1 and uh − 1, so the last camera column and row sample up to half a texel beyond
  // the frame. Clamping to the edge texels gives them the frame's edge, not a blend with the
  // border colour.
  depth_.Create();
  depth_.SetMagFilter(GL_NEAREST);
  depth_.SetMinFilter(GL_NEAREST);
  depth_.SetWrapT(GL_CLAMP_TO_EDGE);
  depth_.SetWrapS(GL_CLAMP_TO_EDGE);
  depth_.Allocate(uw, uh, stencil_ ? GL_DEPTH24_STENCIL8_EXT : GL_DEPTH_COMPONENT, 0);
  GLint alphaBits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  colour_.Create();
  colour_.SetMagFilter(GL_LINEAR);
  colour_.SetMinFilter(GL_LINEAR_MIPMAP_LINEAR);
  colour_.SetWrapT(GL_CLAMP_TO_EDGE);
  colour_.SetWrapS(GL_CLAMP_TO_EDGE);
  colour_.Allocate(uw, uh, colourFormat != 0 ? colourFormat : (alphaBits >= 1 ? GL_RGBA8 : GL_RGB8),
                   0);
  colour_.GenerateMipMap();
  fbo_.Create();
  fbo_.AttachTexture(colour_, GL_COLOR_ATTACHMENT0_EXT, 0, 0, 0);
  fbo_.AttachTexture(depth_, GL_DEPTH_ATTACHMENT_EXT, 0, 0, 0);
  if (stencil_) fbo_.AttachTexture(depth_, GL_STENCIL_ATTACHMENT_EXT, 0, 0, 0);
  try {
    fbo_.CheckComplete();
  } catch (const glfException& e) {
    KOV_ERR("FBO init error: " << e.GetMessage());
    return -1;
  }
  fbo_.ClearColorBuffer(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
  fbo_.ClearDepthBuffer(1.0f);

  const std::shared_ptr<const TARV::Image<float>> table = Lookup_(*camera);
  lookup_.Create();
  lookup_.SetMinFilter(GL_NEAREST);
  lookup_.SetMagFilter(GL_NEAREST);
  lookup_.SetWrapT(GL_CLAMP);
  lookup_.SetWrapS(GL_CLAMP);
  lookup_.UploadImage(*table, GL_RGBA32F_ARB, 0);

  if (shadersPending_) {
    try {
      shader_.Create(GL_FRAGMENT_SHADER, kWarping);
    } catch (const glfException& e) {
      KOV_ERR("Fragment Shader Compile ERROR: \n" << e.GetMessage());
      return -1;
    }
    try {
      program_.Create();
      program_.AttachShader(shader_);
      program_.Link();
    } catch (const glfException& e) {
      KOV_ERR("Fragment Shader Linking ERROR: \n" << e.GetMessage());
      return -1;
    }
    program_.SetUniform("lookup", 0);
    program_.SetUniform("color", 1);
    program_.SetUniform("depth", 2);
    shadersPending_ = false;
  }
  TARV::Vector<float> depthSize(2);
  depthSize[0] = static_cast<float>(uw);
  depthSize[1] = static_cast<float>(uh);
  program_.SetUniform("depthSize", depthSize);
  program_.SetUniform("exact", FloatFormat(colourFormat) ? 1 : 0);
  glUseProgram(0);

  batch_.SetTexture(&lookup_, 0);
  batch_.SetTexture(&colour_, 1);
  batch_.SetTexture(&depth_, 2);
  batch_.SetViewport(&warpViewport_);
  depthMode_.SetDepthTest(true);
  batch_.SetDepthBufferMode(&depthMode_);
  batch_.SetRenderTarget(&passiveTarget_);
  batch_.SetShaderProgram(&program_);
  TARV::glfVertexFormat format;
  format.AddAttribute(TARV::ATTRIBUTE_POSITION, 0, GL_FLOAT, 2, false);
  format.AddAttribute(TARV::ATTRIBUTE_TEXCOORD, 0, GL_FLOAT, 2, false);
  // The top of the viewport samples the lookup's first row, the camera's first image row.
  const float quad[4][4] = {{-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 0, 0}};
  quad_.Create(4, format, quad, false);
  batch_.SetVertexBuffer(&quad_);
  batch_.SetPrimitiveType(GL_QUADS);
  fboViewport_.SetOrigin(0, 0);
  fboViewport_.SetSize(uw, uh);
  initialized_ = true;

  GLF_CHECK_ERROR();
  TARV::glfBatch::ResetState();
  saved.Restore(true);
  return 0;
}

namespace {

/// A camera's lookup, or the promise of it while a thread computes it.
struct KeptLookup {
  std::unique_ptr<TARV::ProjectionParametersBase> camera;
  std::shared_future<std::shared_ptr<const TARV::Image<float>>> table;
  std::size_t pixels = 0;
};

/// The lookups of the process, newest first, and their lock.
std::mutex& LookupsMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<KeptLookup>& Lookups() {
  static std::vector<KeptLookup> lookups;
  return lookups;
}

/// q = Ku · K⁻¹ · undistort(p) of every pixel, in texels.
std::shared_ptr<const TARV::Image<float>> ComputeLookup(
    const TARV::ProjectionParametersPerspective& camera) {
  const unsigned w = camera.GetImageWidth(), h = camera.GetImageHeight();
  unsigned uw = 0, uh = 0;
  camera.GetUndistortedImageSize(uw, uh);
  const TARV::Matrix3x3<double> M = camera.GetUndistortedImageK() * camera.GetK().Invert();
  auto table = std::make_shared<TARV::Image<float>>(w, h, 4);
  float* entry = table->GetImageData();
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x, entry += 4) {
      TARV::HomgPoint2D p(x, y, 1.0);
      camera.Undistort(p);
      TARV::Vector3 q = M * p;
      if (!(-1e-12 < q[2] && q[2] < 1e-12)) {
        q[0] /= q[2];
        q[1] /= q[2];
      }
      // Texels: rows run up from the frame's bottom.
      const double texel[2] = {q[0] + 0.5, uh - (q[1] + 0.5)};
      for (int k = 0; k < 2; ++k) {
        entry[k] = static_cast<float>(texel[k]);
        entry[k + 2] = static_cast<float>(texel[k] - entry[k]);
      }
    }
  }
  return table;
}

}  // namespace

std::shared_ptr<const TARV::Image<float>> DistortionRendering::Lookup_(
    const TARV::ProjectionParametersPerspective& camera) {
  // A rig's cameras, each with its estimate and every intrinsic moved either way for a
  // difference quotient (13 lookups for a perspective camera), which all its images of an
  // iteration render with: a few cameras' lookups, up to 32 M pixels (384 MB) of tables. They
  // are the process's, so that renderers in several contexts compute each lookup once.
  constexpr std::size_t kKeptPixels = std::size_t{1} << 25;
  std::promise<std::shared_ptr<const TARV::Image<float>>> computed;
  std::shared_future<std::shared_ptr<const TARV::Image<float>>> found;
  {
    // Found or promised under one lock, so that two renderers never compute the same lookup.
    std::lock_guard<std::mutex> lock(LookupsMutex());
    std::vector<KeptLookup>& lookups = Lookups();
    for (std::size_t i = 0; i < lookups.size() && !found.valid(); ++i) {
      if (lookups[i].camera->DoIntrinsicsDiffer(&camera)) continue;
      std::rotate(lookups.begin(), lookups.begin() + static_cast<std::ptrdiff_t>(i),
                  lookups.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      found = lookups.front().table;
    }
    if (!found.valid()) {
      std::size_t kept = std::size_t{camera.GetImageWidth()} * camera.GetImageHeight();
      for (std::size_t i = 0; i < lookups.size(); ++i) {
        kept += lookups[i].pixels;
        if (kept > kKeptPixels) {
          lookups.erase(lookups.begin() + static_cast<std::ptrdiff_t>(i), lookups.end());
          break;
        }
      }
      lookups.insert(lookups.begin(),
                     KeptLookup{std::unique_ptr<TARV::ProjectionParametersBase>(camera.Clone()),
                                computed.get_future().share(),
                                std::size_t{camera.GetImageWidth()} * camera.GetImageHeight()});
    }
  }
  // Waited for, or computed, outside the lock: the renderers of other cameras go on meanwhile.
  if (found.valid()) return found.get();
  auto table = ComputeLookup(camera);
  computed.set_value(table);
  return table;
}

int DistortionRendering::BeginRendering(const TARV::ProjectionParametersPerspective* camera,
                                        bool stencil) {
  if (!GLEW_EXT_framebuffer_object) return -1;
  stencil_ = stencil;
  if (!initialized_) {
    try {
      if (Init(camera) != 0) {
        KOV_ERR("error during perspective distortion intialization");
        return -1;
      }
    } catch (const glfException& e) {
      KOV_ERR("ERROR in INIT of Distortion rendering: \n" << e.GetMessage());
      return -1;
    }
  }
  glGetIntegerv(GL_VIEWPORT, savedViewport_);
  const char* step = "binding distortion FBO : \n";
  try {
    try {
      fbo_.Bind();
      step = nullptr;
      fboViewport_.Bind();
      step = "clearing color of distortion FBO : \n";
      fbo_.ClearColorBuffer(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
      step = "clearing depth of distortion FBO : \n";
      fbo_.ClearDepthBuffer(1.0f);
      step = "clearing stencil of distortion FBO : \n";
      if (stencil_) fbo_.ClearStencilBuffer(0);
    } catch (const glfException& e) {
      if (step != nullptr) KOV_ERR(step << e.GetMessage());
      throw;
    }
  } catch (const glfException& e) {
    KOV_ERR("Preparing Distortion rendering: \n" << e.GetMessage());
    return -1;
  }
  return 0;
}

int DistortionRendering::EndRendering(TARV::glfRenderTarget* target) {
  colour_.GenerateMipMap();
  target->Bind();
  warpViewport_.SetOrigin(savedViewport_[0], savedViewport_[1]);
  warpViewport_.SetSize(savedViewport_[2], savedViewport_[3]);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushAttrib(0xfffff);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  batch_.Draw();
  for (int unit = 2; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  glUseProgram(0);
  glEnable(GL_DEPTH_TEST);
  glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
  GLF_CHECK_ERROR();
  return 0;
}

int DistortionRendering::DrawScenes(const std::vector<SceneBase*>& scenes, bool& cameraChanged,
                                    const TARV::ProjectionParametersPerspective* camera,
                                    TARV::glfRenderTarget* target) {
  if (BeginRendering(camera, false) != 0) return -1;
  for (SceneBase* scene : scenes) {
    if (cameraChanged) scene->GLProjectionChanged();
    scene->Render();
  }
  cameraChanged = false;
  return EndRendering(target) != 0 ? -1 : 0;
}

}  // namespace KOV

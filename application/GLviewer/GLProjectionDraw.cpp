// The drawing side of GLProjection: one frame through the active slot, the reconciliation of
// viewport and image size, and the read-back of colour, grey and depth.

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>

#include "Base/Common/Diagnostics.h"
#include "GLviewer/GLProjection.h"
#include "GLviewer/SceneBase.h"
#include "OpenGLFramework/Base/glfException.h"
#include "OpenGLFramework/RenderingContext/glfRenderingContext.h"

namespace KOV {

using TARV::glfException;
using TARV::ProjectionParametersPerspective;

namespace {

/// Saves the attributes a frame changes and both matrix stacks; restores them on every path.
class FrameState {
 public:
  // Pushes the colour, enable, transform and depth attributes on construction; the destructor pops
  // them, so an early return from Draw_ still leaves the caller's state as it was.
  FrameState() {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Loads both matrices onto pushed stacks and records it, so the destructor pops the stacks only
  // when they were actually pushed.
  void PushMatrices(const double* projection, const double* modelView) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixd(modelView);
    matricesPushed_ = true;
  }
  ~FrameState() {
    if (matricesPushed_) {
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
    }
    glPopAttrib();
  }

 private:
  bool matricesPushed_ = false;
};

}  // namespace

// Checks the context and the active camera, refreshes the model-view if stale, creates the output
// attachment on first use and passes the current viewport to the matching logic; GL exceptions
// thrown during the frame become −1.
int GLProjection::Draw(const std::vector<SceneBase*>& scenes, SceneBase* background) {
  if (!IsGLContextValid()) {
    KOV_ERR("[GLProjection instance " << instance_ << "]: No valid GL context found\n");
    return -1;
  }
  if (GetNumCameras() == 0) return -1;
  const TARV::ProjectionParametersBase* camera = Projection::GetParameters(activeSlot_);
  if (camera == nullptr) {
    KOV_ERR("projection parameters point to NULL!\n");
    return -1;
  }
  if (modelViewOutOfDate_ && UpdateGLModelViewMatrix_() != 0) {
    KOV_ERR("failure updating ModelViewMatrix\n");
    return -1;
  }
  const unsigned w = camera->GetImageWidth(), h = camera->GetImageHeight();
  // In off-screen mode the viewport is forced to the image size, so the size comparison in
  // DrawWithMatchedParamsAndViewport_ always takes the direct path.
  if (offscreen_) glViewport(0, 0, w, h);
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  const Viewport viewport{v[0], v[1], v[2], v[3]};
  try {
    // The attachment is created once, from attachmentKind at the first frame; a later change of
    // attachmentKind does not replace an existing attachment.
    if (!attachment_) {
      switch (attachmentKind) {
        case -1:
          break;
        case 0:
          attachment_ =
              attachmentParameters.size() == 2
                  ? std::make_unique<OutputWowDisplay>(GetRenderTarget(), attachmentParameters[0],
                                                       attachmentParameters[1])
                  : std::make_unique<OutputWowDisplay>(GetRenderTarget());
          break;
        case 1:
          attachment_ = std::make_unique<OutputHaze>(GetRenderTarget());
          break;
        case 2:
          attachment_ = std::make_unique<OutputWowDisplay2>(GetRenderTarget());
          break;
        case 3:
          attachment_ = std::make_unique<OutputUnderwater>(GetRenderTarget());
          break;
        default:
          KOV_ERR("Unknown Output Attachment, bailing out..");
          break;
      }
    }
    // Mode 3 needs the clip distances every frame, because the near and far values can change
    // after the attachment was created.
    if (attachmentKind == 3 && attachment_) {
      static_cast<OutputUnderwater*>(attachment_.get())
          ->SetParameters(near_, far_, attachmentParameters);
    }
    return DrawWithMatchedParamsAndViewport_(viewport, w, h, scenes, background);
  } catch (const glfException& e) {
    KOV_ERR("GL Error in Draw() : " << e.GetMessage());
    return -1;
  }
}

int GLProjection::DrawWithMatchedParamsAndViewport_(const Viewport& viewport, unsigned w,
                                                    unsigned h,
                                                    const std::vector<SceneBase*>& scenes,
                                                    SceneBase* background) {
  // The projection is rebuilt for the full image before the viewport is compared, even when the
  // flag says it is current.
  if (UpdateGLProjectionMatrix_(0, 0, w, h) != 0) {
    KOV_ERR("error updating Projection matrix!");
    return -1;
  }
  const int x = viewport.x, y = viewport.y, vw = viewport.width, vh = viewport.height;
  // When the viewport matches the image size exactly, the frame is drawn directly, into the
  // attachment's framebuffer if one is active.
  if (vw == static_cast<int>(w) && vh == static_cast<int>(h)) {
    if (projectionOutOfDate_ && UpdateGLProjectionMatrix_(0, 0, w, h) != 0) {
      KOV_ERR("error updating Projection matrix!");
      return -1;
    }
    return Draw_(
        scenes, background,
        attachmentKind != -1 && attachment_ ? attachment_->GetFramebufferObject() : nullptr);
  }
  const bool perspective = kind_[activeSlot_] == 1;
  // Spherical and cylindric cameras support only modes 0 and 1; any other mode is reset to 0,
  // which then fails the frame.
  if (!perspective && matchingBehaviour != 0 && matchingBehaviour != 1) {
    KOV_ERR("Reshape behaviours for spherical rendering incomplete, reseting\n");
    matchingBehaviour = 0;
  }
  switch (matchingBehaviour) {
    case 0:
      KOV_ERR("viewport dimensions do not match parameters!\nimage="
              << w << "x" << h << "    viewport=" << x << ";" << y << " -> " << vw << ";" << vh
              << "\n");
      return -1;
    case 1: {
      Viewport& matched = matchedViewport_[activeSlot_];
      const Viewport& last = lastViewport_[activeSlot_];
      // If the window has the same size as when the last rescale was computed, the viewport chosen
      // then is reused without rescaling again.
      if (matched.width == vw && matched.height == vh && last.width != 0 && last.height != 0) {
        glViewport(last.x, last.y, last.width, last.height);
        return Draw_(scenes, background, nullptr);
      }
      matched = viewport;
      // s is the smaller of the two scale ratios; s = 1 means one side fits exactly, and the image
      // is drawn at its own size anchored to the top of the viewport.
      const double s = std::min(static_cast<double>(vw) / w, static_cast<double>(vh) / h);
      if (s == 1.0) {
        glViewport(x, y + vh - h, w, h);
        const int result = Draw_(scenes, background, nullptr);
        glViewport(x, y, vw, vh);
        return result;
      }
      // w/g by h/g is the image's reduced aspect ratio. Example: 640×480 gives g = 160, a = 4, b =
      // 3, and a 800×500 viewport gives k = floor(min(200, 166.7)) = 166, hence 664×498.
      const int g =
          h <= 0 ? static_cast<int>(w) : std::gcd(static_cast<int>(w), static_cast<int>(h));
      // With coprime sides no smaller size of exactly the same aspect exists, so a viewport
      // smaller than the image cannot be matched.
      if (g == 1 && s < 1) {
        std::cerr << "viewport too small for rescale\n";
        return -1;
      }
      const int a = static_cast<int>(w) / g, b = static_cast<int>(h) / g;
      const int k = static_cast<int>(
          std::floor(std::min(static_cast<double>(vw) / a, static_cast<double>(vh) / b)));
      if (k < 1) {
        std::cerr << "this should never happen!\n";
        return -100;
      }
      const int newW = k * a, newH = k * b;
      // The camera is rescaled by w/newW (640/664 in the example above), so the image size becomes
      // newW×newH and the aspect ratio is unchanged.
      Rescale(static_cast<float>(static_cast<double>(w) / newW));
      if (UpdateGLProjectionMatrix_(0, 0, newW, newH) != 0) return -1;
      // y + vh − newH puts the drawn area at the top of the window, since OpenGL counts viewport
      // rows from the bottom.
      glViewport(x, y + vh - newH, newW, newH);
      return Draw_(scenes, background, nullptr);
    }
    case 2: {
      // The cut-out starts at the stored pixel offset; its width is clipped to both the image
      // remainder and the viewport.
      const auto [ox, oy] = cutOutOffset_[activeSlot_];
      const int width = std::min(static_cast<int>(w) - ox, vw);
      int height = vh, windowY = y;
      // When the image remainder is shorter than the viewport, the shorter cut-out is placed at
      // window row vh − height, i.e. against the top edge.
      if (static_cast<int>(h) - oy < vh) {
        height = h - oy;
        windowY = vh - height;
      }
      glViewport(x, windowY, width, height);
      const int result = DrawCutOut_(ox, oy, width, height, scenes, background);
      glViewport(x, y, vw, vh);
      return result;
    }
    case 3: {
      if (perspective && GetNumCameras() > 0) {
        const auto* camera =
            static_cast<const ProjectionParametersPerspective*>(Projection::GetParameters(0));
        const TARV::KMatrix K = camera->GetK();
        // Half the vertical extent above the principal point, cy / fy, is turned into an angle;
        // multiplying by 2·180/π doubles it and converts radians to degrees for
        // SetSimplePerspectiveCam.
        const double fovy = std::atan(K[1][2] / K[1][1]) * 114.59155902;
        const int result = SetSimplePerspectiveCam(fovy);
        const auto* updated = Projection::GetParameters(activeSlot_);
        if (UpdateGLProjectionMatrix_(0, 0, updated->GetImageWidth(), updated->GetImageHeight()) !=
            0) {
          return -1;
        }
        Draw_(scenes, background, nullptr);
        return result;
      }
      // Without a perspective camera to copy, a 65° camera is set up and nothing is drawn this
      // frame; the next frame draws with it.
      std::cerr << "initializing simple perspective camera to 65Deg fovy.\n";
      SetSimplePerspectiveCam(65.0);
      return 0;
    }
    default:
      std::cerr << "unknown matching behaviour\n";
      return -1;
  }
}

int GLProjection::DrawCutOut_(int x0, int y0, int width, int height,
                              const std::vector<SceneBase*>& scenes, SceneBase* background) {
  if (UpdateGLProjectionMatrix_(x0, y0, width, height) != 0) return -1;
  const int result = Draw_(scenes, background, nullptr);
  // The cut-out projection is only valid for this offset, so the flag is raised to make the next
  // frame rebuild the full-image projection.
  projectionOutOfDate_ = true;
  return result;
}

int GLProjection::Draw_(const std::vector<SceneBase*>& scenes, SceneBase* background,
                        TARV::glfRenderTarget* target) {
  if (extensionsPending_) {
    // GLEW's entry points and extension flags are the process's: loaded again while another
    // thread draws, its flags read false there for a moment.
    try {
      TARV::glfRenderingContext::InitGLEW();
    } catch (const TARV::glfException& e) {
      KOV_ERR(e.GetMessage());
      return -1;
    }
    extensionsPending_ = false;
  }
  // The off-screen buffer is recreated only when it does not fit the image size and colour format,
  // not on every frame.
  if (offscreen_) {
    if (GetNumCameras() == 0) return -1;
    const auto* camera = Projection::GetParameters(activeSlot_);
    const int width = static_cast<int>(camera->GetImageWidth());
    const int height = static_cast<int>(camera->GetImageHeight());
    if (!offscreenRenderer_.Fits(width, height, colourFormat_) &&
        offscreenRenderer_.Init(width, height, colourFormat_) != 0) {
      KOV_ERR("offscreen rendering could not be initialized\n");
      return -1;
    }
  }
  // An attachment's framebuffer is cleared here; without one the current render target is used
  // and, on screen, left for the caller to clear.
  if (target != nullptr) {
    target->ClearColorBuffer(0, 0, 0, 0);
    target->ClearDepthBuffer(1.0f);
  } else {
    target = GetRenderTarget();
  }
  target->Bind();
  if (offscreen_) {
    target->ClearColorBuffer(0, 0, 0, 0);
    target->ClearDepthBuffer(1.0f);
  }
  {
    // The scope ends before the targets are switched back, so attributes and matrix stacks are
    // restored in the context state of this frame.
    FrameState state;
    if (glIsEnabled(GL_BLEND)) {
      // With blending on, colour is blended over the destination while alpha keeps the larger of
      // source and destination, so the alpha buffer records where anything opaque was drawn.
      glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    // The viewport in force is stored per slot; read-back, depth lookups and ToViewportCoordinates
    // all use this rectangle later.
    lastViewport_[activeSlot_] = {v[0], v[1], v[2], v[3]};
    // A projection that cannot be computed fails the frame; the state is restored above.
    if (projectionOutOfDate_ && UpdateGLProjectionMatrix_(v[0], v[1], v[2], v[3]) != 0) {
      return -1;
    }
    state.PushMatrices(projection_, modelView_);
    if (!scenes.empty()) {
      auto* camera = Projection::GetParameters(activeSlot_);
      // cameraChanged_ is cleared only after every scene has been notified, so each scene sees the
      // change once.
      const auto drawDirectly = [&] {
        for (SceneBase* scene : scenes) {
          if (cameraChanged_) scene->GLProjectionChanged();
          scene->Render();
        }
        cameraChanged_ = false;
      };
      switch (kind_[activeSlot_]) {
        case 1:
          if (!distortion_[activeSlot_]) {
            drawDirectly();
            break;
          } else {
            auto* perspective = dynamic_cast<ProjectionParametersPerspective*>(camera);
            if (perspective == nullptr) {
              KOV_ERR(
                  "Cannot use distortion rendering, because projection parameters are not "
                  "perspective");
              return -1;
            }
            // A failed set-up only clears the slot's distortion flag; DrawScenes is still called
            // for this frame.
            if (distortionRenderer_.BeginRendering(perspective, false) != 0) {
              distortion_[activeSlot_] = false;
            }
            // The distortion renderer supplies its own projection, so the flag is cleared here to
            // keep the next frame from rebuilding it.
            projectionOutOfDate_ = false;
            if (distortionRenderer_.DrawScenes(scenes, cameraChanged_, perspective, target) != 0) {
              KOV_ERR("Drawing scenes using distortion rendering failed");
              return -1;
            }
          }
          break;
        case 2:
        case 3:
          // Scenes that trace their own pixel rays can draw spherical and cylindric cameras
          // directly; the cube of perspective views is used as soon as one scene cannot.
          if (std::all_of(scenes.begin(), scenes.end(),
                          [](const SceneBase* scene) { return scene->DrawsPixelRays(); })) {
            drawDirectly();
            break;
          }
          if (!fisheyeRenderer_.IsInitialized() &&
              fisheyeRenderer_.Init(fisheyeFaceSize_, camera) != 0) {
            KOV_ERR("fisheye rendering could not be initialized!\n");
            return -1;
          }
          if (fisheyeRenderer_.Render(scenes, near_, far_, cameraChanged_, target) != 0) {
            KOV_ERR("failure of fisheye rendering!");
            return -1;
          }
          break;
        default:
          return -1;
      }
    }
    // The background is drawn after the scenes with its own blend setup: it is weighted by one
    // minus the destination alpha, so it only shows where scenes left alpha low.
    if (background != nullptr) {
      glEnable(GL_DEPTH_TEST);
      if (GLEW_VERSION_1_4 && glIsEnabled(GL_BLEND)) {
        glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
        glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
      }
      background->Render();
    }
  }
  // Rebinding the screen leaves the default target current for code that draws after this frame.
  if (offscreen_) screen_->Bind();
  // When the frame went into the attachment's framebuffer, the attachment processes it and writes
  // the result to the real target.
  if (target != GetRenderTarget() && attachment_) attachment_->InitAndApply();
  // Any OpenGL error raised during the frame becomes a glfException, which Draw catches and turns
  // into −1.
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) GLF_THROW("OpenGL Error: " + TARV::glfErrorString(error));
  return 0;
}

void GLProjection::GetImage(TARV::Image<unsigned char>& image) {
  ReadColour_(image, GL_UNSIGNED_BYTE);
}

void GLProjection::GetImage(TARV::Image<float>& image) {
  ReadColour_(image, GL_FLOAT);
}

template <class T>
void GLProjection::ReadColour_(TARV::Image<T>& image, GLenum type) {
  const Viewport& v = lastViewport_[activeSlot_];
  if (v.width == 0 || v.height == 0) {
    KOV_ERR("You never rendered, no screenshot now.");
    return;
  }
  GetRenderTarget()->Bind();
  GLint red = 0, green = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  unsigned channels = 3;
  // A buffer without green bits is read as a single red channel; one with no red bits either stops
  // the program.
  if (green == 0) {
    if (red == 0) {
      std::cerr << "red framebuffer bits are zero!";
      KOV_ABORT;
    }
    channels = 1;
  }
  if (image.GetWidth() != static_cast<unsigned>(v.width) ||
      image.GetHeight() != static_cast<unsigned>(v.height) || image.GetChannelCount() != channels) {
    image.Release();
    image.Init(v.width, v.height, channels);
  }
  glFinish();
  // Rows are packed without padding, matching a tightly stored image; with the default alignment
  // of 4, a 641-pixel RGB row of 1923 bytes would be padded.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(v.x, v.y, v.width, v.height, channels == 3 ? GL_RGB : GL_RED, type,
               image.GetImageData());
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) std::cerr << "Error getting image " << TARV::glfErrorString(error);
  // OpenGL returns the bottom row first, so flipping makes row 0 the top row of the picture.
  image.Flip();
  screen_->Bind();
}

void GLProjection::GetGreyImage(TARV::Image<unsigned char>& image) {
  const Viewport& v = lastViewport_[activeSlot_];
  if (v.width == 0 || v.height == 0) {
    KOV_ERR("You never rendered, no screenshot now.");
    return;
  }
  GetRenderTarget()->Bind();
  if (image.GetWidth() != static_cast<unsigned>(v.width) ||
      image.GetHeight() != static_cast<unsigned>(v.height) || image.GetChannelCount() != 1) {
    image.Release();
    image.Init(v.width, v.height, 1);
  }
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GLint red = 0, green = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  if (green != 0) {
    // GL_LUMINANCE sums the scaled red, green and blue, so these scales give grey = 0.299 R +
    // 0.587 G + 0.114 B; the attribute push restores the unit scales afterwards.
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPixelTransferf(GL_RED_SCALE, 0.299f);
    glPixelTransferf(GL_GREEN_SCALE, 0.587f);
    glPixelTransferf(GL_BLUE_SCALE, 0.114f);
    glReadPixels(v.x, v.y, v.width, v.height, GL_LUMINANCE, GL_UNSIGNED_BYTE, image.GetImageData());
    glPopAttrib();
  } else if (red != 0) {
    glReadPixels(v.x, v.y, v.width, v.height, GL_RED, GL_UNSIGNED_BYTE, image.GetImageData());
  } else {
    KOV_ERR("red framebuffer bits are zero!\n");
    KOV_ABORT;
  }
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) std::cerr << "Error getting image " << TARV::glfErrorString(error);
  image.Flip();
  screen_->Bind();
}

// Binds the render target, waits for drawing to finish, and reads the last viewport's depth values
// into a flipped one-channel float image; the screen target is bound again on every return path.
int GLProjection::ReadDepth_(TARV::Image<float>& image, const char* caller) {
  GetRenderTarget()->Bind();
  glFinish();
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  if (depthBits == 0) {
    std::cerr << "no depth buffer available\n";
    screen_->Bind();
    return -1;
  }
  const Viewport& v = lastViewport_[activeSlot_];
  if (v.width == 0 || v.height == 0) {
    // With a caller name, never having drawn is an error; without one, the image is released and 0
    // returned, which GetDepthMap and GetMetricZMap recognise by the empty image.
    if (caller != nullptr) {
      KOV_ERR("You never rendered, no screenshot now.");
      screen_->Bind();
      return -1;
    }
    image.Release();
    screen_->Bind();
    return 0;
  }
  if (image.GetWidth() != static_cast<unsigned>(v.width) ||
      image.GetHeight() != static_cast<unsigned>(v.height) || image.GetChannelCount() != 1) {
    image.Release();
    image.Init(v.width, v.height, 1);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(v.x, v.y, v.width, v.height, GL_DEPTH_COMPONENT, GL_FLOAT, image.GetImageData());
  image.Flip();
  screen_->Bind();
  return 0;
}

int GLProjection::GetZBuffer(TARV::Image<float>& image) {
  return ReadDepth_(image, "GetZBuffer");
}

float GLProjection::ConvertDepth_(float z, int row, int column, float invalid,
                                  bool alongRay) const {
  // The far-plane value 1 and anything beyond means nothing was drawn at that pixel.
  if (z >= 1.0f) return invalid;
  if (z == invalid) return z;
  // Non-perspective kinds map the depth value linearly between near and far.
  if (kind_[activeSlot_] != 1) return static_cast<float>(near_ + (far_ - near_) * z);
  // Inverts the perspective depth mapping. Example: n = 0.1, f = 3000, z = 0.5 gives 300 / 1500.05
  // ≈ 0.2, so depth values cluster near 1 for most of the range.
  const double d = near_ * far_ / (far_ - (far_ - near_) * z);
  if (!alongRay) return static_cast<float>(d);
  // The pixel's ray in camera coordinates is scaled to reach depth d along the optical axis; its
  // length is the distance from the camera centre.
  const TARV::Vector3 r =
      UnProjectLocal(TARV::HomgPoint2D(column, row, 1.0), activeSlot_, activeSlot_, false);
  return static_cast<float>((r * (d / r[2])).NormL2());
}

int GLProjection::GetDepthMap(TARV::Image<float>& image, float invalid) {
  const int result = ReadDepth_(image, nullptr);
  if (result != 0 || image.IsEmpty()) return result;
  float** rows = image.GetImageDataArray();
  for (unsigned i = 0; i < image.GetHeight(); ++i) {
    for (unsigned j = 0; j < image.GetWidth(); ++j) {
      rows[i][j] = ConvertDepth_(rows[i][j], i, j, invalid, true);
    }
  }
  return 0;
}

int GLProjection::GetMetricZMap(TARV::Image<float>& image, float invalid) {
  const int result = ReadDepth_(image, nullptr);
  if (result != 0 || image.IsEmpty()) return result;
  // The metric z conversion is only defined for perspective cameras; any other kind stops the
  // program.
  if (kind_[activeSlot_] != 1) {
    KOV_WARN("not implemented!");
    KOV_ABORT;
  }
  float** rows = image.GetImageDataArray();
  for (unsigned i = 0; i < image.GetHeight(); ++i) {
    for (unsigned j = 0; j < image.GetWidth(); ++j) {
      rows[i][j] = ConvertDepth_(rows[i][j], i, j, invalid, false);
    }
  }
  return 0;
}

double GLProjection::GetDepthAtPixel(int x, int y) {
  const int kind = kind_[activeSlot_];
  if (kind < 1 || kind > 3) return 0.0;
  const Viewport& v = lastViewport_[activeSlot_];
  GetRenderTarget()->Bind();
  float z = 1.0f;
  // Pixel rows count from the top, window rows from the bottom: with a viewport at y = 0 of height
  // 480, pixel row 0 is window row 479.
  glReadPixels(v.x + x, v.y + v.height - y - 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
  screen_->Bind();
  // An untouched depth of 1 returns 0, which GetDepth and UnProject treat as no surface.
  if (z == 1.0f) return 0.0;
  return ConvertDepth_(z, y, x, 0.0f, true);
}

double GLProjection::GetDepth(const TARV::HomgPoint2D& p) {
  const double x = p[0], y = p[1];
  // Tolerates negative coordinates down to the size of double rounding error, so a coordinate
  // computed as a tiny negative value still counts as 0.
  if (x < -2.220446049250313e-16 || y < -2.220446049250313e-16) {
    KOV_ERR("point not in image");
    return 0.0;
  }
  const int x0 = static_cast<int>(std::floor(x)), x1 = static_cast<int>(std::ceil(x));
  const int y0 = static_cast<int>(std::floor(y)), y1 = static_cast<int>(std::ceil(y));
  const double d00 = GetDepthAtPixel(x0, y0);
  if (d00 == 0) return 0;
  const double d10 = GetDepthAtPixel(x1, y0);
  if (d10 == 0) return 0;
  const double d01 = GetDepthAtPixel(x0, y1);
  if (d01 == 0) return 0;
  const double d11 = GetDepthAtPixel(x1, y1);
  if (d11 == 0) return 0;
  const double fx = x - x0, fy = y - y0;
  // Bilinear interpolation of the four neighbouring depths, with fx and fy the fractional parts;
  // if any neighbour has no depth the result is 0.
  return d00 + fy * (d01 - d00) + fx * (d10 - d00) + (d11 + d00 - d01 - d10) * fx * fy;
}

TARV::HomgPoint3D GLProjection::UnProject(const TARV::HomgPoint2D& p) {
  const double d = GetDepth(p);
  // With a depth the result is a finite world point with w = 1; without one it is the viewing
  // direction as a point at infinity with w = 0.
  if (d != 0) {
    const TARV::Vector3 X = UnProjectToPoint(p, d, activeSlot_, false);
    return TARV::HomgPoint3D(X[0], X[1], X[2], 1.0);
  }
  const TARV::Vector3 ray = UnProjectToRay(p, activeSlot_, false);
  if (ray.NormL2() == 0) {
    std::cerr << "returned ray has zero length!\n";
    return TARV::HomgPoint3D(0, 0, 0, 0);
  }
  return TARV::HomgPoint3D(ray[0], ray[1], ray[2], 0.0);
}

TARV::HomgPoint3D GLProjection::UnProject(unsigned int x, unsigned int y) {
  return UnProject(TARV::HomgPoint2D(x, y, 1.0));
}

bool GLProjection::ToViewportCoordinates(int& x, int& y) const {
  const Viewport& v = lastViewport_[activeSlot_];
  const int lx = x - v.x, ly = y - v.y;
  // The point is accepted up to and including the far edges of the last viewport and returned
  // relative to its lower-left corner.
  if (lx < 0 || ly < 0 || lx > v.width || ly > v.height) {
    std::cerr << "argument point does not lie in last viewport\n";
    return false;
  }
  x = lx;
  y = ly;
  return true;
}

}  // namespace KOV

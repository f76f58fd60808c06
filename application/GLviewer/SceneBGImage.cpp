/*
 * Uploads one image into an OpenGL texture and draws it as a quad that covers the whole viewport
 * behind other geometry. SetImage first brings the colour model and size into range. If the size
 * matches the current texture it overwrites that texture; otherwise InitializeTexture_ replaces
 * the texture and records its corner coordinates. Draw shows the texture only while a successful
 * initialisation has left textureReady_ set.
 */
#include "GLviewer/SceneBGImage.h"

#include <GL/glew.h>

#include <algorithm>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageConvert.h"
#include "Filter/Rescale.h"

namespace KOV {

using TARV::Image;

namespace {

// Largest width or height kept; a side of exactly 2048 needs no halving.
constexpr unsigned kMaxSide = 2048;

/// GL_RGB or GL_LUMINANCE for 3 or 1 channels, 0 otherwise.
GLenum SourceFormat(unsigned channels) {
  // Maps a channel count to an upload format; 0 rejects any count without a matching format here.
  return channels == 3 ? GL_RGB : channels == 1 ? GL_LUMINANCE : 0;
}

}  // namespace

int SceneBGImage::SetImage(const Image<unsigned char>& source) {
  // A working copy, so conversion and halving leave the caller's image unchanged.
  Image<unsigned char> image(source);
  if (image.GetColorModel() != TARV::ImageBase::CM_Grey &&
      image.GetColorModel() != TARV::ImageBase::CM_RGB) {
    Image<unsigned char> rgb;
    if (TARV::ImageConvert::ToRGB(image, rgb) != 0) {
      KOV_ERR("Unsupported color model");
      return -1;
    }
    image = rgb;
  }
  if (image.GetWidth() > kMaxSide || image.GetHeight() > kMaxSide) {
    KOV_ERR("image too big, downsampling");
    TARV::Rescale<unsigned char, unsigned char> rescale;
    // Each pass halves both sides: 5000 × 100 becomes 2500 × 50, then 1250 × 25.
    while (image.GetWidth() > kMaxSide || image.GetHeight() > kMaxSide) {
      Image<unsigned char> half;
      // A halving that fails or does not shrink the image would repeat forever.
      if (rescale.DownsampleBy2(image, half) != 0 ||
          (half.GetWidth() >= image.GetWidth() && half.GetHeight() >= image.GetHeight())) {
        KOV_ERR("error downsampling");
        return -1;
      }
      image = half;
    }
  }
  // A texture of equal size was allocated with these dimensions, so glTexSubImage2D can overwrite
  // it without reallocating.
  if (textureReady_ && width_ == image.GetWidth() && height_ == image.GetHeight()) {
    const GLenum format = SourceFormat(image.GetChannelCount());
    if (format == 0) {
      KOV_ERR("Can not handle texture with " << image.GetChannelCount() << " channels");
      return -1;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Rows are read with no padding, so rows whose byte count is not a multiple of 4, such as a
    // 5-pixel grey row, upload correctly.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, format, GL_UNSIGNED_BYTE,
                    image.GetImageData());
    return 0;
  }
  return InitializeTexture_(std::move(image));
}

int SceneBGImage::InitializeTexture_(Image<unsigned char> image) {
  // Releases the previous texture first; glDeleteTextures ignores the name 0 that a
  // never-initialised scene holds.
  glDeleteTextures(1, &texture_);
  glGenTextures(1, &texture_);
  width_ = image.GetWidth();
  height_ = image.GetHeight();
  if (width_ == 0 || height_ == 0) {
    KOV_ERR("Image has zero dimension! Moving to uninitialized state.");
    textureReady_ = false;
    return -1;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, texture_);
  const GLenum format = SourceFormat(image.GetChannelCount());
  if (format == 0) {
    KOV_ERR("Can not handle texture with " << image.GetChannelCount() << " channels");
    return -1;
  }
  // The texture is stored as RGB whatever the source: a luminance value fills all three channels,
  // and no alpha is kept.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width_, height_, 0, format, GL_UNSIGNED_BYTE,
               image.GetImageData());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Nearest filtering shows image pixels without blending neighbours.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  const float u = static_cast<float>(width_) / image.GetWidth();
  const float v = static_cast<float>(height_) / image.GetHeight();
  // Texture row t = 0 holds the image's first row, so pairing it with the top corners puts row 0
  // at the top of the screen.
  const float corners[4][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
  std::copy(&corners[0][0], &corners[0][0] + 8, &texCoords_[0][0]);
  textureReady_ = true;
  return 0;
}

void SceneBGImage::Draw() {
  if (!textureReady_) return;
  // Saves the depth mask, depth function, texture binding and enables changed below, so the
  // caller's state comes back unchanged.
  glPushAttrib(GL_TEXTURE_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Identity matrices and a unit orthographic box make the quad cover the viewport whatever the
  // camera's matrices are.
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // LEQUAL lets the quad at depth 1 pass wherever the depth buffer still holds its cleared value
  // of 1.
  glDepthFunc(GL_LEQUAL);
  glOrtho(-1, 1, -1, 1, -1, 1);
  // Writes no depth, so scenes drawn later cover the background regardless of their own depth.
  glDepthMask(GL_FALSE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // REPLACE ignores the current colour and shows the texel as it is.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  // At z = −1 the quad lies on the far plane: it shows only where nothing nearer was drawn.
  const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  glBegin(GL_QUADS);
  // The vertices go top-left, bottom-left, bottom-right, top-right, which is counter-clockwise on
  // screen.
  for (int i : {0, 3, 2, 1}) {
    glTexCoord2fv(texCoords_[i]);
    glVertex3f(corners[i][0], corners[i][1], -1.0f);
  }
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace KOV

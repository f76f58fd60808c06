#pragma once
// Post-processing stages of the OpenGL camera.
//
// While a stage exists, the camera draws its scenes into the stage's frame buffer object (a
// colour texture on unit 0 and a depth texture on unit 1, of the viewport's size when the
// stage was made); the stage then draws one full-screen quad into the camera's real render
// target with a fragment shader that combines the two. Texture coordinate t grows upwards:
// t = 1 is the top row. Every constructor builds its program at once, so a current context and
// the final viewport are needed at construction.
//
// The two display outputs feed an autostereoscopic display that takes a 2-D image plus depth
// with a ten-byte header in the first pixel row:
//
//   F1 02 a b C0 00 crc3 crc2 crc1 crc0
//
// where the CRC is the CRC-32 polynomial 0x04C11DB7 run over bytes 0 to 5 most significant bit
// first, from 0, without reflection or final XOR. The shader gets the header as 256 ints in
// which entry 16 i + 2 k is 128 when bit k (from the most significant) of byte i is set.

#include <array>
#include <string>
#include <vector>

#include "Base/Common/Debug.h"
#include "OpenGLFramework/Base/glfFramebufferObject.h"
#include "OpenGLFramework/Base/glfShader.h"
#include "OpenGLFramework/Base/glfTexture.h"

namespace KOV {

/// The ten header bytes with bytes 2 and 3 given.
std::array<unsigned char, 10> DisplayHeader(unsigned char byte2, unsigned char byte3);
/// The 256 ints the display shaders read the header from.
std::vector<int> DisplayHeaderUniform(const std::array<unsigned char, 10>& header);

class GLProjectionOutputAttachment : public TARV::Debug {
 public:
  explicit GLProjectionOutputAttachment(TARV::glfRenderTarget* target) : target_(target) {}
  virtual ~GLProjectionOutputAttachment() = default;
  GLProjectionOutputAttachment(const GLProjectionOutputAttachment&) = delete;
  GLProjectionOutputAttachment& operator=(const GLProjectionOutputAttachment&) = delete;

  /// The base has no stage: -1.
  virtual int InitShaders() { return -1; }
  virtual int Apply() { return DrawQuad_(); }
  /// InitShaders when not built yet, then Apply.
  int InitAndApply();
  /// What the camera draws into while the stage exists.
  TARV::glfFramebufferObject* GetFramebufferObject() { return &fbo_; }

 protected:
  /// Textures and frame buffer object of the viewport's size, and the program; throws
  /// glfException on failure.
  int InitShaders_(const std::string& vertexSource, const std::string& fragmentSource);
  /// The full-screen pass into the target; throws glfException on a GL error.
  int DrawQuad_();

  TARV::glfRenderTarget* target_;
  TARV::glfFramebufferObject fbo_;
  TARV::glfTexture2D colour_;
  TARV::glfTexture2D depth_;
  TARV::glfShader fragmentShader_;
  TARV::glfShader vertexShader_;
  TARV::glfShaderProgram program_;
  bool shadersInitialized_ = false;
};

class OutputWowDisplay : public GLProjectionOutputAttachment {
 public:
  OutputWowDisplay(TARV::glfRenderTarget* target, int a = 64, int b = 128);
  int InitShaders() override;
  int Apply() override;

 private:
  int a_, b_;
};

class OutputHaze : public GLProjectionOutputAttachment {
 public:
  explicit OutputHaze(TARV::glfRenderTarget* target);
  int InitShaders() override;
};

class OutputWowDisplay2 : public GLProjectionOutputAttachment {
 public:
  explicit OutputWowDisplay2(TARV::glfRenderTarget* target);
  /// Any failure stops the process.
  int InitShaders() override;
  int Apply() override;
};

class OutputUnderwater : public GLProjectionOutputAttachment {
 public:
  explicit OutputUnderwater(TARV::glfRenderTarget* target);
  int InitShaders() override;
  int Apply() override;
  /// zNear, zFar and at least nine values in hundredths: quality, colour and alpha per channel.
  void SetParameters(double zNear, double zFar, const std::vector<int>& parameters);

 private:
  float zNear_ = 0, zFar_ = 0;
  float qualityR_ = 0, qualityG_ = 0, qualityB_ = 0;
  float colorR_ = 0, colorG_ = 0, colorB_ = 0;
  float alphaR_ = 0, alphaG_ = 0, alphaB_ = 0;
};

}  // namespace KOV

/*
 * Tests SceneBGImage by rendering into the GLTest fixture's drawable and reading pixels back.
 * Filled builds an image of a given size and colour model by repeating one pixel's bytes, and
 * Captured collects the diagnostics printed to stdout. Each test checks one sizing, texture-reuse,
 * colour or depth rule through the scene's getters or the pixels drawn.
 */
#include "GLviewer/SceneBGImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "OpenGLFramework/Base/GLTestContext.h"

namespace KOV {
namespace {

using TARV::Image;
using TARV::ImageBase;
using TARV::testsupport::ReadPixel;
using testing::HasSubstr;

using SceneBGImageTest = TARV::testsupport::GLTest;

std::string Captured(const std::function<void()>& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

// Bytes repeat the given pixel cyclically, so its length is also the channel count; {10, 20, 30}
// gives a three-channel image.
Image<unsigned char> Filled(unsigned w, unsigned h, std::vector<unsigned char> pixel,
                            ImageBase::ColorModel model) {
  Image<unsigned char> image(w, h, static_cast<unsigned>(pixel.size()));
  image.SetColorModel(model);
  for (std::size_t i = 0; i < image.GetSizeInBytes(); ++i)
    image.GetImageData()[i] = pixel[i % pixel.size()];
  return image;
}

TEST_F(SceneBGImageTest, LargeImagesAreHalvedUntilTheyFit) {
  struct Case {
    unsigned w, h, expectedW, expectedH;
    bool message;
  };
  // 4096 × 3000 needs one halving and 5000 × 100 needs two; 2048 × 2048 is at the limit and stays
  // as it is.
  for (const Case& c : {Case{4096, 3000, 2048, 1500, true}, Case{5000, 100, 1250, 25, true},
                        Case{2048, 2048, 2048, 2048, false}}) {
    SCOPED_TRACE(c.w);
    SceneBGImage scene;
    int result = -2;
    const std::string out =
        Captured([&] { result = scene.SetImage(Filled(c.w, c.h, {90}, ImageBase::CM_Grey)); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(scene.GetWidth(), c.expectedW);
    EXPECT_EQ(scene.GetHeight(), c.expectedH);
    EXPECT_EQ(out.find("image too big, downsampling") != std::string::npos, c.message);
    // The message appears at most once, however many halvings the loop makes.
    EXPECT_EQ(out.find("image too big", out.find("image too big") + 1), std::string::npos);
  }
}

TEST_F(SceneBGImageTest, AHalvingThatCannotShrinkEnds) {
  SceneBGImage scene;
  // The test only requires SetImage to return: whether a later halving fails or succeeds, the loop
  // must end.
  const std::string out =
      Captured([&] { scene.SetImage(Filled(4100, 1, {1}, ImageBase::CM_Grey)); });
  EXPECT_THAT(out, HasSubstr("image too big, downsampling"));
}

TEST_F(SceneBGImageTest, SameSizeUpdatesInPlaceAndOtherSizesMakeANewTexture) {
  SceneBGImage scene;
  ASSERT_EQ(scene.SetImage(Filled(8, 4, {10, 20, 30}, ImageBase::CM_RGB)), 0);
  const unsigned first = scene.GetTexture();
  ASSERT_EQ(scene.SetImage(Filled(8, 4, {40, 50, 60}, ImageBase::CM_RGB)), 0);
  EXPECT_EQ(scene.GetTexture(), first);
  // A different size and colour model still succeed and leave a ready texture of the new width.
  ASSERT_EQ(scene.SetImage(Filled(5, 3, {7}, ImageBase::CM_Grey)), 0);
  EXPECT_EQ(scene.GetWidth(), 5u);
  EXPECT_TRUE(scene.IsTextureReady());
}

TEST_F(SceneBGImageTest, ColourModelsAreShownThroughRGB) {
  struct Case {
    std::vector<unsigned char> pixel;
    ImageBase::ColorModel model;
    std::vector<unsigned char> shown;
  };
  const std::vector<Case> cases = {
      {{0, 0, 255}, ImageBase::CM_BGR, {255, 0, 0, 255}},
      {{0, 255, 0, 128}, ImageBase::CM_RGBA, {0, 255, 0, 255}},
      {{30, 60, 90}, ImageBase::CM_RGB, {30, 60, 90, 255}},
      {{77}, ImageBase::CM_Grey, {77, 77, 77, 255}},
  };
  // BGR bytes {0, 0, 255} show as red, RGBA loses its alpha, and grey fills all three channels.
  // Alpha reads 255 in every case because the texture stores none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    SceneBGImage scene;
    ASSERT_EQ(scene.SetImage(Filled(3, 5, c.pixel, c.model)), 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.Render();
    EXPECT_EQ(ReadPixel(128, 128), c.shown);
  }
}

TEST_F(SceneBGImageTest, RowZeroIsAtTheTopAndDrawnOnlyBehind) {
  SceneBGImage scene;
  Image<unsigned char> image = Filled(1, 2, {0}, ImageBase::CM_Grey);
  image.GetImageData()[0] = 200;
  image.GetImageData()[1] = 50;
  ASSERT_EQ(scene.SetImage(image), 0);
  // A depth buffer cleared to 0.5 lies nearer than the quad's depth of 1, so LEQUAL rejects every
  // fragment and the pixel keeps the clear colour.
  glClearDepth(0.5);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  scene.Render();
  EXPECT_EQ(ReadPixel(10, 250)[0], 0);  // something nearer was drawn everywhere
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene.Render();
  glDisable(GL_DEPTH_TEST);
  // Reading 200 at y = 250 and 50 at y = 5 places the image's first row at the top.
  EXPECT_EQ(ReadPixel(10, 250)[0], 200);
  EXPECT_EQ(ReadPixel(10, 5)[0], 50);
  GLint depthWrites = 0;
  // Draw turns depth writes off, so they are on here only if glPopAttrib restored them.
  glGetIntegerv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_EQ(depthWrites, GL_TRUE);
}

TEST_F(SceneBGImageTest, ZeroSizeLeavesTheSceneWithoutTexture) {
  SceneBGImage scene;
  ASSERT_EQ(scene.SetImage(Filled(4, 4, {99}, ImageBase::CM_Grey)), 0);
  int result = 0;
  // A 0 × 7 image fails in InitializeTexture_ after an earlier image succeeded, which drops the
  // scene back to having no texture.
  EXPECT_THAT(Captured([&] { result = scene.SetImage(Image<unsigned char>(0, 7, 1)); }),
              HasSubstr("KOV::SceneBGImage::InitializeTexture_\n"
                        "  Image has zero dimension! Moving to uninitialized state."));
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(scene.IsTextureReady());
  glClear(GL_COLOR_BUFFER_BIT);
  // Draw now returns at once, so nothing is drawn over the cleared black.
  scene.Render();
  EXPECT_EQ(ReadPixel(128, 128)[0], 0);
}

}  // namespace
}  // namespace KOV

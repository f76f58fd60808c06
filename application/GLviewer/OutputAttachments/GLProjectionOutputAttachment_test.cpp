/*
 * Checks the header bytes and their spread into shader entries without a context. It then runs the
 * haze, underwater and both display stages on a cleared frame of chosen depth and reads the screen
 * back.
 */
#include "GLviewer/OutputAttachments/GLProjectionOutputAttachment.h"

#include <gtest/gtest.h>

#include "OpenGLFramework/Base/GLTestContext.h"

namespace KOV {
namespace {

using TARV::testsupport::ReadPixel;

TEST(DisplayHeader, CarriesItsCrc) {
  using Header = std::array<unsigned char, 10>;
  // Both headers are known values whose bytes 6 to 9 are the CRC, so any change to bit order or
  // byte order shows up here.
  EXPECT_EQ(DisplayHeader(64, 128),
            (Header{0xF1, 0x02, 0x40, 0x80, 0xC0, 0x00, 0xDC, 0xF0, 0xCF, 0xEC}));
  EXPECT_EQ(DisplayHeader(0x32, 0x00),
            (Header{0xF1, 0x02, 0x32, 0x00, 0xC0, 0x00, 0x40, 0x52, 0x5F, 0xB2}));
  const std::vector<int> bits = DisplayHeaderUniform(DisplayHeader(64, 128));
  ASSERT_EQ(bits.size(), 256u);
  // Byte 0 is F1 = 1111 0001, byte 2 is 40 = 0100 0000.
  const int expected[][2] = {{0, 128}, {1, 0},    {2, 128}, {6, 128}, {8, 0},  {14, 128},
                             {32, 0},  {34, 128}, {36, 0},  {160, 0}, {255, 0}};
  for (const auto& e : expected) EXPECT_EQ(bits[e[0]], e[1]) << e[0];
}

using OutputAttachmentTest = TARV::testsupport::GLTest;

/// Renders a black frame at the given depth into the stage, then applies it to the screen.
void ApplyToBlackFrameAt(GLProjectionOutputAttachment& stage, float depth) {
  // Clears the stage's own frame buffer object, which the shaders then sample as their colour and
  // depth input.
  stage.GetFramebufferObject()->ClearColorBuffer(0, 0, 0, 0);
  stage.GetFramebufferObject()->ClearDepthBuffer(depth);
  ASSERT_EQ(stage.InitAndApply(), 0);
}

TEST_F(OutputAttachmentTest, HazeLiftsGreenAndBlue) {
  OutputHaze haze(TARV::glfScreen::GetInstance());
  ApplyToBlackFrameAt(haze, 0.0f);
  const std::vector<unsigned char> pixel = ReadPixel(100, 100);
  EXPECT_EQ(pixel[0], 0);
  // Depth 0 leaves the black colour unchanged, so only the added 0.075 green and 0.1 blue remain.
  EXPECT_NEAR(pixel[1], 0.075 * 255, 1.0);
  EXPECT_NEAR(pixel[2], 0.1 * 255, 1.0);
}

TEST_F(OutputAttachmentTest, UnderwaterShowsTheWaterWhereNothingWasDrawn) {
  OutputUnderwater water(TARV::glfScreen::GetInstance());
  // The parameters are in hundredths, giving a water colour of 0.2, 0.4, 0.6; at depth 1 the
  // shader outputs this colour unchanged.
  water.SetParameters(0.1, 100.0, {1, 2, 3, 20, 40, 60, 100, 100, 100});
  ApplyToBlackFrameAt(water, 1.0f);
  const std::vector<unsigned char> pixel = ReadPixel(17, 200);
  EXPECT_NEAR(pixel[0], 0.2 * 255, 1.0);
  EXPECT_NEAR(pixel[1], 0.4 * 255, 1.0);
  EXPECT_NEAR(pixel[2], 0.6 * 255, 1.0);
}

TEST_F(OutputAttachmentTest, DisplayOutputWritesItsHeaderIntoTheTopRow) {
  OutputWowDisplay display(TARV::glfScreen::GetInstance());
  ApplyToBlackFrameAt(display, 1.0f);
  // The header sits in the top row, y = height - 1, because t grows upwards.
  const int top = context_.Height() - 1;
  const std::vector<int> bits = DisplayHeaderUniform(DisplayHeader(64, 128));
  for (int x : {0, 1, 2, 6, 8, 34, 100}) {
    // Each sampled x is an entry index, so the blue channel there should equal that entry, 128 or
    // 0.
    EXPECT_NEAR(ReadPixel(x, top)[2], bits[x], 1) << x;
  }
  // Nothing drawn: the right half holds no disparity.
  EXPECT_EQ(ReadPixel(200, 100), (std::vector<unsigned char>{0, 0, 0, 255}));
  OutputWowDisplay2 second(TARV::glfScreen::GetInstance());
  // The orange in the left half comes through unchanged, while the right half stays black because
  // nothing sets the disparity.
  second.GetFramebufferObject()->ClearColorBuffer(1, 0.5f, 0, 1);
  EXPECT_EQ(second.InitAndApply(), 0);
  EXPECT_EQ(ReadPixel(10, 100), (std::vector<unsigned char>{255, 128, 0, 255}));
  EXPECT_EQ(ReadPixel(200, 100), (std::vector<unsigned char>{0, 0, 0, 255}));
}

}  // namespace
}  // namespace KOV

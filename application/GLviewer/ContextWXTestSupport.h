#pragma once
// Test-only help for window contexts: one frame rendered and read back as the user sees it.

#include <gtest/gtest.h>
#include <wx/image.h>

#include <string>

#include "GLviewer/ContextWX.h"
#include "Gui/GuiTestSupport.h"

namespace KOV {
namespace testsupport {

/// One frame rendered and read back from the context's drawable, saved as a PNG to look at.
inline wxImage RenderedFrame(ContextWX* context, const std::string& name) {
  EXPECT_EQ(context->Render(), 0);
  TARV::Image<unsigned char> image;
  EXPECT_EQ(context->GetImage(image), 0);
  wxImage frame(image.GetWidth(), image.GetHeight());
  const unsigned channels = image.GetChannelCount();
  for (unsigned y = 0; y < image.GetHeight(); ++y)
    for (unsigned x = 0; x < image.GetWidth(); ++x) {
      const unsigned char* p = image.GetImageDataArray()[y] + x * channels;
      frame.SetRGB(x, y, p[0], p[channels > 1 ? 1 : 0], p[channels > 2 ? 2 : 0]);
    }
  frame.SaveFile(TARV::testsupport::ScreenshotPath(name), wxBITMAP_TYPE_PNG);
  return frame;
}

}  // namespace testsupport
}  // namespace KOV

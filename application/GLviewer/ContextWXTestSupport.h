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
/// A window's resize reaches its canvas through the X server, late under load, and the
/// renderer takes a new size for its buffers only at the next swap: the frame is rendered once
/// the canvas's size has held for a few rounds of events, its paints swapped.
inline wxImage RenderedFrame(ContextWX* context, const std::string& name) {
  wxSize last;
  for (int steady = 0, i = 0; steady < 5 && i < 500; ++i) {
    TARV::testsupport::Pump(1);
    const wxSize now = context->GetClientSize();
    steady = now == last ? steady + 1 : 0;
    last = now;
  }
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

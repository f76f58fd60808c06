#include "Gui/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include "Base/Common/CommonTestSupport.h"

namespace TARV {
namespace {

using testsupport::Pump;

// Share of the picture's pixels that have the colour.
double Share(const wxImage& image, const wxColour& colour) {
  int n = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      n += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
           image.GetBlue(x, y) == colour.Blue();
  return static_cast<double>(n) / (image.GetWidth() * image.GetHeight());
}

// Every capture shows the screen as it is at that moment: a window repainted, a window shown
// later and a window raised over another are captured as they look now.
TEST(Screenshot, ShowsEveryWindowAsItIsNow) {
  testsupport::ScopedScratchDirectory scratch;
  // In the bottom right corner of the screen, away from the windows of tests running beside.
  const wxSize screen = wxGetDisplaySize();
  const wxPoint corner(screen.x - 400, screen.y - 200);
  auto* first = new wxFrame(nullptr, wxID_ANY, "first", corner, wxSize(300, 200));
  first->SetBackgroundColour(*wxRED);
  ASSERT_TRUE(testsupport::SaveScreenshot(first, "first.png"));

  first->SetBackgroundColour(*wxBLUE);
  ASSERT_TRUE(testsupport::SaveScreenshot(first, "repainted.png"));
  auto* second =
      new wxFrame(nullptr, wxID_ANY, "second", corner + wxSize(100, 0), wxSize(300, 200));
  second->SetBackgroundColour(*wxGREEN);
  ASSERT_TRUE(testsupport::SaveScreenshot(second, "second.png"));
  ASSERT_TRUE(testsupport::SaveScreenshot(first, "raised.png"));

  const struct {
    const char* file;
    wxColour colour;
    wxSize size;
  } cases[] = {{"first.png", *wxRED, first->GetSize()},
               {"repainted.png", *wxBLUE, first->GetSize()},
               {"second.png", *wxGREEN, second->GetSize()},
               {"raised.png", *wxBLUE, first->GetSize()}};
  for (const auto& c : cases) {
    const wxImage image(c.file, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk()) << c.file;
    EXPECT_EQ(image.GetSize(), c.size) << c.file;
    EXPECT_GT(Share(image, c.colour), 0.95) << c.file;
  }
  first->Destroy();
  second->Destroy();
  Pump(2);
}

}  // namespace
}  // namespace TARV

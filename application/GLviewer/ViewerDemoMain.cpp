// Opens the 3-D view with the demo scene: drag with the left button to rotate, with both to
// roll, with the middle one to pan, with the right one to step; double click to pick the point
// of interest. Run with GDK_BACKEND=x11.

#include <X11/Xlib.h>
#include <wx/app.h>

#include "GLviewer/ViewerDemo.h"

class ViewerDemoApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new KOV::ViewerDemoFrame();
    return frame->ShowAndActivate() == 0;
  }
};

int main(int argc, char** argv) {
  XInitThreads();
  wxApp::SetInstance(new ViewerDemoApp);
  return wxEntry(argc, argv);
}

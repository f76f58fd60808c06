/*
 * Connects a wxGLCanvas to the render context. The event table routes the toolkit's events to
 * handlers that call the RenderContextBase input operations and then ask for a redraw. Redraw only
 * queues a paint: the frame is rendered and swapped in OnPaint, which also starts GLEW once for
 * the process. Drags report the previous position kept in lastX_ and lastY_. The one-shot timer is
 * re-armed from OnTimer after each tick.
 */
#include "GLviewer/ContextWX.h"

#include <wx/dcclient.h>

#include "Base/Common/Diagnostics.h"

namespace KOV {

namespace {

// Zero-terminated attribute list, used when the constructor gets none.
const int kDefaultAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24, 0};

/// No window has initialised GLEW yet.
bool glewPending = true;

/// After a failed initialisation GLEW may have loaded part of the entry points; the features
/// checked before use are then marked missing, so that nothing is called through a null
/// pointer.
void InitGLEW() {
  const GLenum result = glewInit();
  if (result == GLEW_OK) return;
  KOV_ERR(
      "Failed to initialize GLEW: " << reinterpret_cast<const char*>(glewGetErrorString(result)));
  __GLEW_VERSION_1_4 = __GLEW_VERSION_1_5 = __GLEW_VERSION_2_0 = GL_FALSE;
  __GLEW_EXT_framebuffer_object = __GLEW_ARB_framebuffer_object = GL_FALSE;
  __GLEW_ARB_shader_objects = __GLEW_ARB_vertex_buffer_object = GL_FALSE;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ContextWX, wxGLCanvas)
  EVT_PAINT(ContextWX::OnPaint)
  EVT_LEFT_DOWN(ContextWX::OnLeftDown)
  EVT_LEFT_UP(ContextWX::OnLeftUp)
  EVT_RIGHT_DOWN(ContextWX::OnRightDown)
  EVT_LEFT_DCLICK(ContextWX::OnLeftDClick)
  EVT_RIGHT_DCLICK(ContextWX::OnRightDClick)
  EVT_MOTION(ContextWX::OnMotion)
  EVT_SIZE(ContextWX::OnSize)
  EVT_KEY_DOWN(ContextWX::OnKeyDown)
  EVT_CHAR(ContextWX::OnChar)
  EVT_TIMER(ContextWX::kTimerId, ContextWX::OnTimer)
  EVT_ERASE_BACKGROUND(ContextWX::OnEraseBackground)
  EVT_ENTER_WINDOW(ContextWX::OnEnterWindow)
wxEND_EVENT_TABLE()
    // clang-format on

    ContextWX::ContextWX(wxWindow* parent, wxWindowID id, const wxPoint& position,
                         const wxSize& size, long style, const wxString& name,
                         const int* attributes, const wxPalette& palette)
    : wxGLCanvas(parent, id, attributes != nullptr ? attributes : kDefaultAttributes, position,
                 size, style, name, palette),
      glContext_(this),
      timer_(this, kTimerId) {}

ContextWX::~ContextWX() {
  timer_.Stop();
}

void ContextWX::MakeCurrent() {
  wxWindow* parent = GetParent();
  // A shown window gets its X window only once the toolkit has realised it.
  if (parent != nullptr && parent->IsShown() && GetXWindow() != 0) {
    SetCurrent(glContext_);
  } else if (parent != nullptr) {
    KOV_WARN("trying to make hidden context current!");
  } else {
    KOV_WARN("trying to make context without parent current!");
  }
}

void ContextWX::Redraw() {
  // Only invalidates the whole canvas; the frame is drawn later, in OnPaint.
  Refresh(true);
}

void ContextWX::SetTimer(unsigned int milliseconds) {
  if (milliseconds < 10) {
    KOV_ERR("Timer smaller then 10ms are prohibited");
    return;
  }
  timerInterval_ = milliseconds;
  timer_.StartOnce(static_cast<int>(milliseconds));
}

void ContextWX::DeactivateTimer() {
  timer_.Stop();
}

void ContextWX::OnPaint(wxPaintEvent&) {
  // The paint DC is built even when nothing is drawn, as wxWidgets expects of every paint handler.
  wxPaintDC dc(this);
  if (GetXWindow() == 0) return;
  SetCurrent(glContext_);
  // glewPending is shared by all canvases while firstPaint_ belongs to one canvas, so only the
  // first paint of the first canvas to paint runs InitGLEW.
  if (firstPaint_ && glewPending) {
    firstPaint_ = glewPending = false;
    InitGLEW();
  }
  // Until Activate is called, a paint only makes the context current.
  if (active_) {
    Render();
    SwapBuffers();
  }
}

void ContextWX::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  LeftMouseDown(event.GetX(), event.GetY());
  Redraw();
}

void ContextWX::OnLeftUp(wxMouseEvent& event) {
  LeftMouseUp(event.GetX(), event.GetY());
  Redraw();
}

void ContextWX::OnRightDown(wxMouseEvent& event) {
  RightMouseDown(event.GetX(), event.GetY());
  Redraw();
}

void ContextWX::OnLeftDClick(wxMouseEvent& event) {
  // Shift takes precedence over Meta: Shift together with Meta still gives 3.
  const int modifier = event.ShiftDown() ? 3 : event.MetaDown() ? 1 : 0;
  LeftMouseDoubleClicked(event.GetX(), event.GetY(), modifier);
  Redraw();
}

void ContextWX::OnRightDClick(wxMouseEvent& event) {
  RightMouseDoubleClicked(event.GetX(), event.GetY());
  Redraw();
}

void ContextWX::OnMotion(wxMouseEvent& event) {
  const int x = event.GetX(), y = event.GetY();
  // Both buttons held give only LeftAndRightMouseMoved, and the middle button is reported on top
  // of any of these. Arguments go as old x, new x, old y, new y: a move from (5, 6) to (7, 8)
  // gives (5, 7, 6, 8).
  if (event.LeftIsDown() && event.RightIsDown()) {
    LeftAndRightMouseMoved(lastX_, x, lastY_, y);
    Redraw();
  } else if (event.LeftIsDown()) {
    LeftMouseMoved(lastX_, x, lastY_, y);
    Redraw();
  } else if (event.RightIsDown()) {
    RightMouseMoved(lastX_, x, lastY_, y);
    Redraw();
  }
  if (event.MiddleIsDown()) {
    MiddleMouseMoved(lastX_, x, lastY_, y);
    Redraw();
  }
  // Stored even when no button is held, so a drag's first step starts from the last position seen.
  lastX_ = x;
  lastY_ = y;
}

void ContextWX::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  Reshape(size.GetWidth(), size.GetHeight());
  // Skipped so that wxGLCanvas also handles the resize.
  event.Skip();
}

void ContextWX::OnKeyDown(wxKeyEvent& event) {
  event.Skip();
  // Key events do not reach parent windows by default; resuming propagation lets the parents see
  // them too.
  event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
}

void ContextWX::OnChar(wxKeyEvent& event) {
  const int k = event.GetKeyCode();
  // Codes below 300 are plain characters. Keys other than Home and F1 to F12, such as Page Up, are
  // dropped. F5 gives special key 4.
  if (k < 300) {
    KeyPressed(k, event.GetX(), event.GetY());
  } else if (k == WXK_HOME) {
    SpecialKeyPressed(12);
  } else if (k >= WXK_F1 && k <= WXK_F12) {
    SpecialKeyPressed(k - WXK_F1);
  }
  event.Skip();
  event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
}

void ContextWX::OnTimer(wxTimerEvent&) {
  // The listeners' answer decides the redraw. Re-arming only after the tick is handled keeps ticks
  // from overlapping, and after DeactivateTimer no tick comes to re-arm the timer.
  if (TimerExpired()) Redraw();
  if (timerInterval_ > 0) timer_.StartOnce(static_cast<int>(timerInterval_));
}

void ContextWX::OnEraseBackground(wxEraseEvent&) {}

void ContextWX::OnEnterWindow(wxMouseEvent&) {
  // Focus follows the pointer, so keys reach the canvas without a click.
  SetFocus();
}

}  // namespace KOV

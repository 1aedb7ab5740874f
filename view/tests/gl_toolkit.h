// The toolkit of a GL window test program, on an Xvfb of its own: started
// once with its event loop, its pending events run, the screen's pixels read
// back, and all of it ended at the program's end.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/glcanvas.h>
#include <wx/init.h>
#include <wx/window.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "platform/tests/xvfb.h"

namespace gl_toolkit {

inline pid_t& xvfb() {
  static pid_t pid = 0;
  return pid;
}

inline wxGUIEventLoop*& loop() {
  static wxGUIEventLoop* l = nullptr;
  return l;
}

// Starts the Xvfb with one screen of `screen` ("WxHxD"), the toolkit and an
// active event loop; false when one of them does not start.
inline bool start(const char* program, const char* screen) {
  const std::string display = rv_test::start_xvfb(screen, xvfb());
  if (display.empty()) return false;
  rv_test::use_display(display);
  static std::string name;
  name = program;
  static char* argv[] = {name.data(), nullptr};
  static int argc = 1;
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) return false;
  wxTheApp->OnInit();
  loop() = new wxGUIEventLoop;
  wxEventLoopBase::SetActive(loop());
  return true;
}

// Runs pending events for about ms milliseconds.
inline void pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    while (loop()->Pending()) loop()->Dispatch();
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

// Waits until the window is shown filling `frame`'s client area and, for a
// GL canvas, its X window is viewable at that size: before, the GL drawable
// may still have its first size and pixels read back outside it are
// undefined. False when it did not within `ms`.
inline bool wait_window_on_screen(wxWindow* w, wxWindow* frame, int ms = 120000) {
  Display* dpy = wxGetX11Display();
  auto* canvas = dynamic_cast<wxGLCanvas*>(w);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const wxSize size = frame->GetClientSize();
    bool ok = w->IsShownOnScreen() && w->GetClientSize() == size;
    if (ok && canvas) {
      XSync(dpy, False);
      XWindowAttributes a{};
      const Window xw = canvas->GetXWindow();
      ok = xw && XGetWindowAttributes(dpy, xw, &a) && a.map_state == IsViewable && a.width == size.x &&
           a.height == size.y;
    }
    if (ok) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    pump(20);
  }
}

// The colour the screen shows at a point of the window (y from the top);
// -1s when it cannot be read.
inline std::array<int, 3> screen_pixel(wxWindow* w, int x, int y) {
  Display* dpy = wxGetX11Display();
  const wxPoint at = w->ClientToScreen(wxPoint(x, y));
  XSync(dpy, False);
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return {-1, -1, -1};
  const unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
          static_cast<int>(p & 0xff)};
}

// The colour the screen shows at the point once `ready` holds for it (the
// window drawn and on the screen), events run meanwhile; the last one read
// when it did not within `ms`.
template <class Ready>
std::array<int, 3> screen_pixel_when(wxWindow* w, int x, int y, Ready ready, int ms = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::array<int, 3> c = screen_pixel(w, x, y);
  while (!ready(c) && std::chrono::steady_clock::now() < end) {
    pump(20);
    c = screen_pixel(w, x, y);
  }
  return c;
}
inline std::array<int, 3> screen_pixel_when(wxWindow* w, int x, int y, std::array<int, 3> want,
                                            int ms = 60000) {
  return screen_pixel_when(w, x, y, [&](const std::array<int, 3>& c) { return c == want; }, ms);
}

// Ends the event loop, the toolkit and the Xvfb (windows already destroyed).
inline void end() {
  if (loop()) {
    pump(50);
    wxEventLoopBase::SetActive(nullptr);
    delete loop();
    loop() = nullptr;
  }
  if (wxTheApp) wxEntryCleanup();
  rv_test::stop_process(xvfb());
}

// Ends the toolkit once all tests ran, after `close` (the program's windows
// and documents).
class EndAfterTests : public testing::Environment {
 public:
  explicit EndAfterTests(void (*close)()) : close_(close) {}
  void TearDown() override {
    close_();
    end();
  }

 private:
  void (*close_)();
};

}  // namespace gl_toolkit

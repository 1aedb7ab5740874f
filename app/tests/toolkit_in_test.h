// The toolkit started inside a test program, on an Xvfb of its own. A
// toolkit assertion fails the running test instead of opening its dialog.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/tests/xvfb.h"

namespace toolkit_test {

inline void fail_on_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                           const wxString& msg) {
  ADD_FAILURE() << "toolkit assertion " << cond.utf8_string() << " " << msg.utf8_string() << " in "
                << func.utf8_string() << " (" << file.utf8_string() << ":" << line << ")";
}

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// Starts the Xvfb and the toolkit on it; false when either does not start.
inline bool start(const char* program, pid_t& xvfb) {
  const std::string display = rv_test::start_xvfb("1280x1024x24", xvfb);
  if (display.empty()) return false;
  rv_test::use_display(display);
  wxSetAssertHandler(fail_on_assert);
  wxApp::SetInstance(new TestApp);
  static std::string name;
  name = program;
  static char* wx_argv[] = {name.data(), nullptr};
  int wx_argc = 1;
  return wxEntryStart(wx_argc, wx_argv) && wxTheApp->CallOnInit();
}

// Runs the event loop until the predicate holds or max_ms passed.
inline bool spin_until(const std::function<bool()>& done, int max_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (!done() && std::chrono::steady_clock::now() < end) {
    while (loop.Pending()) loop.Dispatch();
    loop.ProcessIdle();
    wxTheApp->ProcessPendingEvents();
    wxMilliSleep(5);
  }
  return done();
}

// Ends what start began.
inline void stop(bool started, pid_t& xvfb) {
  if (started) {
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
  rv_test::stop_process(xvfb);
}

// A suite's toolkit with one shown top frame at the screen's corner: null
// when the toolkit did not start.
inline wxFrame* start_with_frame(const char* program, pid_t& xvfb, bool& started, const wxSize& size) {
  started = start(program, xvfb);
  if (!started) return nullptr;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Sheet", wxPoint(0, 0), size);
  wxTheApp->SetTopWindow(frame);
  frame->Show();
  spin_until([] { return false; }, 200);
  return frame;
}

// Ends what start_with_frame began.
inline void stop_with_frame(wxFrame*& frame, bool started, pid_t& xvfb) {
  if (frame) frame->Destroy();
  frame = nullptr;
  if (started) spin_until([] { return false; }, 50);
  stop(started, xvfb);
}

}  // namespace toolkit_test

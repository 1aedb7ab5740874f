// For probes of the whole program: every 100 ms the poller looks for a file
// "probe-in" in its folder, takes it away and hands each of its lines to the
// handler. menu_command sends a command id to the program's top window as
// its menu row would.
#pragma once

#include <wx/app.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>

class CommandFilePoller {
 public:
  CommandFilePoller(std::filesystem::path folder, std::function<void(const std::string&)> handler)
      : folder_(std::move(folder)), handler_(std::move(handler)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
    if (!folder_.empty()) timer_.Start(100);
  }
  ~CommandFilePoller() { timer_.Stop(); }
  CommandFilePoller(const CommandFilePoller&) = delete;
  CommandFilePoller& operator=(const CommandFilePoller&) = delete;

  static void menu_command(int id) {
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!top) return;
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(top);
    top->GetEventHandler()->AddPendingEvent(e);
  }

 private:
  void Poll() {
    const std::filesystem::path in = folder_ / "probe-in";
    std::error_code ec;
    if (!std::filesystem::exists(in, ec)) return;
    std::stringstream text;
    {
      std::ifstream file(in);
      text << file.rdbuf();
    }
    std::filesystem::remove(in, ec);
    std::string line;
    while (std::getline(text, line)) handler_(line);
  }

  std::filesystem::path folder_;
  std::function<void(const std::string&)> handler_;
  wxTimer timer_;
};

// A window of the toolkit as the target of a dialog's language texts: the
// title and the labels of its items found by id.
#pragma once

#include <wx/window.h>

#include <cstdint>
#include <string>
#include <utility>

#include "app/language.h"
#include "core/shell.h"

// The toolkit takes window ids below 32767 only: a control id at or above it
// is the window id 2000 below.
constexpr int toolkit_window_id(int id) { return id >= 32767 ? id - 2000 : id; }

class WindowTexts : public DialogTextTarget {
 public:
  explicit WindowTexts(wxWindow* w) : w_(w) {}
  void SetTitle(const std::string& text) override { w_->SetLabel(wxString::FromUTF8(text)); }
  // The language files' OK (1) and Cancel (2) are the toolkit's buttons.
  void SetItemText(int32_t id, const std::string& text) override {
    wxWindow* c = w_->FindWindow(toolkit_window_id(id));
    if (!c && (id == 1 || id == 2)) c = w_->FindWindow(id == 1 ? wxID_OK : wxID_CANCEL);
    if (c) c->SetLabel(wxString::FromUTF8(text));
  }

 private:
  wxWindow* w_;
};

// While the pointer is over the window the status line shows the text;
// leaving the window clears it.
inline void show_status_on_hover(wxWindow* w, std::string text) {
  w->Bind(wxEVT_ENTER_WINDOW, [text = std::move(text)](wxMouseEvent& e) {
    ::SetStatusText(text.c_str());
    e.Skip();
  });
  w->Bind(wxEVT_LEAVE_WINDOW, [](wxMouseEvent& e) {
    ::SetStatusText("");
    e.Skip();
  });
}

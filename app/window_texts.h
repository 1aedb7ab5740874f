// A window of the toolkit as the target of a dialog's language texts: the
// title and the labels of its items found by id.
#pragma once

#include <wx/window.h>

#include <cstdint>
#include <string>

#include "app/language.h"

class WindowTexts : public DialogTextTarget {
 public:
  explicit WindowTexts(wxWindow* w) : w_(w) {}
  void SetTitle(const std::string& text) override { w_->SetLabel(wxString::FromUTF8(text)); }
  // The language files' OK (1) and Cancel (2) are the toolkit's buttons.
  void SetItemText(int32_t id, const std::string& text) override {
    wxWindow* c = w_->FindWindow(id);
    if (!c && (id == 1 || id == 2)) c = w_->FindWindow(id == 1 ? wxID_OK : wxID_CANCEL);
    if (c) c->SetLabel(wxString::FromUTF8(text));
  }

 private:
  wxWindow* w_;
};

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
  void SetItemText(int32_t id, const std::string& text) override {
    if (wxWindow* c = w_->FindWindow(id)) c->SetLabel(wxString::FromUTF8(text));
  }

 private:
  wxWindow* w_;
};

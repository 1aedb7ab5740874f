#include "app/markup_link_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "model/dimension_records.h"

namespace {

AnnotationDialogRunner g_runner = nullptr;

std::string with_newlines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::string with_record_lines(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

class CAnnotationDialog : public wxDialog {
 public:
  CAnnotationDialog(wxWindow* parent, const AnnotationDialogData& d)
      : wxDialog(parent, wxID_ANY, "Mark-up text", wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    text_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(with_newlines(d.text)),
                           wxDefaultPosition, wxSize(320, 90), wxTE_MULTILINE);
    text_->SetMaxLength(kDimTextBytes - 1);
    box->Add(text_, 1, wxEXPAND | wxALL, 8);
    auto check = [&](const char* label, int offered, int value) -> wxCheckBox* {
      if (!offered) return nullptr;
      auto* c = new wxCheckBox(this, wxID_ANY, label);
      c->SetValue(value != 0);
      box->Add(c, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
      return c;
    };
    attach_ = check("Attach to point", d.offer_attach, d.attach);
    pick_new_ = check("Pick new point", d.offer_pick_new, d.pick_new);
    circle_ = check("Show as circle", d.offer_circle, d.circle);
    // Unticking "Attach to point" takes "Pick new point" away.
    if (attach_ && pick_new_)
      attach_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (!attach_->GetValue()) pick_new_->Disable();
      });
    box->Add(new wxStaticText(this, wxID_ANY, "Tip: Press Ctrl+Enter for newline"), 0,
             wxLEFT | wxRIGHT | wxBOTTOM, 8);
    box->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(box);
    // Enter closes with OK; Ctrl+Enter is a new line.
    text_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
      const int key = e.GetKeyCode();
      if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER) {
        e.Skip();
      } else if (e.ControlDown()) {
        text_->WriteText("\n");
      } else {
        EndModal(wxID_OK);
      }
    });
    text_->SetFocus();
  }

  void Read(AnnotationDialogData& d) const {
    d.text = with_record_lines(text_->GetValue().utf8_string());
    if (attach_) d.attach = attach_->GetValue() ? 1 : 0;
    if (pick_new_) d.pick_new = pick_new_->GetValue() ? 1 : 0;
    if (circle_) d.circle = circle_->GetValue() ? 1 : 0;
  }

 private:
  wxTextCtrl* text_ = nullptr;
  wxCheckBox* attach_ = nullptr;
  wxCheckBox* pick_new_ = nullptr;
  wxCheckBox* circle_ = nullptr;
};

}  // namespace

bool RunAnnotationDialog(wxWindow* parent, AnnotationDialogData& data) {
  if (g_runner) return g_runner(data);
  CAnnotationDialog dialog(parent, data);
  if (dialog.ShowModal() != wxID_OK) return false;
  dialog.Read(data);
  return true;
}

void set_annotation_dialog_runner(AnnotationDialogRunner runner) { g_runner = runner; }

#include "app/locate_errors_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "select/error_locator.h"

namespace {

constexpr int IDD_LOCATE_ERRORS = 10816;

class CLocateErrorsDlg : public wxDialog {
 public:
  explicit CLocateErrorsDlg(wxWindow* parent)
      : wxDialog(parent, IDD_LOCATE_ERRORS, "Locate Errors", wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxCLOSE_BOX | wxFRAME_FLOAT_ON_PARENT) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    text_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(320, -1));
    text_->SetName("Locator status");
    top->Add(text_, 0, wxALL | wxEXPAND, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* previous = new wxButton(this, wxID_ANY, "Previous Error");
    auto* next = new wxButton(this, wxID_ANY, "Next Error");
    row->Add(previous, 0, wxRIGHT, 8);
    row->Add(next, 0);
    top->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    select_ = new wxCheckBox(this, wxID_ANY, "Select in Model Tree");
    through_ = new wxCheckBox(this, wxID_ANY, "Highlight");
    top->Add(select_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    top->Add(through_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(top);
    previous->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { post(ID_LOCATEERRORS_PREVIOUSERROR); });
    next->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { post(ID_LOCATEERRORS_NEXTERROR); });
    select_->Bind(wxEVT_CHECKBOX, [](wxCommandEvent&) { post(ID_LOCATEERRORS_SELECT_IN_TREE); });
    through_->Bind(wxEVT_CHECKBOX, [](wxCommandEvent&) { post(ID_LOCATEERRORS_SHOWTHROUG); });
    // Closing the window turns locating off, as Active does.
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) { post(ID_LOCATEERRORS_ACTIVE); });
    int x = 200, y = 200;
    settings_get_int(stg::STG_LOCATE_ERRORS_DIALOG_POS_X, x);
    settings_get_int(stg::STG_LOCATE_ERRORS_DIALOG_POS_Y, y);
    Move(x, y);
    Refill();
  }
  ~CLocateErrorsDlg() override {
    const wxPoint p = GetPosition();
    settings_set_int(stg::STG_LOCATE_ERRORS_DIALOG_POS_X, p.x);
    settings_set_int(stg::STG_LOCATE_ERRORS_DIALOG_POS_Y, p.y);
  }
  void Refill() {
    text_->SetLabel(wxString::FromUTF8(error_locator_status_text()));
    select_->SetValue(error_locator_select_in_tree() != 0);
    through_->SetValue(error_locator_show_through() != 0);
  }
  std::string Text() const { return text_->GetLabel().utf8_string(); }

 private:
  static void post(int command) {
    if (g_main_frame) wxQueueEvent(g_main_frame, new wxCommandEvent(wxEVT_MENU, command));
  }
  wxStaticText* text_ = nullptr;
  wxCheckBox* select_ = nullptr;
  wxCheckBox* through_ = nullptr;
};

CLocateErrorsDlg* g_window = nullptr;

void show() {
  if (!g_window) {
    if (!g_main_frame) return;
    g_window = new CLocateErrorsDlg(g_main_frame);
    g_window->Bind(wxEVT_DESTROY, [](wxWindowDestroyEvent& e) {
      if (e.GetEventObject() == g_window) g_window = nullptr;
      e.Skip();
    });
  }
  g_window->Refill();
  g_window->Show();
}
void hide() {
  if (g_window) g_window->Hide();
}
void refresh() {
  if (g_window) g_window->Refill();
}

}  // namespace

void install_locate_errors_window() {
  LocatorWindowHooks& h = locator_window_hooks();
  h.show = show;
  h.hide = hide;
  h.refresh = refresh;
}

void locate_errors_window_destroy() {
  if (g_window) g_window->Destroy();
  g_window = nullptr;
}

bool locate_errors_window_shown() { return g_window && g_window->IsShown(); }
std::string locate_errors_window_text() { return g_window ? g_window->Text() : std::string(); }

#include "dialogs/value_dialogs.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/value_dialog_hooks.h"
#include "core/shell.h"
#include "dialogs/extrude_object_dialog.h"
#include "dialogs/parameter_pages.h"
#include "dialogs/text_input_dialog.h"
#include "model/front_utils.h"
#include "util/field_text.h"

const int kPrintModeIds[6] = {30484, 30592, 30610, 30617, 30627, 30623};

std::string sanitize_number_edit(wxTextCtrl* edit) {
  const std::string text = edit_text(edit);
  const std::string filtered = filter_number_text(text);
  if (filtered != text) {
    long from = 0, to = 0;
    edit->GetSelection(&from, &to);
    const long length = static_cast<long>(filtered.size());
    edit->ChangeValue(wxString::FromUTF8(filtered));
    edit->SetSelection(std::min(from, length), std::min(to, length));
  }
  return filtered;
}

namespace {

// A labelled edit holding one real; OK refuses a text that is no number.
class OneValueDialog : public AcceptDialog {
 public:
  OneValueDialog(int template_id, const char* caption, int label_id, const char* label, int edit_id, float value,
                 const std::string& extents = {})
      : AcceptDialog(template_id, caption), value(value) {
    if (!extents.empty()) {
      auto* box = new wxStaticBox(this, wxID_ANY, "Selected object size and units");
      auto* group = new wxStaticBoxSizer(box, wxVERTICAL);
      auto* shown = new wxTextCtrl(box, IDC_THIN_WALL_EXTENTS, wxString::FromUTF8(extents), wxDefaultPosition,
                                   wxSize(420, -1), wxTE_READONLY);
      group->Add(shown, 0, wxEXPAND | wxALL, 2);
      body_->Add(group, 0, wxEXPAND | wxALL, 4);
    }
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, label_id, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    edit_ = new wxTextCtrl(this, edit_id, wxString::FromUTF8(fixed_number_text(value, 6)));
    row->Add(edit_, 1, wxALL, 2);
    body_->Add(row, 0, wxEXPAND | wxALL, 4);
    ButtonRow(true);
    EndLayout();
  }
  float value;

 protected:
  bool Accept() override {
    float v = 0.0f;
    if (!dialog_number_read(edit_text(edit_), &v)) {
      MsgBoxWarn("Please enter a number.");
      edit_->SetFocus();
      return false;
    }
    value = v;
    return true;
  }

 private:
  wxTextCtrl* edit_ = nullptr;
};

int run_one_value(OneValueDialog& dialog, float* value) {
  if (dialog.ShowModal() != wxID_OK) return 0;
  *value = dialog.value;
  return 1;
}

int stl_extrude_dialog(float* distance) {
  OneValueDialog d(IDD_STL_EXTRUDE, "STL Extrude", wxID_ANY, "Extrude distance", IDC_STL_EXTRUDE_DIST, *distance);
  return run_one_value(d, distance);
}

int thin_wall_dialog(float* thickness) {
  float hundredth = 0.0f;
  OneValueDialog d(IDD_STL_THINWALL, "Check Thin Wall", wxID_ANY, "Allowed minimum wall thickness:", IDC_STL_THIN_WALL,
                   *thickness, selection_extents_text(&hundredth));
  return run_one_value(d, thickness);
}

int slice_fix_dialog(float* tolerance) {
  OneValueDialog d(IDD_SLICE_FIX, "Fix slices", wxID_ANY, "Gap tolerance", IDC_FIXS_GAPTOL, *tolerance);
  return run_one_value(d, tolerance);
}

// ---- Curve printing scale ----

class CCurvePrintDlg : public AcceptDialog {
 public:
  explicit CCurvePrintDlg(const CurvePrintScale& s) : AcceptDialog(IDD_CURVEPRINT_DIALOG, "Curve printing"), scale(s) {
    auto* box = new wxStaticBox(this, 31675, "Scale");
    auto* group = new wxStaticBoxSizer(box, wxVERTICAL);
    const char* names[6] = {"Automatic fit to page", "Make bigger", "Real size (1 : 1)",
                            "Make smaller", "Numeric bigger", "Numeric smaller"};
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    wxArrayString bigger, smaller;
    for (int k = 10; k >= 2; --k) bigger.Add(wxString::Format("%d : 1", k));
    for (int k = 2; k <= 10; ++k) smaller.Add(wxString::Format("1 : %d", k));
    bigger_list_ = new wxChoice(box, IDC_PRINT_BIGGER_LIST, wxDefaultPosition, wxDefaultSize, bigger);
    smaller_list_ = new wxChoice(box, IDC_PRINT_SMALLER_LIST, wxDefaultPosition, wxDefaultSize, smaller);
    bigger_edit_ = new wxTextCtrl(box, IDC_PRINT_BIGGER_EDIT, "");
    smaller_edit_ = new wxTextCtrl(box, IDC_PRINT_SMALLER_EDIT, "");
    for (wxTextCtrl* e : {bigger_edit_, smaller_edit_}) e->SetMaxLength(20);
    none_ = new wxRadioButton(box, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    none_->Hide();
    for (int m = 0; m < 6; ++m) {
      radios_[m] = new wxRadioButton(box, kPrintModeIds[m], names[m]);
      radios_[m]->Bind(wxEVT_RADIOBUTTON, [this, m](wxCommandEvent&) { SetMode(m); });
      grid->Add(radios_[m], 0, wxALIGN_CENTER_VERTICAL);
      wxSizer* input = new wxBoxSizer(wxHORIZONTAL);
      if (m == 1) input->Add(bigger_list_);
      if (m == 3) input->Add(smaller_list_);
      if (m == 4) {
        input->Add(bigger_edit_);
        input->Add(new wxStaticText(box, wxID_ANY, ": 1"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
      }
      if (m == 5) {
        input->Add(new wxStaticText(box, wxID_ANY, "1 :"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        input->Add(smaller_edit_);
      }
      grid->Add(input);
    }
    group->Add(grid, 0, wxALL, 4);
    body_->Add(group, 0, wxEXPAND | wxALL, 4);
    ButtonRow(true);
    EndLayout();

    bigger_list_->SetSelection(scale.bigger_index >= 0 && scale.bigger_index < 9 ? scale.bigger_index : wxNOT_FOUND);
    smaller_list_->SetSelection(scale.smaller_index >= 0 && scale.smaller_index < 9 ? scale.smaller_index
                                                                                      : wxNOT_FOUND);
    bigger_list_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { scale.bigger_index = bigger_list_->GetSelection(); });
    smaller_list_->Bind(wxEVT_CHOICE,
                        [this](wxCommandEvent&) { scale.smaller_index = smaller_list_->GetSelection(); });
    bigger_edit_->ChangeValue(fixed_text(scale.numeric_bigger, 3));
    smaller_edit_->ChangeValue(fixed_text(scale.numeric_smaller, 3));
    bigger_edit_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Typed(bigger_edit_, &scale.numeric_bigger); });
    smaller_edit_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Typed(smaller_edit_, &scale.numeric_smaller); });
    if (scale.mode >= 0 && scale.mode <= 5)
      SetMode(scale.mode);
    else
      none_->SetValue(true);
  }
  CurvePrintScale scale;

 protected:
  bool Accept() override {
    double factor = 0;
    if (!curve_print_scale_factor(scale, &factor)) {
      MsgBoxWarn("Please enter a value above 0.");
      smaller_edit_->SetFocus();
      return false;
    }
    return true;
  }

 private:
  void SetMode(int m) {
    scale.mode = m;
    radios_[m]->SetValue(true);
    bigger_list_->Enable(m == 1);
    smaller_list_->Enable(m == 3);
    bigger_edit_->Enable(m == 4);
    smaller_edit_->Enable(m == 5);
  }
  // The whole text read; a value out of range replaces it, which comes back
  // here and stores the clamped value.
  void Typed(wxTextCtrl* edit, double* value) {
    std::string replacement;
    if (clamp_print_scale_text(edit_text(edit), value, &replacement)) edit->SetValue(wxString::FromUTF8(replacement));
  }

  wxRadioButton* radios_[6] = {};
  wxRadioButton* none_ = nullptr;
  wxChoice* bigger_list_ = nullptr;
  wxChoice* smaller_list_ = nullptr;
  wxTextCtrl* bigger_edit_ = nullptr;
  wxTextCtrl* smaller_edit_ = nullptr;
};

int curve_print_scale_dialog(CurvePrintScale* s) {
  CCurvePrintDlg dialog(*s);
  if (dialog.ShowModal() != wxID_OK) return 0;
  *s = dialog.scale;
  return 1;
}

}  // namespace

void install_value_dialogs() {
  ValueDialogHooks& h = value_dialog_hooks();
  h.stl_extrude = stl_extrude_dialog;
  h.thin_wall = thin_wall_dialog;
  h.slice_fix = slice_fix_dialog;
  h.curve_print_scale = curve_print_scale_dialog;
  h.text_input = text_input_dialog;
}

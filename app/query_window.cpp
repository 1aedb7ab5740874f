#include "app/query_window.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "app/command_line.h"
#include "app/macros.h"
#include "model/front_utils.h"

namespace {

constexpr int kOkText = 41074;
constexpr int kCancelText = 41075;

bool is_choice(int kind) { return kind == 2 || (kind >= 7 && kind <= 11); }
bool is_integer(int kind) { return kind == 1; }
bool is_number(int kind) { return kind == 3 || kind == 4; }

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A number of the C locale, whole text: strtod reads the current locale's
// point, so a "," locale would read "1.5" as 1.
bool c_number(const std::string& text, double& out) {
  const std::string t = trimmed(text);
  if (t.empty()) return false;
  std::istringstream in(t);
  in.imbue(std::locale::classic());
  double v = 0;
  in >> v;
  if (in.fail() || !std::isfinite(v)) return false;
  in >> std::ws;
  if (!in.eof()) return false;
  out = v;
  return true;
}

double range_number(const std::string& text, double fallback) {
  double v = fallback;
  return c_number(text, v) ? v : fallback;
}

// The choice shown selected for a field's value: kind 2 holds 1 for the
// first answer and 0 for the second; the others number their answers from 1.
int selected_choice(const QueryField& f) {
  const int n = static_cast<int>(f.choices.size());
  const int k = f.kind == 2 ? (f.int_value == 1 ? 0 : 1) : f.int_value - 1;
  return std::clamp(k, 0, std::max(0, n - 1));
}

int value_of_choice(const QueryField& f, int selection) {
  return f.kind == 2 ? (selection == 0 ? 1 : 0) : selection + 1;
}

}  // namespace

std::string query_field_text(const QueryField& f) {
  if (is_integer(f.kind)) return std::to_string(f.int_value);
  if (is_number(f.kind)) return fixed_text(f.real_value, 3);
  return f.text_value;
}

bool query_field_from_text(QueryField& f, const std::string& text) {
  if (is_integer(f.kind)) {
    double v = 0;
    if (!c_number(text, v) || v != std::floor(v) || std::fabs(v) > 2147483647.0) return false;
    f.int_value = static_cast<int>(v);
    return true;
  }
  if (is_number(f.kind)) {
    double v = 0;
    if (!c_number(text, v)) return false;
    f.real_value = v;
    return true;
  }
  f.text_value = text;
  return true;
}

int query_slider_position(const QueryField& f) {
  const double low = range_number(f.range_low, 0.0);
  const double high = range_number(f.range_high, 1.0);
  if (!(high > low)) return 0;
  const double t = (f.real_value - low) / (high - low);
  return static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * kQuerySliderSteps));
}

double query_slider_value(const QueryField& f, int position) {
  const double low = range_number(f.range_low, 0.0);
  const double high = range_number(f.range_high, 1.0);
  if (!(high > low)) return low;
  const int p = std::clamp(position, 0, kQuerySliderSteps);
  return low + (high - low) * p / kQuerySliderSteps;
}

CQueryWindow::CQueryWindow(wxWindow* parent, std::vector<QueryField>& fields, bool with_cancel)
    : wxDialog(parent, wxID_ANY, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString()),
      fields_(fields),
      rows_(fields.size()) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, 6, 10);
  grid->AddGrowableCol(1, 1);
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    const QueryField& f = fields_[k];
    const wxString label = wxString::FromUTF8(f.label);
    Row& row = rows_[k];
    if (is_choice(f.kind) && !f.choices.empty()) {
      wxArrayString answers;
      for (const std::string& c : f.choices) answers.Add(wxString::FromUTF8(c));
      grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_TOP | wxTOP, 6);
      row.choice = new wxRadioBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                  answers, 1, wxRA_SPECIFY_COLS);
      row.choice->SetSelection(selected_choice(f));
      grid->Add(row.choice, 1, wxEXPAND);
    } else if (f.kind == 20) {
      grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
      auto* line = new wxBoxSizer(wxHORIZONTAL);
      line->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(f.range_low)), 0,
                wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
      row.slider = new wxSlider(this, wxID_ANY, query_slider_position(f), 0, kQuerySliderSteps,
                                wxDefaultPosition, wxSize(200, -1));
      line->Add(row.slider, 1, wxALIGN_CENTER_VERTICAL);
      line->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(f.range_high)), 0,
                wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
      grid->Add(line, 1, wxEXPAND);
    } else {
      grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
      row.edit = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(query_field_text(f)),
                                wxDefaultPosition, wxSize(f.kind == 6 ? 240 : 120, -1));
      grid->Add(row.edit, 1, f.kind == 6 ? wxEXPAND : 0);
    }
  }
  top->Add(grid, 1, wxEXPAND | wxALL, 12);
  auto* buttons = new wxStdDialogButtonSizer();
  auto* ok = new wxButton(this, wxID_OK, wxString::FromUTF8(GetLangTextOr(kOkText, "OK")));
  ok->SetDefault();
  buttons->AddButton(ok);
  if (with_cancel)
    buttons->AddButton(
        new wxButton(this, wxID_CANCEL, wxString::FromUTF8(GetLangTextOr(kCancelText, "Cancel"))));
  buttons->Realize();
  top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizerAndFit(top);
  // Without Cancel, Escape and the close box answer OK.
  SetEscapeId(with_cancel ? wxID_CANCEL : wxID_OK);
  if (!rows_.empty() && rows_.front().edit) rows_.front().edit->SelectAll();
  CentreOnParent();
}

wxTextCtrl* CQueryWindow::Edit(std::size_t k) const { return k < rows_.size() ? rows_[k].edit : nullptr; }
wxRadioBox* CQueryWindow::Choice(std::size_t k) const {
  return k < rows_.size() ? rows_[k].choice : nullptr;
}
wxSlider* CQueryWindow::Slider(std::size_t k) const {
  return k < rows_.size() ? rows_[k].slider : nullptr;
}

bool CQueryWindow::TransferDataFromWindow() {
  // Every field is checked before any is written, so a refusal keeps them all.
  std::vector<QueryField> read = fields_;
  for (std::size_t k = 0; k < read.size(); ++k) {
    const Row& row = rows_[k];
    QueryField& f = read[k];
    if (row.choice) {
      f.int_value = value_of_choice(f, row.choice->GetSelection());
    } else if (row.slider) {
      f.real_value = query_slider_value(f, row.slider->GetValue());
    } else if (row.edit && !query_field_from_text(f, row.edit->GetValue().utf8_string())) {
      MsgBoxWarn("Please enter a number.");
      row.edit->SetFocus();
      row.edit->SelectAll();
      return false;
    }
  }
  fields_ = std::move(read);
  return true;
}

int run_query_window(std::vector<QueryField>& fields, bool with_cancel) {
  if (fields.empty()) return 1;
  if (g_switches.quiet_mode_flag || (macro_playing && !macro_ask_params)) return 1;
  CQueryWindow window(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, fields, with_cancel);
  return window.ShowModal() == wxID_OK ? 1 : 0;
}

void install_query_window_service() {
  ShellServices s = shell_services();
  s.run_query = run_query_window;
  shell_services_install(s);
}

#include "dialogs/trim_editor_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <charconv>
#include <cmath>

#include "app/language.h"
#include "app/message_boxes.h"
#include "app/window_texts.h"

namespace {

constexpr int IDC_TCE_GROUP = 32058;
constexpr int IDC_TCE_U = 32054;
constexpr int IDC_TCE_V = 32056;
constexpr int IDC_TCE_SHOWKNOTS = 32060;
constexpr int IDC_TCE_SHOWFIXP = 32064;
constexpr int IDC_TCE_SHOWGRID = 32068;
constexpr int IDC_TCE_GRIDSTEP = 32062;
constexpr int kTextPointCoordinates = 41209;
constexpr int kTextMovePoints = 41210;

std::string text_of(const wxTextCtrl* t) { return t->GetValue().utf8_string(); }

// Reads a field; on a refusal shows the message and puts the focus there.
bool read_field(wxTextCtrl* field, double lo, double hi, double* value) {
  std::string message;
  if (tce_read_real(text_of(field), lo, hi, value, &message)) return true;
  MsgBoxWarn(message.c_str());
  field->SetFocus();
  field->SelectAll();
  return false;
}

wxTextCtrl* field_row(wxWindow* parent, wxSizer* into, const char* label, int id, double value) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  auto* t = new wxTextCtrl(parent, id, wxString::FromUTF8(tce_field_text(value)));
  row->Add(t, 1);
  into->Add(row, 0, wxEXPAND | wxALL, 4);
  return t;
}

}  // namespace

bool tce_read_real(const std::string& text, double lo, double hi, double* value, std::string* message) {
  std::size_t a = text.find_first_not_of(" \t");
  std::size_t b = text.find_last_not_of(" \t");
  double v = 0;
  bool ok = false;
  if (a != std::string::npos) {
    const char* first = text.data() + a;
    const char* last = text.data() + b + 1;
    if (*first == '+') ++first;
    const auto r = std::from_chars(first, last, v);
    ok = r.ec == std::errc() && r.ptr == last && std::isfinite(v) && v >= lo && v <= hi;
  }
  if (ok) {
    *value = v;
    return true;
  }
  if (message) {
    const auto plain = [](double d) {
      std::string t = tce_field_text(d);
      if (!t.empty() && t.back() == '.') t.pop_back();
      return t;
    };
    *message = "Please enter a number between " + plain(lo) + " and " + plain(hi) + ".";
  }
  return false;
}

std::string tce_field_text(double value) {
  char b[64];
  const auto r = std::to_chars(b, b + sizeof b, value, std::chars_format::fixed, 6);
  std::string s(b, r.ptr);
  const std::size_t dot = s.find('.');
  if (dot != std::string::npos) {
    while (s.size() > dot + 1 && s.back() == '0') s.pop_back();
  }
  return s;
}

std::string tce_numeric_group_text(bool several) {
  const std::string t = GetLangString(several ? kTextMovePoints : kTextPointCoordinates, 1);
  return t.empty() ? (several ? "Move points" : "Point coordinates") : t;
}

bool run_tce_numeric_dialog(wxWindow* parent, bool several, float* u, float* v) {
  wxDialog dlg(parent, IDD_TCE_NUMERIC_DLG, "Curve point");
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(
      new wxStaticBox(&dlg, IDC_TCE_GROUP, wxString::FromUTF8(tce_numeric_group_text(several))), wxVERTICAL);
  wxTextCtrl* fu = field_row(group->GetStaticBox(), group, "u :", IDC_TCE_U, *u);
  wxTextCtrl* fv = field_row(group->GetStaticBox(), group, "v :", IDC_TCE_V, *v);
  top->Add(group, 0, wxEXPAND | wxALL, 8);
  top->Add(dlg.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  dlg.SetSizerAndFit(top);
  WindowTexts texts(&dlg);
  ApplyDialogLangTexts(IDD_TCE_NUMERIC_DLG, texts);
  group->GetStaticBox()->SetLabel(wxString::FromUTF8(tce_numeric_group_text(several)));
  double ru = 0, rv = 0;
  dlg.Bind(
      wxEVT_BUTTON,
      [&](wxCommandEvent&) {
        if (read_field(fu, -kTcePointLimit, kTcePointLimit, &ru) &&
            read_field(fv, -kTcePointLimit, kTcePointLimit, &rv))
          dlg.EndModal(wxID_OK);
      },
      wxID_OK);
  if (dlg.ShowModal() != wxID_OK) return false;
  *u = static_cast<float>(ru);
  *v = static_cast<float>(rv);
  return true;
}

bool run_tce_settings_dialog(wxWindow* parent, TceSettings* s) {
  wxDialog dlg(parent, IDD_TCE_SETTINGS_DLG, "Trimcurve edit settings");
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* drawing = new wxStaticBoxSizer(new wxStaticBox(&dlg, 32112, "Drawing settings"), wxVERTICAL);
  wxWindow* db = drawing->GetStaticBox();
  auto* knots = new wxCheckBox(db, IDC_TCE_SHOWKNOTS, "Show knotpoints");
  auto* fixp = new wxCheckBox(db, IDC_TCE_SHOWFIXP, "Show fixpoint");
  auto* grid = new wxCheckBox(db, IDC_TCE_SHOWGRID, "Show grid");
  for (wxCheckBox* c : {knots, fixp, grid}) drawing->Add(c, 0, wxALL, 4);
  knots->SetValue(s->show_knots != 0);
  fixp->SetValue(s->show_fixpoint != 0);
  grid->SetValue(s->show_grid != 0);
  auto* gs = new wxStaticBoxSizer(new wxStaticBox(&dlg, 32111, "Grid settings"), wxVERTICAL);
  wxTextCtrl* step = field_row(gs->GetStaticBox(), gs, "Grid step :", IDC_TCE_GRIDSTEP, s->grid_step);
  top->Add(drawing, 0, wxEXPAND | wxALL, 8);
  top->Add(gs, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  top->Add(dlg.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  dlg.SetSizerAndFit(top);
  WindowTexts texts(&dlg);
  ApplyDialogLangTexts(IDD_TCE_SETTINGS_DLG, texts);
  double value = 0;
  dlg.Bind(
      wxEVT_BUTTON,
      [&](wxCommandEvent&) {
        if (read_field(step, kTceGridStepMin, kTceGridStepMax, &value)) dlg.EndModal(wxID_OK);
      },
      wxID_OK);
  if (dlg.ShowModal() != wxID_OK) return false;
  s->show_knots = knots->GetValue() ? 1 : 0;
  s->show_fixpoint = fixp->GetValue() ? 1 : 0;
  s->show_grid = grid->GetValue() ? 1 : 0;
  s->grid_step = static_cast<float>(value);
  return true;
}

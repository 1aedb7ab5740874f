#include "dialogs/jewelry_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/language.h"
#include "app/main_frame.h"
#include "app/window_texts.h"
#include "core/shell.h"
#include "dialogs/curve_dialogs.h"
#include "dialogs/parameter_pages.h"
#include "dialogs/radio_groups.h"
#include "mesh/tool_messages.h"
#include "model/front_utils.h"
#include "model/operation_values.h"
#include "model/ops/groove_measure.h"

namespace {

void set_text(wxTextCtrl* edit, const std::string& text) { edit->ChangeValue(wxString::FromUTF8(text)); }

// A label and its edit as one row of a two-column grid.
wxTextCtrl* add_row(wxWindow* parent, wxFlexGridSizer* grid, int id, const char* label, long style = 0) {
  grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  auto* edit = new wxTextCtrl(parent, id, "", wxDefaultPosition, wxSize(220, -1), style);
  grid->Add(edit, 1, wxEXPAND | wxALL, 3);
  return edit;
}

wxFlexGridSizer* two_columns() {
  auto* grid = new wxFlexGridSizer(2, wxSize(4, 2));
  grid->AddGrowableCol(1);
  return grid;
}

// The buttons, the sizer and the dialog's language texts.
void finish(wxDialog* dlg, wxSizer* top, int template_id, long buttons = wxOK | wxCANCEL) {
  top->Add(dlg->CreateButtonSizer(buttons), 0, wxEXPAND | wxALL, 8);
  dlg->SetSizerAndFit(top);
  WindowTexts texts(dlg);
  ApplyDialogLangTexts(template_id, texts);
}

// The "%f" text of a value, its trailing zeros cut.
std::string number_text(float value) { return fixed_number_text(value, 6); }

// A field's text as a real, 0 when it does not begin with one.
double price_of(const std::string& field) {
  double v = 0;
  return parse_double(field.c_str(), &v) && std::isfinite(v) ? v : 0.0;
}

}  // namespace

// ---- Values without windows ----

std::string jewelry_order_total(const JewelryOrderTexts& items) {
  double total = 0;
  for (const std::string* text : {&items.ring, &items.setting, &items.stone, &items.other}) {
    std::size_t at = text->find(';');
    while (at != std::string::npos) {
      const std::size_t next = text->find(';', at + 1);
      total += price_of(text->substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
      at = next;
    }
  }
  char buf[64];
  if (!std::isfinite(total) || std::fabs(total) > 1e30) total = 0;
  std::snprintf(buf, sizeof buf, "%0.2f", total);
  return buf;
}

void ring_cnc_click(RingCncShown* s, RingCncButton button) {
  switch (button) {
    case kRingTrajectory:
      s->generate = 0;
      s->drill_mode = 0;
      s->incremental_enabled = true;
      s->value_group = true;
      s->step_angle_pair = s->output_type == 0;
      s->points_pair = !s->step_angle_pair;
      break;
    case kRingDrill:
      s->generate = 1;
      s->drill_mode = 1;
      if (s->output_type == 2) s->output_type = 1;
      s->incremental_enabled = false;
      s->value_group = false;
      s->step_angle_pair = false;
      s->points_pair = false;
      break;
    case kRingAngle:
    case kRingAbsolute:
    case kRingIncremental:
      s->output_type = button == kRingAngle ? 0 : button == kRingAbsolute ? 1 : 2;
      if (s->drill_mode == 1) break;
      s->step_angle_pair = button == kRingAngle;
      s->points_pair = !s->step_angle_pair;
      break;
  }
}

namespace {

// samples = whole part of (length / distance + 1); false when that is no
// count of int.
bool samples_of(float length, float distance, int* samples) {
  if (distance == 0) return false;
  const double n = std::floor(static_cast<double>(length) / distance + 1.0);
  if (!std::isfinite(n) || n < INT_MIN || n > INT_MAX) return false;
  *samples = static_cast<int>(n);
  return true;
}

// distance = length / (samples - 1); none for fewer than 2 samples.
bool distance_of(float length, int samples, float* distance) {
  if (samples < 2) return false;
  *distance = static_cast<float>(static_cast<double>(length) / (samples - 1));
  return true;
}

void rewrite(std::string* text, float value) {
  if (*text != ".") *text = number_text(value);
}

}  // namespace

bool groove_edit_changed(GrooveCoupled* v, GrooveEdit edit) {
  if (v->length_text.empty() || v->distance_text.empty()) return false;
  parse_float(v->length_text.c_str(), &v->length);
  parse_float(v->distance_text.c_str(), &v->distance);
  const int dep = v->dependent;
  // The edited value is never the one computed.
  if ((edit == kGrooveLength && dep == 0) || (edit == kGrooveSamples && dep == 1) ||
      (edit == kGrooveDistance && dep == 2))
    return false;
  if (dep == 0)
    v->length = static_cast<float>(static_cast<double>(v->distance) * (v->samples - 1.0));
  else if (dep == 1 && !samples_of(v->length, v->distance, &v->samples))
    return false;
  else if (dep == 2 && !distance_of(v->length, v->samples, &v->distance))
    return false;
  rewrite(&v->length_text, v->length);
  rewrite(&v->distance_text, v->distance);
  return true;
}

bool groove_distance_changed(std::string* text, float* value) {
  if (text->empty()) return false;
  parse_float(text->c_str(), value);
  rewrite(text, *value);
  return true;
}

// ---- Jewelry order ----

CJewelryOrderDlg::CJewelryOrderDlg(wxWindow* parent)
    : wxDialog(parent, IDD_JEWELRY_ORDER_DLG, "Jewelry Order") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = two_columns();
  static const int ids[5] = {IDC_JO_OTHER, IDC_JO_RING, IDC_JO_SETTING, IDC_JO_STONE, IDC_JO_TOTAL};
  static const char* const labels[5] = {"Other Items:", "Ring Items:", "Setting Items:", "Stone Items:",
                                        "Total:"};
  for (int i = 0; i < 5; ++i) edits_[i] = add_row(this, grid, ids[i], labels[i], wxTE_READONLY);
  top->Add(grid, 1, wxEXPAND | wxALL, 8);
  finish(this, top, IDD_JEWELRY_ORDER_DLG);
}

bool CJewelryOrderDlg::TransferDataToWindow() {
  total = jewelry_order_total({ring, setting, stone, other});
  const std::string* values[5] = {&other, &ring, &setting, &stone, &total};
  for (int i = 0; i < 5; ++i) set_text(edits_[i], *values[i]);
  return true;
}

// ---- Jewelry save ----

CJewelrySaveDlg::CJewelrySaveDlg(wxWindow* parent) : wxDialog(parent, IDD_JEWELRY_SAVE_DLG, "Jewerly Save") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = two_columns();
  cost_ = add_row(this, grid, IDC_JS_COST, "Cost");
  name_ = add_row(this, grid, IDC_JS_PART_NAME, "Part name");
  lookup_ = add_row(this, grid, IDC_JS_LOOKUP, "Item lookup code");
  top->Add(grid, 0, wxEXPAND | wxALL, 8);
  auto* types = new wxBoxSizer(wxHORIZONTAL);
  static const int type_ids[4] = {IDC_PART_RING, IDC_PART_SETTING, IDC_PART_STONE, IDC_PART_OTHER};
  static const char* const type_names[4] = {"Shank", "Setting", "Stone", "Other"};
  for (int i = 0; i < 4; ++i) {
    types_[i] = new wxRadioButton(this, type_ids[i], type_names[i], wxDefaultPosition, wxDefaultSize,
                                  i == 0 ? wxRB_GROUP : 0);
    types->Add(types_[i], 0, wxALL, 4);
  }
  // "Shank" reads the controls back at once.
  types_[0]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { TransferDataFromWindow(); });
  top->Add(types, 0, wxLEFT | wxRIGHT, 8);
  auto* rules = new wxStaticBoxSizer(wxVERTICAL, this, "Rules");
  auto* rule_grid = two_columns();
  static const int rule_ids[3] = {IDC_JS_RULE_X, IDC_JS_RULE_Y, IDC_JS_RULE_Z};
  static const char* const rule_names[3] = {"X:", "Y:", "Z:"};
  for (int i = 0; i < 3; ++i) rules_[i] = add_row(rules->GetStaticBox(), rule_grid, rule_ids[i], rule_names[i]);
  rules->Add(rule_grid, 1, wxEXPAND);
  top->Add(rules, 0, wxEXPAND | wxALL, 8);
  finish(this, top, IDD_JEWELRY_SAVE_DLG);
}

bool CJewelrySaveDlg::TransferDataToWindow() {
  set_text(cost_, fields.cost);
  set_text(name_, fields.part_name);
  set_text(lookup_, fields.item_lookup_code);
  set_text(rules_[0], fields.x);
  set_text(rules_[1], fields.y);
  set_text(rules_[2], fields.z);
  choose_radio(types_, fields.part_type);
  return true;
}

bool CJewelrySaveDlg::TransferDataFromWindow() {
  fields.cost = edit_text(cost_);
  fields.part_name = edit_text(name_);
  fields.item_lookup_code = edit_text(lookup_);
  fields.x = edit_text(rules_[0]);
  fields.y = edit_text(rules_[1]);
  fields.z = edit_text(rules_[2]);
  fields.part_type = chosen_radio(types_);
  return true;
}

// ---- Item lookup code ----

CJewelryStringDlg::CJewelryStringDlg(wxWindow* parent) : wxDialog(parent, IDD_JEWELRY_TLC, "Dialog") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = two_columns();
  lookup_ = add_row(this, grid, IDC_JT_LOOKUP, "Item lookup code:");
  top->Add(grid, 0, wxEXPAND | wxALL, 8);
  finish(this, top, IDD_JEWELRY_TLC);
}

bool CJewelryStringDlg::TransferDataToWindow() {
  set_text(lookup_, item_lookup_code);
  return true;
}

bool CJewelryStringDlg::TransferDataFromWindow() {
  item_lookup_code = edit_text(lookup_);
  return true;
}

// ---- Ring CNC ----

CRingCNCDialog::CRingCNCDialog(wxWindow* parent) : wxDialog(parent, IDD_RINGCNC_DIALOG, "Ring CNC parameters") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* gen = new wxStaticBoxSizer(wxVERTICAL, this, "Generate :");
  generate_[0] = new wxRadioButton(gen->GetStaticBox(), IDC_TRAJPATH_RADIO, "Trajectory path",
                                   wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  generate_[1] = new wxRadioButton(gen->GetStaticBox(), IDC_DRILLCOORD_RADIO, "Drill coordinates");
  for (wxRadioButton* b : generate_) gen->Add(b, 0, wxALL, 3);
  auto* out = new wxStaticBoxSizer(wxVERTICAL, this, "Output type :");
  outputs_[0] = new wxRadioButton(out->GetStaticBox(), IDC_ANGLE_RADIO, "Angle", wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP);
  outputs_[1] = new wxRadioButton(out->GetStaticBox(), IDC_POINTS_RADIO, "Absolute points");
  outputs_[2] = new wxRadioButton(out->GetStaticBox(), IDC_INCRPTS_RADIO, "Incremental points");
  for (wxRadioButton* b : outputs_) out->Add(b, 0, wxALL, 3);
  row->Add(gen, 1, wxEXPAND | wxALL, 4);
  row->Add(out, 1, wxEXPAND | wxALL, 4);
  top->Add(row, 0, wxEXPAND | wxALL, 4);
  // The two value pairs share one place; one shows at a time.
  auto* values = new wxStaticBoxSizer(new wxStaticBox(this, IDC_RC_VALUE_GROUP, ""), wxVERTICAL);
  group_ = values->GetStaticBox();
  auto* grid = two_columns();
  points_label_ = new wxStaticText(group_, IDC_POINTS_STATIC, "Number of points/segment :");
  points_ = new wxTextCtrl(group_, IDC_RC_POINTS, "", wxDefaultPosition, wxSize(100, -1));
  angle_label_ = new wxStaticText(group_, IDC_STEPANG_STATIC, "Step angle (degrees):");
  angle_ = new wxTextCtrl(group_, IDC_RC_STEP_ANGLE, "", wxDefaultPosition, wxSize(100, -1));
  grid->Add(points_label_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  grid->Add(points_, 0, wxALL, 3);
  grid->Add(angle_label_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  grid->Add(angle_, 0, wxALL, 3);
  values->Add(grid, 1, wxEXPAND);
  top->Add(values, 0, wxEXPAND | wxALL, 8);
  const RingCncButton buttons[5] = {kRingTrajectory, kRingDrill, kRingAngle, kRingAbsolute, kRingIncremental};
  wxRadioButton* radios[5] = {generate_[0], generate_[1], outputs_[0], outputs_[1], outputs_[2]};
  for (int i = 0; i < 5; ++i)
    radios[i]->Bind(wxEVT_RADIOBUTTON, [this, b = buttons[i]](wxCommandEvent& e) {
      if (e.IsChecked()) Clicked(b);
    });
  finish(this, top, IDD_RINGCNC_DIALOG);
}

void CRingCNCDialog::Show(const RingCncShown& s) {
  choose_radio(generate_, s.generate);
  choose_radio(outputs_, s.output_type);
  outputs_[2]->Enable(s.incremental_enabled);
  group_->Show(s.value_group);
  points_label_->Show(s.points_pair);
  points_->Show(s.points_pair);
  angle_label_->Show(s.step_angle_pair);
  angle_->Show(s.step_angle_pair);
  Layout();
}

void CRingCNCDialog::Clicked(RingCncButton button) {
  RingCncShown s;
  s.generate = chosen_radio(generate_);
  s.output_type = chosen_radio(outputs_);
  s.drill_mode = drill_mode;
  s.incremental_enabled = outputs_[2]->IsEnabled();
  s.value_group = group_->IsShown();
  s.points_pair = points_->IsShown();
  s.step_angle_pair = angle_->IsShown();
  ring_cnc_click(&s, button);
  drill_mode = s.drill_mode;
  Show(s);
}

bool CRingCNCDialog::TransferDataToWindow() {
  set_text(points_, std::to_string(points_per_segment));
  set_text(angle_, number_text(step_angle));
  RingCncShown s;
  s.output_type = output_type;
  ring_cnc_click(&s, generate == 1 ? kRingDrill : kRingTrajectory);
  drill_mode = s.drill_mode;
  Show(s);
  return true;
}

bool CRingCNCDialog::TransferDataFromWindow() {
  std::string message;
  int points = 0;
  if (!read_whole_number(edit_text(points_), 0, 10000, &points, &message)) {
    MsgBoxWarn(message.c_str());
    points_->SetFocus();
    return false;
  }
  double angle = 0;
  const std::string text = edit_text(angle_);
  if (!parse_whole_real(text.c_str(), &angle) || angle < 0 || angle > 360) {
    MsgBoxWarn("Please enter a number between 0 and 360.");
    angle_->SetFocus();
    return false;
  }
  generate = chosen_radio(generate_);
  output_type = chosen_radio(outputs_);
  points_per_segment = points;
  step_angle = static_cast<float>(angle);
  return true;
}

// ---- Groove measure ----

CGrooveMeasureDlg::CGrooveMeasureDlg(wxWindow* parent)
    : wxDialog(parent, IDD_GROOVE_MEASURE, "Groove Measure") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(3, wxSize(4, 2));
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, ""));
  grid->Add(new wxStaticText(this, wxID_ANY, ""));
  grid->Add(new wxStaticText(this, wxID_ANY, "Depends:"), 0, wxALL, 3);
  const auto row = [&](int id, const char* label, int dep_id) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    auto* edit = new wxTextCtrl(this, id, "", wxDefaultPosition, wxSize(140, -1));
    grid->Add(edit, 1, wxEXPAND | wxALL, 3);
    if (dep_id) {
      auto* b = new wxRadioButton(this, dep_id, "", wxDefaultPosition, wxDefaultSize,
                                  dep_id == IDC_GM_DEP_LENGTH ? wxRB_GROUP : 0);
      grid->Add(b, 0, wxALIGN_CENTER | wxALL, 3);
      dependents_[dep_id == IDC_GM_DEP_LENGTH ? 0 : dep_id == IDC_GM_DEP_SAMPLES ? 1 : 2] = b;
    } else {
      grid->Add(new wxStaticText(this, wxID_ANY, ""));
    }
    return edit;
  };
  length_ = row(IDC_GM_CROSS_LEN, "Cross section length", IDC_GM_DEP_LENGTH);
  samples_ = row(IDC_GM_SAMPLES, "Samples on cross section", IDC_GM_DEP_SAMPLES);
  distance_ = row(IDC_GM_SAMPLE_DIST, "Sample distance", IDC_GM_DEP_DISTANCE);
  cross_ = row(IDC_GM_CROSS_DIST, "Cross section distance", 0);
  top->Add(grid, 0, wxEXPAND | wxALL, 8);
  auto* dirs = new wxBoxSizer(wxHORIZONTAL);
  static const int dir_ids[3] = {IDC_GM_X, IDC_GM_Y, IDC_GM_Z};
  static const char* const dir_names[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    directions_[i] = new wxRadioButton(this, dir_ids[i], dir_names[i], wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0);
    dirs->Add(directions_[i], 0, wxALL, 4);
  }
  top->Add(dirs, 0, wxLEFT | wxRIGHT, 8);
  auto* info = two_columns();
  curve_ = add_row(this, info, IDC_GM_CURVE_LEN, "Curve length:", wxTE_READONLY);
  file_ = add_row(this, info, IDC_GM_FILENAME, "Output file:");
  top->Add(info, 0, wxEXPAND | wxALL, 8);
  auto* tail = new wxBoxSizer(wxHORIZONTAL);
  cylindric_ = new wxCheckBox(this, IDC_GM_CYLINDRIC_PART, "Cylindric part");
  tail->Add(cylindric_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  tail->Add(new wxButton(this, IDC_GM_FILENAME_BTN, "Browse"), 0, wxALL, 4);
  top->Add(tail, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

  length_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnCoupled(kGrooveLength); });
  samples_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnCoupled(kGrooveSamples); });
  distance_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnCoupled(kGrooveDistance); });
  cross_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnCrossDistance(); });
  for (int i = 0; i < 3; ++i)
    dependents_[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { OnDependent(i); });
  cylindric_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadControls(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_GM_FILENAME_BTN);
  finish(this, top, IDD_GROOVE_MEASURE);
}

bool CGrooveMeasureDlg::TransferDataToWindow() {
  cross_length_text = number_text(cross_length);
  sample_distance_text = number_text(sample_distance);
  cross_distance_text = number_text(cross_distance);
  set_text(length_, cross_length_text);
  set_text(distance_, sample_distance_text);
  set_text(cross_, cross_distance_text);
  set_text(samples_, std::to_string(samples));
  set_text(curve_, number_text(curve_length));
  set_text(file_, output_file);
  choose_radio(directions_, projection_direction);
  choose_radio(dependents_, dependent);
  cylindric_->SetValue(cylindric != 0);
  OnDependent(dependent);
  return true;
}

void CGrooveMeasureDlg::ReadControls() {
  cross_length_text = edit_text(length_);
  sample_distance_text = edit_text(distance_);
  cross_distance_text = edit_text(cross_);
  int n = 0;
  // A count being typed keeps the last one.
  if (parse_whole_int(edit_text(samples_).c_str(), &n)) samples = n;
  projection_direction = chosen_radio(directions_);
  const int dep = chosen_radio(dependents_);
  if (dep >= 0) dependent = dep;
  output_file = edit_text(file_);
  cylindric = cylindric_->GetValue() ? 1 : 0;
}

void CGrooveMeasureDlg::WriteCoupled(const GrooveCoupled& v) {
  cross_length = v.length;
  sample_distance = v.distance;
  samples = v.samples;
  cross_length_text = v.length_text;
  sample_distance_text = v.distance_text;
  // Rewriting keeps the caret where it was in the edit being typed in.
  const auto put = [](wxTextCtrl* edit, const std::string& text) {
    if (edit_text(edit) == text) return;
    const long at = edit->GetInsertionPoint();
    set_text(edit, text);
    edit->SetInsertionPoint(std::min<long>(at, edit->GetLastPosition()));
  };
  put(length_, cross_length_text);
  put(distance_, sample_distance_text);
  if (v.dependent == 1) put(samples_, std::to_string(samples));
}

void CGrooveMeasureDlg::OnCoupled(GrooveEdit edit) {
  ReadControls();
  GrooveCoupled v;
  v.dependent = dependent;
  v.length_text = cross_length_text;
  v.distance_text = sample_distance_text;
  v.length = cross_length;
  v.distance = sample_distance;
  v.samples = samples;
  if (groove_edit_changed(&v, edit)) WriteCoupled(v);
}

void CGrooveMeasureDlg::OnCrossDistance() {
  ReadControls();
  if (!groove_distance_changed(&cross_distance_text, &cross_distance)) return;
  if (edit_text(cross_) == cross_distance_text) return;
  const long at = cross_->GetInsertionPoint();
  set_text(cross_, cross_distance_text);
  cross_->SetInsertionPoint(std::min<long>(at, cross_->GetLastPosition()));
}

void CGrooveMeasureDlg::OnDependent(int dependent_value) {
  if (dependent_value < 0 || dependent_value > 2) return;
  dependent = dependent_value;
  length_->Enable(dependent != 0);
  samples_->Enable(dependent != 1);
  distance_->Enable(dependent != 2);
}

void CGrooveMeasureDlg::OnBrowse() {
  ReadControls();
  wxFileDialog d(this, "Open", wxString::FromUTF8(std::filesystem::current_path().string()), "",
                 "Text (*.txt)|*.txt", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (d.ShowModal() != wxID_OK) return;
  output_file = d.GetPath().utf8_string();
  set_text(file_, output_file);
}

bool CGrooveMeasureDlg::TransferDataFromWindow() {
  ReadControls();
  if (output_file.empty()) {
    MsgBoxOk("Please give output file name");
    file_->SetFocus();
    return false;
  }
  std::string message;
  int n = 0;
  if (!read_whole_number(edit_text(samples_), 2, INT_MAX, &n, &message)) {
    MsgBoxWarn(message.c_str());
    samples_->SetFocus();
    return false;
  }
  samples = n;
  parse_float(cross_length_text.c_str(), &cross_length);
  parse_float(sample_distance_text.c_str(), &sample_distance);
  parse_float(cross_distance_text.c_str(), &cross_distance);
  return true;
}

// ---- The commands' side ----

int run_groove_measure_dialog(GrooveParams* p, std::string* path) {
  GrooveMeasureValues& gm = operation_values().groove;
  CGrooveMeasureDlg dlg(g_main_frame);
  dlg.sample_distance = gm.sample_distance;
  dlg.cross_length = gm.cross_length;
  dlg.cross_distance = gm.cross_distance;
  dlg.samples = gm.sample_count;
  dlg.projection_direction = gm.projection_direction;
  dlg.dependent = gm.dependent;
  dlg.curve_length = p->profile_length;
  dlg.output_file = gm.file_name;
  dlg.cylindric = p->cylindric;
  if (dlg.ShowModal() != wxID_OK) return 0;
  gm.sample_distance = dlg.sample_distance;
  gm.cross_length = dlg.cross_length;
  gm.cross_distance = dlg.cross_distance;
  gm.sample_count = dlg.samples;
  gm.projection_direction = dlg.projection_direction;
  gm.dependent = dlg.dependent;
  gm.projection_length = dlg.curve_length;
  gm.file_name = dlg.output_file;
  p->axis = dlg.projection_direction;
  p->cross_length = dlg.cross_length;
  p->cross_distance = dlg.cross_distance;
  p->sample_distance = dlg.sample_distance;
  p->samples = dlg.samples;
  p->cylindric = dlg.cylindric;
  *path = dlg.output_file;
  return 1;
}

int run_ring_cnc_dialog(int* generate, int* output_type, int* points_per_segment, float* step_angle) {
  CRingCNCDialog dlg(g_main_frame);
  dlg.generate = *generate;
  dlg.output_type = *output_type;
  dlg.points_per_segment = *points_per_segment;
  dlg.step_angle = *step_angle;
  if (dlg.ShowModal() != wxID_OK) return 0;
  *generate = dlg.generate;
  *output_type = dlg.output_type;
  *points_per_segment = dlg.points_per_segment;
  *step_angle = dlg.step_angle;
  return 1;
}

void install_jewelry_dialogs() {
  JewelryDialogHooks& h = jewelry_dialog_hooks();
  h.CJewelryOrderDlg = [](const JewelryOrderTexts& items) {
    CJewelryOrderDlg dlg(g_main_frame);
    dlg.ring = items.ring;
    dlg.setting = items.setting;
    dlg.stone = items.stone;
    dlg.other = items.other;
    return dlg.ShowModal() == wxID_OK ? 1 : 0;
  };
  h.CJewelrySaveDlg = [](JewelrySaveFields* fields) {
    CJewelrySaveDlg dlg(g_main_frame);
    dlg.fields = *fields;
    if (dlg.ShowModal() != wxID_OK) return 0;
    *fields = dlg.fields;
    return 1;
  };
  h.CJewelryStringDlg = [](std::string* code) {
    CJewelryStringDlg dlg(g_main_frame);
    dlg.item_lookup_code = *code;
    if (dlg.ShowModal() != wxID_OK) return 0;
    *code = dlg.item_lookup_code;
    return 1;
  };
}

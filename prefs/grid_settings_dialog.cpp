#include "prefs/grid_settings_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>

#include "app/language.h"
#include "app/message_boxes.h"
#include "app/window_texts.h"
#include "core/shell.h"
#include "prefs/number_text.h"
#include "view/view_hooks.h"
#include "view/view_settings.h"

namespace {

constexpr int IDD_GRID_SETTINGS_DLG = 10398;
constexpr int IDC_MINOR_COL_BTN = 30052, IDC_MAJOR_COL_BTN = 30070, IDC_NUMBER_COL_BTN = 30086;
constexpr int IDC_DEFAULT_COLORS_BTN = 30102;
constexpr int IDC_SYMMETRIC_RADIO = 30489, IDC_FREE_RADIO = 30595;
constexpr float kBound = 1e9f;

// Control ids of the fields, in GridField order.
constexpr int kFieldIds[kGridFields] = {31553, 31555, 31561, 31562, 31556,
                                        31557, 31558, 31559, 31560, 31564};
constexpr const char* kFieldLabels[kGridFields] = {
    "Minor lines :", "Major lines :", "Numbers :", "Xmin :", "Xmax :",
    "Ymin :",        "Ymax :",        "Zmin :",    "Zmax :", "Edge length :"};
constexpr int kSwatchIds[3] = {31568, 31570, 31571};
constexpr int kColourButtonIds[3] = {IDC_MINOR_COL_BTN, IDC_MAJOR_COL_BTN, IDC_NUMBER_COL_BTN};

float* field_slot(GridSettingsValues& v, int field) {
  switch (field) {
    case kGridMinor: return &v.minor_step;
    case kGridMajor: return &v.major_step;
    case kGridNumber: return &v.number_step;
    case kGridEdge: return &v.edge;
    default: return &v.extents[field - kGridXmin];
  }
}

unsigned set_symmetric_extents(GridSettingsValues& v) {
  for (int axis = 0; axis < 3; ++axis) {
    v.extents[2 * axis] = -v.edge / 2;
    v.extents[2 * axis + 1] = v.edge / 2;
  }
  return kGridExtentBits;
}

int colour_byte(float c) { return static_cast<int>(c * 255); }

}  // namespace

GridSettingsValues grid_settings_load() {
  GridSettingsValues v;
  get_grid_steps(&v.minor_step, &v.major_step, &v.number_step);
  get_grid_colors(v.colour[0], v.colour[1], v.colour[2]);
  v.mode = get_grid_type();
  float* e = v.extents;
  get_grid_extents(&e[0], &e[1], &e[2], &e[3], &e[4], &e[5]);
  v.edge = e[1] - e[0];
  return v;
}

void grid_settings_store(const GridSettingsValues& v) {
  set_grid_steps(&v.minor_step, &v.major_step, &v.number_step);
  set_grid_colors(v.colour[0], v.colour[1], v.colour[2]);
  set_grid_type(v.mode);
  const float* e = v.extents;
  set_grid_extents(&e[0], &e[1], &e[2], &e[3], &e[4], &e[5]);
}

std::string grid_field_text(float value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(value));
  return buf;
}

float grid_field_value(const GridSettingsValues& v, int field) {
  return *field_slot(const_cast<GridSettingsValues&>(v), field);
}

GridFieldChange grid_field_changed(GridSettingsValues& v, int field, const std::string& text) {
  GridFieldChange out;
  if (field < 0 || field >= kGridFields) return out;
  // As the C library's atof: no number reads as 0; at most 30 characters.
  float value = 0;
  if (!pref_number_read(text.substr(0, 30), &value)) value = 0;
  if (value < -kBound || value > kBound) {
    out.replace = true;
    out.replacement = grid_field_text(value < 0 ? -kBound : kBound);
    return out;
  }
  *field_slot(v, field) = value;
  if (field == kGridEdge) {
    out.rewrite = set_symmetric_extents(v);
  } else if (field == kGridXmin || field == kGridXmax) {
    v.edge = v.extents[1] - v.extents[0];
    out.rewrite = grid_field_bit(kGridEdge);
  }
  return out;
}

unsigned grid_mode_chosen(GridSettingsValues& v, int mode) {
  v.mode = mode == 1 ? 1 : 0;
  return v.mode == 0 ? set_symmetric_extents(v) : 0;
}

int grid_settings_check(const GridSettingsValues& v) {
  if (v.minor_step < 0.001f) return 41183;
  if (v.major_step < 0.001f) return 41184;
  if (v.number_step < 0.001f) return 41185;
  if (v.edge < 0.1f) return 41186;
  for (int axis = 0; axis < 3; ++axis)
    if (v.extents[2 * axis + 1] - v.extents[2 * axis] < 0) return 41187;
  for (int axis = 0; axis < 3; ++axis)
    if (v.extents[2 * axis + 1] - v.extents[2 * axis] < 0.1f) return 41188;
  return 0;
}

const char* grid_check_text(int id) {
  switch (id) {
    case 41183: return "The minorline spacing is too small.";
    case 41184: return "The majorline spacing is too small.";
    case 41185: return "The number spacing is too small.";
    case 41186: return "The egde length is too small.";
    case 41187: return "An extent maximum is smaller than the corresponding minimum.";
    case 41188: return "An extent maximum is too close to the corresponding minimum.";
    default: return "";
  }
}

CGridSettingsDlg::CGridSettingsDlg(wxWindow* parent, const GridSettingsValues& values)
    : wxDialog(parent, IDD_GRID_SETTINGS_DLG, "Grid settings"), v_(values) {
  auto* col = new wxBoxSizer(wxVERTICAL);
  auto add_field = [this](wxWindow* box, wxFlexGridSizer* grid, int field) {
    grid->Add(new wxStaticText(box, wxID_ANY, kFieldLabels[field]), 0, wxALIGN_CENTER_VERTICAL);
    field_[field] = new wxTextCtrl(box, kFieldIds[field], "", wxDefaultPosition, wxSize(110, -1));
    grid->Add(field_[field]);
  };

  auto* spacing = new wxStaticBoxSizer(wxVERTICAL, this, "Spacing");
  auto* sgrid = new wxFlexGridSizer(4, 4, 6);
  wxWindow* sbox = spacing->GetStaticBox();
  for (int i = 0; i < 3; ++i) {
    add_field(sbox, sgrid, i);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    swatch_[i] = new wxPanel(sbox, kSwatchIds[i], wxDefaultPosition, wxSize(40, 20), wxBORDER_SIMPLE);
    row->Add(swatch_[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    auto* change = new wxButton(sbox, kColourButtonIds[i], "Change");
    change->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { PickColour(i); });
    row->Add(change);
    sgrid->Add(row);
    sgrid->AddSpacer(0);
  }
  spacing->Add(sgrid, 0, wxALL, 6);
  auto* defaults = new wxButton(sbox, IDC_DEFAULT_COLORS_BTN, "Restore defaults");
  defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    grid_default_colors(v_.colour[0], v_.colour[1], v_.colour[2]);
    PaintSwatches();
  });
  spacing->Add(defaults, 0, wxALL, 6);
  col->Add(spacing, 0, wxEXPAND | wxALL, 6);

  auto* extents = new wxStaticBoxSizer(wxVERTICAL, this, "Extents");
  wxWindow* ebox = extents->GetStaticBox();
  auto* modes = new wxBoxSizer(wxHORIZONTAL);
  symmetric_ = new wxRadioButton(ebox, IDC_SYMMETRIC_RADIO, "Symmetric", wxDefaultPosition,
                                 wxDefaultSize, wxRB_GROUP);
  free_ = new wxRadioButton(ebox, IDC_FREE_RADIO, "Free");
  modes->Add(symmetric_, 0, wxALL, 4);
  modes->Add(free_, 0, wxALL, 4);
  extents->Add(modes);
  auto* egrid = new wxFlexGridSizer(4, 4, 6);
  add_field(ebox, egrid, kGridEdge);
  egrid->AddSpacer(0);
  egrid->AddSpacer(0);
  for (int i = kGridXmin; i <= kGridZmax; ++i) add_field(ebox, egrid, i);
  extents->Add(egrid, 0, wxALL, 6);
  col->Add(extents, 0, wxEXPAND | wxALL, 6);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxALL, 5);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
  col->Add(buttons, 0, wxALIGN_RIGHT);
  SetSizerAndFit(col);

  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_GRID_SETTINGS_DLG, texts);
  Rewrite((1u << kGridFields) - 1);
  (v_.mode == 1 ? free_ : symmetric_)->SetValue(true);
  ApplyReadOnly();
  PaintSwatches();

  for (int i = 0; i < kGridFields; ++i) {
    field_[i]->Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) {
      const GridFieldChange c = grid_field_changed(v_, i, field_[i]->GetValue().utf8_string());
      if (c.replace) {
        // The bound's own change then takes it.
        CallAfter([this, i, text = c.replacement] { field_[i]->SetValue(wxString::FromUTF8(text)); });
        return;
      }
      Rewrite(c.rewrite);
    });
  }
  auto mode = [this](int m) {
    return [this, m](wxCommandEvent&) {
      const unsigned rewrite = grid_mode_chosen(v_, m);
      ApplyReadOnly();
      Rewrite(rewrite);
    };
  };
  symmetric_->Bind(wxEVT_RADIOBUTTON, mode(0));
  free_->Bind(wxEVT_RADIOBUTTON, mode(1));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

void CGridSettingsDlg::SetFieldText(int field, const std::string& text) {
  // The dialog's own texts raise no change.
  if (field_[field]->GetValue().utf8_string() != text) field_[field]->ChangeValue(wxString::FromUTF8(text));
}

void CGridSettingsDlg::Rewrite(unsigned fields) {
  for (int i = 0; i < kGridFields; ++i)
    if (fields & grid_field_bit(i)) SetFieldText(i, grid_field_text(grid_field_value(v_, i)));
}

void CGridSettingsDlg::ApplyReadOnly() {
  const bool symmetric = v_.mode == 0;
  field_[kGridEdge]->SetEditable(symmetric);
  for (int i = kGridXmin; i <= kGridZmax; ++i) field_[i]->SetEditable(!symmetric);
}

void CGridSettingsDlg::PaintSwatches() {
  for (int i = 0; i < 3; ++i) {
    const float* c = v_.colour[i];
    swatch_[i]->SetBackgroundColour(wxColour(static_cast<unsigned char>(colour_byte(c[0])),
                                             static_cast<unsigned char>(colour_byte(c[1])),
                                             static_cast<unsigned char>(colour_byte(c[2]))));
    swatch_[i]->Refresh();
    swatch_[i]->Update();
  }
}

void CGridSettingsDlg::PickColour(int which) {
  float* c = v_.colour[which];
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(wxColour(static_cast<unsigned char>(colour_byte(c[0])),
                          static_cast<unsigned char>(colour_byte(c[1])),
                          static_cast<unsigned char>(colour_byte(c[2]))));
  wxColourDialog dialog(this, &data);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxColour chosen = dialog.GetColourData().GetColour();
  const unsigned char bytes[3] = {chosen.Red(), chosen.Green(), chosen.Blue()};
  for (int k = 0; k < 3; ++k) c[k] = bytes[k] / 255.0f;
  PaintSwatches();
}

void CGridSettingsDlg::OnOk() {
  if (const int id = grid_settings_check(v_)) {
    MsgBoxWarn(GetLangTextOr(id, grid_check_text(id)).c_str());
    return;
  }
  EndModal(wxID_OK);
}

int run_grid_settings_dialog() {
  CGridSettingsDlg dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, grid_settings_load());
  if (dialog.ShowModal() != wxID_OK) return 0;
  grid_settings_store(dialog.Values());
  return 1;
}

void install_grid_settings_dialog() { view_hooks().grid_settings_dialog = run_grid_settings_dialog; }

#include "drawing2d/drawing_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

#include <cmath>
#include <cstdio>

#include "app/core_values.h"
#include "drawing2d/drawing2d_settings.h"
#include "drawing2d/sheet/drawing2d_values.h"

namespace {

constexpr std::size_t kHeaderSettingBytes = 259;

constexpr const char* kPaperNames[] = {"A0", "A1", "A2", "A3", "A4"};
constexpr const char* kScaleNames[] = {"Make bigger", "Real size ( 1 : 1 )", "Make smaller",
                                       "Numeric          1:"};
constexpr const char* kTemplateNames[] = {"Four views EU standard", "Four views US standard",
                                          "Custom set of views"};
// The view names in the state's order.
constexpr const char* kViewNames[] = {"Front", "Back", "Left", "Right", "Top", "Bottom", "3D"};

class SettingsDialog : public wxDialog {
 public:
  explicit SettingsDialog(DrawingSettingsFields& f)
      : wxDialog(nullptr, wxID_ANY, "2D Drawing Settings"), f_(f) {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    // Paper size.
    auto* paper = new wxStaticBoxSizer(wxVERTICAL, this, "Paper size");
    auto* paper_row = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 5; ++i) {
      paper_[i] = new wxRadioButton(this, wxID_ANY, kPaperNames[i], wxDefaultPosition, wxDefaultSize,
                                    i == 0 ? wxRB_GROUP : 0);
      paper_[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) {
        f_.paper_size = i;
        ShowPaper();
      });
      paper_row->Add(paper_[i], 0, wxALL, 2);
    }
    paper->Add(paper_row);
    auto* dims = new wxFlexGridSizer(2, 4, 4);
    width_ = new wxStaticText(this, 32198, "297.0");
    height_ = new wxStaticText(this, 32199, "210.0");
    dims->Add(new wxStaticText(this, wxID_ANY, "Width (mm) :"));
    dims->Add(width_);
    dims->Add(new wxStaticText(this, wxID_ANY, "Height (mm) :"));
    dims->Add(height_);
    paper->Add(dims, 0, wxALL, 4);
    left->Add(paper, 0, wxEXPAND | wxALL, 4);
    // Margins.
    auto* margins = new wxStaticBoxSizer(wxVERTICAL, this, "Printer margin");
    auto* mg = new wxFlexGridSizer(2, 4, 4);
    margin_x_ = NumberField(32229, &f_.margin_x, 0, 1000);
    margin_y_ = NumberField(32230, &f_.margin_y, 0, 1000);
    mg->Add(new wxStaticText(this, wxID_ANY, "Horizontal (mm) :"));
    mg->Add(margin_x_);
    mg->Add(new wxStaticText(this, wxID_ANY, "Vertical (mm) :"));
    mg->Add(margin_y_);
    margins->Add(mg, 0, wxALL, 4);
    left->Add(margins, 0, wxEXPAND | wxALL, 4);
    // View settings.
    auto* views = new wxStaticBoxSizer(wxVERTICAL, this, "View settings");
    auto* vg = new wxFlexGridSizer(2, 4, 4);
    vg->Add(new wxStaticText(this, wxID_ANY, "Line width :"));
    line_width_ = new wxTextCtrl(this, 32264, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxIntegerValidator<int>(&f_.line_width, 0, 10));
    vg->Add(line_width_);
    show_grid_ = new wxCheckBox(this, 32068, "Show grid");
    vg->Add(show_grid_);
    vg->AddSpacer(0);
    vg->Add(new wxStaticText(this, wxID_ANY, "Grid step :"));
    vg->Add(NumberField(32062, &f_.grid_step, 0, 1e9));
    show_hidden_ = new wxCheckBox(this, 32073, "Show hidden lines");
    vg->Add(show_hidden_);
    vg->AddSpacer(0);
    show_hatch_ = new wxCheckBox(this, 32076, "Show section hatches");
    vg->Add(show_hatch_);
    vg->AddSpacer(0);
    vg->Add(new wxStaticText(this, wxID_ANY, "Hatch step :"));
    vg->Add(NumberField(32066, &f_.hatch_step, 0, 1e9));
    views->Add(vg, 0, wxALL, 4);
    left->Add(views, 0, wxEXPAND | wxALL, 4);
    // Drawing scale.
    auto* scale = new wxStaticBoxSizer(wxVERTICAL, this, "Drawing scale");
    auto* sg = new wxFlexGridSizer(2, 4, 4);
    wxArrayString bigger, smaller;
    for (int i = 2; i <= 10; ++i) {
      bigger.Add(wxString::Format("%d : 1", i));
      smaller.Add(wxString::Format("1 : %d", i));
    }
    for (int i = 0; i < 4; ++i)
      scale_[i] = new wxRadioButton(this, wxID_ANY, kScaleNames[i], wxDefaultPosition, wxDefaultSize,
                                    i == 0 ? wxRB_GROUP : 0);
    bigger_ = new wxChoice(this, 31206, wxDefaultPosition, wxDefaultSize, bigger);
    smaller_ = new wxChoice(this, 32201, wxDefaultPosition, wxDefaultSize, smaller);
    numeric_ = NumberField(32345, &f_.numeric, 1e-7, 1e6);
    sg->Add(scale_[0]);
    sg->Add(bigger_);
    sg->Add(scale_[1]);
    sg->AddSpacer(0);
    sg->Add(scale_[2]);
    sg->Add(smaller_);
    sg->Add(scale_[3]);
    sg->Add(numeric_);
    for (int i = 0; i < 4; ++i)
      scale_[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) {
        f_.scale_type = i;
        EnableScaleInputs();
      });
    bigger_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { f_.enlarge_index = bigger_->GetSelection(); });
    smaller_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { f_.reduce_index = smaller_->GetSelection(); });
    scale->Add(sg, 0, wxALL, 4);
    right->Add(scale, 0, wxEXPAND | wxALL, 4);
    // Views template.
    auto* tmpl = new wxStaticBoxSizer(wxVERTICAL, this, "Drawing views template");
    for (int i = 0; i < 3; ++i) {
      template_[i] = new wxRadioButton(this, wxID_ANY, kTemplateNames[i], wxDefaultPosition,
                                       wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
      template_[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) {
        f_.view_set = i;
        EnableCustomViews();
      });
      tmpl->Add(template_[i], 0, wxALL, 2);
    }
    auto* cg = new wxGridSizer(2, 2, 2);
    for (int i = 0; i < 7; ++i) {
      custom_[i] = new wxCheckBox(this, wxID_ANY, kViewNames[i]);
      cg->Add(custom_[i]);
    }
    tmpl->Add(cg, 0, wxLEFT, 16);
    right->Add(tmpl, 0, wxEXPAND | wxALL, 4);
    right->AddStretchSpacer();
    right->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 4);
    top->Add(left);
    top->Add(right, 0, wxEXPAND);
    SetSizerAndFit(top);
    Start();
  }

  bool TransferDataFromWindow() override {
    if (!wxDialog::TransferDataFromWindow()) return false;
    f_.show_grid = show_grid_->GetValue() ? 1 : 0;
    f_.show_hidden = show_hidden_->GetValue() ? 1 : 0;
    f_.show_hatch = show_hatch_->GetValue() ? 1 : 0;
    for (int i = 0; i < 7; ++i) f_.custom_views[static_cast<std::size_t>(i)] = custom_[i]->GetValue() ? 1 : 0;
    return true;
  }

 private:
  wxTextCtrl* NumberField(int id, double* value, double lo, double hi) {
    wxFloatingPointValidator<double> v(value, wxNUM_VAL_NO_TRAILING_ZEROES);
    v.SetRange(lo, hi);
    return new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, v);
  }

  void ShowPaper() {
    const auto t = paper_size_texts(f_.paper_size);
    width_->SetLabel(t[0]);
    height_->SetLabel(t[1]);
  }

  void EnableScaleInputs() {
    if (f_.scale_type < 0 || f_.scale_type > 3) return;
    const auto on = scale_inputs_enabled(f_.scale_type);
    bigger_->Enable(on[0] && f_.scale_on);
    smaller_->Enable(on[1] && f_.scale_on);
    numeric_->Enable(on[2] && f_.scale_on);
  }

  void EnableCustomViews() {
    for (wxCheckBox* c : custom_) c->Enable(f_.view_set == 2 && f_.template_on);
  }

  void Start() {
    if (f_.paper_size >= 0 && f_.paper_size <= 4) paper_[f_.paper_size]->SetValue(true);
    ShowPaper();
    if (f_.enlarge_index >= 0 && f_.enlarge_index < 9) bigger_->SetSelection(f_.enlarge_index);
    if (f_.reduce_index >= 0 && f_.reduce_index < 9) smaller_->SetSelection(f_.reduce_index);
    if (f_.scale_type >= 0 && f_.scale_type <= 3) scale_[f_.scale_type]->SetValue(true);
    EnableScaleInputs();
    if (f_.view_set >= 0 && f_.view_set <= 2) template_[f_.view_set]->SetValue(true);
    EnableCustomViews();
    show_grid_->SetValue(f_.show_grid != 0);
    show_hidden_->SetValue(f_.show_hidden != 0);
    show_hatch_->SetValue(f_.show_hatch != 0);
    for (int i = 0; i < 7; ++i) custom_[i]->SetValue(f_.custom_views[static_cast<std::size_t>(i)] != 0);
    if (!f_.template_on)
      for (wxRadioButton* r : template_) r->Disable();
    if (!f_.scale_on)
      for (wxRadioButton* r : scale_) r->Disable();
  }

  DrawingSettingsFields& f_;
  wxRadioButton* paper_[5];
  wxRadioButton* scale_[4];
  wxRadioButton* template_[3];
  wxCheckBox* custom_[7];
  wxStaticText *width_, *height_;
  wxTextCtrl *margin_x_, *margin_y_, *line_width_, *numeric_;
  wxCheckBox *show_grid_, *show_hidden_, *show_hatch_;
  wxChoice *bigger_, *smaller_;
};

}  // namespace

std::array<std::string, 2> paper_size_texts(int paper_size) {
  static const double kSizes[][2] = {{1189, 841}, {841, 594}, {594, 420}, {420, 297}, {297, 210}};
  const double* s = kSizes[paper_size >= 0 && paper_size <= 3 ? paper_size : 4];
  char w[32], h[32];
  std::snprintf(w, sizeof w, "%.1f", s[0]);
  std::snprintf(h, sizeof h, "%.1f", s[1]);
  return {w, h};
}

std::array<bool, 3> scale_inputs_enabled(int scale_type) {
  return {scale_type == 0, scale_type == 2, scale_type == 3};
}

DrawingSettingsFields settings_fields_from_state() {
  DrawingSettingsFields f;
  f.paper_size = get_paper_size();
  f.scale_type = get_scale_type();
  f.enlarge_index = get_scale_enlarge_index();
  f.reduce_index = get_scale_reduce_index();
  f.view_set = get_view_set();
  f.show_grid = get_show_grid();
  f.grid_step = get_grid_step();
  f.show_hidden = get_show_hidden();
  f.show_hatch = get_show_hatch();
  f.hatch_step = get_hatch_step();
  for (int i = 0; i < 7; ++i) f.custom_views[static_cast<std::size_t>(i)] = get_custom_view(i);
  f.margin_x = get_margin_x();
  f.margin_y = get_margin_y();
  f.line_width = static_cast<int>(std::trunc(get_line_width(kLineVisible)));
  f.numeric = get_scale_numeric();
  return f;
}

void store_settings_fields(const DrawingSettingsFields& f) {
  set_paper_size(f.paper_size);
  set_scale_type(f.scale_type);
  set_scale_enlarge_index(f.enlarge_index);
  set_scale_reduce_index(f.reduce_index);
  set_scale_numeric(f.numeric);
  compute_drawing_scale();
  set_line_width(kLineVisible, static_cast<double>(f.line_width));
  set_show_grid(f.show_grid);
  set_grid_step(f.grid_step);
  set_show_hidden(f.show_hidden);
  set_show_hatch(f.show_hatch);
  set_hatch_step(f.hatch_step);
  set_margin_x(f.margin_x);
  set_margin_y(f.margin_y);
  set_view_set(f.view_set);
  for (int i = 0; i < 7; ++i) set_custom_view(i, f.custom_views[static_cast<std::size_t>(i)]);
}

bool run_drawing_settings_dialog(DrawingSettingsFields& fields) {
  DrawingSettingsFields edited = fields;
  SettingsDialog dialog(edited);
  if (dialog.ShowModal() != wxID_OK) return false;
  fields = edited;
  return true;
}

bool run_view_type_dialog(int& direction) {
  wxDialog dialog(nullptr, wxID_ANY, "View type");
  auto* box = new wxStaticBoxSizer(wxVERTICAL, &dialog, "Direction");
  auto* grid = new wxGridSizer(2, 2, 2);
  wxRadioButton* radio[7];
  for (int i = 0; i < 7; ++i) {
    radio[i] = new wxRadioButton(&dialog, wxID_ANY, kViewNames[i], wxDefaultPosition, wxDefaultSize,
                                 i == 0 ? wxRB_GROUP : 0);
    grid->Add(radio[i]);
  }
  if (direction >= 0 && direction < 7) radio[direction]->SetValue(true);
  box->Add(grid, 0, wxALL, 4);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(box, 0, wxEXPAND | wxALL, 6);
  top->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
  dialog.SetSizerAndFit(top);
  if (dialog.ShowModal() != wxID_OK) return false;
  direction = -1;
  for (int i = 0; i < 7; ++i)
    if (radio[i]->GetValue()) direction = i;
  return true;
}

void save_header_defaults(const std::array<std::string, 25>& cells) {
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      if (const int32_t id = header_setting_id(r, c))
        core_value_set(id, cells[static_cast<std::size_t>(r * 5 + c)].substr(0, kHeaderSettingBytes));
}

bool run_header_dialog(std::array<std::string, 25>& cells) {
  wxDialog dialog(nullptr, wxID_ANY, "2D Drawing header information");
  auto* grid = new wxGridSizer(5, 5, 4, 4);
  wxTextCtrl* fields[25];
  for (int i = 0; i < 25; ++i) {
    const bool label = i == 0 || i == 5;  // the scale and size labels
    fields[i] = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(cells[static_cast<std::size_t>(i)]),
                               wxDefaultPosition, wxSize(160, -1), label ? wxTE_READONLY : 0);
    grid->Add(fields[i]);
  }
  const auto read = [&] {
    for (int i = 0; i < 25; ++i) cells[static_cast<std::size_t>(i)] = fields[i]->GetValue().utf8_string();
  };
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* save = new wxButton(&dialog, 30059, "Save as default");
  save->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
    read();
    save_header_defaults(cells);
  });
  buttons->Add(save, 0, wxALL, 4);
  buttons->Add(new wxButton(&dialog, wxID_OK, "OK"), 0, wxALL, 4);
  buttons->Add(new wxButton(&dialog, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxALL, 8);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
  dialog.SetSizerAndFit(top);
  const std::array<std::string, 25> kept = cells;
  if (dialog.ShowModal() != wxID_OK) {
    cells = kept;
    return false;
  }
  read();
  return true;
}

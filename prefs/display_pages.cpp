#include "prefs/display_pages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "app/display_colors.h"
#include "app/display_commands.h"
#include "app/display_options_sheet.h"
#include "app/model_displays.h"
#include "app/number_fields.h"
#include "app/owner_draw_button.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/edition.h"
#include "core/shell.h"
#include "transform/transform_values.h"
#include "view/display_values.h"
#include "view/environment_maps.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/view_commands.h"
#include "view/view_hooks.h"
#include "view/view_settings.h"

namespace {

CDisplayPage* g_display_page = nullptr;
CColorPage* g_color_page = nullptr;

constexpr int IDC_PREF_SHOWSELBOX = 30322, IDC_PREF_COMMONSELBOX = 30324;

using Check = DisplayCheck;

DisplayValues& dv() { return display_values(); }

const Check kChecks[] = {
    {30318, "Show origin", get_show_origin, set_show_origin, stg::STG_VIEW_SHOWORIGIN, false,
     "CDisplayPage::OnPrefShoworig"},
    {30320, "Show axis", get_show_axes, set_show_axes, stg::STG_VIEW_SHOWAXES, false,
     "CDisplayPage::OnPrefShowaxis"},
    {30866, "Show grid", get_grid_visible, set_grid_visible, stg::STG_VIEW_USEGRID, false,
     "CShellView::OnViewGrid"},
    {31223, "Show curves through surfaces", [] { return dv().curves_use_zbuffer; },
     [](int v) { dv().curves_use_zbuffer = v; }, stg::STG_VIEW_CRV_USEZBUFFER, true,
     "CDisplayPage::OnCrvUseZbuffer"},
    {30300, "Single-colored objects", [] { return dv().model_double_side; },
     [](int v) { dv().model_double_side = v; }, stg::STG_DPY_MODELDOUBLESIDE, true, "doublesided"},
    {30316, "Wireframe with depth cue", [] { return dv().wireframe_fog; },
     [](int v) { dv().wireframe_fog = v; }, stg::STG_DPY_WFFOGMODE, true, "DepthCue"},
    {30296, "Use boxes when viewing", [] { return dv().use_box_mode; },
     [](int v) { dv().use_box_mode = v; }, stg::STG_VIEW_USEBOXMODE, true, nullptr},
    {30865, "Display when selected", [] { return dv().autodraw; }, [](int v) { dv().autodraw = v; },
     stg::STG_VIEW_AUTODRAW, false, "OnDpyAutodrawOn"},
    {30302, "Blink object when selected", [] { return dv().blink_when_selected; },
     [](int v) { dv().blink_when_selected = v; }, stg::STG_DPY_BLINK_WHEN_SEL, true, nullptr},
    {IDC_PREF_SHOWSELBOX, "Show bounding box", [] { return transform_values().show_selection_box; },
     set_show_selection_box, stg::STG_DPY_SHOWSELBOX, true, "CDisplayPage::OnPrefShowselbox"},
    {IDC_PREF_COMMONSELBOX, "Common bounding box",
     [] { return transform_values().common_selection_box; }, set_common_selection_box,
     stg::STG_DPY_COMMONSELBOX, true, "CDisplayPage::OnPrefCommonselbox"},
    {30868, "Open Model Tree", [] { return dv().open_model_tree; },
     [](int v) { dv().open_model_tree = v; }, stg::STG_VIEW_OPENMTREE, false, "OnDpyAutodrawOn"},
};

void store_check(const Check& c, int v) { store_display_check(c, v); }

}  // namespace

std::span<const DisplayCheck> display_checks() { return kChecks; }

void store_display_check(const DisplayCheck& c, int v) {
  c.set(v);
  if (c.write) settings_set_int(c.setting, v);
  if (c.reason) redraw_all_views(c.reason);
}

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return s;
}

// The palette entries the Colors page's buttons edit, in button order.
struct ColourButton {
  int id;
  int entry;
  const char* text;
};
constexpr ColourButton kColourButtons[] = {
    {30249, 0, "1"},          {30254, 1, "2"},          {30256, 2, "3"},      {30258, 3, "4"},
    {30250, 4, "Back faces"}, {30251, 6, "Background"}, {30252, 7, "Errors"}, {30268, 9, "Warnings"},
};
constexpr int kModeIds[3] = {30459, 30458, 30457};
constexpr const char* kModeTexts[3] = {"3D color printer", "Repair", "Render"};
constexpr int kModeOfRadio[3] = {3, 1, 2};

int radio_of_mode(int mode) { return mode == 3 ? 0 : mode == 2 ? 2 : 1; }

}  // namespace

float highlight_value_from_text(const std::string& text) {
  const std::string t = lower(text);
  for (const char* word : {"default", "not restricted", "all"})
    if (t == word) return -1.0f;
  if (t == lower(special_value_default().text)) return -1.0f;
  std::string_view s(text);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  float v = 0.0f;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::string highlight_text(float percent) {
  if (percent == -1.0f) return special_value_default().text;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(percent));
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

int take_highlight_text(const std::string& text) {
  const float v = highlight_value_from_text(text);
  dv().selection_highlight = v;
  int grew = 0;
  if (v != -1.0f) {
    RecentValues& list = field_recent_values(stg::STG_VIEW_SELHIGHLIGHT);
    const int before = list.count;
    push_recent_value(v, list);
    grew = list.count > before ? 1 : 0;
  }
  set_highlight_percent(v);
  return grew;
}

int display_store_shading_accuracy(int accuracy) {
  dv().shading_accuracy = accuracy;
  settings_set_int(stg::STG_VIEW_SHADINGACCURACY, accuracy);
  return refresh_model_displays();
}

void display_store_mode_radio(int radio) {
  const int shaded = radio == 0 || radio == 2, wireframe = radio == 1 || radio == 2;
  if (auto f = view_hooks().set_model_shading) {
    f(shaded, wireframe);
    return;
  }
  dv().model_shaded = shaded;
  dv().model_wireframe = wireframe;
  settings_set_bool(stg::STG_DPY_MODELSHADED, shaded);
  settings_set_bool(stg::STG_DPY_MODELWIREFRAME, wireframe);
}

int display_mode_radio() { return dv().model_shaded + 2 * dv().model_wireframe - 1; }

void color_entry_changed(int entry) {
  const DisplayValues& d = dv();
  store_color_setting(palette_entry_setting(entry), 3, d.palette[static_cast<std::size_t>(entry)].data());
  if (entry == 6) {
    gl_set_background();
    redraw_all_views("OnPrefBackground");
  } else if (entry == 4) {
    redraw_all_views("OnPrefBackcolor");
  } else {
    refresh_model_displays();
    redraw_all_views("ResetColor");
  }
}

void color_restore_defaults() {
  restore_default_colors();
  gl_set_background();
  refresh_model_displays();
  redraw_all_views("OnResetColors");
}

// ---- Viewing page ---------------------------------------------------------------------

CDisplayPage::CDisplayPage(wxWindow* parent) : wxPanel(parent, IDD_DISPLAYDIALOG) {
  g_display_page = this;
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxStaticBoxSizer(wxVERTICAL, this, "Visual effects");
  auto* right = new wxStaticBoxSizer(wxVERTICAL, this, "Object selection");
  for (const Check& c : kChecks) {
    const bool selection = c.id == 30865 || c.id == 30302 || c.id == IDC_PREF_SHOWSELBOX ||
                           c.id == IDC_PREF_COMMONSELBOX || c.id == 30868;
    wxStaticBoxSizer* box = selection ? right : left;
    auto* cb = new wxCheckBox(box->GetStaticBox(), c.id, c.text);
    box->Add(cb, 0, wxALL, 2);
    cb->Bind(wxEVT_CHECKBOX, [this, &c](wxCommandEvent& e) {
      store_check(c, e.IsChecked() ? 1 : 0);
      if (c.id == IDC_PREF_SHOWSELBOX) check(IDC_PREF_COMMONSELBOX)->Enable(e.IsChecked());
    });
    if (c.id == 30866) {
      auto* grid = new wxButton(box->GetStaticBox(), 30050, "Grid settings");
      grid->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { grid_settings_command(); });
      box->Add(grid, 0, wxALL, 2);
    }
    if (c.id == 30302) {
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      row->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, "Highlight selected"), 0,
               wxALIGN_CENTER_VERTICAL | wxALL, 2);
      highlight_ = new wxComboBox(box->GetStaticBox(), 30870, "", wxDefaultPosition, wxSize(130, -1));
      row->Add(highlight_, 0, wxALL, 2);
      row->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, "%"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
      box->Add(row);
      highlight_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        if (take_highlight_text(highlight_->GetValue().utf8_string())) ShowValues();
        redraw_all_views("CDisplayPage::OnKillfocusSelHighlight");
        e.Skip();
      });
    }
  }
  columns->Add(left, 1, wxEXPAND | wxALL, 4);
  columns->Add(right, 1, wxEXPAND | wxALL, 4);
  top->Add(columns, 0, wxEXPAND);
  auto* radios = new wxBoxSizer(wxHORIZONTAL);
  auto* mode = new wxStaticBoxSizer(wxVERTICAL, this, "Display mode");
  const int mode_ids[3] = {30233, 30292, 30294};
  const char* mode_texts[3] = {"Shaded", "Wireframe", "Shaded and wireframe"};
  for (int k = 0; k < 3; ++k) {
    mode_[k] = new wxRadioButton(mode->GetStaticBox(), mode_ids[k], mode_texts[k], wxDefaultPosition,
                                 wxDefaultSize, k == 0 ? wxRB_GROUP : 0);
    mode->Add(mode_[k], 0, wxALL, 2);
    mode_[k]->Bind(wxEVT_RADIOBUTTON, [k](wxCommandEvent&) {
      display_store_mode_radio(k);
      redraw_all_views("CDisplayPage::OnDpyShaded");
    });
  }
  auto* acc = new wxStaticBoxSizer(wxVERTICAL, this, "Shading accuracy");
  const int acc_ids[3] = {30473, 30585, 30605};
  const char* acc_texts[3] = {"Coarse", "Medium", "Fine"};
  for (int k = 0; k < 3; ++k) {
    accuracy_[k] = new wxRadioButton(acc->GetStaticBox(), acc_ids[k], acc_texts[k], wxDefaultPosition,
                                     wxDefaultSize, k == 0 ? wxRB_GROUP : 0);
    acc->Add(accuracy_[k], 0, wxALL, 2);
    accuracy_[k]->Bind(wxEVT_RADIOBUTTON, [k](wxCommandEvent&) { display_store_shading_accuracy(k); });
  }
  radios->Add(mode, 1, wxEXPAND | wxALL, 4);
  radios->Add(acc, 1, wxEXPAND | wxALL, 4);
  top->Add(radios, 0, wxEXPAND);
  SetSizerAndFit(top);
  set_highlight_percent(dv().selection_highlight);
  ShowValues();
}

CDisplayPage::~CDisplayPage() {
  if (g_display_page == this) g_display_page = nullptr;
}

wxCheckBox* CDisplayPage::check(int id) const { return dynamic_cast<wxCheckBox*>(FindWindow(id)); }

void CDisplayPage::ShowValues() {
  for (const Check& c : kChecks)
    if (wxCheckBox* cb = check(c.id)) cb->SetValue(c.get() != 0);
  check(IDC_PREF_COMMONSELBOX)->Enable(transform_values().show_selection_box != 0);
  const int radio = display_mode_radio();
  for (int k = 0; k < 3; ++k) mode_[k]->SetValue(k == radio);
  for (int k = 0; k < 3; ++k) accuracy_[k]->SetValue(k == dv().shading_accuracy);
  show_highlight_list(highlight_);
}

void show_highlight_list(wxComboBox* box) {
  box->Clear();
  box->Append(wxString::FromUTF8(special_value_default().text));
  const RecentValues& list = field_recent_values(stg::STG_VIEW_SELHIGHLIGHT);
  for (int k = 0; k < list.count; ++k) box->Append(wxString::FromUTF8(highlight_text(list.values[k])));
  box->SetValue(wxString::FromUTF8(highlight_text(dv().selection_highlight)));
}

// ---- Colors page ----------------------------------------------------------------------

CColorPage::CColorPage(wxWindow* parent) : wxPanel(parent, IDD_COLORSDIALOG) {
  g_color_page = this;
  color_page_link() = {[] { return g_color_page ? g_color_page->radio() : -1; },
                       [](int r) {
                         if (g_color_page) g_color_page->SetRadio(r);
                       }};
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* modes = new wxStaticBoxSizer(wxHORIZONTAL, this, "Color display mode");
  for (int k = 0; k < 3; ++k) {
    modes_[k] = new wxRadioButton(modes->GetStaticBox(), kModeIds[k], kModeTexts[k], wxDefaultPosition,
                                  wxDefaultSize, k == 0 ? wxRB_GROUP : 0);
    modes->Add(modes_[k], 0, wxALL, 4);
    modes_[k]->Bind(wxEVT_RADIOBUTTON, [this, k](wxCommandEvent&) {
      if (k == radio_) return;
      const int previous = radio_;
      radio_ = k;
      SetColorDisplayMode(kModeOfRadio[k], previous);
    });
  }
  top->Add(modes, 0, wxEXPAND | wxALL, 4);
  auto* colours = new wxStaticBoxSizer(wxVERTICAL, this, "Colors");
  auto* grid = new wxFlexGridSizer(2, 4, 4);
  for (int k = 0; k < 8; ++k) {
    const ColourButton& b = kColourButtons[k];
    grid->Add(new wxStaticText(colours->GetStaticBox(), wxID_ANY, b.text), 0, wxALIGN_CENTER_VERTICAL);
    buttons_[k] = new COwnerDrawButton(colours->GetStaticBox(), b.id);
    grid->Add(buttons_[k]);
    buttons_[k]->Bind(wxEVT_BUTTON, [this, k](wxCommandEvent&) {
      const int entry = kColourButtons[k].entry;
      if (buttons_[k]->PickColor(dv().palette[static_cast<std::size_t>(entry)].data()))
        color_entry_changed(entry);
    });
  }
  colours->Add(grid, 0, wxALL, 4);
  auto* reset = new wxButton(colours->GetStaticBox(), 30311, "Restore defaults");
  colours->Add(reset, 0, wxALL, 4);
  reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    color_restore_defaults();
    ShowValues();
  });
  top->Add(colours, 0, wxEXPAND | wxALL, 4);
  slide_ = new wxCheckBox(this, 31098, "Slide");
  top->Add(slide_, 0, wxALL, 4);
  slide_->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& e) {
    dv().sliding_background = e.IsChecked() ? 1 : 0;
    settings_set_int(stg::STG_VIEW_SLIDINGBKG, dv().sliding_background);
    redraw_all_views("OnSlidingBkg");
  });
  auto* textures = new wxStaticBoxSizer(wxVERTICAL, this, "Textures");
  markers_ = new wxCheckBox(textures->GetStaticBox(), 32420, "Show texture markers");
  images_ = new wxCheckBox(textures->GetStaticBox(), 32422, "Show texture images");
  textures->Add(markers_, 0, wxALL, 2);
  textures->Add(images_, 0, wxALL, 2);
  top->Add(textures, 0, wxEXPAND | wxALL, 4);
  markers_->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& e) {
    dv().show_texture_arrows = e.IsChecked() ? 1 : 0;
    settings_set_int(stg::STG_VIEW_SHOW_TEXARROWS, dv().show_texture_arrows);
    redraw_all_views("OnBnClickedShowTextureMarkers");
  });
  images_->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& e) {
    dv().show_texture_images = e.IsChecked() ? 1 : 0;
    settings_set_int(stg::STG_VIEW_SHOW_TEXIMAGES, dv().show_texture_images);
    refresh_model_displays();
  });
  if (IsMvpEdition()) {
    modes_[2]->Hide();
    textures->GetStaticBox()->Hide();
    markers_->Hide();
    images_->Hide();
  }
  SetSizerAndFit(top);
  ShowValues();
}

CColorPage::~CColorPage() {
  if (g_color_page == this) {
    g_color_page = nullptr;
    color_page_link() = {};
  }
}

void CColorPage::SetRadio(int index) {
  if (index < 0 || index > 2) return;
  if (index == 2 && IsMvpEdition()) index = 0;
  radio_ = index;
  for (int k = 0; k < 3; ++k) modes_[k]->SetValue(k == index);
}

void CColorPage::ShowValues() {
  for (int k = 0; k < 8; ++k)
    buttons_[k]->SetColor(dv().palette[static_cast<std::size_t>(kColourButtons[k].entry)].data());
  SetRadio(radio_of_mode(get_lighting_mode()));
  slide_->SetValue(dv().sliding_background != 0);
  markers_->SetValue(dv().show_texture_arrows != 0);
  images_->SetValue(dv().show_texture_images != 0);
}

void CColorPage::OnSetActive() {
  const bool free = get_environment_mapping() == 0;
  if (wxWindow* b = FindWindow(30250)) b->Enable(free);
}

CDisplayPage* display_page() { return g_display_page; }
CColorPage* color_page() { return g_color_page; }

void install_display_pages() {
  view_hooks().show_display_page_values = [] {
    if (g_display_page) g_display_page->ShowValues();
  };
  auto& pages = display_options_pages();
  for (const DisplayOptionsPage& p : pages)
    if (p.dialog_id == IDD_DISPLAYDIALOG) return;
  pages.insert(pages.begin(),
               {{IDD_DISPLAYDIALOG, "Viewing", [](wxWindow* book) { return new CDisplayPage(book); }},
                {IDD_COLORSDIALOG, "Colors", [](wxWindow* book) { return new CColorPage(book); }}});
}

#include "prefs/preferences_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "app/command_ids.h"
#include "app/display_colors.h"
#include "app/display_commands.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/model_displays.h"
#include "app/owner_draw_button.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/shell_values.h"
#include "app/undo_history.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/folder_registry.h"
#include "mesh/kernel_values.h"
#include "model/operation_values.h"
#include "model/temp_files.h"
#include "prefs/display_pages.h"
#include "prefs/pref_values.h"
#include "transform/transform_values.h"
#include "view/display_values.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/view_commands.h"
#include "view/view_settings.h"

namespace {

int g_last_page = 0;

const char* const kPageNames[] = {"General", "Viewing", "Colors", "File fixing", "System directories",
                                  "Library paths"};
constexpr int kModeOfRadio[3] = {3, 1, 2};
constexpr int kPaletteButtons[8][2] = {{30249, 0}, {30254, 1}, {30256, 2}, {30258, 3},
                                       {30250, 4}, {30251, 6}, {30252, 7}, {30268, 9}};
constexpr const char* kPaletteTexts[8] = {"1", "2", "3", "4", "Back faces", "Background", "Errors", "Warnings"};

constexpr int STG_CURR_LANGUAGE = 1670;
constexpr int kShowSelectionBox = 30322, kCommonSelectionBox = 30324;

// The registry folders: field and button ids, label, the edition test that
// hides the row, getter and setter.
struct PreferenceFolder {
  int field;
  int button;
  const char* label;
  bool outside_product_only;
  std::filesystem::path (*get)();
  int (*set)(const char*);
};
constexpr PreferenceFolder kPreferenceFolders[5] = {
    {31192, 30126, "Macro directory path :", true, get_macros_dir, set_macros_dir},
    {31526, 30087, "Material library path :", false, get_materials_dir, set_materials_dir},
    {31531, 30119, "Texture library path :", false, get_textures_dir, set_textures_dir},
    {31529, 30103, "Primitive library path :", false, get_primitives_dir, set_primitives_dir},
    {31524, 30049, "Object library path :", true, get_objlib_dir, set_objlib_dir},
};

int radio_of_mode(int mode) { return mode == 3 ? 0 : mode == 2 ? 2 : 1; }

// The toolkit takes window ids below 32767: check boxes with higher ids
// (32791, 32817, 32914) go without one.
wxCheckBox* bound_check(wxWindow* parent, wxSizer* sizer, int id, const char* text, int& value) {
  auto* cb = new wxCheckBox(parent, id < 32767 ? id : wxID_ANY, text);
  cb->SetValue(value != 0);
  cb->Bind(wxEVT_CHECKBOX, [&value](wxCommandEvent& e) { value = e.IsChecked() ? 1 : 0; });
  sizer->Add(cb, 0, wxALL, 2);
  return cb;
}

}  // namespace

PreferenceValues read_preference_values() {
  PreferenceValues v;
  const ShellValues& sh = shell_values();
  v.undo_enabled = sh.undo_enabled;
  v.undo_max_level = sh.undo_max_level;
  v.sticky_transform = transform_values().sticky_transform;
  v.sticky_dimension = display_values().sticky_dimension;
  v.show_units_dialog = sh.choose_units_dialog;
  v.show_operation_mode_dialog = sh.operation_mode_dialog;
  for (const DisplayCheck& c : display_checks()) v.checks.push_back(c.get());
  v.display_mode = std::max(0, display_mode_radio());
  v.shading_accuracy = display_values().shading_accuracy;
  v.result_fit = pref_value_a_get();
  v.undo_result_fit = pref_value_b_get();
  v.viewdir_fit = get_view_setting12();
  v.auto_texture_marker = IsMvpEdition() ? 0 : get_view_setting13();
  v.colour_radio = v.colour_radio_at_open = radio_of_mode(get_lighting_mode());
  if (IsMvpEdition() && v.colour_radio == 2) v.colour_radio = 0;
  settings_get_int(stg::STG_VIEW_SLIDINGBKG, v.slide);
  v.texture_markers = display_values().show_texture_arrows;
  v.texture_images = display_values().show_texture_images;
  const RepairValues& r = operation_values().repair;
  v.error_filter = r.error_filter;
  v.error_filter_coeff = static_cast<int>(r.error_filter_coeff);
  v.repair_type = r.repair_type;
  v.part_enabled = v.error_filter != 4;
  v.temp_dir = get_temp_dir();
  v.language = language_strings().GetLanguage();
  std::filesystem::path languages;
  if (CLanguageStrings::GetLanguagesFolder(languages)) fill_preference_languages(v, languages);
  for (std::size_t k = 0; k < v.folders.size(); ++k) v.folders[k] = kPreferenceFolders[k].get();
  return v;
}

void fill_preference_languages(PreferenceValues& v, const std::filesystem::path& folder) {
  v.language_names.clear();
  v.language_ids.clear();
  for (const std::filesystem::path& file : language_files(folder)) {
    std::string name;
    int id = -1;
    if (!language_strings().ParseLanguageFileName(file.filename().string(), name, id)) continue;
    v.language_names.push_back(name);
    v.language_ids.push_back(id);
  }
}

int chosen_language(const PreferenceValues& v) {
  if (v.language_pick >= 0 && v.language_pick < static_cast<int>(v.language_ids.size()))
    return v.language_ids[static_cast<std::size_t>(v.language_pick)];
  return v.language;
}

int overlong_folder(const PreferenceValues& v) {
  for (std::size_t k = 0; k < v.folders.size(); ++k)
    if (v.folders[k].string().size() > kPreferenceFolderMax) return static_cast<int>(k);
  return -1;
}

void preferences_filter_mode(PreferenceValues& v, bool orvaset) {
  v.error_filter = orvaset ? 4 : 2;
  v.error_filter_coeff = orvaset ? 1000 : 100;
  v.repair_type = 1;
  v.part_enabled = !orvaset;
}

void preferences_slider(PreferenceValues& v, int position) {
  v.error_filter = std::clamp(position, 1, 4);
  static constexpr int kCoeff[4] = {10, 100, 1000, 1000};
  v.error_filter_coeff = kCoeff[v.error_filter - 1];
  v.part_enabled = v.error_filter != 4;
  if (!v.part_enabled) v.repair_type = 1;
}

int apply_preference_values(const PreferenceValues& v) {
  ShellValues& sh = shell_values();
  // The history takes the limit in use (0, else 5 to 100); off, it lets its steps go.
  undo_history().SetOptions(v.undo_enabled, v.undo_max_level);
  transform_values().sticky_transform = v.sticky_transform;
  display_values().sticky_dimension = v.sticky_dimension;
  if (!v.temp_dir.empty()) temp_dir_set(v.temp_dir);
  for (std::size_t k = 0; k < v.folders.size(); ++k)
    if (v.folders[k] != kPreferenceFolders[k].get()) kPreferenceFolders[k].set(v.folders[k].string().c_str());
  RepairValues& r = operation_values().repair;
  r.repair_type = v.repair_type;
  r.error_filter = v.error_filter;
  r.error_filter_coeff = static_cast<float>(v.error_filter_coeff);
  settings_set_int(stg::STG_ED_SEL_COMMAND_TARGET, 0);
  MeshKernelState& k = mesh_kernel();
  k.STG_ED_ERROR_FILTER = r.error_filter;
  k.STG_ED_ERROR_FILTER_COEFF = r.error_filter_coeff;
  k.STG_ED_REPAIR_TYPE = r.repair_type;
  sh.choose_units_dialog = v.show_units_dialog;
  sh.operation_mode_dialog = v.show_operation_mode_dialog;
  settings_set_int(stg::STG_CHOOSE_UNITS_DLG_SHOW, v.show_units_dialog);
  settings_set_int(stg::STG_OPERATION_MODE_DLG_SHOW, v.show_operation_mode_dialog);
  const int language = chosen_language(v);
  if (language != -1 && language != language_strings().GetLanguage() && language_strings().LoadLanguage(language)) {
    settings_set_int(STG_CURR_LANGUAGE, language);
    language_strings().UpdateCoreNames();
    set_core_language_index();
  }
  settings_set_int(stg::STG_ED_BACKGROUND_MODE, 0);
  // Viewing
  const auto checks = display_checks();
  for (std::size_t i = 0; i < checks.size() && i < v.checks.size(); ++i) store_display_check(checks[i], v.checks[i]);
  display_store_mode_radio(v.display_mode);
  if (v.shading_accuracy != display_values().shading_accuracy) {
    display_values().shading_accuracy = v.shading_accuracy;
    settings_set_int(stg::STG_VIEW_SHADINGACCURACY, v.shading_accuracy);
  }
  set_highlight_percent(display_values().selection_highlight);
  pref_value_a_set(v.result_fit);
  pref_value_b_set(v.undo_result_fit);
  set_view_setting12(v.viewdir_fit);
  set_view_setting13(v.auto_texture_marker);
  // Colors
  store_display_colors();
  gl_set_background();
  int mode_changes = 0;
  if (v.colour_radio != v.colour_radio_at_open) {
    SetColorDisplayMode(kModeOfRadio[v.colour_radio], -1);
    mode_changes = 1;
  }
  DisplayValues& d = display_values();
  d.sliding_background = v.slide;
  settings_set_int(stg::STG_VIEW_SLIDINGBKG, v.slide);
  d.show_texture_arrows = v.texture_markers;
  settings_set_int(stg::STG_VIEW_SHOW_TEXARROWS, v.texture_markers);
  d.show_texture_images = v.texture_images;
  settings_set_int(stg::STG_VIEW_SHOW_TEXIMAGES, v.texture_images);
  refresh_model_displays();
  redraw_all_views("OnCustomize:IDOK");
  return mode_changes;
}

std::vector<std::filesystem::path> language_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".lng" && it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

customizeDialog::customizeDialog(wxWindow* parent)
    : wxDialog(parent, IDD_EDIT_CUSTOMIZE, "Preferences", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  values_ = read_preference_values();
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListBox(this, 32750, wxDefaultPosition, wxSize(150, -1));
  for (const char* name : kPageNames) list_->Append(name);
  row->Add(list_, 0, wxEXPAND | wxALL, 4);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, kPageNames[0]);
  group_ = group->GetStaticBox();
  group_->SetId(32749);
  book_ = new wxSimplebook(group_, wxID_ANY);
  book_->AddPage(MakeGeneral(book_), kPageNames[0]);
  book_->AddPage(MakeViewing(book_), kPageNames[1]);
  book_->AddPage(MakeColors(book_), kPageNames[2]);
  book_->AddPage(MakeFileFixing(book_), kPageNames[3]);
  book_->AddPage(MakeFolders(book_), kPageNames[4]);
  book_->AddPage(MakeLibraries(book_), kPageNames[5]);
  group->Add(book_, 1, wxEXPAND | wxALL, 4);
  row->Add(group, 1, wxEXPAND | wxALL, 4);
  top->Add(row, 1, wxEXPAND);
  wxStdDialogButtonSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL);
  wxButton* ok = buttons->GetAffirmativeButton();
  wxButton* cancel = buttons->GetCancelButton();
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
  SetSizerAndFit(top);
  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { ShowPage(e.GetSelection()); });
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
  });
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    Reject();
    EndModal(wxID_CANCEL);
  });
  ShowPage(g_last_page);
}

int customizeDialog::page() const { return book_->GetSelection(); }

void customizeDialog::ShowPage(int index) {
  if (index < 0 || index >= static_cast<int>(book_->GetPageCount())) index = 0;
  g_last_page = index;
  list_->SetSelection(index);
  book_->ChangeSelection(static_cast<std::size_t>(index));
  group_->SetLabel(kPageNames[index]);
}

wxWindow* customizeDialog::MakeGeneral(wxWindow* book) {
  auto* p = new wxPanel(book);
  auto* s = new wxBoxSizer(wxVERTICAL);
  auto* undo = new wxStaticBoxSizer(wxVERTICAL, p, "Undo");
  bound_check(undo->GetStaticBox(), undo, 31230, "Enabled", values_.undo_enabled);
  auto* level = new wxBoxSizer(wxHORIZONTAL);
  level->Add(new wxStaticText(undo->GetStaticBox(), wxID_ANY, "Max. level :"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  level->Add(new wxTextCtrl(undo->GetStaticBox(), 31229, std::to_string(values_.undo_max_level)), 0, wxALL, 2);
  undo->Add(level);
  s->Add(undo, 0, wxEXPAND | wxALL, 4);
  auto* sticky = new wxStaticBoxSizer(wxVERTICAL, p, "Sticky modes");
  bound_check(sticky->GetStaticBox(), sticky, 31241, "Transformation", values_.sticky_transform);
  bound_check(sticky->GetStaticBox(), sticky, 31244, "Dimensioning", values_.sticky_dimension);
  s->Add(sticky, 0, wxEXPAND | wxALL, 4);
  auto* open = new wxStaticBoxSizer(wxVERTICAL, p, "File open");
  bound_check(open->GetStaticBox(), open, 32791, "Show units dialog when opening a file", values_.show_units_dialog);
  bound_check(open->GetStaticBox(), open, 32817, "Show operation mode dialog when opening a file",
              values_.show_operation_mode_dialog);
  s->Add(open, 0, wxEXPAND | wxALL, 4);
  if (!IsMvpEdition()) {
    auto* language = new wxStaticBoxSizer(wxHORIZONTAL, p, "Language");
    language->Add(new wxStaticText(language->GetStaticBox(), wxID_ANY, "Select language:"), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, 2);
    auto* list = new wxChoice(language->GetStaticBox(), 31205);
    for (std::size_t k = 0; k < values_.language_names.size(); ++k) {
      list->Append(wxString::FromUTF8(values_.language_names[k]));
      if (values_.language_ids[k] == values_.language) list->SetSelection(static_cast<int>(k));
    }
    list->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { values_.language_pick = e.GetSelection(); });
    language->Add(list, 1, wxALL, 2);
    s->Add(language, 0, wxEXPAND | wxALL, 4);
  }
  p->SetSizer(s);
  return p;
}

wxWindow* customizeDialog::MakeViewing(wxWindow* book) {
  auto* p = new wxPanel(book);
  auto* s = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxGridSizer(2, 2, 2);
  const auto checks = display_checks();
  wxCheckBox* show_box = nullptr;
  wxCheckBox* common_box = nullptr;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    wxCheckBox* cb = bound_check(p, grid, checks[i].id, checks[i].text, values_.checks[i]);
    if (checks[i].id == kShowSelectionBox) show_box = cb;
    if (checks[i].id == kCommonSelectionBox) common_box = cb;
  }
  auto* highlight_row = new wxBoxSizer(wxHORIZONTAL);
  highlight_row->Add(new wxStaticText(p, wxID_ANY, "Highlight selected"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  auto* highlight = new wxComboBox(p, 30870, "", wxDefaultPosition, wxSize(130, -1));
  show_highlight_list(highlight);
  highlight->Bind(wxEVT_KILL_FOCUS, [highlight](wxFocusEvent& e) {
    if (take_highlight_text(highlight->GetValue().utf8_string())) show_highlight_list(highlight);
    e.Skip();
  });
  highlight_row->Add(highlight, 0, wxALL, 2);
  highlight_row->Add(new wxStaticText(p, wxID_ANY, "%"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  auto* grid_settings = new wxButton(p, 30050, "Grid settings");
  grid_settings->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { grid_settings_command(); });
  highlight_row->Add(grid_settings, 0, wxLEFT, 12);
  if (show_box && common_box) {
    common_box->Enable(show_box->GetValue());
    show_box->Bind(wxEVT_CHECKBOX, [common_box](wxCommandEvent& e) {
      common_box->Enable(e.IsChecked());
      e.Skip();
    });
  }
  s->Add(grid, 0, wxALL, 4);
  s->Add(highlight_row, 0, wxALL, 4);
  auto* fits = new wxGridSizer(2, 2, 2);
  bound_check(p, fits, 31540, "Fit command results", values_.result_fit);
  bound_check(p, fits, 32914, "Undo/Redo result fit", values_.undo_result_fit);
  bound_check(p, fits, 31617, "Fit in viewdir change", values_.viewdir_fit);
  if (!IsMvpEdition()) bound_check(p, fits, 31618, "Automatic texture marker display", values_.auto_texture_marker);
  s->Add(fits, 0, wxALL, 4);
  auto* modes = new wxBoxSizer(wxHORIZONTAL);
  const char* mode_texts[3] = {"Shaded", "Wireframe", "Shaded and wireframe"};
  for (int k = 0; k < 3; ++k) {
    auto* r = new wxRadioButton(p, wxID_ANY, mode_texts[k], wxDefaultPosition, wxDefaultSize, k == 0 ? wxRB_GROUP : 0);
    r->SetValue(values_.display_mode == k);
    r->Bind(wxEVT_RADIOBUTTON, [this, k](wxCommandEvent&) { values_.display_mode = k; });
    modes->Add(r, 0, wxALL, 2);
  }
  s->Add(modes, 0, wxALL, 4);
  if (!IsMvpEdition()) {
    auto* accuracy = new wxStaticBoxSizer(wxHORIZONTAL, p, "Shading accuracy");
    const int ids[3] = {30473, 30585, 30605};
    const char* texts[3] = {"Coarse", "Medium", "Fine"};
    for (int k = 0; k < 3; ++k) {
      auto* r = new wxRadioButton(accuracy->GetStaticBox(), ids[k], texts[k], wxDefaultPosition, wxDefaultSize,
                                  k == 0 ? wxRB_GROUP : 0);
      r->SetValue(values_.shading_accuracy == k);
      r->Bind(wxEVT_RADIOBUTTON, [this, k](wxCommandEvent&) { values_.shading_accuracy = k; });
      accuracy->Add(r, 0, wxALL, 2);
    }
    s->Add(accuracy, 0, wxALL, 4);
  }
  p->SetSizer(s);
  return p;
}

wxWindow* customizeDialog::MakeColors(wxWindow* book) {
  auto* p = new wxPanel(book);
  auto* s = new wxBoxSizer(wxVERTICAL);
  auto* modes = new wxStaticBoxSizer(wxHORIZONTAL, p, "Color display mode");
  const int ids[3] = {30459, 30458, 30457};
  const char* texts[3] = {"3D color printer", "Repair", "Render"};
  for (int k = 0; k < 3; ++k) {
    if (k == 2 && IsMvpEdition()) break;
    auto* r = new wxRadioButton(modes->GetStaticBox(), ids[k], texts[k], wxDefaultPosition, wxDefaultSize,
                                k == 0 ? wxRB_GROUP : 0);
    r->SetValue(values_.colour_radio == k);
    r->Bind(wxEVT_RADIOBUTTON, [this, k](wxCommandEvent&) { values_.colour_radio = k; });
    modes->Add(r, 0, wxALL, 2);
  }
  s->Add(modes, 0, wxEXPAND | wxALL, 4);
  auto* grid = new wxFlexGridSizer(4, 4, 4);
  std::vector<COwnerDrawButton*> buttons;
  for (int k = 0; k < 8; ++k) {
    grid->Add(new wxStaticText(p, wxID_ANY, kPaletteTexts[k]), 0, wxALIGN_CENTER_VERTICAL);
    auto* b = new COwnerDrawButton(p, kPaletteButtons[k][0]);
    const int entry = kPaletteButtons[k][1];
    b->SetColor(display_values().palette[static_cast<std::size_t>(entry)].data());
    b->Bind(wxEVT_BUTTON, [b, entry](wxCommandEvent&) {
      b->PickColor(display_values().palette[static_cast<std::size_t>(entry)].data());
    });
    buttons.push_back(b);
    grid->Add(b);
  }
  s->Add(grid, 0, wxALL, 4);
  auto* reset = new wxButton(p, 30311, "Restore defaults");
  reset->Bind(wxEVT_BUTTON, [buttons](wxCommandEvent&) {
    display_values().palette = kDefaultPalette;
    for (int k = 0; k < 8; ++k)
      buttons[static_cast<std::size_t>(k)]->SetColor(
          display_values().palette[static_cast<std::size_t>(kPaletteButtons[k][1])].data());
  });
  s->Add(reset, 0, wxALL, 4);
  auto* more = new wxBoxSizer(wxVERTICAL);
  bound_check(p, more, 31098, "Slide", values_.slide);
  if (!IsMvpEdition()) {
    bound_check(p, more, 32420, "Show texture markers", values_.texture_markers);
    bound_check(p, more, 32422, "Show texture images", values_.texture_images);
  }
  s->Add(more, 0, wxALL, 4);
  p->SetSizer(s);
  return p;
}

wxWindow* customizeDialog::MakeFileFixing(wxWindow* book) {
  auto* p = new wxPanel(book);
  auto* s = new wxBoxSizer(wxHORIZONTAL);
  if (IsMvpEdition()) {
    // The two presets of the error filter, both with correction Shell.
    auto* filter = new wxStaticBoxSizer(wxVERTICAL, p, "Error Filtering");
    auto* normal = new wxRadioButton(filter->GetStaticBox(), 32760, "Normal mode", wxDefaultPosition,
                                     wxDefaultSize, wxRB_GROUP);
    auto* orvaset = new wxRadioButton(filter->GetStaticBox(), 32757, "Orvaset mode");
    normal->SetValue(values_.error_filter == 2);
    orvaset->SetValue(values_.error_filter != 2);
    normal->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { preferences_filter_mode(values_, false); });
    orvaset->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { preferences_filter_mode(values_, true); });
    filter->Add(normal, 0, wxALL, 2);
    filter->Add(orvaset, 0, wxALL, 2);
    s->Add(filter, 0, wxALL, 4);
    p->SetSizer(s);
    return p;
  }
  auto* filter = new wxStaticBoxSizer(wxHORIZONTAL, p, "Error Filtering");
  wxWindow* box = filter->GetStaticBox();
  auto* slider = new wxSlider(box, 32466, values_.error_filter, 1, 4, wxDefaultPosition, wxSize(-1, 160),
                              wxSL_VERTICAL | wxSL_AUTOTICKS);
  filter->Add(slider, 0, wxALL, 4);
  // One label beside each of the slider's four stops.
  auto* labels = new wxBoxSizer(wxVERTICAL);
  const char* names[4] = {"Strict", "Normal", "Loose", "Orvaset"};
  for (int k = 0; k < 4; ++k) {
    if (k) labels->AddStretchSpacer(1);
    labels->Add(new wxStaticText(box, wxID_ANY, names[k]));
  }
  filter->Add(labels, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
  s->Add(filter, 0, wxALL, 4);
  auto* correction = new wxStaticBoxSizer(wxVERTICAL, p, "Required correction");
  wxWindow* group = correction->GetStaticBox();
  correction->SetMinSize(wxSize(group->GetTextExtent("Required correction").x + 24, -1));
  auto* shell = new wxRadioButton(group, 32464, "Shell ", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  auto* part = new wxRadioButton(group, 32465, "Part");
  correction->Add(shell, 0, wxALL, 2);
  correction->Add(part, 0, wxALL, 2);
  s->Add(correction, 0, wxALL, 4);
  auto show = [this, shell, part] {
    shell->SetValue(values_.repair_type == 1);
    part->SetValue(values_.repair_type != 1);
    part->Enable(values_.part_enabled);
  };
  show();
  slider->Bind(wxEVT_SLIDER, [this, slider, show](wxCommandEvent&) {
    preferences_slider(values_, slider->GetValue());
    show();
  });
  shell->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { values_.repair_type = 1; });
  part->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { values_.repair_type = 2; });
  p->SetSizer(s);
  return p;
}

void customizeDialog::AddFolderRow(wxWindow* page, wxSizer* sizer, int field_id, int button_id, const char* label,
                                   std::filesystem::path& folder) {
  sizer->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALL, 2);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* field = new wxTextCtrl(page, field_id, wxString::FromUTF8(folder.string()), wxDefaultPosition,
                               wxSize(260, -1), wxTE_READONLY);
  auto* browse = new wxButton(page, button_id, "Browse");
  row->Add(field, 1, wxALL, 2);
  row->Add(browse, 0, wxALL, 2);
  sizer->Add(row, 0, wxEXPAND);
  browse->Bind(wxEVT_BUTTON, [this, field, &folder](wxCommandEvent&) {
    wxDirDialog dialog(this, "Browse", field->GetValue());
    if (dialog.ShowModal() != wxID_OK) return;
    field->SetValue(dialog.GetPath());
    folder = std::filesystem::path(dialog.GetPath().utf8_string());
  });
}

wxWindow* customizeDialog::MakeFolders(wxWindow* book) {
  auto* p = new wxPanel(book);
  auto* s = new wxBoxSizer(wxVERTICAL);
  AddFolderRow(p, s, 31190, 30069, "Temporary directory path :", values_.temp_dir);
  AddFolders(p, s, 0, 1);
  p->SetSizer(s);
  return p;
}

wxWindow* customizeDialog::MakeLibraries(wxWindow* book) {
  auto* p = new wxPanel(book);
  auto* s = new wxBoxSizer(wxVERTICAL);
  AddFolders(p, s, 1, 5);
  p->SetSizer(s);
  return p;
}

void customizeDialog::AddFolders(wxWindow* page, wxSizer* sizer, std::size_t first, std::size_t end) {
  for (std::size_t k = first; k < end; ++k) {
    const PreferenceFolder& f = kPreferenceFolders[k];
    if (f.outside_product_only && IsMvpEdition()) continue;
    AddFolderRow(page, sizer, f.field, f.button, f.label, values_.folders[k]);
  }
}

bool customizeDialog::Accept() {
  auto* level = dynamic_cast<wxTextCtrl*>(FindWindow(31229));
  long n = -1;
  if (!level || !level->GetValue().ToLong(&n) || n < 0 || n > 50) {
    wxMessageBox("Please enter an integer between 0 and 50.", "Preferences", wxOK | wxICON_EXCLAMATION, this);
    return false;
  }
  if (overlong_folder(values_) >= 0) {
    wxMessageBox(wxString::Format("Please enter no more than %d characters.", static_cast<int>(kPreferenceFolderMax)),
                 "Preferences", wxOK | wxICON_EXCLAMATION, this);
    return false;
  }
  values_.undo_max_level = static_cast<int>(n);
  apply_preference_values(values_);
  return true;
}

void customizeDialog::Reject() { load_display_colors(); }

int preferences_last_page() { return g_last_page; }

bool preferences_command_enabled() { return macro_recording == 0 && GetOperationStatus() == 0; }

void install_preferences_command(wxEvtHandler* handler) {
  if (!handler) return;
  const int item = menu_item_id(ID_EDIT_CUSTOMIZE);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) {
    customizeDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    dialog.ShowModal();
  }, item);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(preferences_command_enabled()); }, item);
  note_command_handler(ID_EDIT_CUSTOMIZE);
}

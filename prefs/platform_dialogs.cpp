#include "prefs/platform_dialogs.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "app/command_ids.h"
#include "app/primitive_commands.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/window_texts.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "view/redraw.h"

namespace {

wxString wx(const std::string& s) { return wxString::FromUTF8(s); }

// Label ids of the value fields: (box label, cylinder label) per value; 0
// where the label does not change.
struct ValueLabel {
  int box_id;
  const char* box;
  int cylinder_id;
  const char* cylinder;
};
const ValueLabel kLabels[8] = {
    {31089, "Minimum x", 31093, "Origo x"}, {31785, "y", 0, nullptr},
    {31786, "z", 0, nullptr},               {31090, "Maximum x", 31094, "Height"},
    {31091, "y", 31095, "Radius"},          {31092, "z", 0, nullptr},
    {31787, "Slice thickness", 0, nullptr}, {31788, "Z-compensation", 0, nullptr},
};

}  // namespace

// ---- Platform Settings ----

CPlatformSettingsDialog::CPlatformSettingsDialog(wxWindow* parent, const PlatformSettingsData& data)
    : wxDialog(parent, IDD_PLATFORM_SETTINGS, "Platform Settings"), data_(data) {
  auto* col = new wxBoxSizer(wxVERTICAL);
  auto* name_row = new wxBoxSizer(wxHORIZONTAL);
  name_row->Add(new wxStaticText(this, 31589, "Name"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  name_ = new wxTextCtrl(this, IDC_PLATFORM_NAME, wx(data_.name), wxDefaultPosition,
                         wxSize(220, -1));
  name_->SetMaxLength(511);
  name_row->Add(name_, 1);
  col->Add(name_row, 0, wxEXPAND | wxALL, 5);
  col->Add(new wxStaticText(this, 31784, "Shape"), 0, wxLEFT | wxTOP, 5);
  auto* shape_row = new wxBoxSizer(wxHORIZONTAL);
  box_ = new wxRadioButton(this, IDC_PLATFORM_BOX, "Box", wxDefaultPosition, wxDefaultSize,
                           wxRB_GROUP);
  cylinder_ = new wxRadioButton(this, IDC_PLATFORM_CYL, "Cylinder");
  shape_row->Add(box_, 0, wxALL, 5);
  shape_row->Add(cylinder_, 0, wxALL, 5);
  col->Add(shape_row);
  auto* grid = new wxFlexGridSizer(3, 4, 4, 6);
  for (int i = 0; i < 6; ++i) {
    auto* cell = new wxBoxSizer(wxHORIZONTAL);
    cell->Add(new wxStaticText(this, kLabels[i].box_id, kLabels[i].box), 0,
              wxALIGN_CENTER_VERTICAL);
    if (kLabels[i].cylinder_id)
      cell->Add(new wxStaticText(this, kLabels[i].cylinder_id, kLabels[i].cylinder), 0,
                wxALIGN_CENTER_VERTICAL);
    grid->Add(cell, 0, wxALIGN_CENTER_VERTICAL);
    values_[i] = new wxTextCtrl(this, kPlatformValueIds[i], wx(data_.values[i]));
    grid->Add(values_[i]);
  }
  col->Add(grid, 0, wxALL, 5);
  col->Add(new wxStaticText(this, 31659, "Defaults"), 0, wxLEFT | wxTOP, 5);
  auto* defaults = new wxFlexGridSizer(2, 4, 4, 6);
  for (int i = 6; i < 8; ++i) {
    defaults->Add(new wxStaticText(this, kLabels[i].box_id, kLabels[i].box), 0,
                  wxALIGN_CENTER_VERTICAL);
    values_[i] = new wxTextCtrl(this, kPlatformValueIds[i], wx(data_.values[i]));
    defaults->Add(values_[i]);
  }
  col->Add(defaults, 0, wxALL, 5);
  if (IsSizvetEdition() || IsPrinzoEdition())
    for (int id : {31659, 31787, 31788, kPlatformValueIds[6], kPlatformValueIds[7]})
      if (wxWindow* w = FindWindow(id)) w->Hide();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxALL, 5);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
  buttons->Add(new wxButton(this, IDC_PLATFORM_SETTINGS_HELP, "Help"), 0, wxALL, 5);
  col->Add(buttons, 0, wxALIGN_RIGHT);
  SetSizerAndFit(col);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_PLATFORM_SETTINGS, texts);
  (data_.shape == kPlatformCylinder ? cylinder_ : box_)->SetValue(true);
  ShowShape();
  auto shape = [this](wxCommandEvent&) {
    TakeData();
    ShowShape();
  };
  box_->Bind(wxEVT_RADIOBUTTON, shape);
  cylinder_->Bind(wxEVT_RADIOBUTTON, shape);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    TakeData();
    CPlatform probe;
    std::string error;
    if (!platform_settings_store(data_, &probe, &error)) {
      MsgBoxWarn(error.c_str());
      name_->SetFocus();
      return;
    }
    EndModal(wxID_OK);
  }, wxID_OK);
}

void CPlatformSettingsDialog::TakeData() {
  data_.name = std::string(name_->GetValue().utf8_str());
  data_.shape = cylinder_->GetValue() ? kPlatformCylinder : kPlatformBox;
  for (int i = 0; i < 8; ++i) data_.values[i] = std::string(values_[i]->GetValue().utf8_str());
}

void CPlatformSettingsDialog::ShowShape() {
  const bool box = data_.shape != kPlatformCylinder;
  for (const ValueLabel& l : kLabels) {
    if (!l.cylinder_id) continue;
    if (wxWindow* w = FindWindow(l.box_id)) w->Show(box);
    if (wxWindow* w = FindWindow(l.cylinder_id)) w->Show(!box);
  }
  if (wxWindow* w = FindWindow(31092)) w->Show(box);
  values_[5]->Show(box);
  Layout();
}

// ---- Platforms ----

CPlatformDialog::CPlatformDialog(wxWindow* parent, const std::filesystem::path& path)
    : wxDialog(parent, IDD_PLATFORM_DIALOG, "Platforms"), edit_(path) {
  auto* col = new wxBoxSizer(wxVERTICAL);
  col->Add(new wxStaticText(this, 31783, "Select Platform:"), 0, wxALL, 5);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListBox(this, IDC_PLATFORM_LIST, wxDefaultPosition, wxSize(220, 160));
  row->Add(list_, 1, wxEXPAND | wxALL, 5);
  auto* side = new wxBoxSizer(wxVERTICAL);
  side->Add(new wxButton(this, IDC_PLAFORM_NEW, "New"), 0, wxALL, 3);
  side->Add(new wxButton(this, IDC_PLATFORM_MODIFY, "Modify"), 0, wxALL, 3);
  side->Add(new wxButton(this, IDC_PLATFORM_DELETE, "Delete"), 0, wxALL, 3);
  // Show puts the selected platform's shape into the model.
  side->Add(new wxButton(this, IDC_PLATFORM_SHOW, "Show"), 0, wxALL, 3);
  row->Add(side);
  col->Add(row, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxALL, 5);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
  buttons->Add(new wxButton(this, IDC_PLAFORM_HELP, "Help"), 0, wxALL, 5);
  col->Add(buttons, 0, wxALIGN_RIGHT);
  SetSizerAndFit(col);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_PLATFORM_DIALOG, texts);
  FillList();
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNew(); }, IDC_PLAFORM_NEW);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnModify(); }, IDC_PLATFORM_MODIFY);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_PLATFORM_DELETE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShow(); }, IDC_PLATFORM_SHOW);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    e.Enable(list_->GetSelection() != wxNOT_FOUND && GetOperationStatus() == 0);
  }, IDC_PLATFORM_SHOW);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

void CPlatformDialog::FillList() {
  list_->Clear();
  for (const CPlatform& p : edit_.List()) list_->Append(wx(p.name));
  if (edit_.Index() >= 0) list_->SetSelection(edit_.Index());
}

void CPlatformDialog::OnNew() {
  CPlatformSettingsDialog dlg(this, platform_settings_new());
  if (dlg.ShowModal() != wxID_OK) return;
  CPlatform p = new_platform();
  if (!platform_settings_store(dlg.Data(), &p, nullptr)) return;
  edit_.Add(p);
  FillList();
}

void CPlatformDialog::OnModify() {
  if (edit_.List().empty()) return;
  const int i = list_->GetSelection();
  if (i == wxNOT_FOUND) return;
  edit_.Select(i);
  CPlatform p = edit_.List()[static_cast<std::size_t>(i)];
  CPlatformSettingsDialog dlg(this, platform_settings_of(p));
  if (dlg.ShowModal() != wxID_OK) return;
  if (!platform_settings_store(dlg.Data(), &p, nullptr)) return;
  edit_.Replace(i, p);
  FillList();
}

void CPlatformDialog::OnDelete() {
  if (edit_.List().empty()) return;
  const int i = list_->GetSelection();
  if (i == wxNOT_FOUND) return;
  edit_.Delete(i);
  FillList();
}

void CPlatformDialog::OnShow() {
  const int i = list_->GetSelection();
  if (i == wxNOT_FOUND || static_cast<std::size_t>(i) >= edit_.List().size()) return;
  const CPlatform& p = edit_.List()[static_cast<std::size_t>(i)];
  show_platform_shape(p.name.c_str(), p.shape, p.values);
}

void CPlatformDialog::OnOk() {
  if (list_->GetSelection() != wxNOT_FOUND) edit_.Select(list_->GetSelection());
  std::string error;
  if (!edit_.Ok(&error))
    MsgBoxWarn(("The platform list was not saved.\n" + error).c_str());
  EndModal(wxID_OK);
}

void install_platform_command(wxEvtHandler* handler) {
  install_platform_access();
  if (!handler) return;
  const int item = menu_item_id(ID_PLATFORM_ADD);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) {
    {
      CPlatformDialog dlg(nullptr, platforms_path());
      dlg.ShowModal();
    }
    redraw_all_views("OnPlatformAdd");
  }, item);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
    e.Enable(GetOperationStatus() == 0 && macro_recording == 0);
  }, item);
  note_command_handler(ID_PLATFORM_ADD);
}

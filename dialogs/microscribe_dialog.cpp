#include "dialogs/microscribe_dialog.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "app/arm_input.h"
#include "app/language.h"
#include "app/window_texts.h"
#include "core/shell.h"
#include "dialogs/radio_groups.h"

namespace {

// A group of radio buttons in a titled box; the first starts the group.
template <std::size_t N>
wxStaticBoxSizer* radio_group(wxWindow* parent, const char* title, const int (&ids)[N],
                              const char* const (&names)[N], wxRadioButton* (&out)[N]) {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, title);
  // Wide enough for its title.
  box->SetMinSize(wxSize(parent->GetTextExtent(title).x + 24, -1));
  for (std::size_t k = 0; k < N; ++k) {
    out[k] = new wxRadioButton(box->GetStaticBox(), ids[k], names[k], wxDefaultPosition, wxDefaultSize,
                               k == 0 ? wxRB_GROUP : 0);
    box->Add(out[k], 0, wxALL, 2);
  }
  return box;
}

}  // namespace

CMicroScribeDlg::CMicroScribeDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, GetLangTextOr(IDD_MICROSCRIBE_DLG, "MicroScribe preferences")) {
  static const int port_ids[4] = {IDC_MSCRIBE_COM1, IDC_MSCRIBE_COM2, IDC_MSCRIBE_COM3, IDC_MSCRIBE_COM4};
  static const char* const port_names[4] = {"COM1", "COM2", "COM3", "COM4"};
  static const int baud_ids[6] = {IDC_MSCRIBE_BAUD_9600,  IDC_MSCRIBE_BAUD_14400, IDC_MSCRIBE_BAUD_19200,
                                  IDC_MSCRIBE_BAUD_38400, IDC_MSCRIBE_BAUD_57600, IDC_MSCRIBE_BAUD_115200};
  static const char* const baud_names[6] = {"9600", "14400", "19200", "38400", "57600", "115200"};
  static const int unit_ids[2] = {IDC_MSCRIBE_INCHES, IDC_MSCRIBE_METRIC};
  static const char* const unit_names[2] = {"Inches", "Metric (mm)"};
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(radio_group(this, "Connection port :", port_ids, port_names, ports_), 0, wxALL, 4);
  row->Add(radio_group(this, "Baud rate :", baud_ids, baud_names, bauds_), 0, wxALL, 4);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(radio_group(this, "Input coordinates :", unit_ids, unit_names, units_), 0, wxALL, 4);
  auto* options = new wxStaticBoxSizer(wxVERTICAL, this, "Options :");
  options->SetMinSize(wxSize(GetTextExtent("Options :").x + 24, -1));
  continuous_ = new wxCheckBox(options->GetStaticBox(), IDC_MSCRIBE_AUTOMODE, "Continuous input mode");
  close_ = new wxCheckBox(options->GetStaticBox(), IDC_MSCRIBE_CLOSECURVES, "Close curves");
  options->Add(continuous_, 0, wxALL, 2);
  options->Add(close_, 0, wxALL, 2);
  right->Add(options, 0, wxEXPAND | wxALL, 4);
  row->Add(right, 0);
  top->Add(row, 0, wxALL, 4);
  top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_MICROSCRIBE_DLG, texts);
}

int CMicroScribeDlg::DoModal() { return ShowModal(); }

bool CMicroScribeDlg::TransferDataToWindow() {
  choose_radio(ports_, port);
  choose_radio(bauds_, baud);
  choose_radio(units_, units);
  continuous_->SetValue(continuous != 0);
  close_->SetValue(close_curves != 0);
  return true;
}

bool CMicroScribeDlg::TransferDataFromWindow() {
  port = chosen_radio(ports_);
  baud = chosen_radio(bauds_);
  units = chosen_radio(units_);
  continuous = continuous_->GetValue() ? 1 : 0;
  close_curves = close_->GetValue() ? 1 : 0;
  return true;
}

void run_microscribe_settings() {
  CMicroScribeDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  dlg.port = arm_get_port();
  dlg.baud = arm_get_baud_rate();
  dlg.units = arm_get_coord_unit();
  dlg.continuous = arm_get_auto_mode();
  dlg.close_curves = arm_get_close_curves();
  if (dlg.DoModal() != wxID_OK) return;
  arm_set_port(dlg.port);
  arm_set_baud_rate(dlg.baud);
  arm_set_coord_unit(dlg.units);
  arm_set_auto_mode(dlg.continuous);
  arm_set_close_curves(dlg.close_curves);
}

void install_microscribe_dialog() { arm_settings_dialog() = run_microscribe_settings; }

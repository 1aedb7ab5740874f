// The digitizer arm's settings dialog: connection port, baud rate, input
// unit, continuous input and closed curves (app/arm_input.h holds the
// values). Modal; the caller sets the fields, reads them after OK.
#pragma once

#include <wx/dialog.h>

class wxCheckBox;
class wxRadioButton;

constexpr int IDD_MICROSCRIBE_DLG = 10365;
constexpr int IDC_MSCRIBE_COM1 = 30477, IDC_MSCRIBE_COM2 = 30588, IDC_MSCRIBE_COM3 = 30687,
              IDC_MSCRIBE_COM4 = 30705;
constexpr int IDC_MSCRIBE_BAUD_9600 = 31396, IDC_MSCRIBE_BAUD_14400 = 31397, IDC_MSCRIBE_BAUD_19200 = 31399,
              IDC_MSCRIBE_BAUD_38400 = 31401, IDC_MSCRIBE_BAUD_57600 = 31403, IDC_MSCRIBE_BAUD_115200 = 31405;
constexpr int IDC_MSCRIBE_INCHES = 31411, IDC_MSCRIBE_METRIC = 31413;
constexpr int IDC_MSCRIBE_AUTOMODE = 31407, IDC_MSCRIBE_CLOSECURVES = 31409;

class CMicroScribeDlg : public wxDialog {
 public:
  explicit CMicroScribeDlg(wxWindow* parent);
  int DoModal();
  // Indices 0.. of the radio groups (-1: none chosen) and the two checks.
  int baud = -1, port = -1, units = -1;
  int continuous = 0, close_curves = 0;
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

 private:
  wxRadioButton* ports_[4] = {};
  wxRadioButton* bauds_[6] = {};
  wxRadioButton* units_[2] = {};
  wxCheckBox* continuous_ = nullptr;
  wxCheckBox* close_ = nullptr;
};

// MicroScribe settings...: the dialog over the arm's five values, stored on OK.
void run_microscribe_settings();
// Makes the settings command show the dialog.
void install_microscribe_dialog();

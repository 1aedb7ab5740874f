// The Platforms dialog (list, New, Modify, Delete, OK) and the Platform
// Settings dialog of one platform, and the "Platforms..." command.
#pragma once

#include <wx/dialog.h>

#include "prefs/platforms.h"

class wxEvtHandler;
class wxListBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class CPlatformSettingsDialog : public wxDialog {
 public:
  // Starts from the texts (new platform, or the platform to modify).
  CPlatformSettingsDialog(wxWindow* parent, const PlatformSettingsData& data);
  // After OK: the texts taken into the platform (checked on OK).
  const PlatformSettingsData& Data() const { return data_; }

 private:
  void TakeData();
  void ShowShape();
  PlatformSettingsData data_;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* values_[8] = {};
  wxRadioButton* box_ = nullptr;
  wxRadioButton* cylinder_ = nullptr;
};

class CPlatformDialog : public wxDialog {
 public:
  CPlatformDialog(wxWindow* parent, const std::filesystem::path& path);

 private:
  void FillList();
  void OnNew();
  void OnModify();
  void OnDelete();
  void OnShow();
  void OnOk();
  PlatformsEdit edit_;
  wxListBox* list_ = nullptr;
};

// Binds "Platforms..." (ID_PLATFORM_ADD) on the handler: the dialog, then
// every view redrawn; off while busy or while a macro is recorded.
void install_platform_command(wxEvtHandler* handler);

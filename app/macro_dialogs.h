// The macro dialogs: Create Macro (the file to record into), Run Macro (the
// file to play and how) and the modeless list of the commands being recorded
// or played.
#pragma once

#include <wx/dialog.h>

#include <filesystem>
#include <string>

class wxListBox;
class wxTextCtrl;
class wxCheckBox;
class wxButton;

// What Run Macro asks.
struct MacroRunOptions {
  std::filesystem::path path;  // the macro file
  int delay_seconds = 0;       // waited before each command
  int repeat = 1;              // 1 to 1000
  bool ask_params = false;     // commands still show their dialogs
  bool stop_between = false;   // "Continue macro?" before each command
};

// The Run Macro dialog's numbers: the delay a whole number of seconds from
// 0, the repeat count 1 to 1000. Empty when both hold, else the message.
std::string macro_run_values_check(const std::string& delay, const std::string& repeat,
                                   int* delay_out, int* repeat_out);

// The folder the macro file dialogs start in: the macros folder when it
// exists, else the program folder.
std::filesystem::path macro_start_folder();

class CMacroDlg : public wxDialog {
 public:
  explicit CMacroDlg(wxWindow* parent);
  std::filesystem::path path() const;

  std::string m_folder;
  std::string m_name;

 private:
  void OnBrowse();
  wxTextCtrl* name_ = nullptr;
};

class CMacroDlgRun : public wxDialog {
 public:
  explicit CMacroDlgRun(wxWindow* parent);
  // The options once the dialog was confirmed.
  MacroRunOptions options() const;
  bool TransferDataFromWindow() override;

  std::string m_folder;
  std::string m_name;
  int m_delay = 0;
  int m_repeat = 1;

 private:
  void OnBrowse();
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* delay_ = nullptr;
  wxTextCtrl* repeat_ = nullptr;
  wxCheckBox* ask_ = nullptr;
  wxCheckBox* stop_ = nullptr;
};

// The modeless command list, owned by the main frame.
class CMacroCmdList : public wxDialog {
 public:
  CMacroCmdList(wxWindow* parent, bool recording, const std::string& file_name);
  ~CMacroCmdList() override;
  void AddRow(const std::string& row);
  void SelectRow(int row);
  void SetPlaying(bool playing);
  int RowCount() const;
  std::string Row(int row) const;

 private:
  void OnReady();
  void OnCancel();
  wxListBox* list_ = nullptr;
  wxButton* ready_ = nullptr;
  wxButton* cancel_ = nullptr;
};

// The open command list, or null.
CMacroCmdList* macro_command_list();
// Installs the command list as the macro file's list window.
void install_macro_command_list();

#include "app/macro_dialogs.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <climits>
#include <system_error>

#include "app/language.h"
#include "app/macro_commands.h"
#include "app/macro_files.h"
#include "app/macros.h"
#include "app/main_frame.h"
#include "app/program_folders.h"
#include "app/window_texts.h"
#include "core/folder_registry.h"
#include "core/shell.h"

namespace fs = std::filesystem;

namespace {

constexpr int IDD_MACRO_STORE = 10377;
constexpr int IDD_MACRO_RUN = 10378;
constexpr int IDD_MACRO_COMMANDS = 10379;
constexpr int IDC_MACRO_NAME = 31474;
constexpr int IDC_MACRO_NAME_LABEL = 31473;
constexpr int IDC_MACRO_STORE_BROWSE_STR = 31472;
constexpr int IDC_MACRO_STORE_BROWSE = 30054;
constexpr int IDC_MACRO_SEL = 31619;
constexpr int IDC_MACRO_BROWSE = 31618;
constexpr int IDC_MACRO_RUN_LABEL = 31479;
constexpr int IDC_MACRO_RUN_NAME = 31480;
constexpr int IDC_MACRO_DELAY_LABEL = 31477;
constexpr int IDC_MACRO_DELAY = 31478;
constexpr int IDC_MACRO_REPEAT_LABEL = 31475;
constexpr int IDC_MACRO_REPEAT = 31476;
constexpr int IDC_MACRO_PARAMS = 31482;
constexpr int IDC_MACRO_STOP = 31494;
constexpr int IDC_MACRO_LIST = 31495;

const char kCreateFilter[] = "Tarvolund macro (*.rvm)|*.rvm";
const char kRunFilter[] = "Tarvolund macros (*.rvm)|*.rvm";

CMacroCmdList* g_list_window = nullptr;

// A whole number, blanks around it allowed; false for anything else.
bool parse_whole(const std::string& text, long long* out) {
  std::size_t i = 0, end = text.size();
  while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == end) return false;
  long long v = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    if (v > 1000000000LL) return false;  // beyond every range asked here
    v = v * 10 + (text[i] - '0');
  }
  *out = negative ? -v : v;
  return true;
}

wxString to_wx(const std::string& s) { return wxString::FromUTF8(s); }

// The chosen path split into its folder and its file name.
void split_path(const wxString& chosen, std::string& folder, std::string& name) {
  const fs::path p(chosen.utf8_string());
  folder = p.parent_path().string();
  name = p.filename().string();
}

wxBoxSizer* labelled(wxWindow* parent, int label_id, const char* label, wxWindow* control) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(parent, label_id, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  row->Add(control, 1, wxEXPAND);
  return row;
}

}  // namespace

std::string macro_run_values_check(const std::string& delay, const std::string& repeat,
                                   int* delay_out, int* repeat_out) {
  long long d = 0, r = 0;
  // The delay becomes milliseconds for the timer.
  if (!parse_whole(delay, &d) || d < 0 || d > INT_MAX / 1000) return macro_text_delay();
  if (!parse_whole(repeat, &r) || r < 1 || r > 1000) return macro_text_repeat();
  if (delay_out) *delay_out = static_cast<int>(d);
  if (repeat_out) *repeat_out = static_cast<int>(r);
  return {};
}

fs::path macro_start_folder() {
  std::error_code ec;
  const fs::path macros = get_macros_dir();
  if (!macros.empty() && fs::is_directory(macros, ec)) return macros;
  return GetProgramDir();
}

// ---- Create Macro ----------------------------------------------------------

CMacroDlg::CMacroDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Create Macro") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  name_ = new wxTextCtrl(this, IDC_MACRO_NAME, wxString(), wxDefaultPosition, wxSize(220, -1),
                         wxTE_READONLY);
  sizer->Add(labelled(this, IDC_MACRO_NAME_LABEL, "Name:", name_), 0, wxALL | wxEXPAND, 8);
  auto* browse_row = new wxBoxSizer(wxHORIZONTAL);
  browse_row->Add(new wxStaticText(this, IDC_MACRO_STORE_BROWSE_STR, "Select Macro Name:"), 1,
                  wxALIGN_CENTER_VERTICAL);
  auto* browse = new wxButton(this, IDC_MACRO_STORE_BROWSE, "Browse");
  browse_row->Add(browse, 0);
  sizer->Add(browse_row, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
  SetSizerAndFit(sizer);
  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_MACRO_STORE, texts);
}

void CMacroDlg::OnBrowse() {
  const std::string start = m_folder.empty() ? macro_start_folder().string() : m_folder;
  wxFileDialog dlg(this, GetTitle(), to_wx(start), to_wx(m_name), kCreateFilter,
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dlg.ShowModal() != wxID_OK) return;
  fs::path chosen(dlg.GetPath().utf8_string());
  if (!chosen.has_extension()) chosen += ".rvm";
  split_path(to_wx(chosen.string()), m_folder, m_name);
  name_->ChangeValue(to_wx(m_name));
}

fs::path CMacroDlg::path() const {
  if (m_name.empty()) return {};
  return fs::path(m_folder) / m_name;
}

// ---- Run Macro -------------------------------------------------------------

CMacroDlgRun::CMacroDlgRun(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Run Macro") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* browse_row = new wxBoxSizer(wxHORIZONTAL);
  browse_row->Add(new wxStaticText(this, IDC_MACRO_SEL, "Select Macro File:"), 1,
                  wxALIGN_CENTER_VERTICAL);
  auto* browse = new wxButton(this, IDC_MACRO_BROWSE, "Browse");
  browse_row->Add(browse, 0);
  sizer->Add(browse_row, 0, wxALL | wxEXPAND, 8);
  name_ = new wxTextCtrl(this, IDC_MACRO_RUN_NAME, wxString(), wxDefaultPosition, wxSize(220, -1),
                         wxTE_READONLY);
  sizer->Add(labelled(this, IDC_MACRO_RUN_LABEL, "Macro:", name_), 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  delay_ = new wxTextCtrl(this, IDC_MACRO_DELAY, "0");
  sizer->Add(labelled(this, IDC_MACRO_DELAY_LABEL, "Delay btw. commands", delay_), 0,
             wxALL | wxEXPAND, 8);
  repeat_ = new wxTextCtrl(this, IDC_MACRO_REPEAT, "1");
  sizer->Add(labelled(this, IDC_MACRO_REPEAT_LABEL, "Repeat", repeat_), 0,
             wxLEFT | wxRIGHT | wxEXPAND, 8);
  ask_ = new wxCheckBox(this, IDC_MACRO_PARAMS, "Ask parameters");
  stop_ = new wxCheckBox(this, IDC_MACRO_STOP, "Stop btw. commands");
  sizer->Add(ask_, 0, wxALL, 8);
  sizer->Add(stop_, 0, wxLEFT | wxRIGHT, 8);
  sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
  SetSizerAndFit(sizer);
  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_MACRO_RUN, texts);
}

void CMacroDlgRun::OnBrowse() {
  const std::string start = m_folder.empty() ? macro_start_folder().string() : m_folder;
  wxFileDialog dlg(this, GetTitle(), to_wx(start), wxString(), kRunFilter,
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dlg.ShowModal() != wxID_OK) return;
  split_path(dlg.GetPath(), m_folder, m_name);
  name_->ChangeValue(to_wx(m_name));
}

bool CMacroDlgRun::TransferDataFromWindow() {
  const std::string refusal = macro_run_values_check(
      delay_->GetValue().utf8_string(), repeat_->GetValue().utf8_string(), &m_delay, &m_repeat);
  if (!refusal.empty()) {
    MsgBoxWarn(refusal.c_str());
    return false;
  }
  return true;
}

MacroRunOptions CMacroDlgRun::options() const {
  MacroRunOptions o;
  if (!m_name.empty()) o.path = fs::path(m_folder) / m_name;
  o.delay_seconds = m_delay;
  o.repeat = m_repeat;
  o.ask_params = ask_->GetValue();
  o.stop_between = stop_->GetValue();
  return o;
}

// ---- The command list ------------------------------------------------------

CMacroCmdList::CMacroCmdList(wxWindow* parent, bool recording, const std::string& file_name)
    : wxDialog(parent, wxID_ANY, "Recording Macro commands", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListBox(this, IDC_MACRO_LIST, wxDefaultPosition, wxSize(240, 200));
  sizer->Add(list_, 1, wxALL | wxEXPAND, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  ready_ = new wxButton(this, wxID_OK, "Macro ready");
  cancel_ = new wxButton(this, wxID_CANCEL, "Cancel");
  buttons->Add(ready_, 0, wxRIGHT, 8);
  buttons->Add(cancel_, 0);
  sizer->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_RIGHT, 8);
  SetSizerAndFit(sizer);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_MACRO_COMMANDS, texts);
  const std::string head = recording ? macro_text_recording() : macro_text_running();
  SetTitle(to_wx(head + " " + file_name));
  ready_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReady(); });
  cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
  // The window's close box is Cancel.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
  g_list_window = this;
}

CMacroCmdList::~CMacroCmdList() {
  if (g_list_window == this) g_list_window = nullptr;
}

void CMacroCmdList::AddRow(const std::string& row) { list_->Append(to_wx(row)); }

void CMacroCmdList::SelectRow(int row) {
  if (row >= 0 && row < static_cast<int>(list_->GetCount())) list_->SetSelection(row);
}

void CMacroCmdList::SetPlaying(bool playing) {
  if (playing) {
    ready_->Enable(false);
    cancel_->Enable(true);
    return;
  }
  ready_->Enable(true);
  ready_->SetLabel(to_wx(macro_text_close_wnd()));
  cancel_->Enable(false);
}

int CMacroCmdList::RowCount() const { return static_cast<int>(list_->GetCount()); }

std::string CMacroCmdList::Row(int row) const { return list_->GetString(row).utf8_string(); }

// Gone at once for the program, destroyed by the toolkit when it is safe.
static void drop_list_window(CMacroCmdList* w) {
  if (g_list_window == w) g_list_window = nullptr;
  w->Hide();
  w->Destroy();
}

void CMacroCmdList::OnReady() {
  if (macro_recording && !macro_playing) {
    OnEditMacroCreate();  // closes this window
    return;
  }
  drop_list_window(this);
}

void CMacroCmdList::OnCancel() {
  if (macro_playing) {
    macro_stop_requested = 1;
    drop_list_window(this);
    return;
  }
  if (macro_recording) {
    macro_stop_requested = 1;
    OnEditMacroCreate();  // drops the recording and closes this window
    return;
  }
  drop_list_window(this);
}

CMacroCmdList* macro_command_list() { return g_list_window; }

void install_macro_command_list() {
  MacroListHooks& h = macro_list_hooks();
  h.show = [](bool recording, const std::string& file_name) {
    if (g_list_window) drop_list_window(g_list_window);
    wxWindow* owner = g_main_frame ? static_cast<wxWindow*>(g_main_frame) : nullptr;
    if (!owner && wxTheApp) owner = wxTheApp->GetTopWindow();
    auto* w = new CMacroCmdList(owner, recording, file_name);
    w->Show();
  };
  h.add_row = [](const std::string& row) {
    if (g_list_window) g_list_window->AddRow(row);
  };
  h.select_row = [](int row) {
    if (g_list_window) g_list_window->SelectRow(row);
  };
  h.close = [] {
    if (g_list_window) drop_list_window(g_list_window);
  };
  h.play_state = [](bool playing) {
    if (g_list_window) g_list_window->SetPlaying(playing);
  };
}

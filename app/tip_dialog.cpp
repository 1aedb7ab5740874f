#include "app/tip_dialog.h"

#include <sys/stat.h>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <charconv>
#include <ctime>

#include "app/command_ids.h"
#include "app/menus.h"
#include "app/profile.h"
#include "app/window_texts.h"
#include "core/edition.h"
#include "core/folder_registry.h"
#include "core/shell.h"

namespace {

constexpr int IDD_TIP = 10073;
constexpr int IDC_TIP_TEXT = 30064, IDC_NEXT_TIP = 30031, IDC_STARTUP = 30029;
constexpr int IDS_TIP_FILE_TROUBLE = 10140, IDS_DID_YOU_KNOW = 10150, IDS_TIP_FILE_ABSENT = 10151;

std::string absent_text() {
  return GetLangTextOr(IDS_TIP_FILE_ABSENT, "Tips file does not exist in the prescribed directory");
}

int profile_int(const std::string& section, const std::string& key) {
  const std::string s = profile_get_string(section, key, "0");
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

void profile_int_set(const std::string& section, const std::string& key, long v) {
  profile_set_string(section, key, std::to_string(v));
}

}  // namespace

// ---- TipReader -----------------------------------------------------------------------

TipReader::~TipReader() {
  if (file_) std::fclose(file_);
}

bool TipReader::Open(const std::filesystem::path& path) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "r");
  return file_ != nullptr;
}

bool TipReader::Seek(long offset) { return file_ && std::fseek(file_, offset, SEEK_SET) == 0; }

long TipReader::Offset() const { return file_ ? std::ftell(file_) : -1; }

bool TipReader::Next(std::string& tip) {
  tip.clear();
  if (!file_) return false;
  const long start = std::ftell(file_);
  bool wrapped = false;
  char line[kLineBytes];
  for (;;) {
    // Back where this search began: the file holds no tip.
    if (wrapped && std::ftell(file_) >= start) return false;
    if (!std::fgets(line, sizeof line, file_)) {
      if (wrapped || std::ferror(file_)) return false;
      if (std::fseek(file_, 0, SEEK_SET) != 0) {
        MsgBoxOk(GetLangTextOr(IDS_TIP_FILE_TROUBLE, "Trouble reading the tips file").c_str());
        return false;
      }
      wrapped = true;
      continue;
    }
    const char c = line[0];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';' || c == '\0') continue;
    tip = line;
    return true;
  }
}

std::string tip_profile_section(int edition) {
  switch (edition) {
    case 1: return "OstrelVTip";
    case 2: return "CaldraVTip";
    case 3: return "GlimraVTip";
    default: return "MarrantVTip";
  }
}

std::string tips_file_name(int edition) { return tip_profile_section(edition) + "s.txt"; }

std::string tips_file_time_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  char text[64] = {};
  if (!ctime_r(&st.st_mtime, text)) return {};
  std::string s = text;
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r' || s.back() == '\t'))
    s.pop_back();
  return s;
}

// ---- CTipDlg -------------------------------------------------------------------------

CTipDlg::CTipDlg(wxWindow* parent)
    : wxDialog(parent, IDD_TIP, "Tip of the Day", wxDefaultPosition, wxDefaultSize) {
  section_ = tip_profile_section(g_edition.edition);
  m_showAtStartup = profile_int(section_, "StartUp") == 0 ? 1 : 0;
  long offset = profile_int(section_, "FilePos");
  const std::filesystem::path folder = get_system_dir();
  const std::string name = tips_file_name(g_edition.edition);
  const std::filesystem::path path = folder.empty() ? std::filesystem::path(name) : folder / name;
  if (reader_.Open(path)) {
    const std::string stamp = tips_file_time_stamp(path);
    if (stamp != profile_get_string(section_, "TimeStamp")) {
      offset = 0;
      profile_set_string(section_, "TimeStamp", stamp);
    }
    if (!reader_.Seek(offset))
      MsgBoxOk(GetLangTextOr(IDS_TIP_FILE_TROUBLE, "Trouble reading the tips file").c_str());
    else
      ReadNextTip();
  } else {
    m_tip = absent_text();
  }

  // The picture frame: white, the picture at its top left, "Did you know..." beside it.
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* frame = new wxPanel(this, wxID_ANY);
  frame->SetBackgroundColour(*wxWHITE);
  auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
  auto* head = new wxBoxSizer(wxHORIZONTAL);
  head->Add(new wxStaticBitmap(frame, wxID_ANY, wxArtProvider::GetBitmap(wxART_TIP, wxART_MESSAGE_BOX)), 0,
            wxALL, 6);
  auto* know = new wxStaticText(frame, IDS_DID_YOU_KNOW, wxString::FromUTF8(GetLangTextOr(IDS_DID_YOU_KNOW, "Did you know...")));
  know->SetFont(know->GetFont().Bold().Larger());
  head->Add(know, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
  frame_sizer->Add(head, 0, wxEXPAND);
  text_ = new wxStaticText(frame, IDC_TIP_TEXT, wxEmptyString, wxDefaultPosition, wxSize(420, 190),
                            wxST_NO_AUTORESIZE);
  frame_sizer->Add(text_, 1, wxEXPAND | wxALL, 8);
  frame->SetSizer(frame_sizer);
  top->Add(frame, 1, wxEXPAND | wxALL, 8);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  check_ = new wxCheckBox(this, IDC_STARTUP, "&Show Tips on StartUp");
  check_->SetValue(m_showAtStartup != 0);
  row->Add(check_, 0, wxALIGN_CENTER_VERTICAL);
  row->AddStretchSpacer();
  auto* next = new wxButton(this, IDC_NEXT_TIP, "&Next Tip");
  next->Enable(reader_.is_open());
  row->Add(next, 0, wxRIGHT, 6);
  auto* close = new wxButton(this, wxID_OK, "&Close");
  close->SetDefault();
  row->Add(close);
  top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_TIP, texts);
  ShowTip();

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNextTip(); }, IDC_NEXT_TIP);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_OK);
  // Esc and the close box leave "StartUp" as it was.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE)
      EndModal(wxID_CANCEL);
    else
      e.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });
}

CTipDlg::~CTipDlg() {
  if (reader_.is_open()) profile_int_set(section_, "FilePos", reader_.Offset());
}

void CTipDlg::ReadNextTip() {
  if (!reader_.Next(m_tip)) m_tip = absent_text();
}

void CTipDlg::ShowTip() {
  std::string shown = m_tip;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  text_->SetLabelText(wxString::FromUTF8(shown));
  text_->Wrap(420);
}

void CTipDlg::OnNextTip() {
  ReadNextTip();
  ShowTip();
}

void CTipDlg::OnClose() {
  profile_int_set(section_, "StartUp", check_->GetValue() ? 0 : 1);
  EndModal(wxID_OK);
}

bool tips_shown_at_startup() { return profile_int(tip_profile_section(g_edition.edition), "StartUp") == 0; }

void show_tip_at_startup(wxWindow* parent) {
  if (!tips_shown_at_startup()) return;
  CTipDlg dlg(parent);
  dlg.ShowModal();
}

void install_tip_of_the_day_command(wxEvtHandler* handler) {
  if (!handler) return;
  const int id = menu_item_id(CG_IDS_TIPOFTHEDAY);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) {
    CTipDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    dlg.ShowModal();
  }, id);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, id);
  note_command_handler(CG_IDS_TIPOFTHEDAY);
}

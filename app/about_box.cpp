#include "app/about_box.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/command_ids.h"
#include "app/language.h"
#include "app/menus.h"
#include "app/shell_app.h"
#include "app/window_texts.h"
#include "core/edition.h"
#include "core/shell.h"
#include "model/front_utils.h"

namespace {

constexpr int IDD_ABOUTBOX = 10068;
constexpr int IDC_PROGRAM_NAME = 30267, IDC_COPYRIGHT_STATIC = 31637, IDC_EMAIL = 30286;
constexpr int ID_HELP_TARVOLUNDONTHEWEB = 20092;
constexpr int IDC_MEM_FREE_STATIC = 31639, IDC_PHYSICAL_MEM = 30218, IDC_DISK_FREE_STATIC = 31640,
              IDC_DISK_SPACE = 30217;
constexpr int CG_IDS_DISK_SPACE_UNAVAIL = 10147;

constexpr const char* kCopyright = "Copyright (C) Tarvolund Oy. All rights reserved.";
constexpr const char* kShortCopyright = "Copyright (C) Tarvolund Oy";
constexpr const char* kContact = "support@tarvolund.example";
constexpr const char* kProductPage = "https://www.tarvolund.example/morvelpro";

wxString wx(const std::string& s) { return wxString::FromUTF8(s); }

}  // namespace

const char* maker_web_address() { return "https://www.tarvolund.example"; }

std::string about_memory_text(std::uint64_t bytes) {
  if (bytes < (1ull << 20)) return std::to_string(bytes / 1024) + " kB";
  if (bytes < (1ull << 30)) return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes >> 30) + " GB";
}

std::string about_disk_text(std::uint64_t bytes, const std::string& mount) {
  static const char* const kUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
  if (bytes >= (1ull << 60)) return {};
  int k = 0;
  while (k < 5 && bytes >= (1ull << (10 * (k + 1)))) ++k;
  std::uint64_t shown = bytes;
  int unit = 0;
  if (k > 0) {
    const std::uint64_t x = bytes >> (10 * k);
    if (x < 100) shown = bytes >> (10 * (k - 1)), unit = k - 1;
    else shown = x, unit = k;
  }
  return std::to_string(shown) + " " + kUnits[unit] + " (" + mount + ")";
}

bool available_memory_bytes(std::uint64_t* bytes) {
  std::ifstream in("/proc/meminfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string key;
    std::uint64_t kb = 0;
    if (s >> key >> kb && key == "MemAvailable:") {
      *bytes = kb * 1024;
      return true;
    }
  }
  return false;
}

bool free_disk_bytes(const std::string& folder, std::uint64_t* bytes, std::string* mount) {
  struct statvfs v {};
  struct stat st {};
  if (statvfs(folder.c_str(), &v) != 0 || stat(folder.c_str(), &st) != 0) return false;
  *bytes = static_cast<std::uint64_t>(v.f_bavail) * static_cast<std::uint64_t>(v.f_frsize);
  // The mount point: the highest parent on the same device.
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(folder, ec);
  if (ec) p = folder;
  for (std::filesystem::path up = p.parent_path(); !up.empty() && up != p; p = up, up = p.parent_path()) {
    struct stat u {};
    if (stat(up.c_str(), &u) != 0 || u.st_dev != st.st_dev) break;
  }
  *mount = p.string();
  return true;
}

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, IDD_ABOUTBOX, "About") {
  const bool mvp = IsMvpEdition() != 0;
  auto* col = new wxBoxSizer(wxVERTICAL);
  const std::string product = GetProductTitle() + " version " + GetVersionString();
  col->Add(new wxStaticText(this, IDC_PROGRAM_NAME, wx(product)), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  col->Add(new wxStaticText(this, IDC_COPYRIGHT_STATIC, mvp ? kShortCopyright : kCopyright), 0,
           wxLEFT | wxRIGHT | wxTOP, 10);
  auto* mail = new wxTextCtrl(this, IDC_EMAIL, mvp ? wxString() : wx(std::string("Email: ") + kContact),
                              wxDefaultPosition, wxSize(260, -1), wxTE_READONLY | wxBORDER_NONE);
  mail->Show(!mvp);
  col->Add(mail, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  auto* web = new wxButton(this, ID_HELP_TARVOLUNDONTHEWEB, maker_web_address());
  web->Show(!mvp);
  col->Add(web, 0, wxLEFT | wxTOP, 10);
  std::uint64_t mem = 0, disk = 0;
  std::string mount;
  const std::string mem_text = available_memory_bytes(&mem) ? about_memory_text(mem) : std::string();
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  const std::string disk_text = free_disk_bytes(ec ? "." : cwd, &disk, &mount)
                                    ? about_disk_text(disk, mount)
                                    : GetLangTextOr(CG_IDS_DISK_SPACE_UNAVAIL, "Unavailable");
  auto* grid = new wxFlexGridSizer(2, 5, 10);
  grid->Add(new wxStaticText(this, IDC_MEM_FREE_STATIC, "Memory free:"));
  grid->Add(new wxStaticText(this, IDC_PHYSICAL_MEM, wx(mem_text)));
  grid->Add(new wxStaticText(this, IDC_DISK_FREE_STATIC, "Disk free:"));
  grid->Add(new wxStaticText(this, IDC_DISK_SPACE, wx(disk_text)));
  col->Add(grid, 0, wxALL, 10);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  col->Add(ok, 0, wxLEFT | wxBOTTOM, 10);
  SetSizerAndFit(col);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_ABOUTBOX, texts);
  // The language texts may name the template's copyright: the variant's own stays.
  if (mvp)
    if (wxWindow* c = FindWindow(IDC_COPYRIGHT_STATIC)) c->SetLabel(kShortCopyright);
  if (wxWindow* c = FindWindow(IDC_PROGRAM_NAME)) c->SetLabel(wx(product));
  SetTitle(wx(GetProductTitle()));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnWebLink(); }, ID_HELP_TARVOLUNDONTHEWEB);
}

std::string CAboutDlg::ItemText(int id) const {
  const wxWindow* c = FindWindow(id);
  if (!c) return {};
  if (const auto* t = dynamic_cast<const wxTextCtrl*>(c)) return t->GetValue().utf8_string();
  return c->GetLabel().utf8_string();
}

bool CAboutDlg::WebButtonShown() const {
  const wxWindow* c = FindWindow(ID_HELP_TARVOLUNDONTHEWEB);
  return c && c->IsShown();
}

void CAboutDlg::OnWebLink() {
  wxLaunchDefaultBrowser(IsMvpEdition() ? kProductPage : maker_web_address());
}

void install_about_command(wxEvtHandler* handler) {
  if (!handler) return;
  // The menu relays the item to its command id.
  const int id = ID_APP_ABOUT;
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) {
    CAboutDlg dlg(nullptr);
    dlg.ShowModal();
  }, id);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
    e.Enable(true);
    e.SetText(wx(GetLangTextOr(41042, "About") + " " + GetProductTitle() + "..."));
  }, id);
  note_command_handler(ID_APP_ABOUT);
}

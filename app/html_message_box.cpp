#include "app/html_message_box.h"

#include <fcntl.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/html/htmlwin.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/settings_store.h"
#include "core/file_io.h"
#include "core/folder_registry.h"
#include "model/temp_files.h"

namespace {

constexpr int IDD_HTML_MSGBOX_DLG = 10812;
constexpr int IDC_HMBOX_CLOSE_BUTTON = 32590;
constexpr int IDC_HMBOX_BROWSER = 32569;
constexpr int kPosXId = 1980, kPosYId = 1981;  // STG_HTML_MSGBOX_POS_*
constexpr int kMinTakenSize = 100;

CHtmlMsgboxList g_list;

// The text byte for byte into a new page file of the temporary folder.
std::string write_page(const std::string& text) {
  const std::filesystem::path path = make_numbered_path(get_temp_dir(), "htmlmsg", "htm");
  if (path.empty()) return {};
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return path.string();
  write_full(fd, text.data(), text.size());
  ::close(fd);
  return path.string();
}

}  // namespace

std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

bool show_html_file(wxHtmlWindow* window, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (in && !text.str().empty()) {
    window->SetPage(wxString::FromUTF8(text.str()));
    return true;
  }
  window->SetPage("<html><body><p>The page " + wxString::FromUTF8(html_escape(path)) +
                  " could not be found.</p></body></html>");
  return false;
}

CHtmlMessageBox::CHtmlMessageBox(int mode, const std::string& text, int width, int height)
    : wxDialog(nullptr, IDD_HTML_MSGBOX_DLG, "Message", wxDefaultPosition, wxSize(332, 244),
               wxCAPTION | wxRESIZE_BORDER),
      mode_(mode) {
  browser_ = new wxHtmlWindow(this, IDC_HMBOX_BROWSER);
  auto* close = new wxButton(this, IDC_HMBOX_CLOSE_BUTTON, "Close");
  close->SetDefault();
  if (mode == 0) {
    page_file_ = write_page(text);
    if (!page_file_.empty()) show_html_file(browser_, page_file_);
  } else {
    show_html_file(browser_, (get_system_dir() / "html" / text).string());
  }
  int x = 400, y = 300;
  settings_get_int(kPosXId, x);
  settings_get_int(kPosYId, y);
  if (width > kMinTakenSize && height > kMinTakenSize)
    SetSize(x, y, width, height);
  else
    Move(x, y);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RequestClose(); }, IDC_HMBOX_CLOSE_BUTTON);
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const int k = e.GetKeyCode();
    if (k == WXK_ESCAPE || k == WXK_RETURN || k == WXK_NUMPAD_ENTER) RequestClose(); else e.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { RequestClose(); });
  Bind(wxEVT_SIZE, &CHtmlMessageBox::OnSize, this);
  wxSizeEvent first(GetClientSize());
  OnSize(first);
}

CHtmlMessageBox::~CHtmlMessageBox() {
  const wxPoint p = GetPosition();
  settings_set_int(kPosXId, p.x);
  settings_set_int(kPosYId, p.y);
}

void CHtmlMessageBox::RequestClose() {
  CallAfter([this] { OnCloseHtmlMessageBox(this); });
}

void CHtmlMessageBox::OnSize(wxSizeEvent& e) {
  const wxSize c = GetClientSize();
  browser_->SetSize(2, 3, c.x - 5, c.y - 32);
  if (wxWindow* b = FindWindow(IDC_HMBOX_CLOSE_BUTTON)) {
    const wxSize s = b->GetBestSize();
    b->SetSize(c.x - s.x - 3, c.y - s.y - 2, s.x, s.y);
  }
  e.Skip();
}

void CHtmlMsgboxList::Add(CHtmlMessageBox* box, const std::string& file) { entries_.push_back({box, file}); }

void CHtmlMsgboxList::Remove(CHtmlMessageBox* box) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->box != box) continue;
    if (!it->file.empty()) {
      std::error_code ec;
      std::filesystem::remove(it->file, ec);
    }
    entries_.erase(it);
    return;
  }
}

const CHtmlMsgboxList::Entry* CHtmlMsgboxList::Find(const CHtmlMessageBox* box) const {
  for (const Entry& e : entries_)
    if (e.box == box) return &e;
  return nullptr;
}

CHtmlMsgboxList& html_msgbox_list() { return g_list; }

namespace {

CHtmlMessageBox* open_box(int mode, const char* text, int width, int height) {
  if (!text || !wxTheApp) return nullptr;
  auto* box = new CHtmlMessageBox(mode, text, width > 0 ? width : 0, height > 0 ? height : 0);
  g_list.Add(box, box->PageFile());
  box->ShowWithoutActivating();
  box->Raise();
  return box;
}

}  // namespace

CHtmlMessageBox* ShowHtmlMessage(const char* text, int width, int height) {
  return open_box(0, text, width, height);
}

CHtmlMessageBox* ShowHtmlMessagePage(const char* page, int width, int height) {
  return open_box(1, page, width, height);
}

int OnCloseHtmlMessageBox(CHtmlMessageBox* box) {
  if (!box) return 1;
  box->Hide();
  g_list.Remove(box);
  box->Destroy();
  return 0;
}

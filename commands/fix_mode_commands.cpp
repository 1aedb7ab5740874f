#include "commands/fix_mode_commands.h"

#include <wx/utils.h>

#include "app/macros.h"
#include "app/main_frame.h"
#include "app/operation_mode_dlg.h"
#include "app/settings_store.h"
#include "app/shell_doc.h"
#include "commands/operation_frame.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "platform/process.h"

namespace {

constexpr int IDS_PROMPTED_MODE_NOTE = 41446;
constexpr int kPrompted = 1, kExpert = 2;

FixModeFrame g_frame;
void (*g_opener)(const std::string& url) = nullptr;
// Set for the rest of the run once the prompted-mode note was shown.
int g_note_shown = 0;

int mode() {
  if (g_frame.mode) return g_frame.mode();
  return g_main_frame ? g_main_frame->prompted_mode() : kExpert;
}
void set_mode(int m) {
  if (g_frame.set_mode)
    g_frame.set_mode(m);
  else if (g_main_frame)
    g_main_frame->SetPromptedMode(m);
}
bool bar_visible() {
  if (g_frame.bar_visible) return g_frame.bar_visible() != 0;
  return g_main_frame && g_main_frame->IsFixHelpBarVisible();
}
void show_bar() {
  if (g_frame.show_bar)
    g_frame.show_bar();
  else if (g_main_frame)
    g_main_frame->ShowFixHelpBar();
}
void hide_bar() {
  if (g_frame.hide_bar)
    g_frame.hide_bar();
  else if (g_main_frame)
    g_main_frame->HideFixHelpBar();
}

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

FixModeFrame& fix_mode_frame() { return g_frame; }
void set_url_opener(void (*open)(const std::string& url)) { g_opener = open; }
void fix_mode_commands_reset() {
  g_frame = FixModeFrame{};
  g_opener = nullptr;
  g_note_shown = 0;
}

void OnPromptedMode() {
  if (mode() != kPrompted) {
    if (!g_note_shown) {
      MsgBoxOk(GetLangText(IDS_PROMPTED_MODE_NOTE).c_str());
      g_note_shown = 1;
    }
    set_mode(kPrompted);
    if (!bar_visible()) show_bar();
  } else {
    set_mode(kExpert);
    if (bar_visible()) hide_bar();
  }
}

void OnExpertMode() {
  if (mode() == kPrompted) hide_bar();
  set_mode(kExpert);
}

bool prompted_mode_enabled() {
  if (mode() == kPrompted && !bar_visible()) set_mode(kExpert);
  return GetOperationStatus() == 0;
}
bool expert_mode_enabled() { return macro_recording == 0 && GetOperationStatus() == 0; }
bool prompted_mode_checked() { return mode() == kPrompted; }
bool expert_mode_checked() { return mode() == kExpert; }

void OnChooseOperationMode() {
  if (CShellDoc* doc = current_document()) doc->OnChooseOperationMode();
}

void OnSolidAutorepair() {}
void OnTriangleSkin() {}

void OnShowHiddenMessageBoxes() {
  settings_clear_message_box_hides();
  MsgBoxOk("All message box hide flags have been reset.");
}

std::string tutorial_url(const std::filesystem::path& help_folder, bool full_product) {
  const std::filesystem::path page =
      help_folder / (full_product ? "Tutorials/MVPTutorials.htm" : "tutorials/RVTutorials.htm");
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char ch : page.generic_string()) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

void OnShowTutorials() {
  const std::string url = tutorial_url(program_folder() / "help", IsMvpEdition() != 0);
  if (g_opener)
    g_opener(url);
  else
    wxLaunchDefaultBrowser(wxString::FromUTF8(url), wxBROWSER_NOBUSYCURSOR);
}

#include "app/message_boxes.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <cstdio>

#include "app/command_line.h"
#include "app/hidable_msgbox.h"
#include "app/language.h"
#include "app/settings_store.h"

namespace {

AskStringWindow g_ask_string = nullptr;

bool quiet() { return g_switches.quiet_mode_flag != 0; }

std::string text_of(const char* text) { return text ? text : ""; }

// Without a running application a box writes its text to the error stream.
void write_text(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// The button of a box that quiet mode and a run without toolkit take.
int first_button(int type) {
  switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

wxWindow* box_parent() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

class ToolkitUi : public MessageBoxUi {
 public:
  void Beep() override {
    if (wxTheApp) wxBell();
  }

  int ShowBox(const std::string& text, int type) override {
    return ShowTitledBox(text, wxTheApp ? wxTheApp->GetAppDisplayName().utf8_string() : std::string(),
                         type);
  }

  int ShowTitledBox(const std::string& text, const std::string& title, int type) override {
    if (!wxTheApp) {
      write_text(text);
      return first_button(type);
    }
    const int buttons = type & MB_TYPEMASK;
    const int def = type & MB_DEFMASK;
    long style = wxCENTRE;
    switch (buttons) {
      case MB_OKCANCEL:
      case MB_RETRYCANCEL:
        style |= wxOK | wxCANCEL;
        if (def == MB_DEFBUTTON2) style |= wxCANCEL_DEFAULT;
        break;
      case MB_YESNO:
        style |= wxYES_NO;
        if (def == MB_DEFBUTTON2) style |= wxNO_DEFAULT;
        break;
      case MB_YESNOCANCEL:
      case MB_ABORTRETRYIGNORE:
        style |= wxYES_NO | wxCANCEL;
        if (def == MB_DEFBUTTON2) style |= wxNO_DEFAULT;
        if (def == MB_DEFBUTTON3) style |= wxCANCEL_DEFAULT;
        break;
      default:
        style |= wxOK;
        break;
    }
    switch (type & MB_ICONMASK) {
      case MB_ICONERROR:
        style |= wxICON_ERROR;
        break;
      case MB_ICONQUESTION:
        style |= wxICON_QUESTION;
        break;
      case MB_ICONWARNING:
        style |= wxICON_WARNING;
        break;
      case MB_ICONINFORMATION:
        style |= wxICON_INFORMATION;
        break;
      default:
        break;
    }
    // The toolkit's own box is a native dialog that EndModal cannot end; this
    // one is a wxDialog, which a session's end closes as every other one.
    wxGenericMessageDialog box(box_parent(), wxString::FromUTF8(text), wxString::FromUTF8(title),
                               style);
    if (buttons == MB_RETRYCANCEL) box.SetOKCancelLabels("Retry", "Cancel");
    if (buttons == MB_ABORTRETRYIGNORE) box.SetYesNoCancelLabels("Abort", "Retry", "Ignore");
    // A box asked before its frame is on the screen may be stacked under it.
    box.CallAfter([&box] { box.Raise(); });
    const int answer = box.ShowModal();
    switch (buttons) {
      case MB_OKCANCEL:
        return answer == wxID_OK ? IDOK : IDCANCEL;
      case MB_RETRYCANCEL:
        return answer == wxID_OK ? IDRETRY : IDCANCEL;
      case MB_YESNO:
        return answer == wxID_YES ? IDYES : IDNO;
      case MB_YESNOCANCEL:
        return answer == wxID_YES ? IDYES : answer == wxID_NO ? IDNO : IDCANCEL;
      case MB_ABORTRETRYIGNORE:
        return answer == wxID_YES ? IDABORT : answer == wxID_NO ? IDRETRY : IDIGNORE;
      default:
        return IDOK;  // a box with only OK is always confirmed
    }
  }

  bool AskText(const std::string& title, const std::string& prompt,
               std::string& value) override {
    if (!wxTheApp) return false;
    if (g_ask_string) return g_ask_string(title, prompt, value);
    wxTextEntryDialog dialog(box_parent(), wxString::FromUTF8(prompt), wxString::FromUTF8(title),
                             wxString::FromUTF8(value));
    if (dialog.ShowModal() != wxID_OK) return false;
    value = dialog.GetValue().utf8_string();
    return true;
  }

  int RunHidable(HidableBoxSetup& box) override {
    if (!wxTheApp) {
      write_text(box.text);
      return IDOK;
    }
    CHidableMsgboxDlg dialog(box);
    return dialog.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
  }

  void BeginWait() override {
    if (wxTheApp) wxBeginBusyCursor();
  }
  // Ended and begun again, so that windows made since get the cursor too.
  void RestoreWait() override {
    if (!wxTheApp) return;
    if (wxIsBusy()) wxEndBusyCursor();
    wxBeginBusyCursor();
  }
  void EndWait() override {
    if (wxTheApp && wxIsBusy()) wxEndBusyCursor();
  }
};

ToolkitUi g_toolkit_ui;
MessageBoxUi* g_ui = nullptr;
int g_busy_cursor = 0;

MessageBoxUi& ui() { return g_ui ? *g_ui : g_toolkit_ui; }

// The toolkit's box adds the icon of the box type when the type has none.
int with_type_icon(int type) {
  if (type & MB_ICONMASK) return type;
  switch (type & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL:
      return type | MB_ICONWARNING;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return type | MB_ICONQUESTION;
    default:
      return type;
  }
}

int show(const std::string& text, int type) { return ui().ShowBox(text, with_type_icon(type)); }

int box_warn(const char* text) {
  const std::string t = text_of(text);
  if (quiet()) return 1;
  ui().Beep();
  return show(t, MB_OK | MB_ICONWARNING) == IDOK ? 1 : 0;
}

int box_ok(const char* text) {
  const std::string t = text_of(text);
  if (quiet()) return 1;
  return show(t, MB_OK) == IDOK ? 1 : 0;
}

int box_ok_cancel(const char* text) {
  const std::string t = text_of(text);
  if (quiet()) return 1;
  return show(t, MB_OKCANCEL) == IDOK ? 1 : 0;
}

int box_yes_no(const char* text) {
  const std::string t = text_of(text);
  if (quiet()) return 1;
  return show(t, MB_YESNO) == IDYES ? 1 : 0;
}

int box_yes_no_cancel(const char* text) {
  const std::string t = text_of(text);
  if (quiet()) return 1;
  const int answer = show(t, MB_YESNOCANCEL);
  return answer == IDYES ? 1 : answer == IDNO ? 0 : 2;
}

int box_question(const char* text, int yes_default) {
  const std::string t = text_of(text);
  if (quiet()) return 1;
  const int def = yes_default == 1 ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
  return show(t, MB_YESNO | MB_ICONQUESTION | def) == IDYES ? 1 : 0;
}

void begin_busy_cursor() {
  if (g_busy_cursor)
    ui().RestoreWait();
  else
    ui().BeginWait();
  g_busy_cursor = 1;
}

void end_busy_cursor() {
  if (g_busy_cursor) ui().EndWait();
  g_busy_cursor = 0;
}

// The core's messages: error reports in a warning box, every text also on
// the error stream.
void output_message(MessageKind kind, const char* text) {
  write_text(text_of(text));
  if (kind == MessageKind::kError) box_warn(text);
}

// The first kInputTextMax characters (UTF-8 sequences) of the text.
void keep_input_chars(std::string& text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == kInputTextMax) {
      text.resize(i);
      return;
    }
    ++chars;
  }
}

int input_text_with(const std::string& title, const std::string& prompt, std::string& value, bool with_value) {
  if (quiet()) return 0;
  std::string entry = with_value ? value : std::string();
  if (!ui().AskText(title, prompt, entry)) return 0;
  keep_input_chars(entry);
  value = std::move(entry);
  return 1;
}

int input_text(int32_t title_id, int32_t prompt_id, std::string& value, bool with_value) {
  return input_text_with(GetLangString(title_id, 0), GetLangString(prompt_id, 0), value, with_value);
}

}  // namespace

void MsgBoxIdWarn(int32_t id) {
  const std::string t = GetLangString(id, 0);
  if (quiet()) return;
  ui().Beep();
  show(t, MB_OK);
}

int MsgBoxIdYesNoCancel(int32_t id) {
  const std::string t = GetLangString(id, 0);
  if (quiet()) return IDYES;
  ui().Beep();
  return show(t, MB_YESNOCANCEL);
}

int MsgBoxIdYesNo(int32_t id) {
  const std::string t = GetLangString(id, 0);
  if (quiet()) return IDYES;
  ui().Beep();
  return show(t, MB_YESNO);
}

int MsgBox(const char* text, int type, int /*help_id*/) {
  const std::string t = text_of(text);
  if (quiet()) return 1;
  return show(t, type);
}

int MsgBoxTitled(const char* text, const char* title, int type) {
  const std::string t = text_of(text);
  if (quiet()) return 1;
  return ui().ShowTitledBox(t, text_of(title), with_type_icon(type));
}

int HidableMsgBox(const char* text, int button_set, int icon_kind, int default_button,
                  int32_t hide_setting_id) {
  HidableBoxSetup box;
  box.text = text_of(text);
  box.button_set = button_set;
  box.icon_kind = icon_kind;
  box.default_button = default_button;
  box.hide_setting_id = hide_setting_id;
  int hidden = 0;
  settings_get_int(hide_setting_id, hidden);
  if (hidden != 0) return kHiddenMsgBox;
  // A remote-controlled run must not wait for a box.
  if (quiet()) return 1;
  return ui().RunHidable(box) == IDOK ? 1 : 0;
}

int HidableMsgBoxStyle1(const char* text, int32_t hide_setting_id) {
  if (quiet()) return 1;
  return HidableMsgBox(text, 1, 1, 1, hide_setting_id);
}

int HidableMsgBoxStyle2(const char* text, int32_t hide_setting_id) {
  if (quiet()) return 1;
  return HidableMsgBox(text, 2, 1, 1, hide_setting_id);
}

int HidableMsgBoxStyle4(const char* text, int32_t hide_setting_id) {
  if (quiet()) return 1;
  return HidableMsgBox(text, 4, 1, 1, hide_setting_id);
}

int InputTextDlg(int32_t title_id, int32_t prompt_id, std::string& value) {
  return input_text(title_id, prompt_id, value, false);
}

int InputTextDlgInit(int32_t title_id, int32_t prompt_id, std::string& value) {
  return input_text(title_id, prompt_id, value, true);
}

int InputTextDlgWith(const std::string& title, const std::string& prompt, std::string& value) {
  return input_text_with(title, prompt, value, false);
}

int IsBusyCursor() { return g_busy_cursor; }

void HidableBoxSetup::OnHideCheck(int checked) {
  check = checked ? 1 : 0;
  settings_set_int(hide_setting_id, check);
}

void install_message_box_services() {
  ShellServices s = shell_services();
  s.msg_box_ok = box_ok;
  s.msg_box_warn = box_warn;
  s.msg_box_yes_no = box_yes_no;
  s.msg_box_ok_cancel = box_ok_cancel;
  s.msg_box_yes_no_cancel = box_yes_no_cancel;
  s.msg_box_question = box_question;
  s.begin_busy_cursor = begin_busy_cursor;
  s.end_busy_cursor = end_busy_cursor;
  s.message_output = output_message;
  shell_services_install(s);
}

MessageBoxUi& toolkit_message_box_ui() { return g_toolkit_ui; }

void set_message_box_ui(MessageBoxUi* ui) { g_ui = ui; }

void set_ask_string_window(AskStringWindow window) { g_ask_string = window; }

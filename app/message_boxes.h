// Message boxes, text input and the wait cursor of the whole program.
//
// Every question and notice goes through these functions rather than the
// toolkit's boxes: they fetch texts by id in the current language, beep for
// warnings and, in quiet mode (switch -xw), show nothing and answer at once,
// so that a remote-controlled run never blocks:
//   the id-based Yes/No forms answer IDYES (6), MsgBoxIdWarn does nothing,
//   the text forms and MsgBox answer 1, the text-input boxes 0 (the value
//   untouched), the hidable-box styles 1.
// MsgBoxOk, MsgBoxWarn, MsgBoxYesNo, MsgBoxOkCancel, MsgBoxYesNoCancel,
// MsgBoxQuestion, BeginBusyCursor and EndBusyCursor are the entry points of
// core/shell.h, so that the libraries below reach the same boxes;
// install_message_box_services puts this file's forms behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/operation_status.h"
#include "core/shell.h"

// Box types as the callers pass them to MsgBox: buttons, icon, default button.
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_ABORTRETRYIGNORE = 0x2;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_YESNO = 0x4;
constexpr int MB_RETRYCANCEL = 0x5;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int MB_DEFBUTTON1 = 0x000;
constexpr int MB_DEFBUTTON2 = 0x100;
constexpr int MB_DEFBUTTON3 = 0x200;
constexpr int MB_TYPEMASK = 0xF;
constexpr int MB_ICONMASK = 0xF0;
constexpr int MB_DEFMASK = 0xF00;

// The button a box was closed with.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// What HidableMsgBox answers for a box the user has hidden.
constexpr int kHiddenMsgBox = -999;
// Characters of an entered text that the text-input boxes hand back.
constexpr std::size_t kInputTextMax = 254;

// Boxes by string id (selector 0 of GetLangString; an id without text gives
// an empty box). Each beeps first.
void MsgBoxIdWarn(int32_t id);
// IDYES, IDNO or IDCANCEL.
int MsgBoxIdYesNoCancel(int32_t id);
// IDYES or IDNO.
int MsgBoxIdYesNo(int32_t id);

// The toolkit's box with exactly that type (the icon of the type added when
// the type has none); the button's id. The help id is not used.
int MsgBox(const char* text, int type, int help_id);
// The same box under a title of its own.
int MsgBoxTitled(const char* text, const char* title, int type);

// The settings for a hidable box: button set 1 OK, 2 OK and Cancel, 3 Retry
// and Cancel, 4 Yes and No; icon kind 2 information, 3 question, 4 error,
// any other warning; default button 1 or 2.
// HidableMsgBox answers kHiddenMsgBox without showing anything while the
// integer setting hide_setting_id is nonzero (a missing setting counts as 0);
// else it shows the box with its "Don't show this anymore" check box, which
// sets the setting as soon as it is ticked, and answers 1 when the first
// button closed it, else 0. In quiet mode a box that is not hidden is not
// shown either and answers 1.
int HidableMsgBox(const char* text, int button_set, int icon_kind, int default_button,
                  int32_t hide_setting_id);
// OK; OK and Cancel; Yes and No; each with the warning icon and the first
// button as default. Quiet mode answers 1 whatever the setting.
int HidableMsgBoxStyle1(const char* text, int32_t hide_setting_id);
int HidableMsgBoxStyle2(const char* text, int32_t hide_setting_id);
int HidableMsgBoxStyle4(const char* text, int32_t hide_setting_id);

// Asks for a text under the title and prompt of two string ids, starting
// empty; on OK stores at most kInputTextMax characters of the entry in value
// and answers 1; otherwise answers 0 and leaves value alone.
int InputTextDlg(int32_t title_id, int32_t prompt_id, std::string& value);
// The same, starting with value's text.
int InputTextDlgInit(int32_t title_id, int32_t prompt_id, std::string& value);
// The same as InputTextDlg under a title and prompt given as texts.
int InputTextDlgWith(const std::string& title, const std::string& prompt, std::string& value);

// Whether the wait cursor is on.
int IsBusyCursor();

// Puts the boxes, the wait cursor and the box for the core's error reports
// into the shell services of core/shell.h (the other services stay as they
// are). Start-up calls it once the toolkit runs.
void install_message_box_services();

// The hidable box as the toolkit shows it.
struct HidableBoxSetup {
  std::string text;
  int button_set = 1;
  int icon_kind = 1;
  int default_button = 1;
  int32_t hide_setting_id = 2030;  // STG_HD_REREPAIR_SELECTION
  int check = 0;                   // the check box's state

  // The check box was ticked (1) or cleared (0): the hide setting follows.
  void OnHideCheck(int checked);
};

// The toolkit's part of the boxes; tests put a scripted user in its place.
class MessageBoxUi {
 public:
  virtual ~MessageBoxUi() = default;
  // The warning beep.
  virtual void Beep() = 0;
  // Shows a modal box of that type (the icon already added); IDOK to IDNO.
  virtual int ShowBox(const std::string& text, int type) = 0;
  // The same under a title of its own; by default the box above.
  virtual int ShowTitledBox(const std::string& text, const std::string& /*title*/, int type) {
    return ShowBox(text, type);
  }
  // Asks for a text; true on OK with value holding the entry.
  virtual bool AskText(const std::string& title, const std::string& prompt,
                       std::string& value) = 0;
  // Shows the hidable box modally; IDOK for the first button, else IDCANCEL.
  virtual int RunHidable(HidableBoxSetup& box) = 0;
  // The wait cursor: shown, shown again after a dialog reset it, ended.
  virtual void BeginWait() = 0;
  virtual void RestoreWait() = 0;
  virtual void EndWait() = 0;
};

// The toolkit's implementation. Without a running wx application the boxes
// write their text to the error stream and answer as quiet mode does.
MessageBoxUi& toolkit_message_box_ui();
// Replaces the toolkit's part; null puts the toolkit's back.
void set_message_box_ui(MessageBoxUi* ui);
// The window the toolkit's text question shows (the dialogs' "Parameters ?"
// box); null: the toolkit's own text entry dialog.
using AskStringWindow = bool (*)(const std::string& title, const std::string& prompt,
                                 std::string& value);
void set_ask_string_window(AskStringWindow window);

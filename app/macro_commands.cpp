#include "app/macro_commands.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "app/command_ids.h"
#include "app/macro_files.h"
#include "app/macros.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "core/shell.h"
#include "model/selection.h"
#include "view/shortcuts.h"

namespace {

MacroCommandHooks g_hooks;

// A one-shot timer that runs a function.
class StepTimer : public wxTimer {
 public:
  void Run(int ms, std::function<void()> fn) {
    fn_ = std::move(fn);
    StartOnce(ms);
  }
  void Notify() override {
    std::function<void()> fn = std::move(fn_);
    fn_ = nullptr;
    if (fn) fn();
  }

 private:
  std::function<void()> fn_;
};

struct Playback {
  bool active = false;
  MacroRunOptions options;
  int done = 0;  // repetitions started
  bool refusal_shown = false;  // a line of a command that cannot be played was named
  std::unique_ptr<StepTimer> timer;
};

Playback g_play;

wxWindow* command_target() {
  if (g_main_frame) return g_main_frame;
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

void send_command(int command) {
  if (g_hooks.send_command) {
    g_hooks.send_command(command);
    return;
  }
  wxWindow* frame = command_target();
  if (!frame) return;
  wxCommandEvent event(wxEVT_MENU, menu_item_id(command));
  event.SetEventObject(frame);
  frame->GetEventHandler()->ProcessEvent(event);
}

void schedule(int ms, std::function<void()> next) {
  if (g_hooks.schedule) {
    g_hooks.schedule(ms, std::move(next));
    return;
  }
  if (ms <= 0 && wxTheApp) {
    wxTheApp->CallAfter(std::move(next));
    return;
  }
  if (!g_play.timer) g_play.timer = std::make_unique<StepTimer>();
  g_play.timer->Run(ms, std::move(next));
}

void list_play_state(bool playing) {
  if (macro_list_hooks().play_state) macro_list_hooks().play_state(playing);
}

void finish() {
  macro_file_stop_reading();
  if (g_play.active) list_play_state(false);
  g_play.active = false;
  macro_playing = macro_recording = macro_ask_params = macro_stop_requested = 0;
  // The timer may be the caller: it goes once the event loop is back.
  if (g_play.timer) {
    g_play.timer->Stop();
    if (wxTheApp) {
      StepTimer* timer = g_play.timer.release();
      wxTheApp->CallAfter([timer] { delete timer; });
    } else {
      g_play.timer.reset();
    }
  }
}

void next_line();

void next_repetition() {
  if (!g_play.active) return;
  if (macro_stop_requested || g_play.done >= g_play.options.repeat) {
    finish();
    return;
  }
  ++g_play.done;
  if (!macro_file_open(g_play.options.path, MacroFileMode::kRead)) {
    finish();
    return;
  }
  list_play_state(true);
  next_line();
}

// Names the first line of a playback whose command may not be played.
void name_refused_line(const MacroLine& line) {
  if (g_play.refusal_shown) return;
  g_play.refusal_shown = true;
  std::string name;
  if (const char* symbol = line.command >= 0 ? command_symbol_by_id(line.command) : nullptr) name = symbol;
  if (!line.operation.empty()) name += name.empty() ? line.operation : " (" + line.operation + ")";
  if (name.empty()) name = std::to_string(line.command);
  MsgBoxWarn(macro_refusal_text(name).c_str());
}

void send_and_continue() {
  if (!g_play.active) return;
  if (macro_stop_requested) {
    finish();
    return;
  }
  const MacroLine& line = current_macro_line();
  const int command = line.command;
  // Pseudo-command lines belong to the dialogs that read them; of the
  // others only the commands that record their lines are played.
  const bool pseudo = command >= 0 && command < 20;
  if (!pseudo) {
    if (macro_command_recordable(command))
      send_command(command);
    else
      name_refused_line(line);
  }
  next_line();
}

void next_line() {
  if (!g_play.active) return;
  if (macro_stop_requested) {
    finish();
    return;
  }
  if (!macro_line_read(current_macro_line(), true)) {
    macro_file_stop_reading();
    next_repetition();
    return;
  }
  if (g_play.options.stop_between && MsgBoxYesNoCancel(macro_text_continue().c_str()) != 1) {
    finish();
    return;
  }
  schedule(g_play.options.delay_seconds * 1000, send_and_continue);
}

bool several_selected() { return selection_count() > 1; }

}  // namespace

MacroCommandHooks& macro_command_hooks() { return g_hooks; }

bool macro_command_recordable(int command) {
  return command >= 0 &&
         std::find(std::begin(kMacroCommands), std::end(kMacroCommands), command) != std::end(kMacroCommands);
}

std::string macro_refusal_text(const std::string& name) {
  std::string text = GetLangTextOr(41785, "The macro command %s cannot be played back; its lines are passed over.");
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

bool macro_play_start(const MacroRunOptions& options) {
  if (g_play.active || macro_playing || macro_recording) return false;
  if (options.path.filename().empty()) {
    MsgBoxWarn(macro_text_name().c_str());
    return false;
  }
  g_play.active = true;
  g_play.options = options;
  if (g_play.options.delay_seconds < 0) g_play.options.delay_seconds = 0;
  g_play.done = 0;
  g_play.refusal_shown = false;
  macro_playing = 1;
  macro_recording = 0;
  macro_ask_params = options.ask_params ? 1 : 0;
  next_repetition();
  return true;
}

bool macro_play_active() { return g_play.active; }

void OnEditMacroCreate() {
  if (macro_recording) {
    macro_file_close();
    macro_recording = macro_playing = macro_stop_requested = 0;
    return;
  }
  if (macro_playing) return;
  std::filesystem::path path;
  if (g_hooks.ask_create) {
    if (!g_hooks.ask_create(path)) return;
  } else {
    CMacroDlg dlg(command_target());
    if (dlg.ShowModal() != wxID_OK) return;
    path = dlg.path();
  }
  if (path.filename().empty()) {
    MsgBoxWarn(macro_text_name().c_str());
    return;
  }
  if (macro_file_open(path, MacroFileMode::kWrite)) macro_recording = 1;
}

void OnEditMacroRun() {
  if (macro_playing || macro_recording) return;
  MacroRunOptions options;
  if (g_hooks.ask_run) {
    if (!g_hooks.ask_run(options)) return;
  } else {
    CMacroDlgRun dlg(command_target());
    if (dlg.ShowModal() != wxID_OK) return;
    options = dlg.options();
  }
  macro_play_start(options);
}

MacroCommandUi macro_create_ui() {
  MacroCommandUi ui;
  ui.enabled = !macro_playing && !several_selected();
  ui.text = macro_recording ? macro_text_close() : macro_text_create();
  return ui;
}

MacroCommandUi macro_run_ui() {
  MacroCommandUi ui;
  ui.enabled = !macro_playing && !macro_recording && !several_selected();
  return ui;
}

void install_macro_commands(wxEvtHandler* handler) {
  macro_files_install();
  install_macro_command_list();
  if (!handler) return;
  const int create = menu_item_id(ID_EDIT_MACRO_CREATE);
  const int run = menu_item_id(ID_EDIT_MACRO_RUN);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { OnEditMacroCreate(); }, create);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { OnEditMacroRun(); }, run);
  handler->Bind(
      wxEVT_UPDATE_UI,
      [](wxUpdateUIEvent& e) {
        const MacroCommandUi ui = macro_create_ui();
        e.Enable(ui.enabled);
        std::string text = ui.text;
        std::string key;
        if (GetShortcutLabel(ID_EDIT_MACRO_CREATE, key) && !key.empty()) text += "\t" + key;
        e.SetText(wxString::FromUTF8(text));
      },
      create);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(macro_run_ui().enabled); }, run);
  note_command_handler(ID_EDIT_MACRO_CREATE);
  note_command_handler(ID_EDIT_MACRO_RUN);
}

void macro_commands_reset() {
  g_play.active = false;
  finish();
  macro_files_reset();
  g_hooks = MacroCommandHooks{};
}

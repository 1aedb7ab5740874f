// The macro commands of the Edit menu: Create Macro starts a recording (and
// ends it, as "Macro ready"), Run Macro plays a macro file back. Playback
// sends each command to the main frame, which runs it to its end; the next
// line waits for the delay on a timer, so the program stays responsive and
// the command list's Cancel stops it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/macro_dialogs.h"

class wxEvtHandler;

// What the commands ask of the dialogs and the frame; null members use the
// real ones.
struct MacroCommandHooks {
  // Create Macro's dialog: the file to record into; false when cancelled.
  std::function<bool(std::filesystem::path& path)> ask_create;
  // Run Macro's dialog; false when cancelled.
  std::function<bool(MacroRunOptions& options)> ask_run;
  // Sends a command to the main frame and returns when it ended.
  std::function<void(int command)> send_command;
  // Runs `next` after `ms` milliseconds, from the event loop.
  std::function<void(int ms, std::function<void()> next)> schedule;
};
MacroCommandHooks& macro_command_hooks();

// Create Macro: ends a recording, else asks for the file and starts one.
void OnEditMacroCreate();
// Run Macro: asks for the file and starts the playback.
void OnEditMacroRun();
// Whether a macro file may play the command: the commands that write a
// macro line when recorded (the command table's macro column). Playback
// passes over the lines of other commands and names the first one.
bool macro_command_recordable(int command);
// The warning naming a command whose lines a playback passes over.
std::string macro_refusal_text(const std::string& name);

// Starts the playback of a macro; false when it did not start (the file did
// not open, the name is empty, a macro already runs).
bool macro_play_start(const MacroRunOptions& options);
// Whether a playback is under way.
bool macro_play_active();

struct MacroCommandUi {
  bool enabled = true;
  std::string text;  // the menu text (Create Macro only)
};
MacroCommandUi macro_create_ui();
MacroCommandUi macro_run_ui();

// Binds both commands and their update rules on the handler and notes them
// for the menus; installs the macro file services and the command list.
void install_macro_commands(wxEvtHandler* handler);

// Ends any playback and recording without asking, forgets the hooks (for
// tests).
void macro_commands_reset();

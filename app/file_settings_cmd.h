// The File Settings command (ID_FILE_CUSTOMIZE, "File Settings..."): the
// preference sheet's file input pages, also shown by the file input before
// it reads a file of a type whose settings are asked first. The five main
// input settings take part in macros.
#pragma once

#include <cstdint>

#include "app/command_ids.h"

class wxEvtHandler;

// Macro keys of the five input settings, with their defaults and ranges:
// "FileSettingsInpTol" float 0.5 in [-1, largest float], "FileSettingsUnits"
// int 2 in [0, 2], "FileSettingsRedoTc" int 0 in [0, 1], "FileSettingsCheck"
// int 1 in [0, 1], "FileSettingsSepVda" int 0 in [0, 1].
constexpr const char* kFileSettingsInpTol = "FileSettingsInpTol";
constexpr const char* kFileSettingsUnits = "FileSettingsUnits";
constexpr const char* kFileSettingsRedoTc = "FileSettingsRedoTc";
constexpr const char* kFileSettingsCheck = "FileSettingsCheck";
constexpr const char* kFileSettingsSepVda = "FileSettingsSepVda";

// What the command asks of the preference sheet and the views. Null
// entries: there is no sheet yet, no background to set, and the views are
// redrawn through the file output's hook or the active view's window.
struct FileSettingsHooks {
  // Shows the preference sheet in file-input mode, opened on the page of
  // file_settings_page_type, modally: 1 OK, 0 Cancel.
  int (*show_sheet)() = nullptr;
  // Sets the GL background colour from the display values.
  void (*set_background_colour)() = nullptr;
  // Redraws every view, with the reason.
  void (*redraw_all_views)(const char* reason) = nullptr;
};
FileSettingsHooks& file_settings_hooks();

// Per file type of the input dispatcher: nonzero when the sheet is shown
// before a file of that type is read. Types outside 0..kFileInputTypes-1
// have no flag.
constexpr int kFileInputTypes = 64;
extern int32_t file_input_ask_flags[kFileInputTypes];
// The file type whose page the sheet opens on (the last one set).
extern int32_t file_settings_page_type;
// Whether the last File Settings run was confirmed (1) or cancelled (0).
extern int file_settings_confirmed;

// The command (macro flag 1) and the file input (0): registers the five
// settings with the main frame's macro registry and replays the current
// macro line (flag 1);
// skips the sheet while a macro plays without asking; otherwise shows it:
// OK records the macro line (flag 1), Cancel puts the display values back,
// sets the background again and redraws. Without a sheet the stored values
// stand and the run counts as confirmed. Answers and keeps the result.
int OnFileCustomize(int macro_flag);

// Before the file input reads a file of the type: 1 at once in quiet mode,
// or unless (no macro plays and the type's flag is set) or (a macro plays
// and asks its parameters); otherwise the sheet opens on the type's page and
// the answer is 1 when it was confirmed, 0 when cancelled.
int32_t ask_file_settings_before_input(int32_t file_type);

// Binds the command (always enabled) on the handler.
void bind_file_settings_command(wxEvtHandler& handler);

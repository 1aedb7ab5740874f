// Macro files: the header, writing lines while recording, reading them back
// for playback, and the pseudo-commands that C-level parameter dialogs
// record.
//
// A macro file is text: line 1 "\\This is automatically generated ...",
// line 2 "Version=0.5;", then one macro line per command (app/macros.h).
// Lines are read whole, with or without a CR before the LF; a line longer
// than kMacroLineMax bytes is refused as a syntax error.
//
// Recording writes a temporary file next to the chosen one and renames it
// over the chosen file when the recording ends; a cancelled or failed
// recording leaves whatever was there before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/macros.h"

constexpr std::size_t kMacroLineMax = 65536;

// The two header lines, each without its line feed.
extern const char* const kMacroHeaderLine1;
extern const char* const kMacroHeaderLine2;

// The name ("MACRO_DLG_CANCEL") or title of a pseudo-command, or null when
// the number is not in the table.
const char* macro_dlg_name(int32_t number);
const char* macro_dlg_title(int32_t number);
// The number of a pseudo-command name, or -1.
int32_t macro_dlg_number(std::string_view name);
constexpr int32_t kMacroDlgCancel = 0;

// The command list window as the file code sees it; null members are
// skipped (no window).
struct MacroListHooks {
  // Shows a new list (an open one is closed first): recording or playing,
  // with the macro's file name.
  std::function<void(bool recording, const std::string& file_name)> show;
  std::function<void(const std::string& row)> add_row;
  std::function<void(int row)> select_row;
  std::function<void()> close;
  // Playback started (its "Macro ready" button disabled) or ended (that
  // button enabled as "Close Wnd", Cancel disabled).
  std::function<void(bool playing)> play_state;
};
MacroListHooks& macro_list_hooks();

// The macro messages (translated when the language has them).
std::string macro_text_file_open();    // "Macro file open failed."
std::string macro_text_file_read();    // "Macro file read failed."
std::string macro_text_file_write();   // "Macro file write failed."
std::string macro_text_file_close();   // "Macro file close failed."
std::string macro_text_syntax();       // "Macro file syntax error."
std::string macro_text_name();         // "Macro name not given."
std::string macro_text_continue();     // "Continue macro?"
std::string macro_text_create();       // "Create Macro"
std::string macro_text_close();        // "Macro ready"
std::string macro_text_recording();    // "Recording Macro:"
std::string macro_text_running();      // "Running Macro"
std::string macro_text_close_wnd();    // "Close Wnd"
std::string macro_text_repeat();       // the Run Macro dialog's repeat rule
std::string macro_text_delay();        // and its delay rule

enum class MacroFileMode { kWrite, kRead };

// Opens the macro file: for writing (recording) the header is written and
// the list shown in recording form; for reading the header is checked, the
// list filled with every line, and the file opened again after the header.
// 1 on success; 0 after the warning. Sets MacroServices::write_line while a
// recording is open.
int macro_file_open(const std::filesystem::path& path, MacroFileMode mode);
// Whether a macro file is open, and its path (the last opened).
bool macro_file_is_open();
const std::filesystem::path& macro_file_path();

// Reads the next line of the open file into `line` (nothing, 1, while no
// macro plays). With `play` the list's next row is selected; without it a
// row is added. 1 for a line; 0 at the end of the file, at a
// MACRO_DLG_CANCEL line or after a warning (read failed, syntax error); the
// file is closed at the end and after a warning.
int macro_line_read(MacroLine& line, bool play);

// Ends the open macro file: closes the list window and the file. A
// recording is renamed over the chosen file, or dropped when
// macro_stop_requested is set (the flag is then cleared). 0 after a warning
// when a write or the close failed (the chosen file is left as it was).
int macro_file_close();

// Closes a file open for reading, quietly; the list stays.
void macro_file_stop_reading();

// Installs the macro file as MacroServices' pseudo names and titles and the
// list's row for recorded lines.
void macro_files_install();
// Closes any open file without renaming it, forgets the path and the list
// hooks (for tests).
void macro_files_reset();

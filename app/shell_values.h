// Program-wide values of the application shell, its windows and the document
// that the settings fill at start-up (app/core_values.h) and that go back
// into the settings at exit.
#pragma once

struct ShellValues {
  // The main window's place and size; a negative width opens it maximised,
  // an x position below -19 leaves the system's default place.
  int window_x = 0;       // STG_NT_WINDOW_POSITIONX
  int window_y = 0;       // STG_NT_WINDOW_POSITIONY
  int window_width = 800;   // STG_NT_WINDOW_SIZEX
  int window_height = 600;  // STG_NT_WINDOW_SIZEY
  // Dialogs offered at start-up.
  int choose_units_dialog = 1;    // STG_CHOOSE_UNITS_DLG_SHOW
  int operation_mode_dialog = 1;  // STG_OPERATION_MODE_DLG_SHOW
  int instructions_dialog = 1;    // STG_INSTRUCTIONS_DLG_SHOW
  // The filters the document's open and save dialogs start with.
  int file_open_filter = 1;  // STG_FILE_OPEN_FILTER
  int file_save_filter = 1;  // STG_FILE_SAVE_FILTER
  // The undo history.
  int undo_enabled = 1;     // STG_UNDO_ENABLED
  int undo_max_level = 20;  // STG_UNDO_MAX_LEVEL
};

extern ShellValues g_shell_values;
inline ShellValues& shell_values() { return g_shell_values; }

// The switch that lets the text message boxes appear (STG_TXT_MSGBOX_SHOW_CMD_TIPS).
void SetTxtMessageBoxesEnabled(int flag);
int AreTxtMessageBoxesEnabled();

// Back to the start values.
void shell_values_reset();

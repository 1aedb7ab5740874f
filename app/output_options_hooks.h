// The output-options dialogs of the save rows (STL, DXF, IGES) live above the
// shell: the program installs them here at start-up, and the "Properties"
// button of the Save As dialog reaches them through this table.
#pragma once

class wxWindow;

constexpr int IDC_FILE_OUTPUT_PROPERTIES = 30044;

struct OutputOptionsHooks {
  // Runs the options dialog of the file type modally over the parent; true
  // for OK, after which the program-wide output options hold the choice.
  bool (*run)(int file_type, wxWindow* parent) = nullptr;
};
OutputOptionsHooks& output_options_hooks();

// Whether rows of the file type have output options: STL, DXF and IGES.
bool file_type_has_output_options(int file_type);

// Reduce File and STL Chop: commands on an STL file on disk rather than on
// the loaded model. Both read the file's triangle count and box without
// loading it and ask for the slabs in one dialog; Reduce File then cuts,
// reduces and loads the file as a new model, STL Chop writes the slabs
// beside an output file.
#pragma once

#include <string>

// What the slab dialog shows and edits.
struct SlabDialogValues {
  std::string file;
  int triangles = 0;
  float extents[3] = {};  // x, y, z
  int axis = 0;           // 0 x, 1 y, 2 z
  int splits = 5;         // 2 to 1000
};

// The windows of the commands; null file choosers take the program's own
// (the document's open dialog, a save dialog). The slab dialog is installed
// by the program; without it both commands are disabled. true for OK.
struct StlFileCommandHooks {
  bool (*choose_input)(std::string* path) = nullptr;
  bool (*slab_dialog)(SlabDialogValues* values) = nullptr;
  bool (*choose_output)(std::string* path) = nullptr;
};
StlFileCommandHooks& stl_file_command_hooks();

// The report after Reduce File: 40703 "Reduction %.2f %%" with the share of
// the file's triangles taken away, in percent; before is not 0.
std::string reduction_report(int before, int after);

// Idle, and the slab dialog installed.
bool stl_file_commands_enabled();

void OnReduceStlFile();
void OnStlChop();

// Tools > Ring CNC...: the parameters dialog, the save dialog and the ring
// CNC file of the first selected record (model/ops/ring_cnc.h). The
// parameters dialog lives above the commands: until it is installed the
// command stays disabled.
#pragma once

#include <string>

class wxEvtHandler;

struct RingCncParams {
  int kind = 0;         // 0 trajectory path, 1 drill coordinates
  int output_type = 0;  // 0 angle, 1 absolute points, 2 incremental points
  int points_per_segment = 4;
  float step_angle = 2.0f;
};

struct RingCncHooks {
  // The parameters dialog on the presets; 1 for OK.
  int (*run_dialog)(RingCncParams* p) = nullptr;
  // The save dialog from the proposed folder and name; false for Cancel.
  // Null: the toolkit's dialog.
  bool (*choose_path)(const std::string& folder, const std::string& name, std::string* path) = nullptr;
};
RingCncHooks& ring_cnc_hooks();
void ring_cnc_hooks_reset();

// The folder and the file name the save dialog proposes for the document's
// path name: its folder, its file name without the extension ("Untitled"
// for an unnamed document).
void ring_cnc_proposal(const std::string& path_name, std::string* folder, std::string* name);

bool ring_cnc_enabled();
// The command: dialog, file, writer. 1 when a file was written.
int OnRingCnc();

void install_ring_cnc_command(wxEvtHandler* handler);

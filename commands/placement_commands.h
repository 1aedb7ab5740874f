// Print preparation commands that place things with the mouse or cut a
// model up: Drain Hole..., Split..., New Shell, Apply Pins, Add Pin Node and
// the pin rows that do nothing. Drain Hole and Split run in the windows of
// app/placement_tools.h and stay disabled without them.
#pragma once

#include <cstdint>

// The command handlers.
void OnDrainHole();
void OnCurveCutter();
void OnEditAdd();
void OnAddPin();
void OnDeletePin();
void BeginAddPin();

// The completion of Drain Hole: the holes cut into the shell and the result
// repaired; at once after the holes are placed, or when the interactive
// scale of the holes ends.
void FinishDrainHoles();

// The repair of an operation's result shell: gap fill (tolerance -3) only
// where the operands had no closed intersection polygons, stitching at a
// thousandth of the shell's size, the user's gap settings put back
// afterwards. The repaired shell, null when the repair made none; a stop
// by the user is told and sets *stopped (may be null).
int32_t* repair_operation_result(int32_t* shell, int closed_polygons, const char* suffix,
                                 bool* stopped = nullptr);

// The cut of Split on the current selection.
void DoSplit();
// New Shell: an empty group "Part" at the end of the model, made current
// and its tree label edited; the macro flag records and replays the line.
// 1, or 0 when no group could be made.
int AddNewShell(int macro);
// Apply Pins: the connect window in pin mode.
void StartApplyPins();
// A pin node at the point on the current model (the pin placement's end).
void AddPinToModel(const double point[3]);

// Split's plane hint for the cutter: the axis ('Y' or 'Z'), the coordinate
// and whether the active pane shows an axis view.
struct SplitPlaneHint {
  char axis = 'Z';
  double coordinate = 0.0;
  int axis_view = 0;
};
SplitPlaneHint& split_plane_hint();
// The hint for view kind (-1 free, 0 to 5 the axis views) over the current
// selection.
void compute_split_plane_hint(int view_kind);

// Enable rules of the rows.
bool drain_hole_enabled();
bool curve_cutter_enabled();
bool apply_pins_enabled();
bool add_pin_node_enabled();

// Installs the surface point-and-normal pick (when none is installed), the
// pin placement's end and the drain holes' scale continuation.
void install_placement_commands();

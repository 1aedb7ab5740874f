// The windows of the Connect, Drain Hole and Split commands, reached through
// hooks that the windows install at start-up. The commands show a window,
// run the one pick loop and hand each click to it; OK and Cancel only record
// the outcome and end the loop, after which the command reads the outcome
// and the positions and builds what was asked. Without the hooks the windows
// are not available.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The two placement windows.
enum PlacementKind : int { kPlaceConnectors = 0, kPlaceDrainHoles = 1 };

// End states of a placement window.
enum PlacementEnd : int { kPlacementRunning = 0, kPlacementOk = 1, kPlacementCancel = 2 };

// A clicked position: x, y, z and three values handed in with the click
// (0, 0, 1 for a new node until they are set); in the order of the clicks.
struct PlacementPosition {
  double v[6] = {0, 0, 0, 0, 0, 1};
  std::unique_ptr<PlacementPosition> next;
};

struct PlacementToolHooks {
  // The connector window's size text, set before create.
  void (*set_size_text)(int kind, const std::string& text) = nullptr;
  // The connector window's proposal for the diameter and the length, set
  // before create (the settings change only on OK); without one the window
  // starts from the stored values.
  void (*propose_size)(int kind, float value) = nullptr;
  // Loads the window's fields and shows it (end state 0); false when it
  // could not.
  bool (*create)(int kind) = nullptr;
  // Removes the position within one marker size of v, else appends v; 1, or
  // 0 when no node could be made.
  int (*toggle_position)(int kind, const double v[6]) = nullptr;
  // The first position (walk by next); null when none.
  const PlacementPosition* (*first_position)(int kind) = nullptr;
  void (*free_positions)(int kind) = nullptr;
  // kPlacementRunning, kPlacementOk or kPlacementCancel.
  int (*end_state)(int kind) = nullptr;
  // Hides the window and unregisters it (it is kept for the next use).
  void (*destroy)(int kind) = nullptr;
  // The drain-hole shape chosen on OK: 0 square, 1 round.
  int (*drain_shape)() = nullptr;

  // The Split tool's entry points.
  void (*start_split)() = nullptr;
  void (*straight_line_split)() = nullptr;
  // The coordinate along the view's vertical axis (the Split command's
  // stored split value).
  void (*value_split)(double coordinate) = nullptr;
  // Whether the Split tool runs.
  bool (*split_running)() = nullptr;

  // Filled by the program for the windows: ends a running pick loop; waits
  // for a click in the 3D view (client pixels), 0 when cancelled.
  void (*end_picking)() = nullptr;
  int (*pick_point)(int* x, int* y) = nullptr;
  // Shows a changed or new record in the tree (null: the tree rebuilt).
  void (*changes_to_model_tree)(int32_t* rec) = nullptr;
};
PlacementToolHooks& placement_tool_hooks();
void placement_tool_hooks_reset();

// Whether the hooks the placement commands need are installed.
bool placement_dialogs_available();
// Whether the hooks the Split command needs are installed.
bool split_tool_available();

// "Connect models" and "Drain Hole": the twin modeless windows in which the
// user clicks connector or drain-hole positions on a model while the
// command's pick loop runs. Each click toggles a position: one within one
// marker size (the current diameter) of an existing position removes it,
// else a new one is appended; OK is enabled exactly while positions exist.
// The positions are drawn as red cubes of the marker size over the kept
// frame. OK stores the fields and Cancel stores nothing; both only set the
// end state and end the pick loop, and the command reads the outcome.
//
// The drain-hole window proposes a tenth of the selection's largest extent
// for the diameter and the wall thickness; the proposal is stored on OK only.
//
// The state below works without a window; the windows (made once, hidden,
// without parent) show it. install_placement_dialogs fills
// placement_tool_hooks() with them.
#pragma once

#include <string>
#include <vector>

#include "app/placement_tools.h"
// The connector types and their codes (ConnectorType, connector_type_code).
#include "model/operation_values.h"

class wxDialog;

constexpr int IDD_CONNECT_MODELS_DLG = 10601;
constexpr int IDD_DRAIN_HOLE = 10284;
constexpr int IDC_CONNECT_CYLINDER = 31046;
constexpr int IDC_CONNECT_CONE = 31047;
constexpr int IDC_CONNECT_SPHERE = 31051;
constexpr int IDC_CONNECT_DIA = 31048;
constexpr int IDC_CONNECT_LEN = 31050;
constexpr int IDC_CONNECT_SCALE = 30871;
constexpr int IDC_CONNECT_SIZE = 32553;
constexpr int IDC_DRAIN_DIA = 31059;
constexpr int IDC_DRAIN_THICKNESS = 31061;
constexpr int IDC_DRAIN_SCALE = 31084;
constexpr int IDC_DRAIN_SQUARE = 30500;
constexpr int IDC_DRAIN_ROUND = 30602;
constexpr int IDC_DRAIN_SIZE = 32598;
constexpr int IDC_PLACEMENT_HELP = 32449;

struct PlacementFields {
  int type = kConnectCone;  // connector radio; drain: the shape (0 Square, 1 Round)
  std::string diameter;
  std::string length;     // connectors
  std::string scale;      // connectors: the hole scale
  std::string thickness;  // drain holes
  int scale_flag = 0;     // drain holes: STG_DRAIN_SCALE
};

struct PlacementState {
  std::unique_ptr<PlacementPosition> head;
  double marker_size = 0.0;
  int end_state = kPlacementRunning;
  bool open = false;  // registered as the open window of its kind
  std::string size_text;
  float proposal = -1.0f;  // the connector's proposed size for one opening; < 0 none
  PlacementFields fields;
};
PlacementState& placement_state(int kind);

// The window's initialisation on its state: fields from the stored values
// (the connector's STG_CONNECT_SCALE set to 0; the drain hole's size text and
// proposals from the selection), marker size, end state 0, registered.
void placement_open(int kind);
// TogglePosition on the state.
int placement_toggle(int kind, const double v[6]);
int placement_count(int kind);
bool placement_ok_enabled(int kind);
// An edit of the diameter: the marker size follows the number it starts
// with (unchanged when it starts with none).
void placement_set_diameter(int kind, const std::string& text);
// OK's and Cancel's work: OK stores the fields (the connector's values and
// recent lists, the drain hole's diameter and wall thickness); both set the
// end state and end the pick loop.
void placement_ok(int kind);
void placement_cancel(int kind);
void placement_free(int kind);
// Unregisters (the command's destroy).
void placement_close(int kind);
// The edges drawn for the positions: 12 cube edges of side d and three
// axis strokes of d/4 through each centre, as pairs of points.
std::vector<float> placement_marker_lines(int kind);
// Whether a window of the kind is open (registered).
bool IsPlacementDialogOpen(int kind);

// The window of the kind, made on first use (for tests).
wxDialog* placement_window(int kind);
void install_placement_dialogs();

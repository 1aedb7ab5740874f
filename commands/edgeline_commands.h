// Edge-line editing in the 3D view: the commands Pick, Add, Add Segment,
// Delete, Delete Segment, Split and Merge Edge Line, the "Edgeline editing"
// interaction state they push, its mouse clicks, right button and Escape,
// and the yellow marking of the picked line in the view's overlay pass.
//
// The edits themselves are model/edge_lines.h. Services of parts not built
// yet (the tools window, the rebuild of a model's records from its
// topology) come through EdgeLineServices; until the rebuild is installed
// the editing commands are disabled (Pick works without it). A tool started
// while the edge lines are hidden shows them first.
#pragma once

#include <cstddef>
#include <cstdint>

struct TopoTriangle;

// Modes.
enum EdgeLineMode : int {
  EDGELINE_NONE = 0,
  EDGELINE_PICK = 1,
  EDGELINE_ADD = 2,
  EDGELINE_ADD_SEGMENT = 3,
  EDGELINE_DELETE = 4,
  EDGELINE_DELETE_SEGMENT = 5,
  EDGELINE_SPLIT = 6,
  EDGELINE_MERGE = 7,
};

struct EdgeLineEditState {
  int mode = EDGELINE_NONE;
  int active = 0;                     // 1 while the state is the current view state
  std::ptrdiff_t picked_group = -1;   // word offset of the model picked in this run, -1 none
  TopoTriangle* picked_tri = nullptr;  // the picked line: edge picked_edge of picked_tri
  int picked_edge = -1;
  int split_step = 1;
  int merge_step = 1;
};
EdgeLineEditState& edgeline_edit_state();
// Idle state; the change records freed.
void edgeline_edit_reset();

// What the editing needs of other parts; null entries do nothing.
struct EdgeLineServices {
  // The tools window: its command controls, its hint stack, its default
  // step help.
  void (*tools_window_enable)(int enable) = nullptr;
  void (*tools_window_push_hint)(const char* text) = nullptr;
  void (*tools_window_pop_hint)() = nullptr;
  void (*tools_window_show_step_help)() = nullptr;
  // The view's modal mouse operation; its end pops the interaction state
  // (null: the state is popped alone).
  void (*begin_interactive_operation)() = nullptr;
  void (*end_interactive_operation)() = nullptr;
  // The model group rebuilt from its topology: the new group, or null on
  // failure; then the model tree told of the new group (the old one is gone,
  // the buffer may have moved).
  int32_t* (*rebuild_group)(int32_t* group) = nullptr;
  void (*changes_to_model_tree)(int32_t* new_group) = nullptr;
  // Null: the document's redraw (DocumentServices), else none.
  void (*redraw_all_views)(const char* reason) = nullptr;
};
EdgeLineServices& edgeline_services();
void edgeline_services_reset();

// The state's hooks (the interaction-state stack calls them).
void edgeline_state_enter();
void edgeline_state_suspend();
void edgeline_state_resume();
void edgeline_state_exit();

// The view's messages while the state is current (window pixels, y from
// the top). The key is answered when it is not Escape.
void edgeline_on_left_down(int x, int y);
void edgeline_on_right_up();
int edgeline_on_key_down(int key);

// 0 locks user input with "Sorry, edge line operation unfinished"; 1 frees it.
void set_edgeline_busy(int flag);

// The picked line in yellow over the kept frame of the current pane (the
// overlay pass calls it for each pane).
void draw_picked_edgeline();

// The commands.
void OnEdgeLinePick();
void OnEdgeLineAdd();
void OnEdgeLineAddSegment();
void OnEdgeLineDelete();
void OnEdgeLineDeleteSegment();
void OnEdgeLineSplit();
void OnEdgeLineMerge();
// Show Edge Lines: the lines drawn or not (checked while drawn).
void OnEditsurfacesAutoedgelinedetection();
bool edge_lines_shown();
// Sketch Edge Line: a closed curve drawn over the view becomes face
// borders of the current verified triangle model.
void OnEditsurfacesSketchedgeline();
// Edit Surface Edges: does nothing.
void OnEditsurfacesEditsurfaceedges();
// Whether the command's core is there: the editing ones need the rebuild;
// other commands true.
bool edgeline_core_present(int command);

// The hooks of the view and the state, the picks on the view's panes, the
// overlay, the model's rebuild and tree update, and the edge-line sketch's
// view, busy state and redraw; once at start-up.
void install_edgeline_commands();

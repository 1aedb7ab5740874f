#include "commands/edgeline_commands.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/tools_window.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/triangles.h"
#include "model/edge_lines.h"
#include "model/model_list.h"
#include "model/ops/triangle_skin.h"
#include "model/ops/repair_status.h"
#include "model/selection.h"
#include "model/triangle_topology.h"
#include "view/curve_edit.h"
#include "view/cutter_curves.h"
#include "view/interaction_state.h"
#include "view/overlays.h"
#include "view/picking.h"
#include "view/redraw.h"
#include "view/refresh_views.h"
#include "view/scene.h"
#include "view/view_hooks.h"

namespace {

EdgeLineEditState g_state;
EdgeLineServices g_services;
// 1 while end_mode takes the state off the stack.
int g_ending = 0;

constexpr int kEscape = 27;
constexpr double kPickPixels = 20.0;
constexpr int IDS_EMPTY_SELECTION = 40079;
constexpr int IDS_ORIENT_FOR_EDGE_EDIT = 41485;
constexpr int IDS_EDIT_EDGE_NO_SPLIT_PT = 41506;
constexpr int IDS_MERGE_EDGE_NO_ENDPTS = 41507;
// Keys of the overlay pictures: one per pane.
constexpr uint64_t kPictureKey = kOverlayEdgeLine;

// What each mode shows and says.
struct ModeTexts {
  int status, hint;              // first step
  int status2, hint2;            // second step of split and merge
  const char* click;             // redraw reasons
  const char* click2;
  const char* end;
  const char* escape;
  const char* undo_name;         // null: no undo step
};

const ModeTexts kModes[8] = {
    {},
    {41419, 41473, 0, 0, "do_edgeline_pick", nullptr, "end_edgeline_pick", "stop_edgeline_pick", nullptr},
    {41420, 41474, 0, 0, "do_edgeline_add", nullptr, "end_edgeline_add", "undo_edgeline_add", "Edge line Add"},
    {41480, 41481, 0, 0, "do_edgeline_add_segment", nullptr, "end_edgeline_add_segment",
     "undo_edgeline_add_segment", "Edge line Add Segment"},
    {41421, 41475, 0, 0, "do_edgeline_delete", nullptr, "end_edgeline_delete", "undo_edgeline_delete",
     "Edge line Delete"},
    {41504, 41505, 0, 0, "do_edgeline_delete_segment", nullptr, "end_edgeline_delete_segment",
     "undo_edgeline_delete_segment", "Edge line Delete Segment"},
    {41450, 41476, 41451, 41477, "firstpt_edgeline_split", "secondpt_edgeline_split", "end_edgeline_split",
     "undo_edgeline_split", "Edge line Split"},
    {41452, 41478, 41453, 41479, "firstpt_edgeline_merge", "secondpt_edgeline_merge", "end_edgeline_merge",
     "undo_edgeline_merge", "Edge line Merge"},
};

const ModeTexts& texts(int mode) { return kModes[mode >= 1 && mode <= 7 ? mode : 0]; }

bool editing(int mode) { return mode >= EDGELINE_ADD && mode <= EDGELINE_MERGE; }
bool two_step(int mode) { return mode == EDGELINE_SPLIT || mode == EDGELINE_MERGE; }

void redraw(const char* reason) {
  if (!reason) return;
  if (g_services.redraw_all_views)
    g_services.redraw_all_views(reason);
  else if (document_services().redraw_all_views)
    document_services().redraw_all_views(reason);
}

void status(int id) { SetStatusText(id ? GetLangText(id).c_str() : ""); }

void push_hint(int id) {
  if (g_services.tools_window_push_hint) g_services.tools_window_push_hint(GetLangText(id).c_str());
}
void pop_hint() {
  if (g_services.tools_window_pop_hint) g_services.tools_window_pop_hint();
}
void replace_hint(int id) {
  pop_hint();
  push_hint(id);
}

void clear_picked_line() {
  g_state.picked_tri = nullptr;
  g_state.picked_edge = -1;
}

void start_mode() {
  set_edgeline_busy(0);
  if (g_services.tools_window_enable) g_services.tools_window_enable(0);
  const int mode = g_state.mode;
  if (editing(mode)) edgeline_changes_free();
  if (two_step(mode)) {
    clear_picked_line();
    g_state.split_step = g_state.merge_step = 1;
  }
  if (g_services.begin_interactive_operation) g_services.begin_interactive_operation();
  status(texts(mode).status);
  push_hint(texts(mode).hint);
  g_state.picked_group = -1;
}

// The top group above the current node's record.
int32_t* current_top_group() {
  int32_t* rec = model_node_entity(current_node);
  while (rec && get_record_listdepth(rec) > 1) rec = find_parent_record(rec, model_buffer);
  return rec;
}

// Ends the mode; 0 when the rebuild failed and the mode goes on.
int end_mode(const char* reason, bool rebuild) {
  const int mode = g_state.mode;
  if (rebuild && editing(mode) && model_node_entity(current_node)) {
    int32_t* group = current_top_group();
    // The rebuild replaces the group and may move the buffer: only the new
    // group is handed on.
    int32_t* fresh = group && g_services.rebuild_group ? g_services.rebuild_group(group) : nullptr;
    if (!fresh) return 0;
    if (g_services.changes_to_model_tree) g_services.changes_to_model_tree(fresh);
  }
  g_state.picked_group = -1;
  if (mode == EDGELINE_PICK || two_step(mode)) clear_picked_line();
  if (editing(mode)) edgeline_changes_free();
  pop_hint();
  redraw(reason);
  g_ending = 1;
  if (g_services.end_interactive_operation)
    g_services.end_interactive_operation();
  else if (get_view_state() == STATE_EDGELINE_EDITING)
    pop_view_state();
  g_ending = 0;
  if (g_services.tools_window_show_step_help) g_services.tools_window_show_step_help();
  set_edgeline_busy(1);
  return 1;
}

void select_group(int32_t* group) {
  ModelNode* node = model_node_find(group);
  if (!node) return;
  if (document_services().select_node) {
    document_services().select_node(node);
  } else {
    selection_clear();
    selection_add(node);
    current_node = node;
  }
}

// The current ICKTXT group, or null.
int32_t* current_model() {
  int32_t* rec = model_node_entity(current_node);
  return rec && is_mesh_object(rec) ? rec : nullptr;
}

// The first click's checks: the model picked once per run, verified, a
// triangle model. Its group, or null.
int32_t* click_model(int x, int y) {
  if (g_state.picked_group < 0) {
    if (int32_t* group = pick_model_group(x, y)) {
      g_state.picked_group = model_offset_of(group);
      select_group(group);
    }
  }
  int32_t* rec = model_node_entity(current_node);
  if (!rec) return nullptr;
  if (!entity_has_check_flags(rec)) {
    MsgBoxOk(GetLangText(IDS_ORIENT_FOR_EDGE_EDIT).c_str());
    return nullptr;
  }
  return current_model();
}

struct Picked {
  TopoTriangle* tri = nullptr;
  int edge = -1;
};

bool pick_edge(const int32_t* group, int x, int y, bool lines_only, Picked* out) {
  double dist = 0;
  const int ok = lines_only ? pick_line_edge(group, x, y, &out->tri, &out->edge, &dist)
                            : pick_triangle_edge(group, x, y, &out->tri, &out->edge, &dist);
  return ok && dist < kPickPixels;
}

void to_step(int mode, int step) {
  (mode == EDGELINE_SPLIT ? g_state.split_step : g_state.merge_step) = step;
  status(step == 1 ? texts(mode).status : texts(mode).status2);
  replace_hint(step == 1 ? texts(mode).hint : texts(mode).hint2);
}

void split_second_click(int x, int y) {
  if (!current_model()) return;
  double dist = 0;
  TopoTriangle* vt = nullptr;
  int k = -1;
  if (!pick_line_vertex(x, y, g_state.picked_tri, g_state.picked_edge, &dist, &vt, &k)) {
    MsgBoxOk(GetLangText(IDS_EDIT_EDGE_NO_SPLIT_PT).c_str());
    return;
  }
  if (dist >= kPickPixels) return;
  edgeline_new_stamp();
  edgeline_split(g_state.picked_tri, g_state.picked_edge, vt, k);
  redraw(texts(EDGELINE_SPLIT).click2);
  clear_picked_line();
  to_step(EDGELINE_SPLIT, 1);
}

void merge_second_click(int x, int y) {
  const int32_t* group = current_model();
  Picked p;
  if (!group || !pick_edge(group, x, y, true, &p)) return;
  if (!edgeline_can_merge(g_state.picked_tri, g_state.picked_edge, p.tri, p.edge)) {
    MsgBoxOk(GetLangText(IDS_MERGE_EDGE_NO_ENDPTS).c_str());
    return;
  }
  edgeline_new_stamp();
  edgeline_merge(g_state.picked_tri, g_state.picked_edge, p.tri, p.edge);
  redraw(texts(EDGELINE_MERGE).click2);
  clear_picked_line();
  to_step(EDGELINE_MERGE, 1);
}

void record_undo(const char* name) {
  if (name && current_node && !model_is_empty()) undo_history().RecordStep(name, undo_model_snapshot);
}

// The first checks of the tools and the sketch: a current node with data,
// no operation running. false to end the command.
bool node_with_data() {
  if (!current_node || GetOperationStatus() != 0) return false;
  const int32_t* rec = model_node_entity(current_node);
  if (!rec || rec_datalen(rec) <= 0) {
    MsgBoxWarn(GetLangText(IDS_EMPTY_SELECTION).c_str());
    return false;
  }
  return true;
}

// Editing needs the lines in sight: switched on, with a word to the user.
void show_edge_lines_for_editing() {
  if (get_edge_line_display()) return;
  OnEditsurfacesAutoedgelinedetection();
  MsgBoxOk("The edge line showing was switched on for editing.");
}

// The edge-line tools: the checks, the lines shown, the undo step, the mode
// and the state.
void run_tool(int mode) {
  if (!node_with_data() || g_state.active) return;
  show_edge_lines_for_editing();
  if (texts(mode).undo_name) {
    refresh_views();
    record_undo(texts(mode).undo_name);
  }
  g_state.mode = mode;
  push_view_state(STATE_EDGELINE_EDITING);
}

// The end of the sketch's curve input (the editor's result flag): the
// closed curve cuts the faces along it.
int sketch_ready(int ended) {
  BeginBusyCursor();
  doc_draw_hold(1);
  int status = 0;
  int32_t* points = finish_edit_curve(kEditPointList, ended, &status, 0);
  if (points && status == 0) {
    SetStatusText("");
    edge_sketch_split(points);
    doc_set_modified(1);
  } else if (status != 0 && status != 1) {
    if (points) free_words(points);
    doc_draw_hold(0);
    EndBusyCursor();
    return 0;
  }
  if (points) free_words(points);
  edge_sketch_end();
  doc_draw_hold(0);
  redraw("SketchingIsReady");
  EndBusyCursor();
  return 1;
}

// ---- The view's side ------------------------------------------------------------------

int locate_on_view(int x, int y, TopoTriangle** tri, int32_t** face, double point[3]) {
  const SurfaceHit hit = pick_nearest_surface_point(x, y);
  if (hit.kind != 210 || !hit.tri || !hit.tri->topo) return 0;
  *tri = hit.tri->topo;
  *face = hit.record;
  for (int i = 0; i < 3; ++i) point[i] = hit.point[i];
  return 1;
}

// Window pixels (y from the top) of a model point in a pane.
void pane_point(int pane, const float p[3], double* wx, double* wy) {
  const ViewPanes& v = view_panes();
  const PaneTransform& m = v.world_to_window[static_cast<std::size_t>(pane)];
  *wx = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
  *wy = v.height - (m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7]);
}

int project_on_view(const float p[3], double* wx, double* wy) {
  if (view_panes().width < 1 || view_panes().height < 1) return 0;
  pane_point(get_active_pane(), p, wx, wy);
  return 1;
}

// The new group's display lists are made afresh, then the tree told.
void new_group_to_model_tree(int32_t* group) {
  entity_reset_list_ids(group);
  doc_changes_to_model_tree(group);
}

// The unit direction from the active pane camera's target to its eye.
int active_view_direction(float dir[3]) {
  const PaneCamera& c = view_panes().camera[static_cast<std::size_t>(get_active_pane())];
  double d[3], len = 0;
  for (int i = 0; i < 3; ++i) {
    d[i] = c.eye[static_cast<std::size_t>(i)] - c.target[static_cast<std::size_t>(i)];
    len += d[i] * d[i];
  }
  len = std::sqrt(len);
  if (!(len > 0)) return 0;
  for (int i = 0; i < 3; ++i) dir[i] = static_cast<float>(d[i] / len);
  return 1;
}


}  // namespace

EdgeLineEditState& edgeline_edit_state() { return g_state; }

void edgeline_edit_reset() {
  g_state = EdgeLineEditState{};
  edgeline_changes_free();
}

EdgeLineServices& edgeline_services() { return g_services; }
void edgeline_services_reset() { g_services = EdgeLineServices{}; }

void edgeline_state_enter() {
  if (g_state.mode == EDGELINE_NONE) g_state.mode = EDGELINE_PICK;
  start_mode();
  g_state.active = 1;
}

void edgeline_state_suspend() {
  g_state.active = 0;
  status(0);
}

void edgeline_state_resume() {
  if (g_state.mode == EDGELINE_NONE) g_state.mode = EDGELINE_PICK;
  g_state.active = 1;
}

void edgeline_state_exit() {
  // Taken off the stack by another state (Select set over it): the run ends
  // here, input free again; its edits stay unrebuilt.
  if (!g_ending && g_state.mode != EDGELINE_NONE) {
    if (editing(g_state.mode)) edgeline_changes_free();
    clear_picked_line();
    g_state.picked_group = -1;
    pop_hint();
    set_edgeline_busy(1);
  }
  g_state.active = 0;
  g_state.mode = EDGELINE_NONE;
  status(0);
}

void edgeline_on_left_down(int x, int y) {
  const int mode = g_state.mode;
  if (mode == EDGELINE_SPLIT && g_state.split_step == 2) return split_second_click(x, y);
  if (mode == EDGELINE_MERGE && g_state.merge_step == 2) return merge_second_click(x, y);
  const int32_t* group = click_model(x, y);
  if (!group) return;
  const bool lines_only = mode != EDGELINE_ADD && mode != EDGELINE_ADD_SEGMENT;
  Picked p;
  if (!pick_edge(group, x, y, lines_only, &p)) return;
  switch (mode) {
    case EDGELINE_PICK:
      g_state.picked_tri = p.tri;
      g_state.picked_edge = p.edge;
      break;
    case EDGELINE_ADD:
    case EDGELINE_ADD_SEGMENT:
      edgeline_new_stamp();
      edgeline_add(p.tri, p.edge, mode == EDGELINE_ADD_SEGMENT);
      break;
    case EDGELINE_DELETE:
    case EDGELINE_DELETE_SEGMENT:
      edgeline_new_stamp();
      edgeline_delete(p.tri, p.edge, mode == EDGELINE_DELETE_SEGMENT);
      break;
    case EDGELINE_SPLIT:
    case EDGELINE_MERGE:
      g_state.picked_tri = p.tri;
      g_state.picked_edge = p.edge;
      break;
    default:
      return;
  }
  redraw(texts(mode).click);
  if (two_step(mode)) to_step(mode, 2);
}

void edgeline_on_right_up() {
  if (g_state.mode == EDGELINE_NONE) return;
  end_mode(texts(g_state.mode).end, true);
}

int edgeline_on_key_down(int key) {
  if (key != kEscape) return key;
  const int mode = g_state.mode;
  if (mode == EDGELINE_NONE) return 0;
  if (mode == EDGELINE_PICK) {
    end_mode(texts(mode).escape, false);
    return 0;
  }
  const int step = mode == EDGELINE_SPLIT ? g_state.split_step : mode == EDGELINE_MERGE ? g_state.merge_step : 1;
  if (step == 2) {
    clear_picked_line();
    to_step(mode, 1);
    redraw(texts(mode).escape);
  } else if (edgeline_changes_empty()) {
    end_mode(texts(mode).end, false);
  } else {
    edgeline_undo_last();
    redraw(texts(mode).escape);
  }
  return 0;
}

void set_edgeline_busy(int flag) {
  if (flag == 0) {
    EnableUserInput(0);
    SetOperationError("Sorry, edge line operation unfinished");
  } else {
    EnableUserInput(1);
  }
}

void draw_picked_edgeline() {
  const auto mine = [](uint64_t key, bool) { return overlay_key_in_family(key, kPictureKey); };
  if (!g_state.picked_tri || g_state.picked_edge < 0 || g_state.picked_edge > 2 || !edgeline_context()) {
    overlay_forget_pictures(mine);
    return;
  }
  const int pane = get_active_pane();
  OverlayPicture picture;
  picture.add(OverlayPicture::colour, {1.0f, 1.0f, 0.0f, 0.0f});
  picture.add(OverlayPicture::width, {2.0f, 0.0f, 0.0f, 0.0f});
  std::vector<float> xy;
  for (const EdgeLineEdge& e : edgeline_line_edges(g_state.picked_tri, g_state.picked_edge)) {
    for (int k : {e.edge, (e.edge + 1) % 3}) {
      double wx = 0, wy = 0;
      pane_point(pane, &e.tri->v[k]->x, &wx, &wy);
      xy.push_back(static_cast<float>(wx));
      xy.push_back(static_cast<float>(wy));
    }
  }
  picture.add_points(OverlayPicture::lines, xy.data(), xy.size() / 2);
  overlay_put_picture(kPictureKey | static_cast<uint64_t>(pane), std::move(picture), OverlayPut::replace);
  overlay_present();
}

void OnEdgeLinePick() { run_tool(EDGELINE_PICK); }
void OnEdgeLineAdd() { run_tool(EDGELINE_ADD); }
void OnEdgeLineAddSegment() { run_tool(EDGELINE_ADD_SEGMENT); }
void OnEdgeLineDelete() { run_tool(EDGELINE_DELETE); }
void OnEdgeLineDeleteSegment() { run_tool(EDGELINE_DELETE_SEGMENT); }
void OnEdgeLineSplit() { run_tool(EDGELINE_SPLIT); }
void OnEdgeLineMerge() { run_tool(EDGELINE_MERGE); }

void OnEditsurfacesAutoedgelinedetection() {
  set_edge_line_display(!get_edge_line_display());
  if (CToolsWindowDlg* w = tools_window()) w->Refresh();
  redraw("OnDrawEdgeLines");
}
bool edge_lines_shown() { return get_edge_line_display() != 0; }

void OnEditsurfacesSketchedgeline() {
  if (!node_with_data()) return;
  int32_t* rec = model_node_entity(current_node);
  if (!is_mesh_object(rec)) {
    MsgBoxOk(
        "The edge line edit commands are viable only for shells.\nPlease select a shell in the model "
        "tree.");
    return;
  }
  if (g_state.active) return;
  if (!entity_has_check_flags(rec)) {
    MsgBoxOk(GetLangText(IDS_ORIENT_FOR_EDGE_EDIT).c_str());
    return;
  }
  show_edge_lines_for_editing();
  refresh_views();
  record_undo("Edge line Sketch");
  edge_sketch_start();
  push_view_state(STATE_CURVE_EDIT);
  if (!start_edit_curve(kEditPointList, nullptr, nullptr, 0)) {
    pop_view_state();
    edge_sketch_end();
    return;
  }
  CurveEditorHooks& h = curve_editor_hooks();
  const int32_t one = 1;
  if (h.curveedit_set_edit_param) {
    h.curveedit_set_edit_param(12, &one);
    h.curveedit_set_edit_param(13, &one);
  }
  if (h.curveedit_set_callback) h.curveedit_set_callback(sketch_ready);
}

void OnEditsurfacesEditsurfaceedges() {}

bool edgeline_core_present(int command) {
  switch (command) {
    case ID_EDITSURFACES_ADDEDGELINE:
    case ID_EDITSURFACES_ADD_EDGEL_SEG:
    case ID_EDITSURFACES_DELETEEDGELINE:
    case ID_EDITSURFACES_DELETE_EDGEL_SEG:
    case ID_EDITSURFACES_SPLITEDGELINE:
    case ID_EDITSURFACES_MERGEEDGELINE:
      return g_services.rebuild_group != nullptr;
    default:
      return true;
  }
}

void install_edgeline_commands() {
  InteractionStateHooks& h = interaction_state_hooks();
  h.edgeline_edit_start = edgeline_state_enter;
  h.edgeline_edit_pause = edgeline_state_suspend;
  h.edgeline_edit_resume = edgeline_state_resume;
  h.edgeline_edit_stop = edgeline_state_exit;
  ViewHooks& v = view_hooks();
  v.edgeline_left_down = edgeline_on_left_down;
  v.edgeline_right_up = edgeline_on_right_up;
  v.edgeline_key_down = edgeline_on_key_down;
  EdgeLinePickHooks& p = edgeline_pick_hooks();
  p.locate = locate_on_view;
  p.project = project_on_view;
  overlay_providers().draw_picked_edgeline = draw_picked_edgeline;
  if (!g_services.redraw_all_views) g_services.redraw_all_views = ::redraw_all_views;
  g_services.rebuild_group = icktxt_rebuild_group;
  g_services.changes_to_model_tree = new_group_to_model_tree;
  tools_texture_hooks().edge_lines = [](int) { OnEditsurfacesAutoedgelinedetection(); };
  // The edge-line sketch; its cutter curves and the tools window are not
  // there yet.
  EdgeSketchHooks& sketch = edge_sketch_hooks();
  sketch.view_direction = active_view_direction;
  sketch.make_cutter_polyline = make_cutter_polyline;
  sketch.set_edgeline_busy = set_edgeline_busy;
  sketch.redraw = ::redraw_all_views;
  sketch.changes_to_model_tree = doc_changes_to_model_tree;
}

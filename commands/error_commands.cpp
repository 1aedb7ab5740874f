#include "commands/error_commands.h"

#include <algorithm>
#include <vector>

#include "app/command_ids.h"
#include "app/fix_help_dlg.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/message_boxes.h"
#include "app/operation_mode.h"
#include "app/shell_doc.h"
#include "app/locate_errors_window.h"
#include "app/tools_window.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/io/undo_snapshots.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/error_sets.h"
#include "model/selection.h"
#include "model/triangle_topology.h"
#include "select/error_locator.h"
#include "view/display_values.h"
#include "view/model_lines_overlay.h"
#include "view/overlays.h"
#include "view/refresh_views.h"
#include "view/scene.h"

namespace {

constexpr int IDS_MEMORY_END = 41568;
constexpr int IDS_LOCATE_FILTERED = 41569;

struct ErrorRow {
  int command;
  int bit;
  int undo_id;
  const char* unfinished;
  bool separate;
};

constexpr ErrorRow kRows[] = {
    {ID_DEL_STL_INTERS, kErrBitIntersecting, 41377, "Sorry, delete intersections operation unfinished",
     false},
    {ID_DEL_STL_DUPL, kErrBitDuplicate, 41378, "Sorry, delete duplicates operation unfinished", false},
    {ID_DEL_STL_OLAPS, kErrBitOverlapping, 41379, "Sorry, delete overlapping operation unfinished",
     false},
    {ID_DEL_STL_3EDGE, kErrBitMultiEdge, 41389, "Sorry, delete 3+-edge operation unfinished", false},
    {ID_DEL_STL_INV_NRM, kErrBitInverted, 41389, "Sorry, delete opposite normals operation unfinished",
     false},
    {ID_DEL_STL_ALL, kErrBitAny, 41390, "Sorry, delete errors operation unfinished", false},
    {ID_SEP_STL_INTERS, kErrBitIntersecting, 41391,
     "Sorry, separate intersecting operation unfinished", true},
    {ID_SEP_STL_DUPL, kErrBitDuplicate, 41392, "Sorry, separate duplicates operation unfinished", true},
    {ID_SEP_STL_OLAPS, kErrBitOverlapping, 41393, "Sorry, separate overlapping operation unfinished",
     true},
    {ID_SEP_STL_3EDGE, kErrBitMultiEdge, 41394, "Sorry, separate 3+ operation unfinished", true},
    {ID_SEP_STL_ALL, kErrBitAny, 41395, "Sorry, separate all errors operation unfinished", true},
};

ErrorTriangleCores start_cores() {
  ErrorTriangleCores c;
  c.delete_triangles = delete_error_triangles;
  c.separate_triangles = separate_error_triangles;
  return c;
}
ErrorTriangleCores g_cores = start_cores();

LocatorFit g_fit = nullptr;

DocumentServices& doc() { return document_services(); }

void redraw(const char* reason) {
  if (doc().redraw_all_views) doc().redraw_all_views(reason);
}

// The records of the selected nodes, sorted by address.
std::vector<int32_t*> selection_records() {
  std::vector<int32_t*> out;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (int32_t* r = model_node_entity(n)) out.push_back(r);
  std::sort(out.begin(), out.end(), std::less<int32_t*>());
  return out;
}

void rebuild_tree(int clear, int32_t* result) {
  if (doc().rebuild_model_tree) {
    doc().rebuild_model_tree(clear, 0, result, 1, 1);
  } else if (clear) {
    selection_rebuild_top_level(result);
  }
}

// The view switches as the locator filters by them.
ShownErrors display_shown_errors() {
  const DisplayValues& d = display_values();
  ShownErrors s;
  s.types = 0;
  auto on = [&](int shown, std::initializer_list<int> types) {
    if (shown)
      for (int t : types) s.types |= error_type_bit(t);
  };
  on(d.show_intersecting, {kErrSelfIntersect, kErrIntersect});
  on(d.show_duplicates, {kErrSelfMultiple, kErrMultiple});
  on(d.show_overlapping, {kErrSelfOverlap, kErrOverlap});
  on(d.show_edge_errors, {kErrSelfMultiEdge, kErrMultiEdge});
  on(d.show_opposite_normals, {kErrInverted});
  on(d.show_thin_walls, {kErrThinWall});
  s.undercuts_suppressed = IsMvpEdition();
  on(d.show_undercuts && !s.undercuts_suppressed, {kErrUndercut});
  s.gaps = d.show_gaps != 0;
  return s;
}

void fit_view_to(const float box[6]) {
  if (g_fit) {
    g_fit(box);
    return;
  }
  const double lo[3] = {box[0], box[1], box[2]}, hi[3] = {box[3], box[4], box[5]};
  pane_fit_camera_to_box(get_active_pane(), lo, hi);
  redraw("CShellDoc::FitToBoundingBox");
}

// After a step: the view on the entry, the status, the tree's selection.
void after_step() {
  float box[6];
  if (error_locator_box(box)) fit_view_to(box);
  CShellDoc::ShowErrorLocatorStatus();
  if (error_locator_select_in_tree()) CShellDoc::SelectLocatedErrorInTree();
}

// Highlight: the located error's outline drawn over the model.
bool located_error_highlighted() { return error_locator_active() && error_locator_show_through(); }

void forget_located_error_outline() {
  overlay_forget_pictures_everywhere(
      [](uint64_t key, bool) { return overlay_key_in_family(key, kOverlayLocatedError); });
}

void draw_located_error_outline() {
  const std::vector<float> line = error_locator_outline();
  std::vector<float> segments;
  for (std::size_t k = 3; k + 2 < line.size(); k += 3) {
    segments.insert(segments.end(), line.begin() + static_cast<std::ptrdiff_t>(k - 3),
                    line.begin() + static_cast<std::ptrdiff_t>(k + 3));
  }
  constexpr float kYellow[3] = {1.0f, 1.0f, 0.0f};
  show_model_lines(kOverlayLocatedError, segments, kYellow);
  overlay_present();
}

void refresh_repair_windows() {
  if (CFixHelpDlg* fh = fix_help_dialog()) fh->UpdateLocateButton();
  if (CToolsWindowDlg* tw = tools_window()) tw->Refresh();
}

}  // namespace

ErrorTriangleCores& error_triangle_cores() { return g_cores; }
void error_triangle_cores_reset() { g_cores = start_cores(); }

// ---- Error triangles ----

void RunErrorTriangleCommand(int command) {
  const ErrorRow* row = nullptr;
  for (const ErrorRow& r : kRows)
    if (r.command == command) row = &r;
  if (!row) return;
  // All Error Triangles goes on without a model (its update rule keeps it
  // disabled then).
  if (!current_node && row->bit != kErrBitAny) return;

  if (command == ID_DEL_STL_INV_NRM) {
    SetOperationError(row->unfinished);
    BeginBusyCursor();
    EnableUserInput(0);
  } else {
    BeginBusyCursor();
    EnableUserInput(0);
    SetOperationError(row->unfinished);
  }
  refresh_views();
  if (current_node && !model_is_empty())
    undo_history().RecordStep(frame_text(row->undo_id), undo_model_snapshot);
  BeginBusyCursor();

  std::vector<int32_t*> list = selection_records();
  int32_t** data = list.empty() ? nullptr : list.data();
  const int count = static_cast<int>(list.size());
  int32_t* result = nullptr;
  if (row->separate) {
    result = g_cores.separate_triangles
                 ? g_cores.separate_triangles(1, operation_values().repair.collect_error_lists, data,
                                              count, row->bit)
                 : nullptr;
    if (!result && count > 0) {
      MsgBoxWarn(frame_text(IDS_MEMORY_END).c_str());
      EnableUserInputAndView(1);
      EndBusyCursor();
      return;
    }
  } else if (g_cores.delete_triangles && count > 0) {
    result = g_cores.delete_triangles(data, count, row->bit);
  }
  rebuild_tree(1, result ? result : model_buffer);
  BeginBusyCursor();
  if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, row->separate ? 1 : 0);
  doc_set_modified(1);
  // The located errors follow the changed model.
  doc_update_error_locator();
  EnableUserInputAndView(1);
  EndBusyCursor();
}

void OnSepStlCollect() {
  int& collect = operation_values().repair.collect_error_lists;
  collect = collect == 1 ? 0 : 1;
}
bool sep_stl_collect_enabled() { return macro_recording == 0; }
bool sep_stl_collect_checked() { return operation_values().repair.collect_error_lists == 1; }

// ---- Locator commands ----

void DoLocateerrorsActive() {
  const bool was_on = error_locator_active() != 0;
  if (!was_on && current_node && !SuggestGroupLevel(ID_LOCATEERRORS_ACTIVE, 1)) return;
  EnableUserInput(0);
  BeginBusyCursor();
  if (was_on) {
    forget_located_error_outline();
    locator_window_hide();
    error_locator_set_active(0);
    error_locator_free();
  } else {
    error_locator_set_active(1);
    error_locator_build(current_record());
    locator_window_show();
  }
  refresh_repair_windows();
  error_locator_choose_start_class();
  CShellDoc::ShowErrorLocatorStatus();
  if (!was_on && (error_locator_count(kLocateTriangles) < error_locator_total(kLocateTriangles) ||
                  error_locator_count(kLocateGaps) < error_locator_total(kLocateGaps)))
    command_message(IDS_LOCATE_FILTERED);
  redraw("CShellDoc::DoLocateerrorsActive");
  if (error_locator_select_in_tree()) CShellDoc::SelectLocatedErrorInTree();
  EnableUserInput(1);
  EndBusyCursor();
}

void DoLocateerrorsNexterror() {
  BeginBusyCursor();
  error_locator_step_forward();
  after_step();
  EndBusyCursor();
}

void DoLocateerrorsPreviouserror() {
  BeginBusyCursor();
  error_locator_step_back();
  after_step();
  EndBusyCursor();
}

void DoLocateerrorsSelectInTree() {
  if (error_locator_select_in_tree()) {
    error_locator_set_select_in_tree(0);
  } else {
    error_locator_set_select_in_tree(1);
    CShellDoc::SelectLocatedErrorInTree();
  }
  locator_window_refresh();
}

void DoLocateerrorsShowthrough() {
  error_locator_set_show_through(!error_locator_show_through());
  if (!located_error_highlighted()) forget_located_error_outline();
  locator_window_refresh();
  redraw("CShellDoc::DoLocateerrorsShowthrough");
}

bool locator_toggle_enabled() { return macro_recording == 0; }
bool locate_active_checked() { return error_locator_active() != 0; }
bool locate_select_in_tree_checked() { return error_locator_select_in_tree() != 0; }
bool locate_show_through_checked() { return error_locator_show_through() != 0; }

void set_locator_fit(LocatorFit fit) { g_fit = fit; }

void install_error_commands() {
  DocumentServices& s = document_services();
  s.reset_error_locator = CShellDoc::ResetErrorLocator;
  s.update_error_locator = CShellDoc::UpdateErrorLocator;
  RefreshViewsHooks& views = refresh_views_hooks();
  views.reset_error_locator = reset_error_locator_for_document;
  // The triangle models drawn anew with their error colours.
  views.refresh_error_overlays = [] {
    if (!model_buffer) return;
    rec_for_each_child(model_buffer, [](int32_t* c) {
      if (is_mesh_object(c)) free_entity_display_lists(c);
      return true;
    });
  };
  set_shown_errors_source(display_shown_errors);
  // A display switch changed: the lists follow the switches.
  operation_mode_hooks().refresh_error_locator = [] {
    if (!error_locator_active()) return;
    error_locator_build(current_record());
    error_locator_follow_counts();
    CShellDoc::ShowErrorLocatorStatus();
  };
  install_locate_errors_window();
  OverlayProviders& overlays = overlay_providers();
  overlays.highlight_list_pending = [] { return located_error_highlighted() ? 1 : 0; };
  overlays.draw_highlight_list = draw_located_error_outline;
}

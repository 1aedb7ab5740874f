#include "curveedit/curve_input_commands.h"

#include <wx/event.h>

#include <vector>

#include "app/command_ids.h"
#include "app/curve_dialog_hooks.h"
#include "app/frame_commands.h"
#include "app/input_lock.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "app/mesh_tool_dialog_hooks.h"
#include "app/placement_tools.h"
#include "app/rv_tree_ctrl.h"
#include "app/shell_doc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "curveedit/curveedit_values.h"
#include "curveedit/editor_state.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/ops/curve_cut_ops.h"
#include "model/selection.h"
#include "view/curve_edit.h"
#include "view/interaction_state.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_hooks.h"

namespace {

// Opens the editor on the object (null: a new curve of the kind); on success
// the callback takes the result.
// An offset curve is shown for a new curve to be drawn from it.
int start(int type, int32_t* object, int kind, int input_flag, const char* unfinished, int (*done)(int),
          int32_t* offset_curve = nullptr) {
  EnableUserInput(0);
  SetOperationError(unfinished);
  set_view_state(STATE_CURVE_EDIT);
  if (input_flag) curveedit_set_input_flag(1);
  if (!start_edit_curve(type, object, offset_curve, kind)) {
    pop_view_state();
    EnableUserInput(1);
    return 0;
  }
  curveedit_set_callback(done);
  return 1;
}

bool idle() {
  const auto recording = view_hooks().macro_recording;
  return !(recording && recording()) && GetOperationStatus() == 0;
}

}  // namespace

int curve_input_done(int apply) {
  int status = 0;
  finish_edit_curve(kEditNewCurve, apply, &status, 0);
  EnableUserInput(1);
  if (g_main_frame) {
    g_main_frame->ShowModelTreeBar(1);
    if (g_edition.edition != 4) g_main_frame->ShowToolsWindow(1);
  }
  return 1;
}

int polygon_edit_done(int apply) {
  // The edited curve is written anew, so the selection is kept by location.
  std::vector<EntityLocation> locations;
  save_selection_locations(&locations);
  int status = 0;
  finish_edit_curve(kEditExisting, apply, &status, 0);
  if (current_node && placement_tool_hooks().changes_to_model_tree)
    placement_tool_hooks().changes_to_model_tree(model_node_entity(current_node));
  selection_clear();
  if (!locations.empty()) {
    restore_selection_locations(locations);
    if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->RefreshSelection(wxTreeItemId(), 1);
  }
  EnableUserInput(1);
  return 1;
}

// Editions 4 and 5 ask the kind of curve set first and may add a new part
// for the curve. False ends the command.
bool ask_new_curve_set() {
  if (g_edition.edition != 4 && g_edition.edition != 5) return true;
  int type = NewCurveType, kind = NewCurveKind, new_part = 0;
  if (!ask_curve_set_kind(current_node ? model_node_entity(current_node) : nullptr, &type, &kind, &new_part))
    return false;
  NewCurveType = type;
  NewCurveKind = kind;
  if (new_part) {
    if (!CShellDoc::AddNewShell(0)) return false;
    if (CShellView* view = get_active_view())
      if (wxWindow* w = view->window()) w->SetFocus();
  }
  return true;
}

void input_polygon_command() {
  if (!ask_new_curve_set()) return;
  if (g_edition.edition != 4 && g_edition.edition != 5) NewCurveType = 2;
  start(kEditNewCurve, nullptr, 0, 0, "Sorry, curve edit state unfinished", curve_input_done);
}

void input_free_curve_command() {
  if (!ask_new_curve_set()) return;
  start(kEditNewCurve, nullptr, 1, 1, "Sorry, curve input unfinished", curve_input_done);
}

void edit_polygon_command() {
  if (!current_node || !model_node_entity(current_node)) return;
  int32_t* object = current_editable_curve_object();
  if (!object) return;
  start(kEditExisting, object, 0, 1, "Sorry, polygon editing unfinished", polygon_edit_done);
}

// The surface edition's Curve Edit: refused with a box, not greyed, when the
// current record holds no editable curve.
void edit_polygon_cvl_command() {
  if (!current_editable_curve_object()) {
    MsgBoxOk(GetLangTextOr(41556, "Please select a curve to edit.").c_str());
    return;
  }
  edit_polygon_command();
}

int offset_edit_curve(int32_t* curve, int support) {
  int (*done)(int) = support ? support_offset_done() : curve_input_done;
  if (!curve || !done) return 0;
  int32_t* set = get_record_listdepth(curve) == LEVEL_SUBOBJECT ? entity_owner(curve) : curve;
  if (!set) return 0;
  NewCurveKind = 3;
  const int32_t subtype = rec_subtype(set);
  NewCurveType = subtype == SECTIONSET ? 1 : subtype == DPROJSET || subtype == SPROJSET ? 0 : 2;
  int direction = get_record_word11(set);
  const int flattest = flattest_axis(set);
  if (direction != flattest) {
    int axis = flattest;
    const CurveDialogHooks& h = curve_dialog_hooks();
    if (h.axis && h.axis(&axis, "Projection")) {
      set_record_word11(set, axis);
      direction = axis;
    }
  }
  NewCurveKind = direction >= 1 && direction <= 3 ? direction - 1 : 0;
  if (start(kEditNewCurve, nullptr, 1, 0, "Sorry, curve editing unfinished", done, curve)) return 1;
  if (support)
    MsgBoxOk(GetLangTextOr(41547, "Curve Edit failed, exiting Curve Support generation.").c_str());
  return 0;
}

namespace {
int g_polygon_flags = kPolySelectInside;
}  // namespace

int polygon_selection_done(int apply) {
  int status = 0;
  finish_edit_curve(kEditPolygonSelection, apply, &status, g_polygon_flags);
  EnableUserInput(1);
  return 1;
}

void polygon_selection_command() {
  const auto ask = mesh_tool_dialog_hooks().poly_selection;
  int flags = 0;
  if (!ask || !ask(&flags, view_panes().four_view != 0)) return;
  g_polygon_flags = flags;
  start(kEditPolygonSelection, nullptr, 0, 0, "Sorry, polygon selection unfinished", polygon_selection_done);
}

int polygon_selection_flags() { return g_polygon_flags; }

bool curve_input_command_enabled(int command) {
  if (command == ID_EDIT_POLYGONSELECTION)
    return idle() && mesh_tool_dialog_hooks().poly_selection && view_hooks().select_inside_polygon;
  return idle() && (command != ID_EDIT_POLYGON || current_editable_curve_object() != nullptr);
}

void install_curve_input_commands(wxEvtHandler* handler) {
  offset_edit_start() = offset_edit_curve;
  if (!handler) return;
  struct Row {
    int id;
    void (*run)();
  };
  const Row rows[] = {{ID_INPUT_POLYGON, input_polygon_command},
                      {ID_INPUT_BSPLINE, input_free_curve_command},
                      {ID_EDIT_POLYGON, edit_polygon_command},
                      {frame_ids::ID_EDIT_POLYGON_CVL, edit_polygon_cvl_command},
                      {ID_EDIT_POLYGONSELECTION, polygon_selection_command}};
  for (const Row& r : rows) {
    const int item = menu_item_id(r.id);
    handler->Bind(wxEVT_MENU, [run = r.run](wxCommandEvent&) { run(); }, item);
    handler->Bind(
        wxEVT_UPDATE_UI, [id = r.id](wxUpdateUIEvent& e) { e.Enable(curve_input_command_enabled(id)); }, item);
    note_command_handler(r.id);
  }
}

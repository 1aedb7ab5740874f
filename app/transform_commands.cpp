#include "app/transform_commands.h"

#include <wx/event.h>

#include <memory>
#include <string>

#include "app/command_ids.h"
#include "app/drag_transform_commands.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/pick_transform_commands.h"
#include "app/rv_tree_ctrl.h"
#include "app/shell_doc.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/io/file_input.h"
#include "model/entity_location.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "select/pick_buffers.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"
#include "transform/transform_state.h"
#include "transform/units.h"
#include "transform/user_plane.h"
#include "view/interaction_state.h"
#include "view/object_display.h"
#include "view/scene.h"

namespace {

constexpr int kDuplicateName = 40721;  // IDS_DUPLICATE
constexpr int kEmptySelection = 40079;  // IDS_EMPTY_SELECTION

int32_t* current_record() { return current_node ? model_node_entity(current_node) : nullptr; }
bool busy() { return GetOperationStatus() != 0; }

void redraw(const char* reason) {
  if (doc_view_hooks().redraw_all_views) doc_view_hooks().redraw_all_views(reason);
}

void select_node(ModelNode* node) {
  if (CRVTreeCtrl* tree = model_tree_ctrl()) {
    tree->SelectNode(node, 0);
    return;
  }
  selection_clear();
  selection_add(node);
  current_node = node;
}

void tree_changed(int32_t* first_new) {
  if (CShellDoc* doc = current_document()) doc->RebuildModelTree(1, 0, first_new, 1, 1);
}

void set_modified() {
  if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(1);
}

bool drawable_selection() { return !busy() && !entity_nothing_to_draw(current_record()); }

// The fix point commands set the multiselect point with several selected
// items, else the object's.
int set_fixpoint_here(double x, double y, double z) {
  if (selection_is_multiple()) return set_multiselect_fixpoint(x, y, z, 1);
  return set_object_fixpoint(x, y, z, 1);
}

// The reference-plane pick modes run in the single view, not while a macro
// is recorded.
bool pick_mode_allowed() {
  return !busy() && current_node && !view_panes().four_view && !macro_recording;
}

// Starts a pick mode: its state written over the one it found, the Transform
// interaction state pushed, the view's modal bracket begun.
int start_pick_mode(int state) {
  if (entity_nothing_to_draw(current_record())) {
    MsgBoxWarn(GetLangTextOr(kEmptySelection, "The selected model has no data.").c_str());
    return 0;
  }
  save_transform_state();
  transform_runtime().state = state;
  push_view_state(STATE_TRANSFORM);
  transform_pick_begin();
  return 1;
}

int scale_units(int from_code, int to_code) {
  if (!convert_selection_units(current_record(), from_code, to_code)) return 0;
  set_object_units(current_record(), to_code);
  return 1;
}

}  // namespace

bool transform_pick_mode_allowed() { return pick_mode_allowed(); }
int start_transform_pick_mode(int state) { return start_pick_mode(state); }

int transform_undo_call(int op, UndoBlockPtr& block, EntityLocation*) {
  auto* b = dynamic_cast<TransformUndoBlock*>(block.get());
  switch (op) {
    case 0: return b ? static_cast<int>(sizeof(TransformUndoRecord)) : 0;
    case 1:
    case 2:
      // A step whose object is gone skips with a message: the history goes on.
      if (b) transform_undo_apply(op, b->record, transform_step_record(b->location));
      return 1;
    case 3: block.reset(); return 1;
    default: return 1;
  }
}

int record_transform_step(const char* name, const TransformUndoRecord& record, int32_t* rec) {
  EntityLocation at;
  if (!rec || !entity_locate(rec, &at)) return 0;
  std::unique_ptr<TransformUndoBlock> block;
  try {
    block = std::make_unique<TransformUndoBlock>();
  } catch (const std::bad_alloc&) {
    return 0;  // no step, no message
  }
  block->record = record;
  block->location = at;
  return undo_history().RecordStep(name, undo_transform_step, std::move(block));
}

void install_transform_services() {
  transform_undo_services().record_step = record_transform_step;
  transform_undo_services().select_tree_node = select_node;
  TransformServices& s = transform_services();
  s.set_pick_buffer_dirty = set_pick_buffer_dirty;
  s.set_modified = set_modified;
  s.model_tree_changed = tree_changed;
  s.redraw_all_views = redraw;
  s.fit_to_objects = view_fit_to_objects;
}

bool transform_command_enabled(int command) {
  switch (command) {
    case ID_TRANS_REPEAT: return !busy() && repeat_transform_enabled();
    case ID_TRANS_DUPLICATE: return !busy() && duplicate_available();
    case ID_TRANS_SCALE_MMTOINCH:
    case ID_TRANS_SCALE_INCHTOMM:
    case ID_TRANS_FIXP_TO_ORIGIN:
    case ID_TRANS_FIXP_COPY: return drawable_selection();
    case ID_TRANS_FIXP_PASTE: return drawable_selection() && has_copied_fixpoint();
    case ID_TRANS_FIXP_FREEZE:
    case ID_TRANS_FIXP_SHOW:
    case ID_TRANS_REFPL_VIEW: return !busy();
    case ID_TRANS_REFPL_POINTS:
    case ID_TRANS_REFPL_TRIANGLE: return pick_mode_allowed();
    default: return false;
  }
}

int run_transform_command(int command) {
  if (!transform_command_enabled(command)) return 0;
  int done = 0;
  switch (command) {
    case ID_TRANS_REPEAT: done = repeat_transform(); break;
    case ID_TRANS_DUPLICATE: {
      const int recorded =
          undo_history().RecordStep(GetLangTextOr(kDuplicateName, "Duplicate"), undo_model_snapshot);
      done = duplicate_selection();
      if (!done && recorded) undo_history().RemoveLastStep();
      if (done) redraw("CShellDoc::OnTransDuplicate");
      break;
    }
    case ID_TRANS_SCALE_MMTOINCH: done = scale_units(UNIT_MM, UNIT_INCH); break;
    case ID_TRANS_SCALE_INCHTOMM: done = scale_units(UNIT_INCH, UNIT_MM); break;
    case ID_TRANS_FIXP_TO_ORIGIN: done = set_fixpoint_here(0, 0, 0); break;
    case ID_TRANS_FIXP_COPY: done = copy_fixpoint(); break;
    case ID_TRANS_FIXP_PASTE: done = paste_fixpoint(); break;
    case ID_TRANS_FIXP_FREEZE:
      if (!is_fixpoint_frozen() && get_fixpoint_mode() != 4) {
        // The fix point shown is the move fix point of the moment, unless
        // one was picked on the model (mode 4): that one is frozen.
        double p[3];
        if (get_move_fixpoint(p)) set_current_fixpoint(p[0], p[1], p[2]);
      }
      freeze_fixpoint(!is_fixpoint_frozen());
      done = 1;
      break;
    case ID_TRANS_FIXP_SHOW:
      set_show_fixpoint(!get_show_fixpoint());
      done = 1;
      break;
    case ID_TRANS_REFPL_VIEW:
      set_user_plane_from(4);
      done = 1;
      break;
    case ID_TRANS_REFPL_POINTS: return start_pick_mode(XF_REFPL_POINTS);
    case ID_TRANS_REFPL_TRIANGLE: return start_pick_mode(XF_REFPL_TRIANGLE);
    default: break;
  }
  if (done && command != ID_TRANS_REPEAT && command != ID_TRANS_DUPLICATE) redraw("transform command");
  return done;
}

void CShellDoc::BindTransformCommands() {
  install_transform_services();
  static constexpr int kCommands[] = {ID_TRANS_REPEAT,         ID_TRANS_DUPLICATE,    ID_TRANS_SCALE_MMTOINCH,
                                      ID_TRANS_SCALE_INCHTOMM, ID_TRANS_FIXP_TO_ORIGIN, ID_TRANS_FIXP_COPY,
                                      ID_TRANS_FIXP_PASTE,     ID_TRANS_FIXP_FREEZE,   ID_TRANS_FIXP_SHOW,
                                      ID_TRANS_REFPL_VIEW,     ID_TRANS_REFPL_POINTS,  ID_TRANS_REFPL_TRIANGLE};
  for (int id : kCommands) {
    Bind(wxEVT_MENU, [id](wxCommandEvent&) { run_transform_command(id); }, id);
    Bind(wxEVT_UPDATE_UI, [id](wxUpdateUIEvent& e) {
      e.Enable(transform_command_enabled(id));
      if (e.IsCheckable() && id == ID_TRANS_FIXP_FREEZE) e.Check(is_fixpoint_frozen());
      if (e.IsCheckable() && id == ID_TRANS_FIXP_SHOW) e.Check(get_show_fixpoint());
    }, id);
    note_command_handler(id);
  }
  bind_drag_transform_commands(*this);
  bind_pick_transform_commands(*this);
}

#include "app/transform_commands.h"

#include <wx/event.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>

#include "app/command_ids.h"
#include "app/drag_transform_commands.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/pick_transform_commands.h"
#include "app/rv_tree_ctrl.h"
#include "app/shell_doc.h"
#include "app/transform_dialog_hooks.h"
#include "core/operation_status.h"
#include "core/geometry.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_ops.h"
#include "model/entity_kinds.h"
#include "model/front_utils.h"
#include "model/io/file_input.h"
#include "model/entity_location.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "select/pick_buffers.h"
#include "transform/fixpoint.h"
#include "transform/model_utils.h"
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

constexpr int kNoTransAllowed = 40328;  // IDS_NOTRANS_ALLOWED
constexpr float kFloatEpsilon = 1.1920929e-7f;

std::string field_text(double v) { return fixed_number_text(v, 5); }

// The number a field's text begins with (C locale); 0 for none.
float read_field(const std::string& text) {
  const std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return 0;
  const char* first = text.data() + b;
  if (*first == '+') ++first;
  float v = 0;
  const auto r = std::from_chars(first, text.data() + text.size(), v);
  return r.ec == std::errc() && std::isfinite(v) ? v : 0.0f;
}

// The numeric commands refuse an empty selection and records no transform
// may change.
bool numeric_allowed() {
  if (entity_nothing_to_draw(current_record())) {
    MsgBoxWarn(GetLangTextOr(kEmptySelection, "The selected model has no data.").c_str());
    return false;
  }
  if (!is_transformable_object(current_record())) {
    MsgBoxWarn(GetLangTextOr(kNoTransAllowed, "Transformations are not allowed for this object.").c_str());
    return false;
  }
  return true;
}

// While a macro plays without "Ask parameters" the dialogs are skipped and
// the replayed values used.
bool dialog_skipped() { return macro_playing && !macro_ask_params; }

int numeric_move() {
  TransformDialogHooks& h = transform_dialog_hooks();
  NumericTransformMemory& mem = numeric_transform_memory();
  MoveEditptValues v;
  double p[3] = {0, 0, 0};
  if (!get_move_fixpoint(p)) p[0] = p[1] = p[2] = 0;
  for (int k = 0; k < 3; ++k) {
    v.fix[k] = std::fabs(static_cast<float>(p[k])) < kFloatEpsilon ? 0.0f : static_cast<float>(p[k]);
    v.fix_text[k] = field_text(v.fix[k]);
  }
  v.mode = mem.move_mode;
  for (int k = 0; k < 3; ++k) v.value_text[k] = v.mode == 0 ? v.fix_text[k] : field_text(0);
  float d[3] = {0, 0, 0};
  macro_params_reset();
  macro_params_add_float(&d[0], "TransMoveX", 0, -1e15f, 1e15f);
  macro_params_add_float(&d[1], "TransMoveY", 0, -1e15f, 1e15f);
  macro_params_add_float(&d[2], "TransMoveZ", 0, -1e15f, 1e15f);
  if (dialog_skipped()) {
    macro_params_replay();
  } else {
    if (!h.move_editpt || !h.move_editpt(&v)) return 0;
    mem.move_mode = v.mode;
    for (int k = 0; k < 3; ++k) d[k] = read_field(v.value_text[k]) - (v.mode == 0 ? v.fix[k] : 0.0f);
  }
  macro_params().RecordLine(ID_TRANS_MOVE_EDITPT, current_macro_line());
  return move_selection(d[0], d[1], d[2], 1, 1);
}

int numeric_fixpoint() {
  TransformDialogHooks& h = transform_dialog_hooks();
  NumericTransformMemory& mem = numeric_transform_memory();
  double cur[3];
  const bool have = selection_is_multiple() ? get_multiselect_fixpoint(cur) : get_object_fixpoint(cur);
  if (!h.fixpoint || !h.fixpoint(have ? cur : nullptr, mem.fix_text)) return 0;
  return set_fixpoint_here(read_field(mem.fix_text[0]), read_field(mem.fix_text[1]), read_field(mem.fix_text[2]));
}

int numeric_rotate() {
  TransformDialogHooks& h = transform_dialog_hooks();
  NumericTransformMemory& mem = numeric_transform_memory();
  int axis = mem.rotate_axis;
  double angle = 0;
  macro_params_reset();
  macro_params_add_int(&axis, "TransRotateAxis", 3, 1, 3);
  macro_params_add_double(&angle, "TransRotateAngle", 0, -360, 360);
  if (dialog_skipped()) {
    macro_params_replay();
  } else if (!h.rotate || !h.rotate(&axis, &angle)) {
    return 0;
  }
  if (axis < 1 || axis > 3) return 0;
  mem.rotate_axis = axis;
  macro_params().RecordLine(ID_TRANS_ROTATE_NUMERIC, current_macro_line());
  return rotate_selection(static_cast<float>(angle), axis, nullptr, 1, 1, 0);
}

int numeric_mirror() {
  TransformDialogHooks& h = transform_dialog_hooks();
  NumericTransformMemory& mem = numeric_transform_memory();
  int direction = mem.mirror_direction;
  macro_params_reset();
  macro_params_add_int(&direction, "TransMirrorDir", 1, 1, 6);
  if (dialog_skipped()) {
    macro_params_replay();
  } else if (!h.mirror || !h.mirror(&direction)) {
    return 0;
  }
  if (direction < 1 || direction > 6) return 0;
  mem.mirror_direction = direction;
  macro_params().RecordLine(ID_TRANS_MIRROR_NUMERIC, current_macro_line());
  return mirror_selection(direction, 0, 0, 1, 1);
}

// Merges b into box (valid when *any).
void merge_into(float box[6], const float b[6], bool* any) {
  for (int k = 0; k < 3; ++k) {
    box[k] = *any ? std::min(box[k], b[k]) : b[k];
    box[k + 3] = *any ? std::max(box[k + 3], b[k + 3]) : b[k + 3];
  }
  *any = true;
}

// The box of a record as its points lie: triangle meshes by their corners
// (the boxes kept for them are widened a little for the spatial tree).
bool exact_record_box(int32_t* rec, float box[6]) {
  bool any = false;
  float b[6];
  if (rec_subtype(rec) == ICSURF) {
    if (mesh_object_vertex_bounds(rec, b, b + 3)) merge_into(box, b, &any);
    return any;
  }
  if (rec_subtype(rec) == ICKTXT) {
    rec_for_each_child(rec, [&](int32_t* c) {
      if (rec_subtype(c) == ICSURF && mesh_object_vertex_bounds(c, b, b + 3)) merge_into(box, b, &any);
      return true;
    });
    if (any) return true;
  }
  return get_record_bbox3d(rec, box, 1);
}

// The extents of the selection (the current node when none is selected),
// |max - min| per axis; the selection box when a record gives no box.
void selection_extents(double out[3]) {
  out[0] = out[1] = out[2] = 0;
  float box[6];
  bool any = false;
  ModelNode* const only = selection_first_node() ? nullptr : current_node;
  for (ModelNode* n = only ? only : selection_first_node(); n; n = only ? nullptr : selection_next_node(n)) {
    int32_t* rec = model_node_entity(n);
    float b[6];
    if (!rec || entity_nothing_to_draw(rec) || !exact_record_box(rec, b)) {
      any = false;
      break;
    }
    merge_into(box, b, &any);
  }
  if (!any && !get_selection_box(box)) return;
  for (int k = 0; k < 3; ++k) out[k] = std::fabs(double{box[k + 3]} - box[k]);
}

int numeric_scale() {
  TransformDialogHooks& h = transform_dialog_hooks();
  double s[3] = {1, 1, 1};
  macro_params_reset();
  macro_params_add_double(&s[0], "TransScaleX", 1, -1e15, 1e15);
  macro_params_add_double(&s[1], "TransScaleY", 1, -1e15, 1e15);
  macro_params_add_double(&s[2], "TransScaleZ", 1, -1e15, 1e15);
  if (dialog_skipped()) {
    macro_params_replay();
  } else {
    double extents[3];
    selection_extents(extents);
    if (!h.scale || !h.scale(extents, &s[0], &s[1], &s[2])) return 0;
  }
  macro_params().RecordLine(ID_TRANS_SCALE_NUMERIC, current_macro_line());
  return scale_selection(static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]), 1, 1);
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
  // The numeric keys of the Transform state run the numeric commands.
  TransformModeHooks& modes = transform_mode_hooks();
  if (!modes.run_command) modes.run_command = [](int id) { run_transform_command(id); };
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
    case ID_TRANS_MOVE_EDITPT:
    case ID_TRANS_ROTATE_NUMERIC:
    case ID_TRANS_SCALE_NUMERIC:
    case ID_TRANS_MIRROR_NUMERIC:
    case ID_TRANS_FIXP_NUMERIC: return !busy() && current_node != nullptr;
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
    case ID_TRANS_MOVE_EDITPT:
    case ID_TRANS_ROTATE_NUMERIC:
    case ID_TRANS_SCALE_NUMERIC:
    case ID_TRANS_MIRROR_NUMERIC:
    case ID_TRANS_FIXP_NUMERIC:
      if (!numeric_allowed()) return 0;
      done = command == ID_TRANS_MOVE_EDITPT      ? numeric_move()
             : command == ID_TRANS_ROTATE_NUMERIC ? numeric_rotate()
             : command == ID_TRANS_SCALE_NUMERIC  ? numeric_scale()
             : command == ID_TRANS_MIRROR_NUMERIC ? numeric_mirror()
                                                  : numeric_fixpoint();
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
                                      ID_TRANS_REFPL_VIEW,     ID_TRANS_REFPL_POINTS,  ID_TRANS_REFPL_TRIANGLE,
                                      ID_TRANS_MOVE_EDITPT,    ID_TRANS_ROTATE_NUMERIC, ID_TRANS_SCALE_NUMERIC,
                                      ID_TRANS_MIRROR_NUMERIC, ID_TRANS_FIXP_NUMERIC};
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

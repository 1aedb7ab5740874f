#include "transform/undo_repeat.h"

#include <algorithm>
#include <string>

#include "core/shell.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"

namespace {

TransformUndoServices g_undo_services;
TransformRepeatParams g_repeat;
TransformUndoState g_state;

constexpr int kMoveName = 40736;    // IDS_MOVE
constexpr int kScaleName = 40737;   // IDS_SCALING
constexpr int kRotateName = 40738;  // IDS_ROTATION
constexpr int kMirrorName = 40739;  // IDS_MIRRORING

void set3(float dst[3], const float src[3]) { std::copy(src, src + 3, dst); }
void set3(float dst[3], const double src[3]) {
  for (int i = 0; i < 3; ++i) dst[i] = static_cast<float>(src[i]);
}

void record(int name_id, const char* fallback, const TransformUndoRecord& r, int32_t* rec) {
  if (!g_undo_services.record_step) return;
  const std::string name = GetLangTextOr(name_id, fallback);
  g_undo_services.record_step(name.c_str(), r, rec);
}

int opposite_direction(int direction) { return direction > 3 ? direction - 3 : direction + 3; }

// The record's node made the only selected one (unless several are).
void select_step_record(int32_t* rec) {
  if (selection_is_multiple()) return;
  ModelNode* node = model_node_find(rec);
  if (!node) return;
  if (g_undo_services.select_tree_node) {
    g_undo_services.select_tree_node(node);
    return;
  }
  selection_clear();
  selection_add(node);
  current_node = node;
}

int apply_half(int32_t kind, const TransformUndoHalf& h) {
  if (!current_node || !model_node_entity(current_node)) return 0;
  g_state.undo_in_progress = true;
  BeginBusyCursor();
  int done = 0;
  double fix[3];
  switch (kind) {
    case TRANSFORM_MOVE:
      done = move_selection(h.move[0], h.move[1], h.move[2], 0, 0);
      break;
    case TRANSFORM_SCALE:
      std::copy(h.scale_fix, h.scale_fix + 3, fix);
      set_fixpoint_override(fix);
      done = scale_selection(h.scale[0], h.scale[1], h.scale[2], 0, 0);
      break;
    case TRANSFORM_ROTATE:
      std::copy(h.rotate_fix, h.rotate_fix + 3, fix);
      set_fixpoint_override(fix);
      done = rotate_selection(h.angle, h.axis_kind, h.axis, 0, 0, 0);
      break;
    case TRANSFORM_MIRROR:
      std::copy(h.mirror_fix, h.mirror_fix + 3, fix);
      set_fixpoint_override(fix);
      done = mirror_selection(h.mirror_direction, h.mirror_offset, h.pivot_mode, 0, 0);
      break;
    default:
      break;
  }
  set_fixpoint_override(nullptr);
  if (transform_services().redraw_all_views) transform_services().redraw_all_views("transform undo");
  EndBusyCursor();
  g_state.undo_in_progress = false;
  return done;
}

}  // namespace

TransformUndoServices& transform_undo_services() { return g_undo_services; }
TransformRepeatParams& transform_repeat_params() { return g_repeat; }
TransformUndoState& transform_undo_state() { return g_state; }

void transform_undo_reset() {
  g_repeat = TransformRepeatParams{};
  g_state = TransformUndoState{};
}

// ---- Recording -------------------------------------------------------------------

void store_move_undo(int32_t* rec, const float d[3]) {
  if (d[0] == 0 && d[1] == 0 && d[2] == 0) return;
  TransformUndoRecord r;
  r.kind = TRANSFORM_MOVE;
  for (int i = 0; i < 3; ++i) r.undo.move[i] = -d[i];
  set3(r.redo.move, d);
  r.undo.move_mode = r.redo.move_mode = fixpoint_state().move_mode;
  record(kMoveName, "Move", r, rec);
}

void store_scale_undo(int32_t* rec, const float s[3], const double fix[3]) {
  // Any non-zero factor is undone by its reciprocal, negative ones too.
  if (s[0] == 0 || s[1] == 0 || s[2] == 0 || g_state.sizing_auxiliary) return;
  TransformUndoRecord r;
  r.kind = TRANSFORM_SCALE;
  for (int i = 0; i < 3; ++i) r.undo.scale[i] = 1.0f / s[i];
  set3(r.redo.scale, s);
  r.undo.scale_mode = r.redo.scale_mode = fixpoint_state().scale_mode;
  set3(r.undo.scale_fix, fix);
  set3(r.redo.scale_fix, fix);
  record(kScaleName, "Scale", r, rec);
}

void store_rotate_undo(int32_t* rec, float angle, int axis_kind, const float axis[3], const double fix[3]) {
  if (angle == 0) return;
  TransformUndoRecord r;
  r.kind = TRANSFORM_ROTATE;
  r.undo.angle = -angle;
  r.redo.angle = angle;
  r.undo.axis_kind = r.redo.axis_kind = axis_kind;
  set3(r.undo.axis, axis);
  set3(r.redo.axis, axis);
  r.undo.rotate_mode = r.redo.rotate_mode = fixpoint_state().rotate_mode;
  set3(r.undo.rotate_fix, fix);
  set3(r.redo.rotate_fix, fix);
  record(kRotateName, "Rotation", r, rec);
}

void store_mirror_undo(int32_t* rec, int direction, float offset, int pivot_mode, const double fix[3]) {
  TransformUndoRecord r;
  r.kind = TRANSFORM_MIRROR;
  // About a box side the undo mirrors about the opposite side, which the
  // mirror moved onto the old one; about the fix point the mirror with its
  // offset is its own inverse.
  r.undo.mirror_direction = pivot_mode == 2 ? direction : opposite_direction(direction);
  r.redo.mirror_direction = direction;
  r.undo.mirror_offset = r.redo.mirror_offset = offset;
  r.undo.pivot_mode = r.redo.pivot_mode = pivot_mode;
  r.undo.mirror_mode = r.redo.mirror_mode = fixpoint_state().mirror_mode;
  set3(r.undo.mirror_fix, fix);
  set3(r.redo.mirror_fix, fix);
  record(kMirrorName, "Mirroring", r, rec);
}

void store_move_repeat(const float d[3]) {
  if (d[0] == 0 && d[1] == 0 && d[2] == 0) return;
  g_repeat.kind = TRANSFORM_MOVE;
  set3(g_repeat.move, d);
  g_repeat.repeat_available = true;
}

void store_scale_repeat(const float s[3]) {
  if (s[0] == 0 || s[1] == 0 || s[2] == 0) return;
  g_repeat.kind = TRANSFORM_SCALE;
  set3(g_repeat.scale, s);
  g_repeat.repeat_available = true;
}

void store_rotate_repeat(float angle, int axis_kind, const float axis[3]) {
  if (angle == 0) return;
  g_repeat.kind = TRANSFORM_ROTATE;
  g_repeat.angle = angle;
  g_repeat.axis_kind = axis_kind;
  set3(g_repeat.axis, axis);
  g_repeat.repeat_available = true;
}

void store_mirror_repeat(int direction, float offset, int pivot_mode) {
  g_repeat.kind = TRANSFORM_MIRROR;
  g_repeat.mirror_direction = direction;
  g_repeat.mirror_offset = offset;
  g_repeat.pivot_mode = pivot_mode;
  g_repeat.repeat_available = true;
}

// ---- Applying ---------------------------------------------------------------------

int32_t* transform_step_record(const EntityLocation& location) {
  int32_t* rec = entity_from_location(location);
  EntityLocation found;
  if (!rec || !entity_locate(rec, &found)) return nullptr;
  if (found.group != location.group || found.object != location.object || found.sub != location.sub)
    return nullptr;
  return rec;
}

int transform_undo_apply(int action, const TransformUndoRecord& r, int32_t* rec) {
  if (action != 1 && action != 2) return 0;
  if (!rec) {
    SetStatusText("The object of this transform step is gone: the step is skipped.");
    MsgBoxWarn("The object of this transform step is gone: the step is skipped.");
    return 0;
  }
  select_step_record(rec);
  return apply_half(r.kind, action == 1 ? r.undo : r.redo);
}

// ---- Repeat -----------------------------------------------------------------------

bool repeat_transform_enabled() {
  if (!g_repeat.repeat_available || !current_node) return false;
  return !entity_nothing_to_draw(model_node_entity(current_node));
}

int repeat_transform() {
  if (!current_node || !model_node_entity(current_node) || !g_repeat.repeat_available) return 0;
  BeginBusyCursor();
  int done = 0;
  const TransformRepeatParams p = g_repeat;
  switch (p.kind) {
    case TRANSFORM_MOVE: done = move_selection(p.move[0], p.move[1], p.move[2], 1, 0); break;
    case TRANSFORM_SCALE: done = scale_selection(p.scale[0], p.scale[1], p.scale[2], 1, 0); break;
    case TRANSFORM_ROTATE: done = rotate_selection(p.angle, p.axis_kind, p.axis, 1, 0, 0); break;
    case TRANSFORM_MIRROR: done = mirror_selection(p.mirror_direction, p.mirror_offset, p.pivot_mode, 1, 0); break;
    default: break;
  }
  if (transform_services().redraw_all_views) transform_services().redraw_all_views("transform repeat");
  EndBusyCursor();
  return done;
}

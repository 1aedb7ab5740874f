#include "commands/surface_deform_commands.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/shell_doc.h"
#include "app/tools_window.h"
#include "commands/curve_commands.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/edition.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "curves/record_state_tests.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/ops/repair_status.h"
#include "model/ops/surface_stretch.h"
#include "model/selection.h"
#include "model/triangle_topology.h"
#include "surfaces/build_surface.h"
#include "surfaces/deform_surface.h"
#include "surfaces/extrude_surface.h"
#include "surfaces/parameter_flips.h"
#include "surfaces/rotate_surface.h"
#include "surfaces/section_placement.h"
#include "surfaces/silhouette.h"
#include "surfaces/skin_surface.h"
#include "view/interactive_deform.h"
#include "view/scene.h"
#include "view/view_camera.h"

namespace {

constexpr int IDS_EXTRUDE = 40263;
constexpr int IDS_ROTATE = 40264;
constexpr int IDS_SKIN = 40276;
constexpr int IDS_BEND = 40279;
constexpr int IDS_TWIST = 40280;
constexpr int IDS_TAPER = 40281;
constexpr int IDS_SECTION_PLACEMENT = 40283;
constexpr int IDS_BUILD = 40265;
constexpr int IDS_PIPE = 40322;
constexpr int IDS_CREATE_SILHOUETTE = 40352;
constexpr int IDS_APPLY_SILHOUETTE = 40351;
constexpr int IDS_TOP_BOTTOM = 40428;
constexpr int IDS_CROSS_LENGTH = 40429;
constexpr const char* kBendUnfinished = "Sorry, bend operation unfinished";
constexpr const char* kStretchUnfinished = "Sorry, stretch operation unfinished";

// A surface model: a surface-like record that is not a triangle model, or a
// triangle model whose topology ensure_icktxt could hold in target.
bool surface_model_result(int32_t* result, int32_t* target) {
  if (is_surface_like_record(result) && !is_triangle_object_kind(result)) return true;
  return target && ensure_icktxt(result, target, ICKTXT_DEFAULT_COLOUR, 1) == 1;
}

// In operation mode 2 (print preparation) the faceted choice starts on.
int faceted_on_entry() { return get_operation_mode() == 2 ? 1 : 0; }

// The GROUP that holds the record (the record itself at GROUP level).
int32_t* holding_group(int32_t* record) {
  while (record && get_record_listdepth(record) > LEVEL_GROUP) record = entity_owner(record);
  return record && get_record_listdepth(record) == LEVEL_GROUP ? record : nullptr;
}

// Extrude: the new walls go last into the curves' group; a result that is
// no surface model is dropped (left in the model, not selected) and the
// active pane's view kind set back. Else the group's last child is
// selected, the one before it when the group holds closed 3D polygons
// (the caps follow the walls).
int32_t* extrude_core(int32_t* record) {
  const int view_kind = current_view_kind;
  int32_t* result = extrude_surface(record);
  if (!result) return nullptr;
  // A curve set's walls: the group answered, its last child the new one.
  int32_t* made = result;
  if (get_record_listdepth(result) == LEVEL_GROUP) {
    const std::vector<int32_t*> children = rec_children(result);
    if (children.empty()) return nullptr;
    made = children.back();
  }
  if (!surface_model_result(made, model_node_entity(current_node))) {
    if (current_view_kind != view_kind) view_set_standard_direction(get_active_pane(), view_kind, 1);
    return nullptr;
  }
  // The check may have moved the buffer: the group found again.
  int32_t* group = holding_group(model_node_entity(current_node));
  if (!group) return nullptr;
  const std::vector<int32_t*> children = rec_children(group);
  if (children.empty()) return nullptr;
  const bool closed = count_closed_polygons(group) > 0 && children.size() > 1;
  return children[children.size() - (closed ? 2 : 1)];
}

int32_t* build_core(int32_t* record) { return build_surface(record, 0); }

int32_t* rotate_core(int32_t* record) {
  int faceted = faceted_on_entry();
  int32_t* result = rotate_section_surface(record, &faceted);
  if (!result) return nullptr;
  // The section read again: the model buffer may have moved.
  int32_t* section = model_node_entity(current_node);
  return surface_model_result(result, section) ? result : nullptr;
}

int32_t* skin_core(int32_t* record) {
  int faceted = faceted_on_entry();
  int32_t* result = skin_surface_from_sections(record, &faceted);
  if (!result || !faceted) return result;
  return surface_model_result(result, entity_owner(result)) ? result : nullptr;
}

int32_t* bend_core(int32_t* record) { return bend_record(record, 1); }
int32_t* twist_core(int32_t* record) { return twist_record(record, 1); }
int32_t* taper_core(int32_t* record) { return taper_record(record, 1); }
int32_t* stretch_core(int32_t* record) { return stretch_record(record, 1); }

int32_t* twist_drag_core(int32_t* record) { return twist_record(record, 0); }
int32_t* taper_drag_core(int32_t* record) { return taper_record(record, 0); }
int32_t* bend_drag_core(int32_t* record) { return bend_record(record, 0); }

constexpr int kTwistMode = 10, kTaperMode = 11, kBendMode = 12, kStretchMode = 13;

// The stretch's plane and the end of its drag, for its core.
struct StretchDrag {
  int axis = 1;
  float position = 0;
  float distance = 0;
  int ask_values = 1;
};
StretchDrag g_stretch;
int32_t* stretch_drag_core(int32_t* record) {
  return stretch_record_at(record, g_stretch.axis, g_stretch.position, g_stretch.distance, g_stretch.ask_values);
}

// The axis the row asked before the drag, answered again to its core.
int g_dragged_axis = 3;
int answer_dragged_axis(int* axis, const char*) {
  *axis = g_dragged_axis;
  return 1;
}

// The core run with the drag's values (ended 1) or its numeric dialog
// (ended 0), the axis answered as asked.
void run_with_drag(const CurveCommand& c, int axis, int ended, const InteractiveDeform& values) {
  if (ended) arm_interactive_deform_answer(values);
  SurfaceDialogs& dialogs = shell_services().surface_dialogs;
  const auto asked = dialogs.ask_axis;
  g_dragged_axis = axis;
  dialogs.ask_axis = answer_dragged_axis;
  run_curve_command(c);
  dialogs.ask_axis = asked;
  disarm_interactive_deform_answer();
}

// A row that drags its deformation in the view: the axis asked, then the
// view's state; the core runs when the drag ends, at once without a view.
void run_dragged(const CurveCommand& c, int mode, const char* axis_title) {
  if (!current_node || !large_model_question()) return;
  InteractiveDeform d;
  d.record = current_record();
  if (!d.record || !get_record_bbox3d(d.record, d.box, 0)) {
    run_curve_command(c);  // the core says why it cannot
    return;
  }
  int axis = longest_box_axis(d.box);
  if (mode == kBendMode) {
    bend_default_axes(d.box, &axis, &d.second_axis);
    d.angle = deform_settings().bend_angle;
  }
  if (!ask_axis(&axis, axis_title)) return;
  if (axis < 1 || axis > 3) axis = 3;
  d.axis = axis;
  d.mode = mode;
  // The record dragged is the one the core gets, or nothing runs.
  const std::ptrdiff_t dragged_at = d.record - model_buffer;
  const auto finish = [c, axis, dragged_at](int ended, const InteractiveDeform& values) {
    if (current_record() == model_buffer + dragged_at) run_with_drag(c, axis, ended, values);
  };
  if (!begin_interactive_deform(d, finish)) finish(0, d);
}

// Stretch: the direction asked, the plane picked on a model, then the
// view's state drags the distance; the core stretches by it when the drag
// ends with the mouse and asks the values when it ends with a key.
void run_stretch_dragged(const CurveCommand& numeric) {
  if (!current_node || !large_model_question()) return;
  InteractiveDeform d;
  d.record = current_record();
  if (stretch_refusal(d.record)) {
    run_curve_command(numeric);  // the core says why it cannot
    return;
  }
  get_record_bbox3d(d.record, d.box, 0);
  int axis = 1;
  if (!stretch_direction_dialog(&axis)) return;
  if (axis < 1 || axis > 3) axis = 1;
  float point[3];
  if (!pick_stretch_plane(point)) return;
  // The pick may have changed the current record: the drag runs on the one asked about.
  if (current_record() != d.record) return;
  d.axis = axis;
  d.mode = kStretchMode;
  for (int k = 0; k < 3; ++k) d.position[k] = point[k];
  const std::ptrdiff_t dragged_at = d.record - model_buffer;
  const auto finish = [numeric, axis, dragged_at, position = point[axis - 1]](int ended,
                                                                             const InteractiveDeform& values) {
    if (current_record() != model_buffer + dragged_at) return;
    g_stretch = {axis, position, ended ? static_cast<float>(values.distance) : 0.0f, ended ? 0 : 1};
    CurveCommand c = numeric;
    c.core = stretch_drag_core;
    c.redraw_reason = "OnSurfaceStretch";
    run_curve_command(c);
  };
  if (!begin_interactive_deform(d, finish)) finish(0, d);
}

// The large-model question (when asked for), then the command.
void run_asked(const CurveCommand& c, bool large = true) {
  if (!current_node || (large && !large_model_question())) return;
  run_curve_command(c);
}

// The command with the selection saved before and restored after it.
void run_keeping_selection(const CurveCommand& c, bool large = true) {
  std::vector<EntityLocation> saved;
  const bool had = save_selection_locations(&saved) != 0;
  run_asked(c, large);
  if (had) restore_selection_locations(saved);
}

}  // namespace

void OnSurfaceExtrude() {
  run_keeping_selection({IDS_EXTRUDE, "Extrude", "Sorry, surface extrude operation unfinished", extrude_core,
                         "OnSurfaceExtrude"});
}

void OnSurfaceBuild() {
  const bool pipe = g_edition.edition == 2;
  CurveCommand c{pipe ? IDS_PIPE : IDS_BUILD, pipe ? "Pipe" : "Build", "Sorry, surface build operation unfinished",
                 build_core, "OnSurfaceBuild"};
  c.tail = CurveTail::kF;
  run_keeping_selection(c);
}

void OnCreateSilhouette() {
  CurveCommand c{IDS_CREATE_SILHOUETTE, "Create silhouette", "Sorry, silhouette operation unfinished",
                 create_silhouette, "OnCreateSilhouette"};
  c.tail = CurveTail::kF;
  run_asked(c);
}

void OnApplySilhouette() {
  CurveCommand c{IDS_APPLY_SILHOUETTE, "Apply silhouette", "Sorry, silhouette operation unfinished",
                 apply_silhouette, "OnApplySilhouette"};
  c.tail = CurveTail::kF;
  run_keeping_selection(c);
}

void OnSurfaceRotate() {
  run_keeping_selection(
      {IDS_ROTATE, "Rotate", "Sorry, surface rotate operation unfinished", rotate_core, "OnSurfaceRotate"});
}

void OnSurfaceSkin() {
  run_keeping_selection(
      {IDS_SKIN, "Skin", "Sorry, surface skin operation unfinished", skin_core, "OnSurfaceSkin"});
}

void OnSectionParameters() {
  run_keeping_selection({IDS_SECTION_PLACEMENT, "Section Placement", "Sorry, section params operation unfinished",
                         place_section_curve, "OnSectionParameters"},
                        false);
}

void OnSurfaceBendNumeric() {
  run_asked({IDS_BEND, "Bend", kBendUnfinished, bend_core, "OnSurfaceBendNumeric"});
}

void OnSurfaceBend() {
  run_dragged({IDS_BEND, "Bend", kBendUnfinished, bend_drag_core, "OnSurfaceBend"}, kBendMode, "Bend along");
}

void OnSurfaceStretch() {
  run_stretch_dragged({IDS_BEND, "Bend", kStretchUnfinished, stretch_core, "OnSurfaceStretchNumeric"});
}

void OnSurfaceTwistNumeric() {
  run_asked({IDS_TWIST, "Twist", "Sorry, twist operation unfinished", twist_core, "OnSurfaceTwistNumeric"});
}

void OnSurfaceTwist() {
  run_dragged({IDS_TWIST, "Twist", "Sorry, twist operation unfinished", twist_drag_core, "OnSurfaceTwist"}, kTwistMode,
              "Twist along");
}

void OnSurfaceTaper() {
  run_dragged({IDS_TAPER, "Taper", "Sorry, taper operation unfinished", taper_drag_core, "OnSurfaceTaper"}, kTaperMode,
              "Taper along");
}

void OnSurfaceTaperNumeric() {
  run_asked({IDS_TAPER, "Taper", "Sorry, taper operation unfinished", taper_core, "OnSurfaceTaperNumeric"});
}

void OnSurfaceStretchNumeric() {
  run_asked({IDS_BEND, "Bend", kStretchUnfinished, stretch_core, "OnSurfaceStretchNumeric"});
}

void OnSurfaceTopBottom() {
  run_asked({IDS_TOP_BOTTOM, "Top to Bottom", "Sorry, top-bottom operation unfinished", surface_top_to_bottom,
             "OnSurfaceTopBottom"});
}

void OnSurfaceCrossLength() {
  run_asked({IDS_CROSS_LENGTH, "Cross to Length", "Sorry, cross-length operation unfinished",
             surface_cross_to_length, "OnSurfaceCrossLength"});
}

bool surface_rotate_enabled() { return plain_current_single(true) && is_subobject_record(current_record()); }

bool surface_extrude_enabled() { return surface_skin_enabled(); }

bool surface_skin_enabled() {
  const int32_t* rec = current_record();
  return plain_current_single(true) && (is_subobject_record(rec) || is_curve_object(rec));
}

bool section_params_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && in_curve_set(current_record());
}

bool surface_deform_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && current_record() && selection_plain();
}

bool surface_flip_enabled() { return plain_current_single(true); }

bool surface_build_enabled() {
  const int32_t* rec = current_record();
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) &&
         (in_curve_set(rec) || (g_edition.edition == 2 && is_subobject_record(rec)));
}

bool create_silhouette_enabled() { return plain_current_single(true) && in_surface_group(current_record()); }

bool apply_silhouette_enabled() {
  const int32_t* rec = current_record();
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && in_surface_group(rec) && in_sproj_set(rec);
}

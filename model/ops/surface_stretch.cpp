#include "model/ops/surface_stretch.h"

#include <cstddef>
#include <vector>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/geometry.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "model/ops/surface_paste.h"
#include "surfaces/deform_surface.h"

namespace {

constexpr int32_t kMsg2dRecord = 166;
constexpr int32_t kMsgCannotStretch = 176;
constexpr int kStretchMode = 13;

using Off = std::ptrdiff_t;

// The plane picked on a model and the distance dragged in the view; false
// when nothing was hit (warning shown) or the drag ended with a key, with
// *picked telling which.
bool dragged(int32_t* record, const float box[6], int axis, float* position, float* distance,
             bool* picked) {
  float point[3];
  *picked = pick_stretch_plane(point) != 0;
  if (!*picked) return false;
  *position = point[axis - 1];
  InteractiveDeform d;
  d.axis = axis;
  d.record = record;
  d.mode = kStretchMode;
  for (int k = 0; k < 6; ++k) d.box[k] = box[k];
  for (int k = 0; k < 3; ++k) d.position[k] = point[k];
  d.distance = *distance;
  if (!run_interactive_deform(d)) return false;
  *distance = static_cast<float>(d.distance);
  return true;
}

}  // namespace

int pick_stretch_plane(float point[3]) {
  status_text_a("Pick the stretch plane with the Left mouse");
  float normal[3];
  if (!pick_surface_point_normal(point, normal)) {
    MsgBoxWarn("No surface found.");
    return 0;
  }
  status_text_a("Left: stretch object, Key: go to numeric mode");
  return 1;
}

int stretch_refusal(int32_t* record) {
  if (!record || !model_buffer) return -1;
  if (get_record_dimension(record) == 2) return kMsg2dRecord;
  if (!is_surface_like_record(record) && get_record_maintype(record) != GROUP && !is_plain_curve_record(record))
    return kMsgCannotStretch;
  return 0;
}

int32_t* stretch_record(int32_t* record, int numeric) {
  if (const int refused = stretch_refusal(record)) {
    if (refused > 0) show_message(refused);
    return nullptr;
  }
  float box[6] = {0, 0, 0, 0, 0, 0};
  get_record_bbox3d(record, box, 0);
  int axis = 1;
  if (!stretch_direction_dialog(&axis)) return nullptr;
  if (axis < 1 || axis > 3) axis = 1;
  float position = 0.5f * (box[axis - 1] + box[axis + 2]), distance = 0;
  if (!numeric) {
    bool picked = false;
    if (!dragged(record, box, axis, &position, &distance, &picked)) {
      if (!picked) return nullptr;
      numeric = 1;
    }
  }
  return stretch_record_at(record, axis, position, distance, numeric);
}

int32_t* stretch_record_at(int32_t* record, int axis, float position, float distance, int ask_values) {
  if (stretch_refusal(record) || axis < 1 || axis > 3) return nullptr;
  int refine = 0;
  if (ask_values && !stretch_values_dialog(&position, &distance, &refine)) return nullptr;
  const Off o = record - model_buffer;
  if (refine) refine_surfaces_for_deform(model_buffer + o);
  for (int32_t* part : deformed_trees(model_buffer + o, true)) {
    stretch_points(part, position, distance, axis);
    entity_reset_list_ids(part);
  }
  // The cached boxes follow the moved points.
  float box[6] = {0, 0, 0, 0, 0, 0};
  set_bbox_force_recompute(1);
  get_record_bbox3d(model_buffer + o, box, 0);
  set_bbox_force_recompute(0);
  return model_buffer + o;
}

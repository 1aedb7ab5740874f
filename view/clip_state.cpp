#include "view/clip_state.h"

#include <cmath>

#include "view/scene.h"
#include "view/view_record.h"

namespace {

bool axis_ok(int axis) { return axis >= 0 && axis <= 2; }

// The active pane again: its transforms, the cut depth and, on a current GL
// window, its projection.
void set_up_projection() { select_pane(get_active_pane()); }

}  // namespace

ViewClipState& view_clip_state() {
  static ViewClipState state;
  return state;
}

void view_clip_state_reset() {
  ViewClipState& s = view_clip_state();
  const int planes = s.usable_planes;
  s = ViewClipState{};
  s.usable_planes = planes;
}

void set_view_plane_clip(float percent) {
  view_clip_state().view_plane = percent;
  set_up_projection();
}

int set_axis_clip_range(int axis, float low, float high) {
  if (!axis_ok(axis)) return 0;
  ViewClipState& s = view_clip_state();
  s.axis[axis] = low;
  s.axis[axis + 3] = high;
  return 1;
}

void set_slice_plane(int axis, float percent) {
  ViewClipState& s = view_clip_state();
  if (axis >= -1 && axis <= 2) s.slice_axis = axis;
  s.slice_percent = percent;
}

int get_clip_axis() { return view_clip_state().slice_axis; }

bool clip_plane_position_valid() {
  const ViewClipState& s = view_clip_state();
  return axis_ok(s.slice_axis) && s.box_valid;
}

double clip_plane_position() {
  if (!clip_plane_position_valid()) return 0.0;
  const ViewClipState& s = view_clip_state();
  const double lo = s.box[s.slice_axis], hi = s.box[s.slice_axis + 3];
  return lo + (hi - lo) * s.slice_percent / 100.0;
}

int set_clip_plane_position(double coordinate) {
  if (!clip_plane_position_valid() || !std::isfinite(coordinate)) return 0;
  ViewClipState& s = view_clip_state();
  const double lo = s.box[s.slice_axis], hi = s.box[s.slice_axis + 3];
  if (!(hi - lo > 0.0)) return 0;
  s.slice_percent = static_cast<float>((coordinate - lo) / (hi - lo) * 100.0);
  return 1;
}

void set_clipping_enabled(int flag) {
  view_clip_state().enabled = flag;
  set_up_projection();
}

int view_state_save_extra(ViewRecord* record) {
  if (!record) return 0;
  const ViewClipState& s = view_clip_state();
  record->clip_percentage = s.view_plane;
  for (double& v : record->clip_plane) v = 0.0;
  for (int i = 0; i < 6; ++i) {
    record->clip_plane_flags[i] = static_cast<int32_t>(std::lround(s.axis[i]));
    record->clip_levels[i] = s.axis[i];
  }
  record->clipping = s.enabled;
  return 1;
}

int view_state_restore_extra(const ViewRecord* record) {
  if (!record) return 0;
  ViewClipState& s = view_clip_state();
  for (int i = 0; i < 6; ++i) s.axis[i] = record->clip_levels[i];
  s.view_plane = record->clip_percentage;
  s.enabled = record->clipping;
  set_up_projection();
  return 1;
}

void clip_state_update_box() {
  ViewClipState& s = view_clip_state();
  double lo[3], hi[3];
  s.box_valid = scene_model_box(lo, hi) ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    s.box[i] = s.box_valid ? static_cast<float>(lo[i]) : 0.0f;
    s.box[i + 3] = s.box_valid ? static_cast<float>(hi[i]) : 0.0f;
  }
}

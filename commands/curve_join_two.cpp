#include "commands/curve_join_two.h"

#include <string>

#include "commands/curve_pick.h"
#include "commands/pick_loop.h"
#include "core/alloc.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/curve_join.h"
#include "transform/view_plane.h"

namespace {

constexpr int32_t kMsgNotACurveSet = 192;
constexpr int32_t kMsgTooFewCurves = 2135;
constexpr int32_t kMsgNoCurveNear = 2231;
constexpr int kPromptFirst = 1220;
constexpr int kPromptSecond = 2136;

// A model point in the active pane's pixels (y down), where the picks are
// reported and the curves picked.
void to_pane_pixels(const float p[3], float out[2]) {
  float m[12];
  map_record_to_view_plane(m);
  float q[3] = {p[0], p[1], p[2]};
  transform_point3d(q, m);
  out[0] = q[0];
  out[1] = q[1];
}

// One pick: the curve of the set nearest the click (not `excluded`), its
// click in *at. Null after a cancel (silently) or a click on nothing.
int32_t* pick_one(int32_t* set, const int32_t* excluded, int prompt, float at[2]) {
  set_status_message(prompt);
  int x = 0, y = 0;
  if (pick_loop_with_cursor(&x, &y, 0, nullptr) == PICK_CANCELLED) return nullptr;
  int32_t* c = pick_curve_near(x, y, set, excluded);
  if (!c) {
    show_message(kMsgNoCurveNear);
    return nullptr;
  }
  at[0] = static_cast<float>(x);
  at[1] = static_cast<float>(y);
  return c;
}

}  // namespace

int32_t* join_two_curves(int32_t* record) {
  const int32_t level = record ? listdepth_of_subtype(rec_subtype(record)) : -1;
  if (!record || !model_buffer || (level != LEVEL_OBJECT && level != LEVEL_SUBOBJECT)) {
    show_message(kMsgNotACurveSet);
    return nullptr;
  }
  int32_t* set = rec_listtype(record) == NODE ? record : find_parent_record(record, model_buffer);
  if (!set || count_child_records(set) < 2) {
    show_message(kMsgTooFewCurves);
    return nullptr;
  }
  const std::ptrdiff_t set_at = set - model_buffer;
  float p1[2], p2[2];
  int32_t* first = pick_one(set, nullptr, kPromptFirst, p1);
  if (!first) return nullptr;
  const std::ptrdiff_t first_at = first - model_buffer;
  // The buffer may have moved while the second pick waited.
  int32_t* second = pick_one(model_buffer + set_at, model_buffer + first_at, kPromptSecond, p2);
  if (!second) return nullptr;
  return join_picked_curves(model_buffer + first_at, second, p1, p2, to_pane_pixels);
}

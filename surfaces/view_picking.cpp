#include "surfaces/view_picking.h"

#include <algorithm>
#include <limits>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/drawing_services.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "surfaces/trim_curves.h"
#include "surfaces/view_projection.h"

namespace {

// Lights whose symbol lies this far or farther are not taken.
constexpr float kLightReach = 1000000.0f;

int g_mode_word = 1;

// The nearest candidate so far.
struct Best {
  int32_t* record = nullptr;
  float distance = std::numeric_limits<float>::infinity();
};

// Distance from the cursor to the nearest point of rec's projection; false
// when the projection has no point.
bool projected_distance(const int32_t* rec, const ProjectedPick& pick, std::vector<int32_t>& scratch,
                        float* distance) {
  project_record_to_viewport(rec, scratch, pick.direction[0], pick.direction[1], pick.direction[2],
                             pick.window, pick.viewport);
  if (scratch.empty() || rec_listtype(scratch.data()) == NODE) return false;
  const float cursor[2] = {pick.x, pick.y};
  int n = 0;
  find_nearest_point2d(cursor, scratch.data(), &n);
  if (n < 1) return false;
  float p[2];
  copy_point2d(p, get_point2d(scratch.data(), n));
  *distance = manhattan_distance2d(cursor, p);
  return true;
}

// Offers every child of rec that `take` accepts, answering `owner` for it.
template <class Take>
void offer_children(int32_t* owner, int32_t* rec, const ProjectedPick& pick, std::vector<int32_t>& scratch,
                    Best& best, Take take) {
  rec_for_each_child(rec, [&](int32_t* c) {
    if (!take(c)) return true;
    float d = 0;
    if (projected_distance(c, pick, scratch, &d) && d < best.distance) {
      best.distance = d;
      best.record = owner ? owner : c;
    }
    return true;
  });
}

// Visits the children of list and their children.
template <class Visit>
void walk_two_levels(int32_t* list, Visit visit) {
  rec_for_each_child(list, [&](int32_t* c) {
    visit(c);
    rec_for_each_child(c, [&](int32_t* g) {
      visit(g);
      return true;
    });
    return true;
  });
}

int32_t* finish(const Best& best) {
  if (!best.record) {
    show_message(kMsgNothingPicked);
    return nullptr;
  }
  return best.record;
}

bool shown(const int32_t* rec) { return record_state_bit1_set(rec); }

// One 3D record standing for the trim loop's image: the image's pieces
// joined in order, or an empty INTER polyline.
void loop_image(const int32_t* surface, const int32_t* loop, std::vector<int32_t>& out) {
  const int32_t h = get_header_length_for_subtype(INTER);
  out.assign(static_cast<size_t>(h), 0);
  init_record(out.data(), POLYL3, INTER);
  std::vector<int32_t> image;
  if (!trim_curve_to_3d(surface, loop, &image) || image.empty()) return;
  const auto take = [&](const int32_t* piece) {
    if (rec_listtype(piece) == NODE || get_record_point_dim(piece) != 3) return;
    const int32_t* d = piece + rec_headlen(piece);
    out.insert(out.end(), d, d + 3 * get_point3d_count(piece));
  };
  if (rec_listtype(image.data()) == NODE)
    rec_for_each_child(image.data(), [&](const int32_t* piece) {
      take(piece);
      return true;
    });
  else
    take(image.data());
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - h;
}

}  // namespace

int32_t* pick_nearest_polyhedron(int32_t* list, const ProjectedPick& pick) {
  std::vector<int32_t> own;
  std::vector<int32_t>& scratch = pick.scratch ? *pick.scratch : own;
  Best best;
  walk_two_levels(list, [&](int32_t* c) {
    if (rec_listtype(c) == NODE && rec_subtype(c) == POLYHD && shown(c))
      offer_children(c, c, pick, scratch, best, [](const int32_t*) { return true; });
  });
  return finish(best);
}

int32_t* pick_nearest_surface(int32_t* list, const ProjectedPick& pick, int32_t filter) {
  std::vector<int32_t> own;
  std::vector<int32_t>& scratch = pick.scratch ? *pick.scratch : own;
  Best best;
  walk_two_levels(list, [&](int32_t* c) {
    if (rec_listtype(c) == NODE && get_record_maintype(c) == SURFACE && shown(c) &&
        (filter == 0 || rec_subtype(c) == filter))
      offer_children(c, c, pick, scratch, best, [](const int32_t*) { return true; });
  });
  return finish(best);
}

int32_t* pick_nearest_curve2d(int32_t* list, const ProjectedPick& pick) {
  std::vector<int32_t> own;
  std::vector<int32_t>& scratch = pick.scratch ? *pick.scratch : own;
  Best best;
  walk_two_levels(list, [&](int32_t* c) {
    if (rec_listtype(c) == NODE && get_record_dimension(c) == 2)
      offer_children(nullptr, c, pick, scratch, best, [](const int32_t* k) { return shown(k); });
  });
  return finish(best);
}

int32_t* pick_nearest_trim_curve(int32_t* trims, const int32_t* surface, const ProjectedPick& pick) {
  std::vector<int32_t> own;
  std::vector<int32_t>& scratch = pick.scratch ? *pick.scratch : own;
  if (!trims || !surface) return finish(Best{});
  std::vector<int32_t> image;
  Best best;
  int position = 0, at = 0;
  rec_for_each_child(trims, [&](const int32_t* loop) {
    ++at;
    loop_image(surface, loop, image);
    float d = 0;
    if (projected_distance(image.data(), pick, scratch, &d) && d < best.distance) {
      best.distance = d;
      position = at;
    }
    return true;
  });
  if (position == 0) return finish(Best{});
  best.record = get_nth_child(trims, position);
  return finish(best);
}

int scene_pane_at_point(const float p[2]) {
  const CoreViewState& vs = core_view_state();
  if (!vs.scene_layout) return 0;
  const float sx = vs.split_point[0], sy = vs.split_point[1];
  if (p[0] < sx) return p[1] > sy ? 1 : 3;
  return p[1] > sy ? 2 : 4;
}

int nearest_scene_light(const float p[2]) {
  const CoreViewState& vs = core_view_state();
  const int pane = scene_pane_at_point(p);
  const int last = std::min(count_scene_lights(model_buffer), kSceneLightSymbols - 1);
  int found = kNoSceneLight;
  float best = kLightReach;
  for (int i = 0; i <= last; ++i) {
    const float d = distance2d(p, vs.light_symbol[pane][i]);
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

void spot_light_symbol(const float light[3], const float target[3], float half_angle, int32_t colour,
                       std::vector<int32_t>& out) {
  const int32_t h = get_header_length_for_subtype(LINESET);
  out.assign(static_cast<size_t>(h), 0);
  init_record(out.data(), NODE, LINESET);
  const int32_t lh = get_header_length_for_subtype(PDATA);
  std::vector<int32_t> line(static_cast<size_t>(lh) + 6, 0);
  for (int s1 = -1; s1 <= 1; s1 += 2)
    for (int s2 = -1; s2 <= 1; s2 += 2) {
      init_record(line.data(), POLYL3, PDATA);
      set_record_colour_code(line.data(), colour);
      line[W_DATALEN] = 6;
      set_point3d(line.data() + lh, -0.1f, 0, 0);
      set_point3d(line.data() + lh + 3, -1, 0, 0);
      float m[12];
      set_identity_3x4(m);
      rotate_matrix_3x4(m, static_cast<float>(s1) * half_angle, 2);
      rotate_matrix_3x4(m, static_cast<float>(s2) * half_angle, 3);
      transform_record_3d(line.data(), m);
      out.insert(out.end(), line.begin(), line.end());
      out[W_DATALEN] += static_cast<int32_t>(line.size());
    }
  float place[12];
  make_placement_matrix(light, target, distance3d(light, target), place);
  transform_record_3d(out.data(), place);
}

void draw_curve_hook_a(const int32_t* polyline) { draw_curve_hook(polyline, 0); }
void draw_curve_hook_b(const int32_t* polyline) { draw_curve_hook(polyline, 1); }
void draw_done_hook() { draw_curve_done_hook(); }
void triangulation_done_hook(const int32_t*, int) {}
void set_mode_word(int m) { g_mode_word = m == 2 ? 2 : 1; }
int mode_word() { return g_mode_word; }
int always_true() { return 1; }

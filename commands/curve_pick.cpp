#include "commands/curve_pick.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/curve_commands.h"
#include "commands/pick_loop.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "core/alloc.h"
#include "core/model_room.h"
#include "core/core_hooks.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "transform/view_plane.h"
#include "view/curve_display.h"

namespace {

// Taken curves are shown in this colour until the collection ends.
constexpr float kPickColour[3] = {0.75f, 0.75f, 0.75f};


// Squared pixel distance of the nearest point of pts (mapped by m) to (x, y);
// index of that point (0-based, first on ties) through at.
double nearest_point(const std::vector<float>& pts, const float m[12], int x, int y, int* at) {
  double best = 1e8;
  for (std::size_t i = 0; i + 2 < pts.size(); i += 3) {
    float p[3] = {pts[i], pts[i + 1], pts[i + 2]};
    transform_point3d(p, m);
    const double dx = p[0] - x, dy = p[1] - y;
    const double d = dx * dx + dy * dy;
    if (d < best) {
      best = d;
      if (at) *at = static_cast<int>(i / 3);
    }
  }
  return best;
}

// The index in curves of the curve nearest to (x, y); -1 when none.
int nearest_curve(const std::vector<const int32_t*>& curves, int x, int y) {
  float m[12];
  map_record_to_view_plane(m);
  double best = 1e8;
  int found = -1;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const double d = nearest_point(curve_display_points(curves[i]), m, x, y, nullptr);
    if (d < best) {
      best = d;
      found = static_cast<int>(i);
    }
  }
  return found;
}

bool pickable_set(const int32_t* set) {
  if (!is_lineset_or_curveset(set)) return false;
  const int32_t s = rec_subtype(set);
  return s != POLYHD && s != INTERSET2 && s != INTERSET3 && s != INTERTMP;
}

// Copies of the curves the view shows, in tree order.
std::vector<std::vector<int32_t>> collect_model_curves() {
  std::vector<std::vector<int32_t>> out;
  for_each_shown_curve(nullptr, [&](int32_t* k) {
    if (rec_datalen(k) >= 6) out.emplace_back(k, k + rec_totlen(k));
  });
  return out;
}

// Open polylines whose ends coincide become polygons without the last point.
void close_polylines(std::vector<int32_t>& c) {
  if (rec_listtype(c.data()) != POLYL3) return;
  const int n = rec_datalen(c.data()) / 3;
  if (n < 2) return;
  const int32_t* d = c.data() + rec_headlen(c.data());
  for (int k = 0; k < 3; ++k)
    if (std::fabs(word_float(d[k]) - word_float(d[3 * (n - 1) + k])) > 0.001f) return;
  c[W_LISTTYPE] = POLYG3;
  c[W_DATALEN] -= 3;
  c.resize(c.size() - 3);
}

// The record after which a collection goes for an OBJECT: past the
// intersection, intersection-temporary and texture-space sets that follow it.
int32_t* after_object(int32_t* object, int32_t* parent) {
  int32_t* last = object;
  bool past = false;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (c == object) {
      past = true;
    } else if (past) {
      const int32_t s = rec_subtype(c);
      if (s != INTERSET2 && s != INTERSET3 && s != INTERTMP && s != TEXTURE_SPACE) return false;
      last = c;
    }
    return true;
  });
  return last;
}

}  // namespace

int32_t* pick_curve_near(int x, int y, int32_t* set, const int32_t* excluded) {
  if (!set || !pickable_set(set)) return nullptr;
  std::vector<const int32_t*> curves;
  std::vector<int32_t*> kids;
  rec_for_each_child(set, [&](int32_t* c) {
    if (c != excluded && is_curve_list(rec_listtype(c))) {
      curves.push_back(c);
      kids.push_back(c);
    }
    return true;
  });
  const int i = nearest_curve(curves, x, y);
  return i < 0 ? nullptr : kids[static_cast<std::size_t>(i)];
}

int pick_curve_point(const int32_t* curve, int prompt) {
  if (!curve || !is_curve_list(rec_listtype(curve))) return 0;
  const int32_t lt = rec_listtype(curve);
  const int32_t* d = curve + rec_headlen(curve);
  const int n = rec_datalen(curve) / 3;
  if (n < 1) return 0;
  // Bezier curves offer the first point of each segment and the end point;
  // other forms their control points.
  std::vector<float> pts;
  std::vector<int> index;
  for (int k = 0; k < n; ++k) {
    if (lt == BEZ_CURV3 && k % 4 != 0 && k != n - 1) continue;
    for (int c = 0; c < 3; ++c) pts.push_back(word_float(d[3 * k + c]));
    index.push_back(k + 1);
  }
  if (prompt) set_status_message(prompt);
  int x = 0, y = 0;
  // A cancelled pick leaves no position: no point.
  if (pick_point(&x, &y, 0) == PICK_CANCELLED) return 0;
  float m[12];
  map_record_to_view_plane(m);
  int at = -1;
  nearest_point(pts, m, x, y, &at);
  return at < 0 ? 0 : index[static_cast<std::size_t>(at)];
}

int32_t* pick_curves(int32_t* start) {
  if (!in_model_tree(start)) return nullptr;
  std::vector<std::vector<int32_t>> list = collect_model_curves();
  if (list.empty()) {
    show_message(3603);
    return nullptr;
  }
  const std::ptrdiff_t start_at = start - model_buffer;
  std::vector<std::vector<int32_t>> taken;
  // The taken curves leave the pick colour however the collection ends (a
  // no-op once cleared below).
  struct Unhold {
    ~Unhold() {
      try {
        clear_immediate_entities();
      } catch (...) {
      }
    }
  } unhold;
  while (!list.empty()) {
    int x = 0, y = 0;
    const int code = pick_point(&x, &y, 0);
    // The right button ends the collection; a cancel ends it too.
    if (code == PICK_RIGHT || code == PICK_CANCELLED) break;
    std::vector<const int32_t*> curves;
    for (const auto& c : list) curves.push_back(c.data());
    const int i = nearest_curve(curves, x, y);
    if (i < 0) {
      clear_immediate_entities();
      show_message(2231);
      return nullptr;
    }
    // Taken once: it leaves the list, shown in the pick colour at once.
    taken.push_back(std::move(list[static_cast<std::size_t>(i)]));
    list.erase(list.begin() + i);
    draw_entity_immediate(taken.back().data(), 2, kPickColour);
  }
  // Cleared before the model changes: no frame shows them over it.
  clear_immediate_entities();
  if (taken.empty()) return nullptr;

  const int32_t head = get_header_length_for_subtype(INTERSET3);
  std::vector<int32_t> set(static_cast<std::size_t>(head) + 4, 0);
  init_record(set.data(), NODE, INTERSET3);
  set.resize(static_cast<std::size_t>(head));
  for (auto& c : taken) {
    close_polylines(c);
    set.insert(set.end(), c.begin(), c.end());
  }
  set[W_DATALEN] = static_cast<int32_t>(set.size()) - head;
  set_record_word20(set.data(), 31);

  // Room first: the model grows before anything is written into it.
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + set.size() + 16))
    return nullptr;
  int32_t* holder = model_buffer + start_at;
  if (holder == model_buffer) {
    holder = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      holder = c;
      return false;
    });
    if (!holder) return nullptr;
  }
  while (holder && get_record_listdepth(holder) > LEVEL_OBJECT)
    holder = find_parent_record(holder, model_buffer);
  if (!holder) return nullptr;
  if (get_record_listdepth(holder) <= LEVEL_GROUP) return lastinsert(holder, model_buffer, set.data());
  int32_t* parent = find_parent_record(holder, model_buffer);
  if (!parent) return nullptr;
  return nextinsert(after_object(holder, parent), model_buffer, set.data());
}

bool pick_curves_enabled() { return plain_current_single(true); }

void OnPickCurves() {
  const std::string prompt = GetLangTextOr(
      41715, "Collect curves by picking with left mouse button, end with right mouse button");
  CurveCommand c{40345, "Pick Curves", "Sorry, pick curves operation unfinished", pick_curves,
                 "OnPickCurves", "OnJoinPolygons", false, prompt.c_str()};
  c.tail = CurveTail::kRPlus;
  run_curve_command(c);
}

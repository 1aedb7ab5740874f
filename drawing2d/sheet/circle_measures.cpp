#include "drawing2d/sheet/circle_measures.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/drawing_texts.h"
#include "drawing2d/sheet/measures.h"
#include "surfaces/arc_chains.h"

namespace {

constexpr float kPi = 3.141592654f;
constexpr float kLeaderPush = 10.0f * kExtensionOvershoot;
const std::string kDiameterSign = "\xD8";
const std::string kDegreeSign = "\xB0";

CircleMeasureState g_c;

// Direction of a -> b in degrees, as the angle measure takes it.
float angle_degrees(const float a[2], const float b[2]) {
  return std::atan2(b[1] - a[1], b[0] - a[0]) * 180.0f / kPi;
}

void append_scratch(const std::vector<int32_t>& rec) { append_to_measure_scratch(rec.data()); }

void append_circle(float radius, const float c[2]) {
  std::vector<int32_t> r(arc_chain_words(kFullCirclePoints), 0);
  circle_polyline_2d(radius, c[0], c[1], kFullCirclePoints, r.data());
  append_scratch(r);
}

// The arc of the angle measure about its centre from a0 to a1 (degrees).
std::vector<int32_t> angle_arc(float a0, float a1) {
  std::vector<int32_t> r(arc_chain_words(g_c.angle_points), 0);
  arc_polyline_2d(g_c.arc_radius, deg_to_rad(a0), deg_to_rad(a1), g_c.angle_centre[0],
                  g_c.angle_centre[1], g_c.angle_points, r.data());
  return r;
}

}  // namespace

const CircleMeasureState& circle_measure_state() { return g_c; }

bool fit_circle_through_picks() {
  g_c.circle_valid = false;
  const PickState& ps = pick_state();
  float p[2], q[2], r[2];
  copy_point2d(p, ps.pick_point_1);
  copy_point2d(q, ps.pick_point_2);
  copy_point2d(r, ps.pick_point_3);
  if (distance2d(r, q) < distance2d(p, q)) std::swap(p, r);
  if (distance2d(r, q) < distance2d(p, r)) std::swap(p, q);
  const float m1[2] = {(p[0] + q[0]) / 2.0f, (p[1] + q[1]) / 2.0f};
  const float d1[2] = {m1[0] + (p[1] - q[1]), m1[1] + (q[0] - p[0])};
  const float m2[2] = {(p[0] + r[0]) / 2.0f, (p[1] + r[1]) / 2.0f};
  const float d2[2] = {m2[0] + (p[1] - r[1]), m2[1] + (r[0] - p[0])};
  float s = 0.0f, t = 0.0f;
  if (!intersect_lines2d(m1, d1, m2, d2, &s, &t)) return false;
  const float c[2] = {m1[0] + (d1[0] - m1[0]) * s, m1[1] + (d1[1] - m1[1]) * s};
  const float radius = (distance2d(c, p) + distance2d(c, q) + distance2d(c, r)) / 3.0f;
  if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(radius)) return false;
  copy_point2d(g_c.fit_middle, p);
  copy_point2d(g_c.fit_end_1, q);
  copy_point2d(g_c.fit_end_2, r);
  copy_point2d(g_c.circle_centre, c);
  g_c.circle_radius = radius;
  g_c.circle_valid = true;
  return true;
}

int fit_circle_measure(int is_hole) {
  if (!current_drawing_entry() || !fit_circle_through_picks()) return 0;
  return build_radius_leader(1, g_c.circle_centre, g_c.fit_middle, is_hole);
}

int build_radius_leader(int push_out, const float centre[2], const float from[2], int is_hole) {
  reset_measure_scratch();
  const float r = g_c.circle_radius;
  float c[2];
  copy_point2d(c, centre);
  if (is_hole) {
    append_circle(r, c);
  } else {
    std::vector<int32_t> arc(arc_chain_words(kRadiusArcPoints), 0);
    if (circle_through_3_points(g_c.fit_end_1, g_c.fit_middle, g_c.fit_end_2, kRadiusArcPoints,
                                arc.data(), 1))
      append_scratch(arc);
  }
  float l[2];
  copy_point2d(l, from);
  if (push_out) push_point_away(l, c, kLeaderPush);
  append_scratch(build_line(l, c));
  float u[2] = {c[0] - from[0], c[1] - from[1]};
  normalize2d(u);
  if (is_hole) {
    const float far[2] = {c[0] + r * u[0], c[1] + r * u[1]};
    append_scratch(build_line(far, c));
  }
  add_arrowhead(c[0] - r * u[0], c[1] - r * u[1], direction_degrees(from, c));
  return 1;
}

int move_radius_measure(int commit, int is_hole, int x_px, int y_px) {
  float p[2];
  if (!window_to_record(x_px, y_px, p)) return 0;
  return move_radius_measure_at(commit, is_hole, p);
}

int move_radius_measure_at(int commit, int is_hole, const float p[2]) {
  // A failed fit leaves no circle to position.
  if (!g_c.circle_valid || !current_drawing_entry()) return 0;
  copy_point2d(pick_point(2), p);
  build_radius_leader(0, g_c.circle_centre, p, is_hole);
  const std::string text = is_hole ? format_prefixed_value(kDiameterSign, 2.0 * g_c.circle_radius)
                                   : format_prefixed_value("R", g_c.circle_radius);
  add_drawing_text(p, 0.0f, text.c_str(), 0);
  return commit ? commit_measure() : 1;
}

int add_hole_mark() {
  DrawingEntry* e = current_drawing_entry();
  int32_t* d = e ? e->drawing() : nullptr;
  if (!d || rec_listtype(d) != NODE || rec_datalen(d) <= 0) return 0;
  if (rec_listtype(d + rec_headlen(d)) != NODE) return 0;
  if (!fit_circle_through_picks()) return 0;
  const float* c = g_c.circle_centre;
  const float out = g_c.circle_radius + kExtensionOvershoot;
  const float ends[4][2] = {
      {c[0], c[1] + out}, {c[0], c[1] - out}, {c[0] + out, c[1]}, {c[0] - out, c[1]}};
  std::vector<std::vector<int32_t>> lines;
  std::size_t words = 0;
  for (const auto& a : ends) {
    lines.push_back(build_line(a, c));
    words += lines.back().size();
  }
  // Marks name vertices by offset, and the lines go after every vertex they
  // can name, so they stay valid when the block grows.
  auto& block = e->records[static_cast<std::size_t>(DrawingSlot::kDrawing)];
  const std::size_t need = static_cast<std::size_t>(rec_totlen(d)) + words;
  if (need >= block.size()) {
    block.resize(need + 100, 0);
    d = block.data();
  }
  int32_t* list = d + rec_headlen(d);
  for (const auto& line : lines) lastinsert_in_child(list, d, line.data());
  return 1;
}

int start_angle_measure() {
  if (!current_drawing_entry()) return 0;
  reset_measure_scratch();
  const PickState& ps = pick_state();
  copy_point2d(g_c.angle_centre, ps.pick_point_2);
  const float* k = g_c.angle_centre;
  float a1 = angle_degrees(k, ps.pick_point_1);
  float a2 = angle_degrees(k, ps.pick_point_3);
  if (a1 < 0.0f) a1 += 360.0f;
  if (a2 < 0.0f) a2 += 360.0f;
  if (a1 > a2) std::swap(a1, a2);
  g_c.angle_start = a1;
  g_c.angle_end = a2;
  if (a2 - a1 > 180.0f) {
    g_c.angle_start = a2 - 360.0f;
    g_c.angle_end = a1;
  }
  g_c.angle_sweep = g_c.angle_end - g_c.angle_start;
  g_c.angle_points = static_cast<int>(std::fabs(g_c.angle_sweep / 180.0f) * 32.0f + 4.0f);
  g_c.arc_radius = std::min(distance2d(k, ps.pick_point_1), distance2d(k, ps.pick_point_3));
  append_scratch(angle_arc(g_c.angle_start, g_c.angle_end));
  return 1;
}

int move_angle_measure(int commit, int x_px, int y_px) {
  float p[2];
  if (!window_to_record(x_px, y_px, p)) return 0;
  return move_angle_measure_at(commit, p);
}

int move_angle_measure_at(int commit, const float p[2]) {
  if (!current_drawing_entry() || g_c.angle_points < 2) return 0;
  reset_measure_scratch();
  copy_point2d(pick_point(2), p);
  const float* k = g_c.angle_centre;
  const float m = angle_degrees(k, p);
  float start = g_c.angle_start, end = g_c.angle_end;
  bool matched = false;
  for (int i = -1; i <= 1 && !matched; ++i) {
    const float a = m + 360.0f * static_cast<float>(i);
    if (start < a && a < end) {
      matched = true;
    } else if (start - 45.0f < a && a < start) {
      start = a;
      matched = true;
    } else if (end < a && a < end + 45.0f) {
      end = a;
      matched = true;
    }
  }
  float value = g_c.angle_sweep;
  if (!matched) {
    const float outer_start = end - 360.0f;
    end = start;
    start = outer_start;
    value = 360.0f - g_c.angle_sweep;
  }
  g_c.arc_radius = distance2d(k, p);
  const std::vector<int32_t> arc = angle_arc(start, end);
  append_scratch(arc);
  const int n = g_c.angle_points;
  float anchor[2];
  copy_point2d(anchor, get_point2d(arc.data(), std::max(n / 2, 1)));
  const std::string text = format_measure_value(value, kDegreeSign);
  if (commit) {
    reset_measure_scratch();
    append_scratch(arc);
    float first[2], second[2], last[2], before[2];
    copy_point2d(first, get_point2d(arc.data(), 1));
    copy_point2d(second, get_point2d(arc.data(), 2));
    copy_point2d(last, get_point2d(arc.data(), n));
    copy_point2d(before, get_point2d(arc.data(), n - 1));
    add_arrowhead(first[0], first[1], direction_degrees(second, first));
    add_arrowhead(last[0], last[1], direction_degrees(before, last));
    for (float* end_point : {first, last}) {
      push_point_away(end_point, k, kExtensionOvershoot);
      append_scratch(build_line(k, end_point));
    }
  }
  add_drawing_text(anchor, 0.0f, text.c_str(), 0);
  return commit ? commit_measure() : 1;
}

bool pick_leader_target(int x_px, int y_px) {
  float p[2];
  return window_to_record(x_px, y_px, p) && pick_leader_target_at(p);
}

bool pick_leader_target_at(const float p[2]) {
  PickMark mark;
  float v[2];
  if (!snap_to_view_point(p, &mark, v)) return false;
  pick_mark(1) = mark;
  copy_point2d(pick_point(1), v);
  return true;
}

int build_leader(int commit, int with_balloon, int x_px, int y_px) {
  float p[2];
  if (!window_to_record(x_px, y_px, p)) return 0;
  return build_leader_at(commit, with_balloon, p);
}

int build_leader_at(int commit, int with_balloon, const float p[2]) {
  if (!current_drawing_entry()) return 0;
  reset_measure_scratch();
  float* target = pick_point(1);
  copy_point2d(pick_point(2), p);
  std::vector<float> xy;
  arrowhead_points(target[0], target[1], direction_degrees(target, p) + 180.0f, xy);
  xy.push_back(p[0]);
  xy.push_back(p[1]);
  append_scratch(polygon_record(xy));
  if (with_balloon) {
    const float radius = kBalloonRadius / static_cast<float>(get_drawing_scale());
    float c[2];
    copy_point2d(c, p);
    push_point_away(c, target, radius);
    append_circle(radius, c);
  }
  return commit ? commit_measure() : 1;
}

int start_circle_measure(int commit, int x_px, int y_px) {
  float p[2];
  if (!window_to_record(x_px, y_px, p)) return 0;
  return start_circle_measure_at(commit, p);
}

int start_circle_measure_at(int commit, const float p[2]) {
  if (!current_drawing_entry()) return 0;
  reset_measure_scratch();
  copy_point2d(pick_point(2), p);
  g_c.arc_radius = distance2d(pick_point(1), p) / 2.0f;
  append_circle(g_c.arc_radius, pick_point(1));
  return commit ? commit_measure() : 1;
}

int copy_circle_measure(int commit, int x_px, int y_px) {
  float p[2];
  if (!window_to_record(x_px, y_px, p)) return 0;
  return copy_circle_measure_at(commit, p);
}

int copy_circle_measure_at(int commit, const float p[2]) {
  if (!current_drawing_entry()) return 0;
  reset_measure_scratch();
  append_circle(g_c.arc_radius, p);
  return commit ? commit_measure() : 1;
}

void circle_measures_reset() { g_c = CircleMeasureState{}; }

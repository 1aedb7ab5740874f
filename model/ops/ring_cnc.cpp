#include "model/ops/ring_cnc.h"

#include <cmath>
#include <string>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/bezier_segment.h"
#include "curves/fitting_geometry.h"
#include "curves/grid_surface_eval.h"
#include "core/grid.h"
#include "model/entity_kinds.h"
#include "model/front_utils.h"
#include "model/model_list.h"
#include "model/ops/surface_paste.h"
#include "model/selection.h"
#include "surfaces/ray_cast.h"

namespace {

constexpr float kNoCrossing = 1e30f;
constexpr float kCrossingTol = 0.0001f;
constexpr float kFullTurn = 6.283185308f;
constexpr int kNewtonPasses = 50;
constexpr double kPi = 3.141592654;

void put(std::FILE* f, const std::string& line) { std::fputs(line.c_str(), f); }

std::string with_path(int id, const char* fallback, const char* path) {
  std::string text = id ? GetLangTextOr(id, fallback) : std::string(fallback);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path);
  return text;
}

const float* point(const int32_t* curve, int i) {
  return reinterpret_cast<const float*>(curve + rec_headlen(curve)) + 3 * (i - 1);
}

int point_count(const int32_t* curve) { return rec_datalen(curve) / 3; }

// The curve through the first control point of every row.
std::vector<int32_t> ring_profile(const int32_t* surface) {
  const int rows = grid_row_count(surface);
  std::vector<int32_t> out(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 3 * rows + 16, 0);
  if (rows < 4) return {};
  surface_iso_curve_at_column_step(surface, 4, 0, 4, rows, out.data());
  if (point_count(out.data()) < 4) return {};
  out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  return out;
}

void rotate_about_x(const int32_t* from, int32_t* to, float angle) {
  float m[12];
  set_identity_3x4(m);
  rotate_matrix_3x4(m, angle, 1);
  const int n = point_count(from);
  float* q = reinterpret_cast<float*>(to + rec_headlen(to));
  for (int i = 1; i <= n; ++i) {
    float p[3] = {point(from, i)[0], point(from, i)[1], point(from, i)[2]};
    transform_point3d(p, m);
    for (int c = 0; c < 3; ++c) q[3 * (i - 1) + c] = p[c];
  }
}

bool bracket(float y0, float y1) {
  return (y0 <= kCrossingTol && y1 >= -kCrossingTol) || (y0 >= -kCrossingTol && y1 <= kCrossingTol);
}

void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

bool normalise(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(l > 1e-12f)) return false;
  for (int c = 0; c < 3; ++c) v[c] /= l;
  return true;
}

void centre(int32_t* rec, float out[3]) {
  float b[6] = {0, 0, 0, 0, 0, 0};
  get_record_bbox3d(rec, b, 0);
  for (int c = 0; c < 3; ++c) out[c] = (b[c] + b[c + 3]) / 2;
}

// The drill's question: the ring's part name, or false for Cancel.
bool ask_ring_name(std::string* name) {
  std::vector<QueryField> fields(1);
  fields[0].kind = 6;
  fields[0].label = "Name of other surface (part) :";
  if (!shell_services().run_query || !shell_services().run_query(fields, true)) return false;
  *name = fields[0].text_value.substr(0, 99);
  return true;
}

}  // namespace

int profile_zero_crossing(const int32_t* profile, float* x, float* y, float* z, int* segment,
                          float* t) {
  const int p = point_count(profile);
  if (p < 4) return 0;
  int s = 0;
  for (int a = 1; a < p; a += 4) {
    const float y0 = point(profile, a)[1];
    const float y1 = point(profile, a + 4 <= p ? a + 4 : p)[1];
    if (bracket(y0, y1) && point(profile, a)[2] > 0) {
      s = a;
      break;
    }
  }
  if (!s) {
    const int a = p - 3;
    if (!bracket(point(profile, a)[1], point(profile, p)[1]) || !(point(profile, p)[2] > 0)) return 0;
    s = a;
  }
  auto found = [&](const float q[3], float u) {
    *x = q[0], *y = q[1], *z = q[2];
    *segment = s;
    *t = u;
    return 1;
  };
  float u = 0.5f;
  for (int pass = 0; pass < kNewtonPasses; ++pass) {
    float q[3], d1[3], d2[3];
    bezier_segment_point(profile, s, u, q);
    if (std::fabs(q[1]) <= kCrossingTol) {
      if (u >= -0.0001f && u <= 1.0001f) return found(q, u);
      break;
    }
    bezier_segment_tangent(profile, s, u, d1);
    bezier_segment_second_derivative(profile, s, u, d2);
    const float den = d1[1] * d1[1] + q[1] * d2[1];
    if (!(std::fabs(den) > 0)) break;
    u -= q[1] * d1[1] / den;
    if (!std::isfinite(u)) break;
  }
  // Newton left the segment or stalled at a minimum of y^2: the segment's
  // ends bracket the crossing, so bisect.
  float lo = 0, hi = 1, a[3], b[3];
  bezier_segment_point(profile, s, lo, a);
  bezier_segment_point(profile, s, hi, b);
  if (std::fabs(a[1]) <= kCrossingTol) return found(a, lo);
  if (std::fabs(b[1]) <= kCrossingTol) return found(b, hi);
  if ((a[1] > 0) == (b[1] > 0)) return 0;
  const bool rising = a[1] < 0;
  for (int pass = 0; pass < 64; ++pass) {
    const float mid = (lo + hi) / 2;
    float q[3];
    bezier_segment_point(profile, s, mid, q);
    if (std::fabs(q[1]) <= kCrossingTol) return found(q, mid);
    if ((q[1] < 0) == rising) lo = mid; else hi = mid;
  }
  return 0;
}

int ring_trajectory_write(std::FILE* file, int output_type, int n, const std::vector<RingPoint>& sampled,
                          const std::vector<RingPoint>& trajectory) {
  int missing = 0;
  if (output_type == kRingAngle) {
    const double a = n ? 360.0 / n : 0.0;
    const RingPoint* last = nullptr;
    int steps = 0;  // steps since the last written point
    for (const RingPoint& q : trajectory) {
      ++steps;
      if (q[0] >= kNoCrossing) {
        ++missing;
        continue;
      }
      if (!last)
        put(file, "X" + fixed_text(q[0], 3, 7) + " Z" + fixed_text(q[2], 3, 7) + " \n");
      else
        put(file, "A " + fixed_text(a * steps, 1, 3) + " X" + fixed_text(q[0] - (*last)[0], 3, 7) + " Z" +
                      fixed_text(q[2] - (*last)[2], 3, 7) + " \n");
      last = &q;
      steps = 0;
    }
    return missing;
  }
  for (std::size_t i = 0; i < sampled.size(); ++i) {
    float x = sampled[i][0], y = sampled[i][1];
    if (output_type == kRingIncremental && i > 0) x -= sampled[i - 1][0], y -= sampled[i - 1][1];
    put(file, "X " + fixed_text(x, 3, 7) + " Y " + fixed_text(y, 3, 7) + " \n");
  }
  return 0;
}

int ring_trajectory_points(std::FILE* file, const int32_t* surface, int output_type,
                           int points_per_segment, float step_angle, int* missing) {
  if (missing) *missing = 0;
  std::vector<int32_t> profile = ring_profile(surface);
  if (profile.empty()) return 0;
  const int32_t* pr = profile.data();
  const int p = point_count(pr);
  std::vector<RingPoint> sampled, trajectory;
  int n = 0;
  if (output_type == kRingAbsolute || output_type == kRingIncremental) {
    const float step = points_per_segment > 0 ? 1.0f / static_cast<float>(points_per_segment) : 2.0f;
    for (int s = 1; s + 3 <= p; s += 4) {
      for (float t = 0; t < 1 + step; t += step) {
        RingPoint q;
        bezier_segment_point(pr, s, t, q.data());
        if (sampled.empty() || !points3d_equal(sampled.back().data(), q.data())) sampled.push_back(q);
        if (points_per_segment <= 0) break;
      }
    }
  } else {
    if (!(std::fabs(step_angle) >= kRingMinStepAngle)) return 0;
    n = static_cast<int>(360.0f / std::fabs(step_angle));
    const float step = deg_to_rad(step_angle);
    std::vector<int32_t> turned = profile;
    for (int k = 0;; ++k) {
      const float d = static_cast<float>(k) * step;
      if (!(-kFullTurn < d && d < kFullTurn)) break;
      rotate_about_x(pr, turned.data(), -d);
      RingPoint q{kNoCrossing, kNoCrossing, kNoCrossing};
      int seg = 0;
      float t = 0;
      if (!profile_zero_crossing(turned.data(), &q[0], &q[1], &q[2], &seg, &t))
        q = {kNoCrossing, kNoCrossing, kNoCrossing};
      trajectory.push_back(q);
    }
    if (step_angle < 0) n = -n;
  }
  const int left = ring_trajectory_write(file, output_type, n, sampled, trajectory);
  if (missing) *missing = left;
  return 1;
}

int ring_drill_points(std::FILE* file, int32_t* group, int32_t* model, float hit[3], float normal[3],
                      int output_type) {
  for (int32_t* drill : rec_children(group)) {
    if (get_record_maintype(drill) != SURFACE) continue;
    if (rec_subtype(drill) != ROTATE && rec_subtype(drill) != PRIMIT) {
      report_error_code(kErrRingDrillType);
      continue;
    }
    std::string name;
    if (!ask_ring_name(&name)) return 0;
    int32_t* part = nullptr;
    if (!find_child_by_name(&part, model, name.c_str())) {
      report_error_code(kErrRingNoPart);
      continue;
    }
    int32_t* ring = part;
    if (!find_first_in_group(&ring, model, SURFACE)) {
      report_error_code(kErrRingPartNoSurface);
      continue;
    }
    const std::vector<int32_t*> parts = rec_children(drill);
    if (parts.empty()) continue;
    float origin[3], dir[3], to[3];
    centre(parts.back(), origin);
    centre(parts.front(), to);
    for (int c = 0; c < 3; ++c) dir[c] = to[c] - origin[c];
    const std::vector<int32_t> bez = bezier_form_copy(ring);
    if (bez.empty()) continue;
    float column_param = 0, row_param = 0;
    if (!ray_surface_nearest_hit(bez.data(), origin, dir, hit, &column_param, &row_param, 0)) continue;
    if (output_type != kRingAngle) {
      put(file, "X " + fixed_text(hit[0], 3, 0) + " Y " + fixed_text(hit[1], 3, 0) + " \n");
      continue;
    }
    const int kc = static_cast<int>(column_param), kr = static_cast<int>(row_param);
    const float u = column_param - static_cast<float>(kc), v = row_param - static_cast<float>(kr);
    const int rows = grid_row_count(bez.data()), cols = grid_row_length(bez.data());
    std::vector<int32_t> along(12 + 3 * static_cast<std::size_t>(cols) + 16, 0);
    std::vector<int32_t> across(12 + 3 * static_cast<std::size_t>(rows) + 16, 0);
    surface_isocurve_u(bez.data(), 4 * kr + 4, v, 4, cols, along.data());
    surface_isocurve_v(bez.data(), 4 * kc + 4, u, 4, rows, across.data());
    float t1[3], t2[3];
    bezier_segment_tangent(along.data(), 4 * kc + 1, u, t1);
    bezier_segment_tangent(across.data(), 4 * kr + 1, v, t2);
    cross(t1, t2, normal);
    if (!normalise(normal)) continue;
    const float* P = hit;
    if ((P[1] < -0.01f && normal[1] > 0.01f) || (P[2] < -0.01f && normal[2] > 0.01f) ||
        (P[1] > 0.01f && normal[1] < -0.01f) || (P[2] > 0.01f && normal[2] < -0.01f))
      for (int c = 0; c < 3; ++c) normal[c] = -normal[c];
    const float a = static_cast<float>(kPi / 2) - std::atan2(normal[2], normal[1]);
    float m[12], q[3] = {P[0], P[1], P[2]};
    set_identity_3x4(m);
    rotate_matrix_3x4(m, a, 1);
    transform_point3d(q, m);
    put(file, "A " + fixed_text(rad_to_deg(a), 3, 0) + " \n");
    put(file, "X " + fixed_text(q[0], 3, 0) + " Y " + fixed_text(q[1], 3, 0) + " \n");
  }
  return 1;
}

int ring_trajectory_file(const int32_t* surface, int output_type, const char* path,
                         int points_per_segment, float step_angle) {
  if (output_type == kRingAngle && !(std::fabs(step_angle) >= kRingMinStepAngle)) {
    MsgBoxWarn("The step angle must be at least 0.01 degrees.");
    return 0;
  }
  std::FILE* f = std::fopen(path, "w");
  if (!f) {
    MsgBoxWarn(with_path(40556, "Cannot open trajectory file: %s", path).c_str());
    return 0;
  }
  int missing = 0;
  const int filled = ring_trajectory_points(f, surface, output_type, points_per_segment, step_angle, &missing);
  const bool closed = std::fclose(f) == 0;
  if (!filled || !closed) {
    MsgBoxWarn(with_path(0, "The trajectory file could not be written: %s", path).c_str());
    return 0;
  }
  std::string status = with_path(40557, "Trajectory file written to: %s", path);
  if (missing) status += " (" + std::to_string(missing) + " steps without a crossing left out)";
  SetStatusText(status.c_str());
  return 1;
}

int ring_drill_file(int32_t* group, int32_t* model, int output_type, const char* path) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) {
    MsgBoxWarn(with_path(0, "Cannot open drill coordinate file: %s", path).c_str());
    return 0;
  }
  float hit[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
  const int done = ring_drill_points(f, group, model, hit, normal, output_type);
  const bool closed = std::fclose(f) == 0;
  if (!done) return 0;
  if (!closed) {
    MsgBoxWarn(with_path(0, "The drill coordinate file could not be written: %s", path).c_str());
    return 0;
  }
  SetStatusText(with_path(0, "Drill coordinate file written to: %s", path).c_str());
  return 1;
}

int ring_cnc_export(int kind, int output_type, const char* path, int points_per_segment,
                    float step_angle) {
  ModelNode* node = selection_first_node();
  int32_t* rec = node ? model_node_entity(node) : nullptr;
  if (!rec || !path || (rec == model_buffer ? model_is_empty() : entity_is_empty(rec))) return 0;
  if (kind == kRingTrajectory) {
    if (get_record_maintype(rec) != SURFACE) {
      show_message(kMsgRingNeedsSurface);
      return 0;
    }
    const std::vector<int32_t> bez = bezier_form_copy(rec);
    if (bez.empty()) return 0;
    return ring_trajectory_file(bez.data(), output_type, path, points_per_segment, step_angle);
  }
  if (kind == kRingDrill) {
    int32_t* group = rec;
    if (get_record_maintype(rec) == SURFACE)
      group = find_parent_record(rec, model_buffer);
    else if (get_record_maintype(rec) != GROUP)
      group = nullptr;
    if (!group) {
      show_message(kMsgRingNeedsGroup);
      return 0;
    }
    return ring_drill_file(group, model_buffer, output_type, path);
  }
  return 0;
}

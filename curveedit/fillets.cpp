#include "curveedit/fillets.h"

#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/editor_view.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831854f;
constexpr float kHalfPi = 1.57079635f;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

bool valid_curve(int32_t c) { return c >= 0 && c < curve_count(); }

// Polygons and locked curves take no fillet.
bool filletable(int32_t c) {
  return valid_curve(c) && curve_at(c).spline() && !(curve_at(c).flags & kCurveLocked);
}

float full_angle(float y, float x) { return wrap_angle(safe_atan2(y, x)); }

float reduced_sweep(float d) {
  if (d > kPi) d -= kTwoPi;
  if (d < -kPi) d += kTwoPi;
  return d;
}

// Angle of arc point i of n: the ends at a and a + d, the inner points
// between at half steps.
float arc_angle(float a, float d, int i, int n) {
  if (i == 0) return a;
  if (i == n - 1) return a + d;
  return a + d / static_cast<float>(n - 2) * (static_cast<float>(i) - 0.5f);
}

struct Frame {
  CeMatrix f, b;
  Frame() {
    matrix_identity(f);
    matrix_identity(b);
    const int v = ce_block().active_view;
    if (v >= 0 && v < view_count()) view_frame(v, f, &b);
  }
  ModelPoint in(const ModelPoint& p) const {
    ModelPoint q = p;
    transform_point(f, q);
    return q;
  }
  ModelPoint out(const ModelPoint& p) const {
    ModelPoint q = p;
    transform_point(b, q);
    return q;
  }
};

// The n arc points about C of radius m from angle a by d; z from z0 to z1
// by i / n; inserted at q on, weight 2 at the ends.
void insert_arc(int32_t curve, const Frame& fr, const ModelPoint& c, float m, float a, float d, float z0, float z1,
                int q, int n) {
  for (int i = 0; i < n; ++i) {
    const float t = arc_angle(a, d, i, n);
    const ModelPoint p = fr.out(
        {c[0] + m * std::cos(t), c[1] + m * std::sin(t), z0 + (z1 - z0) * static_cast<float>(i) / static_cast<float>(n)});
    insert_point(curve, p[0], p[1], p[2], q + i + (i > 0 ? 1 : 0), i == 0 || i == n - 1 ? 2 : 1);
  }
}

void normalise(int32_t curve) { move_point(curve, -1, 0.0f, 0.0f, 0.0f); }

// The entries deleted (in that order) give way to the arc about C of radius
// m from `from` to `to` (frame points) the short way round, inserted at q;
// the selection then names q.
void replace_by_arc(int32_t curve, const Frame& fr, const ModelPoint& c, float m, const ModelPoint& from,
                    const ModelPoint& to, std::initializer_list<int> deleted, int q, int n) {
  const float alpha = full_angle(from[1] - c[1], from[0] - c[0]);
  const float beta = full_angle(to[1] - c[1], to[0] - c[0]);
  for (int e : deleted) delete_point(curve, e);
  insert_arc(curve, fr, c, m, alpha, reduced_sweep(beta - alpha), from[2], to[2], q, n);
  for (SelectedPoint& s : ce_state().point_selection) s.entry = q;
  normalise(curve);
}

int weight_at(const EditorCurve& c, int i) { return run_length(c, i); }

// Leg normal: the direction from p to q turned by a quarter.
float leg_normal(const EditorPoint& p, const EditorPoint& q) { return std::atan2(q.y - p.y, q.x - p.x) + kHalfPi; }

// Where p goes between an incoming and an outgoing leg normal (mitred).
EditorPoint mitred(const EditorPoint& p, float in, float out, float x) {
  float bisector = 0.0f;
  if (out > 0.0f && in < 0.0f) {
    bisector = (out + in + kTwoPi) / 2.0f;
    in += kTwoPi;
  } else {
    bisector = (out + in) / 2.0f;
  }
  const float c = std::cos((out - in) / 2.0f);
  const float d = std::fabs(c) > 0.001f ? x / c : x;
  return {p.x + d * std::cos(bisector), p.y + d * std::sin(bisector), p.z, p.weight};
}

void move_to(int32_t curve, int i, const EditorPoint& p) { move_point(curve, i, p.x, p.y, p.z); }

// Every entry through the matrix.
void transform_entries(int32_t curve, const CeMatrix& m) {
  for (EditorPoint& p : curve_for_edit(curve).points) transform_point(m, &p.x, &p.y, &p.z);
  free_span_cache(curve);
}

}  // namespace

int32_t fillet_between_points(int32_t curve, int a, int b, float radius, int n, int invert) {
  if (!filletable(curve)) return curve;
  n = std::max(n, 3);
  const EditorCurve& c = curve_at(curve);
  if (a < 0 || b < 0 || a >= c.count() || b >= c.count()) return curve;
  const Frame fr;
  ModelPoint b1 = position(c, a), b2 = position(c, b);
  int q = a;
  if (c.closed == 1 && a == 0 && c.count() == b + 4) {
    std::swap(b1, b2);
    q = b - weight_at(c, a);
  }
  const float d = model_distance(b1, b2);
  const float m = d / 2.0f + 0.01f < radius ? radius : d / 2.0f + 0.01f;
  b1 = fr.in(b1);
  b2 = fr.in(b2);
  float s = full_angle(b2[1] - b1[1], b2[0] - b1[0]);
  const float h = d / 2.0f;
  const float j = std::sqrt(std::max(m * m - h * h, 0.0f));
  const float phi = std::atan2(j, h);
  s = invert ? s - phi : s + phi;
  const ModelPoint centre{b1[0] + m * std::cos(s), b1[1] + m * std::sin(s), 0.0f};
  replace_by_arc(curve, fr, centre, m, b1, b2, {b, a}, q, n);
  return curve;
}

int32_t arc_through_points(int32_t curve, int a, int b, int c3, int n) {
  if (!filletable(curve)) return curve;
  n = std::max(n, 3);
  const EditorCurve& c = curve_at(curve);
  if (a < 0 || b < 0 || c3 < 0 || a >= c.count() || b >= c.count() || c3 >= c.count()) return curve;
  const Frame fr;
  ModelPoint p1 = position(c, a), p2 = position(c, b), p3 = position(c, c3);
  int q = a;
  if (c.closed == 1 && c.count() == c3 + 4) {
    if (b == weight_at(c, 0)) {
      std::tie(p1, p2, p3) = std::make_tuple(position(c, c3), position(c, a), position(c, b));
      q = c3 - weight_at(c, a) - weight_at(c, b);
    } else if (a == 0) {
      std::tie(p1, p2, p3) = std::make_tuple(position(c, b), position(c, c3), position(c, a));
      q = b - weight_at(c, a);
    }
  }
  const ModelPoint b1 = fr.in(p1), b2 = fr.in(p2), b3 = fr.in(p3);
  const ModelPoint m1{(b1[0] + b2[0]) / 2.0f, (b1[1] + b2[1]) / 2.0f, 0.0f};
  const ModelPoint m2{(b2[0] + b3[0]) / 2.0f, (b2[1] + b3[1]) / 2.0f, 0.0f};
  const ModelPoint q1{m1[0] + (b2[1] - b1[1]), m1[1] - (b2[0] - b1[0]), 0.0f};
  const ModelPoint q2{m2[0] + (b3[1] - b2[1]), m2[1] - (b3[0] - b2[0]), 0.0f};
  ModelPoint centre{};
  if (line_intersection_2d(m1, q1, m2, q2, &centre) == -1) return curve;
  centre[2] = (b1[2] + b2[2] + b3[2]) / 3.0f;
  replace_by_arc(curve, fr, centre, model_distance(b2, centre), b1, b3, {c3, b, a}, q, n);
  return curve;
}

void round_corner(int32_t curve, int k, float radius, int n) {
  if (!filletable(curve)) return;
  n = std::max(n, 3);
  const EditorCurve& c = curve_at(curve);
  const int count = c.count();
  if ((c.closed != 1 && k < 3) || k < 0 || k >= count - 3) return;
  const int w = weight_at(c, k);
  int p = k == 0 ? count - 4 : k - 1;
  if (p < 0) p = count - 1;
  while (p > 0 && c.points[at(p)].weight == 0) --p;
  const ModelPoint pa = position(c, p), pb = position(c, k), pc = position(c, k + w);
  const ModelPoint u{pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]}, v{pc[0] - pb[0], pc[1] - pb[1], pc[2] - pb[2]};
  const ModelPoint normal = normalised_cross(u, v);
  if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f) return;
  CeMatrix to_z, back;
  const ModelPoint origin{};
  direction_to_z(to_z, &back, &origin, &normal);
  ModelPoint a = pa, b = pb, cc = pc;
  transform_point(to_z, a);
  transform_point(to_z, b);
  transform_point(to_z, cc);
  float sigma = full_angle(b[1] - a[1], b[0] - a[0]);
  float tau = full_angle(cc[1] - b[1], cc[0] - b[0]);
  const float h = std::fabs(std::sin((kPi - tau + sigma) / 2.0f));
  if (h < 1e-6f) return;
  const float eps = tau > sigma ? kPi : -kPi;
  const float gamma = (sigma + eps + tau) / 2.0f;
  const ModelPoint centre{b[0] + radius / h * std::cos(gamma), b[1] + radius / h * std::sin(gamma), b[2]};
  if (std::fabs(tau - sigma) > kPi) (tau < sigma ? tau : sigma) += kTwoPi;
  const float alpha = sigma + (tau < sigma ? kPi : -kPi) / 2.0f;
  const float delta = tau - sigma;
  const float inner = radius / std::cos((tau - sigma) / (2.0f * static_cast<float>(n - 1)));
  for (int i = 0; i < n; ++i) {
    const float t = arc_angle(alpha, delta, i, n);
    const float r = i == 0 || i == n - 1 ? radius : inner;
    // In the plane of the corner.
    ModelPoint q{centre[0] + r * std::cos(t), centre[1] + r * std::sin(t), b[2]};
    transform_point(back, q);
    insert_point(curve, q[0], q[1], q[2], k + w + i, 1);
  }
  delete_point(curve, k);
  for (SelectedPoint& s : ce_state().point_selection)
    if (s.curve == curve && s.entry > k) s.entry += n - w;
  normalise(curve);
}

int32_t offset_curve(int32_t curve, float x, int join1, int join2) {
  if (!valid_curve(curve) || (curve_at(curve).flags & kCurveLocked)) return curve;
  const int v = ce_block().active_view;
  if (v < 0 || v >= view_count()) {
    ce_message("Topwindow error in Offset");
    return curve;
  }
  clear_point_selection();
  if (curve_at(curve).count() == 0) return curve;
  CeMatrix f, b;
  view_frame(v, f, &b);
  transform_entries(curve, f);
  const bool join = join1 || join2;
  std::vector<EditorPoint> saved;
  if (join) {
    if (join1 && !join2) {
      reverse_curve(curve);
      x = -x;
    }
    saved = curve_at(curve).points;
  }
  const int repeat = curve_at(curve).repeat;
  curve_for_edit(curve).repeat = 0;
  {
    const EditorCurve& c = curve_at(curve);
    const bool closed = c.closed == 1;
    // The real points end here; closed curves wrap to 0.
    const int limit = distinct_limit(c);
    const auto pt = [&](int i) { return curve_at(curve).points[at(i)]; };
    const auto next_group = [&](int i) {
      const int n = i + run_length(curve_at(curve), i);
      return closed && n >= limit ? n - limit : n;
    };
    // The next point not at g's place (x, y).
    const auto next_distinct = [&](int g) {
      int n = next_group(g);
      for (int guard = 0; guard < limit && n < curve_at(curve).count(); ++guard) {
        if (std::fabs(pt(n).x - pt(g).x) >= 0.001f || std::fabs(pt(n).y - pt(g).y) >= 0.001f) break;
        const int m = next_group(n);
        if (m >= curve_at(curve).count() || m == g) break;
        n = m;
      }
      return n;
    };
    const int count = c.count();
    if (count >= 2 && limit >= 2) {
      float in = leg_normal(pt(0), pt(std::min(run_length(c, 0), count - 1)));
      EditorPoint first_at = pt(0);
      if (closed) {
        const int last = previous_point_index(c, limit);
        first_at = mitred(pt(0), leg_normal(pt(last), pt(0)), in, x);
      } else {
        const EditorPoint p = pt(0);
        move_to(curve, 0, {p.x + x * std::cos(in), p.y + x * std::sin(in), p.z, p.weight});
      }
      int g = run_length(curve_at(curve), 0);
      int last_open = g;
      while (g < limit) {
        const int after = g + run_length(curve_at(curve), g);
        if (!closed && after >= count) break;
        const int n = next_distinct(g);
        const float out = leg_normal(pt(g), pt(n));
        move_to(curve, g, mitred(pt(g), in, out, x));
        in = out;
        last_open = after;
        g = after;
      }
      if (closed) {
        normalise(curve);
        move_to(curve, 0, first_at);
      } else if (last_open < count) {
        const EditorPoint p = pt(last_open);
        move_to(curve, last_open, {p.x + x * std::cos(in), p.y + x * std::sin(in), p.z, p.weight});
      }
    }
  }
  if (join) {
    reverse_curve(curve);
    EditorCurve& e = curve_for_edit(curve);
    std::vector<EditorPoint> both = std::move(saved);
    both.insert(both.end(), e.points.begin(), e.points.end());
    e.points.swap(both);
    free_span_cache(curve);
    if (join1 && join2) {
      toggle_curve_closed(curve);
      set_point_weight(curve, 0, 3);
      set_point_weight(curve, curve_at(curve).count() - 4, 3);
    }
  }
  normalise(curve);
  curve_for_edit(curve).repeat = repeat;
  transform_entries(curve, b);
  return curve;
}

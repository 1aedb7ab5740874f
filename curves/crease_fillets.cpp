#include "curves/crease_fillets.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "curves/arc_curves.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_joints.h"
#include "curves/bezier_segment.h"
#include "curves/curve_smoothing.h"
#include "curves/fitting_geometry.h"
#include "curves/vector_angles.h"

namespace {

using Words = std::vector<int32_t>;
constexpr double kPi = 3.141592654;
constexpr double kHalfPi = 1.570796327;

struct P2 {
  double x = 0, y = 0;
};
P2 pt2(const int32_t* rec, int n) {
  const int32_t* p = get_point2d(rec, n);
  return {word_float(p[0]), word_float(p[1])};
}
void put2(int32_t* rec, int n, P2 v) { set_point2d(get_point2d(rec, n), float(v.x), float(v.y)); }
double len2(P2 a) { return std::hypot(a.x, a.y); }
P2 sub2(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }

// The unit end direction of a 2D segment; false for a leg below 1e-8.
bool end_direction(const int32_t* seg, P2* d) {
  const P2 v = sub2(pt2(seg, 4), pt2(seg, 3));
  const double l = len2(v);
  if (l < 1e-8) return false;
  *d = {v.x / l, v.y / l};
  return true;
}

double half_angle(P2 d1, P2 d2) { return std::fabs((std::atan2(d1.x, d1.y) - std::atan2(d2.x, d2.y)) / 2); }

// The arc centre right of q1, or left when the right one is not radius from q2.
P2 arc_centre(P2 q1, P2 q2, P2 d1, double r) {
  P2 c{q1.x + r * d1.y, q1.y - r * d1.x};
  if (len2(sub2(c, q2)) - r > 0.001) c = {q1.x - r * d1.y, q1.y + r * d1.x};
  return c;
}

// Point 4 of the segment to q and point 3 back along t by a third of the new chord.
void end_in_arc(int32_t* seg, P2 q, P2 t) {
  put2(seg, 4, q);
  const double l = len2(sub2(q, pt2(seg, 1))) / 3;
  const double tl = len2(t);
  if (tl > 0) t = {t.x / tl, t.y / tl};
  put2(seg, 3, {q.x - l * t.x, q.y - l * t.y});
}

void adjust_both(int32_t* first, int32_t* second, const int32_t* arc) {
  end_in_arc(first, pt2(arc, 1), sub2(pt2(arc, 2), pt2(arc, 1)));
  end_in_arc(second, pt2(arc, 4), sub2(pt2(arc, 3), pt2(arc, 4)));
}

void arc_record_from(const int32_t* second, Words* arc) {
  arc->assign(second, second + rec_totlen(second));
  const std::size_t need = arc_curve_words(2);
  if (arc->size() < need) arc->resize(need, 0);
}

int arc_between(P2 c, P2 q1, P2 q2, double r, Words* arc) {
  const float cf[2] = {float(c.x), float(c.y)}, a[2] = {float(q1.x), float(q1.y)}, b[2] = {float(q2.x), float(q2.y)};
  Words tmp(arc_curve_words(2), 0);
  arc_to_bezier_curve(cf, a, b, float(r), float(kPi / 4), tmp.data(), 1);
  tmp.resize(std::size_t(rec_totlen(tmp.data())));
  *arc = std::move(tmp);
  return 1;
}

// ---- 3D helpers ----

struct P3 {
  double x = 0, y = 0, z = 0;
};
P3 pt3(const int32_t* rec, int n) {
  const int32_t* p = get_point3d(rec, n);
  return {word_float(p[0]), word_float(p[1]), word_float(p[2])};
}
void put3(int32_t* rec, int n, P3 v) { set_point3d(get_point3d(rec, n), float(v.x), float(v.y), float(v.z)); }
P3 sub3(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 add3(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 mul3(double k, P3 a) { return {k * a.x, k * a.y, k * a.z}; }
double len3(P3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
P3 unit3(P3 a) {
  const double l = len3(a);
  return l > 0 ? mul3(1 / l, a) : a;
}
bool equal3(P3 a, P3 b) {
  return std::fabs(a.x - b.x) < 0.001 && std::fabs(a.y - b.y) < 0.001 && std::fabs(a.z - b.z) < 0.001;
}

P3 turn_z(P3 p, double a) {
  return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z};
}
P3 turn_x(P3 p, double a) {
  return {p.x, p.y * std::cos(a) - p.z * std::sin(a), p.y * std::sin(a) + p.z * std::cos(a)};
}

Words segment3(const std::vector<P3>& p, const int32_t* like) {
  Words w(like, like + rec_headlen(like));
  w[W_DATALEN] = 12;
  w.resize(w.size() + 12, 0);
  for (int k = 0; k < 4; ++k) put3(w.data(), k + 1, p[std::size_t(k)]);
  return w;
}

}  // namespace

int fillet_corner_2d(int32_t* first, int32_t* second, float radius, std::vector<int32_t>* arc) {
  arc_record_from(second, arc);
  P2 d1, d2;
  if (!end_direction(first, &d1) || !end_direction(second, &d2)) return show_message(kMsgFilletLegTooShort);
  const double h = half_angle(d1, d2);
  if (h <= 1e-8) return show_message(kMsgFilletLegsFold);
  const double D = radius / std::fabs(std::tan(h));
  const P2 c1 = pt2(first, 4), c2 = pt2(second, 4);
  const P2 q1{c1.x - D * d1.x, c1.y - D * d1.y}, q2{c2.x - D * d2.x, c2.y - D * d2.y};
  arc_between(arc_centre(q1, q2, d1, radius), q1, q2, radius, arc);
  adjust_both(first, second, arc->data());
  return 1;
}

int fillet_corner_2d_trimmed(int32_t* first, int32_t* second, float radius, std::vector<int32_t>* arc, float d1,
                             float d2) {
  arc_record_from(second, arc);
  P2 e1, e2;
  if (!end_direction(first, &e1) || !end_direction(second, &e2)) return show_message(kMsgFilletLegTooShort);
  const P2 c1 = pt2(first, 4), c2 = pt2(second, 4);
  const float q1[2] = {float(c1.x - e1.x * d1), float(c1.y - e1.y * d1)};
  const float q2[2] = {float(c2.x - e2.x * d2), float(c2.y - e2.y * d2)};
  const float t1[2] = {float(e1.x), float(e1.y)}, t2[2] = {float(e2.x), float(e2.y)};
  float p[4][2];
  arc_bezier_segment(p[0], p[1], p[2], p[3], q1, q2, t1, t2, radius, float(kPi / 4));
  const std::size_t hl = std::size_t(rec_headlen(arc->data()));
  arc->resize(hl + 8, 0);
  int32_t* a = arc->data();
  a[W_DATALEN] = 8;
  for (int k = 0; k < 4; ++k) set_point2d(get_point2d(a, k + 1), p[k][0], p[k][1]);
  adjust_both(first, second, a);
  return 1;
}

int fillet_curves_2d(int32_t* first, int32_t* second, float radius, std::vector<int32_t>* arc, float* u1,
                     float* u2) {
  arc_record_from(second, arc);
  P2 d1, d2;
  if (!end_direction(first, &d1) || !end_direction(second, &d2)) return show_message(kMsgFilletLegTooShort);
  P2 corner = pt2(first, 4), q1, q2;
  double res1 = 1, res2 = 1;
  float t1 = 0, t2 = 0;
  for (int pass = 0; res1 > 0.001 || res2 > 0.001; ++pass) {
    if (pass >= 100) return 0;
    const double h = half_angle(d1, d2);
    if (h <= 1e-8) return 0;
    const double D = radius / std::fabs(std::tan(h));
    q1 = {corner.x - D * d1.x, corner.y - D * d1.y};
    q2 = {corner.x - D * d2.x, corner.y - D * d2.y};
    const double l1 = len2(sub2(pt2(first, 4), pt2(first, 1))), l2 = len2(sub2(pt2(second, 4), pt2(second, 1)));
    const float s1 = l1 > 0 ? float(1 - D / l1) : 0.5f, s2 = l2 > 0 ? float(1 - D / l2) : 0.5f;
    const float f1[2] = {float(q1.x), float(q1.y)}, f2[2] = {float(q2.x), float(q2.y)};
    res1 = project_point_to_bezier_segment_2d(first, 5, f1, s1, 0, &t1);
    res2 = project_point_to_bezier_segment_2d(second, 5, f2, s2, 0, &t2);
    if (t1 < 0 || t1 > 1 || t2 < 0 || t2 > 1) return 0;
    if (res1 > 0.001 || res2 > 0.001) {
      float p[2], d[2];
      bezier_point_2d(first, 1, t1, p);
      bezier_derivative_2d(first, 1, t1, d);
      q1 = {p[0], p[1]};
      d1 = {d[0], d[1]};
      bezier_point_2d(second, 1, t2, p);
      bezier_derivative_2d(second, 1, t2, d);
      q2 = {p[0], p[1]};
      d2 = {d[0], d[1]};
      const double a = len2(d1), b = len2(d2);
      if (a < 1e-12 || b < 1e-12) return 0;
      d1 = {d1.x / a, d1.y / a};
      d2 = {d2.x / b, d2.y / b};
      const float a1[2] = {float(q1.x), float(q1.y)}, a2[2] = {float(q1.x + d1.x), float(q1.y + d1.y)};
      const float b1[2] = {float(q2.x), float(q2.y)}, b2[2] = {float(q2.x + d2.x), float(q2.y + d2.y)};
      float s = 0, t = 0;
      if (!intersect_lines2d(a1, a2, b1, b2, &s, &t)) return 0;
      corner = {q1.x + s * d1.x, q1.y + s * d1.y};
    }
  }
  arc_between(arc_centre(q1, q2, d1, radius), q1, q2, radius, arc);
  for (auto [seg, t] : {std::pair{first, t1}, std::pair{second, t2}}) {
    Words a(std::size_t(rec_totlen(seg)) + 32, 0), b(std::size_t(rec_totlen(seg)) + 32, 0);
    split_bezier_curve_2d(t, seg, 5, a.data(), b.data());
    std::copy_n(rec_data(a.data()), 8, rec_data(seg));
  }
  *u1 = t1;
  *u2 = t2;
  return 1;
}

void curve_to_plane_2d(int32_t* chain, std::vector<int32_t>* out2d, float* angle2, float* angle1) {
  const int n = get_point3d_count(chain);
  std::vector<P3> p(std::size_t(std::max(n, 0)));
  for (int k = 0; k < n; ++k) p[std::size_t(k)] = pt3(chain, k + 1);
  if (n >= 3) {
    int r = n / 3 + 1;
    while (r < n && equal3(p[std::size_t(r - 1)], p[0])) ++r;
    int s = std::min(2 * r, n);
    while (s > 1 && equal3(p[std::size_t(s - 1)], p[0])) --s;
    if (r == s) --r, ++s;
    r = std::clamp(r, 1, n), s = std::clamp(s, 1, n);
    const P3 a = sub3(p[std::size_t(r - 1)], p[0]), b = sub3(p[std::size_t(s - 1)], p[0]);
    P3 N{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    N = unit3(N);
    if (N.x * N.x + N.y * N.y > 0) *angle1 = float(std::atan2(N.x, N.y));
    for (P3& q : p) q = turn_z(q, *angle1);
    N = turn_z(N, *angle1);
    if (N.z * N.z + N.y * N.y > 0) *angle2 = float(std::atan2(N.z, N.y));
    for (P3& q : p) q = turn_x(q, -double(*angle2) - kHalfPi);
  }
  for (int k = 0; k < n; ++k) put3(chain, k + 1, p[std::size_t(k)]);
  const std::size_t hl = std::size_t(rec_headlen(chain));
  out2d->assign(chain, chain + hl);
  out2d->resize(hl + 2 * std::size_t(std::max(n, 0)), 0);
  int32_t* o = out2d->data();
  if (rec_listtype(o) > 30 && rec_listtype(o) < 40) set_record_listtype(o, rec_listtype(o) - 10);
  o[W_DATALEN] = 2 * std::max(n, 0);
  for (int k = 0; k < n; ++k) set_point2d(get_point2d(o, k + 1), float(p[std::size_t(k)].x), float(p[std::size_t(k)].y));
}

void plane_2d_to_curve(const int32_t* in2d, int32_t* chain, float angle2, float angle1) {
  const int n = std::min(get_point3d_count(chain), get_point2d_count(in2d));
  for (int k = 1; k <= get_point3d_count(chain); ++k) {
    P3 q = pt3(chain, k);
    if (k <= n) {
      const P2 v = pt2(in2d, k);
      q.x = v.x, q.y = v.y;
    }
    q = turn_z(turn_x(q, double(angle2) + kHalfPi), -double(angle1));
    put3(chain, k, q);
  }
}

int fillet_corner_3d(int32_t* first, int32_t* second, float radius, std::vector<int32_t>* arc, float d1, float d2) {
  auto end_dir = [](const int32_t* seg) {
    const P3 v = sub3(pt3(seg, 4), pt3(seg, 3));
    return len3(v) < 1e-8 ? P3{} : unit3(v);
  };
  const P3 e1 = end_dir(first), e2 = end_dir(second);
  // Both segments in one chain, turned into their plane.
  Words chain(first, first + rec_headlen(first));
  chain.resize(chain.size() + 24, 0);
  chain[W_DATALEN] = 24;
  for (int k = 1; k <= 4; ++k) {
    put3(chain.data(), k, pt3(first, k));
    put3(chain.data(), k + 4, pt3(second, k));
  }
  Words flat;
  float angle2 = 0, angle1 = 0;
  curve_to_plane_2d(chain.data(), &flat, &angle2, &angle1);
  auto seg2 = [&](int from) {
    Words w(flat.begin(), flat.begin() + rec_headlen(flat.data()));
    set_record_listtype(w.data(), BEZ_CURV2);
    w[W_DATALEN] = 8;
    w.resize(w.size() + 8, 0);
    for (int k = 0; k < 4; ++k) set_point2d(get_point2d(w.data(), k + 1), word_float(get_point2d(flat.data(), from + k)[0]),
                                           word_float(get_point2d(flat.data(), from + k)[1]));
    return w;
  };
  Words a2 = seg2(1), b2 = seg2(5), arc2;
  float u1 = 0, u2 = 0;
  auto build_arc = [&](P3 t1, P3 t2) {
    const double ha = len2(sub2(pt2(arc2.data(), 2), pt2(arc2.data(), 1)));
    const double hb = len2(sub2(pt2(arc2.data(), 3), pt2(arc2.data(), 4)));
    const P3 s = pt3(first, 4), e = pt3(second, 4);
    *arc = segment3({s, add3(s, mul3(ha, t1)), add3(e, mul3(hb, t2)), e}, second);
  };
  if (fillet_curves_2d(a2.data(), b2.data(), radius, &arc2, &u1, &u2) && u1 > 1e-8 && u2 > 1e-8) {
    for (auto [seg, u] : {std::pair{first, u1}, std::pair{second, u2}}) {
      Words w(seg, seg + rec_totlen(seg));
      w.resize(w.size() + 12, 0);
      split_bezier_segment_at(w.data(), 5, u);
      for (int k = 1; k <= 4; ++k) put3(seg, k, pt3(w.data(), k));
    }
    build_arc(end_dir(first), end_dir(second));
    return 1;
  }
  a2 = seg2(1), b2 = seg2(5);
  if (!fillet_corner_2d_trimmed(a2.data(), b2.data(), radius, &arc2, d1, d2)) return 0;
  // The adjusted segments turned back.
  for (int k = 1; k <= 4; ++k) {
    set_point2d(get_point2d(flat.data(), k), word_float(get_point2d(a2.data(), k)[0]),
                word_float(get_point2d(a2.data(), k)[1]));
    set_point2d(get_point2d(flat.data(), k + 4), word_float(get_point2d(b2.data(), k)[0]),
                word_float(get_point2d(b2.data(), k)[1]));
  }
  plane_2d_to_curve(flat.data(), chain.data(), angle2, angle1);
  for (int k = 1; k <= 4; ++k) {
    put3(first, k, pt3(chain.data(), k));
    put3(second, k, pt3(chain.data(), k + 4));
  }
  build_arc(e1, e2);
  return 1;
}

// ---- Crease fillets ----------------------------------------------------------

namespace {

// A grid held as rows of points, for the row inserts and deletes of a pass.
struct RowGrid {
  Words header;      // the surface's header words
  Words row_header;  // the first row's header words
  int cols = 0;
  std::vector<std::vector<P3>> rows;

  int n() const { return int(rows.size()); }
  // Row i (1-based, wrapped), point j (1-based).
  P3& at(int i, int j) { return rows[std::size_t(((i - 1) % n() + n()) % n())][std::size_t(j - 1)]; }
  bool closed_v() const {
    if (rows.empty() || cols < 1) return false;
    const std::size_t j = std::size_t(std::min(4, cols) - 1);
    return equal3(rows.front()[j], rows.back()[j]);
  }
};

RowGrid load_grid(const int32_t* s) {
  RowGrid g;
  const GridShape shape = grid_shape(s);
  g.header.assign(s, s + rec_headlen(s));
  if (!shape.first || shape.dim != 3) return g;
  g.row_header.assign(shape.first, shape.first + rec_headlen(shape.first));
  g.cols = shape.cols;
  for (int i = 1; i <= shape.rows; ++i) {
    std::vector<P3> row(std::size_t(g.cols));
    for (int j = 1; j <= g.cols; ++j) {
      const int32_t* p = get_surface_control_point(s, i, j);
      row[std::size_t(j - 1)] = {word_float(p[0]), word_float(p[1]), word_float(p[2])};
    }
    g.rows.push_back(std::move(row));
  }
  return g;
}

Words store_grid(const RowGrid& g) {
  Words out = g.header;
  out[W_DATALEN] = 0;
  for (const std::vector<P3>& row : g.rows) {
    Words r = g.row_header;
    r[W_DATALEN] = 3 * g.cols;
    for (const P3& p : row) {
      r.push_back(float_word(float(p.x)));
      r.push_back(float_word(float(p.y)));
      r.push_back(float_word(float(p.z)));
    }
    out.insert(out.end(), r.begin(), r.end());
    out[W_DATALEN] += int32_t(r.size());
  }
  return out;
}

void remove_collapsed(RowGrid& g) {
  for (int s = 1; s < g.n(); s += 4) {
    if (s + 3 > g.n()) break;
    bool collapsed = true;
    for (int j = 1; j <= g.cols - 1 && collapsed; ++j)
      for (int k = 1; k <= 3 && collapsed; ++k) collapsed = equal3(g.at(s + k, j), g.at(s, j));
    if (collapsed) g.rows.erase(g.rows.begin() + (s - 1), g.rows.begin() + (s + 3));
  }
}

bool opposite_through(P3 a, P3 b, P3 c) {
  const P3 u = unit3(sub3(a, b)), v = unit3(sub3(c, b));
  return std::fabs(u.x + v.x) < 0.001 && std::fabs(u.y + v.y) < 0.001 && std::fabs(u.z + v.z) < 0.001;
}

bool is_crease(RowGrid& g, int a) {
  if (!g.closed_v() && (a < 4 || a > g.n() - 4)) return false;
  if (g.n() < 4) return false;
  for (int j = 1; j <= g.cols; j = j == 1 ? 4 : j + 4) {
    const P3 p = g.at(a - 1, j), q = g.at(a, j), r = g.at(a + 2, j);
    if (!equal3(p, q) && !equal3(q, r) && opposite_through(p, q, r)) return false;
  }
  return true;
}

bool near_both(RowGrid& g, int r0, int r1, int r2, int j, double x) {
  auto d2 = [&](int r) {
    const P3 v = sub3(g.at(r, j), g.at(r0, j));
    return v.x * v.x + v.y * v.y + v.z * v.z;
  };
  return d2(r1) <= x * x && d2(r2) <= x * x;
}

void straighten_legs(RowGrid& g, int a) {
  const bool closed = g.closed_v();
  if (!closed && (a <= 3 || a > g.n() - 4)) return;
  if (closed && a > g.n() - 4) a = g.n();
  if (a % 4 != 0) return;
  for (int j = 1; j <= g.cols; ++j) {
    const P3 b = g.at(a - 3, j), c = g.at(a, j);
    const double e = len3(sub3(c, b)) * 3 / 1000;
    if (e > 0 && near_both(g, a - 2, a - 1, a, j, e)) {
      g.at(a - 1, j) = add3(b, mul3(2.0 / 3, sub3(c, b)));
      g.at(a - 2, j) = add3(b, mul3(1.0 / 3, sub3(c, b)));
    }
    const P3 f = g.at(a + 4, j);
    const double h = len3(sub3(f, c)) * 3 / 1000;
    if (h > 0 && near_both(g, a, a + 2, a + 3, j, h)) {
      g.at(a + 3, j) = add3(c, mul3(2.0 / 3, sub3(f, c)));
      g.at(a + 2, j) = add3(c, mul3(1.0 / 3, sub3(f, c)));
    }
  }
}

struct CreaseReference {
  double h1 = 0, h2 = 0, t1 = 0, t2 = 0;
};

void to_f(P3 v, float out[3]) { out[0] = float(v.x), out[1] = float(v.y), out[2] = float(v.z); }

CreaseReference crease_reference(RowGrid& g, int a, float radius) {
  CreaseReference ref;
  if (a % 4 == 1) a -= 1;
  for (int s = 1; s < g.cols; s += 4) {
    const P3 w1 = sub3(g.at(a - 1, s), g.at(a, s)), w2 = sub3(g.at(a + 6, s), g.at(a + 5, s));
    float n[3], t[3], n2[3], t2[3];
    to_f(unit3({w2.y * w1.z - w2.z * w1.y, w2.z * w1.x - w2.x * w1.z, w2.x * w1.y - w2.y * w1.x}), n);
    // The crease row's tangent at column s (its derivative at step 0).
    to_f(mul3(3, sub3(g.at(a, s + 1), g.at(a, s))), t);
    std::copy_n(n, 3, n2);
    std::copy_n(t, 3, t2);
    if (!vec_parallel(t, n) && !vec_antiparallel(t2, n2)) continue;
    float f1[3], f2[3];
    to_f(w1, f1);
    to_f(w2, f2);
    ref.h1 = len3(w1), ref.h2 = len3(w2);
    const double theta = vec_angle(f1, f2);
    ref.t1 = radius / std::tan(float(theta) / 2);
    ref.t2 = radius / std::tan(theta / 2);
    break;
  }
  return ref;
}

void column_distances(double* d1, double* d2, const CreaseReference& ref, RowGrid& g, int a, int j, float radius,
                      int mode) {
  if (a % 4 == 1) a -= 1;
  if (j % 4 == 0) j += 1;
  j = std::min(j, g.cols);
  float u1[3], u2[3];
  to_f(sub3(g.at(a - 1, j), g.at(a, j)), u1);
  to_f(sub3(g.at(a + 6, j), g.at(a + 5, j)), u2);
  const bool tiny = is_small_vector3d(u1) || is_small_vector3d(u2);
  if (mode == 0 && ref.h1 > 0 && ref.h2 > 0 && !tiny) {
    *d1 = ref.t1, *d2 = ref.t2;
  } else if (!tiny) {
    const float phi = float(vec_angle(u1, u2));
    *d1 = *d2 = radius / std::tan(phi / 2);
    if (*d1 > len3(sub3(g.at(a + 1, j), g.at(a - 3, j))) || *d2 > len3(sub3(g.at(a + 9, j), g.at(a + 5, j))))
      *d1 = ref.t1, *d2 = ref.t2;
  } else {
    *d1 = *d2 = 0;
  }
}

int fillet_crease_row(int a, RowGrid& g, float radius, int mode) {
  const std::vector<P3> crease = g.rows[std::size_t(a - 1)];
  g.rows.insert(g.rows.begin() + a, 4, crease);
  const CreaseReference ref = crease_reference(g, a, radius);
  int result = 1;
  bool ok = false;
  std::vector<P3> prev_first, prev_arc, prev_second;
  const int32_t* like = g.row_header.data();
  for (int j = 1; j <= g.cols; ++j) {
    std::vector<P3> lf, la, ls;  // first leg, arc, second leg (from its far end)
    if (j > 1 && j % 4 == 1 && ok) {
      lf = prev_first, la = prev_arc, ls = prev_second;
    } else {
      for (int r = a - 3; r <= a; ++r) lf.push_back(g.at(r, j));
      for (int r = a + 8; r >= a + 5; --r) ls.push_back(g.at(r, j));
      double d1 = 0, d2 = 0;
      column_distances(&d1, &d2, ref, g, a, j, radius, mode);
      if (d1 == 0 || d2 == 0) {
        for (int r = a + 1; r <= a + 4; ++r) la.push_back(g.at(r, j));
        ok = true;
      } else {
        bool done = false;
        if (d1 > 0 && d2 > 0 && d1 < len3(sub3(g.at(a + 9, j), g.at(a, j))) &&
            d2 < len3(sub3(g.at(a - 3, j), g.at(a, j)))) {
          Words f = segment3(lf, like), s = segment3(ls, like), arc;
          set_record_listtype(f.data(), BEZ_CURV3);
          set_record_listtype(s.data(), BEZ_CURV3);
          if (fillet_corner_3d(f.data(), s.data(), radius, &arc, float(d1), float(d2))) {
            for (int k = 0; k < 4; ++k) {
              lf[std::size_t(k)] = pt3(f.data(), k + 1);
              ls[std::size_t(k)] = pt3(s.data(), k + 1);
              la.push_back(pt3(arc.data(), k + 1));
            }
            done = true;
          }
        }
        ok = done;
        if (!done) {
          result = 0;
          la.clear();
          for (int r = a + 1; r <= a + 4; ++r) la.push_back(g.at(r, j));
        }
      }
    }
    for (int k = 0; k < 4; ++k) {
      g.at(a - 3 + k, j) = lf[std::size_t(k)];
      g.at(a + 1 + k, j) = la[std::size_t(k)];
      g.at(a + 8 - k, j) = ls[std::size_t(k)];
    }
    prev_first = lf, prev_arc = la, prev_second = ls;
  }
  return result;
}

}  // namespace

void surface_remove_collapsed_rows(std::vector<int32_t>* grid) {
  RowGrid g = load_grid(grid->data());
  remove_collapsed(g);
  *grid = store_grid(g);
}

bool surface_row_is_crease(const int32_t* grid, int a) {
  RowGrid g = load_grid(grid);
  return !g.rows.empty() && is_crease(g, a);
}

int fillet_surface_creases(const int32_t* src, float radius, std::vector<int32_t>* dst, int* counter, int mode) {
  RowGrid g = load_grid(src);
  if (g.rows.empty()) {
    dst->assign(src, src + rec_totlen(src));
    return 1;
  }
  const bool asking = radius <= 0;
  remove_collapsed(g);
  int result = 1;
  float asked = 10.0f;
  for (int a = 4; a <= g.n(); a += 4) {
    if (!is_crease(g, a)) continue;
    ++*counter;
    float r = radius;
    if (asking) {
      que_prepare_float(kMsgFilletRadiusQuery, &asked);
      if (!que_wait_answer("OK", "CANCEL")) continue;
      r = asked;
      if (r <= 0) continue;
    }
    straighten_legs(g, a);
    if (!fillet_crease_row(a, g, r, mode)) result = 0;
    a += 4;  // past the inserted rows
  }
  *dst = store_grid(g);
  return result;
}

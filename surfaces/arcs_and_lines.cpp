#include "surfaces/arcs_and_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/arc_curves.h"
#include "curves/bezier_fit.h"
#include "curves/chain_ends.h"
#include "curves/curve_smoothing.h"
#include "curves/polyline_thin.h"
#include "surfaces/bspline_to_bezier.h"

namespace {

using Words = std::vector<int32_t>;
using Floats = std::vector<float>;  // x y pairs

constexpr double kMaxArcRadius = 10000.0;
constexpr double kBandLow = 0.998, kBandHigh = 1.002;
constexpr float kStraight = 0.001f;
constexpr int32_t kLineColour = 244, kArcColour = 11, kFreeColour = 1;
constexpr int32_t kSmoothColourA = 246, kSmoothColourB = 245;

bool in_band(double a, double b) {
  if (!(b > 0)) return false;
  const double r = a / b;
  return r >= kBandLow && r <= kBandHigh;
}

double len(const float* a, const float* b) { return std::hypot(double{b[0]} - a[0], double{b[1]} - a[1]); }

Floats points_of(const int32_t* rec) {
  Floats f;
  const int32_t* d = rec + rec_headlen(rec);
  for (int32_t i = 0; i + 1 < rec_datalen(rec); i += 2) f.insert(f.end(), {word_float(d[i]), word_float(d[i + 1])});
  return f;
}

std::size_t count_of(const Floats& f) { return f.size() / 2; }

Words record_of(int32_t listtype, int32_t subtype, const float* xy, std::size_t n, std::size_t spare = 0) {
  const std::size_t head = static_cast<std::size_t>(get_header_length_for_subtype(subtype));
  Words w(head + 2 * n + spare, 0);
  init_record(w.data(), listtype, subtype);
  for (std::size_t i = 0; i < 2 * n; ++i) w[head + i] = float_word(xy[i]);
  w[W_DATALEN] = static_cast<int32_t>(2 * n);
  return w;
}

struct Drawing {
  int32_t listtype;  // of the pieces
  std::vector<Words> pieces;

  void add(int32_t subtype, const float* xy, std::size_t n, int32_t colour) {
    Words w = record_of(listtype, subtype, xy, n);
    set_record_colour_code(w.data(), colour);
    pieces.push_back(std::move(w));
  }
};

// The centre where the normal lines at a (to the leg a-a2) and at b (to the
// leg b2-b) meet; false when they are parallel (the centre is then the
// midpoint of a and b).
bool normals_meet(const float* a, const float* a2, const float* b2, const float* b, double c[2]) {
  const float da[2] = {a2[0] - a[0], a2[1] - a[1]}, db[2] = {b[0] - b2[0], b[1] - b2[1]};
  const float na[2] = {a[0] + da[1], a[1] - da[0]}, nb[2] = {b[0] + db[1], b[1] - db[0]};
  float s = 0, t = 0;
  if (!intersect_lines2d(a, na, b, nb, &s, &t)) {
    c[0] = (double{a[0]} + b[0]) / 2;
    c[1] = (double{a[1]} + b[1]) / 2;
    return false;
  }
  c[0] = a[0] + double{s} * (double{na[0]} - a[0]);
  c[1] = a[1] + double{s} * (double{na[1]} - a[1]);
  return true;
}

double dist_c(const double c[2], const float* p) { return std::hypot(p[0] - c[0], p[1] - c[1]); }
double dist_c(const double c[2], const double* p) { return std::hypot(p[0] - c[0], p[1] - c[1]); }

// Angles of a and b about c in degrees and the direction, the end moved by a
// turn to follow it; `turn` is the point that tells the direction.
int arc_angles(const double c[2], const float* a, const float* b, const float* turn, double* start, double* end) {
  *start = rad_to_deg(static_cast<float>(std::atan2(a[1] - c[1], a[0] - c[0])));
  *end = rad_to_deg(static_cast<float>(std::atan2(b[1] - c[1], b[0] - c[0])));
  const double ux = a[0] - c[0], uy = a[1] - c[1], wx = turn[0] - c[0], wy = turn[1] - c[1];
  const double k = ux * wy - uy * wx;
  if (k > 0 && *start > *end) *end += 360;
  if (k < 0 && *start < *end) *end -= 360;
  return k < 0 ? -1 : 1;
}

// A run of the B-spline control polygon from point *i (0-based) on that lies
// on a circle; *i moves to the run's last point.
int bspline_arc_run(const Floats& f, std::size_t* i, double centre[2], double* start, double* end, double* radius) {
  const std::size_t n = count_of(f);
  const auto P = [&](std::size_t k) { return &f[2 * k]; };
  std::size_t s = *i;
  while (s + 1 < n && points2d_equal(P(s), P(s + 1))) ++s;
  if (s + 4 >= n) return 0;  // fewer than 4 points follow s
  const double first = len(P(s), P(s + 1));
  std::size_t e = s + 2;
  for (;; ++e) {
    if (e >= n || points2d_equal(P(e), P(e - 1))) return 0;
    if (in_band(first, len(P(e - 1), P(e)))) break;
  }
  if (e < s + 4) return 0;
  const bool full = normals_meet(P(s), P(s + 1), P(e - 1), P(e), centre);
  const double re = dist_c(centre, P(e));
  if (!in_band(dist_c(centre, P(s)), re)) return 0;
  for (std::size_t k = s + 1; k < e; ++k) {
    const double q[2] = {(double{P(k - 1)[0]} + 4.0 * P(k)[0] + P(k + 1)[0]) / 6,
                         (double{P(k - 1)[1]} + 4.0 * P(k)[1] + P(k + 1)[1]) / 6};
    if (!in_band(dist_c(centre, q), re)) return 0;
  }
  *radius = dist_c(centre, P(s));
  if (*radius > kMaxArcRadius) return 0;
  const int dir = arc_angles(centre, P(s), P(e), full ? P(e) : P(e - 1), start, end);
  while (e + 1 < n && points2d_equal(P(e), P(e + 1))) ++e;
  *i = e;
  return dir;
}

// The segments of a Bezier piece: straight ones as LINESEG pieces, every
// run of the others as one TMP piece.
void add_bezier_piece_2d(const Floats& f, Drawing* out) {
  const std::size_t n = count_of(f);
  std::size_t run = 0;
  const auto flush = [&](std::size_t to) {
    if (to > run) out->add(TMP, &f[2 * run], to - run, kFreeColour);
  };
  for (std::size_t j = 0; j + 3 < n; j += 4) {
    const float* p = &f[2 * j];
    if (point_line_distance2d(p + 2, p, p + 6) < kStraight && point_line_distance2d(p + 4, p, p + 6) < kStraight) {
      flush(j);
      out->add(LINESEG, p, 4, kLineColour);
      run = j + 4;
    }
  }
  flush(n);
}

// A B-spline piece in Bezier form, split as above.
void add_bspline_piece_2d(const Words& piece, Drawing* out) {
  Words bez(4 * piece.size() + 64, 0);
  if (bspline_curve_to_bezier_2d(piece.data(), bez.data())) add_bezier_piece_2d(points_of(bez.data()), out);
}

void add_arc(Drawing* out, const double c[2], double start, double end, double radius) {
  const double sweep = (end - start) * 3.141592654 / 180;
  Words arc(arc_curve_words(arc_curve_pieces(sweep)), 0);
  make_arc_curve(c[0], c[1], start * 3.141592654 / 180, sweep, radius, arc.data());
  const Floats f = points_of(arc.data());
  out->add(ARC, f.data(), count_of(f), kArcColour);
}

void split_bezier(const Floats& f, Drawing* out) {
  Floats run;
  for (std::size_t j = 0; j + 3 < count_of(f); j += 4) {
    const float* p = &f[2 * j];
    double c[2], s, e, r;
    if (bezier_segment_arc(p, c, &s, &e, &r)) {
      if (!run.empty()) add_bezier_piece_2d(run, out);
      run.clear();
      out->add(ARC, p, 4, kArcColour);
    } else {
      run.insert(run.end(), p, p + 8);
    }
  }
  if (!run.empty()) add_bezier_piece_2d(run, out);
}

// The B-spline control points as a clamped chain of their own.
Words clamped_piece(const int32_t* curve, const Floats& pts, bool clamp) {
  Words w = record_of(BSP_CURV2, rec_subtype(curve), pts.data(), count_of(pts), 8);
  if (clamp) curve2d_set_end_condition(w.data(), 1);
  return w;
}

void split_bspline(const int32_t* curve, Drawing* out) {
  Floats f = points_of(curve);
  bool restarted = false;
  for (;;) {
    const std::size_t n = count_of(f);
    Floats run;
    bool again = false;
    std::size_t i = 0;
    while (i < n) {
      std::size_t k = i;
      double c[2], s, e, r;
      if (!bspline_arc_run(f, &k, c, &s, &e, &r)) {
        run.insert(run.end(), {f[2 * i], f[2 * i + 1]});
        ++i;
        continue;
      }
      if (!restarted && curve2d_end_condition(curve) == 2) {
        // Open the closed curve at the arc's start, so that the arc is whole.
        Words open(curve, curve + rec_totlen(curve));
        curve2d_remove_end_condition(open.data());
        const Floats g = points_of(open.data());
        const std::size_t m = count_of(g), at = m ? i % m : 0;
        f.clear();
        for (std::size_t q = 0; q < m; ++q) f.insert(f.end(), {g[2 * ((at + q) % m)], g[2 * ((at + q) % m) + 1]});
        if (m) f.insert(f.end(), {f[0], f[1]});
        out->pieces.clear();
        restarted = again = true;
        break;
      }
      restarted = true;
      if (!run.empty()) {
        run.insert(run.end(), {f[2 * i], f[2 * i + 1]});
        add_bspline_piece_2d(clamped_piece(curve, run, true), out);
        run.clear();
      }
      add_arc(out, c, s, e, r);
      i = k;
    }
    if (again) continue;
    // A single point left after an arc draws nothing.
    if (count_of(run) > 1) add_bspline_piece_2d(clamped_piece(curve, run, count_of(run) != n), out);
    return;
  }
}

// Neighbouring lines that continue straight, and arcs about one centre,
// become one piece.
void merge_pieces(Drawing* out) {
  std::vector<Words>& p = out->pieces;
  for (std::size_t k = 0; k + 1 < p.size();) {
    Words& a = p[k];
    const Words& b = p[k + 1];
    const Floats fa = points_of(a.data()), fb = points_of(b.data());
    bool merged = false;
    if (rec_subtype(a.data()) == LINESEG && rec_subtype(b.data()) == LINESEG && count_of(fa) == 4 &&
        count_of(fb) == 4) {
      if (point_line_distance2d(&fa[6], &fa[0], &fb[6]) < kStraight) {
        const std::size_t head = static_cast<std::size_t>(rec_headlen(a.data()));
        for (std::size_t w = 0; w < 4; ++w) a[head + 4 + w] = float_word(fb[4 + w]);
        merged = true;
      }
    } else if (rec_subtype(a.data()) == ARC && rec_subtype(b.data()) == ARC) {
      double ca[2], cb[2], r, s, e;
      if (bezier_arc_parameters(a.data(), ca, &r, &s, &e) && bezier_arc_parameters(b.data(), cb, &r, &s, &e)) {
        const float fa2[2] = {static_cast<float>(ca[0]), static_cast<float>(ca[1])};
        const float fb2[2] = {static_cast<float>(cb[0]), static_cast<float>(cb[1])};
        if (points2d_equal(fa2, fb2)) {
          const std::size_t at = static_cast<std::size_t>(rec_totlen(a.data()));
          a.insert(a.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + rec_headlen(b.data()),
                   b.begin() + rec_totlen(b.data()));
          a[W_DATALEN] += rec_datalen(b.data());
          merged = true;
        }
      }
    }
    if (merged)
      p.erase(p.begin() + static_cast<std::ptrdiff_t>(k + 1));
    else
      ++k;
  }
}

// The polyline piece (a closed one when `closed`) smoothed as the smoothing
// command does, through a 3D copy, as 2D segments. The preset answers the
// fitter's questions, so that nothing asks in the middle of an export.
Floats smooth_piece(const Floats& pts, bool closed) {
  const std::size_t n = count_of(pts);
  Floats xyz;
  for (std::size_t i = 0; i < n; ++i) xyz.insert(xyz.end(), {pts[2 * i], pts[2 * i + 1], 0.0f});
  Words chain(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + xyz.size(), 0);
  init_record(chain.data(), closed ? POLYG3 : POLYL3, PDATA);
  for (std::size_t i = 0; i < xyz.size(); ++i) chain[static_cast<std::size_t>(rec_headlen(chain.data())) + i] = float_word(xyz[i]);
  chain[W_DATALEN] = static_cast<int32_t>(xyz.size());
  Words bez(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 12 * (n + 2), 0);
  SmoothingSettings& settings = smoothing_settings();
  const int preset = settings.preset;
  settings.preset = 1;
  const int done = smooth_curve(chain.data(), bez.data(), 3);
  settings.preset = preset;
  Floats out;
  if (!done) return out;
  const int32_t* d = bez.data() + rec_headlen(bez.data());
  for (int32_t i = 0; i + 2 < rec_datalen(bez.data()); i += 3) out.insert(out.end(), {word_float(d[i]), word_float(d[i + 1])});
  return out;
}

// The polyline's pieces: long legs alone, the rest cut at inflections, with
// lead points that carry a long leg's direction into its neighbours.
std::vector<Floats> polyline_pieces(const Floats& f, double long_leg) {
  const std::size_t n = count_of(f);
  const auto P = [&](std::size_t k) { return &f[2 * k]; };
  std::vector<Floats> pieces;
  Floats cur{P(0)[0], P(0)[1]};
  int last_turn = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const float* a = P(k);
    const float* b = P(k + 1);
    const double leg = len(a, b);
    if (leg >= long_leg && leg > 0) {
      const double ux = (b[0] - a[0]) / leg, uy = (b[1] - a[1]) / leg;
      if (count_of(cur) > 1) {
        const double prev = len(P(k - 1), a) / 20;
        cur.insert(cur.end() - 2, {static_cast<float>(a[0] - ux * prev), static_cast<float>(a[1] - uy * prev)});
        pieces.push_back(cur);
      }
      pieces.push_back({a[0], a[1], b[0], b[1]});
      cur = {b[0], b[1]};
      if (k + 2 < n && len(b, P(k + 2)) < long_leg) {
        const double next = len(b, P(k + 2)) / 20;
        cur.insert(cur.end(), {static_cast<float>(b[0] + ux * next), static_cast<float>(b[1] + uy * next)});
      }
      last_turn = 0;
      continue;
    }
    cur.insert(cur.end(), {b[0], b[1]});
    if (k + 2 >= n) break;
    const float* c = P(k + 2);
    const double cross = (double{b[0]} - a[0]) * (double{c[1]} - b[1]) - (double{b[1]} - a[1]) * (double{c[0]} - b[0]);
    const int turn = cross > 0 ? 1 : cross < 0 ? -1 : 0;
    if (turn && last_turn && turn != last_turn && len(b, c) < long_leg) {
      // The inflection lies on the leg a-b: the pieces meet at its midpoint.
      const float m[2] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
      cur.erase(cur.end() - 2, cur.end());
      cur.insert(cur.end(), {m[0], m[1]});
      if (count_of(cur) > 1) pieces.push_back(cur);
      cur = {m[0], m[1], b[0], b[1]};
    }
    if (turn) last_turn = turn;
  }
  if (count_of(cur) > 1) pieces.push_back(cur);
  return pieces;
}

void split_polyline(const int32_t* curve, double thin, double long_leg, Drawing* out) {
  const bool closed = rec_listtype(curve) == POLYG2;
  Floats f = points_of(curve);
  if (thin > 0) {
    Words t(static_cast<std::size_t>(rec_totlen(curve)) + 8, 0);
    thin_polyline_2d(curve, thin, -1, 1, t.data());
    f = points_of(t.data());
  }
  if (closed && !f.empty()) f.insert(f.end(), {f[0], f[1]});
  if (count_of(f) < 2) return;
  std::vector<Floats> pieces = polyline_pieces(f, long_leg);
  bool whole_loop = false;
  if (closed && pieces.size() == 1 && count_of(pieces[0]) > 3) {
    pieces[0].resize(pieces[0].size() - 2);
    whole_loop = true;
  }
  int32_t colour = kSmoothColourA;
  for (const Floats& p : pieces) {
    if (count_of(p) == 2) {
      const float q[8] = {p[0], p[1], (2 * p[0] + p[2]) / 3, (2 * p[1] + p[3]) / 3,
                          (p[0] + 2 * p[2]) / 3, (p[1] + 2 * p[3]) / 3, p[2], p[3]};
      out->add(LINESEG, q, 4, kLineColour);
      continue;
    }
    const Floats bez = smooth_piece(p, whole_loop);
    for (std::size_t j = 0; j + 3 < count_of(bez); j += 4) {
      out->add(ARC, &bez[2 * j], 4, colour);
      colour = colour == kSmoothColourA ? kSmoothColourB : kSmoothColourA;
    }
  }
}

}  // namespace

int bezier_segment_arc(const float p[8], double centre[2], double* start, double* end, double* radius) {
  const float* p0 = p;
  const float* p1 = p + 2;
  const float* p2 = p + 4;
  const float* p3 = p + 6;
  if (points2d_equal(p2, p3) || !in_band(len(p0, p1), len(p2, p3))) return 0;
  double c[2];
  const bool full = normals_meet(p0, p1, p2, p3, c);
  const double r3 = dist_c(c, p3);
  const double m[2] = {(double{p0[0]} + 3.0 * p1[0] + 3.0 * p2[0] + p3[0]) / 8,
                       (double{p0[1]} + 3.0 * p1[1] + 3.0 * p2[1] + p3[1]) / 8};
  if (!in_band(dist_c(c, p0), r3) || !in_band(dist_c(c, m), r3)) return 0;
  const double r = dist_c(c, p0);
  if (r > kMaxArcRadius) return 0;
  centre[0] = c[0];
  centre[1] = c[1];
  *radius = r;
  return arc_angles(c, p0, p3, full ? p3 : p2, start, end);
}

int bezier_arc_parameters(const int32_t* arc, double centre[2], double* radius, double* start, double* end) {
  if (!arc || rec_listtype(arc) / 10 != 2 || rec_listtype(arc) == POLYL2 || rec_listtype(arc) == POLYG2) return 0;
  const Floats f = points_of(arc);
  const std::size_t n = count_of(f);
  if (n < 4) return 0;
  double c[2], r = 0, s = 0, e = 0;
  const int dir = bezier_segment_arc(&f[0], c, &s, &e, &r);
  if (!dir) return 0;
  for (std::size_t j = 4; j + 3 < n; j += 4) {
    double c2[2], r2, s2, e2;
    if (!bezier_segment_arc(&f[2 * j], c2, &s2, &e2, &r2)) return 0;
    e += e2 - s2;
  }
  centre[0] = c[0];
  centre[1] = c[1];
  *radius = r;
  *start = s;
  *end = e;
  return dir;
}

int curve_to_arcs_and_lines(const int32_t* curve, double thin, double long_leg, std::vector<int32_t>& out) {
  if (!curve) return 0;
  const int32_t lt = rec_listtype(curve);
  const bool bezier = lt == BEZ_CURV2 || lt == BEZ_CTRL2;
  const bool bspline = lt == BSP_CURV2 || lt == BSP_CTRL2;
  const bool poly = lt == POLYL2 || lt == POLYG2;
  if (!bezier && !bspline && !poly) return 0;
  Drawing d{bezier ? lt : BEZ_CURV2, {}};
  if (bezier) split_bezier(points_of(curve), &d);
  if (bspline) split_bspline(curve, &d);
  if (poly) split_polyline(curve, thin, long_leg, &d);
  if (!poly) merge_pieces(&d);
  Words drawing(static_cast<std::size_t>(get_header_length_for_subtype(DRAWING)), 0);
  init_record(drawing.data(), NODE, DRAWING);
  for (const Words& p : d.pieces) {
    drawing.insert(drawing.end(), p.begin(), p.begin() + rec_totlen(p.data()));
    drawing[W_DATALEN] += rec_totlen(p.data());
  }
  out.swap(drawing);
  return 1;
}

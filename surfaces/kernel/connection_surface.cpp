#include "surfaces/kernel/connection_surface.h"

#include <algorithm>
#include <cmath>

#include "surfaces/kernel/blend_core.h"
#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/driver_frame.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/section_chain_fit.h"
#include "surfaces/kernel/segment_march.h"
#include "surfaces/kernel/start_points.h"

namespace {

constexpr double kAmax = 0.35;
constexpr double kJointDot = 0.9995;
constexpr double kHandle = 0.33;
constexpr int kVars = 10;
// A walk this long has lost its way.
constexpr std::size_t kMaxPositions = 1000000;

struct Piece {
  ConnectionRail a, b;
  double ratio = 1.0;
  MarchPosition* first = nullptr;
  MarchPosition* last = nullptr;
  PatchCell* cells = nullptr;
  PatchCell* last_cell = nullptr;
  int cell_count = 0;
};

// The curve's (u, v) with derivatives (INQ_UVCURVE's layout) and the
// surface's jet there, at t brought into range.
struct RailPoint {
  double c[9];
  SurfaceJet s;
  double tangent[3];  // Su C'u + Sv C'v
};

RailPoint rail_point(const KernelSurface* surface, const KernelUVCurve* curve, double t, int order) {
  RailPoint r;
  INQ_UVCURVE(curve, periodic_param(curve, t), order, r.c);
  surface_jet(surface, r.c[0], r.c[1], std::max(order, 1), &r.s);
  dvec3_lincomb2(r.c[3], r.s.at(1, 0), r.c[4], r.s.at(0, 1), r.tangent);
  return r;
}

int sign_of(int direction) { return direction == -1 ? -1 : 1; }

// The next parameter of a walk from t by step in direction d that stops on
// whole values and on the end.
double stop_on_whole(double t, double step, int d, double end) {
  double next = t + d * step;
  if (d > 0) {
    const double w = std::floor(t) + 1;
    if (next > w) next = w;
    if (next >= end) next = end;
  } else {
    const double w = std::ceil(t) - 1;
    if (next < w) next = w;
    if (next <= end) next = end;
  }
  return next;
}

// The station walk's next parameter: the step L / speed, within [0.005,
// 1] amax; up it stops on the next whole value, down on the floor of a
// non-whole one; the end is met exactly.
double station_step(const ConnectionRail& r, double t, double length_step) {
  const int d = sign_of(r.in.direction);
  const RailPoint p = rail_point(r.surface, r.split, t, 1);
  const double speed = std::clamp(dvec3_length(p.tangent), 0.001, 1000.0);
  const double step = std::clamp(length_step / speed, 0.005 * kAmax, kAmax);
  double next = t + d * step;
  if (d > 0) {
    const double w = std::floor(t) + 1;
    if (next > w) next = w;
    if (next >= r.run_end) next = r.run_end;
  } else {
    if (t != std::floor(t) && next < std::floor(t)) next = std::floor(t);
    if (next <= r.run_end) next = r.run_end;
  }
  return next;
}

double near_whole(double x) {
  const double w = std::round(x);
  return std::fabs(x - w) < 1e-9 ? w : x;
}

void make_stations(ConnectionRail* r, double tol) {
  const double count = std::max(static_cast<double>(static_cast<int>(2 * std::fabs(r->run_end - r->run_start))), 10.0);
  const double l = std::clamp(r->length / count, 10 * tol, 4.0);
  r->stations.clear();
  double t = r->run_start, arc = 0;
  double previous[3];
  for (;;) {
    const RailPoint p = rail_point(r->surface, r->split, t, 0);
    if (!r->stations.empty()) arc += dvec3_dist(previous, p.s.at(0, 0));
    dvec3_copy(p.s.at(0, 0), previous);
    RailStation s;
    s.t = t;
    s.arc = arc;
    s.u = p.c[0];
    s.v = p.c[1];
    r->stations.push_back(s);
    if (t == r->run_end || r->stations.size() > kMaxPositions) break;
    t = station_step(*r, t, l);
  }
  r->length = arc;
  std::vector<RailStation>& st = r->stations;
  for (RailStation& s : st)
    s.tension = r->length > 0 ? r->in.tension_start + s.arc / r->length * (r->in.tension_end - r->in.tension_start)
                              : r->in.tension_start;
  st.front().tension = r->in.tension_start;
  st.back().tension = r->in.tension_end;
  for (std::size_t i = 1; i + 1 < st.size(); ++i) {
    RailStation& s = st[i];
    if (s.t != std::floor(s.t)) continue;
    const double u = near_whole(s.u), v = near_whole(s.v);
    if (u == std::floor(u) || v == std::floor(v)) {
      s.u = u;
      s.v = v;
      s.flags = kStationBorder;
    }
  }
  st.back().flags = kStationLast;
  st.front().flags = kStationFirst;
}

// Index i with key(i) <= key(t) <= key(i + 1) of the stations (key the
// parameter times the direction), and the fraction between them.
void station_bracket(const ConnectionRail& r, double t, std::size_t* i, double* fraction) {
  const std::vector<RailStation>& st = r.stations;
  const int d = sign_of(r.in.direction);
  const double key = d * t;
  if (st.size() < 2 || key <= d * st.front().t) {
    *i = 0;
    *fraction = 0;
    return;
  }
  if (key >= d * st.back().t) {
    *i = st.size() - 1;
    *fraction = 0;
    return;
  }
  const auto it = std::upper_bound(st.begin(), st.end(), key,
                                   [d](double k, const RailStation& s) { return k < d * s.t; });
  *i = static_cast<std::size_t>(it - st.begin()) - 1;
  const double a = d * st[*i].t, b = d * st[*i + 1].t;
  *fraction = b > a ? (key - a) / (b - a) : 0.0;
}

template <class F>
double station_value(const ConnectionRail& r, double t, F field) {
  std::size_t i;
  double f;
  station_bracket(r, t, &i, &f);
  if (f == 0) return field(r.stations[i]);
  return field(r.stations[i]) + f * (field(r.stations[i + 1]) - field(r.stations[i]));
}

// The parameter at an arc length of the run.
double param_at_arc(const ConnectionRail& r, double arc) {
  const std::vector<RailStation>& st = r.stations;
  if (arc <= st.front().arc) return st.front().t;
  if (arc >= st.back().arc) return st.back().t;
  const auto it = std::upper_bound(st.begin(), st.end(), arc, [](double a, const RailStation& s) { return a < s.arc; });
  const std::size_t i = static_cast<std::size_t>(it - st.begin()) - 1;
  if (st[i].arc == arc) return st[i].t;
  const double f = (arc - st[i].arc) / (st[i + 1].arc - st[i].arc);
  return st[i].t + f * (st[i + 1].t - st[i].t);
}

double rail_arc_step(const ConnectionRail& r, double t, double step) {
  return rail_arc_at(r, t + sign_of(r.in.direction) * step) - rail_arc_at(r, t);
}

// amax, or 1 / k where the turn k = |unit(T) x D2| of the rail is large.
double rail_curvature_step(const ConnectionRail& r, double t, double c) {
  double step = std::max(kAmax, 1e-5);
  const RailPoint p = rail_point(r.surface, r.split, t, 2);
  const double cu = p.c[3], cv = p.c[4];
  double d2[3];
  dvec3_lincomb5(cu * cu, p.s.at(2, 0), 2 * cu * cv, p.s.at(1, 1), cv * cv, p.s.at(0, 2), p.c[6], p.s.at(1, 0),
                 p.c[7], p.s.at(0, 1), d2);
  const double length = dvec3_length(p.tangent);
  if (length >= 0.0001) {
    double unit[3], k[3];
    dvec3_scale(1 / length, p.tangent, unit);
    dvec3_cross(unit, d2, k);
    const double turn = dvec3_length(k);
    if (turn >= 8 * c / (step * step)) step = 1 / turn;
  }
  return step;
}

void fill_position_data(MarchPosition* p, const ConnectionRail& a, double ta, const ConnectionRail& b, double tb) {
  p->solver[6] = rail_tension_at(a, ta);
  p->solver[7] = rail_tension_at(b, tb);
  p->solver[8] = rail_arc_at(a, ta) / a.length;
  p->solver[15] = ta;
  p->solver[16] = tb;
  p->solver[17] = rail_arc_at(b, tb) / b.length;
}

// Both rails walked together; one position a step.
void make_positions(Piece* piece, double tol) {
  const ConnectionRail& a = piece->a;
  const ConnectionRail& b = piece->b;
  const int da = sign_of(a.in.direction), db = sign_of(b.in.direction);
  double ta = a.run_start, tb = b.run_start;
  MarchPosition* first = march_new_position(kVars);
  make_connection_position(first, a, ta, 1, b, tb, 1);
  fill_position_data(first, a, ta, b, tb);
  piece->first = piece->last = first;
  std::size_t made = 1;
  while (!(ta == a.run_end && tb == b.run_end)) {
    if (++made > kMaxPositions) kernel_memory_error(1);
    int fa = 0, fb = 0, flag;
    double sa = rail_limit_step(a, ta, rail_curvature_step(a, ta, 10 * tol), &fa);
    const double gap_a = rail_arc_step(a, ta, sa);
    const double sb_arc = rail_step_for_arc(b, gap_a / piece->ratio, tb);
    double sb = rail_limit_step(b, tb, rail_curvature_step(b, tb, 10 * tol), &fb);
    if (sb_arc < sb) {
      sb = sb_arc;
      flag = fa;
    } else {
      sa = rail_step_for_arc(a, rail_arc_step(b, tb, sb) * piece->ratio, ta);
      flag = fb;
    }
    ta += da * sa;
    if (da * (ta - a.run_end) >= 0) ta = a.run_end, tb = b.run_end;
    tb += tb == b.run_end ? 0 : db * sb;
    if (db * (tb - b.run_end) >= 0) ta = a.run_end, tb = b.run_end;
    if (made == 2) {
      // The start's handles take the first step's lengths.
      for (int i : {1, 2, 5, 6, 7}) first->tangent_out[i] *= sa, first->tangent_in[i] *= sa;
      for (int i : {3, 4, 8, 9, 10}) first->tangent_out[i] *= sb, first->tangent_in[i] *= sb;
    }
    MarchPosition* p = march_new_position(kVars);
    make_connection_position(p, a, ta, sa, b, tb, sb);
    fill_position_data(p, a, ta, b, tb);
    p->flags = flag;
    piece->last->next = p;
    piece->last = p;
  }
}

double handle_ratio(const MarchPosition* p) {
  const double hb = dvec3_length(p->tangent_out + 8);
  return hb > 0 ? dvec3_length(p->tangent_out + 5) / hb : 1.0;
}

// Arc fractions become handle weights that match the neighbouring pieces'
// handle ratios at the joints.
void smooth_weights(std::vector<Piece>& pieces, bool closed) {
  const std::size_t n = pieces.size();
  std::vector<double> first(n), last(n);
  for (std::size_t i = 0; i < n; ++i) {
    first[i] = handle_ratio(pieces[i].first);
    last[i] = handle_ratio(pieces[i].last);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double r0 = first[i], rl = last[i];
    const double rp = i > 0 ? last[i - 1] : closed ? last[n - 1] : r0;
    const double rn = i + 1 < n ? first[i + 1] : closed ? first[0] : rl;
    const double v = (rp + r0) / 2 / r0;
    const double h = 2 * rn / (rn + rl) - v;
    for (MarchPosition* p = pieces[i].first; p; p = p->next) {
      p->solver[8] = std::sqrt(std::max(v + h * p->solver[8], 1e-12));
      p->solver[17] = 1 / std::sqrt(std::max(v + h * p->solver[17], 1e-12));
      if (p == pieces[i].last) break;
    }
  }
}

// unit(a x b), or zero.
void unit_cross(const double* a, const double* b, double* out) {
  dvec3_cross(a, b, out);
  const double l = dvec3_length(out);
  dvec3_scale(l > 0 ? 1 / l : 0.0, out, out);
}

void build_section_from_position(const Piece& piece, BlendSection* s) {
  const MarchPosition* p = s->position;
  const double wa = p->solver[8], wb = p->solver[17];
  const double* sa = p->solver;
  const double* sb = p->solver + 3;
  dvec3_copy(sa, s->row[0]);
  dvec3_copy(sb, s->row[3]);
  dvec3_copy(p->solver + 9, s->side_normal[0]);
  dvec3_copy(p->solver + 12, s->side_normal[1]);
  dvec3_scale(wa, p->tangent_out + 5, s->row_tangent[0]);
  dvec3_scale(wb, p->tangent_out + 8, s->row_tangent[3]);
  const double w[4] = {wa, wa, wb, wb};
  for (int i = 0; i < 4; ++i) {
    s->filler_data[i] = w[i] * p->x[1 + i];
    s->filler_data[4 + i] = s->filler_data[8 + i] = w[i] * p->tangent_out[1 + i];
    s->filler_data[12 + i] = w[i] * p->tangent_in[1 + i];
  }
  const double d = dvec3_dist(sa, sb) * 0.333333;
  const double ta = p->solver[6], tb = p->solver[7];
  double ca[3], cb[3];
  unit_cross(s->row_tangent[0], s->side_normal[0], ca);
  unit_cross(s->row_tangent[3], s->side_normal[1], cb);
  dvec3_lincomb2(1, sa, d * ta * sign_of(piece.a.in.side), ca, s->row[1]);
  dvec3_lincomb2(1, sb, d * tb * sign_of(piece.b.in.side), cb, s->row[2]);
  double ea = std::fabs(ta), eb = std::fabs(tb);
  double l = ea + eb;
  ea = std::max(ea, 5e-5);
  eb = std::max(eb, 5e-5);
  // No tension on either rail: both inner rows share the turn evenly.
  if (l < 0.0001) {
    ea = eb = 1;
    l = 2;
  }
  const double ga = ea / l, gb = eb / l;
  const double m = 0.6666666666666 * ga * ga + 0.33333333333333 * ga;
  const double o = 0.6666666666666 * gb * gb + 0.33333333333333 * gb;
  dvec3_lincomb2(1 - m, s->row_tangent[0], m, s->row_tangent[3], s->row_tangent[1]);
  dvec3_lincomb2(1 - o, s->row_tangent[3], o, s->row_tangent[0], s->row_tangent[2]);
}

void section_fill(MarchPosition* position, BlendSection* s, void* user) {
  s->position = position;
  build_section_from_position(*static_cast<const Piece*>(user), s);
}

// A position halfway between the section's and the next: mean parameters,
// half the gaps as handle steps, mean tensions, and the weights' scale m
// (the root of the mean of the two sections' ratios) and 1 / m.
void section_insert(BlendSection* s, void* user) {
  const Piece& piece = *static_cast<const Piece*>(user);
  MarchPosition* p = s->position;
  MarchPosition* q = p->next;
  if (!q) kernel_memory_error(1);
  const double ta = (p->solver[15] + q->solver[15]) / 2, tb = (p->solver[16] + q->solver[16]) / 2;
  MarchPosition* m = march_new_position(kVars);
  make_connection_position(m, piece.a, ta, std::fabs(q->solver[15] - p->solver[15]) / 2, piece.b, tb,
                           std::fabs(q->solver[16] - p->solver[16]) / 2);
  m->solver[6] = (p->solver[6] + q->solver[6]) / 2;
  m->solver[7] = (p->solver[7] + q->solver[7]) / 2;
  const double scale = std::sqrt((p->solver[8] / p->solver[17] + q->solver[8] / q->solver[17]) / 2);
  m->solver[8] = scale;
  m->solver[17] = 1 / scale;
  m->solver[15] = ta;
  m->solver[16] = tb;
  m->next = q;
  p->next = m;
}

int section_count(void*) { return 4; }

// The fit of a piece's positions into cells, over the section-chain fit.
void fit_section_chain_prebuilt(Piece* piece) {
  SectionHooks hooks;
  hooks.count = section_count;
  hooks.fill = section_fill;
  hooks.insert = section_insert;
  hooks.user = piece;
  const SectionHooks previous = set_section_hooks(hooks);
  BlendSection* sections = nullptr;
  BlendSection* last_section = nullptr;
  try {
    fit_section_chain(3, piece->first, piece->last, &piece->cell_count, &sections, &last_section, &piece->cells,
                      &piece->last_cell);
  } catch (...) {
    set_section_hooks(previous);
    throw;
  }
  set_section_hooks(previous);
}

void rail_tangent(const ConnectionRail& r, double t, double* out) {
  const RailPoint p = rail_point(r.surface, r.curve, t, 1);
  dvec3_copy(p.tangent, out);
  dvec3_normalize(out);
  if (r.in.direction == -1) dvec3_negate(out);
}

double rail_gap(const ConnectionRail& from, double t, const ConnectionRail& to, double s) {
  return dvec3_dist(rail_point(from.surface, from.curve, t, 0).s.at(0, 0),
                    rail_point(to.surface, to.curve, s, 0).s.at(0, 0));
}

// The joints of the chain; closed when its ends meet. False when a joint is
// open or bent.
bool check_joints(std::vector<Piece>& pieces, double tol, bool* closed) {
  const std::size_t n = pieces.size();
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (int k = 0; k < 2; ++k) {
      const ConnectionRail& e = k == 0 ? pieces[i].a : pieces[i].b;
      const ConnectionRail& s = k == 0 ? pieces[i + 1].a : pieces[i + 1].b;
      if (rail_gap(e, e.end, s, s.start) > tol / 10) return false;
    }
  *closed = rail_gap(pieces[n - 1].a, pieces[n - 1].a.end, pieces[0].a, pieces[0].a.start) < tol / 10 &&
            rail_gap(pieces[n - 1].b, pieces[n - 1].b.end, pieces[0].b, pieces[0].b.start) < tol / 10;
  const std::size_t joints = *closed ? n : n - 1;
  for (std::size_t i = 0; i < joints; ++i)
    for (int k = 0; k < 2; ++k) {
      ConnectionRail& e = k == 0 ? pieces[i].a : pieces[i].b;
      ConnectionRail& s = k == 0 ? pieces[(i + 1) % n].a : pieces[(i + 1) % n].b;
      double te[3], ts[3];
      rail_tangent(e, e.end, te);
      rail_tangent(s, s.start, ts);
      if (dvec3_dot(te, ts) < kJointDot) return false;
    }
  for (std::size_t i = 0; i < joints; ++i)
    for (int k = 0; k < 2; ++k) {
      ConnectionRail& e = k == 0 ? pieces[i].a : pieces[i].b;
      ConnectionRail& s = k == 0 ? pieces[(i + 1) % n].a : pieces[(i + 1) % n].b;
      const double mean = (e.in.tension_end + s.in.tension_start) / 2;
      e.in.tension_end = s.in.tension_start = mean;
    }
  return true;
}

int connection_build(std::vector<Piece>& pieces, double tol, PatchNet* out) {
  march_engine().march_max_step = kAmax;
  bool closed = false;
  if (!check_joints(pieces, tol, &closed)) return 1;
  for (Piece& p : pieces) {
    if (prepare_rail(&p.a, kAmax, tol) || prepare_rail(&p.b, kAmax, tol)) return 1;
    p.ratio = p.a.length / p.b.length;
  }
  for (Piece& p : pieces) make_positions(&p, tol);
  smooth_weights(pieces, closed);
  set_patch_fit_tolerances(25 * tol, 80 * tol);
  PatchCell* first = nullptr;
  PatchCell* last = nullptr;
  int total = 0;
  for (Piece& p : pieces) {
    fit_section_chain_prebuilt(&p);
    if (!p.cells) continue;
    if (last)
      last->next = p.cells;
    else
      first = p.cells;
    last = p.last_cell;
    total += p.cell_count;
  }
  patch_cells_to_net(total, first, out);
  out->closed = closed ? 1 : 0;
  keep_net_points(out);
  return 0;
}

}  // namespace

double periodic_param(const KernelUVCurve* curve, double t) {
  const double n = curve->n;
  if (t >= 0 && t <= n) return t;
  t = std::fmod(t, n);
  return t < 0 ? t + n : t;
}

int prepare_rail(ConnectionRail* r, double, double tol) {
  const int d = sign_of(r->in.direction);
  // A curve that stands on one point (within the joints' tolerance) has no
  // length to divide the other rail's steps by.
  {
    const int samples = 3 * r->curve->n;
    double p0[3];
    dvec3_copy(rail_point(r->surface, r->curve, 0, 0).s.at(0, 0), p0);
    double extent = 0;
    for (int i = 1; i <= samples; ++i)
      extent = std::max(extent, dvec3_dist(p0, rail_point(r->surface, r->curve, i / 3.0, 0).s.at(0, 0)));
    if (!(extent >= tol / 10)) return 1;
  }
  r->run_start = r->start;
  r->run_end = r->end;
  r->split = segment_march(r->surface, r->curve, &r->run_start, &r->run_end, 0.01);
  if (!r->split) return 1;
  r->split->surface = r->surface;
  r->split->closed = r->curve->closed;
  const double n = r->split->n;
  double& s = r->run_start;
  double& e = r->run_end;
  if (s == e)
    r->span = n;
  else if (d > 0)
    r->span = s < e ? e - s : e + n - s;
  else
    r->span = s > e ? s - e : s + n - e;
  if ((s == 0 && e == n) || (s == n && e == 0)) s = e = 0;
  if (d > 0 && s >= e) e += n;
  if (d < 0 && s <= e) s += n;
  // The length by chords of a walk of span / 100 steps.
  double length = 0, t = s;
  double previous[3];
  dvec3_copy(rail_point(r->surface, r->split, t, 0).s.at(0, 0), previous);
  while (t != e) {
    t = stop_on_whole(t, r->span / 100, d, e);
    const RailPoint p = rail_point(r->surface, r->split, t, 0);
    length += dvec3_dist(previous, p.s.at(0, 0));
    dvec3_copy(p.s.at(0, 0), previous);
  }
  r->length = length;
  if (!(length > 0)) return 1;
  make_stations(r, tol);
  return r->length > 0 && r->stations.size() >= 2 ? 0 : 1;
}

double rail_station_index(const ConnectionRail& r, double t) {
  std::size_t i;
  double f;
  station_bracket(r, t, &i, &f);
  return static_cast<double>(i) + f;
}

double rail_arc_at(const ConnectionRail& r, double t) {
  return station_value(r, t, [](const RailStation& s) { return s.arc; });
}

double rail_tension_at(const ConnectionRail& r, double t) {
  return station_value(r, t, [](const RailStation& s) { return s.tension; });
}

double rail_step_for_arc(const ConnectionRail& r, double d, double t) {
  const double target = std::min(rail_arc_at(r, t) + d, r.length);
  return std::fabs(param_at_arc(r, target) - t);
}

double rail_limit_step(const ConnectionRail& r, double t, double step, int* flag) {
  const int d = sign_of(r.in.direction);
  step = std::min(step, std::fabs(r.run_end - t));
  *flag = 0;
  const double from = rail_station_index(r, t), to = rail_station_index(r, t + d * step);
  double limited = step;
  for (std::size_t j = static_cast<std::size_t>(std::floor(from)) + 1; j < r.stations.size(); ++j) {
    if (static_cast<double>(j) > to) break;
    if (r.stations[j].flags & kStationBorder) {
      limited = std::fabs(r.stations[j].t - t);
      *flag = kStationBorder;
    }
  }
  return limited;
}

void make_connection_position(MarchPosition* p, const ConnectionRail& a, double ta, double ha,
                              const ConnectionRail& b, double tb, double hb) {
  const ConnectionRail* rails[2] = {&a, &b};
  const double t[2] = {ta, tb}, h[2] = {ha, hb};
  for (int k = 0; k < 2; ++k) {
    const ConnectionRail& r = *rails[k];
    const RailPoint q = rail_point(r.surface, r.split, t[k], 1);
    const double d = sign_of(r.in.direction);
    p->x[1 + 2 * k] = q.c[0];
    p->x[2 + 2 * k] = q.c[1];
    dvec3_copy(q.s.at(0, 0), p->x + 5 + 3 * k);
    for (int i = 0; i < 2; ++i) {
      p->tangent_out[1 + 2 * k + i] = d * q.c[3 + i];
      p->tangent_in[1 + 2 * k + i] = -d * q.c[3 + i];
    }
    double handle[3];
    dvec3_scale(d * kHandle * h[k], q.tangent, handle);
    dvec3_copy(handle, p->tangent_out + 5 + 3 * k);
    dvec3_negated(handle, p->tangent_in + 5 + 3 * k);
    dvec3_copy(q.s.at(0, 0), p->solver + 3 * k);
    double su[3], sv[3], n[3];
    dvec3_normalized(q.s.at(1, 0), su);
    dvec3_normalized(q.s.at(0, 1), sv);
    dvec3_cross(su, sv, n);
    if (r.in.orientation != 1) dvec3_negate(n);
    dvec3_copy(n, p->solver + 9 + 3 * k);
  }
  p->flags = 0;
}

int connection_surface(const ConnectionPieceInput* input, double tol, PatchNet* result) {
  int count = 0;
  for (const ConnectionPieceInput* p = input; p; p = p->next) ++count;
  if (count == 0 || input->check != 0 || count > kConnectionMaxPieces) return 1;
  std::vector<Piece> pieces(static_cast<std::size_t>(count));
  {
    std::size_t i = 0;
    for (const ConnectionPieceInput* p = input; p; p = p->next, ++i) {
      pieces[i].a.in = p->a;
      pieces[i].b.in = p->b;
    }
  }
  PatchNet net{};
  int built = 1;
  KernelDriverSetup setup;
  setup.error_line = "\n*** ERROR IN CONNECTION SURFACE: %d\n";
  setup.max_step = kAmax;
  const int code = run_kernel_driver(setup, [&] {
    set_patch_window(0);
    for (Piece& piece : pieces)
      for (ConnectionRail* r : {&piece.a, &piece.b}) {
        close_surface_seams(r->in.net, tol);
        new_kernel_surface(r->in.net, &r->surface);
        r->surface->side = r->in.orientation;
        new_kernel_uvcurve(r->in.curve, &r->curve);
        r->curve->surface = r->surface;
        set_uvcurve_closed_flag(r->surface, r->curve, tol / 2);
        r->start = r->in.start;
        r->end = r->in.end;
      }
    built = connection_build(pieces, tol, &net);
    march_free_workspace();
  });
  if (code != 0) return code;
  if (built != 0) return 1;
  *result = net;
  return 0;
}

#include "triangulate/trimkernel/trim_geom.h"

#include <algorithm>
#include <cmath>

namespace trimk {

namespace {

constexpr double kEps52 = 2.220446049250313e-16;  // 2^-52
constexpr double kEps46 = 1.4210854715202004e-14;  // 2^-46
constexpr double kEps23 = 1.1920928955078125e-7;   // 2^-23

}  // namespace

// ---- vectors -------------------------------------------------------------------

TrimUV* trim_pair_clear(TrimUV* p) {
  if (p) *p = TrimUV{};
  return p;
}

bool trim_uv_equal(TrimUV a, TrimUV b) { return a.u == b.u && a.v == b.v; }
TrimUV trim_uv_add(TrimUV a, TrimUV b) { return {a.u + b.u, a.v + b.v}; }
TrimUV trim_uv_sub(TrimUV a, TrimUV b) { return {a.u - b.u, a.v - b.v}; }
TrimUV trim_uv_mid(TrimUV a, TrimUV b) { return {(a.u + b.u) / 2, (a.v + b.v) / 2}; }

TrimVec trim_vec_add(const TrimVec& a, const TrimVec& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

TrimVec trim_vec_sub(const TrimVec& a, const TrimVec& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

TrimVec trim_vec_mid(const TrimVec& a, const TrimVec& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

TrimUV trim_uvpoint_mid(const TrimUVPoint* a, const TrimUVPoint* b) {
  return trim_uv_mid(a->uv, b->uv);
}

double trim_uv_dot(TrimUV a, TrimUV b) { return a.u * b.u + a.v * b.v; }
double trim_vec_dot(const TrimVec& a, const TrimVec& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

TrimVec trim_vec_cross(const TrimVec& a, const TrimVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double trim_vec_triple(const TrimVec& a, const TrimVec& b, const TrimVec& c) {
  return trim_vec_dot(trim_vec_cross(a, b), c);
}

double trim_uv_length2(TrimUV a) { return trim_uv_dot(a, a); }
double trim_uv_distance2(TrimUV a, TrimUV b) { return trim_uv_length2(trim_uv_sub(a, b)); }
double trim_vec_length2(const TrimVec& a) { return trim_vec_dot(a, a); }
double trim_vec_length(const TrimVec& a) { return std::sqrt(trim_vec_length2(a)); }
double trim_vec_distance2(const TrimVec& a, const TrimVec& b) {
  return trim_vec_length2(trim_vec_sub(a, b));
}
double trim_vec_distance(const TrimVec& a, const TrimVec& b) {
  return std::sqrt(trim_vec_distance2(a, b));
}

TrimVec trim_vec_weighted_mean(const TrimVec& a, uint32_t wa, const TrimVec& b, uint32_t wb) {
  const double fa = static_cast<float>(wa);
  const double fb = static_cast<float>(wb);
  const double s = fa + fb;
  return {(a.x * fa + b.x * fb) / s, (a.y * fa + b.y * fb) / s, (a.z * fa + b.z * fb) / s};
}

TrimUVSegment trim_uv_segment_make(TrimUV a, TrimUV b) { return {a, b}; }
TrimSegment trim_segment_make(const TrimVec& a, const TrimVec& b) { return {a, b}; }
bool trim_value_set(double x) { return x != kTrimNotSet; }

// ---- boxes ---------------------------------------------------------------------

void trim_box_set_empty(TrimBox* box) { *box = TrimBox{}; }

void trim_box_add_point(TrimBox* box, const TrimVec& p) {
  box->xmin = std::min(box->xmin, p.x);
  box->xmax = std::max(box->xmax, p.x);
  box->ymin = std::min(box->ymin, p.y);
  box->ymax = std::max(box->ymax, p.y);
  box->zmin = std::min(box->zmin, p.z);
  box->zmax = std::max(box->zmax, p.z);
}

void trim_box_add_uv(TrimBox* box, TrimUV p) {
  box->xmin = std::min(box->xmin, p.u);
  box->xmax = std::max(box->xmax, p.u);
  box->ymin = std::min(box->ymin, p.v);
  box->ymax = std::max(box->ymax, p.v);
}

void trim_box_add_point_margin(TrimBox* box, const TrimVec& p, double margin) {
  trim_box_add_point(box, {p.x - margin, p.y - margin, p.z - margin});
  trim_box_add_point(box, {p.x + margin, p.y + margin, p.z + margin});
}

void trim_box_grow(TrimBox* box, double margin) {
  box->xmin -= margin;
  box->ymin -= margin;
  box->zmin -= margin;
  box->xmax += margin;
  box->ymax += margin;
  box->zmax += margin;
}

void trim_box_union(const TrimBox& a, const TrimBox& b, TrimBox* out) {
  TrimBox r;
  r.xmin = std::min(a.xmin, b.xmin);
  r.xmax = std::max(a.xmax, b.xmax);
  r.ymin = std::min(a.ymin, b.ymin);
  r.ymax = std::max(a.ymax, b.ymax);
  r.zmin = std::min(a.zmin, b.zmin);
  r.zmax = std::max(a.zmax, b.zmax);
  *out = r;
}

int trim_box_intersect(const TrimBox& a, const TrimBox& b, TrimBox* out) {
  if (a.xmax < b.xmin || b.xmax < a.xmin || a.ymax < b.ymin || b.ymax < a.ymin ||
      a.zmax < b.zmin || b.zmax < a.zmin)
    return 0;
  if (out) {
    TrimBox r;
    r.xmin = std::max(a.xmin, b.xmin);
    r.xmax = std::min(a.xmax, b.xmax);
    r.ymin = std::max(a.ymin, b.ymin);
    r.ymax = std::min(a.ymax, b.ymax);
    r.zmin = std::max(a.zmin, b.zmin);
    r.zmax = std::min(a.zmax, b.zmax);
    *out = r;
  }
  return 1;
}

int trim_box_intersect_uv(const TrimBox& a, const TrimBox& b, TrimBox* out) {
  if (a.xmax < b.xmin || b.xmax < a.xmin || a.ymax < b.ymin || b.ymax < a.ymin) return 0;
  if (out) {
    const double xmin = std::max(a.xmin, b.xmin), xmax = std::min(a.xmax, b.xmax);
    const double ymin = std::max(a.ymin, b.ymin), ymax = std::min(a.ymax, b.ymax);
    out->xmin = xmin;
    out->xmax = xmax;
    out->ymin = ymin;
    out->ymax = ymax;
  }
  return 1;
}

namespace {

bool gap_above(double amin, double amax, double bmin, double bmax, double tol) {
  return amin - bmax > tol || bmin - amax > tol;
}

}  // namespace

int trim_boxes_near(const TrimBox& a, const TrimBox& b, double tol) {
  if (gap_above(a.xmin, a.xmax, b.xmin, b.xmax, tol) ||
      gap_above(a.ymin, a.ymax, b.ymin, b.ymax, tol) ||
      gap_above(a.zmin, a.zmax, b.zmin, b.zmax, tol))
    return 0;
  return 1;
}

int trim_boxes_near_uv(const TrimBox& a, const TrimBox& b, double tol) {
  if (gap_above(a.xmin, a.xmax, b.xmin, b.xmax, tol) ||
      gap_above(a.ymin, a.ymax, b.ymin, b.ymax, tol))
    return 0;
  return 1;
}

bool trim_boxes_equal(const TrimBox& a, const TrimBox& b) {
  return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax &&
         a.zmin == b.zmin && a.zmax == b.zmax;
}

bool trim_boxes_equal_tol(const TrimBox& a, const TrimBox& b, double tol) {
  return std::fabs(a.xmin - b.xmin) <= tol && std::fabs(a.xmax - b.xmax) <= tol &&
         std::fabs(a.ymin - b.ymin) <= tol && std::fabs(a.ymax - b.ymax) <= tol &&
         std::fabs(a.zmin - b.zmin) <= tol && std::fabs(a.zmax - b.zmax) <= tol;
}

bool trim_point_in_box(const TrimVec& p, const TrimBox& box) {
  return p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax &&
         p.z >= box.zmin && p.z <= box.zmax;
}

bool trim_uv_in_box(TrimUV p, const TrimBox& box) {
  return p.u >= box.xmin && p.u <= box.xmax && p.v >= box.ymin && p.v <= box.ymax;
}

TrimUV trim_uv_clamp(TrimUV p, const TrimBox& box) {
  return {std::clamp(p.u, box.xmin, box.xmax), std::clamp(p.v, box.ymin, box.ymax)};
}

TrimBox trim_box_around_point(const TrimVec& p, double margin) {
  TrimBox b;
  trim_box_add_point_margin(&b, p, margin);
  return b;
}

TrimBox trim_box_around_uv(TrimUV p, double margin) {
  TrimBox b;
  b.xmin = p.u - margin;
  b.xmax = p.u + margin;
  b.ymin = p.v - margin;
  b.ymax = p.v + margin;
  b.zmin = b.zmax = 0;
  return b;
}

TrimBox trim_box_of_segment(const TrimVec& a, const TrimVec& b, double margin) {
  TrimBox r;
  trim_box_add_point(&r, a);
  trim_box_add_point(&r, b);
  trim_box_grow(&r, margin);
  return r;
}

TrimBox trim_box_of_segment_pair(const TrimSegment& s, double margin) {
  return trim_box_of_segment(s.a, s.b, margin);
}

TrimBox trim_box_of_uv_segment(TrimUV a, TrimUV b, double margin) {
  TrimBox r;
  r.xmin = std::min(a.u, b.u) - margin;
  r.xmax = std::max(a.u, b.u) + margin;
  r.ymin = std::min(a.v, b.v) - margin;
  r.ymax = std::max(a.v, b.v) + margin;
  r.zmin = r.zmax = 0;
  return r;
}

TrimBox trim_box_of_uv_segment_pair(const TrimUVSegment& s, double margin) {
  return trim_box_of_uv_segment(s.a, s.b, margin);
}

TrimFloatBox trim_box_to_float(const TrimBox& box) {
  TrimFloatBox f;
  f.v[0] = static_cast<float>(box.xmin);
  f.v[1] = static_cast<float>(box.ymin);
  f.v[2] = static_cast<float>(box.zmin);
  f.v[3] = static_cast<float>(box.xmax);
  f.v[4] = static_cast<float>(box.ymax);
  f.v[5] = static_cast<float>(box.zmax);
  return f;
}

TrimBox trim_float_box_to_box(const TrimFloatBox& f) {
  TrimBox b;
  b.xmin = f.v[0];
  b.ymin = f.v[1];
  b.zmin = f.v[2];
  b.xmax = f.v[3];
  b.ymax = f.v[4];
  b.zmax = f.v[5];
  return b;
}

void trim_loop_boxes(TrimLoop* loop) {
  trim_box_set_empty(&loop->box);
  trim_box_set_empty(&loop->uvbox);
  const TrimVertexList& l = loop->list;
  // The closing entry repeats entry 0; an open list has none.
  const int32_t n = (l.closed & 1) ? l.count - 1 : l.count;
  for (int32_t i = 0; i < n; ++i) {
    const TrimUVPoint* p = l.entries[i].point;
    if (!p) continue;
    trim_box_add_uv(&loop->uvbox, p->uv);
    if (p->xyz) trim_box_add_point(&loop->box, p->xyz->pos);
  }
}

// ---- projections and intersections ---------------------------------------------

int trim_uv_project_segment(TrimUV p, const TrimUVSegment& s, TrimUV* out) {
  const TrimUV d = trim_uv_sub(s.b, s.a);
  const double dot = trim_uv_dot(trim_uv_sub(p, s.a), d);
  const double len2 = trim_uv_length2(d);
  if (!(dot > 0) || len2 < kEps52) {
    *out = s.a;
    return kProjStart;
  }
  const double t = dot / len2;
  if (t >= 1) {
    *out = s.b;
    return kProjEnd;
  }
  *out = {s.a.u + t * d.u, s.a.v + t * d.v};
  return kProjInside;
}

int trim_vec_project_segment(const TrimVec& p, const TrimSegment& s, TrimVec* out) {
  const TrimVec d = trim_vec_sub(s.b, s.a);
  const double len2 = trim_vec_length2(d);
  if (len2 < kEps46) {
    *out = s.a;
    return kProjStart;
  }
  const double t = trim_vec_dot(trim_vec_sub(p, s.a), d) / len2;
  if (!(t > kEps23)) {
    *out = s.a;
    return kProjStart;
  }
  if (t >= 0.99999988079071045) {
    *out = s.b;
    return kProjEnd;
  }
  *out = {s.a.x + t * d.x, s.a.y + t * d.y, s.a.z + t * d.z};
  return kProjInside;
}

double trim_vec_segment_distance2(const TrimVec& p, const TrimSegment& s) {
  TrimVec f;
  trim_vec_project_segment(p, s, &f);
  return trim_vec_distance2(p, f);
}

double trim_uv_segment_distance2(TrimUV p, const TrimUVSegment& s) {
  TrimUV f;
  trim_uv_project_segment(p, s, &f);
  return trim_uv_distance2(p, f);
}

void trim_uv_line(const TrimUVSegment& s, double* a, double* b, double* c) {
  *a = s.b.v - s.a.v;
  *b = -(s.b.u - s.a.u);
  *c = (s.b.u - s.a.u) * s.b.v - s.b.u * (s.b.v - s.a.v);
}

int trim_uv_equal_tol(TrimUV p, TrimUV q, double tol) {
  if (tol == 0) return trim_uv_equal(p, q) ? 1 : 0;
  const double h = tol / 2;
  return trim_box_intersect_uv(trim_box_around_uv(p, h), trim_box_around_uv(q, h), nullptr);
}

int trim_uv_segment_intersect(const TrimUVSegment& s1, const TrimUVSegment& s2, TrimUV* out,
                              double tol) {
  double a1, b1, c1, a2, b2, c2;
  trim_uv_line(s1, &a1, &b1, &c1);
  trim_uv_line(s2, &a2, &b2, &c2);
  const double det = a1 * b2 - a2 * b1;
  if (std::fabs(det) < kEps23) {
    const double t2 = tol * tol;
    if (trim_uv_segment_distance2(s1.a, s2) <= t2) return kParallelS1Start;
    if (trim_uv_segment_distance2(s1.b, s2) <= t2) return kParallelS1End;
    if (trim_uv_segment_distance2(s2.a, s1) <= t2) return kParallelS2Start;
    if (trim_uv_segment_distance2(s2.b, s1) <= t2) return kParallelS2End;
    return kCrossNone;
  }
  const TrimUV x{(b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det};
  if (out) *out = x;
  const double h = tol / 2;
  TrimBox both;
  if (!trim_box_intersect_uv(trim_box_of_uv_segment_pair(s1, h), trim_box_of_uv_segment_pair(s2, h),
                             &both))
    return kCrossNone;
  if (!trim_box_intersect_uv(trim_box_around_uv(x, h), both, nullptr)) return kCrossNone;
  const double r1 = std::fabs(a1 * x.u + b1 * x.v + c1);
  const double r2 = std::fabs(a2 * x.u + b2 * x.v + c2);
  constexpr double kNear = 5.551115123125783e-16;
  if (r1 >= r2) {
    if (trim_uv_distance2(x, s2.a) <= kNear) return kCrossAtS2Start;
    if (trim_uv_distance2(x, s2.b) <= kNear) return kCrossAtS2End;
  } else {
    if (trim_uv_distance2(x, s1.a) <= kNear) return kCrossAtS1Start;
    if (trim_uv_distance2(x, s1.b) <= kNear) return kCrossAtS1End;
  }
  return kCrossProper;
}

int trim_point_in_loop(const TrimLoop* loop, TrimUV p) {
  // Half-open rule: an edge crosses the line v = p.v when exactly one of its
  // ends lies above it, so a vertex on the line counts for one edge only.
  const TrimVertexList& l = loop->list;
  int left = 0, right = 0;
  for (int32_t k = 0; k + 1 < l.count; ++k) {
    const TrimUV a = l.entries[k].point->uv;
    const TrimUV b = l.entries[k + 1].point->uv;
    if ((a.v > p.v) == (b.v > p.v)) continue;
    const double u = a.u + (p.v - a.v) * (b.u - a.u) / (b.v - a.v);
    if (p.u > u)
      ++left;
    else
      ++right;
  }
  return (left != 0 ? left : right) & 1;
}

int trim_loop_crosses_segment(const TrimLoop* loop, const TrimUVSegment& s) {
  const TrimVertexList& l = loop->list;
  for (int32_t k = 0; k + 1 < l.count; ++k) {
    const TrimUVSegment e{l.entries[k].point->uv, l.entries[k + 1].point->uv};
    if (trim_uv_segment_intersect(e, s, nullptr, 0) != kCrossNone) return 1;
  }
  return 0;
}

int trim_uv_near_segment_end(const TrimUVSegment& s, TrimUV p) {
  constexpr double kTiny = 7.888609052210118e-27;
  if (trim_uv_distance2(p, s.a) < kTiny) return -1;
  if (trim_uv_distance2(p, s.b) < kTiny) return -2;
  return 0;
}

// ---- surface ---------------------------------------------------------------------

int trim_evaluate(const TrimContext* context, int32_t surface, TrimUV p, TrimVec* out) {
  const TrimOptions& o = context->options;
  if (!o.evaluate) return 0;
  double xyz[3] = {0, 0, 0};
  const int r = o.evaluate(o.evaluate_data, surface, 1, p.u, p.v, xyz);
  if (r) *out = {xyz[0], xyz[1], xyz[2]};
  return r;
}

int trim_evaluate_segment(const TrimContext* context, int32_t surface, const TrimUVSegment& s,
                          TrimSegment* out) {
  if (!trim_evaluate(context, surface, s.a, &out->a)) return 0;
  return trim_evaluate(context, surface, s.b, &out->b);
}

int trim_project_point(TrimContext* context, const TrimVec& p, int32_t surface,
                       const TrimUVSegment& s, TrimUV* out_uv, TrimVec* out_xyz, double* d2) {
  ++context->projections;
  TrimUV a = s.a, b = s.b;
  TrimVec pa, pb;
  if (!trim_evaluate(context, surface, a, &pa) || !trim_evaluate(context, surface, b, &pb))
    return 0;
  const double e = std::max(context->options.projection_tol, 2.220446049250313e-14);
  double best = DBL_MAX;
  int stopped = 0;
  for (int iter = 1; iter <= 10 && !stopped; ++iter) {
    TrimVec f;
    const int code = trim_vec_project_segment(p, {pa, pb}, &f);
    const double df = trim_vec_distance2(p, f);
    const double ab = trim_vec_distance(pa, pb);
    double t = 0;
    if (!(trim_vec_distance2(pa, f) < kEps52 || ab < kEps52)) t = trim_vec_distance(pa, f) / ab;
    if (t > 0.99) t = 1;
    const TrimUV c{a.u + t * (b.u - a.u), a.v + t * (b.v - a.v)};
    TrimVec q;
    if (!trim_evaluate(context, surface, c, &q)) return 0;
    if (df < best) {
      *out_uv = c;
      *out_xyz = q;
      best = df;
    } else if (df - best <= 0.0001) {
      stopped = iter;
      break;
    }
    // A surface point on P itself ends the walk: no later step can come nearer.
    if (code < 0 || 1 - t < e || t < e || trim_vec_distance2(p, q) < e * e) {
      stopped = iter;
      break;
    }
    if (trim_vec_segment_distance2(p, {pa, q}) < trim_vec_segment_distance2(p, {q, pb})) {
      b = c;
      pb = q;
    } else {
      a = c;
      pa = q;
    }
  }
  if (!stopped) ++context->projections_at_limit;
  if (d2) *d2 = best;
  if (best > static_cast<double>(context->options.point_tol2)) return 0;
  const int end = trim_uv_near_segment_end(s, *out_uv);
  if (end < 0) return end;
  return stopped ? stopped : 11;
}

}  // namespace trimk

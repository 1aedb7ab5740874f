#include "triangulate/vdamesh/vdamesh_predicates.h"

#include <cmath>

#include "triangulate/vdamesh/loop_tests.h"

namespace vdm {

namespace {

bool within(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

// x between the ends, either order, ends included.
bool between(double x, double e1, double e2) { return e1 <= e2 ? e1 <= x && x <= e2 : e2 <= x && x <= e1; }

// x in the range of the ends widened by tol.
bool near_range(double x, double e1, double e2, double tol) {
  const double lo = e1 <= e2 ? e1 : e2, hi = e1 <= e2 ? e2 : e1;
  return x >= lo - tol && x <= hi + tol;
}

}  // namespace

int nodes_coincide(const VdameshRun& run, const GridNode* a, const GridNode* b) {
  const double tol = run.parameter_tol;
  return within(a->u, b->u, tol) && within(a->v, b->v, tol) ? 1 : 0;
}

int loop_points_coincide(const VdameshRun& run, const trimk::TrimVertex* a, const trimk::TrimVertex* b) {
  const double tol = run.parameter_tol;
  const trimk::TrimUV p = a->point->uv, q = b->point->uv;
  return within(p.u, q.u, tol) && within(p.v, q.v, tol) ? 1 : 0;
}

int same_point3(const double* a, const double* b) {
  return within(a[0], b[0], 0.005) && within(a[1], b[1], 0.005) && within(a[2], b[2], 0.005) ? 1 : 0;
}

int segment_intersection(const VdameshRun& run, int check, trimk::TrimUV a, trimk::TrimUV b, trimk::TrimUV c,
                         trimk::TrimUV d, double* u, double* v) {
  return loop_tests::segment_intersection(check, a, b, c, d, run.parameter_tol, true, u, v);
}

void step_past(double a, double x, double* out) {
  const double step = std::fabs(a);
  if (!(step > 0) || !std::isfinite(a) || !std::isfinite(x)) {
    *out = x;
    return;
  }
  // Where a is lost in x the multiple doubles after 64 tries, so the search
  // ends (at infinity at the latest).
  double c = 1;
  for (;;) {
    const double r = x + c * a;
    if (std::fabs(r - x) > step || !std::isfinite(r)) {
      *out = r;
      return;
    }
    c = c < 64 ? c + 1 : c * 2;
  }
}

}  // namespace vdm

namespace loop_tests {

using vdm::between;
using vdm::near_range;

int segment_intersection(int check, trimk::TrimUV a, trimk::TrimUV b, trimk::TrimUV c, trimk::TrimUV d,
                         double tol, bool snap, double* u, double* v) {
  if (a.u == b.u && c.v == d.v) {
    if (check && !(between(c.v, a.v, b.v) && between(a.u, c.u, d.u))) return 0;
    *u = a.u;
    *v = c.v;
    return 1;
  }
  if (a.v == b.v && c.u == d.u) {
    if (check && !(between(a.v, c.v, d.v) && between(c.u, a.u, b.u))) return 0;
    *u = c.u;
    *v = a.v;
    return 1;
  }
  const double det = (d.u - c.u) * (b.v - a.v) - (b.u - a.u) * (d.v - c.v);
  if (det > -1e-30 && det < 1e-30) return 0;
  const double t = ((d.u - c.u) * (a.v - c.v) - (a.u - c.u) * (d.v - c.v)) / -det;
  double pu = a.u + t * (b.u - a.u);
  double pv = a.v + t * (b.v - a.v);
  if (check) {
    if (snap) {
      // A horizontal or vertical segment gives its coordinate exactly.
      if (c.v == d.v)
        pv = c.v;
      else if (a.v == b.v)
        pv = a.v;
      if (c.u == d.u)
        pu = c.u;
      else if (a.u == b.u)
        pu = a.u;
    }
    if (!near_range(pu, a.u, b.u, tol) || !near_range(pv, a.v, b.v, tol) || !near_range(pu, c.u, d.u, tol) ||
        !near_range(pv, c.v, d.v, tol))
      return 0;
  }
  *u = pu;
  *v = pv;
  return 1;
}

}  // namespace loop_tests

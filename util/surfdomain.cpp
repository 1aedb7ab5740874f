#include "util/surfdomain.h"

#include <algorithm>
#include <cmath>

#include "util/patchstore.h"

namespace {

inline bool near(double a, double b) { return std::fabs(a - b) < kDomainTolerance; }

inline double coord(const SurfaceSample* s, int d) { return d == 0 ? s->u : s->v; }

// Direction whose bound an edge code lies on: 1 (v) for odd codes, 0 (u) else.
inline int edge_direction(int code) { return code & 1; }

}  // namespace

bool domain_evaluate(const SurfaceDomain* domain, double u, double v, double xyz[3]) {
  if (!domain->surface) return false;
  const ParameterValue p[2] = {{PARAMETER_GLOBAL, 0, 0, u}, {PARAMETER_GLOBAL, 0, 0, v}};
  double values[4] = {};
  EvaluationRecord rec{MASK_X | MASK_Y | MASK_Z, VALUES_DOUBLE, values};
  if (evaluate_surface_point(domain->surface, p, &rec) != UTIL_OK) return false;
  for (int i = 0; i < 3; ++i) xyz[i] = values[i];
  return std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]);
}

// ---- analysis --------------------------------------------------------------

int surface_points_coincide(const SurfaceDomain* domain, const double* points, int n) {
  double prev[3] = {}, cur[3];
  for (int i = 0; i < n; ++i) {
    if (!domain_evaluate(domain, points[2 * i], points[2 * i + 1], cur)) return 0;
    if (i > 0) {
      const double dx = cur[0] - prev[0], dy = cur[1] - prev[1], dz = cur[2] - prev[2];
      if (dx * dx + dy * dy + dz * dz > 0.0003) return 0;
    }
    for (int k = 0; k < 3; ++k) prev[k] = cur[k];
  }
  return 1;
}

int find_degenerate_edge(const SurfaceDomain* domain, int skip) {
  const double u0 = domain->bounds[0][0], u1 = domain->bounds[0][1];
  const double v0 = domain->bounds[1][0], v1 = domain->bounds[1][1];
  const double um = (u0 + u1) / 2, vm = (v0 + v1) / 2;
  for (int code : {1, 3, 2, 4}) {
    if (code == skip) continue;
    double s[6];
    if (edge_direction(code) == 1) {
      const double v = code == 1 ? v0 : v1;
      const double p[6] = {u0, v, um, v, u1, v};
      std::copy(p, p + 6, s);
    } else {
      const double u = code == 2 ? u0 : u1;
      const double p[6] = {u, v0, u, vm, u, v1};
      std::copy(p, p + 6, s);
    }
    if (surface_points_coincide(domain, s, 3)) return code;
  }
  return 0;
}

int domain_closed_across(const SurfaceDomain* domain, int station_dir) {
  const int c = 1 - station_dir;
  const double lo = domain->bounds[station_dir][0], hi = domain->bounds[station_dir][1];
  for (double t : {lo, (lo + hi) / 2, hi}) {
    double p[4];
    p[station_dir] = t;
    p[2 + station_dir] = t;
    p[c] = domain->bounds[c][0];
    p[2 + c] = domain->bounds[c][1];
    if (!surface_points_coincide(domain, p, 2)) return 0;
  }
  return station_dir + 1;
}

int analyse_surface_domain(SurfaceDomain* domain) {
  domain->pole1 = find_degenerate_edge(domain, 0);
  if (domain->pole1) domain->pole2 = find_degenerate_edge(domain, domain->pole1);
  domain->seam1 = domain_closed_across(domain, 0);
  if (!domain->seam1) domain->seam1 = domain_closed_across(domain, 1);
  if (domain->seam1 == 1 && domain->pole1 == 0) domain->seam2 = domain_closed_across(domain, 1);
  return domain->seam1 || domain->pole1 ? 1 : 0;
}

// ---- samples ---------------------------------------------------------------

int sample_on_upper_bound(int d, const SurfaceSample* sample, const SurfaceDomain* domain) {
  return near(coord(sample, d), domain->bounds[d][1]) ? 1 : 0;
}

int sample_on_bound(const SurfaceDomain* domain, const SurfaceSample* sample, int d) {
  const double x = coord(sample, d);
  return near(x, domain->bounds[d][0]) || near(x, domain->bounds[d][1]) ? d + 1 : 0;
}

int sample_bound_direction(const SurfaceSample* sample, const SurfaceDomain* domain) {
  if (sample_on_bound(domain, sample, 0)) return 1;
  return sample_on_bound(domain, sample, 1) ? 2 : 0;
}

int sample_at_corner(const SurfaceSample* sample, const SurfaceDomain* domain) {
  return sample_on_bound(domain, sample, 0) && sample_on_bound(domain, sample, 1) ? 1 : 0;
}

int sample_edge_code(const SurfaceDomain* domain, const SurfaceSample* sample) {
  const bool on_u = sample_on_bound(domain, sample, 0) != 0;
  const bool on_v = sample_on_bound(domain, sample, 1) != 0;
  if (!on_u && !on_v) return 0;
  if (on_u && on_v) {
    for (int seam : {domain->seam1, domain->seam2}) {
      if (!seam) continue;
      const int d = seam == 1 ? 1 : 0;
      if (sample_on_bound(domain, sample, d))
        return sample_on_upper_bound(d, sample, domain) ? seam + 2 : seam;
    }
  }
  if (on_u) return sample_on_upper_bound(0, sample, domain) ? 4 : 2;
  return sample_on_upper_bound(1, sample, domain) ? 3 : 1;
}

int sample_on_pole_edge(int k, const SurfaceSample* sample, const SurfaceDomain* domain) {
  const int c = k == 0 ? domain->pole1 : domain->pole2;
  if (!c) return 0;
  const int d = edge_direction(c);
  if (!sample_on_bound(domain, sample, d)) return 0;
  const bool upper = sample_on_upper_bound(d, sample, domain) != 0;
  return upper == (c > 2) ? c : 0;
}

int sample_on_any_pole_edge(const SurfaceDomain* domain, const SurfaceSample* sample) {
  const int c = sample_on_pole_edge(0, sample, domain);
  return c ? c : sample_on_pole_edge(1, sample, domain);
}

int sample_seam_direction(const SurfaceDomain* domain, const SurfaceSample* sample) {
  if (!domain->seam1) return 0;
  const int b = sample_bound_direction(sample, domain);
  if (!b) return 0;
  if (domain->seam2) return b;
  if (sample_at_corner(sample, domain)) return domain->seam1 == 1 ? 2 : 1;
  return (domain->seam1 == 1 && b == 2) || (domain->seam1 == 2 && b == 1) ? b : 0;
}

int sample_on_pole_or_seam(const SurfaceDomain* domain, const SurfaceSample* sample) {
  if (sample_on_any_pole_edge(domain, sample)) return 1;
  return sample_seam_direction(domain, sample);
}

int near_upper_bound(const double bounds[][2], const double* values, int i) {
  return near(values[i], bounds[i][1]) ? 1 : 0;
}

// ---- bare points -----------------------------------------------------------

int snap_to_interval_end(double* x, const double pair[2]) {
  for (int k = 0; k < 2; ++k)
    if (near(*x, pair[k])) {
      *x = pair[k];
      return 1;
    }
  return 0;
}

int snap_point_to_edge(const double bounds[2][2], double point[2]) {
  if (snap_to_interval_end(&point[0], bounds[0])) return 1;
  return snap_to_interval_end(&point[1], bounds[1]) ? 2 : 0;
}

int snap_point_to_corner(const double bounds[2][2], double point[2]) {
  if (!snap_to_interval_end(&point[0], bounds[0])) return 0;
  return snap_to_interval_end(&point[1], bounds[1]);
}

int point_on_pole_edge(const SurfaceDomain* domain, const double point[2]) {
  for (int c : {domain->pole1, domain->pole2}) {
    if (!c) continue;
    const int d = edge_direction(c);
    if (near(point[d], domain->bounds[d][c > 2 ? 1 : 0])) return 1;
  }
  return 0;
}

int point_on_seam(const SurfaceDomain* domain, double point[2]) {
  if (!domain->seam1) return 0;
  const int b = snap_point_to_edge(domain->bounds, point);
  if (!b) return 0;
  if (domain->seam2 || snap_point_to_corner(domain->bounds, point)) return 1;
  return (domain->seam1 == 1 && b == 2) || (domain->seam1 == 2 && b == 1) ? b : 0;
}

int point_on_pole_or_seam(const SurfaceDomain* domain, double point[2]) {
  return point_on_pole_edge(domain, point) || point_on_seam(domain, point) ? 1 : 0;
}

int snap_pair_to_edge(const double bounds[2][2], double a[2], double b[2]) {
  if (std::fabs(a[0] - b[0]) < 0.00005 && snap_to_interval_end(&a[0], bounds[0])) {
    b[0] = a[0];
    return 2;
  }
  if (std::fabs(a[1] - b[1]) < 0.00005 && snap_to_interval_end(&a[1], bounds[1])) {
    b[1] = a[1];
    return 1;
  }
  return 0;
}

// The parameter rectangle of a surface with its poles (edges whose 3D image
// is one point) and seams (opposite edges that coincide in 3D), the analysis
// that finds them by evaluating the surface, and the tests that place a
// parameter point on the rectangle's edges, with and without snapping.
//
// Edge codes: 1 v = vmin, 2 u = umin, 3 v = vmax, 4 u = umax (odd: an edge of
// constant v; above 2: an upper bound). Seam codes: 1 closed in v (v = vmin
// and v = vmax coincide), 2 closed in u. Bound-direction codes: 1 on a u
// bound, 2 on a v bound. Parameter comparisons use the absolute tolerance
// 0.0001.
#pragma once

#include <cfloat>
#include <cstdint>

#include "util/utilmem.h"

// Describes a surface to the domain algorithms; owners embed it first.
struct SurfaceDomain {
  int32_t degree_u = 0;
  int32_t degree_v = 0;
  int32_t spans_u = 0;
  int32_t spans_v = 0;
  double bounds[2][2] = {};  // [direction: 0 u, 1 v][0 lower, 1 upper]
  int32_t pole1 = 0;
  int32_t pole2 = 0;
  int32_t seam1 = 0;
  int32_t seam2 = 0;
  int32_t reserved = 0;
  UtilHandle* surface = nullptr;  // evaluated at global (u, v); not owned
};

struct CurveNode;

// A point of the surface with its parameters.
struct SurfaceSample {
  double x = 0, y = 0, z = 0;
  double u = 0, v = 0;
  int32_t refcount = 0;           // nodes whose best sample this is
  double max_dist_sq = -DBL_MAX;  // largest squared distance among them
  CurveNode* farthest = nullptr;  // the node that set it
  SurfaceSample* link = nullptr;  // next in the list that holds it
  CurveNode* nodes = nullptr;     // the nodes whose best sample it is, when kept
};

inline constexpr double kDomainTolerance = 0.0001;

// The surface point at global (u, v) into xyz; false when it cannot be
// evaluated.
bool domain_evaluate(const SurfaceDomain* domain, double u, double v, double xyz[3]);

// ---- analysis --------------------------------------------------------------

// Fills pole1, pole2 (only when pole1 is found), seam1 and, for a surface
// closed in v without pole, seam2. 1 when seam1 or pole1 is set.
int analyse_surface_domain(SurfaceDomain* domain);
// First edge in the order 1, 3, 2, 4 other than skip whose image is a point.
int find_degenerate_edge(const SurfaceDomain* domain, int skip);
// 1 when each of the n (u, v) points evaluates within squared distance
// 0.0003 of the one before; 0 at the first farther pair or failed evaluation.
int surface_points_coincide(const SurfaceDomain* domain, const double* points, int n);
// station_dir 0: 1 when closed in v; station_dir 1: 2 when closed in u.
int domain_closed_across(const SurfaceDomain* domain, int station_dir);

// ---- samples ---------------------------------------------------------------

int sample_on_upper_bound(int d, const SurfaceSample* sample, const SurfaceDomain* domain);
int sample_on_bound(const SurfaceDomain* domain, const SurfaceSample* sample, int d);
int sample_bound_direction(const SurfaceSample* sample, const SurfaceDomain* domain);
int sample_at_corner(const SurfaceSample* sample, const SurfaceDomain* domain);
int sample_edge_code(const SurfaceDomain* domain, const SurfaceSample* sample);
int sample_on_pole_edge(int k, const SurfaceSample* sample, const SurfaceDomain* domain);
int sample_on_any_pole_edge(const SurfaceDomain* domain, const SurfaceSample* sample);
int sample_seam_direction(const SurfaceDomain* domain, const SurfaceSample* sample);
int sample_on_pole_or_seam(const SurfaceDomain* domain, const SurfaceSample* sample);
// bounds: (lower, upper) pairs; values one per interval.
int near_upper_bound(const double bounds[][2], const double* values, int i);

// ---- bare points (u, v), moved onto an edge when close to it ---------------

int snap_to_interval_end(double* x, const double pair[2]);
int snap_point_to_edge(const double bounds[2][2], double point[2]);
int snap_point_to_corner(const double bounds[2][2], double point[2]);
int point_on_pole_edge(const SurfaceDomain* domain, const double point[2]);
int point_on_seam(const SurfaceDomain* domain, double point[2]);
int point_on_pole_or_seam(const SurfaceDomain* domain, double point[2]);
int snap_pair_to_edge(const double bounds[2][2], double a[2], double b[2]);

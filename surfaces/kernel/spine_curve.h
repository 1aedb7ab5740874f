// The spine of the spine cross-section march: a chain of quintic Bezier
// segments with curvature-continuous joints, made from the cubic cells of the
// segment chain fit (3D). Every cell is raised to degree 5; at every joint
// (and at the seam of a closed chain) the curvature vectors of both sides are
// turned into their bisector plane and set to their mean; a joint whose sides
// bend apart, or too little, is made straight on both sides. Segment k runs
// over [k, k + 1]; evaluation goes through a derivative table of one segment
// at a time, kept with the curve. Records come from the current kernel chain.
#pragma once

#include <cstdint>

struct BezierDerivTable;
struct SegCell;

struct SpineCurve {
  std::int32_t closed;     // first and last control point within 1e-8 squared
  std::int32_t degree;     // 5
  std::int32_t nseg;
  std::int32_t cur_seg;    // patch-window segment, -1 at creation
  std::int32_t cached_seg; // segment of cache, -1 none
  double* breaks;          // nseg + 1: 0, 1, ..., nseg
  double* ctrl;            // degree nseg + 1 points; segment k from point degree k
  BezierDerivTable* cache;
};

// A quintic cell of the work list.
struct SpineCell {
  double p[6][3];
  SpineCell* next;
};

// The spine of cubic cells (dim 3); the cells are freed.
SpineCurve* build_spine_curve(SegCell* cells);
// order + 1 points: the spine point and its derivatives at s (the current
// segment in patch-window mode, else the one holding s, clamped to the ends).
void inquire_spine(SpineCurve* spine, double s, int order, double* out);
// Frees ctrl, breaks and the cached table; the record stays.
void free_spine_arrays(SpineCurve* spine);

SpineCell* elevate_cells(const SegCell* cells);
// n + 1 points in, n + 2 out.
void raise_degree(int n, const double* in, double* out);
void smooth_spine_joints(SpineCell* cells);
// a ends where b starts.
void smooth_joint(SpineCell* a, SpineCell* b);
// Gives the end P0 the curvature vector K by moving P2 (and shortening the
// leg P0 P1 when P2 would have to go too far); kernel error 1 when P2 lies
// against K's direction.
void set_end_curvature(const double* K, double* P0, double* P1, double* P2, double* P3);
// Puts P2 on the tangent line of P0 P1: zero curvature at P0.
void straighten_end(double* P0, double* P1, double* P2, double* P3);
SpineCurve* join_cells(const SpineCell* cells, int degree);
void free_cell_list(SpineCell* cells);

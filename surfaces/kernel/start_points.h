// Start points of the intersection of two kernel surfaces: every patch of
// one surface against every patch-border curve of the other, both ways, by
// box subdivision and Newton refinement; then patch pairs whose normals allow
// a closed loop inside them are split and seeded on their inner lines. Also
// the classification of start points and the seam test of input nets.
#pragma once

struct KernelSurface;
struct PatchNet;
struct TerminationPoint;

// Mode 1 stops at the first point found; any other mode finds all. The
// margin is point_tol / 4. The three further values are not read. Found
// points go to head->next (null when none): records of new_start_point
// (free_start_point frees them), position x[1..4] = (uA, vA, uB, vB) and
// tangent[1..4] in their block.
// A machine epsilon not below point_tol is kernel error 20.
void find_start_points(KernelSurface* a, KernelSurface* b, double point_tol, double unused_tol,
                       double unused_peps1, double unused_peps2, int mode, TerminationPoint* head);
// The 3D point of a start point made by find_start_points.
const double* start_point_xyz(const TerminationPoint* p);

// Needs sxs_setup_refinement. The singularity class of x[1..4] (ANAL_SING's,
// or 2 where a unit normal vanishes); root[1..4] clamped into the bounds.
unsigned char classify_start_point(const double* x, double* root, double* tangent);
// What start_point_normal_class evaluated at a start, so that the same start
// on the same surfaces is classed again without the evaluations.
struct StartNormalEval {
  bool kept = false;  // false: nothing kept (offset surfaces)
  bool near_parallel = false;
  unsigned char result = 0;
  double sua[3], sva[3], sub[3], svb[3];
};
// The part of classify_start_point before the singularity analysis: 2 where
// a unit normal vanishes, else regular; where the normals are near parallel
// it makes the tolerance estimate (auto m_peps on) and sets *analyse, the
// class then being ANAL_SING's. The evaluations go to *keep when not null.
unsigned char start_point_normal_class(const double* x, bool* analyse, StartNormalEval* keep);
// The evaluations alone, on the surfaces given: they read nothing else and
// change only the calling thread's offset normal.
void start_point_normal_eval(const KernelSurface* a, const KernelSurface* b, const double* x, StartNormalEval* keep);
// start_point_normal_class at the start keep was made at, from keep when it
// holds it (the same class, tolerance estimate and left-over state).
unsigned char start_point_normal_class_again(const double* x, bool* analyse, const StartNormalEval& keep);
// march_free_workspace and the refinement Jacobian released.
void free_start_refinement();
// The closed code of a net: 1 when every row's ends are closer than
// distance, 2 when the first and last rows are, 3 both.
void close_surface_seams(PatchNet* net, double distance);
// For tests: the search task with this number (-1: none) raises kernel error
// 1 as it starts.
void fail_start_point_task(int task);
// A debug cross of the margin's size at a start point.
void mark_point(const TerminationPoint* p, int colour);

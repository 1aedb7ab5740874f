// Two point solvers for the blend marches, both Newton refinements of small
// square systems: the fan termination point (the ball whose centre lies on
// the normal line of the first surface at P and which touches the second
// surface at a point of a parameter curve of it) and the crossing of a
// curve on a surface with a plane.
#pragma once

struct KernelSurface;
struct KernelUVCurve;

// Module state of the two solvers (one at a time).
struct FanPointState {
  // The fan: the first and second surface, the curve on the second, P and N.
  KernelSurface* first = nullptr;
  KernelSurface* second = nullptr;
  const KernelUVCurve* curve = nullptr;
  double p[3] = {0, 0, 0};
  double n[3] = {0, 0, 0};
  // The plane crossing: the surface, its curve, the plane's normal and N . P.
  const KernelSurface* plane_surface = nullptr;
  const KernelUVCurve* plane_curve = nullptr;
  double plane_normal[3] = {0, 0, 0};
  double plane_offset = 0.0;
};

// Searches the curve from 301 samples for the ball centre P + r N on the
// normal line of the second surface at C(t); of several the one whose
// contact lies nearest P. 0 when found: result[2], result[3] the contact
// (u, v) on the second surface, result[4..6] the centre, result[8] t (in
// [0, the curve's parameter length]); 1 when none, result untouched. A
// negative r comes back positive with the first surface's orientation sign
// flipped; a centre behind the second surface flips that one's. N is the
// first surface's oriented unit normal at P.
int fan_termination_point(KernelSurface* second, KernelSurface* first, const KernelUVCurve* curve,
                          const double* p, const double* n, double* result);

// Where the normal lines P1 + s N1 and P2 + s' N2 come nearest: 1 with s
// (negated when both are negative) when s and s' have one sign, 0 when the
// signs differ or the lines are parallel ("Paralel normals at FAN
// termination point!").
int normal_lines_meet(const double* p1, const double* n1, const double* p2, const double* n2, double* s_out);

// The crossing of the curve on the surface with the plane N . X = N . P from
// (t, u, v) start values: 0 and the crossing, or the refinement's code
// (made positive) when it is above 3, after "solve_plane_curve failed,
// refine_sol code: %d".
int solve_plane_curve(const KernelSurface* surface, const KernelUVCurve* curve, double eps, double tol,
                      const double* p, const double* n, double t_start, double u_start, double v_start,
                      double* t_out, double* u_out, double* v_out);

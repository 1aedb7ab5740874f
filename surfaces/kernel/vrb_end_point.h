// End configurations of a variable-radius blend: the ball of a given radius
// that touches surfaces A and B with its centre in the end plane (through
// the intersection point at a chain parameter, normal to the intersection),
// traced by the marching engine from radius 0 (or a known radius) along r.
#pragma once

#include "surfaces/kernel/march_shared.h"

struct KernelSurface;
struct UvBezierChain;
struct MarchPosition;

// uA, vA, uB, vB, centre x, y, z, radius squared.
struct VrbEndRecord {
  double v[8];
};

// Module state of the end marches (one at a time).
struct VrbEndState {
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  double target = 0.0;
  double plane_normal[3] = {0, 0, 0};
  double plane_offset = 0.0;
  double plane_point[3] = {0, 0, 0};
  BallTrace trace;
};

// chains[0] on A, chains[1] on B, one chain parameter; 0 <= b <= chains[0].n,
// r1 <= r2. direction gets the unit 3D direction of the intersection at b
// towards increasing parameter. Failures raise kernel error 1 (24 from the
// engine).
void VRB_END_POINT(KernelSurface* a, KernelSurface* b, const UvBezierChain* chains, double eps, double bpar,
                   double r1, double r2, VrbEndRecord* end1, VrbEndRecord* end2, double* direction);
// Moves from (a record of the end plane of the last VRB_END_POINT) to r_target.
void vrb_end_point_to_radius(KernelSurface* a, KernelSurface* b, double eps, double r_target,
                             const VrbEndRecord* from, VrbEndRecord* to);

// (u, v) of the chain at t, the surface point and the unit 3D tangent.
void chain_point_tangent(const KernelSurface* s, const UvBezierChain* chain, double t, double* uv, double* p,
                         double* tangent);
// Brings periodic parameters into [0, n] x [0, m].
void wrap_periodic_uv(const KernelSurface* s, double* uv);
// Foot of p on s started from the nearest first control point of the chain's
// segments; the solver's code (0 converged).
int inv_pos_surf(const double* p, const KernelSurface* s, const UvBezierChain* chain, double* uv);
// 1 when an inv_pos_surf code means the foot was not found.
int inv_pos_failed(int code);

// The engine callbacks of the end system: x[1..5] = (uA, vA, uB, vB, r).
void vrb_end_residuals(const double* x, double* f, void* user);
void vrb_end_jacobian(const double* x, double* f, double** j, void* user);
void vrb_end_hessian(const double* x, double* f, double** j, double*** h, void* user);
void vrb_end_start_up(void* user);
void vrb_end_start_down(void* user);
void vrb_end_update_span(int variable, double value, int direction, void* user);
void vrb_end_output(MarchPosition* position, const MarchPosition* previous, void* user);
[[noreturn]] void vrb_end_error(int code, void* user);

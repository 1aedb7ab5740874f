// The bump march: over one curve parameter t in [0, 1], the orthogonal
// projection of a rational cubic C1 onto surface A and, at once, the central
// projection from a point P of a second rational cubic C2 onto surface B
// (the point of B is P + lambda (C2(t) - P)), traced by the marching engine
// in six variables (uA, vA, uB, vB, t, lambda) from the context's start pairs
// at t = 0 to its end pairs at t = 1.
#pragma once

struct BezierHodograph;
struct KernelSurface;
struct MarchCurve;
struct TerminationPoint;

// One side of a bump: the surface, its (u, v) at the start and at the end,
// and the curve (derivatives to order 2 prepared).
struct BumpHalf {
  KernelSurface* surface = nullptr;
  double start[2] = {0, 0};
  double end[2] = {0, 0};
  BezierHodograph* curve = nullptr;
};

// The first half is surface B with C2, the second surface A with C1.
struct BumpContext {
  BumpHalf first;
  BumpHalf second;
  double p[3] = {0, 0, 0};
};

// Module state of the bump march (one at a time).
struct BumpState {
  const BumpContext* context = nullptr;
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  BezierHodograph* c1 = nullptr;
  BezierHodograph* c2 = nullptr;
  double p[3] = {0, 0, 0};
  MarchCurve* last_curve = nullptr;
};

// Traces the bump with m_eps tol and m_peps tol / 100. *result_holder gets
// the traced curve (value tol); the answer is that curve without its
// coincident positions (null without positions). Engine errors print "Bump
// march error. Code: %d" and raise kernel error 19. The engine's workspace
// stays for the caller; the patch window, the auto m_peps flag and the
// engine's extended surface come back on every way out.
MarchCurve* bump_march(const BumpContext* context, MarchCurve** result_holder, double tol);

// The tangent of the traced curve with dt = 1 at x[1..6] into tangent[1..6].
void bump_tangent(const double* x, double* tangent);

// Engine callbacks of the march.
void bump_residual(const double* x, double* f, void* user);
void bump_jacobian(const double* x, double* f, double** j, void* user);
void bump_hessian(const double* x, double* f, double** j, double*** h, void* user);
void bump_init(void* user);
void bump_update_span(int variable, double value, int direction, void* user);
[[noreturn]] void bump_error(int code, void* user);

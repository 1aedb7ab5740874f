// Planar cubic Bezier chains through a blend boundary's parameter-plane
// trace: least-bending Hermite spans, balanced at the joints, merged into as
// few cubics as the position and tangent tolerances allow.
#pragma once

struct KernelSurface;

struct UvFitSegment {
  double p[3][2];  // P1, P2, P3; P0 is the previous segment's P3
  UvFitSegment* next;
};

struct UvFitChain {
  double start[2];
  UvFitSegment* first;
  UvFitSegment* last;
  int count;
};

// points: 6 doubles each (x, y, tx, ty, two unused); the tangents of
// first..last are normalised in place. Appends to chain (kernel memory).
void fit_uv_bezier_chain(KernelSurface* surface, double pos_tol, double tan_tol, double* points, int first,
                         int last, int side, UvFitChain* chain);

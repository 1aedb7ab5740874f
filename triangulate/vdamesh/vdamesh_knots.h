// Preparation of the kernel's trim loops before the engine triangulates:
// every loop edge that crosses a knot line of its surface gets a vertex on
// that line, and loops marked for refinement (kLoopSimplified) are refined
// patch cell by patch cell until every edge's 3D image lies within the
// refinement tolerance of its chord. New vertices get their 3D points from
// the kernel's evaluator.
//
// Breakpoint arrays are 1-based value arrays that end with the sentinel
// 3.4028234663852886e38.
#pragma once

#include <cstdint>

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// Every live loop of the engine's kernel in id order; the number of loops
// that failed (0: all prepared).
int32_t vdamesh_prepare_loops(VdameshEngine* engine);
// One loop: split at the knot lines, refined when marked, checked for self
// intersection. 0 when a new vertex's 3D point could not be made (error
// code 4 set) or the refinement failed.
int vdamesh_prepare_loop(VdameshEngine* engine, int32_t loop);

// Splits every edge of the loop at the u and then the v knot lines it
// crosses. The number of vertices inserted; *failed (may be null) is set
// when a vertex's 3D point could not be made (the vertex is taken out).
int32_t vdamesh_split_loop_at_knots(trimk::TrimContext* kernel, trimk::TrimLoop* loop, const double* u_breaks,
                                    const double* v_breaks, bool* failed);
// Refines the loop's edges cell by cell. 1, or 0 on failure.
int vdamesh_refine_loop(VdameshEngine* engine, trimk::TrimContext* kernel, trimk::TrimLoop* loop);

// The smallest index i from 1 with x < breaks[i].
int32_t vdamesh_knot_index(double x, const double* breaks);
// Moves x onto the nearer of breaks[i - 1] and breaks[i] (on a tie
// breaks[i]) when it lies within t of it, relative unless x or the knot is 0.
void vdamesh_snap_to_knot(double* x, const double* breaks, int32_t i, double t);
// The first knot strictly between *c0 and *c1 (in either order) after both
// were snapped to the knots around it (the values are snapped in place): 1
// with it in *knot, else 0. An end that snaps onto a knot passes on to the
// next knot.
int vdamesh_knot_inside(double* c0, double* c1, const double* breaks, double t, double* knot);
// Gives the loop's vertex at index a new 3D point shared by nobody else,
// evaluated on the loop's surface, and grows the loop's 3D box. 1, or 0.
int vdamesh_make_loop_point(trimk::TrimLoop* loop, int32_t index, trimk::TrimContext* kernel);

}  // namespace vdm

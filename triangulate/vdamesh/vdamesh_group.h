// One run of the engine: one group of trim loops of one surface into
// triangles. The grid of the surface is built patch by patch and row by row,
// joined, the loops are inserted and the cells triangulated into the
// surface's triangle array.
//
// The run works in swapped parameters: its first parameter (rows) is the
// surface's v, its second (columns) the surface's u; the loops come swapped.
#pragma once

#include <cstdint>

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// The run of one group (loops null-terminated, may be empty) with the
// engine's current surface set in engine->run (definition, breakpoints).
// basis: the Bezier basis object of the definition. second: the second
// array, or null without the second output. 1 on success; 0 on failure,
// with the triangles of this run dropped (those before it kept) and an
// error code set unless the tolerances were refused.
int vdamesh_run_group(VdameshEngine* engine, int32_t rows, int32_t columns, trimk::TrimLoop* const* loops,
                      double chord_tol, double edge_length_tol, TriangleArray& triangles, TriangleArray* second,
                      UtilHandle* basis);

// The run's parameter spacing (the smallest patch width, at most
// 2.220446049250313e-13) and parameter tolerance (a tenth of it).
void vdamesh_knot_tolerances(VdameshRun& run, int32_t rows, const double* v_breaks, int32_t columns,
                             const double* u_breaks);

// 1 when the node has all four grid neighbours.
int vdamesh_node_linked(const GridNode* node);

}  // namespace vdm

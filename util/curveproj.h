// Projection of a closed 3D curve into a surface's parameter domain: the
// curve is sampled into points, each point finds its nearest surface point by
// a breadth-first subdivision of the parameter rectangle (a box tree over the
// points lets each surface sample visit only the points it can improve), and
// the parameter points are joined into piecewise-linear 2D curves, closed or
// cut at seams as the domain's poles and seams require.
//
// One call at a time: the flattening and the Sobol sequence it uses keep
// program-wide state.
#pragma once

#include <cstdint>

#include "util/curveseg.h"
#include "util/surfdomain.h"

struct ProjectionResult {
  int32_t loop_count = 0;
  CurveSegmentList** curves = nullptr;  // loop_count lists of linear (u, v, 0) segments; caller owns
  double max_distance = 0;              // largest curve-to-surface distance over all loops
  int32_t open_loops = 0;               // 1: the curves were cut at seams and begin and end on one
};

// Polled when the search moves to cells of another depth; 0 stops it.
using ProjectionAbortFn = int (*)();

// domain: bounds, degrees, span counts and surface set (poles and seams are
// found here); curve: closed, 3D (its segments are brought to power form);
// tolerance: a 3D distance. The number of loops, or 0 on failure or abort
// (result then all zero).
int project_curve_to_surface_domain(const SurfaceDomain* domain, CurveSegmentList* curve, double tolerance,
                                    ProjectionAbortFn abort, ProjectionResult* result);

// Frees the curves and their array; the result becomes all zero.
void free_projection_result(ProjectionResult* result);

// Samples per direction of a cell's grid: degree and spans of the direction,
// the cell sample's node count, the root level factor, the cell depth and the
// entries left in the point tree.
int projection_grid_size(int degree, int spans, int refcount, double level, int depth, int tree_entries);

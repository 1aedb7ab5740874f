// Small predicates of the engine: coincidence of grid nodes, loop points and
// 3D points, the intersection of two parameter segments and the step that
// moves a value off a grid line.
#pragma once

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// |du| and |dv| both within the run's parameter tolerance.
int nodes_coincide(const VdameshRun& run, const GridNode* a, const GridNode* b);
int loop_points_coincide(const VdameshRun& run, const trimk::TrimVertex* a, const trimk::TrimVertex* b);
// Every coordinate within 0.005, in model units.
int same_point3(const double* a, const double* b);

// The meeting point of the lines a-b and c-d into (u, v): 1, or 0 for
// parallel lines. With check set the point must also lie on both segments,
// their boxes widened by the parameter tolerance; a vertical and a
// horizontal segment meet exactly at (vertical u, horizontal v).
int segment_intersection(const VdameshRun& run, int check, trimk::TrimUV a, trimk::TrimUV b, trimk::TrimUV c,
                         trimk::TrimUV d, double* u, double* v);

// x + c·a for the smallest whole c >= 1 whose computed sum moved x by more
// than |a| (c = 2 but for rounding); x itself when a is 0 or not finite.
void step_past(double a, double x, double* out);

}  // namespace vdm

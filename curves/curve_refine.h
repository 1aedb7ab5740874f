// One refinement step of a uniform cubic B-spline control polygon.
//
// The n control points P1..Pn become 2n - 3: the edge midpoints
// (Pi + Pi+1) / 2 alternating with the vertex points (Pi-1 + 6 Pi + Pi+1) / 8
// of the inner points, E1, V2, E2, ..., Vn-1, En-1. A clamped polygon (ends
// stored three times) keeps its ends tripled, and a closed one (points 1-3
// repeated at the end) keeps its three repeats, so the refined polygon has the
// same end condition. Fewer than 3 points: a copy.
#pragma once

#include <cstdint>
#include <vector>

// The refined curve (the input's header) into out; dim 2 or 3.
void refine_bspline_curve(const int32_t* curve, int dim, std::vector<int32_t>& out);
// The 3D form.
void refine_bspline_curve_3d(const int32_t* curve, std::vector<int32_t>& out);

// Handle lengths of a cubic Bezier segment fitted to a run of chain points.
//
// The segment (P0, C1, C2, P3) comes with fixed ends and fixed handle
// directions t0 = unit(C1 - P0), t1 = unit(C2 - P3); the estimators choose
// the two handle lengths so that the segment passes near the interior chain
// points (which run from P0 to P3, parameterised by chord length over the
// chain's length L), and fall back to a third of the chord. The arc
// estimator puts the segment on the circular arc in the XY plane that its
// end directions allow, or refuses when those directions are more than a
// tolerance off the arc's.
//
// Segments are the first 4 points of a 3D Bezier-form record, edited in
// place; chains are 3D point lists. Each answers 1; the arc estimator 0
// when it refuses (the segment unchanged).
#pragma once

#include <cstdint>

#include "curves/fit_chain.h"

int estimate_handles_planar(int32_t* segment, const int32_t* chain, float length);
int estimate_handles_spatial(int32_t* segment, const int32_t* chain, float length);
int estimate_handles_arc_2d(int32_t* segment, const int32_t* chain, float angle_tolerance);

// The same on a segment held as four points and a chain view.
void estimate_handles_planar(Vec3 s[4], const FitChain& c, double length);
void estimate_handles_spatial(Vec3 s[4], const FitChain& c, double length);
// 1 when the four control points lie in one plane (is_point_chain_planar).
int segment_is_planar(const Vec3 s[4]);
// The u in [0, 1] where 2u^3 - 3u^2 + 1 = q, by Newton steps from u (bisection
// when they fail); `v` is the previous parameter, carried from point to point.
double chord_weight_parameter(double u, double q, double* v);

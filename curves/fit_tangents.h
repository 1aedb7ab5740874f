// Tangents at the points of a 3D point chain for fitting cubic Bezier
// segments, with Akima's weighting of the neighbouring chords: the chord
// before a point counts more when the chords after it turn more, and the
// other way round.
//
// Chains are POLYL3 (open) or POLYG3 (closed, indices wrap) point lists,
// points from 1. Corner flags, where given, are indexed like the points; a
// set flag next to an end makes that end's tangent the straight chord / 3.
#pragma once

#include <cstdint>

#include "curves/fit_chain.h"

// The tangent at point a. At the first point of an open chain it points away
// from the chain, at the last along the travel (both unit unless the chord
// rule applies); inside it points along the travel and is not normalised.
void polyline_fit_tangent_3d(const int32_t* chain, int a, float out[3], const int* flags);
Vec3 fit_tangent(const FitChain& c, int a);

// The unit tangent, along the travel, at the first (a = 1) or last point
// (a = point count) of a chain that continues `prev` or goes on into `next`
// (either may be null). Other values of a write nothing.
void chain_joint_tangent_3d(const int32_t* prev, const int32_t* chain, const int32_t* next, int a,
                            float out[3]);

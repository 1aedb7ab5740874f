// Section resampling: the contours of a stack of sections at an even spacing
// along their length, so that neighbouring sections offer points at
// comparable distances to the skin's strip zipper (mesh/slice/skin.h).
//
// A resampled curve is a closed point list (POLYG3, PDATA) whatever its
// source: the samples at arc lengths step, 2 step, ... along the curve, then
// the source's first point. A closed source runs the whole loop (its first
// point is appended when its ends differ in x and y by more than 0.001); an
// open one is walked from its first to its last point, whose last point is
// kept only when a sample falls on it.
#pragma once

#include <cstdint>
#include <vector>

// The resampled copy of a 3D point list (POLYL3 or POLYG3) as one record in
// *out: the samples, then the first point. With step 0 the result is that
// single point. 1; 0 (out cleared) for another record, an empty one, a step
// below 0 or not a number, or when memory ran out.
int resample_polyline(const int32_t* curve, std::vector<int32_t>* out, float step);

// A new group record (NODE, GROUP) in *out holding one layer (NODE, INTERSET3)
// per section of the group (a child with data and subtype INTERSET3), in
// order, each with the resampled copies of the section's point lists of more
// than 2 points (POLYL3 or POLYG3; other curves are left out, so a section
// may become an empty layer). 1 with *failure = 0; 0 with *failure = 1 (out
// cleared) when the group is no list record, the step is unusable or memory
// ran out.
int resample_sections(const int32_t* group, std::vector<int32_t>* out, float step, int* failure);

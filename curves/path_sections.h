// 2D sections along a path: the section for a joint, blended by arc length
// between the sections of a section set, and the placing of a section as a 3D
// row in the moving frame, on two axes, or between two points.
//
// A section is a BEZ_CURV2 point list; its header's float word 6 is its scale
// value and its word 7 the joint it belongs to (joint k is path point 1 for
// k = 1, else 4k - 4). A 3D row is a 3D point list of the section's point
// count, its points (x, y, 0) before placement.
#pragma once

#include <cstdint>
#include <vector>

// dst becomes the set's section for joint a of the path: a copy of the
// section of that joint, or the two sections around it blended by the path's
// length to each. With one section, a copy of it.
void section_at_path_point(const int32_t* set, std::vector<int32_t>& dst, const int32_t* path,
                           int a);

// dst becomes s1 and s2 blended point by point with weight w for s1 (sized by
// their boxes or their scale values as the sweep context's size mode says),
// its corners above 30 degrees smoothed.
void blend_sections_2d(std::vector<int32_t>& dst, const int32_t* s1, const int32_t* s2, float w);

// Places the row in the moving frame at path point a and moves it there. N
// is the frame normal carried between calls (zero before the first joint);
// with simple set, the horizontal slope direction stands for the frame.
void place_section_at_path_point(int32_t* row, float N[3], const int32_t* path, int a, int* flip,
                                 int simple);

// Point (x, y, 0) becomes (sx x) N + (sy y) B, B the unit T x N (a fallback
// across N when T and N are parallel).
void place_section_in_plane(int32_t* row, const float T[3], const float N[3], float sy, float sx);
// Point (x, y, 0) becomes x B + (sy y) U, B the unit V x U.
void place_section_in_plane_swapped(int32_t* row, const float V[3], const float U[3], float sy);
// Point (x, y, 0) becomes x A + y C, C normalised; x A when C is small.
void place_section_on_axes(int32_t* row, const float A[3], const float C[3]);

// Moves and turns the 3D chain, never scaling it, so that it starts at A and,
// when its length allows, ends at B. 1.
int fit_chain_between_points(int32_t* chain, const float A[3], const float B[3]);

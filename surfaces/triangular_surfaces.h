// Triangular grid surfaces (a boundary row or column collapsed to one point)
// moved out of a group into a group of their own, "Triagular surfaces",
// inserted right after it, largest surface first.
#pragma once

#include <cstdint>

// Moves the triangular surfaces of the group that the options allow
// (trimmed: surfaces followed by an INTERSET record; untrimmed: the others),
// each with the INTERSET and TEXTURE_SPACE records right behind it, into a
// new group after it (the group's header, named "Triagular surfaces"),
// sorted by area, larger first, equal areas in model order. The new group,
// or null when nothing moved (the model unchanged). A record that is not a
// GROUP asks "Please select shell!" and answers null.
int32_t* separate_triangular_surfaces(int32_t* group, int trimmed, int untrimmed);

// 1 when row r (1-based) of the surface, of n points, has collapsed: every
// point equals the next (the 0.001 test) and the last equals the first; 1
// for a null or empty surface.
int row_collapsed(const int32_t* surface, int n, int r);
// The same along column c of a surface of m rows.
int column_collapsed(const int32_t* surface, int m, int c);

// Adds the surface's area, by triangulation within its trims (for a surface
// of the model, the record behind it when that is an INTERSET2), to *total.
// 1.
int surface_area_by_triangulation(const int32_t* surface, float* total);

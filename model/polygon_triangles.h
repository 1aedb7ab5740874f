// Triangles of closed polygons, and the area of a set of polygons.
#pragma once

#include <cstdint>
#include <vector>

// A POLYHD list (NODE) of FACE triangles covering the closed polygon (a
// POLYG3 record; a last point repeating the first is not used). The
// triangles run the polygon's way round. Empty for another record, fewer
// than three points, or when the fill made no triangle.
std::vector<int32_t> triangulate_polygon(const int32_t* polygon);

// The sum of the areas of the group's POLYG3 children (each polygon's area
// from its Newell vector) into *area. 1; 0 for a null group or area.
int sum_polygon_areas(const int32_t* group, double* area);

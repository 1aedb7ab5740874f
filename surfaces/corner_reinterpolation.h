// The interpolating B-spline form of a Bezier grid surface: a B-spline
// surface through the corner points of its patches.
#pragma once

#include <cstdint>
#include <vector>

// Makes `out` the B-spline grid surface (BSP_CTRL3 / CONTROL rows) that
// interpolates the patch corners of the Bezier surface: rows 1, 5, 9, ... and
// the last row, and in each of them points 1, 5, 9, ... and the last point.
// Rows are interpolated closed when the surface is closed along its rows,
// else open; a surface with the refinement flag (word 22) drops the second
// and second-to-last corners of each open direction first. `out` keeps the
// surface's header (name, subtype, colour, material name, fix point); the
// surface's cached box is invalidated. 1; 0 with `out` untouched for a
// surface of fewer than 12 rows or fewer than 12 points in its first row, or
// when the corner rows form no regular grid (message kMsgNotGridOfRows).
int reinterpolate_bezier_corners(int32_t* surface, std::vector<int32_t>& out);

// The 3D view's reference grid, coordinate axes and origin marker, drawn in
// the scene as the grid option bits ask (view/view_settings.h).
#pragma once

#include <vector>

#include "view/view_settings.h"

// One line of the grid: its ends and which of the grid's colours it takes.
struct GridLine {
  enum Kind { kMinor, kMajor, kBorder, kAxis };
  float a[3], b[3];
  Kind kind;
};

// The lines for the values v: the grid in the plane z = 0 inside the x and
// y extents (minor lines at multiples of the minor step, major lines where
// they fall on multiples of the major step, the extents' rectangle as the
// border; a step giving more than kMaxGridLines lines a side is left out),
// the three axes through the origin across the extents, and the origin as a
// cross of half size origin_size. Nothing for a part whose bit is clear.
std::vector<GridLine> reference_grid_lines(const GridDrawValues& v, double origin_size);
constexpr int kMaxGridLines = 2000;

// Draws the lines for the current grid values in the current pane.
void draw_reference_grid();

// Repair colours: how the view colours a triangle model's triangles from
// their error bits, and the open edges it marks.
#pragma once

#include "view/display_values.h"

struct TopoTriangle;

enum RepairShade : int {
  REPAIR_SHADE_NONE = 0,     // the model's own colour
  REPAIR_SHADE_ERROR = 1,    // the error colour (STG_DPY_ERRORS)
  REPAIR_SHADE_WARNING = 2,  // the warning colour (STG_DPY_PROBLEM)
};

// The shade of a triangle under the error-kind display switches: duplicate,
// overlapping, intersecting, multi-edge and inverted triangles are errors;
// triangles at gaps, thin-wall and no-draft triangles are warnings.
RepairShade repair_shade(const TopoTriangle* t, const DisplayValues& d);
// The colour drawn for a shade: the front colour, the error or the warning colour.
const RgbColour& repair_shade_colour(RepairShade s, const DisplayValues& d);
// 1 when edge i (v[i] -> v[i+1]) has no neighbour: an open edge of a hole.
int triangle_edge_open(const TopoTriangle* t, int i);

// The scene draws in repair colours while on (0 at start).
void set_scene_repair_colours(int on);
int get_scene_repair_colours();

#include "view/repair_colours.h"

#include "mesh/triangles.h"

namespace {

int g_repair_colours = 0;

bool has(const TopoTriangle* t, int bit) { return toptri_bit(t, bit) != 0; }

}  // namespace

RepairShade repair_shade(const TopoTriangle* t, const DisplayValues& d) {
  if (!t) return REPAIR_SHADE_NONE;
  if (d.show_duplicates && (has(t, TRI_BIT_DUPLICATE) || has(t, TRI_BIT_DUPLICATE_IN_SHELL)))
    return REPAIR_SHADE_ERROR;
  if (d.show_overlapping && (has(t, TRI_BIT_OVERLAP) || has(t, TRI_BIT_OVERLAP_IN_SHELL)))
    return REPAIR_SHADE_ERROR;
  if (d.show_intersecting && (has(t, TRI_BIT_INTERSECT) || has(t, TRI_BIT_INTERSECT_IN_SHELL)))
    return REPAIR_SHADE_ERROR;
  if (d.show_edge_errors && (has(t, TRI_BIT_MULTI_EDGE) || has(t, TRI_BIT_MULTI_EDGE_IN_SHELL)))
    return REPAIR_SHADE_ERROR;
  if (d.show_opposite_normals && has(t, TRI_BIT_INVERTED_NORMAL)) return REPAIR_SHADE_ERROR;
  if (d.show_gaps && (has(t, TRI_BIT_GAP) || has(t, TRI_BIT_FLOATING)))
    return REPAIR_SHADE_WARNING;
  if (d.show_thin_walls && has(t, TRI_BIT_THIN_WALL)) return REPAIR_SHADE_WARNING;
  if (d.show_undercuts && has(t, TRI_BIT_NO_DRAFT)) return REPAIR_SHADE_WARNING;
  return REPAIR_SHADE_NONE;
}

const RgbColour& repair_shade_colour(RepairShade s, const DisplayValues& d) {
  switch (s) {
    case REPAIR_SHADE_ERROR: return d.errors();
    case REPAIR_SHADE_WARNING: return d.problem();
    default: return d.front();
  }
}

int triangle_edge_open(const TopoTriangle* t, int i) {
  return t && i >= 0 && i < 3 && t->nb[i] == nullptr ? 1 : 0;
}

void set_scene_repair_colours(int on) { g_repair_colours = on ? 1 : 0; }
int get_scene_repair_colours() { return g_repair_colours; }

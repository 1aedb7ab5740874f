// Extrude: walls swept from a 3D curve, or from each curve of a curve set,
// along an axis, the curves' normal or a direction dragged in a standard
// view; closed curves may get end caps, and the walls may be faceted.
#pragma once

#include <cstdint>

// The command core on a record of the main model (a curve set OBJECT or one
// of its curves). Asks its options (extrude_surface_dialog), then the
// direction and distance (extrude_direction_dialog) or a line dragged in the
// view. With "Delete surfaces" the set's earlier extrusion (its tagged
// results after the set) is replaced; its material and colour pass on. The
// results follow the set in its group. Answers the GROUP (curve set) or the
// result (one curve) to refresh; null after message 186 (the model root),
// 2700 (no 3D curve or curve set), 172 (an empty set), 2894 ("Graphic"
// without a standard view), a Cancel, or a line not dragged.
int32_t* extrude_surface(int32_t* record);

// The trimmed planar end caps of a tube (fill_surface_ends) appended to the
// group: each cap surface with its trim set, or when faceted each one
// triangulated within its trims (a facet set of word 20 = 2, colour index 2).
// 1; 0 for no tube, a cap that gave no triangle, or no room in the model.
int surfaces_to_facets(int32_t* group, const int32_t* surface, int faceted);

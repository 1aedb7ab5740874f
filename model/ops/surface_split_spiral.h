// Surface Spiral and Split: spiral curves drawn on a grid surface of the
// main model, and a surface cut in two along the iso-parameter curve across
// its rows through a picked point.
//
// Patch counts: nu along the rows and nv across them (Bezier form: row
// length / 4 and row count / 4; B-spline form: row length - 3 and row count
// - 3). The parameter v runs across the rows in patch units.
#pragma once

#include <cstdint>

// Spiral lines across the surface's parameter domain, one a loop climbing
// nv / loops while running once along it, mapped onto the surface, joined
// where their ends meet and fitted as 3D Bezier curves at the asked
// tolerance, in a TMPSET curve set after the surface's trim and texture
// records. Answers the set; null after message 176 for another record, on
// Cancel, or when nothing could be mapped.
int32_t* surface_spiral(int32_t* record);

// Splits the surface at v into two PART surfaces, the first in its place and
// the second after it: a Bezier surface at v itself (a trimmed one at the
// nearest patch boundary, its trim set cut into the two parts), a B-spline
// surface at the span nearest v with three rows shared. Refused (null,
// nothing changed) when the nearest boundary lies at an end. Answers the
// first part; null after message 176 for another record.
int32_t* split_surface_at(int32_t* record, double v);

// split_surface_at at the v of a point picked on the surface (after the
// question when textures would be deleted); null when nothing is picked.
int32_t* split_surface_at_pick(int32_t* record);

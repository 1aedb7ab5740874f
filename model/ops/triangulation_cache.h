// Triangulated surfaces kept for the viewing dialog's clip curves, each under
// the modification stamp its surface had when it was triangulated. The core
// gives every change a stamp above all earlier ones (also within one second);
// a lookup answers the latest entry of the stamp.
#pragma once

#include <cstdint>
#include <vector>

// Triangulates the surface (in the model buffer; with the trim set that
// follows it) at the model's display tolerance (the Triangulate tolerance
// where no view gives one), without an edge limit, and
// keeps the facets. A failed triangulation shows message 258 and keeps an
// empty entry. The new entry's number (from 1), 0 when no memory.
int cache_surface_triangulation(int32_t* surface);
// The number of the latest entry made under the surface's current stamp, 0
// when there is none.
int find_cached_triangulation(int32_t* surface);
// The slicing's triangulation of a surface: its entry under the current
// stamp, else a new one; 0 when the triangulation failed or no memory.
int triangulate_for_slicing(int32_t* surface);
// The facets of an entry: POLYHD facet sets under a GROUP root (none when
// the triangulation failed); null for a number without entry.
const std::vector<int32_t>* cached_triangulation(int entry);
// Frees every entry.
void clear_triangulation_cache();
int triangulation_cache_count();

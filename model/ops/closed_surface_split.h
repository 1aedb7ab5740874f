// Cutting a grid surface that is closed in one parameter direction into two
// open PART surfaces, its trims carried over to the halves.
#pragma once

#include <cstdint>
#include <vector>

#include "model/ops/trim_groups.h"

// Splits the surface (a record of the main model) at the middle patch (or
// span) boundary across its closed direction; a surface closed along its rows
// is turned first (trims following). On success the surface's place holds the
// first half and its trims, then the second half and its trims, and the
// answer is 1; 0 leaves the model unchanged (not a grid surface, not closed,
// fewer than two patches or spans, or no room).
int split_closed_surface(ModelOff surface);

// The strip [-0.5, x1] x [y0 .. y1] as the only loop of a new trim group
// (INTERSET2); empty when it could not be built.
Words strip_group(float y0, float x1, float y1);
// The trim set prepared for the surface (prepare_trim_group) and snapped to
// its domain: closed loops only.
Words prepared_trims(const int32_t* surface, const Words& set);

// The grid surface with rows and columns exchanged (its header kept); empty
// for a record without usable 3D rows.
Words transposed_surface(const int32_t* surface);

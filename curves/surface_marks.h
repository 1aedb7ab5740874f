// The end of every surface operation on the record it changed: B-spline
// surfaces flagged as changed, section and trim children given their kinds
// again, and the words behind the model's used data cleared.
#pragma once

#include <cstdint>

// *rec is a record of the main model (model_buffer); it follows the buffer
// when making room behind the used data moves it. Marks the surface (or each
// surface of a GROUP) in B-spline form as changed; the children of the
// SECTIONSET owning the record become SECTION records with the values of a
// new SUBOBJECT; the children of a trim group (INTERSET2) become INTER; the
// six words behind the model's used data are zeroed, after making room.
void mark_surfaces_changed(int32_t** rec);

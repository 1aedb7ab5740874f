// Draft-angle check of triangle models: the triangles too steep to leave a
// mould (|normal z| below sin(angle)) get the no-draft flag (status bit 50).
#pragma once

#include <cstdint>

struct MeshContext;

// Clears every triangle's no-draft flag (*before gets how many had it), then
// flags each triangle with a valid plane whose |normal z| is below
// sin(angle_deg) (planes computed where missing); *after gets the number
// flagged. Either count may be null. 1; 0 when the triangles cannot be
// collected. The same flags and counts for any thread count.
int draft_angle_mark_mesh(MeshContext* ctx, double angle_deg, int* before, int* after);

// The check over the selected triangle models (several selected) or over
// rec: each ICKTXT group with a mesh context is marked, its status (word 20)
// set to 2 when a triangle counts as an error, else 1, and its display lists
// freed when the number flagged changed. *bad_count gets the sum of the
// flagged triangles. The last group examined (rec itself when it is no
// triangle model), or null when marking failed. The core of Check Draft
// Angle.
int32_t* draft_angle_check(int32_t* rec, float angle, int* bad_count, const char* result_name);

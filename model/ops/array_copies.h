// Regular 3D arrays of copies: of the clipboard's objects pasted into a new
// triangle-model group, and of the surfaces of a group or surface object.
//
// Copy (i, j, k), counted from 0, is shifted by i steps along x, j along y
// and k along z; a step is the extent of the copied objects' box on that
// axis plus the axis's gap (model units).
#pragma once

#include <cstdint>

struct ClipboardRecord;

// Catalogue message shown when the array needs more words than a record can
// hold or memory that cannot be had.
constexpr int32_t kArrayTooLarge = 9012;
// Interface texts.
constexpr int kSelectSurfacesText =
    41208;                               // "Please select surfaces or objects containing surfaces."
constexpr int kArraySuffixText = 41136;  // "(Array)"

// The warning box of a clipboard_paste error code.
void paste_warning(int error);

// Pastes the clipboard nx x ny x nz times into a new ICKTXT group "Paste
// Array" appended to the model, then rebuilds the group's triangle topology.
// The new group, or null: all counts 0 or less, an empty clipboard, a failed
// topology update, or a failed paste (after its warning; the group stays in
// the model with the copies made so far).
int32_t* paste_array(ClipboardRecord* clip, int nx, float gx, int ny, float gy, int nz, float gz);

// The surfaces of a GROUP (its surface-like children) or a surface-like
// object, each with the trim and texture records right behind it, arrayed
// axis by axis into a copy of the group's header named with the "(Array)"
// suffix, appended to the model. The new group, or null: all counts 0 or
// less; a selection without surfaces (warning 41208); an array larger than a
// record can hold (message kArrayTooLarge).
int32_t* array_surfaces(int32_t* selection, int nx, float gx, int ny, float gy, int nz, float gz);

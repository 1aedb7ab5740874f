// Stretch: a record of the main model (a plain curve set, a surface-like
// record or a GROUP of surfaces) lengthened along one axis at a plane: points
// below the plane move by -distance, the others by +distance
// (stretch_points). Inside a GROUP only the surface-like children move;
// curves stay. The axis and values come from the surface dialogs
// (core/surface_dialogs.h); the interactive form picks the plane on a model
// and lets the view drag the distance.
#pragma once

#include <cstdint>

// numeric 1 asks the values at once, 0 picks the plane first. Answers the
// record (where it now lies in the model buffer), or null with nothing
// changed: message 166 for a 2D record, 176 for a kind that cannot be
// stretched, the warning "No surface found." for a pick that hit nothing, or
// Cancel.
int32_t* stretch_record(int32_t* record, int numeric);

// The stretch plane's point picked on a model, as the interactive form
// asks for it: 1, or 0 with the warning "No surface found.".
int pick_stretch_plane(float point[3]);

// 0 for a record stretch_record takes, else the message it shows for it
// (166, 176); -1 without a record.
int stretch_refusal(int32_t* record);

// The stretch from its plane on, at `position` on the axis: ask_values 1
// opens "Stretch values" preset to position and distance (Cancel: null), 0
// moves by distance with the refine choice off. Null, with nothing changed,
// for a record stretch_refusal refuses.
int32_t* stretch_record_at(int32_t* record, int axis, float position, float distance, int ask_values);

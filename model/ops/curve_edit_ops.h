// In-place edits of the model's curves: open or close, reverse, choose the
// start point, split in two at a picked point, refine, and change the kind of
// a curve set. Each works on a record of model_buffer and answers the record
// (at its position after the edit) or null after a message; on null the model
// is unchanged. Curves are the point lists of listtypes 21-26 and 31-36, their
// layout (2 or 3 floats a point) taken from the listtype.
#pragma once

#include <cstdint>

// 1 for a closed 3D B-spline (listtype 33, closed end condition) or a 3D
// Bezier curve whose first and last points coincide; else 0.
int curve_is_closed(const int32_t* record);

// B-spline: clamped becomes closed, closed or free becomes clamped (2064 for
// a clamped one of 6 points or fewer). Bezier: an open curve gets a straight
// closing segment of 4 points from the last point to the first, a closed one
// loses its last 4 (2064 at 4 points or fewer). Plain: polyline and polygon
// swap (2064 at 2 points or fewer). 3435 for a curve of a surface or a record
// that is no curve.
int32_t* toggle_curve_closure(int32_t* curve);

// A curve reversed, or every child of a plain curve set; 246 otherwise.
int32_t* reverse_curve_direction(int32_t* record);

// The closed curves of the record (itself or its children) each get the
// control point the user picks as their first, in their own point layout.
// 247 above OBJECT level; 8 when the record itself is a curve not closed.
int32_t* set_curve_start_point(int32_t* record);

// Splits the curve at the picked control point into two sharing that point
// (Bezier: at the segment joint). A B-spline is put in Bezier form first.
// 247 for a record that is no curve; a pick at point 1 or a cancelled pick
// splits nothing.
int32_t* split_curve_in_two(int32_t* curve);

// One refinement step of each B-spline (n control points become 2n - 3) and
// Bezier curve (every segment halved) of the record or its children; plain
// curves stay. 114 for a record that is neither a curve nor a curve object.
int32_t* refine_curve(int32_t* record, int show);

// Asks the new kind of a curve set and sets the set's subtype and object kind
// and its children's subtypes. 199 for a record that is no curve set; when
// the part holds all three set kinds it says "Sorry, cannot change curve
// type." and changes nothing.
int32_t* change_curve_set_type(int32_t* set);

// The words of a set's subtype and object kind for a choice 1-4 of the
// change-type dialog (1 DPROJSET, 2 SECTIONSET, 3 SPROJSET, 4 TMPSET).
void curve_set_kind_for_choice(int choice, int32_t* subtype, int32_t* kind);

// Curves of a set cut at their crossings, and curves flattened onto an axis
// plane. The cuts work in the plane across one coordinate axis (1 x, 2 y,
// 3 z): a 3D set is turned so that the two in-plane coordinates come first
// ((y, z, x) for 1, (z, x, y) for 2), cut in 2D and turned back, every point
// given the axis coordinate of the first curve's first point. Plain curves are
// cut only by plain curves, B-spline and Bezier curves only by those; curves
// of the other class are carried over unchanged. A piece is kept when it has
// more than 2 points or 2 that differ; the pieces take the palette colours
// (1, .5, 1), (0, 1, .5), (.5, 1, 1), (1, 1, .5) in turn. Every failure leaves
// the model unchanged.
#pragma once

#include <cstdint>

// The axis (1-3) of the record's smallest extent; ties go to the later axis.
int flattest_axis(const int32_t* record);
// Every point of every curve of the curve objects under the record takes the
// axis coordinate of its curve's first point; header word 11 keeps the axis.
void project_curves_to_axis_plane(int32_t* record, int axis);
// Every point of every curve under the record gets the value on the axis.
void set_curves_coordinate(int32_t* record, int axis, float value);

// Two curves of the set picked in the view are replaced by their pieces
// (appended to the set). Null: 192 not a curve or set, 2135 fewer than two
// curves, 2619 a plain and a smooth curve; a cancelled or missed pick or
// the same curve twice ends it.
int32_t* cut_two_curves(int32_t* record, int axis);
// Every curve of the object cut by all others, duplicate pieces dropped; the
// set replaced by the pieces. Answers the set (null: 192).
int32_t* cut_set_of_curves(int32_t* object, int axis);
// The set's curves cut by one curve (the record, or one picked when the
// record is the set): the new set holds the cutter first, then the pieces.
// Null: 2135 fewer than two curves, a cancelled or missed pick.
int32_t* cut_curves_by_one(int32_t* record, int axis);

// Structural edits of Bezier-form curves at their joints: the joint nearest
// a point index, removing a joint, merging two segments into one of the same
// shape, splitting at a parameter or a point, cutting a 2D curve where
// another crosses it, moving a closed curve's start, and interpolating a 3D
// curve (or one joint) anew through its joint points.
//
// Curves hold 4 points a segment, the joint point stored twice (point 4k and
// 4k + 1). A joint is named by the segment start after it (1, 5, 9, ...).
// Closedness: 1 open, 2 closed (curve2d_is_closed); on a closed curve the
// point after the last is point 1. Edits happen in place: a curve's record
// shrinks, or grows by the points an edit inserts (the caller's room).
// Split outputs are BEZ_CURV2 / PDATA records with room for the curve plus
// 8 words.
#pragma once

#include <cstdint>
#include <vector>

// The segment start of the joint nearest `index` on a curve of n points.
int nearest_bezier_joint_index(int index, int n, int closedness);
// Removes the joint nearest `index`; message 1 and no change for a curve of
// 3 points or fewer.
void remove_bezier_joint_2d(int index, int32_t* curve);
void remove_bezier_joint_3d(int index, int32_t* curve);
// Removes the joint nearest `index` and refits the merged segment to pass
// through the old joint point. 1 when the fit was accepted (or an end
// segment of an open curve went); 0 when the handles were only scaled, when
// one of the two segments had no length (the other then stays as it was),
// or when a zero handle made it restore the curve. *ratio gets L1 / (L1 +
// L2) of the two old segments' lengths (not for an end segment).
int merge_bezier_segments_2d(int32_t* curve, int index, int closedness, float* ratio);
// True when the directions differ by pi within 0.1; both are normalised.
bool directions_opposite_2d(float u[2], float v[2]);
// The segment's point at s with both handles collapsed onto their ends.
void bezier_chord_point_2d(const int32_t* curve, int a, float s, float out[2]);
// Splits the segment at points a-4 .. a-1 at s: `first` gets points 1 .. a-1
// of the split curve, `second` the rest. The curve is not changed.
void split_bezier_curve_2d(float s, const int32_t* curve, int a, int32_t* first, int32_t* second);
// Splits at the sample nearest the point, which becomes the new joint:
// `first` up to and including it, `second` the rest. The point then holds
// the split's last computed control point.
void split_bezier_curve_2d_at_point(float point[2], const int32_t* curve, int32_t* first,
                                    int32_t* second);
// Cuts the 2D curve (Bezier or B-spline form) where `other` crosses it:
// `result` becomes a NODE / LINESET list of Bezier-form pieces in order,
// coloured 13, 11, 13, ..., with the source's subtype and header words 6
// and 7; a closed curve's pieces at its seam are joined. Answers the number
// of pieces.
int split_curve_at_intersections_2d(const int32_t* curve, const int32_t* other,
                                    std::vector<int32_t>* result);
// Makes old point a (a + 1 when a is a multiple of 4) point 1 of a closed 3D
// curve by a cyclic shift; nothing when a is 1 or the point count.
void rotate_curve_start_3d(int32_t* curve, int a);
// Rebuilds the 3D curve by Akima interpolation of its joint points.
void reinterpolate_bezier_curve_3d(int32_t* curve);
// Replaces the four inner points of the joint nearest `index` by those of an
// Akima interpolation of the joint points; a closed curve keeps its start.
void refit_bezier_joint_3d(int index, int32_t* curve);
// Makes the two segments around point a a corner where their handle lines
// meet: 1; message 58 and 0, the curve unchanged, when they do not meet.
int corner_from_handle_lines_2d(int a, int32_t* curve);

// Arcs, circles and straight sweeps of 2D curves.
//
// Arcs and circles are 2D Bezier curves (BEZ_CURV2, subtype TMP): one cubic
// segment of four control points per arc piece, pieces of at most 90.045
// degrees, the handles a little shorter than 4/3 tan(sweep / 4) (0.552021 of
// the radius for a quarter turn),
// so tessellate_bezier_curve_2d/3d sample them with first_segment_end 4.
#pragma once

#include <cstddef>
#include <cstdint>

// One cubic segment for the arc from start to end of `radius`: t1 the unit
// direction at the start, t2 the reversed unit direction at the end; `sweep`
// above pi takes the long way. Start and end within 0.001 give four copies of
// the start. Answers 1.
int arc_bezier_segment(float p0[2], float p1[2], float p2[2], float p3[2], const float start[2],
                       const float end[2], const float t1[2], const float t2[2], float radius,
                       float sweep);
// The shorter arc about `centre` from start to end in `count` (1 or 2)
// segments at out (arc_curve_words(2) words will do): BEZ_CURV2, PDATA. Answers 1.
int arc_to_bezier_curve(const float centre[2], const float start[2], const float end[2],
                        float radius, float sweep, int32_t* out, int count);

// Words a Bezier arc curve of `pieces` cubic pieces takes, header included.
std::size_t arc_curve_words(int pieces);
// Pieces make_arc_curve uses for a sweep (radians): int(|sweep| / 1.5715821 + 1),
// so 90 degrees take 1 and 90.1 degrees 2; sweeps beyond a full turn count as
// a full turn.
int arc_curve_pieces(double sweep);

// A full circle of `radius` about the origin, starting on the +X axis and
// running counter-clockwise, made of `count` arcs (at least 1), at out
// (arc_curve_words(count) words). Answers the number of control points.
int make_circle_curve(double radius, int count, int32_t* out);

// The arc about (cx, cy) of `radius` from the angle `start` over `sweep`
// (radians; a negative sweep runs clockwise, one beyond a full turn is a full
// turn), at out (arc_curve_words(arc_curve_pieces(sweep)) words). Answers the
// number of control points.
int make_arc_curve(double cx, double cy, double start, double sweep, double radius, int32_t* out);

// Words curve_to_row_group needs for the curve (0 when it cannot sweep it).
std::size_t row_group_words(const int32_t* curve);

// Sweeps a linear 2D curve (POLYL2, or POLYG2, whose closing segment is added)
// along the axis from offset - length/2 to offset + length/2 into a
// polyhedron (NODE POLYHD) of triangle FACEs at out, two per segment, facing
// right of the curve's direction. Only the Z axis (3) is swept, and only
// linear curves: B-spline and Bezier curves, other axes and curves of fewer
// than two points answer 0 and write nothing. `flag` is kept for callers and
// not used. Answers 1 when out holds the polyhedron.
int curve_to_row_group(const int32_t* curve, double length, double offset, int axis, int flag,
                       int32_t* out);

// Rows stacked from scaled copies of `section` about (cx, cy), one per point
// (px, py) of `profile`: the section scaled by px / c about the centre at
// height py, as a BEZ_CTRL3 CONTROL row. out becomes a NODE ROTATE list and
// needs stacked_sections_words words. Answers 1.
std::size_t stacked_sections_words(const int32_t* profile, const int32_t* section);
int stack_scaled_sections(const int32_t* profile, const int32_t* section, float cx, float cy,
                          float c, int32_t* out);

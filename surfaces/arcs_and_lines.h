// Circular arcs and straight lines found in 2D curves, as the DXF export
// writes them: the arc parameters of a Bezier arc record, and a 2D curve
// split into a drawing of arcs and line segments.
#pragma once

#include <cstdint>
#include <vector>

// Centre, radius, start and end angle (degrees, the end moved by whole turns
// to follow the turning sense) of a 2D Bezier record of cubic segments (4
// points each) that runs along one circle. Answers 1 counter-clockwise, -1
// clockwise, 0 when the record is no circular arc: a sampled point off the
// circle by more than 0.2 % of the radius, a radius above 10000, or fewer than
// one segment.
int bezier_arc_parameters(const int32_t* arc, double centre[2], double* radius, double* start,
                          double* end);

// Splits a 2D Bezier or B-spline curve into a DRAWING list (NODE 313) in out
// of 2D Bezier records: ARC (115) for each run of segments along one circle
// of radius up to max_radius, LINESEG (116) for straight segments (4 points
// on the line) and for the pieces the other segments are sampled into.
// tolerance is the distance within which a segment counts as straight
// (0 or less: a thousandth of the curve's extent). B-spline curves are
// sampled into line segments. Answers 1 when out holds the drawing, 0 for
// a record that is no 2D Bezier or B-spline curve (out untouched).
int curve_to_arcs_and_lines(const int32_t* curve, double tolerance, double max_radius,
                            std::vector<int32_t>& out);

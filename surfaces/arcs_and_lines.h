// 2D curves split into straight, circular and free-form pieces, as the DXF
// export writes them (LINE, ARC, sampled polyline).
//
// The pieces are 2D Bezier-form records (cubic segments of 4 points, back to
// back) in a NODE / DRAWING list: LINESEG (colour 244) one segment whose
// handles lie on its chord, ARC (colour 11) segments on one circle, TMP
// (colour 1) any other run. A segment is an arc when its handle lengths, the
// distances of its ends and of its midpoint from the crossing of its end
// normals all agree within 0.2 %, and the radius is at most 10,000.
// Angles are degrees here.
#pragma once

#include <cstdint>
#include <vector>

// Centre, radius and angles of an ARC piece: start and radius from its first
// segment, end grown by each segment's sweep. Answers the first segment's
// direction (1 counter-clockwise, -1 clockwise), 0 when any segment is no arc
// (or the record is no 2D curve of at least one segment).
int bezier_arc_parameters(const int32_t* arc, double centre[2], double* radius, double* start,
                          double* end);

// The arc test of the Bezier segment of points p[0..3]: centre, start and end
// angle (end moved by a turn to follow the direction), radius; 1, -1 or 0 as
// above.
int bezier_segment_arc(const float p[8], double centre[2], double* start, double* end, double* radius);

// Splits a 2D curve into out (a DRAWING list): a Bezier curve by its
// segments, a B-spline by runs of its control polygon that lie on a circle
// (the rest converted to Bezier form), a polyline (thinned by `thin` when
// above 0, legs of at least long_leg on their own) smoothed piece by piece.
// Neighbouring lines that continue straight, and arcs about one centre, are
// merged (Bezier and B-spline curves). Answers 1 when out holds the drawing,
// 0 for a record that is no 2D curve (out untouched).
int curve_to_arcs_and_lines(const int32_t* curve, double thin, double long_leg, std::vector<int32_t>& out);

// The circular arc of a DXF bulge: two end points and the tangent of a
// quarter of the signed sweep (positive counter-clockwise from the first
// point to the second). |bulge| within 1e-6 of 1 is a half circle about the
// chord's midpoint.
#pragma once

// Writes the arc's centre, radius, start angle (radians, of the first point
// about the centre) and sweep (radians, signed) and answers 1. Answers 0 and
// writes nothing for a straight segment (|bulge| <= 1e-6), a zero chord, or
// any input or result that is not finite.
int bulge_to_arc(double x1, double y1, double x2, double y2, double bulge, double centre[2], double* radius,
                 double* start, double* sweep);

// The segmentation module's image work, without the DICOM reader: outlines
// of the pixels at or above a threshold traced by marching squares, thinned
// and handed out as closed cubic Bezier chains, and the folder's parameter
// file "rvmedical.par".
//
// Outlines run through points interpolated on the pixel grid's edges, in
// pixel coordinates (x the column, y the row). The image is taken as
// surrounded by background, so every outline is closed. Saddle cells join
// their inside corners when the cell's mean is inside. Outer outlines run
// counter-clockwise (x right, y up), holes clockwise; the closing point is
// not repeated. Outlines are listed by their lowest row, then column.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct OutlinePoint {
  double x = 0, y = 0;
};
using Outline = std::vector<OutlinePoint>;

// Values of a width x height image, row by row.
std::vector<Outline> trace_outlines(const std::vector<double>& values, int width, int height,
                                    double threshold);

// The closed outline with the points dropped that lie within tolerance of
// the chord the Douglas-Peucker split keeps (at least three stay).
Outline thin_outline(const Outline& outline, double tolerance);

// Twice the signed area (counter-clockwise positive).
double outline_area2(const Outline& outline);

// The closed outline as cubic Bezier segments of four control points each,
// one segment per outline edge, its tangents from the neighbouring points
// (Catmull-Rom): 4 x the point count points.
Outline bezier_chain(const Outline& outline);

struct SegmentParams {
  double threshold = 128;  // "threshold": values at or above it are tissue
  int min_points = 8;      // "min_points": outlines with fewer points are dropped
};

// Reads "key = value" lines ("#" starts a comment, CR-LF accepted, numbers in
// the C locale). False (params unchanged) for an unknown key, a value that is
// not a number or is out of range (min_points 3 or more), or a file that does
// not open.
bool read_segment_params(const std::string& path, SegmentParams* params);

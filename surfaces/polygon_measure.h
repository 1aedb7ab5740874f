// Measures of the 3D polygon faces of POLYHD records (NODE lists of faces of
// three or four points, list types 31 and 32): face area, unit normal and
// volume term, their sums over a face list, the downward faces of a record
// and normal arrows for display.
#pragma once

#include <cstdint>
#include <vector>

// The area of a face of at most four points into *out, and out: half the sum
// of the cross-product lengths of the fan triangles about the mean point
// (exact for triangles and convex quadrilaterals). A face of more points, or
// a record that is no 3D point chain, writes 0 and answers null.
float* polygon_area(const int32_t* face, float* out);
// The unit normal from the first three points: unit(unit(P3 - P2) x
// unit(P1 - P2)), pointing to the side from which the points run
// counter-clockwise. A zero vector on the way becomes (0, 0, 1), as
// normalize3d has it; a record of fewer than three points gives (0, 0, 1).
void face_normal(const int32_t* face, float out[3]);
// A·z̄ of a face of three or four points (list types 31, 32): A the signed
// area of its projection on XY (positive counter-clockwise seen from +Z), z̄
// the mean z of its points. Over a closed, consistently oriented face list
// the terms sum to the enclosed volume. 0 for other records.
void polygon_volume_term(const int32_t* face, float* out);
// The sum of polygon_volume_term over the children of a list, accumulated in
// double precision; the sign stays (callers take the absolute value).
void sum_polygon_volumes(const int32_t* list, float* out);
// The sum of polygon_area over the children of a list (faces of more than
// four points add nothing). model/polygon_triangles.h's sum_polygon_areas
// measures closed polygons of any size by their Newell vectors instead.
void sum_polygon_face_areas(const int32_t* list, float* out);
// The sum over the children of area * sqrt(1 - n.z^2), area from
// polygon_area and n from face_normal: the area seen from the side.
void sum_polygon_vertical_areas(const int32_t* list, float* out);

// out = a POLYHD list (NODE / POLYHD) of the faces of a POLYHD record whose
// (P1 - P2) x (P3 - P2) has a z component above 0, the faces whose normal
// points down. A COLLECTION gives one such list a child, in order, each a
// child list of out; any other record leaves out an empty list.
void collect_downward_faces(const int32_t* record, std::vector<int32_t>& out);
// Normal arrows of a POLYHD record (of each child of a GROUP-class record):
// with n faces, every max(1, n / 50)-th face (counted from 1) of three points
// or more whose P1 differs from P2 and P3 gets a nine-point 3D polyline
// (colour code 11) of length (x1 - x0) / 40 from P2 along the face's normal,
// with four barbs. Each arrow goes to draw_curve_hook_b when kind is 1, else
// to draw_curve_hook_a; draw_done_hook closes the run.
void show_face_normals(const int32_t* record, float x0, float y0, float x1, float y1, int kind);

// Procedures offered beside the measures; they do nothing.
void polygon_measure_hook_a();
void polygon_measure_hook_b();
void polygon_measure_hook_c();

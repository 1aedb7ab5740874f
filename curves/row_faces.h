// Faces between neighbouring 3D point rows, and the chain comparisons used
// around them.
#pragma once

#include <cstdint>
#include <vector>

// 1 when both 3D (2D) chains have the same point count and every pair of
// corresponding points is within 0.001 in each coordinate; 0 otherwise.
int polylines3d_equal(const int32_t* a, const int32_t* b);
int polylines2d_equal(const int32_t* a, const int32_t* b);
// 1 when every point of a 3D chain equals its successor (a chain of one
// point too), so that it has collapsed to one point; else 0.
int polyline3d_is_degenerate(const int32_t* chain);

// Appends to the POLYHD group in `out` two faces per point interval of row a:
// (A(i), B(i), B(i+1)) and (B(i+1), A(i+1), A(i)). Row b must hold at least as
// many points as a; when it holds fewer, the intervals past its end are left
// out.
void triangulate_row_pair(const int32_t* a, const int32_t* b, std::vector<int32_t>& out);

// `out` becomes a POLYHD group of the faces of the strips between neighbouring
// rows of the row group `rows` (a NODE list of equally long POLYL3 rows). With
// caps, and the last row not equal to the first, the closed end rows (first
// point = last point) get triangulated caps, the last row's first, both made
// from the reversed row. 1 when done; 0 when a cap was due and could not be
// made (the strip faces are there all the same).
int row_group_to_faces(const int32_t* rows, std::vector<int32_t>& out, int caps);

// Triangulates a closed 3D polygon (POLYG3) into a POLYHD group of faces at
// `out`. Not available in this edition yet: answers 0 and leaves `out` alone.
int triangulate_polygon_3d(const int32_t* polygon, std::vector<int32_t>& out);

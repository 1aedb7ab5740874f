// Volume terms of the 3D polygon faces of a POLYHD record.
#pragma once

#include <cstdint>

// A·z̄ of a face of three or four points (list types 31, 32): A the signed
// area of its projection on XY (positive counter-clockwise seen from +Z), z̄
// the mean z of its points. Over a closed, consistently oriented face list
// the terms sum to the enclosed volume. 0 for other records.
void polygon_volume_term(const int32_t* face, float* out);
// The sum of polygon_volume_term over the children of a list, accumulated in
// double precision; the sign stays (callers take the absolute value).
void sum_polygon_volumes(const int32_t* list, float* out);

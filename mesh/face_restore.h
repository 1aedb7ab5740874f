// Texture coordinates and corner colours of a triangle found again on the
// textured mesh it came from.
//
// A triangle (a FACE record: nine corner floats) is matched to the triangles
// of a source context near it: each corner must lie on a source triangle
// within the point tolerance. The triangle under the centroid names the
// source face (its set number); each corner then takes the (u, v) pair and
// the colour interpolated on the source triangle it lies on, those of the
// same face and texture first and, among them, the one on the side of the
// centroid (a corner on a texture seam lies on both sides). The new FACE has
// a long header (17 words) with the pairs, the corner colours and, as its
// record colour, their mean.
#pragma once

#include <cstdint>
#include <vector>

struct MeshContext;

// 1, the new FACE in out and the source face number (set number of the
// matched triangle) in object when all three corners match; 0 otherwise,
// out and object unchanged. The source context must hold its spatial tree.
int face_restore_from_source(const int32_t* face, std::vector<int32_t>* out, int32_t* object,
                             MeshContext* source);

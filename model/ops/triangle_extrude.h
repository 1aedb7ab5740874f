// Extrusion of a triangle model, or one face of it, along a direction: the
// triangles move and side walls (a new face of kind 71) join their open
// edges to where those edges were. With close_open set, an open surface also
// keeps a turned-over copy in its old place, so the three close a solid.
#pragma once

#include <cstdint>

constexpr int32_t kKindExtruded = 71;

// Direction codes: 0 -X, 1 +X, 2 -Y, 3 +Y, 4 -Z, 5 +Z, 7 the mean normal of
// the triangles reversed, any other the mean normal (the plain mean of the
// unit normals, not normalised again). The extrusion vector is the direction
// times distance.
void extrude_direction(int code, const float mean_normal[3], float out[3]);

// rec: a triangle model (GROUP of subtype ICKTXT) or one of its faces
// (ICSURF). The moved face (the model's face with the input's face number)
// or the model; null when nothing was done. Any failure after the move
// moves the triangles back and leaves no walls.
int32_t* extrude_triangles(int32_t* rec, int direction, float distance, int close_open);

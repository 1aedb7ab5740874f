// Extrusion of a triangle surface into a closed solid: the surface moved
// along its point normals, a second copy turned over, and walls along the
// surface's free edges between them.
#pragma once

#include "mesh/indexed_mesh.h"

// The solid between the surface moved by `distance` along its point normals
// and the surface itself, or with both_sides between -distance and
// +distance. Point normals are the angle-weighted means of the normals of
// the triangles around a point. Triangles with a repeated point are left out.
// Free edges are the edges no other triangle runs the opposite way. An empty
// surface or a distance of 0 gives an empty solid.
IndexedMesh extrude_surface(const IndexedMesh& surface, double distance, bool both_sides);

// The level-set step of meshoffs2, the one translation unit that includes
// OpenVDB: a closed triangle mesh (or a union of closed meshes that may
// overlap) sampled as a signed distance field on a grid, and the surface at a
// distance from it taken back as triangles.
#pragma once

#include <string>

#include "mesh/indexed_mesh.h"

// The surface at signed distance iso from the closed mesh (positive outside,
// negative inside; 0 the union of its solids), sampled with cells of size
// voxel. Its triangles face away from the solid. 1; 0 with the reason in
// *error (nothing to sample, a bad size, no surface at that distance, memory).
int level_set_surface(const IndexedMesh& in, double voxel, double iso, IndexedMesh* out,
                      std::string* error);

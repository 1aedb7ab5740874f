// Cutting a triangle soup into slabs between planes of constant x, y or z.
//
// Every triangle is clipped to each slab it reaches and the clipped polygon
// is split into a fan of triangles with the triangle's winding. A point where
// an edge crosses a plane is worked out from the edge's two corners taken in
// one fixed order, so the two triangles of an edge, and the two slabs on
// either side of a plane, get the same point to the last bit: slabs are open
// at the planes and meet again exactly when joined. A triangle lying in a
// plane goes to the slab above it. Triangles of no area are left out.
//
// The work splits over every core; the slabs hold their triangles in input
// order for any number of threads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// Nine floats per triangle: the three corners, x y z each.
using SlabTriangles = std::vector<float>;

// The triangles of n (tris: 9 n floats) cut at the coordinates along axis
// (0 x, 1 y, 2 z): cuts.size() + 1 slabs, from below the first cut to above
// the last (cuts sorted and repeated values dropped first).
std::vector<SlabTriangles> slab_cut(const float* tris, std::size_t n, int axis,
                                    std::vector<double> cuts);

// Writes the triangles as a binary STL file (normals from the corners)
// through a new file beside the target renamed over it once complete. true;
// false with *error (errno) set and no file left behind.
bool write_slab_stl(const std::filesystem::path& target, const SlabTriangles& tris,
                    const std::string& solid, int* error);

// Binary STL of a bench's triangles through the mesh library's STL writer,
// into a file beside the target that then replaces it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// count triangles, corners(k) the 9 coordinates of triangle k; the facet
// normals from the corners. False after "NAME: cannot write PATH" on the
// error stream when the file could not be written whole.
bool write_stl_triangles(const std::string& path, std::size_t count,
                         const std::function<const double*(std::size_t)>& corners, const char* name);

// Indexed triangle meshes of the tool programs: triangle exchange files and
// binary STL read into shared points and written back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct IndexedMesh {
  std::vector<double> points;   // x, y, z per point
  std::vector<uint32_t> tris;   // three point numbers per triangle, counter-clockwise from outside
  std::size_t triangle_count() const { return tris.size() / 3; }
};

enum class MeshFileFormat { detect, exchange, stl };

// 1 when the file holds the facets its binary STL header announces (84 bytes
// and 50 per facet, trailing bytes allowed); 0 with the reason in *error.
int binary_stl_fits(const std::filesystem::path& path, std::string* error);

// 1 when the file begins with a triangle-mesh section header.
int is_exchange_file(const std::filesystem::path& path);

// Reads an exchange file or an STL file (binary for MeshFileFormat::stl, text
// or binary for detect) into *out: corners equal in every coordinate become
// one point, or with weld_tol above 0 corners within it in every coordinate
// of the first point met. With reversed every triangle is turned over. 1; 0
// with the reason in *error (also for a file without triangles).
int indexed_mesh_read(const std::filesystem::path& path, MeshFileFormat format, bool reversed,
                      double weld_tol, IndexedMesh* out, std::string* error);

// Writes the mesh as an exchange file (shared points, neighbours linked across
// edges that two triangles share in opposite directions) or as binary STL to
// a new file beside target; a mesh without triangles gives an empty file.
// *tmp receives the new file's path for the caller to rename over target.
// 1; 0 with the reason in *error (no file is left behind).
int indexed_mesh_write_beside(const std::filesystem::path& target, const IndexedMesh& m, bool stl,
                              std::string* tmp, std::string* error);

// indexed_mesh_write_beside, then the rename over target. 1; 0 with *error.
int indexed_mesh_write(const std::filesystem::path& target, const IndexedMesh& m, bool stl,
                       std::string* error);

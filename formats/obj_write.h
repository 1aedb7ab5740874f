// Wavefront OBJ output of curves and surfaces: cubic Bezier and B-spline
// curves and bicubic Bezier surfaces (B-spline grids in their Bezier form)
// become "cstype" blocks whose vertices are each segment's or patch's
// power-basis coefficients; groups become "g group<n>" lines, a scene group
// only its line and "# scene group omitted". Polylines, polygons, triangle
// meshes and trim loops have no form in this writer and are left out; a
// trimmed surface whose trims leave nothing is left out too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct ObjWriteSummary {
  int vertices = 0;  // "v" lines
  int groups = 0;    // "g" lines
  int curves = 0;    // "curv" and "curv2" statements
  int surfaces = 0;  // "surf" statements
};

// The text of the file for the record's subtree; `name` goes into the
// header's file-name line.
std::string obj_text(const int32_t* record, const std::string& name,
                     ObjWriteSummary* summary = nullptr);

// Writes the file (through a temporary file renamed over path when it was
// all written). 1 when written, with a warning when it holds no curve or
// surface; 0 after the failure to create or write it was reported once (an
// old file stays whole).
int write_obj_file(const int32_t* record, const std::string& name,
                   const std::filesystem::path& path);

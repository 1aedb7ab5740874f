// Layer slicing of a closed triangle mesh into CLI slice files: the section
// contours of planes perpendicular to z, one plane in the middle of every
// layer, oriented by the triangles' normals.
//
// Layer k (from 1) is the slab from base + (k - 1) c to base + k c, where c
// is the layer thickness and base the model's lowest z (from_lowest) or 0;
// its contours are the sections of the plane base + (k - 1/2) c, and its
// height in the file is base + k c. Only layers whose middle lies between
// the model's lowest and highest z are sliced.
//
// Contours: a closed section becomes a closed contour that runs counter-
// clockwise seen from above around material (direction 1, outer) and
// clockwise around a hole (direction 0, inner), as the normals of the
// triangles it crosses say; an open section (a mesh with a gap, a wall of
// a support) stays an open polyline (direction 2). With walls set every
// section is written as an open polyline, a closed one ending at its first
// point. A thinning tolerance above 0 drops the points of a contour that lie
// within it of the line through the points kept (Douglas-Peucker).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/mesh_context.h"

struct LayerSliceOptions {
  double thickness = 0.125;      // c, millimetres; must be above 0
  bool from_lowest = false;      // base = the model's lowest z, else 0
  double thin_tolerance = 0.0;   // 0: every section point is kept
  bool walls = false;            // every section an open polyline
  std::size_t max_points = 0;    // section points of all layers at most; 0: no bound
};

inline constexpr int32_t SLICE_DIR_INNER = 0;
inline constexpr int32_t SLICE_DIR_OUTER = 1;
inline constexpr int32_t SLICE_DIR_OPEN = 2;

struct SliceContour {
  int32_t dir = SLICE_DIR_OPEN;
  std::vector<float> xy;  // x, y pairs; a closed contour does not repeat its first point
};

struct SliceLayer {
  float z = 0.0f;  // the layer's top
  std::vector<SliceContour> contours;
};

// Heights of the layers: the plane of each layer (its middle) and its top.
struct LayerPlan {
  int64_t first = 0;  // k of the first layer
  int64_t count = 0;
  double base = 0.0;
  double thickness = 0.0;
  double plane(int64_t i) const { return base + (static_cast<double>(first + i) - 0.5) * thickness; }
  double top(int64_t i) const { return base + static_cast<double>(first + i) * thickness; }
};
// The layers between zmin and zmax; count 0 when the thickness is not above 0
// or not finite, or the box is empty.
LayerPlan plan_layers(double zmin, double zmax, const LayerSliceOptions& opt);

// Orients the closed contour as its normals say (normals: one (x, y, z) per
// point, the normal of the triangle the segment from that point crosses) and
// answers its direction: 1 when it encloses material counter-clockwise, 0 for
// a hole. The points are reversed where needed.
int32_t orient_contour(std::vector<float>& xy, const std::vector<float>& normals);

// Douglas-Peucker thinning of a contour's points within tol; a closed contour
// keeps at least three points, an open one its two ends.
void thin_contour(std::vector<float>& xy, bool closed, double tol);

// Slices the mesh of the context, whose tree holds triangles with shared
// vertices, neighbour links and unit normals; the section planes move corners
// that lie on them by 0.0001. 1, or 0 with *err = 1 when memory ran out, 2
// when the sections passed opt.max_points (the slicing stops there).
int slice_mesh_layers(MeshContext* ctx, const LayerPlan& plan, const LayerSliceOptions& opt,
                      std::vector<SliceLayer>* layers, int* err);

// Writes the layers that hold contours as a binary CLI file (units 0.01,
// the dimension from box, the layer count). 1, or 0 when a write failed.
int write_layers_cli(std::FILE* file, const std::vector<SliceLayer>& layers, const float box[6]);

// Bounds of a tool run: the layers of the model's height, and the size of
// the CLI file, about 8 bytes for each section point.
inline constexpr int64_t kCliMaxLayers = 1000000;
inline constexpr std::size_t kCliMaxBytes = std::size_t{1} << 30;

// The tool run of meshlayer and proplayer: reads the binary STL file at
// input, takes the point tolerance (above 0) or one for the model's size,
// builds the topology, slices and writes the CLI file at output through a
// new file beside it that replaces output only when complete. A run that
// would pass kCliMaxLayers or kCliMaxBytes, or whose layers hold no section,
// writes nothing. 1, with a warning in *warning when the tolerance for the
// model's size left layers without a section; 0 with the reason in *error.
int slice_stl_to_cli(const std::filesystem::path& input, const std::filesystem::path& output,
                     const LayerSliceOptions& opt, double point_tol, std::string* error,
                     std::string* warning = nullptr);

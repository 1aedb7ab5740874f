// The front end of the trimmed-patch triangulation: a Bezier grid surface's
// control points and its trim loops handed to the triangulation engine, and
// the engine's triangles written as facet sets (NODE / POLYHD of POLYG3 /
// FACE records). The engine itself is installed by the library that provides
// it; until then triangulation is not available: it fails with no triangles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct RecordBuffer;

// Loops in the surface's parameter space, (column, row) in patch units, each
// closed by repeating its first point; one list is triangulated per engine
// call (an outer loop and its holes). Read-only for the engine.
struct PatchLoops {
  std::vector<std::vector<std::array<double, 2>>> loops;
};

// Triangles as the engine hands them back: 9 doubles a triangle (three
// corners), and with normals asked for the corner normals in the same order.
struct PatchTriangles {
  std::vector<double> corners;
  std::vector<double> normals;
  // Cells the engine could not fill whole (holes left in the triangles).
  int cells_cut_short = 0;
  int count() const { return static_cast<int>(corners.size() / 9); }
};

// points: rows x cols control points of 3 doubles, row after row; patch
// counts rows / 4 and cols / 4. Appends to `out` (and adds the cells it left
// with holes to out->cells_cut_short); 1 on success, 0 on failure (what it
// appended is then taken back by the caller).
using PatchTriangulationEngine = int (*)(const std::vector<double>& points, int patch_rows,
                                         int patch_cols, const PatchLoops* loops,
                                         double tolerance, double second_tolerance,
                                         bool want_normals, PatchTriangles* out);
// Installs the engine (null: not available).
void set_patch_triangulation_engine(PatchTriangulationEngine engine);

struct TriangulationResult {
  int triangles = 0;    // triangles kept in the output
  bool failed = false;  // an engine call failed (or no engine is installed)
  int cells_cut_short = 0;  // cells left with holes by a succeeding engine call
};

// Triangulates a Bezier-form grid surface, by its trim group when given (one
// engine call a region of the installed trim-region preparer, else of
// patch_regions_of_trim_group; a region without a loop gives "triangulation:
// degenerate surface ..\n" on the error stream and no triangles). A BLEND
// surface gets a fifth of the tolerance. The triangles of calls before a
// failed one are kept; the failure is reported.
TriangulationResult triangulation(const int32_t* surface, const int32_t* trim_group, float tolerance,
                                  float second_tolerance, bool want_normals, PatchTriangles* out);

// The loop list of a trim group: every POLYG2 child of 3 points or more as a
// closed (column, row) loop.
PatchLoops patch_loops_of_trim_group(const int32_t* trim_group);

// The loops of a trim group by region: with two or more outer loops (held by
// an even number of other loops) one list each, holding it and the loops
// directly inside it; otherwise one list of all of them.
std::vector<PatchLoops> patch_regions_of_trim_group(const int32_t* trim_group);

// The trim loops of a surface made ready for the engine, one loop list per
// region: cleaned, brought into the surface's domain and oriented by the
// library that owns the trim-loop preparation, which installs it at start-up.
// Without one, triangulation groups the loops by nesting alone
// (patch_regions_of_trim_group).
using TrimRegionPreparer = std::vector<PatchLoops> (*)(const int32_t* surface, const int32_t* trim_group);
void set_trim_region_preparer(TrimRegionPreparer preparer);

// The planar loop triangulator: the loop list in words (loop count, a spare
// word, then per loop its point count, a spare word and x, y, z doubles of two
// words each); 1 with 9 doubles a triangle in *triangles, 0 on failure.
// Installed at start-up by the library that provides it (null: none).
using PlanarLoopTriangulator = int (*)(const int32_t* words, std::size_t word_count, int* tri_count,
                                       std::vector<double>* triangles);
void set_planar_loop_triangulator(PlanarLoopTriangulator triangulator);

// Triangulates a closed 3D polygon (POLYG3; its points, then the first again,
// as one loop) with the planar loop triangulator: non-zero with the triangles
// in *out, 0 (nothing in *out) for another listtype, fewer than 3 points, a
// failed triangulation or no triangulator installed.
int triangulate_closed_polygon_3d(const int32_t* polygon, PatchTriangles* out);
// The same with the given triangulator in place of the installed one.
int triangulate_closed_polygon_3d_with(const int32_t* polygon, PlanarLoopTriangulator planar,
                                       PatchTriangles* out);

// The facet set (facet_set_of_triangles) of a closed 3D polygon's
// triangulation; empty when it fails or yields no triangle.
std::vector<int32_t> triangulate_polygon_to_facets(const int32_t* polygon);

// A facet set of the triangles' corners (normals: of their corner normals):
// NODE / POLYHD, one POLYG3 / FACE record of 9 floats a triangle.
std::vector<int32_t> facet_set_of_triangles(const PatchTriangles& t, bool normals);

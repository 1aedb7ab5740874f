// The front end of the trimmed-patch triangulation: a Bezier grid surface's
// control points and its trim loops handed to the triangulation engine, and
// the engine's triangles written as facet sets (NODE / POLYHD of POLYG3 /
// FACE records). The engine itself is installed by the library that provides
// it; until then triangulation is not available: it fails with no triangles.
#pragma once

#include <array>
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
  int count() const { return static_cast<int>(corners.size() / 9); }
};

// points: rows x cols control points of 3 doubles, row after row; patch
// counts rows / 4 and cols / 4. Appends to `out`; 1 on success, 0 on failure
// (what it appended is then taken back by the caller).
using PatchTriangulationEngine = int (*)(const std::vector<double>& points, int patch_rows,
                                         int patch_cols, const PatchLoops* loops,
                                         double tolerance, double second_tolerance,
                                         bool want_normals, PatchTriangles* out);
// Installs the engine (null: not available).
void set_patch_triangulation_engine(PatchTriangulationEngine engine);

struct TriangulationResult {
  int triangles = 0;    // triangles kept in the output
  bool failed = false;  // an engine call failed (or no engine is installed)
};

// Triangulates a Bezier-form grid surface, by its trim group when given (one
// engine call a region of patch_regions_of_trim_group; a group that leaves
// no loop gives "triangulation: degenerate surface ..\n" on the error stream
// and no triangles). A BLEND surface gets a fifth of the tolerance. The
// triangles of calls before a failed one are kept; the failure is reported.
TriangulationResult triangulation(const int32_t* surface, const int32_t* trim_group, float tolerance,
                                  float second_tolerance, bool want_normals, PatchTriangles* out);

// The loop list of a trim group: every POLYG2 child of 3 points or more as a
// closed (column, row) loop.
PatchLoops patch_loops_of_trim_group(const int32_t* trim_group);

// The loops of a trim group by region: with two or more outer loops (held by
// an even number of other loops) one list each, holding it and the loops
// directly inside it; otherwise one list of all of them.
std::vector<PatchLoops> patch_regions_of_trim_group(const int32_t* trim_group);

// A facet set of the triangles' corners (normals: of their corner normals):
// NODE / POLYHD, one POLYG3 / FACE record of 9 floats a triangle.
std::vector<int32_t> facet_set_of_triangles(const PatchTriangles& t, bool normals);

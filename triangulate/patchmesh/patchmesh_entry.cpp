#include "triangulate/patchmesh/patchmesh_entry.h"

#include <cstdio>
#include <new>

#include "triangulate/patchmesh/patchmesh_cells.h"
#include "triangulate/patchmesh/patchmesh_grid.h"
#include "triangulate/patchmesh/patchmesh_loops.h"
#include "triangulate/patchmesh/patchmesh_output.h"
#include "triangulate/patchmesh/patchmesh_run.h"
#include "triangulate/patchmesh/patchmesh_subdivide.h"
#include "triangulate/patchmesh/patchmesh_trims.h"
#include "triangulate/patchmesh/patchmesh_walk.h"
#include "util/utilmem.h"

namespace pmesh {

namespace {

// Everything of the run but the output arrays.
void release_run(PatchRun2& run, SubGrid2& grid) {
  if (grid.u_lines) free_u_lists2(run.pool, grid.u_lines);
  if (grid.v_lines) free_v_lists2(run.pool, grid.v_lines);
  grid = SubGrid2{};
  drain_node_pool2(run.pool);
  drain_list_pool2(run.pool);
  sweep_pool_free2(run);
  run.loops.clear();
  run.boxes.clear();
  run.patch_smooth_flags.clear();
  run.polygons.polygons.clear();
  run.polygons.count = 0;
}

}  // namespace

namespace {

// The count notice goes to the run's log, as its other messages do.
void count_notice(const PatchRun2& run, int32_t count) {
  char text[64];
  std::snprintf(text, sizeof text, "Tarvolund: %d triangles\n", static_cast<int>(count));
  patch_log2(run, text);
}

// Report of a failed run. A memory failure keeps the triangles made (out's
// count as it stands); any other failure takes the count back to entry.
int fail_run(PatchRun2& run, TriangleArrays2* out, int32_t entry_count) {
  if (run.error == 0 && !run_memory_failed2(run)) run.error = kErrUnknown2;
  report_triangulation_error2(run);
  if (!run_memory_failed2(run)) out->count = entry_count;
  return 0;
}

}  // namespace

int triangulate_trimmed_patches(const double* grid, int32_t n, int32_t m, const TrimLoopSet2* loops,
                                double chord_tol, double edge_tol, TriangleArrays2* out, int want_normals,
                                int32_t* cells_cut_short) {
  if (cells_cut_short) *cells_cut_short = 0;
  if (!out || inside_triangle_callback2()) return 0;
  PatchRun2 run;
  if (!patch_run_setup2(run, grid, n, m, chord_tol, edge_tol)) return 0;
  run.grow = current_output_grow2();
  const int32_t entry_count = out->count;
  SubGrid2 cells;
  bool ok = false;
  try {
    if (!begin_output2(run, out, want_normals != 0)) return fail_run(run, out, entry_count);
    const int32_t points_per_row = 4 * m;
    run.closed_v = rows_closed2(grid, 4 * n, points_per_row) == 2;
    run.closed_u = end_rows_equal2(grid, 4 * n, points_per_row) == 2;
    if (run.want_normals) {
      run.patch_smooth_flags.assign(static_cast<size_t>(n) * static_cast<size_t>(m), 0);
      fill_patch_smooth_flags2(grid, n, m, run.closed_v ? 2 : 1, run.closed_u ? 2 : 1,
                               run.patch_smooth_flags.data());
    }
    const bool trimmed = loops && !loops->loops.empty();
    ok = patch_run_set_loops2(run, trimmed ? loops : nullptr) && build_surface_grid2(run, &cells) &&
         (!trimmed || insert_trim_loops2(run, cells)) && triangulate_cells2(run, cells);
  } catch (const std::bad_alloc&) {
    run.memory_exhausted = true;
    ok = false;
  }
  release_run(run, cells);
  if (!ok) return fail_run(run, out, entry_count);
  if (run.cells_cut_short > 0) {
    // Cut-short cells leave holes: said, but the triangles made are kept.
    run.error = kErrPolygonGathering2;
    report_triangulation_error2(run);
    char text[96];
    std::snprintf(text, sizeof text, "Tarvolund: %d cells cut short\n", static_cast<int>(run.cells_cut_short));
    patch_log2(run, text);
  }
  if (cells_cut_short) *cells_cut_short = run.cells_cut_short;
  if (!run.callback) count_notice(run, out->count);
  return 1;
}

void free_triangles(double* array) {
  if (array) mm_free(array);
}

int triangulate_patch_region(const std::vector<double>& points, int patch_rows, int patch_cols,
                             const PatchLoops* loops, double tolerance, double second_tolerance, bool want_normals,
                             PatchTriangles* out) {
  if (patch_rows < 1 || patch_cols < 1 || !out ||
      points.size() != static_cast<size_t>(patch_rows) * static_cast<size_t>(patch_cols) * 48)
    return 0;
  // The engine's arrays, freed on every way out.
  struct OwnedArrays {
    TriangleArrays2 arrays;
    ~OwnedArrays() {
      free_triangles(arrays.triangles);
      free_triangles(arrays.normals);
    }
  } held;
  TriangleArrays2& arrays = held.arrays;
  int32_t cut_short = 0;
  const int ok = triangulate_trimmed_patches(points.data(), patch_rows, patch_cols, loops, tolerance,
                                             second_tolerance, &arrays, want_normals ? 1 : 0, &cut_short);
  if (!ok) return 0;
  try {
    if (arrays.triangles) {
      const size_t values = static_cast<size_t>(arrays.count) * 9;
      out->corners.insert(out->corners.end(), arrays.triangles, arrays.triangles + values);
      if (want_normals && arrays.normals)
        out->normals.insert(out->normals.end(), arrays.normals, arrays.normals + values);
    }
  } catch (const std::bad_alloc&) {
    std::fputs("ERROR, memory exhausted\n", stderr);
    return 0;
  }
  out->cells_cut_short += cut_short;
  return 1;
}

}  // namespace pmesh

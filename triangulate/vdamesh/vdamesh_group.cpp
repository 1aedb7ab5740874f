#include "triangulate/vdamesh/vdamesh_group.h"

#include "triangulate/vdamesh/cell_walk.h"
#include "triangulate/vdamesh/grid_companions.h"
#include "triangulate/vdamesh/grid_joins.h"
#include "triangulate/vdamesh/grid_nodes.h"
#include "triangulate/vdamesh/trim_insertion.h"
#include "triangulate/vdamesh/vdamesh_containment.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_subdivide.h"
#include "util/utilmem.h"

namespace vdm {

namespace {

constexpr double kFirstSpacing = 2.220446049250313e-13;
// The point buffer holds 40000 bytes of points.
constexpr size_t kBufferPoints = 40000 / sizeof(trimk::TrimVec);

struct Piece {
  VertexList* u_lines = nullptr;
  VertexList* v_lines = nullptr;
  GridNode* first = nullptr;
};

// Owns the run's patch definition.
struct PatchSlot {
  UtilHandle* patch = nullptr;
  ~PatchSlot() {
    if (patch) free_util_handle(patch);
  }
};

// The grid of patch (j, k): rows j along the run's first parameter.
bool subdivide(VdameshRun& run, UtilHandle* basis, const int counts[2], PatchSlot& slot, int32_t j, int32_t k,
               trimk::TrimLoop* const* loops, Piece* out) {
  if (!get_patch_definition(basis, j, k, &slot.patch)) {
    run.error = kErrPatchConversion;
    return false;
  }
  return subdivide_patch(run, run.definition, counts, slot.patch, run.v_breaks[j + 1], run.v_breaks[j + 2],
                         run.u_breaks[k + 1], run.u_breaks[k + 2], loops, run.loop_boxes, &out->u_lines,
                         &out->v_lines, &out->first, 0, &run.collapsed_done) != 0;
}

// The grid of every patch, joined row by row; false with the error code set
// where a step knows its cause.
bool build_grid(VdameshRun& run, UtilHandle* basis, trimk::TrimLoop* const* loops, Piece* grid) {
  const int counts[2] = {run.rows, run.columns};
  PatchSlot slot;
  for (int32_t j = 0; j < run.rows; ++j) {
    Piece row;
    if (!subdivide(run, basis, counts, slot, j, 0, loops, &row)) return false;
    for (int32_t k = 1; k < run.columns; ++k) {
      Piece piece;
      if (!subdivide(run, basis, counts, slot, j, k, loops, &piece)) return false;
      // A piece that cannot be joined would leave a hole.
      if (!vdamesh_node_linked(row.first) || !vdamesh_node_linked(piece.first) ||
          !merge_v_halves(row.first, piece.first, row.u_lines, row.v_lines, piece.u_lines, piece.v_lines)) {
        run.error = kErrCornerNode;
        return false;
      }
    }
    if (!vdamesh_node_linked(row.first)) {
      run.error = kErrCornerNode;
      return false;
    }
    if (!align_v_boundaries(row.first, row.first)) return false;
    if (j == 0) {
      *grid = row;
      continue;
    }
    if (!vdamesh_node_linked(grid->first) ||
        !merge_u_halves(grid->first, row.first, grid->u_lines, grid->v_lines, row.u_lines, &row.v_lines)) {
      run.error = kErrCornerNode;
      return false;
    }
  }
  if (!vdamesh_node_linked(grid->first)) {
    run.error = kErrCornerNode;
    return false;
  }
  return align_u_boundaries(grid->first, grid->first) != 0;
}

}  // namespace

int vdamesh_node_linked(const GridNode* node) {
  return node && node->u_prev && node->u_next && node->v_prev && node->v_next ? 1 : 0;
}

void vdamesh_knot_tolerances(VdameshRun& run, int32_t rows, const double* v_breaks, int32_t columns,
                             const double* u_breaks) {
  run.parameter_spacing = kFirstSpacing;
  run.parameter_tol = kFirstSpacing / 10;
  const struct {
    int32_t n;
    const double* breaks;
  } directions[2] = {{rows, v_breaks}, {columns, u_breaks}};
  for (const auto& d : directions)
    for (int32_t i = 1; i <= d.n; ++i) {
      const double width = d.breaks[i + 1] - d.breaks[i];
      if (width < run.parameter_spacing) {
        run.parameter_spacing = width;
        run.parameter_tol = width / 10;
      }
    }
  run.tiny = kTinyParameter;
}

int vdamesh_run_group(VdameshEngine* engine, int32_t rows, int32_t columns, trimk::TrimLoop* const* loops,
                      double chord_tol, double edge_length_tol, TriangleArray& triangles, TriangleArray* second,
                      UtilHandle* basis) {
  VdameshRun& run = engine->run;
  if (!vdamesh_run_begin(run)) return 0;
  // Each run reports its own cause.
  run.error = 0;
  run.rows = rows;
  run.columns = columns;
  run.inserted_points = 0;
  run.triangles = &triangles;
  run.second = second;
  const size_t first_count = triangles.count;
  const size_t first_second = second ? second->count : 0;
  if (rows < 1 || columns < 1 || !run.v_breaks || !run.u_breaks || !run.definition || !basis) {
    run.error = kErrUnknown;
    vdamesh_run_end(run);
    return 0;
  }
  if (!vdamesh_alloc_buffers(run, static_cast<size_t>(rows) * static_cast<size_t>(columns), kBufferPoints)) {
    vdamesh_run_end(run);
    return 0;
  }
  run.chord_tol = chord_tol;
  run.edge_length_tol = edge_length_tol;
  // Against the parameter tolerance of the run before.
  run.chord_in_use = chord_tol > run.parameter_tol;
  run.edge_length_in_use = edge_length_tol > run.parameter_tol;
  if (!run.chord_in_use && !run.edge_length_in_use) {
    vdamesh_log(run, "ERROR :erraneous tolerances, give again");
    vdamesh_run_end(run);
    return 0;
  }
  vdamesh_knot_tolerances(run, rows, run.v_breaks, columns, run.u_breaks);
  const bool trimmed = loops && loops[0];
  run.loops = const_cast<trimk::TrimLoop**>(loops);
  Piece grid;
  bool ok = !trimmed || build_loop_boxes(run, loops, &run.loop_boxes);
  ok = ok && build_grid(run, basis, trimmed ? loops : nullptr, &grid);
  ok = ok && (!trimmed || insert_trim_loops(grid.u_lines, grid.v_lines, loops, run.loop_boxes));
  const int counts[2] = {rows, columns};
  ok = ok && triangulate_cells(run, run.definition, counts, trimmed ? loops : nullptr, run.loop_boxes,
                               grid.u_lines, grid.v_lines, triangles, second);
  if (ok) {
    free_u_lines(grid.u_lines);
    free_v_lines(grid.v_lines);
  } else {
    // Back to the group's start; the lines go with the pools.
    triangles.count = first_count;
    if (second) second->count = first_second;
    if (run.error == 0) run.error = kErrUnknown;
  }
  vdamesh_run_end(run);
  return ok ? 1 : 0;
}

}  // namespace vdm

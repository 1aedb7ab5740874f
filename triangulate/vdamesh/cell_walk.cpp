// The cell walk over a run's grid.
#include "triangulate/vdamesh/cell_walk.h"

#include "triangulate/vdamesh/cell_polygons.h"
#include "triangulate/vdamesh/vdamesh_sweep.h"
#include "triangulate/vdamesh/grid_companions.h"

namespace vdm {

int triangulate_cells(VdameshRun& run, UtilHandle* definition, const int* patch_counts,
                      trimk::TrimLoop* const* loops, const LoopBox* boxes, VertexList* u_lines,
                      VertexList* /*v_lines*/, TriangleArray& out, TriangleArray* second) {
  if (!u_lines) return 1;
  // Open the ring for the walk; closed again on the way out.
  VertexList* const last = u_lines->prev;
  last->next = nullptr;
  int result = 1;
  for (VertexList* line = next_nonempty_line(u_lines); line && result; line = next_nonempty_line(line)) {
    GridNode* right = line->first;
    GridNode* left = right->u_prev;
    if (!left) continue;
    bool end = false, trimmed = false;
    CellCorners cell;
    scan_cell_u(&left, &right, &cell, &end, &trimmed);
    for (;;) {
      if (trimmed) {
        gather_cell_polygons(cell.bl, cell.tl, cell.tr, cell.br, run.polygons);
        if (!triangulate_cell_polygons(definition, patch_counts[0], patch_counts[1], loops, boxes, run.polygons,
                                       cell.bl, cell.tl, cell.tr, cell.br, out, second)) {
          result = 0;
          break;
        }
      } else if (cell.bl->type == kNodeInside && cell.br->type == kNodeInside && cell.tr->type == kNodeInside &&
                 cell.tl->type == kNodeInside) {
        if (!triangulate_cell_sides(run, cell, definition, patch_counts, out, second)) {
          result = 0;
          break;
        }
      }
      trimmed = false;
      if (end) break;
      scan_cell_u(&left, &right, &cell, &end, &trimmed);
    }
  }
  last->next = u_lines;
  return result;
}

}  // namespace vdm

// The cell walk over a run's grid.
#include "triangulate/vdamesh/cell_walk.h"

#include "triangulate/vdamesh/cell_polygons.h"
#include "triangulate/vdamesh/vdamesh_sweep.h"

namespace vdm {

int triangulate_cells(VdameshRun& run, UtilHandle* definition, const int* patch_counts,
                      trimk::TrimLoop* const* loops, const LoopBox* boxes, VertexList* u_lines,
                      VertexList* /*v_lines*/, TriangleArray& out, TriangleArray* second) {
  return FirstEngineCellWalk::walk(u_lines, [&](const CellCorners& cell, bool trimmed) {
    if (trimmed) {
      gather_cell_polygons(cell.bl, cell.tl, cell.tr, cell.br, run.polygons);
      return triangulate_cell_polygons(definition, patch_counts[0], patch_counts[1], loops, boxes, run.polygons,
                                       cell.bl, cell.tl, cell.tr, cell.br, out, second) != 0;
    }
    if (cell.bl->type == kNodeInside && cell.br->type == kNodeInside && cell.tr->type == kNodeInside &&
        cell.tl->type == kNodeInside)
      return triangulate_cell_sides(run, cell, definition, patch_counts, out, second) != 0;
    return true;
  });
}

}  // namespace vdm

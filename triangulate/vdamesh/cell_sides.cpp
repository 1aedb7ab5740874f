// Finding a cell of the walk and triangulating an untrimmed one.
#include "triangulate/vdamesh/cell_walk.h"
#include "triangulate/vdamesh/grid_companions.h"
#include "triangulate/vdamesh/vdamesh_output.h"

namespace vdm {

double FirstEngineCellWalkPolicy::level() { return vdamesh_current_run().parameter_tol; }
VertexList* FirstEngineCellWalkPolicy::next_line(VertexList* line) { return next_nonempty_line(line); }

void scan_cell_u(GridNode** left, GridNode** right, CellCorners* cell, bool* end, bool* trimmed) {
  FirstEngineCellWalk::scan(left, right, cell, end, trimmed);
}

int emit_node_triangle(VdameshRun& run, const GridNode* a, const GridNode* b, const GridNode* c,
                       UtilHandle* definition, const int* /*patch_counts*/, TriangleArray& out,
                       TriangleArray* second) {
  return emit_uv_triangle(run, definition, trimk::TrimUV{c->u, c->v}, trimk::TrimUV{b->u, b->v},
                          trimk::TrimUV{a->u, a->v}, out, second);
}

int triangulate_cell_sides(VdameshRun& run, const CellCorners& cell, UtilHandle* definition,
                           const int* patch_counts, TriangleArray& out, TriangleArray* second) {
  return FirstEngineCellWalk::sides(cell, [&](const GridNode* a, const GridNode* b, const GridNode* c) {
    return emit_node_triangle(run, c, b, a, definition, patch_counts, out, second) != 0;
  });
}

}  // namespace vdm

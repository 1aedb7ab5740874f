#include "triangulate/patchmesh/patchmesh_walk.h"

#include <cmath>

#include "triangulate/patchmesh/patchmesh_bezier.h"
#include "triangulate/patchmesh/patchmesh_cells.h"
#include "triangulate/patchmesh/patchmesh_grid.h"
#include "triangulate/patchmesh/patchmesh_loops.h"
#include "triangulate/patchmesh/patchmesh_output.h"

namespace pmesh {

namespace {

struct WalkPolicy {
  using Node = GridNode2;
  using List = VertexList2;
  static double level() { return kCellTol2; }
  static VertexList2* next_line(VertexList2* line) { return next_used_list2(line); }
  static const VertexList2* u_line_of(const GridNode2* n) { return n->u_line_end; }
};

using Walk = vdm::CellWalk<WalkPolicy>;

bool inside(const GridNode2* n) { return n->type == kNodeInside2; }

}  // namespace

void scan_cell_u2(GridNode2** lower, GridNode2** upper, CellCorners2* cell, bool* end, bool* cut) {
  Walk::scan(lower, upper, cell, end, cut);
}

void cell_normal2(const PatchRun2& run, const GridNode2* ll, const GridNode2* lr, const GridNode2* ur,
                  const GridNode2* ul, double out[3]) {
  const GridNode2* corners[4] = {ll, lr, ur, ul};
  double c[4][3];
  for (int k = 0; k < 4; ++k) eval_grid_point2(run.grid, run.n, run.m, corners[k]->u, corners[k]->v, c[k]);
  int i0 = 0, i1 = 1, i2 = 2;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4, k = (i + 2) % 4;
    if (!same_xyz2(c[i], c[j]) && !same_xyz2(c[j], c[k]) && !same_xyz2(c[i], c[k])) {
      i0 = i;
      i1 = j;
      i2 = k;
      break;
    }
  }
  const double a[3] = {c[i1][0] - c[i0][0], c[i1][1] - c[i0][1], c[i1][2] - c[i0][2]};
  const double b[3] = {c[i2][0] - c[i0][0], c[i2][1] - c[i0][1], c[i2][2] - c[i0][2]};
  cross3_2(b, a, out);
  const double len = std::sqrt(dot3_2(out, out));
  if (len > 0)
    for (int k = 0; k < 3; ++k) out[k] /= len;
}

int triangulate_cell_sides2(PatchRun2& run, const CellCorners2& cell) {
  return Walk::sides(cell, [&](const GridNode2* a, const GridNode2* b, const GridNode2* c) {
    return emit_node_triangle2(run, a, b, c) != 0;
  });
}

int triangulate_cells2(PatchRun2& run, const SubGrid2& grid) {
  return Walk::walk(grid.u_lines, [&](const CellCorners2& cell, bool cut) {
    cell_normal2(run, cell.bl, cell.tl, cell.tr, cell.br, run.reference_normal);
    if (cut) {
      // A loop that cannot be followed cuts the cell short; the run goes on.
      gather_cell_polygons2(run, cell.bl, cell.tl, cell.tr, cell.br);
      return triangulate_cell_polygons2(run, run.polygons) != 0;
    }
    if (inside(cell.bl) && inside(cell.br) && inside(cell.tr) && inside(cell.tl))
      return triangulate_cell_sides2(run, cell) != 0;
    return true;
  });
}

}  // namespace pmesh

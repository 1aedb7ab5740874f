#include "triangulate/vdamesh/cell_polygons.h"

#include "triangulate/vdamesh/cell_polygons_core.h"
#include "triangulate/vdamesh/trim_insertion.h"
#include "triangulate/vdamesh/vdamesh_output.h"

namespace vdm {

namespace {

struct FirstEngineGather {
  using Node = GridNode;
  using Run = VdameshRun;
  static constexpr double kSame = 2.220446049250313e-16;  // 2^-52
  static double side_tol(const VdameshRun& run) { return run.parameter_tol; }
  static uint32_t next_stamp(VdameshRun& run) {
    // Starts at 1: nodes fresh from the pool carry 0.
    if (++run.walk_stamp >= kStampWalkLimit) run.walk_stamp = 1;
    return run.walk_stamp;
  }
  static uint32_t stamp(const VdameshRun& run) { return run.walk_stamp; }
  static int direction(const GridNode* from, const GridNode* to) {
    return segment_direction({from->u, from->v}, {to->u, to->v});
  }
};

using Gather = CellGather<FirstEngineGather>;

}  // namespace

int node_in_box(double u, double v, const GridNode* bl, const GridNode* tr) { return Gather::in_box(u, v, bl, tr); }

int direction_code(const GridNode* node, const GridNode* from) { return FirstEngineGather::direction(from, node); }

int trim_next_in_cell(const GridNode* node, const GridNode* bl, const GridNode* tr) {
  return Gather::trim_next_in_cell(node, bl, tr);
}

int trim_prev_in_cell(const GridNode* node, const GridNode* bl, const GridNode* tr) {
  return Gather::trim_prev_in_cell(node, bl, tr);
}

int collinear_nodes(const GridNode* node, const GridNode* two_back, int* kind, const GridNode* one_back) {
  return Gather::collinear(node, two_back, kind, one_back);
}

void shift_polygon(CellPolygon& polygon) { Gather::shift(polygon); }

void number_polygon(CellPolygon& polygon) { Gather::number(polygon); }

void prune_polygon_tail(CellPolygon& polygon) { Gather::prune_tail(polygon); }

int follow_trim_in_cell(int mode, GridNode* walker, int side, GridNode* first, GridNode* bl, GridNode* tl,
                        GridNode* tr, GridNode* br, CellPolygon& polygon) {
  return Gather::follow_trim(vdamesh_current_run(), mode, walker, side, first, {bl, tl, tr, br}, polygon);
}

void gather_cell_polygons(GridNode* bl, GridNode* tl, GridNode* tr, GridNode* br, PolygonSet& set) {
  Gather::gather(vdamesh_current_run(), bl, tl, tr, br, set);
}

}  // namespace vdm

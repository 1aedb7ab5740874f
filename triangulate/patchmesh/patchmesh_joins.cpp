#include "triangulate/patchmesh/patchmesh_joins.h"

#include "triangulate/patchmesh/patchmesh_grid.h"
#include "triangulate/vdamesh/grid_join_walk.h"

namespace pmesh {

namespace {

struct Ops {
  using Node = GridNode2;
  using List = VertexList2;
  GridPool2* pool = nullptr;
  int32_t* error = nullptr;
  double tolerance() const { return kGridTol2; }
  void free_node(Node* n) { free_node2(*pool, n); }
  void free_list(List* l) { free_list2(*pool, l); }
  void remove_list(List* l, List** head) { remove_list2(*pool, l, head); }
  int merge_list_rings(List* into, List* other) {
    merge_list_rings2(into, other);
    return 1;
  }
  Node* new_inside_node() { return new_node2(*pool, kNodeInside2, 0, 0); }
  int copy_node_data(Node* to, const Node* from) {
    int32_t scratch = 0;
    return copy_node_data2(to, from, error ? error : &scratch);
  }
  void link_into_u_line(Node* n, Node* place) { link_node2(kFamilyULine2, n, place); }
  void link_into_v_line(Node* n, Node* place) { link_node2(kFamilyVLine2, n, place); }
};

using Join = grid_walk::GridJoin<Ops>;
constexpr auto kAlongU = grid_walk::along_u<GridNode2, VertexList2>(&GridNode2::u_line_end, &GridNode2::v_line_end);
constexpr auto kAlongV = grid_walk::along_v<GridNode2, VertexList2>(&GridNode2::u_line_end, &GridNode2::v_line_end);

}  // namespace

int merge_v_halves2(GridPool2& pool, SubGrid2& low, SubGrid2& high) {
  Ops ops{&pool};
  return Join{ops}.merge(kAlongU, low.corner, high.corner, low.u_lines, low.v_lines, high.u_lines, high.v_lines);
}

int merge_u_halves2(GridPool2& pool, SubGrid2& low, SubGrid2& high) {
  Ops ops{&pool};
  return Join{ops}.merge(kAlongV, low.corner, high.corner, low.v_lines, low.u_lines, high.v_lines, high.u_lines);
}

void join_u_boundary2(int survivor, int link, GridNode2* a, GridNode2* b, GridNode2** removed_node,
                      VertexList2** removed_list) {
  Ops ops;
  Join{ops}.join_pair(kAlongU, survivor, link, a, b, removed_node, removed_list);
}

void join_v_boundary2(int survivor, int link, GridNode2* a, GridNode2* b, GridNode2** removed_node,
                      VertexList2** removed_list) {
  Ops ops;
  Join{ops}.join_pair(kAlongV, survivor, link, a, b, removed_node, removed_list);
}

int align_v_boundaries2(GridPool2& pool, const SubGrid2& grid, int32_t* error) {
  Ops ops{&pool, error};
  return Join{ops}.align(kAlongU, grid.corner, grid.corner);
}

int align_u_boundaries2(GridPool2& pool, const SubGrid2& grid, int32_t* error) {
  Ops ops{&pool, error};
  return Join{ops}.align(kAlongV, grid.corner, grid.corner);
}

}  // namespace pmesh

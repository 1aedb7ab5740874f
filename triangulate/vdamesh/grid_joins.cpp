#include "triangulate/vdamesh/grid_joins.h"

#include "triangulate/vdamesh/grid_join_walk.h"
#include "triangulate/vdamesh/vdamesh_output.h"

namespace vdm {

namespace {

struct Ops {
  using Node = GridNode;
  using List = VertexList;
  double tolerance() { return vdamesh_current_run().parameter_tol; }
  void free_node(Node* n) { vdm::free_node(n); }
  void free_list(List* l) { vdm::free_list(l); }
  void remove_list(List* l, List** head) { vdm::remove_list(l, head); }
  int merge_list_rings(List* into, List* other) { return vdm::merge_list_rings(into, other); }
  Node* new_inside_node() {
    Node* n = nullptr;
    return new_node(kNodeInside, 0, 0, &n) ? n : nullptr;
  }
  int copy_node_data(Node* to, const Node* from) { return vdm::copy_node_data(to, from); }
  void link_into_u_line(Node* n, Node* place) { link_node(kLinkULine, n, place); }
  void link_into_v_line(Node* n, Node* place) { link_node(1, n, place); }
};

Ops ops;
grid_walk::GridJoin<Ops> join{ops};
constexpr auto kAlongU = grid_walk::along_u<GridNode, VertexList>(&GridNode::u_line_end, &GridNode::v_line_end);
constexpr auto kAlongV = grid_walk::along_v<GridNode, VertexList>(&GridNode::u_line_end, &GridNode::v_line_end);

}  // namespace

int merge_v_halves(GridNode* lower_first, GridNode* upper_first, VertexList* lower_u_lines,
                   VertexList* lower_v_lines, VertexList* upper_u_lines, VertexList* upper_v_lines) {
  return join.merge(kAlongU, lower_first, upper_first, lower_u_lines, lower_v_lines, upper_u_lines,
                     upper_v_lines);
}

int merge_u_halves(GridNode* left_first, GridNode* right_first, VertexList* left_u_lines,
                   VertexList* left_v_lines, VertexList* right_u_lines, VertexList** right_v_lines) {
  if (!right_v_lines) return 0;
  return join.merge(kAlongV, left_first, right_first, left_v_lines, left_u_lines, *right_v_lines,
                     right_u_lines);
}

int align_v_boundaries(GridNode* first, GridNode* same_first) {
  return join.align(kAlongU, first, same_first);
}

int align_u_boundaries(GridNode* first, GridNode* same_first) {
  return join.align(kAlongV, first, same_first);
}

void join_u_boundary(int survivor, int link, GridNode* a, GridNode* b, GridNode** removed_node,
                     VertexList** removed_list) {
  join.join_pair(kAlongU, survivor, link, a, b, removed_node, removed_list);
}

void join_v_boundary(int survivor, int link, GridNode* a, GridNode* b, GridNode** removed_node,
                     VertexList** removed_list) {
  join.join_pair(kAlongV, survivor, link, a, b, removed_node, removed_list);
}

void compare_u_step(const GridNode* a, const GridNode* b, int* decision) {
  join.compare_step(kAlongU, a, b, decision);
}

void compare_v_step(const GridNode* a, const GridNode* b, int* decision) {
  join.compare_step(kAlongV, a, b, decision);
}

}  // namespace vdm

#include "triangulate/patchmesh/patchmesh_grid.h"

#include "triangulate/patchmesh/patchmesh_run.h"

namespace pmesh {

GridPool2::GridPool2(GridPool2&& other) noexcept { adopt_pool2(*this, other); }

GridPool2& GridPool2::operator=(GridPool2&& other) noexcept {
  if (this != &other) {
    drain_node_pool2(*this);
    drain_list_pool2(*this);
    memory_failed = false;
    adopt_pool2(*this, other);
  }
  return *this;
}

GridPool2::~GridPool2() {
  drain_node_pool2(*this);
  drain_list_pool2(*this);
}

GridNode2* alloc_node2(GridPool2&) { return nullptr; }
VertexList2* alloc_list2(GridPool2&) { return nullptr; }
GridNode2* new_node2(GridPool2&, int32_t, double, double) { return nullptr; }
VertexList2* new_list2(GridPool2&, double, double, double) { return nullptr; }
void free_node2(GridPool2&, GridNode2*) {}
void free_list2(GridPool2&, VertexList2*) {}
void drain_node_pool2(GridPool2&) {}
void drain_list_pool2(GridPool2&) {}
void adopt_pool2(GridPool2&, GridPool2&) {}
void link_node2(int, GridNode2*, GridNode2*) {}
int insert_node_by_v2(GridNode2*, GridNode2*, GridNode2**) { return 0; }
int insert_node_by_u2(GridNode2*, GridNode2*, GridNode2**) { return 0; }
GridNode2* find_node_on_line2(GridNode2*, double, double) { return nullptr; }
void release_trim_node2(GridPool2&, GridNode2*) {}
void unlink_node2(GridPool2&, GridNode2*) {}
void remove_list2(GridPool2&, VertexList2*, VertexList2**) {}
void merge_list_rings2(VertexList2*, VertexList2*) {}
int copy_node_data2(GridNode2*, const GridNode2*, int32_t*) { return 0; }
VertexList2* next_used_list2(VertexList2*) { return nullptr; }
void free_trim_chain2(GridPool2&, GridNode2*) {}
void free_v_column2(GridPool2&, GridNode2*) {}
void free_u_lists2(GridPool2&, VertexList2*) {}
void free_v_lists2(GridPool2&, VertexList2*) {}
void print_hlist2(const PatchRun2&, const VertexList2*, const VertexList2*) {}

}  // namespace pmesh

#include "triangulate/vdamesh/grid_nodes.h"

#include "triangulate/vdamesh/grid_rings.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "util/utilmem.h"

namespace vdm {

// Blocks of records handed out in order; the run frees them at its end.
struct GridNodeBlock {
  GridNodeBlock* next = nullptr;
  size_t used = 0;
  GridNode items[512];
};

struct VertexListBlock {
  VertexListBlock* next = nullptr;
  size_t used = 0;
  VertexList items[256];
};

namespace {

bool is_crossing(const GridNode* n) {
  return n->type == kNodeCrossU || n->type == kNodeCrossV || n->type == kNodeCrossBoth ||
         n->type == kNodeTrimOnLine;
}

}  // namespace

// ---- records ---------------------------------------------------------------------

using grid_rings::free_records;
using grid_rings::take_record;

GridNode* alloc_node() {
  VdameshRun& run = vdamesh_current_run();
  GridNode* node = take_record(run.node_pool, run.pooled_nodes, &GridNode::v_next, run.node_blocks);
  if (!node) vdamesh_report_memory(run);
  return node;
}

void free_node(GridNode* node) {
  if (!node) return;
  VdameshRun& run = vdamesh_current_run();
  grid_rings::pool_node(node, run.node_pool, run.pooled_nodes, kStampPooled);
}

void drain_node_pool() {
  VdameshRun& run = vdamesh_current_run();
  free_records(run.node_pool, run.pooled_nodes, run.node_blocks);
}

VertexList* alloc_list() {
  VdameshRun& run = vdamesh_current_run();
  VertexList* list = take_record(run.list_pool, run.pooled_lists, &VertexList::next, run.list_blocks);
  if (!list) run.memory_exhausted = true;
  return list;
}

void free_list(VertexList* list) {
  if (!list) return;
  VdameshRun& run = vdamesh_current_run();
  grid_rings::pool_list(list, run.list_pool, run.pooled_lists);
}

void drain_list_pool() {
  VdameshRun& run = vdamesh_current_run();
  free_records(run.list_pool, run.pooled_lists, run.list_blocks);
}

int new_node(int32_t type, double u, double v, GridNode** out) {
  GridNode* node = alloc_node();
  *out = node;
  if (!node) return 0;
  node->u = u;
  node->v = v;
  node->type = type;
  node->stamp = kStampNew;
  return 1;
}

int new_list(double coordinate, double low, double high, VertexList** out) {
  VertexList* list = alloc_list();
  *out = list;
  if (!list) return 0;
  list->coordinate = coordinate;
  list->low = low;
  list->high = high;
  list->prev = list->next = list;
  return 1;
}

// ---- links -----------------------------------------------------------------------

int link_node(int direction, GridNode* node, GridNode* place) {
  grid_rings::link_node(direction == kLinkULine, node, place);
  return 1;
}

int insert_node_by_u(GridNode* start, GridNode* node, int check, GridNode** existing) {
  return grid_rings::insert_node_along<&GridNode::u, &GridNode::u_prev, &GridNode::u_next>(
      start, node, check, existing, vdamesh_current_run().parameter_tol);
}

int insert_node_by_v(GridNode* start, GridNode* node, int check, GridNode** existing) {
  return grid_rings::insert_node_along<&GridNode::v, &GridNode::v_prev, &GridNode::v_next>(
      start, node, check, existing, vdamesh_current_run().parameter_tol);
}

void release_trim_node(GridNode* node) {
  grid_rings::clear_links(node);
  free_node(node);
}

void unlink_node(GridNode* node) {
  grid_rings::join_neighbours(node);
  free_node(node);
}

void free_trim_chain(GridNode* node) {
  grid_rings::free_trim_chain(node, is_crossing, free_node);
}

int copy_node_data(GridNode* destination, const GridNode* source) {
  if (!destination) {
    vdamesh_current_run().error = kErrNodeCopy;
    return 0;
  }
  destination->type = source->type;
  destination->loop = source->loop;
  destination->point = source->point;
  return 1;
}

// ---- line rings ------------------------------------------------------------------

void remove_list(VertexList* list, VertexList** head) {
  grid_rings::unhook_list(list, head);
  free_list(list);
}

int merge_list_rings(VertexList* destination, VertexList* other_ring) {
  return grid_rings::merge_list_rings(destination, other_ring, vdamesh_current_run().parameter_tol);
}

}  // namespace vdm

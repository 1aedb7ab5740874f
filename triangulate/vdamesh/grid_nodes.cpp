#include "triangulate/vdamesh/grid_nodes.h"

#include <cmath>
#include <iterator>
#include <new>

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

bool same_place(const GridNode* a, const GridNode* b, double eps) {
  return std::fabs(a->u - b->u) <= eps && std::fabs(a->v - b->v) <= eps;
}

// A neighbour that exists and is not the node itself.
GridNode* other(GridNode* neighbour, const GridNode* node) {
  return neighbour != node ? neighbour : nullptr;
}

}  // namespace

// ---- records ---------------------------------------------------------------------

namespace {

// A pooled record (cleared), else the next one of the newest block; null when
// no block can be had.
template <typename Record, typename Block>
Record* take_record(Record*& pool, size_t& pooled, Record* Record::*link, Block*& blocks) {
  if (Record* record = pool) {
    pool = record->*link;
    --pooled;
    *record = Record{};
    return record;
  }
  if (!blocks || blocks->used == std::size(blocks->items)) {
    void* memory = mm_malloc(sizeof(Block));
    if (!memory) return nullptr;
    Block* block = new (memory) Block;
    block->next = blocks;
    blocks = block;
  }
  return &blocks->items[blocks->used++];
}

template <typename Record, typename Block>
void free_records(Record*& pool, size_t& pooled, Block*& blocks) {
  while (Block* block = blocks) {
    blocks = block->next;
    mm_free(block);
  }
  pool = nullptr;
  pooled = 0;
}

}  // namespace

GridNode* alloc_node() {
  VdameshRun& run = vdamesh_current_run();
  GridNode* node = take_record(run.node_pool, run.pooled_nodes, &GridNode::v_next, run.node_blocks);
  if (!node) vdamesh_report_memory(run);
  return node;
}

void free_node(GridNode* node) {
  if (!node) return;
  VdameshRun& run = vdamesh_current_run();
  if (node->stamp != kStampPooled) {
    node->stamp = kStampPooled;
    node->v_next = run.node_pool;
    run.node_pool = node;
    ++run.pooled_nodes;
  }
  node->v_prev = node->u_prev = node->u_next = nullptr;
  node->u_line_end = node->v_line_end = nullptr;
  node->trim_prev = node->trim_next = nullptr;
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
  list->prev = nullptr;
  list->first = list->last = nullptr;
  list->next = run.list_pool;
  run.list_pool = list;
  ++run.pooled_lists;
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
  if (direction == kLinkULine) {
    node->v_prev = place->v_prev;
    node->v_next = place;
    place->v_prev->v_next = node;
    place->v_prev = node;
    node->u_prev = node->u_next = node;
  } else {
    node->u_prev = place->u_prev;
    node->u_next = place;
    place->u_prev->u_next = node;
    place->u_prev = node;
    node->v_prev = node->v_next = node;
  }
  return 1;
}

namespace {

// insert_node_by_u and insert_node_by_v: the coordinate along the line and
// the two ring links are chosen by the members.
template <double GridNode::*At, GridNode* GridNode::*Prev, GridNode* GridNode::*Next>
int insert_node_along(GridNode* start, GridNode* node, int check, GridNode** existing) {
  GridNode* at = start->*Next;
  if (node->*At > start->*At) {
    GridNode* last = start->*Prev;
    at = start;
    while (at != last && at->*At < node->*At) at = at->*Next;
  }
  if (node->*At > at->*At) return 0;
  GridNode* before = at->*Prev;
  if (check) {
    const double eps = vdamesh_current_run().parameter_tol;
    GridNode* same = same_place(before, node, eps) ? before : same_place(at, node, eps) ? at : nullptr;
    if (same) {
      if (existing) *existing = same;
      return 2;
    }
  }
  node->*Prev = before;
  node->*Next = at;
  before->*Next = node;
  at->*Prev = node;
  return 1;
}

}  // namespace

int insert_node_by_u(GridNode* start, GridNode* node, int check, GridNode** existing) {
  return insert_node_along<&GridNode::u, &GridNode::u_prev, &GridNode::u_next>(start, node, check,
                                                                                existing);
}

int insert_node_by_v(GridNode* start, GridNode* node, int check, GridNode** existing) {
  return insert_node_along<&GridNode::v, &GridNode::v_prev, &GridNode::v_next>(start, node, check,
                                                                                existing);
}

void release_trim_node(GridNode* node) {
  node->trim_prev = node->trim_next = nullptr;
  node->u_prev = node->u_next = node->v_prev = node->v_next = nullptr;
  node->u_line_end = node->v_line_end = nullptr;
  free_node(node);
}

void unlink_node(GridNode* node) {
  if (GridNode* p = other(node->v_prev, node)) p->v_next = other(node->v_next, node);
  if (GridNode* n = other(node->v_next, node)) n->v_prev = other(node->v_prev, node);
  if (GridNode* p = other(node->u_prev, node)) p->u_next = other(node->u_next, node);
  if (GridNode* n = other(node->u_next, node)) n->u_prev = other(node->u_prev, node);
  if (GridNode* p = other(node->trim_prev, node)) p->trim_next = other(node->trim_next, node);
  if (GridNode* n = other(node->trim_next, node)) n->trim_prev = other(node->trim_prev, node);
  free_node(node);
}

void free_trim_chain(GridNode* node) {
  while (node) {
    GridNode* next = node->trim_next;
    node->trim_next = nullptr;
    if (!is_crossing(node)) free_node(node);
    node = next;
  }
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
  if (list->next == list) {
    if (*head == list) *head = nullptr;
  } else {
    if (*head == list) *head = list->next;
    list->prev->next = list->next;
    list->next->prev = list->prev;
  }
  free_list(list);
}

namespace {

// a lies before b in a ring of lines.
bool list_before(const VertexList* a, const VertexList* b, double eps) {
  if (b->coordinate - a->coordinate > eps) return true;
  return std::fabs(b->coordinate - a->coordinate) <= eps && a->low < b->low;
}

void link_list_before(VertexList* list, VertexList* at) {
  list->prev = at->prev;
  list->next = at;
  at->prev->next = list;
  at->prev = list;
}

}  // namespace

int merge_list_rings(VertexList* destination, VertexList* other_ring) {
  if (!other_ring) return 1;
  if (!destination) return 0;
  const double eps = vdamesh_current_run().parameter_tol;
  other_ring->prev->next = nullptr;  // open the incoming ring into a chain
  VertexList* last = destination->prev;
  VertexList* at = destination;
  for (VertexList* list = other_ring; list;) {
    VertexList* following = list->next;
    while (at != last && list_before(at, list, eps)) at = at->next;
    if (at == last && list_before(last, list, eps)) {
      // Beyond the last list: it becomes the last.
      link_list_before(list, destination);
      last = at = list;
    } else {
      link_list_before(list, at);
    }
    list = following;
  }
  return 1;
}

}  // namespace vdm

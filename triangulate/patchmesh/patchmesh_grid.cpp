#include "triangulate/patchmesh/patchmesh_grid.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "triangulate/patchmesh/patchmesh_run.h"
#include "triangulate/vdamesh/grid_rings.h"

namespace pmesh {

// Blocks of records handed out in order; draining the pool frees them.
struct GridNodeBlock2 {
  GridNodeBlock2* next = nullptr;
  size_t used = 0;
  GridNode2 items[512];
};

struct VertexListBlock2 {
  VertexListBlock2* next = nullptr;
  size_t used = 0;
  VertexList2 items[256];
};

namespace {

bool on_line(const GridNode2* n) {
  return n->type == kNodeCrossU2 || n->type == kNodeCrossV2 || n->type == kNodeCrossBoth2 ||
         n->type == kNodeTrimOnLine2;
}

void memory_exhausted(GridPool2& pool) {
  const char* text = "ERROR, memory exhausted\n";
  if (pool.log)
    pool.log(pool.log_data, text);
  else
    std::fputs(text, stderr);
  pool.memory_exhausted = true;
}

// Appends the blocks of chain from to the chain into.
template <typename Block>
void splice_blocks(Block*& into, Block*& from) {
  if (!from) return;
  Block* tail = from;
  while (tail->next) tail = tail->next;
  tail->next = into;
  into = from;
  from = nullptr;
}

}  // namespace

// ---- pools -------------------------------------------------------------------------

GridPool2::GridPool2(GridPool2&& other) noexcept : log(other.log), log_data(other.log_data) {
  adopt_pool2(*this, other);
}

GridPool2& GridPool2::operator=(GridPool2&& other) noexcept {
  if (this != &other) {
    drain_node_pool2(*this);
    drain_list_pool2(*this);
    memory_exhausted = false;
    log = other.log;
    log_data = other.log_data;
    adopt_pool2(*this, other);
  }
  return *this;
}

GridPool2::~GridPool2() {
  drain_node_pool2(*this);
  drain_list_pool2(*this);
}

GridNode2* alloc_node2(GridPool2& pool) {
  GridNode2* node = grid_rings::take_record(pool.nodes, pool.pooled_nodes, &GridNode2::v_next, pool.node_blocks);
  if (!node) memory_exhausted(pool);
  return node;
}

VertexList2* alloc_list2(GridPool2& pool) {
  VertexList2* list = grid_rings::take_record(pool.lists, pool.pooled_lists, &VertexList2::next, pool.list_blocks);
  if (!list) memory_exhausted(pool);
  return list;
}

GridNode2* new_node2(GridPool2& pool, int32_t type, double u, double v) {
  GridNode2* node = alloc_node2(pool);
  if (!node) return nullptr;
  node->u = u;
  node->v = v;
  node->type = type;
  node->stamp = kStampNew2;
  return node;
}

VertexList2* new_list2(GridPool2& pool, double coordinate, double low, double high) {
  VertexList2* list = alloc_list2(pool);
  if (!list) return nullptr;
  list->coordinate = coordinate;
  list->low = low;
  list->high = high;
  list->prev = list->next = list;
  return list;
}

void free_node2(GridPool2& pool, GridNode2* node) {
  if (node) grid_rings::pool_node(node, pool.nodes, pool.pooled_nodes, kStampPooled2);
}

void free_list2(GridPool2& pool, VertexList2* list) {
  if (list) grid_rings::pool_list(list, pool.lists, pool.pooled_lists);
}

void drain_node_pool2(GridPool2& pool) { grid_rings::free_records(pool.nodes, pool.pooled_nodes, pool.node_blocks); }

void drain_list_pool2(GridPool2& pool) { grid_rings::free_records(pool.lists, pool.pooled_lists, pool.list_blocks); }

void adopt_pool2(GridPool2& into, GridPool2& from) {
  if (&into == &from) return;
  // The free lists: from's records go on top of into's.
  if (from.nodes) {
    GridNode2* tail = from.nodes;
    while (tail->v_next) tail = tail->v_next;
    tail->v_next = into.nodes;
    into.nodes = from.nodes;
  }
  if (from.lists) {
    VertexList2* tail = from.lists;
    while (tail->next) tail = tail->next;
    tail->next = into.lists;
    into.lists = from.lists;
  }
  into.pooled_nodes += from.pooled_nodes;
  into.pooled_lists += from.pooled_lists;
  // Taking goes on from into's newest block; a partly used block of from
  // further down the chain simply stays partly used.
  splice_blocks(into.node_blocks, from.node_blocks);
  splice_blocks(into.list_blocks, from.list_blocks);
  into.memory_exhausted = into.memory_exhausted || from.memory_exhausted;
  from.nodes = nullptr;
  from.lists = nullptr;
  from.pooled_nodes = from.pooled_lists = 0;
  from.memory_exhausted = false;
}

// ---- links -------------------------------------------------------------------------

void link_node2(int family, GridNode2* node, GridNode2* place) {
  grid_rings::link_node(family == kFamilyULine2, node, place);
}

int insert_node_by_v2(GridNode2* first, GridNode2* node, GridNode2** existing) {
  return grid_rings::insert_node_along<&GridNode2::v, &GridNode2::v_prev, &GridNode2::v_next>(first, node, 1,
                                                                                             existing, kGridTol2);
}

int insert_node_by_u2(GridNode2* first, GridNode2* node, GridNode2** existing) {
  return grid_rings::insert_node_along<&GridNode2::u, &GridNode2::u_prev, &GridNode2::u_next>(first, node, 1,
                                                                                             existing, kGridTol2);
}

GridNode2* find_node_on_line2(GridNode2* first, double u, double v) {
  if (!first) return nullptr;
  GridNode2* n = first;
  do {
    if (std::fabs(n->u - u) <= kGridTol2 && std::fabs(n->v - v) <= kGridTol2) return n;
    n = n->v_next;
  } while (n && n != first);
  return nullptr;
}

void release_trim_node2(GridPool2& pool, GridNode2* node) {
  grid_rings::clear_links(node);
  free_node2(pool, node);
}

void unlink_node2(GridPool2& pool, GridNode2* node) {
  grid_rings::join_neighbours(node);
  free_node2(pool, node);
}

int copy_node_data2(GridNode2* destination, const GridNode2* source, int32_t* error) {
  if (!destination) {
    if (error) *error = kErrNodeCopy2;
    return 0;
  }
  destination->x = source->x;
  destination->y = source->y;
  destination->z = source->z;
  destination->type = source->type;
  destination->loop = source->loop;
  destination->segment = source->segment;
  return 1;
}

// ---- line rings ----------------------------------------------------------------------

void remove_list2(GridPool2& pool, VertexList2* list, VertexList2** head) {
  grid_rings::unhook_list(list, head);
  free_list2(pool, list);
}

void merge_list_rings2(VertexList2* destination, VertexList2* other) {
  grid_rings::merge_list_rings(destination, other, kGridTol2);
}

VertexList2* next_used_list2(VertexList2* list) { return grid_rings::next_nonempty_line(list); }

// ---- release of a grid ----------------------------------------------------------------

void free_trim_chain2(GridPool2& pool, GridNode2* node) {
  grid_rings::free_trim_chain(node, on_line, [&pool](GridNode2* n) { free_node2(pool, n); });
}

void free_v_column2(GridPool2& pool, GridNode2* node) {
  grid_rings::free_crossing_chain(node, kNodeCrossV2, [&pool](GridNode2* n) {
    GridNode2* const trims = n->trim_next;
    n->trim_next = nullptr;
    free_trim_chain2(pool, trims);
    unlink_node2(pool, n);
  });
}

void free_u_lists2(GridPool2& pool, VertexList2* u_lines) {
  grid_rings::free_u_lines<VertexList2, GridNode2>(
      u_lines, kNodeCrossU2, kNodeCrossV2, kStampPooled2,
      [&pool](GridNode2* n) {
        GridNode2* const trims = n->trim_next;
        n->trim_next = nullptr;
        free_trim_chain2(pool, trims);
      },
      [&pool](GridNode2* n) { free_v_column2(pool, n); }, [&pool](GridNode2* n) { free_node2(pool, n); },
      [&pool](VertexList2* l) { free_list2(pool, l); });
}

void free_v_lists2(GridPool2& pool, VertexList2* v_lines) {
  grid_rings::free_v_lines(v_lines, [&pool](VertexList2* l) { free_list2(pool, l); });
}

// ---- dump ------------------------------------------------------------------------------

namespace {

char type_mark(int32_t type) {
  switch (type) {
    case kNodeCrossU2: return 'u';
    case kNodeCrossV2: return 'v';
    case kNodeCrossBoth2: return 'b';
    case kNodeTrimInner2: return 't';
    case kNodeTrimOnLine2: return 'l';
    case kNodeOutside2: return 'o';
    case kNodeInside2: return 'i';
    default: return '?';
  }
}

void print_family(const PatchRun2& run, const char* name, const VertexList2* lines, bool u_lines) {
  if (!lines) return;
  const VertexList2* l = lines;
  char text[160];
  do {
    std::snprintf(text, sizeof text, "%s %.9g [%.9g, %.9g]:", name, l->coordinate, l->low, l->high);
    std::string line = text;
    const GridNode2* n = l->first;
    while (n) {
      std::snprintf(text, sizeof text, " %c(%.6g,%.6g)", type_mark(n->type), n->u, n->v);
      line += text;
      if (n == l->last) break;
      n = u_lines ? n->v_next : n->u_next;
      if (n == l->first) break;
    }
    line += '\n';
    patch_log2(run, line.c_str());
    l = l->next;
  } while (l && l != lines);
}

}  // namespace

void print_hlist2(const PatchRun2& run, const VertexList2* u_lines, const VertexList2* v_lines) {
  print_family(run, "u-line", u_lines, true);
  print_family(run, "v-line", v_lines, false);
}

}  // namespace pmesh

#include "mesh/repair/chains.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "mesh/tol_grid.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_cells.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace {

// The grid of points equal within the tolerance, for the current tolerance.
TolGrid tol_grid() { return TolGrid(point_tolerance); }
// The key of p's cell in it (p finite).
uint64_t tol_cell_key(const TolGrid& grid, const float* p) {
  TolGrid::Cell c;
  grid.cell_of(p, &c);
  return c.key();
}

// Leaves from this size on are searched through an index of their corners
// while chains are traced: a long chain would otherwise read its leaf once
// per point.
std::size_t g_indexed_leaf = 64;

// A big leaf's cells by the grid cell of each corner of their triangles:
// each key's cells by their place in the leaf's list.
struct CornerIndex {
  struct Cell {
    uint32_t place;
    TriRecord* rec;
  };
  TolGrid grid;
  std::unordered_map<uint64_t, std::vector<Cell>> cells;

  explicit CornerIndex(const TreeNode* leaf) : grid(tol_grid()) {
    uint32_t place = 0;
    for (TriCell* c = leaf->tris; c; c = c->next, ++place) {
      TriRecord* r = c->tri;
      if (!r || !r->topo) continue;
      uint64_t keys[3];
      int used = 0;
      for (MeshVertex* v : r->topo->v) {
        const float* p = vertex_point(v);
        if (!TolGrid::finite(p)) continue;
        const uint64_t k = tol_cell_key(grid, p);
        if (std::find(keys, keys + used, k) != keys + used) continue;
        keys[used++] = k;
        cells[k].push_back(Cell{place, r});
      }
    }
  }
  // The leaf's cells with a corner that may equal q, by place.
  void near(const float* q, std::vector<Cell>& out) const {
    out.clear();
    grid.each_near(q, [&](const TolGrid::Cell& k) {
      auto it = cells.find(k.key());
      if (it != cells.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    });
    std::sort(out.begin(), out.end(), [](const Cell& a, const Cell& b) { return a.place < b.place; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const Cell& a, const Cell& b) { return a.place == b.place; }),
              out.end());
  }

  // Per key, the first cell from each place on whose record may not carry
  // the stamp (records only gain the stamp of a pass while it lasts).
  struct Skips {
    uint32_t stamp = 0;
    std::vector<uint32_t> next;
  };
  std::unordered_map<const std::vector<Cell>*, Skips> skips;

  // The first cell of list from i on not stamped with stamp; list.size()
  // when none.
  uint32_t unstamped_from(const std::vector<Cell>& list, uint32_t i, uint32_t stamp) {
    Skips& sk = skips[&list];
    const auto n = static_cast<uint32_t>(list.size());
    if (sk.next.size() != n || sk.stamp != stamp) {
      sk.stamp = stamp;
      sk.next.resize(n);
      for (uint32_t k = 0; k < n; ++k) sk.next[k] = k;
    }
    uint32_t j = i;
    while (j < n) {
      if (sk.next[j] == j) {
        const TriRecord* r = list[j].rec;
        if (r->stamp != stamp) break;
        sk.next[j] = j + 1;
      }
      j = sk.next[j];
    }
    while (i < j) {
      const uint32_t k = sk.next[i];
      sk.next[i] = j;
      i = k;
    }
    return j;
  }

  // A list of cells near a point and the place reached in it.
  struct Head {
    const std::vector<Cell>* list;
    uint32_t at;
  };
  std::vector<Head> heads_;

  // The leaf's cells with a corner that may equal q whose records are not
  // stamped with stamp, by place, until take answers true: that record, or
  // null.
  template <class Take>
  TriRecord* first_near(const float* q, uint32_t stamp, Take&& take) {
    std::vector<Head>& heads = heads_;
    heads.clear();
    grid.each_near(q, [&](const TolGrid::Cell& k) {
      auto it = cells.find(k.key());
      if (it == cells.end()) return;
      // Cells sharing a key share a list: one head.
      for (const Head& h : heads)
        if (h.list == &it->second) return;
      heads.push_back(Head{&it->second, 0});
    });
    const auto m = static_cast<int>(heads.size());
    for (int h = 0; h < m; ++h) heads[h].at = unstamped_from(*heads[h].list, 0, stamp);
    for (;;) {
      const Cell* best = nullptr;
      for (int h = 0; h < m; ++h)
        if (heads[h].at < heads[h].list->size()) {
          const Cell& c = (*heads[h].list)[heads[h].at];
          if (!best || c.place < best->place) best = &c;
        }
      if (!best) return nullptr;
      TriRecord* r = best->rec;
      const uint32_t place = best->place;
      if (take(r)) return r;
      for (int h = 0; h < m; ++h)
        if (heads[h].at < heads[h].list->size() && (*heads[h].list)[heads[h].at].place == place)
          heads[h].at = unstamped_from(*heads[h].list, heads[h].at + 1, stamp);
    }
  }
};

// Every record of the tree by the grid cell of each of its corners, for a
// tree whose searches read many leaves (on a fan of triangles on one edge,
// every leaf's box holds the edge). Each key's cells are ordered as a walk of
// the tree reads them: by leaf (left before right), then by place in the
// leaf. A search answers the first cell whose leaf the walk over the search
// box reaches and whose record takes.
//
// With borders_only, a record is kept under a key only when one of its
// corners in that cell lies on a chain by the built-in rule: a search with
// that rule and the links as they were takes no other (the corner it takes at
// lies in one of the cells near the point, on a chain).
struct TreeCorners {
  struct Entry {
    uint32_t leaf;  // rank in the walk of all leaves
    uint32_t place;
    TriRecord* rec;
  };
  // The entries of one key, and the stamp its skip links were made for.
  struct List {
    uint32_t from, to;
    uint32_t stamp;
  };
  TreeNode* root;
  double tol;
  bool borders_only;
  TolGrid grid;
  std::vector<Entry> entries;  // by key, then leaf, then place
  std::vector<uint32_t> next;  // per entry, an entry at or after it not yet passed over
  std::vector<List> lists;
  std::unordered_map<uint64_t, uint32_t> list_of;
  std::vector<TreeNode*> nodes;  // in walk order
  std::vector<int32_t> up;       // each node's parent, -1 for the root
  std::vector<int32_t> leaf_node;
  std::vector<uint32_t> seen;  // per leaf, the search that last tested it
  std::vector<uint8_t> meets;  // and whether the walk reached it then
  uint32_t search = 0;

  TreeCorners(TreeNode* r, bool borders)
      : root(r), tol(point_tolerance), borders_only(borders), grid(tol_grid()) {
    walk_nodes();
    TreeCells tree;
    tree_cells_collect(root, nullptr, 0, tree);
    // Each record's keys once, as lists numbered in the order the cells
    // first meet them.
    std::vector<std::array<uint32_t, 3>> rec_lists(tree.recs.size());
    for (std::size_t i = 0; i < tree.recs.size(); ++i)
      rec_lists[i] = lists_of(tree.recs[i]->topo);
    fill(tree.cells.size(), [&](std::size_t i, auto&& put) {
      const TreeCells::Cell& c = tree.cells[i];
      put(rec_lists[c.rec], Entry{c.leaf, c.place, tree.recs[c.rec]});
    });
  }

  // A border index from the cells of the tree's leaves (walk order) whose
  // records have a corner on a chain by the built-in rule, each among them.
  TreeCorners(TreeNode* r, const std::vector<ChainBorderCell>& border)
      : root(r), tol(point_tolerance), borders_only(true), grid(tol_grid()) {
    walk_nodes();
    std::vector<std::array<uint32_t, 3>> cell_lists(border.size());
    for (std::size_t i = 0; i < border.size(); ++i) cell_lists[i] = lists_of(border[i].rec->topo);
    fill(border.size(), [&](std::size_t i, auto&& put) {
      const ChainBorderCell& c = border[i];
      put(cell_lists[i], Entry{c.leaf, c.place, c.rec});
    });
  }

  static constexpr uint32_t kNoList = UINT32_MAX;

  // The nodes in walk order, their parents and the leaves.
  void walk_nodes() {
    std::vector<std::pair<TreeNode*, int32_t>> stack;
    stack.emplace_back(root, -1);
    while (!stack.empty()) {
      const auto [n, parent] = stack.back();
      stack.pop_back();
      const auto id = static_cast<int32_t>(nodes.size());
      nodes.push_back(n);
      up.push_back(parent);
      if (n->left || n->right) {
        if (n->right) stack.emplace_back(n->right, id);
        if (n->left) stack.emplace_back(n->left, id);
        continue;
      }
      leaf_node.push_back(id);
    }
  }

  // The lists of t's keys (numbered as first met), kNoList past the last.
  std::array<uint32_t, 3> lists_of(const TopoTriangle* t) {
    std::array<uint32_t, 3> out{kNoList, kNoList, kNoList};
    bool linked[3];
    for (int k = 0; k < 3; ++k) linked[k] = t->nb[k] != nullptr;
    uint64_t keys[3];
    int used = 0;
    for (int k = 0; k < 3; ++k) {
      const bool on = linked[k] != linked[(k + 2) % 3];
      if (borders_only && !on) continue;
      const float* p = vertex_point(t->v[k]);
      if (!TolGrid::finite(p)) continue;
      const uint64_t key = tol_cell_key(grid, p);
      if (std::find(keys, keys + used, key) != keys + used) continue;
      keys[used++] = key;
    }
    for (int u = 0; u < used; ++u) {
      const auto [it, added] = list_of.try_emplace(keys[u], static_cast<uint32_t>(lists.size()));
      if (added) lists.push_back(List{0, 0, 0});
      out[static_cast<std::size_t>(u)] = it->second;
    }
    return out;
  }

  // The entries of n cells in order: cell(i, put) puts cell i's entry under
  // each of its lists.
  template <class Cell>
  void fill(std::size_t n, Cell&& cell) {
    // Each key's entries in the cells' order: leaf by leaf, place by place.
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i)
      cell(i, [&](const std::array<uint32_t, 3>& ls, const Entry&) {
        for (uint32_t l : ls)
          if (l != kNoList) {
            ++lists[l].to;
            ++total;
          }
      });
    if (total >= UINT32_MAX) throw std::bad_alloc();
    uint32_t from = 0;
    for (List& l : lists) {
      l.from = from;
      from += l.to;
      l.to = l.from;
    }
    entries.resize(total);
    for (std::size_t i = 0; i < n; ++i)
      cell(i, [&](const std::array<uint32_t, 3>& ls, const Entry& e) {
        for (uint32_t l : ls)
          if (l != kNoList) entries[lists[l].to++] = e;
      });
    next.resize(entries.size());
    for (std::size_t k = 0; k < next.size(); ++k) next[k] = static_cast<uint32_t>(k);
    seen.assign(leaf_node.size(), 0);
    meets.assign(leaf_node.size(), 0);
  }

  // Whether a walk of the tree over box (null: the whole tree) reaches the
  // leaf.
  bool reached(uint32_t leaf, const float* box, int dims) {
    if (!box) return true;
    if (seen[leaf] != search) {
      seen[leaf] = search;
      bool in = true;
      for (int32_t n = leaf_node[leaf]; n >= 0 && in; n = up[static_cast<std::size_t>(n)])
        in = box_overlaps_inline(nodes[static_cast<std::size_t>(n)]->box, box, dims);
      meets[leaf] = in ? 1 : 0;
    }
    return meets[leaf] != 0;
  }

  // The first entry of list from i on whose record is not stamped with
  // stamp; list.to when none (records only gain the stamp of a pass while it
  // lasts).
  uint32_t unstamped_from(List& list, uint32_t i, uint32_t stamp) {
    if (list.stamp != stamp) {
      list.stamp = stamp;
      for (uint32_t k = list.from; k < list.to; ++k) next[k] = k;
    }
    uint32_t j = i;
    while (j < list.to) {
      if (next[j] == j) {
        if (entries[j].rec->stamp != stamp) break;
        next[j] = j + 1;
      }
      j = next[j];
    }
    while (i < j) {
      const uint32_t k = next[i];
      next[i] = j;
      i = k;
    }
    return j;
  }

  struct Head {
    List* list;
    uint32_t at;
  };
  std::vector<Head> heads;

  // The record of the first entry near q, in walk order, whose leaf the walk
  // over box reaches, whose record is not stamped with stamp and take
  // answers true for; null when none.
  template <class Take>
  TriRecord* first(const float* q, const float* box, int dims, uint32_t stamp, Take&& take) {
    if (++search == 0) {
      std::fill(seen.begin(), seen.end(), 0);
      search = 1;
    }
    heads.clear();
    grid.each_near(q, [&](const TolGrid::Cell& k) {
      auto it = list_of.find(k.key());
      if (it == list_of.end()) return;
      List* list = &lists[it->second];
      for (const Head& h : heads)
        if (h.list == list) return;
      heads.push_back(Head{list, 0});
    });
    for (Head& h : heads) h.at = unstamped_from(*h.list, h.list->from, stamp);
    for (;;) {
      const Entry* best = nullptr;
      for (const Head& h : heads)
        if (h.at < h.list->to) {
          const Entry& e = entries[h.at];
          if (!best || e.leaf < best->leaf || (e.leaf == best->leaf && e.place < best->place))
            best = &e;
        }
      if (!best) return nullptr;
      const uint32_t leaf = best->leaf, place = best->place;
      if (!reached(leaf, box, dims)) {
        // The walk does not read the leaf: none of its entries.
        for (Head& h : heads)
          if (h.at < h.list->to && entries[h.at].leaf == leaf) {
            const Entry* end =
                std::partition_point(entries.data() + h.at, entries.data() + h.list->to,
                                     [leaf](const Entry& e) { return e.leaf == leaf; });
            h.at = unstamped_from(*h.list, static_cast<uint32_t>(end - entries.data()), stamp);
          }
        continue;
      }
      if (take(best->rec)) return best->rec;
      for (Head& h : heads)
        if (h.at < h.list->to && entries[h.at].leaf == leaf && entries[h.at].place == place)
          h.at = unstamped_from(*h.list, h.at + 1, stamp);
    }
  }
};

// Leaves of the tree, counted by a walk.
// The tree's leaves and the cells they hold.
std::size_t tree_leaves_and_cells(TreeNode* root) {
  std::size_t n = 0;
  tree_walk_leaves(root, nullptr, 3, [&n](TreeNode* leaf) {
    n += 1 + static_cast<std::size_t>(leaf->count);
    return true;
  });
  return n;
}

// The tree's corners are indexed as a whole once the searches of a scope
// have read this many leaves; kTreeSize: once the leaves read and the cells
// tested come to twice the tree's leaves and cells (about what the index
// costs to build: searches that read the whole tree again and again).
constexpr std::size_t kTreeSize = kChainTreeIndexTreeSize;
std::size_t g_tree_index_from = kTreeSize;

// Tracing calls under way on this thread.
thread_local int t_trace_depth = 0;

struct TraceCall {
  TraceCall() { ++t_trace_depth; }
  ~TraceCall() { --t_trace_depth; }
  TraceCall(const TraceCall&) = delete;
  TraceCall& operator=(const TraceCall&) = delete;
};

// A big leaf's searches so far, and its index from the second search on (a
// leaf searched once is read as before).
struct LeafSearches {
  uint32_t count = 0;
  std::unique_ptr<CornerIndex> index;
};
using CornerIndexes = std::unordered_map<const TreeNode*, LeafSearches>;

// Searches as before: every tracing call with its own indexes, read through
// a sorted copy of the cells near each point.
bool g_search_as_before = false;

}  // namespace

struct ChainCornerIndexes {
  CornerIndexes leaves;
  // The whole tree's index, once its searches have read enough leaves.
  std::unique_ptr<TreeCorners> tree;
  TreeNode* root = nullptr;  // the tree read so far
  std::size_t leaves_read = 0;
  std::size_t work = 0;       // leaves read and cells tested
  std::size_t tree_size = 0;  // leaves and cells; 0: not counted
  bool no_tree_index = false;   // no memory for it

  // The index of the tree under node to search through, or null (read the
  // leaves); borders: a search by the built-in rule of the corners on a chain
  // (links unchanged while the indexes live).
  TreeCorners* tree_index(TreeNode* node, bool borders) {
    if (tree && (tree->root != node || tree->tol != point_tolerance)) return nullptr;
    if (tree && (borders || !tree->borders_only)) return tree.get();
    // Without a finite tolerance, points that are not finite may be equal.
    if (no_tree_index || g_tree_index_from == SIZE_MAX || !std::isfinite(point_tolerance))
      return nullptr;
    if (!tree) {
      if (root != node) {
        root = node;
        leaves_read = work = tree_size = 0;
      }
      std::size_t from = g_tree_index_from;
      if (from == kTreeSize) {
        if (work < 1024) return nullptr;
        if (tree_size == 0) tree_size = tree_leaves_and_cells(node);
        if (work < 2 * tree_size) return nullptr;
      } else if (leaves_read < from) {
        return nullptr;
      }
    }
    // A search by other rules needs every record.
    try {
      tree = std::make_unique<TreeCorners>(node, borders);
    } catch (const std::bad_alloc&) {
      tree.reset();
      no_tree_index = true;
      return nullptr;
    }
    return tree->tol == point_tolerance ? tree.get() : nullptr;
  }
};

namespace {

// The corner indexes of the tree's big leaves while chains are traced (the
// tree does not change meanwhile); null otherwise.
thread_local ChainCornerIndexes* t_corner_indexes = nullptr;

}  // namespace

ChainIndexScope::ChainIndexScope() : saved_(t_corner_indexes) {
  if (saved_ || g_search_as_before) return;
  // Without memory for it, each call keeps its own.
  own_ = new (std::nothrow) ChainCornerIndexes;
  if (own_) t_corner_indexes = own_;
}

ChainIndexScope::ChainIndexScope(int) : saved_(t_corner_indexes) {
  if (saved_) return;
  own_ = new ChainCornerIndexes;
  t_corner_indexes = own_;
}

ChainIndexScope::~ChainIndexScope() {
  t_corner_indexes = saved_;
  delete own_;
}

bool chain_scope_take_border_cells(TreeNode* root, const std::vector<ChainBorderCell>& border) {
  ChainCornerIndexes* ix = t_corner_indexes;
  if (!ix || !root || g_search_as_before || ix->tree || ix->no_tree_index ||
      g_tree_index_from == SIZE_MAX || !std::isfinite(point_tolerance))
    return false;
  try {
    ix->tree = std::make_unique<TreeCorners>(root, border);
  } catch (const std::bad_alloc&) {
    ix->tree.reset();
    ix->no_tree_index = true;
    return false;
  }
  ix->root = root;
  return true;
}

void chain_search_as_before(bool on) { g_search_as_before = on; }
bool chain_searching_as_before() { return g_search_as_before; }

namespace {

constexpr int kChainBitA = TRI_BIT_GAP;         // status byte 3, bit 0x80
constexpr int kChainBitB = TRI_BIT_GAP_COUNTS;  // status byte 4, bit 0x01

int edge_linked(const ChainHooks* h, const TopoTriangle* t, int j) {
  if (h && h->edge_linked) return h->edge_linked(t, j, h->data);
  return t->nb[j] != nullptr;
}

int tri_admissible(const ChainHooks* h, const TopoTriangle* t) {
  if (h && h->tri_admissible) return h->tri_admissible(t, h->data);
  return 1;
}

int start_filter(const ChainHooks* h, const TriRecord* rec, const MeshContext* ctx) {
  if (h && h->start_filter) return h->start_filter(rec, ctx, h->data);
  if (rec->stamp == ctx->visit_stamp || !rec->topo) return 0;
  const int n = toptri_neighbour_count(rec->topo);
  return n == 1 || n == 2;
}

int corner_on_border(const ChainHooks* h, const TopoTriangle* t, int k) {
  if (h && h->corner_on_border) return h->corner_on_border(t, k, h->data);
  const bool a = t->nb[k] != nullptr, b = t->nb[(k + 2) % 3] != nullptr;
  return a != b;
}

int linked_count(const ChainHooks* h, const TopoTriangle* t) {
  if (h && h->linked_count) return h->linked_count(t, h->data);
  return toptri_neighbour_count(t);
}

void mark_chain_tri(const ChainHooks* h, TopoTriangle* t) {
  if (h && h->mark) return h->mark(t, h->data);
  toptri_set_bit(t, kChainBitA);
  toptri_set_bit(t, kChainBitB);
}

// Built-in texts: no linked edge, three linked edges, round a whole triangle.
constexpr const char* kChainTexts[3] = {
    "add_first_points: ERROR, impossible condition\n",
    "add_first_points: ERROR, triangle has three neighbors\n",
    "add_tr_edges_to_plg: ERROR, self intersecting polygon\n"};

void chain_message(const ChainHooks* h, int which) {
  const char* text = h && h->texts ? h->texts[which] : kChainTexts[which];
  if (text) std::fputs(text, stderr);
}

const float* corner(const TopoTriangle* t, int k) { return vertex_point(t->v[k % 3]); }

bool set_texcoord(IntersectionPolygon* plg, int32_t index, const TopoTriangle* t, int k) {
  if (!toptri_tex(t)) return true;
  PolygonPoint& pt = plg->points[index];
  if (!pt.texcoord) {
    pt.texcoord = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
    if (!pt.texcoord) return false;
  }
  pt.texcoord->tag = toptri_tex(t)->texture;
  pt.texcoord->u = toptri_tex(t)->uv[2 * k];
  pt.texcoord->v = toptri_tex(t)->uv[2 * k + 1];
  return true;
}

// Adds corner k of rec's triangle at the end (at_start false) or the start of
// the chain, with an edge record for the segment it closes, the triangle's
// edge `edge` (none for the very first point: edge < 0).
bool add_corner(IntersectionPolygon* plg, TriRecord* rec, int k, bool at_start, int edge,
                const ChainHooks* hooks) {
  static const int32_t zero[3] = {0, 0, 0};
  const TopoTriangle* t = rec->topo;
  k %= 3;
  const int32_t at = at_start ? 0 : plg->count;
  if (!plg_insert_point(plg, corner(t, k), nullptr, at, 1)) return false;
  if (edge >= 0) {
    if (!plg_insert_edge(plg, zero, rec, 0, at_start ? 0 : plg->edge_count)) return false;
    if (hooks && hooks->edge_taken) hooks->edge_taken(rec, edge % 3, hooks->data);
  }
  return set_texcoord(plg, at, t, k);
}

// The chain's points and the edge records between them in reverse order (an
// edge record after every point but the first).
void reverse_chain(IntersectionPolygon* plg) {
  std::reverse(plg->points, plg->points + plg->count);
  std::reverse(plg->edges, plg->edges + plg->edge_count);
}

bool push_head(PolygonNode** list, IntersectionPolygon* plg) {
  auto* node = static_cast<PolygonNode*>(mesh_alloc(sizeof(PolygonNode), nullptr));
  if (!node) return false;
  node->polygon = plg;
  node->next = *list;
  *list = node;
  return true;
}

bool chain_closed(const IntersectionPolygon* plg, const MeshContext* ctx) {
  if (plg->count <= 2) return false;
  const int dims = ctx->dims >= 1 && ctx->dims <= 3 ? static_cast<int>(ctx->dims) : 3;
  return points_equal_tol(plg->points[0].pos, plg->points[plg->count - 1].pos, dims) != 0;
}

int trace_add(TriRecord* rec, int direction, IntersectionPolygon* plg, int* err,
              const ChainHooks* hooks, MeshContext* ctx) {
  rec->stamp = ctx->visit_stamp;
  if (direction == 0) return add_first_points(rec, plg, err, hooks);
  if (!add_tr_edges_to_plg(rec, direction, plg, hooks)) {
    *err = 1;
    return 0;
  }
  return 1;
}

// Traces one chain from its start record.
int trace_one(TriRecord* rec, PolygonNode** list, int* counter, int* err, const ChainHooks* hooks,
              MeshContext* ctx) {
  rec->stamp = ctx->visit_stamp;
  IntersectionPolygon* plg = nullptr;
  if (!plg_new(&plg, 1)) {
    *err = 1;
    return 0;
  }
  if (!push_head(list, plg)) {
    plg_destroy(plg);
    *err = 1;
    return 0;
  }
  if (counter) ++*counter;
  if (!trace_add(rec, 0, plg, err, hooks, ctx)) {
    *err = 1;
    return 0;
  }
  mark_chain_tri(hooks, rec->topo);
  if (plg->count == 0) return 1;
  for (int direction = 1; direction <= 2; ++direction) {
    // The chain's start is traced as the end of the turned chain (a point put
    // before the others would move them all), then the chain is turned back.
    const bool turned = direction == 2 && plg->edge_count == plg->count - 1;
    const int end = turned ? 1 : direction;
    const int32_t before = plg->count;
    if (turned) reverse_chain(plg);
    TriRecord* cur = rec;
    float box[6];
    plg_end_box(plg, end, box);
    bool ok = true;
    while (!chain_closed(plg, ctx)) {
      TriRecord* next = tree_find_next(ctx->tree, box, cur, end, plg, hooks, ctx);
      if (!next) break;
      if (!trace_add(next, end, plg, err, hooks, ctx)) {
        ok = false;
        break;
      }
      mark_chain_tri(hooks, next->topo);
      cur = next;
      plg_end_box(plg, end, box);
    }
    if (turned) {
      reverse_chain(plg);
      if (plg->count != before) plg->last_index = 0;
    }
    if (!ok) return 0;
    if (chain_closed(plg, ctx)) break;
  }
  return 1;
}

}  // namespace

int add_first_points(TriRecord* rec, IntersectionPolygon* plg, int* err, const ChainHooks* hooks) {
  const TopoTriangle* t = rec->topo;
  if (!t) return 1;
  const int n = linked_count(hooks, t);
  if (n == 0 || n == 3) {
    chain_message(hooks, n == 0 ? 0 : 1);
    if (err) *err = 1;
    return 0;
  }
  int first = -1, count = 0;
  if (n == 1) {
    const int l0 = edge_linked(hooks, t, 0), l1 = edge_linked(hooks, t, 1),
              l2 = edge_linked(hooks, t, 2);
    int j = -1;
    if (!l0 && !l1)
      j = 2;
    else if (l0 && !l1 && !l2)
      j = 0;
    else if (l1 && !l0 && !l2)
      j = 1;
    if (j < 0) return 1;
    first = j + 1;
    count = 3;
  } else if (n == 2) {
    for (int j = 0; j < 3 && first < 0; ++j)
      if (!edge_linked(hooks, t, j)) first = j;
    if (first < 0) return 1;
    count = 2;
  } else {
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    if (!add_corner(plg, rec, first + i, false, i > 0 ? first + i - 1 : -1, hooks)) {
      if (err) *err = 1;
      return 0;
    }
  }
  return 1;
}

int add_tr_edges_to_plg(TriRecord* rec, int direction, IntersectionPolygon* plg,
                        const ChainHooks* hooks) {
  const TopoTriangle* t = rec->topo;
  if (!t || plg->count == 0) return 1;
  const bool at_start = direction == 2;
  const float* q = plg->points[at_start ? 0 : plg->count - 1].pos;
  int k = -1;
  for (int c = 0; c < 3 && k < 0; ++c)
    if (points_equal_tol(corner(t, c), q, 3)) k = c;
  if (k < 0) return 1;
  // Corner c reached across edge e.
  auto add = [&](int c, int e) { return add_corner(plg, rec, c, at_start, e, hooks); };
  if (edge_linked(hooks, t, k)) {
    if (edge_linked(hooks, t, (k + 2) % 3)) return 1;
    if (!add(k + 2, k + 2)) return 0;
    if (!edge_linked(hooks, t, (k + 1) % 3) && !add(k + 1, k + 1)) return 0;
    return 1;
  }
  if (!add(k + 1, k)) return 0;
  if (edge_linked(hooks, t, (k + 1) % 3)) return 1;
  if (!add(k + 2, k + 1)) return 0;
  if (edge_linked(hooks, t, (k + 2) % 3)) return 1;
  chain_message(hooks, 2);
  return add(k, k + 2) ? 1 : 0;
}

void plg_end_box(const IntersectionPolygon* plg, int end, float* box) {
  const float* p = plg->points[end == 1 ? plg->count - 1 : 0].pos;
  const float d = point_tolerance;
  for (int a = 0; a < 3; ++a) {
    box[a] = p[a] - d;
    box[a + 3] = p[a] + d;
  }
}

TriRecord* tree_find_next(TreeNode* node, const float* box, const TriRecord* current,
                          int direction, const IntersectionPolygon* plg, const ChainHooks* hooks,
                          MeshContext* ctx) {
  if (!node || plg->count == 0) return nullptr;
  const float* q = plg->points[direction == 1 ? plg->count - 1 : 0].pos;
  const int dims = ctx->dims >= 1 && ctx->dims <= 3 ? static_cast<int>(ctx->dims) : 3;
  thread_local std::vector<TreeNode*> stack;
  thread_local std::vector<CornerIndex::Cell> near;
  TriRecord* found = nullptr;
  // Whether r is the next triangle: its first corner at q lies on the border.
  std::size_t tested = 0;
  auto takes = [&](TriRecord* r) {
    ++tested;
    if (!r || !r->topo || r == current || r->stamp == ctx->visit_stamp) return false;
    if (!tri_admissible(hooks, r->topo)) return false;
    for (int k = 0; k < 3; ++k)
      if (points_equal_tol(corner(r->topo, k), q, 3)) return corner_on_border(hooks, r->topo, k) != 0;
    return false;
  };
  ChainCornerIndexes* indexes = g_search_as_before ? nullptr : t_corner_indexes;
  if (indexes && TolGrid::finite(q)) {
    // The built-in rule of the corners on a chain, and nothing that could
    // change the links while chains are traced.
    const bool borders = t_trace_depth > 0 &&
                         (!hooks || (!hooks->tri_admissible && !hooks->corner_on_border &&
                                     !hooks->edge_taken && !hooks->mark));
    if (TreeCorners* whole = indexes->tree_index(node, borders))
      return whole->first(q, box, dims, ctx->visit_stamp, takes);
  }
  std::size_t read = 0;
  tree_walk_leaves(node, box, dims, stack, [&](TreeNode* n) {
    ++read;
    LeafSearches* searches = nullptr;
    if (t_corner_indexes && n->count >= g_indexed_leaf) {
      searches = &t_corner_indexes->leaves[n];
      if (++searches->count >= 2 && !searches->index) searches->index = std::make_unique<CornerIndex>(n);
    }
    if (searches && searches->index && !g_search_as_before) {
      found = searches->index->first_near(q, ctx->visit_stamp, takes);
      return found == nullptr;
    }
    if (searches && searches->index) {
      searches->index->near(q, near);
      for (const CornerIndex::Cell& c : near)
        if (takes(c.rec)) {
          found = c.rec;
          return false;
        }
      return true;
    }
    for (TriCell* c = n->tris; c; c = c->next)
      if (takes(c->tri)) {
        found = c->tri;
        return false;
      }
    return true;
  });
  if (indexes && indexes->root == node) {
    indexes->leaves_read += read;
    indexes->work += read + tested;
  }
  return found;
}

int trace_leaf(TriCell* cells, PolygonNode** list, int* counter, int* err, const ChainHooks* hooks,
               MeshContext* ctx) {
  try {
    TraceCall call;
    ChainIndexScope scope(0);  // unless an outer call installed the indexes
    for (TriCell* c = cells; c; c = c->next) {
      if (topo_poll_stop()) return 0;
      TriRecord* rec = c->tri;
      if (!rec || !rec->topo || !start_filter(hooks, rec, ctx)) continue;
      if (!trace_one(rec, list, counter, err, hooks, ctx)) return 0;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
}

namespace {

// The chains of b's start cells traced one by one in walk order, as a walk
// over the leaves with trace_leaf for each traces them (the links unchanged
// meanwhile).
int trace_border_starts(const ChainBorders& b, PolygonNode** list, int* counter, int* err,
                        MeshContext* ctx) {
  TraceCall call;
  ChainIndexScope scope(0);
  std::size_t next = 0;
  for (std::size_t i = 0; i < b.leaves.size(); ++i) {
    // As trace_leaf: a poll for each cell.
    TraceCall leaf_call;
    ChainIndexScope leaf_scope(0);
    for (uint32_t place = 0; place < b.leaf_cells[i]; ++place) {
      if (topo_poll_stop()) return 0;
      if (next == b.cells.size() || b.cells[next].leaf != i || b.cells[next].place != place) continue;
      TriRecord* rec = b.cells[next++].rec;
      if (start_filter(nullptr, rec, ctx) && !trace_one(rec, list, counter, err, nullptr, ctx))
        return 0;
    }
  }
  return 1;
}

}  // namespace

bool visit_finds_starts_on_all_cores(const TreeNode* node, const float* box, const ChainHooks* hooks,
                                     const MeshContext* ctx) {
  return node && !box && !hooks && !g_search_as_before && node == ctx->tree &&
         ctx->leaf_cells >= tree_walk_parallel_cells() &&
         ctx->leaf_cells <= 2 * static_cast<uint64_t>(ctx->tri_count);
}

int tree_visit_intersections(TreeNode* node, const float* box, PolygonNode** list, int* counter,
                             int* err, const ChainHooks* hooks, MeshContext* ctx) {
  if (!node) return 1;
  const int dims = ctx->dims >= 1 && ctx->dims <= 3 ? static_cast<int>(ctx->dims) : 3;
  try {
    // The built-in rules change no link: over a big tree whose records
    // mostly sit in one leaf each, the start cells found on all cores first
    // (the walk below when memory runs out for them).
    if (visit_finds_starts_on_all_cores(node, box, hooks, ctx)) {
      std::optional<ChainBorders> b;
      try {
        b.emplace(tree_border_cells(node, false));
      } catch (const std::bad_alloc&) {
      }
      if (b) return trace_border_starts(*b, list, counter, err, ctx);
    }
    TraceCall call;
    ChainIndexScope scope(0);  // unless an outer call installed the indexes
    return tree_walk_leaves(node, box, dims, [&](TreeNode* n) {
             return trace_leaf(n->tris, list, counter, err, hooks, ctx) != 0;
           })
               ? 1
               : 0;
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
}

ChainBorders tree_border_cells(TreeNode* root, bool clear_marks) {
  ChainBorders b;
  tree_walk_leaves(root, nullptr, 3, [&](TreeNode* n) {
    b.leaves.push_back(n);
    return true;
  });
  if (b.leaves.size() >= UINT32_MAX) throw std::bad_alloc();
  b.leaf_cells.assign(b.leaves.size(), 0);
  constexpr std::size_t kBlock = 64;
  std::vector<std::vector<ChainBorderCell>> found((b.leaves.size() + kBlock - 1) / kBlock);
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, found.size(), 1), [&](const Range& rg) {
    for (std::size_t k = rg.begin(); k != rg.end(); ++k) {
      const std::size_t end = std::min(b.leaves.size(), (k + 1) * kBlock);
      for (std::size_t i = k * kBlock; i < end; ++i) {
        uint32_t place = 0;
        for (const TriCell* c = b.leaves[i]->tris; c; c = c->next, ++place) {
          TriRecord* r = c->tri;
          if (!r || !r->topo) continue;
          // A triangle in several leaves may be cleared on two threads.
          if (clear_marks)
            for (const int bit : {kChainBitA, kChainBitB}) {
              std::atomic_ref<uint8_t> byte(r->topo->status[bit >> 3]);
              const auto mask = static_cast<uint8_t>(1u << (bit & 7));
              if (byte.load(std::memory_order_relaxed) & mask)
                byte.fetch_and(static_cast<uint8_t>(~mask), std::memory_order_relaxed);
            }
          const int links = toptri_neighbour_count(r->topo);
          if (links >= 1 && links <= 2)
            found[k].push_back(ChainBorderCell{static_cast<uint32_t>(i), place, r});
        }
        b.leaf_cells[i] = place;
      }
    }
  });
  std::size_t total = 0;
  for (const std::vector<ChainBorderCell>& f : found) total += f.size();
  b.cells.reserve(total);
  for (const std::vector<ChainBorderCell>& f : found) b.cells.insert(b.cells.end(), f.begin(), f.end());
  return b;
}

int tree_trace_open_chains(TreeNode* node, bool clear_marks, PolygonNode** list, int* counter,
                           int* err, MeshContext* ctx) {
  if (!node) return 1;
  try {
    return trace_border_starts(tree_border_cells(node, clear_marks), list, counter, err, ctx);
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
}

void chain_leaf_index_from(std::size_t n) { g_indexed_leaf = n; }
void chain_tree_index_from(std::size_t leaves) { g_tree_index_from = leaves; }

int tree_collect_isolated(TreeNode* node, TriCell** out, int* counter, int* err,
                          const ChainHooks* hooks, MeshContext* ctx) {
  if (!node) return 1;
  return tree_walk_leaves(node, nullptr, 3, [&](TreeNode* n) {
           for (TriCell* c = n->tris; c; c = c->next) {
             TriRecord* r = c->tri;
             // A record held by several leaves is taken once per pass.
             if (!r || !r->topo || r->stamp == ctx->visit_stamp) continue;
             if (topo_poll_stop()) return false;
             if (linked_count(hooks, r->topo) != 0) continue;
             TriCell* cell = trilist_push(out, 0, ctx);
             if (!cell) {
               if (err) *err = 1;
               return false;
             }
             cell->tri = tri_addref(r);
             if (counter) ++*counter;
             r->stamp = ctx->visit_stamp;
           }
           return true;
         })
             ? 1
             : 0;
}

int plg_append_span(const IntersectionPolygon* src, int32_t a, int32_t b, IntersectionPolygon* dst,
                    int with_edges) {
  static const int32_t zero[3] = {0, 0, 0};
  for (int32_t i = a; i <= b; ++i) {
    const PolygonPoint& p = src->points[i];
    const bool first = dst->count == 0;
    if (!plg_add_point(dst, p.pos, p.second, p.code)) return 0;
    if (p.texcoord) {
      auto* tc = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
      if (!tc) return 0;
      *tc = *p.texcoord;
      dst->points[dst->count - 1].texcoord = tc;
    }
    if (with_edges && !first && dst->edges) {
      const PolygonEdge* e = (src->edges && i - 1 >= 0 && i - 1 < src->edge_count)
                                 ? &src->edges[i - 1]
                                 : nullptr;
      if (!plg_add_edge(dst, e ? e->words : zero, e ? e->tri : nullptr, e ? e->code : 0))
        return 0;
    }
  }
  return 1;
}

namespace {

// First pair (i, j), i ascending then j, with 0 <= i <= n - 3, i + 2 <= j <=
// n - 2 and points i and j equal; false when none.
bool first_touch(const IntersectionPolygon* plg, int32_t* fi, int32_t* fj) {
  const int32_t n = plg->count;
  if (n < 4) return false;
  const PolygonPoint* pts = plg->points;
  if (n <= 64) {
    for (int32_t i = 0; i <= n - 3; ++i)
      for (int32_t j = i + 2; j <= n - 2; ++j)
        if (points_equal_tol(pts[i].pos, pts[j].pos, 3)) {
          *fi = i;
          *fj = j;
          return true;
        }
    return false;
  }
  const TolGrid tg = tol_grid();
  std::unordered_map<uint64_t, std::vector<int32_t>> grid;
  grid.reserve(static_cast<std::size_t>(n));
  for (int32_t i = 0; i <= n - 2; ++i)
    if (TolGrid::finite(pts[i].pos)) grid[tol_cell_key(tg, pts[i].pos)].push_back(i);
  for (int32_t i = 0; i <= n - 3; ++i) {
    int32_t best = INT32_MAX;
    tg.each_near(pts[i].pos, [&](const TolGrid::Cell& k) {
      auto it = grid.find(k.key());
      if (it == grid.end()) return;
      for (int32_t j : it->second)
        if (j >= i + 2 && j < best && points_equal_tol(pts[i].pos, pts[j].pos, 3)) best = j;
    });
    if (best != INT32_MAX) {
      *fi = i;
      *fj = best;
      return true;
    }
  }
  return false;
}

}  // namespace

int plg_split_at_touch(const IntersectionPolygon* plg, int* split, IntersectionPolygon** first,
                       IntersectionPolygon** second, int* err) {
  *split = 0;
  *first = *second = nullptr;
  int32_t i = 0, j = 0;
  try {
    if (!first_touch(plg, &i, &j)) return 1;
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  const int edges = plg->edges != nullptr;
  IntersectionPolygon *a = nullptr, *b = nullptr;
  if (!plg_new(&a, 1) || !plg_new(&b, 1) || !plg_append_span(plg, 0, i, a, edges) ||
      !plg_append_span(plg, j + 1, plg->count - 1, a, edges) ||
      !plg_append_span(plg, i, j, b, edges)) {
    plg_destroy(a);
    plg_destroy(b);
    if (err) *err = 1;
    return 0;
  }
  a->kind = b->kind = plg->kind;
  a->class_value = b->class_value = plg->class_value;
  *first = a;
  *second = b;
  *split = 1;
  return 1;
}

namespace {

// The points of a polygon in the grid of tol_cell_key.
struct TouchGrid {
  TolGrid grid;
  struct Entry {
    uint64_t key;
    int32_t at;  // place in the piece
  };
  std::vector<Entry> entries;                  // by key, then place
  std::unordered_map<uint64_t, std::pair<int32_t, int32_t>> ranges;  // entries of a key
  std::vector<int32_t> jump;                   // the next live entry at or after one (path halving)
  std::vector<int32_t> entry_of;               // each place's entry, -1 none

  static bool finite(const float* p) { return TolGrid::finite(p); }
  // Places [0, n) of the points at[].
  void build(const PolygonPoint* pts, const int32_t* at, int32_t n) {
    grid = tol_grid();
    entries.clear();
    ranges.clear();
    entry_of.assign(static_cast<std::size_t>(n), -1);
    for (int32_t q = 0; q < n; ++q)
      if (finite(pts[at[q]].pos)) entries.push_back({tol_cell_key(grid, pts[at[q]].pos), q});
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
      return x.key != y.key ? x.key < y.key : x.at < y.at;
    });
    jump.resize(entries.size() + 1);
    for (std::size_t e = 0; e <= entries.size(); ++e) jump[e] = static_cast<int32_t>(e);
    for (std::size_t e = 0; e < entries.size();) {
      std::size_t f = e + 1;
      while (f < entries.size() && entries[f].key == entries[e].key) ++f;
      ranges.emplace(entries[e].key, std::make_pair(static_cast<int32_t>(e), static_cast<int32_t>(f)));
      for (std::size_t k = e; k < f; ++k) entry_of[static_cast<std::size_t>(entries[k].at)] = static_cast<int32_t>(k);
      e = f;
    }
  }
  int32_t live(int32_t e) {
    while (jump[static_cast<std::size_t>(e)] != e) {
      const int32_t next = jump[static_cast<std::size_t>(jump[static_cast<std::size_t>(e)])];
      jump[static_cast<std::size_t>(e)] = next;
      e = next;
    }
    return e;
  }
  void remove(int32_t q) {
    const int32_t e = entry_of[static_cast<std::size_t>(q)];
    if (e >= 0) jump[static_cast<std::size_t>(e)] = e + 1;
  }
  // The least live place after `after` and before `before` whose point
  // equals p, or INT32_MAX.
  int32_t first_equal(const PolygonPoint* pts, const int32_t* at, const float* p, int32_t after,
                      int32_t before) {
    int32_t best = before;
    if (!finite(p)) return INT32_MAX;
    grid.each_near(p, [&](const TolGrid::Cell& k) {
      auto it = ranges.find(k.key());
      if (it == ranges.end()) return;
      const auto [from, to] = it->second;
      auto first = std::upper_bound(entries.begin() + from, entries.begin() + to, after,
                                    [](int32_t v, const Entry& x) { return v < x.at; });
      for (int32_t e = live(static_cast<int32_t>(first - entries.begin())); e < to;
           e = live(e + 1)) {
        const int32_t q = entries[static_cast<std::size_t>(e)].at;
        if (q >= best) break;
        if (points_equal_tol(p, pts[at[q]].pos, 3)) {
          best = q;
          break;
        }
      }
    });
    return best == before ? INT32_MAX : best;
  }
};

// The pieces plg_split_at_touch gives a polygon split again and again (the
// first piece of each split examined again, then the loops, the last split's
// first), as lists of the polygon's point numbers in the order the list takes
// them; *splits counts the splits.
//
// A piece is its first point and a chain of later points up to its last one.
// Its points are walked once: a point's touch is the nearest later point of
// the chain that equals it, short of the last. The loop a touch cuts off (the
// point, then the chain up to the touch) is a piece of its own, split at once
// while the rest waits; the points of a finished piece leave the grid, so that
// the points the grid holds between a piece's current point and its last one
// are its chain's.
void touch_pieces(const IntersectionPolygon* plg, std::vector<std::vector<int32_t>>& out,
                  std::size_t* splits) {
  const int32_t n = plg->count;
  std::vector<int32_t> ident(static_cast<std::size_t>(n));
  for (int32_t k = 0; k < n; ++k) ident[static_cast<std::size_t>(k)] = k;
  if (n < 4) {
    out.push_back(std::move(ident));
    return;
  }
  const PolygonPoint* pts = plg->points;
  TouchGrid grid;
  grid.build(pts, ident.data(), n);
  std::vector<int32_t> next(static_cast<std::size_t>(n));
  for (int32_t k = 0; k < n; ++k) next[static_cast<std::size_t>(k)] = k + 1;
  struct Piece {
    int32_t first;  // its first point (the point of the touch; a point of the piece it was cut from)
    int32_t head;   // its chain's first point
    int32_t last;   // and last point
    int32_t at;     // the point being walked
    std::vector<int32_t> points;    // the finished piece
    std::vector<std::size_t> loops; // pieces cut off it, in cut order
  };
  std::vector<Piece> pieces;
  pieces.push_back(Piece{0, 1, n - 1, 0, {}, {}});
  std::vector<std::size_t> walking{0};
  while (!walking.empty()) {
    const std::size_t w = walking.back();
    Piece& pc = pieces[w];
    const auto after = [&](int32_t q) { return q == pc.first ? pc.head : next[static_cast<std::size_t>(q)]; };
    bool cut = false;
    while (after(pc.at) != pc.last) {
      const int32_t q = pc.at;
      const int32_t from = after(q);
      const int32_t j = grid.first_equal(pts, ident.data(), pts[q].pos, from, pc.last);
      if (j == INT32_MAX) {
        pc.at = from;
        continue;
      }
      // The loop q, from .. j leaves the chain and is split first.
      if (q == pc.first)
        pc.head = next[static_cast<std::size_t>(j)];
      else
        next[static_cast<std::size_t>(q)] = next[static_cast<std::size_t>(j)];
      ++*splits;
      const std::size_t loop = pieces.size();
      pieces[w].loops.push_back(loop);
      pieces.push_back(Piece{q, from, j, q, {}, {}});
      walking.push_back(loop);
      cut = true;
      break;
    }
    if (cut) continue;
    // Finished: its points in order, and out of the grid.
    pc.points.push_back(pc.first);
    for (int32_t q = pc.head;; q = next[static_cast<std::size_t>(q)]) {
      pc.points.push_back(q);
      grid.remove(q);
      if (q == pc.last) break;
    }
    walking.pop_back();
  }
  // The list's order: a piece, then its loops from the last cut to the first,
  // each with its own loops.
  std::vector<std::size_t> order{0};
  while (!order.empty()) {
    Piece& pc = pieces[order.back()];
    order.pop_back();
    out.push_back(std::move(pc.points));
    for (std::size_t loop : pc.loops) order.push_back(loop);
  }
}

// A new polygon of the points at[] of plg, each point but the first with the
// edge that ends at it in plg (plg keeps an edge after every point but the
// first); 0 on exhausted memory.
IntersectionPolygon* piece_polygon(const IntersectionPolygon* plg, const std::vector<int32_t>& at) {
  IntersectionPolygon* a = nullptr;
  if (!plg_new(&a, 1)) return nullptr;
  for (std::size_t q = 0; q < at.size(); ++q) {
    const PolygonPoint& p = plg->points[at[q]];
    if (!plg_add_point(a, p.pos, p.second, p.code)) {
      plg_destroy(a);
      return nullptr;
    }
    if (p.texcoord) {
      auto* tc = static_cast<PointTexCoord*>(mesh_alloc(sizeof(PointTexCoord), nullptr));
      if (!tc) {
        plg_destroy(a);
        return nullptr;
      }
      *tc = *p.texcoord;
      a->points[a->count - 1].texcoord = tc;
    }
    if (q > 0) {
      const PolygonEdge& e = plg->edges[at[q] - 1];
      if (!plg_add_edge(a, e.words, e.tri, e.code)) {
        plg_destroy(a);
        return nullptr;
      }
    }
  }
  a->kind = plg->kind;
  a->class_value = plg->class_value;
  return a;
}

// Node n's polygon split as plg_split_at_touch would split it again and
// again, the pieces in n and new nodes after it; 0 on a stop, or on exhausted
// memory with *err = 1 (the node then as it was). *last gets the node of the
// last piece.
int split_node_at_touches(PolygonNode* n, int* counter, int* err, PolygonNode** last) {
  *last = n;
  IntersectionPolygon* p = n->polygon;
  std::vector<std::vector<int32_t>> pieces;
  std::size_t splits = 0;
  std::vector<IntersectionPolygon*> made;
  auto fail = [&] {
    for (IntersectionPolygon* m : made) plg_destroy(m);
    if (err) *err = 1;
    return 0;
  };
  try {
    touch_pieces(p, pieces, &splits);
    if (splits == 0) {
      p->split_mark = 0;
      return topo_poll_stop() ? 0 : 1;
    }
    made.reserve(pieces.size());
  } catch (const std::bad_alloc&) {
    return fail();
  }
  // The stop is polled once per split and once per piece, as the walk of the
  // list polls it.
  for (std::size_t k = 0; k < splits + pieces.size(); ++k)
    if (topo_poll_stop()) return 0;
  for (const std::vector<int32_t>& at : pieces) {
    IntersectionPolygon* m = piece_polygon(p, at);
    if (!m) return fail();
    made.push_back(m);
  }
  std::vector<PolygonNode*> nodes(made.size(), nullptr);
  for (std::size_t k = 1; k < made.size(); ++k) {
    nodes[k] = static_cast<PolygonNode*>(mesh_alloc(sizeof(PolygonNode), nullptr));
    if (!nodes[k]) {
      for (std::size_t j = 1; j < k; ++j) mesh_free(nodes[j], 0, nullptr);
      return fail();
    }
  }
  plg_destroy(p);
  n->polygon = made[0];
  for (std::size_t k = 1; k < made.size(); ++k) {
    nodes[k]->polygon = made[k];
    nodes[k]->next = n->next;
    n->next = nodes[k];
    n = nodes[k];
  }
  *last = n;
  for (IntersectionPolygon* m : made) m->split_mark = 0;
  if (counter) *counter += static_cast<int>(splits);
  return 1;
}

}  // namespace

int plg_list_split_touching(PolygonNode** list, int* counter, int* err) {
  // Every node is examined once; a split replaces the node's polygon by the
  // first piece (examined again) and puts the loop in a new node after it.
  for (PolygonNode* n = *list; n; n = n->next) {
    if (n->polygon) n->polygon->split_mark = 1;
  }
  for (PolygonNode* n = *list; n;) {
    IntersectionPolygon* p = n->polygon;
    // A polygon with an edge after every point but the first is split in one
    // walk.
    if (p && p->split_mark && p->edges && p->edge_count == p->count - 1) {
      PolygonNode* last = n;
      if (!split_node_at_touches(n, counter, err, &last)) return 0;
      n = last->next;
      continue;
    }
    if (topo_poll_stop()) return 0;
    if (!p || !p->split_mark) {
      n = n->next;
      continue;
    }
    int split = 0;
    IntersectionPolygon *a = nullptr, *b = nullptr;
    if (!plg_split_at_touch(p, &split, &a, &b, err)) return 0;
    if (!split) {
      p->split_mark = 0;
      n = n->next;
      continue;
    }
    auto* node = static_cast<PolygonNode*>(mesh_alloc(sizeof(PolygonNode), nullptr));
    if (!node) {
      plg_destroy(a);
      plg_destroy(b);
      if (err) *err = 1;
      return 0;
    }
    a->split_mark = b->split_mark = 1;
    plg_destroy(p);
    n->polygon = a;
    node->polygon = b;
    node->next = n->next;
    n->next = node;
    if (counter) ++*counter;
  }
  return 1;
}

int plg_triangle_outline(TriRecord* rec, IntersectionPolygon* plg) {
  if (!rec || !rec->topo) return 1;
  for (int k = 0; k <= 3; ++k)
    if (!add_corner(plg, rec, k, false, k > 0 ? k - 1 : -1, nullptr)) return 0;
  return 1;
}

int trace_single_triangle(TriRecord* rec, PolygonNode** list, int* counter, int* err) {
  IntersectionPolygon* plg = nullptr;
  if (!plg_new(&plg, 1)) {
    if (err) *err = 1;
    return 0;
  }
  if (!push_head(list, plg)) {
    plg_destroy(plg);
    if (err) *err = 1;
    return 0;
  }
  if (counter) ++*counter;
  if (!plg_triangle_outline(rec, plg)) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

int trace_gap_chains(PolygonNode** list, int* chains, int* err, const ChainHooks* hooks,
                     MeshContext* ctx) {
  int counter = 0;
  ++ctx->visit_stamp;
  int ok = tree_visit_intersections(ctx->tree, nullptr, list, &counter, err, hooks, ctx) &&
           plg_list_split_touching(list, &counter, err);
  if (chains) *chains = plg_list_count(*list);
  return ok;
}

// Chains of triangle edges: the borders of gaps.
//
// A chain follows triangle edges that are not linked to a neighbour (with the
// built-in rules: open edges) from vertex to vertex and is stored as an
// IntersectionPolygon with one edge record per segment (tri = the record whose
// edge the segment is, zero words, code 0). Points get code 1 and, when the
// triangle has a texture block, the corner's texture coordinates. Each chain
// is pushed at the head of the caller's list and counted.
//
// The five rules that decide which edges a chain follows, and what a chain
// does to the triangles it takes, come in a ChainHooks block passed to every
// call; a null block or a null entry selects the built-in rule. No rule is
// kept program-wide.
//
// A pass is one value of the context's visit stamp: the caller raises it
// before tree_visit_intersections or tree_collect_isolated, so that a triangle
// starts or continues at most one chain per pass. Triangles put on a chain get
// status bits 31 and 32 (with the built-in mark), which are not cleared here.
//
// Operations answer 1 on success and 0 on failure; the error word is set to 1
// for exhausted memory and for the two start errors of add_first_points (which
// print one line on stderr). A user stop (topo_poll_stop) answers 0 without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"

struct ChainHooks {
  // Edge j of t is linked (not part of a chain). Built-in: neighbour j exists.
  int (*edge_linked)(const TopoTriangle* t, int j, void* data);
  // t may continue a chain. Built-in: always.
  int (*tri_admissible)(const TopoTriangle* t, void* data);
  // rec may start a chain. Built-in: not stamped in this pass and 1 or 2
  // neighbours.
  int (*start_filter)(const TriRecord* rec, const MeshContext* ctx, void* data);
  // Corner k of t lies on a chain. Built-in: exactly one of edges k and k - 1
  // has a neighbour.
  int (*corner_on_border)(const TopoTriangle* t, int k, void* data);
  // Number of linked edges of t. Built-in: the neighbour count.
  int (*linked_count)(const TopoTriangle* t, void* data);
  void* data;
  // Edge j of rec's triangle was put on a chain. Built-in: nothing.
  void (*edge_taken)(TriRecord* rec, int j, void* data);
  // Marks a triangle that starts or continues a chain. Built-in: status bits
  // 31 and 32.
  void (*mark)(TopoTriangle* t, void* data);
  // Texts printed for a start triangle without linked edge, one with three
  // linked edges, and a chain that runs round a whole triangle; null selects
  // the built-in texts, a null entry prints nothing.
  const char* const* texts;
};

// Traces every chain that starts in the leaves below node (left before right);
// with a box, subtrees whose box does not meet it are skipped. The start
// triangles (one or two linked edges) may be found on all cores first (below);
// the chains are traced one by one all the same. 1, or 0.
int tree_visit_intersections(TreeNode* node, const float* box, PolygonNode** list, int* counter,
                             int* err, const ChainHooks* hooks, MeshContext* ctx);
// Whether tree_visit_intersections finds the start triangles on all cores
// first: without a box or hooks (unless chains are searched as before), over
// the context's whole tree of at least tree_walk_parallel_cells() cells, at
// most two a triangle.
bool visit_finds_starts_on_all_cores(const TreeNode* node, const float* box, const ChainHooks* hooks,
                                     const MeshContext* ctx);
// tree_visit_intersections without a box or hooks, the start triangles found
// on all cores (and on the way, with clear_marks, the chain marks cleared on
// every triangle). 1, or 0.
int tree_trace_open_chains(TreeNode* node, bool clear_marks, PolygonNode** list, int* counter,
                           int* err, MeshContext* ctx);
// Traces every chain that starts at a triangle of one leaf's cell list.
int trace_leaf(TriCell* cells, PolygonNode** list, int* counter, int* err, const ChainHooks* hooks,
               MeshContext* ctx);
// First points of a chain from its start triangle (a new, empty polygon).
int add_first_points(TriRecord* rec, IntersectionPolygon* plg, int* err, const ChainHooks* hooks);
// Continues the chain through rec at its end (direction 1) or start (2).
int add_tr_edges_to_plg(TriRecord* rec, int direction, IntersectionPolygon* plg,
                        const ChainHooks* hooks);
// Box of the chain's last point (end 1) or first point, widened by the point
// tolerance.
void plg_end_box(const IntersectionPolygon* plg, int end, float* box);
// A record not used in this pass that continues the chain at the end
// (direction 1) or start (2) and is not current; null when none.
TriRecord* tree_find_next(TreeNode* node, const float* box, const TriRecord* current,
                          int direction, const IntersectionPolygon* plg, const ChainHooks* hooks,
                          MeshContext* ctx);

// Tests: while chains are traced, leaves of n cells or more are searched for
// the next triangle through an index of their corners from their second
// search on (64 unless set); SIZE_MAX for no index.
void chain_leaf_index_from(std::size_t n);

// Tests: while chains are traced, the corners of the whole tree are indexed
// once the searches of one ChainIndexScope have read this many leaves (0:
// from the first search; SIZE_MAX: never); kChainTreeIndexTreeSize, the
// default: once the leaves read and the cells tested come to twice the
// tree's leaves and cells.
inline constexpr std::size_t kChainTreeIndexTreeSize = SIZE_MAX - 1;
void chain_tree_index_from(std::size_t leaves);

// Keeps the corner indexes of big leaves from one tracing call to the next
// while it lives (the tree, its points and the links unchanged meanwhile); an inner
// scope or tracing call uses the outer one's. With inner, a tracing call's
// own scope, installed even when searching as before.
struct ChainCornerIndexes;
class ChainIndexScope {
 public:
  ChainIndexScope();
  explicit ChainIndexScope(int inner);
  ~ChainIndexScope();
  ChainIndexScope(const ChainIndexScope&) = delete;
  ChainIndexScope& operator=(const ChainIndexScope&) = delete;

 private:
  ChainCornerIndexes* own_ = nullptr;
  ChainCornerIndexes* saved_;
};

// A cell of a tree's leaves: the leaf's rank in the walk of all leaves (left
// before right), its place in the leaf's list (every cell counted) and its
// record.
struct ChainBorderCell {
  uint32_t leaf;
  uint32_t place;
  TriRecord* rec;
};
// Gives the innermost scope on this thread the index of root's corners on
// chains by the built-in rule, built from border: every cell of root's leaves
// whose triangle has one or two linked edges, in walk order, and maybe
// others (the tree, its points and the links unchanged while the scope
// lives). False, nothing changed, when there is no scope, chains are
// searched as before, the whole tree is never indexed, the scope holds a
// tree's index already, the tolerance is not finite or memory runs out.
bool chain_scope_take_border_cells(TreeNode* root, const std::vector<ChainBorderCell>& border);
// root's leaves in walk order, each leaf's cell count (its list's length) and
// its cells whose triangle has one or two linked edges, in walk order, read
// on all cores; with clear_marks the chain marks of every triangle cleared on
// the way. Throws std::bad_alloc.
struct ChainBorders {
  std::vector<TreeNode*> leaves;
  std::vector<uint32_t> leaf_cells;
  std::vector<ChainBorderCell> cells;
};
ChainBorders tree_border_cells(TreeNode* root, bool clear_marks);

// Tests: with on, chains are searched as before the shared indexes, the
// lazy reading of an index and the whole tree's index (an outer
// ChainIndexScope keeps nothing), and
// callers that can read fewer records do as before.
void chain_search_as_before(bool on);
bool chain_searching_as_before();

// Triangles with no linked edge: a new cell (one reference) at the head of
// *out for each, *counter raised, records stamped. 1, or 0 with *err = 1.
int tree_collect_isolated(TreeNode* node, TriCell** out, int* counter, int* err,
                          const ChainHooks* hooks, MeshContext* ctx);

// Splits every polygon of the list that touches itself (a point of it, not
// its last, met again two or more points later) into an open or closed rest
// and a closed loop, until no polygon touches itself; *counter rises by one
// per split. 1, or 0 (stop, or *err = 1).
int plg_list_split_touching(PolygonNode** list, int* counter, int* err);
// Splits one polygon at its first self-touching pair (i, j): *first gets
// points 0..i and j+1..n-1, *second points i..j. *split 0 when it does not
// touch itself. 1, or 0 with *err = 1.
int plg_split_at_touch(const IntersectionPolygon* plg, int* split, IntersectionPolygon** first,
                       IntersectionPolygon** second, int* err);

// The triangle's corners 0, 1, 2, 0 with code 1 (and texture coordinates)
// and an edge record (rec) after each point but the first.
int plg_triangle_outline(TriRecord* rec, IntersectionPolygon* plg);
// A new polygon at the head of the list holding the outline; counted when
// counter is given. 1, or 0 with *err = 1.
int trace_single_triangle(TriRecord* rec, PolygonNode** list, int* counter, int* err);

// Copies points a..b of src to the end of dst; with edges, every copied point
// that is not dst's first point brings src's edge record index - 1.
int plg_append_span(const IntersectionPolygon* src, int32_t a, int32_t b, IntersectionPolygon* dst,
                    int with_edges);

// One whole pass: a new visit stamp, every chain of the tree, then the split
// of touching chains. *chains is the number of chains in the list afterwards.
int trace_gap_chains(PolygonNode** list, int* chains, int* err, const ChainHooks* hooks,
                     MeshContext* ctx);

// Mesh context and its spatial tree.
//
// Every operation of the mesh kernel works inside one MeshContext: the spatial
// tree (an adaptive subdivision of space into halves whose leaves hold lists of
// TriRecords), the parameters of its growth, the visit stamp and the tool's
// callbacks. A triangle whose box straddles a split plane sits in both halves;
// every leaf cell holds one reference to its record.
//
// Walks that must see each triangle once first increment visit_stamp and then
// compare and set each record's stamp. The core is single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/triangles.h"

struct RepairRunState;
struct LeafLocator;
struct KeptResult;

// Called when a TriRecord loses its last reference: 1 or 3 free the record.
using TriReleaseFn = int (*)(void* cb_data, TriRecord* rec);
// Asked at every leaf an insertion reaches: nonzero refuses the triangle.
using LeafRefuseFn = int (*)(TreeNode* leaf, TriRecord* rec);
// Chooses depth_limit and bucket_size of a new tree.
using TreeParamFn = int (*)(uint32_t tri_count, MeshContext* ctx);

struct TreeNode {
  uint32_t count;   // cells in the leaf's list (0 in an inner node)
  TriCell* tris;    // the leaf's triangles, newest first
  float box[6];     // region of the node
  TreeNode* left;   // lower half; null in a leaf
  TreeNode* right;  // upper half; null in a leaf
  uint32_t done;    // search mark of the seed searches
  uint32_t split_retry;  // a full leaf below this count is not split (a split found useless)
};

struct MeshContext {
  TreeNode* tree;             // root, null until built
  uint32_t tri_count;         // triangles inserted and not removed
  uint32_t deepen_threshold;  // max_leaf above this deepens the tree
  uint32_t depth_limit;       // full leaves at this depth are not split
  uint32_t bucket_size;       // a leaf below this takes a triangle without splitting
  uint32_t visit_stamp;
  uint32_t dims;              // leading coordinates of the box tests (1-3)
  TriReleaseFn release_cb;
  void* cb_data;
  LeafRefuseFn duplicate_cb;
  TreeParamFn tree_param_cb;
  void* alloc_ctx;            // freed (mesh_free) with the context when set
  uint32_t max_depth;         // deepest leaf an insertion reached
  uint32_t max_leaf;          // largest leaf count seen
  RepairRunState* run_state;
  int32_t mesh_number;        // number of the mesh when its model is saved
  int32_t last_id;            // last running triangle id handed out
  uint32_t leaf_cells;        // cells in the tree's leaves
  LeafLocator* leaf_locator = nullptr;  // see tree_locator_on; null when off
  // Replays of the tree (tree_build_parallel, tree_build_replay) since one
  // gave up its part apart; while not a multiple of 8 a replay goes in order.
  uint32_t replay_in_order = 0;
  // The point tolerance of the last weld over all the tree's triangles (0
  // exact; an exact one after a weld with a tolerance keeps that) and the
  // triangle count it left; negative when there was none, or a weld over
  // some triangles only, a moved, merged or split vertex or a triangle in or
  // out of the tree came after it (weld_record_drop).
  float welded_tolerance = -1.0f;
  uint32_t welded_tri_count = 0;
  // Steps of every change to the tree's triangles (triangles in or out,
  // records refiled, corners moved, flipped or relinked): a result kept with
  // the context is of its triangles as they were at its serial.
  uint64_t edit_serial = 0;
  KeptResult* kept = nullptr;  // the last Verify's result (kept_result.h); freed with the context
};

// One change to the context's triangles (ctx may be null): the edit serial
// steps. weld_record_drop steps it, so every change to the tree does.
inline void mesh_context_edited(MeshContext* ctx) {
  if (ctx) ++ctx->edit_serial;
}

// ---- Run state of the verify, repair and separation tools -------------------

struct VertexMarkEntry;  // defined by the tools' piece registration

using RunTriFilter = int (*)(TriRecord* rec, RepairRunState* rs);         // 1 collect, 2 skip
using RunTopoFilter = int (*)(TopoTriangle* t, RepairRunState* rs);       // 1 accepts
using RunPairFilter = int (*)(int32_t shell_a, int32_t shell_b, TopoTriangle* a,
                              TopoTriangle* b, RepairRunState* rs);       // 1 examines
using NeighbourPredicate = int (*)(const TopoTriangle* t);

// Parameter block of the separation run.
struct SeparationParams {
  double area_limit;
  double area_cos;
  double draft_sin;
};

struct RepairRunState {
  RunTriFilter filter;               // collection filter (null: all)
  int32_t skip_vertex_merge;
  int32_t result_counters[3];        // [0]: triangles with three neighbours
  int32_t edge_error_tri_count;
  TriCell* edge_error_tris;
  EdgeErrorTable edge_errors;
  TriCell* removed_duplicates;
  int32_t orient_mode;               // 0 outward by rays, 1 keep, 2 keep, slivers last
  int32_t flip_flag;
  int32_t normal_flag;
  int32_t fine_sliver;
  RunTopoFilter seed_filter;         // null accepts all
  int32_t orient_components;
  int32_t orient_normals;
  int32_t orient_inconsistent;
  EdgeErrorTable inconsistent_edges;
  RunTopoFilter trace_tri_filter;    // null accepts all
  int32_t trace_tri_data;            // current shell number
  RunPairFilter trace_pair_filter;   // null: the kernel's default filter
  int32_t trace_pair_data;
  int32_t region_flag;
  float region_box[6];
  VertexMarkEntry* vertex_marks;
  std::size_t vertex_mark_count;
  TriCell* error_lists[9];
  NeighbourPredicate neighbour_predicate;  // 3 neighbours give 2, fewer 1
  SeparationParams* params;
  int32_t vertices_merged;           // the last topology build merged vertices
  int32_t correction_level;          // error correction level (1 in a new context)
  int32_t face_number;               // face of the face filters (0 none)
};

// The tool's option block (cb_data of the contexts the tools make).
struct ToolOptionBlock {
  RepairRunState* run_state;
};

// ---- Program-wide kernel values ------------------------------------------------

extern double coordinate_limit;       // 1e10: larger input coordinates are not read
extern double plane_parallel_cos;     // 0.9998
extern double plane_distance_factor;  // 10

// ---- Context ----------------------------------------------------------------

void mesh_context_init(uint32_t dims, void* cb_data, TriReleaseFn release_cb,
                       LeafRefuseFn duplicate_cb, TreeParamFn tree_param_cb, MeshContext* ctx);
// Heap pair of the kernel; alloc_ctx and size are not used. mesh_alloc zero-fills.
void* mesh_alloc(std::size_t size, void* alloc_ctx);
void mesh_free(void* mem, std::size_t size, void* alloc_ctx);

// A new context with option block, run state and parameter block, dims 3,
// trirec_release_topo and trirec_is_point_sized; resets the separation tool's
// run state (mesh_read.h); null ("memory end" on stderr)
// when memory runs out.
MeshContext* mesh_context_new();
// The weld record of from (welded_tolerance) into to, which took the first
// welded of from's triangles (to's others count as not welded): only when
// from's record covers all its triangles (from_count, its triangle count
// while it held them), else to has none.
void weld_record_carry(const MeshContext* from, uint32_t from_count, uint32_t welded,
                       MeshContext* to);
// The weld record alone, kept over a new tree of the same triangles.
struct WeldRecord {
  float tolerance = -1.0f;
  uint32_t tri_count = 0;
};
WeldRecord weld_record_of(const MeshContext* ctx);
void weld_record_restore(MeshContext* ctx, const WeldRecord& kept);
// As weld_record_carry with from's record as it was (kept).
void weld_record_carry(const WeldRecord& kept, uint32_t from_count, uint32_t welded,
                       MeshContext* to);
// Forgets the weld record (ctx may be null) and steps the edit serial: every
// change to the context's tree (a new one, triangles in or out, records
// refiled) calls it, and so must whatever moves, merges or splits vertices of
// its triangles in place.
void weld_record_drop(MeshContext* ctx);
// tree_create(box, 0, 0, count), then for each record: stamp 0, id when none,
// insertion. 0 and *err = 1 when memory runs out.
int mesh_tree_build(TriCell* list, uint32_t count, const float* box, int* err, MeshContext* ctx);
// mesh_tree_build that moves the list's cells into the tree's leaves instead
// of giving each leaf new ones; the cells it does not take are freed in list
// order and *list ends null, also on failure.
int mesh_tree_build_consume(TriCell** list, uint32_t count, const float* box, int* err,
                            MeshContext* ctx);
// The same without clearing the stamps.
int mesh_tree_build_list(uint32_t count, const float* box, int* err, MeshContext* ctx,
                         TriCell* list);
// Repairs neighbour links, releases the lists and edge tables held by the run
// state, frees the tree, the option block (cb_data, with mesh_free), the run
// state, the allocation context and the context; drops its handle and gives
// empty pools' memory back. Null is ignored.
void mesh_context_free(MeshContext* ctx);
// mesh_context_free for a caller that keeps no object of the kernel's pools
// (triangle, vertex, record, texture block) outside the context's lists and
// tree: when every pooled object alive belongs to the context's tree (no
// other tree, list, queue or list set; as many records as tree triangles and
// no triangle without one), all of them go back at once with the pools'
// chunks; otherwise it frees as mesh_context_free does. Null is ignored.
void mesh_context_drop(MeshContext* ctx);
// mesh_context_drop for a set of contexts (nulls and repeats are skipped):
// all at once when every pooled object alive belongs to their trees,
// otherwise each as mesh_context_free frees it.
void mesh_contexts_drop(MeshContext* const* ctxs, std::size_t n);

// Handles of contexts in model record words (0 = none). A handle names a slot
// of the handle table and the generation of its use: one kept after its
// context was freed (or the kernel reset) finds nothing, also when the slot
// holds a newer context. The same context keeps its handle while it lives.
int32_t mesh_context_handle(MeshContext* ctx);
MeshContext* mesh_context_from_handle(int32_t handle);

// ---- Tool hooks ---------------------------------------------------------------

// Progress of the tools: updates the progress window when the percent changed,
// then polls; 1 to go on, 0 once the user pressed Stop (the first stop writes
// "<tool>: program aborted by the user" to stderr).
int tool_progress(int percent);
// 1 to go on, 0 when the user stopped (same abort message rule).
int tool_abort_poll();
// Name of the running tool used in the abort message (null: none recorded).
void tool_set_name(const char* name);
const char* tool_name();

// Tests: resets the kernel values, the tool hooks and the handle table.
void mesh_kernel_state_reset();

// ---- Spatial tree -------------------------------------------------------------

// Root node over box; starts the counts of a new tree (tri_count, max_depth,
// max_leaf and leaf_cells 0); sets bucket_size, depth_limit, deepen_threshold (bucket
// and depth both nonzero: those values and no tree_param_cb; else the callback
// or the built-in rule by count). Null when the node cannot be allocated.
TreeNode* tree_create(const float* box, uint32_t bucket, uint32_t depth, uint32_t count,
                      MeshContext* ctx);
int tree_insert_triangle(TriRecord* rec, int* inserted, MeshContext* ctx);
// tree_insert_triangle with the record's cells behind the others of their
// leaves (where a build over a list would put its first records); a leaf
// the insertion splits orders its halves as a split does.
int tree_insert_triangle_last(TriRecord* rec, int* inserted, MeshContext* ctx);
// tri_assign_id (not forced) and tree_insert_triangle_last of each of the n
// records in turn, as one by one, each leaf's list walked to its end once.
int tree_insert_triangles_last(TriRecord* const* recs, std::size_t n, MeshContext* ctx);
// tree_insert_triangle of the cell's record (*cell holds a reference to it),
// the cell itself going to the first leaf that takes the record; *cell ends
// null when a leaf took it.
int tree_insert_cell(TriCell** cell, int* inserted, MeshContext* ctx);
// Whether tree_insert_cells gives each record its tri_assign_id just before
// its insertion, and whether forced.
enum class CellIds { kKeep, kAssign, kForce };
// tree_insert_cell of cells[0], cells[1], ... in turn (each record's
// tri_assign_id just before, as ids asks); cells[i] ends as *cell there.
// From tree_insert_split_min cells on, the leaves each record reaches in the
// tree as it stands are found on all cores a batch at a time, and each
// insertion walks from those (leaves only split meanwhile): the same tree,
// counts and pools. 0 when an insertion ran out of memory (the others went
// on).
int tree_insert_cells(TriCell** cells, std::size_t n, CellIds ids, MeshContext* ctx);
// tree_insert_cells of the cells of *list, 65,536 at a time; poll(n), when
// given, answers how many of the next n cells go before a stop. *list keeps
// the cells no leaf took and those without a record, in order, then those
// not reached. 1: all went; 0: an insertion (or room) failed; -1: stopped.
int tree_insert_cells_in_runs(TriCell** list, CellIds ids, std::size_t (*poll)(std::size_t), MeshContext* ctx);
// Tests change it to compare both ways (default 4096).
extern unsigned& tree_insert_split_min;
// With it (the default), each batch of tree_insert_cells grows the subtrees
// of the leaves it reaches apart on all cores, then takes the new nodes and
// cells from the pools in the one-by-one order and writes them on all cores;
// the one-by-one way when the tree would deepen or meet its cell budget
// during the batch, or a locator, a refusal test other than the point-size
// one or an allocation countdown is on. Tests switch it off to compare.
extern bool& tree_insert_by_leaves;
// Batches tree_insert_cells put in leaf by leaf (tests).
extern unsigned long long& tree_insert_leaf_batches;
// Adds rec to every overlapping leaf under node that lacks it; never splits.
int tree_add_triangle_unique(TreeNode* node, TriRecord* rec, MeshContext* ctx);
void tree_remove_triangle(TriRecord* rec, MeshContext* ctx);
// tree_remove_triangle for each of n records, in one walk of the tree; the
// tree ends as after the single removals.
void tree_remove_triangles(TriRecord* const* recs, std::size_t n, MeshContext* ctx);
// tree_remove_triangles of at least this many records (default 16384) finds
// which records reach which leaves on all cores, then removes them leaf by
// leaf in the walk's order on one core: the same tree, counts, stamps and
// pools. Tests change it to compare both ways.
extern unsigned& tree_remove_split_min;
// From that many records on, the listed records are also stamped and tested
// against the tree's box on all cores when none is listed twice (tests turn
// it off to compare).
extern bool& tree_remove_marks_apart;
// While the locator is on, removals find a record's cell in a big leaf
// through an index of that leaf instead of walking its list (the leaves end
// as the walk leaves them). Meanwhile the leaves must change only through the
// tree functions here. Off frees the indexes; on throws std::bad_alloc.
void tree_locator_on(MeshContext* ctx);
void tree_locator_off(MeshContext* ctx);
// The locator on for a scope: off again at its end when it was off before.
class LocatorScope {
 public:
  explicit LocatorScope(MeshContext* ctx) : ctx_(ctx), owned_(!ctx->leaf_locator) {
    tree_locator_on(ctx);
  }
  ~LocatorScope() {
    if (owned_) tree_locator_off(ctx_);
  }
  LocatorScope(const LocatorScope&) = delete;
  LocatorScope& operator=(const LocatorScope&) = delete;

 private:
  MeshContext* ctx_;
  bool owned_;
};
// The tree as taking the n records out and inserting them again in list order
// leaves it, their boxes as they are: one by one (tree_remove_triangle then
// tree_insert_triangle of each) or with bulk all out first
// (tree_remove_triangles). Done without walks of the leaves' lists by record
// when no step would split, merge or refuse a leaf or deepen the tree: then
// true; otherwise false with nothing changed (the caller takes the steps).
// While the locator is on, the cells of a big leaf move through its index.
bool tree_refile_in_place(TriRecord* const* recs, std::size_t n, bool bulk, MeshContext* ctx);
// 1: tree_refile_in_place lists every leaf's cells and drops its index
// instead of moving the cells through it; the same tree. Default 0; tests
// change it to compare both ways.
extern int& tree_refile_listed;
// Cells tree_refile_in_place moved through a leaf's index since the kernel
// state's reset (tests read it).
extern unsigned long long& tree_refile_indexed;
// While the locator is on, big leaves also get an index of their cells by
// their triangles' corners when tree_collect_at_point reads them; it takes
// a triangle's corners as they were when its cell joined the leaf. After
// corners of triangles in the tree moved in place (not out of the tree and
// in again), this drops those indexes.
void tree_locator_corners_moved(MeshContext* ctx);
// Leaves tree_collect_at_point read through their corner indexes since the
// kernel state's reset (tests read it).
extern unsigned long long& tree_point_indexed;
// Tests: every index the locator keeps is of a leaf, holds as many entries
// as the leaf's count and has each cell's record name the cell before it;
// every corner index files each cell of its leaf under its corners as they
// are now, with places in list order.
bool tree_locator_consistent(const MeshContext* ctx);
// The tree that a removal emptied, with the n records inserted again one by
// one in list order (tree_insert_triangle), built on all cores by the
// replay of those insertions (tree_build_replay): true; false with nothing
// changed when the replay cannot build it (the caller inserts them).
bool tree_refill(TriRecord* const* recs, std::size_t n, MeshContext* ctx);
// Removal for a record the caller goes on using; always decrements tri_count.
void tree_detach_triangle(TriRecord* rec, MeshContext* ctx);
// Frees every node and leaf list; ctx->tree is left as it was. From
// tree_free_run_cells() cells (65536 at start; tests change it) the lists'
// cells are gathered on all cores and freed as one run, in the order and with
// the releases of the lists freed one after another.
void tree_free(MeshContext* ctx);
inline std::size_t& tree_free_run_cells() {
  static std::size_t cells = 65536;
  return cells;
}
// Raises visit_stamp to the highest stamp of the tree's records: records
// shared with another context carry that one's stamps, which the next walk
// of this one must not take for its own.
void tree_stamp_past_records(MeshContext* ctx);
// Collections push new cells (one reference each) at the head of *list, skip
// records whose stamp equals visit_stamp and stamp what they take. The caller
// increments visit_stamp first.
int tree_collect_all(TreeNode* node, TriCell** list, int* count, MeshContext* ctx);
// tree_collect_all over the context's whole tree that moves into *list the
// cell of each record's first leaf, frees the other cells and then the tree
// (ctx->tree ends null). 0 when memory runs out, before anything moved.
int tree_take_all(MeshContext* ctx, TriCell** list, int* count);
// tree_collect_all that also lists the records it took in *taken, in the
// order of their new cells in *list (the last taken first); *taken ends
// empty when there was no memory for it.
int tree_collect_all_listed(TreeNode* node, TriCell** list, int* count, MeshContext* ctx,
                            std::vector<TriRecord*>* taken);
int tree_collect_in_box(TreeNode* node, const float* box, TriCell** list, int* count,
                        MeshContext* ctx);
// tree_collect_in_box narrowed to the records whose triangles have a corner
// within the point tolerance of p (points_equal_tol): the same of them in the
// same order; records without such a corner are neither taken nor stamped.
// While the locator is on, the cells of a big leaf with a corner near p are
// found through its corner index instead of a walk of its list.
int tree_collect_at_point(TreeNode* node, const float* box, const float* p, TriCell** list,
                          int* count, MeshContext* ctx);
// tree_collect_at_point at n points in turn (point k at points[3k], its box
// at boxes[6k]) through one walk of the tree's leaves: take(data, k, recs,
// count) sees the records the k-th collection would list, in its list's
// order, and says whether to go on. The stamps end as those collections,
// up to the last one taken, leave them; no references are taken and the
// corner indexes are not used. 0 when memory runs out (before any take).
using PointTakeFn = bool (*)(void* data, std::size_t k, TriRecord* const* recs, std::size_t count);
int tree_collect_at_points(TreeNode* node, const float* boxes, const float* points, std::size_t n,
                           PointTakeFn take, void* data, MeshContext* ctx);
int trilist_collect_in_box(const TriCell* list, const float* box, TriCell** out, int* count,
                           MeshContext* ctx);
int tree_collect_set(TreeNode* node, int32_t set, TriCell** list, int* count, int* err,
                     MeshContext* ctx);
int tree_collect_set_in_box(TreeNode* node, int32_t set, const float* box, TriCell** list,
                            int* count, int* err, MeshContext* ctx);
// tree_collect_set onto an empty *list (the caller has stepped the visit
// stamp), the walk on all cores for a big tree: the same list of the same
// cells, taken from the pool in the same order; *cells gets them in list
// order. Records' visit stamps end as tree_walk_records_runs leaves them.
// 0 with *err = 1 and no list when memory runs out.
int tree_collect_set_cells(TreeNode* node, int32_t set, TriCell** list, std::vector<TriCell*>* cells,
                           int* count, int* err, MeshContext* ctx);
// tree_collect_set_in_box as tree_collect_set_cells gives tree_collect_set:
// the same list of the same cells, *cells in list order; on all cores for a
// big tree when no leaf outside the walk in the box holds a record of the
// set (then the walk of the whole tree takes the same records). Records'
// visit stamps end as either walk leaves them. tree_collect_box_apart off
// (tests) keeps the walk in the box.
int tree_collect_set_in_box_cells(TreeNode* node, int32_t set, const float* box, TriCell** list,
                                  std::vector<TriCell*>* cells, int* count, int* err, MeshContext* ctx);
extern bool& tree_collect_box_apart;
// First leaf (left before right) whose box holds p; stored unless *result is set.
int tree_find_leaf(TreeNode* node, const float* p, TreeNode** result, MeshContext* ctx);

// Topology building: shared vertices, shared-edge matching, neighbour links.
//
// A context's tree first holds loose triangles (each with its own vertices).
// A build welds coincident corners into shared MeshVertex objects (weld.h),
// removes triangles two of whose corners became one vertex, and links every
// edge that exactly two triangles share through nb[] both ways. Adjacency is
// identity of vertex objects; coordinates are compared only while welding and
// sorting.
//
// Shared edges are found by sorting, not by pairwise tests: every corner gets
// a number for its point (equal points, equal numbers) and the edge records
// are bucketed or radix-sorted on the numbers of their two ends; records of
// one edge are taken in triangle id order, so every run gives the same links.
// Welded meshes (every point one vertex object) are matched instead through
// lists of each vertex's edges. A search through the tree links what the
// matching left open. Edges shared by three or more triangles are flagged
// with status bits 27 and 29 and recorded in the run state's edge-error
// table.
//
// Operations take the context last and answer 1 on success, 0 on failure. The
// error out (an int) is set to 1 only when memory ran out or a tree operation
// failed; it is never cleared here. A user stop (topo_poll_stop) makes an
// operation answer 0 without setting it. The state of this module is
// program-wide (single-threaded, not reentrant).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "util/unfilled_vector.h"

// ---- Program-wide state ----------------------------------------------------------

struct TopologyState {
  int multi_edge_question_asked = 0;  // the corrupted-input question was shown
  int multi_edge_count = 0;           // multi-edge runs handled by the guarded matching
  int matching_mode = 0;              // topo_match_edges: 0 normal, 2 all open, 3 one shell
  int32_t current_shell = -1;         // shell matched again in mode 3; -1 none
  int ignore_input_marks = 1;         // 0: bit 4 / bit 48 triangles are never linked
  uint32_t poll_counter = 0;          // calls of topo_poll_stop
  int set_passes = 0;                 // topo_build_by_set runs one pass per set number
  int32_t set_pass_count = 0;         // number of set passes (sets 1..count)
  int32_t current_pass = 0;           // set number of the running pass
  int32_t open_or_set = -1;           // set the open-or-set collections take
  int stop_answered = 0;              // topo_poll_stop answered 1 (or the question
                                      // stopped the run) since the operation began
};

TopologyState& topology_state();
// Tests: back to the initial values (the question flag included).
void topology_state_reset();
// Tests: exact matching runs on all cores, and the exact weld and matching
// take the triangles in any order where that cannot change their outcome,
// from n triangles on (4096 until topology_state_reset).
void topo_parallel_match_from(std::size_t n);
// Tests: how many collections were taken from a weld's kept list.
std::size_t topo_walked_taken();
// Tests: on (at start), the tolerance weld of topo_prepare_vertices takes its
// vertices on the collection's walks when their scratch marks are clear; off,
// on a walk of its own. How many welds took them so far.
void topo_set_weld_takes_from_collection(bool on);
std::size_t topo_weld_collection_taken();
// Tests: on (at start), topo_prepare_vertices_walked clears status bits on
// the tolerance weld's collection when asked; off, never.
void topo_set_bits_cleared_on_collection(bool on);

// Every 1000th call, and while the file progress window is shown a call
// 100 ms or more after the last poll (slow steps), pumps the shell's window
// messages (progress_poll) and answers 1 when the progress window's stop
// flag is set; otherwise 0 at once.
int topo_poll_stop();
// The poll of topo_poll_stop at once, for loops whose steps are long.
int topo_poll_stop_now();
// n calls of topo_poll_stop in one: the number made before the one that
// answered stop, or n when none did.
std::size_t topo_poll_stop_n(std::size_t n);
// While one lives, the polls above on its thread answer 0 at once: for work
// on several threads at a time, where no window message may be handled.
class TopoQuietPolls {
 public:
  TopoQuietPolls();
  ~TopoQuietPolls();
  TopoQuietPolls(const TopoQuietPolls&) = delete;
  TopoQuietPolls& operator=(const TopoQuietPolls&) = delete;

 private:
  bool was_;
};

// ---- Entry operations ---------------------------------------------------------------

// Full build over the triangles the run state's filter selects: clears the run
// state's result counters and edge errors, welds vertices (unless the run
// state skips it; tol null or <= 0 welds exact), drops degenerate triangles,
// exact edge matching with multi edges left open, then the tree search links
// the remaining free edges (a third triangle on an edge becomes an edge error).
// A build over all the context's triangles with the weld records its
// tolerance and triangle count in the context (welded_tolerance).
int topo_build(TreeNode* root, const float* tol, RepairRunState* rs, int* err,
               MeshContext* ctx);
// As topo_build with the weld and the exact matching over the open triangles
// and those of set number `set` only (the others keep their vertices and
// links); the tree search follows as in topo_build. Without a run state:
// topo_build.
int topo_build_open_or_set(TreeNode* root, const float* tol, int32_t set, RepairRunState* rs,
                           int* err, MeshContext* ctx);
// As topo_build without the closing tree search; with set passes enabled one
// pass per set number 1..set_pass_count over the open triangles of that set.
int topo_build_by_set(TreeNode* root, const float* tol, RepairRunState* rs, int* err,
                      MeshContext* ctx);
// Clears as topo_build, welds all triangles (unless skipped) and drops
// degenerate ones; no edge linking.
int topo_prepare_vertices(TreeNode* root, const float* tol, RepairRunState* rs, int* err,
                          MeshContext* ctx);
// The tree's triangles as a weld collected them, for a later step that
// would collect them again while nothing changed the tree in between.
struct WalkedTriangles {
  const TreeNode* root = nullptr;
  uint32_t tri_count = 0;
  UnfilledVector<TopoTriangle*> tris;  // the walk's last first
};
// topo_prepare_vertices that, when its weld collected every triangle of the
// tree (all with corners) in the walk's order and no record left the tree,
// keeps that list in *walked (else empties it). With cleared, a tolerance
// weld's collection may also clear the status bits of clear (bit n for
// status bit n) of every triangle of the tree before it welds, and sets
// *cleared when it did (even if the weld then fails); otherwise they are
// left as they were.
int topo_prepare_vertices_walked(TreeNode* root, const float* tol, RepairRunState* rs, int* err,
                                 MeshContext* ctx, WalkedTriangles* walked, uint64_t clear = 0,
                                 bool* cleared = nullptr);
// Guarded matching with multi-edge handling over the open triangles, in the
// matching mode of topology_state() (0: overlap_mode as given, multi edges
// paired; 2: all open triangles, multi edges flagged and left open; 3: the
// same for the open triangles of current_shell); the tree search follows when
// the matching fails. Keeps the run state's counters and edge errors.
int topo_match_edges(TreeNode* root, int overlap_mode, RepairRunState* rs, int* err,
                     MeshContext* ctx);
// Clears the counters and edge errors, drops degenerate triangles and runs
// the tree search only.
int topo_relink(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx);
// Finds or appends the edge-error entry of edge (a, b) and fills it with every
// triangle of the tree (within rec's box) having that edge, giving each bits
// 27 and 29; entries sorted by triangle area ascending. 0 on exhausted memory.
int edge_error_add(MeshVertex* a, MeshVertex* b, EdgeErrorTable* table, TriRecord* rec,
                   MeshContext* ctx);
// Tests: edge_error_add sorts the uses comparing areas worked out at each
// comparison (1) instead of once per use (0, the default); the same order.
extern int& edge_uses_sorted_in_place;
// The edge-error fills of one neighbour search walk the tree this many times
// before they find the triangles of an edge through an index of the tree's
// triangles by corner (a very large value keeps the walks; tests compare).
extern int& edge_fill_walks;
// And they walk no more once their walks have read as many leaf cells as the
// tree has triangles (the index costs about that); 0 counts walks only.
extern int& edge_fill_reads;
// Tests: the guarded matching sorts a run of one edge again from each of its
// records left unused (1) instead of keeping the run's sorted table (0, the
// default); the same links.
extern int& guarded_run_rebuilt;
// Tests: 1 (the default) takes the edges of a guarded matching on all cores
// where no edge has three records and a link changes no vertex; 0 one
// record after another; the same links.
extern int& guarded_edges_apart;
// Tests: 1 collects the open triangles for a guarded matching in a walk of
// the leaves joined on one core; 0 on all cores in leaf order; -1 (the
// default) the walk for a tree linked before (few open triangles), else on
// all cores; the same triangles in the same order.
extern int& open_collect_walked;
// Tests: 1 (the default) links a guarded matching of triangles without
// neighbours on the vertex pool's slots when every vertex is its point's and
// no edge has three records; 0 through the sorted edge records; the same
// links.
extern int& guarded_on_slots;

// ---- Steps (used by the entry operations; callable on their own) ---------------------

// Fresh visit stamp; every triangle with three corners in the reverse of the
// order tree_walk_records meets them, found on all cores, the records stamped
// as that walk stamps them; *cornerless counts the records left out (no
// triangle or no corners). false on exhausted memory.
bool tree_triangles_last_first(TreeNode* root, std::vector<TopoTriangle*>& tris, MeshContext* ctx,
                               std::size_t* cornerless);
// Every record's triangle in the order tree_walk_records meets them: the
// above reversed, or that walk when a record without corners is met (it is
// listed then). false on exhausted memory.
bool tree_triangles_in_walk_order(TreeNode* root, std::vector<TopoTriangle*>& tris, MeshContext* ctx);
// The same from the triangles a weld kept (walked, emptied), each record
// stamped as the collection stamps it, when they are still those of root's
// tree (its root and triangle count, one record per triangle); else the
// collection.
bool tree_triangles_in_walk_order(TreeNode* root, UnfilledVector<TopoTriangle*>& tris, MeshContext* ctx,
                                  WalkedTriangles* walked);
// Fresh visit stamp; the triangles with three corners and an open edge that
// the guarded matching takes from a tree of kParallelCollect (4,096) or more
// triangles, in its order (the walk's last first), the records stamped as
// the walk stamps them. false for a smaller tree (nothing done) or on
// exhausted memory.
bool tree_open_triangles_last_first(TreeNode* root, std::vector<TopoTriangle*>& tris, MeshContext* ctx);
// Fresh visit stamp; the triangles for which rs->filter answers 0 or 1 (all
// without run state or filter) pushed on *list. 0 on exhausted memory.
int tree_collect_filtered(TreeNode* root, TriCell** list, int* count, RepairRunState* rs,
                          MeshContext* ctx);
// Removes every triangle two of whose corner slots hold one vertex object.
int topo_remove_degenerate(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx);
// Sort-based exact matching: an edge of exactly two triangles is linked; with
// drop_multi an edge of three or more is left open. 0 on exhausted memory or
// stop.
int edges_match_exact(TriCell* list, int count, int drop_multi, MeshContext* ctx);
// tree_collect_filtered, edges_match_exact with drop_multi over the list and
// topo_search_neighbours, one after the other while they succeed; without a
// list when the run state has no filter.
int topo_link_exact(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx);
// Guarded matching (overlapping or mark-clashing triangles are not linked);
// multi edges flagged and left open with skip_multi, else paired.
int edges_match_guarded(TriCell* list, int count, int skip_multi, int overlap_mode,
                        MeshContext* ctx);
// Tree search for free edges; edges whose partner slot is taken become edge
// errors of the run state. 0 (and *err = 1) on exhausted memory.
int topo_search_neighbours(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx);
// The same for the free edges of the listed triangles only (a triangle
// without a free edge is skipped), searched in the tree under root.
int topo_search_neighbours_list(TriCell* list, TreeNode* root, RepairRunState* rs, int* err,
                                MeshContext* ctx);
// Open edges from which the search above runs on all cores first (tests).
void topo_set_parallel_search(std::size_t n);
// On (at start): topo_build_open_or_set without the weld takes each removal
// of degenerate triangles from the walk of the collection after it while
// there is none; off: a walk for each (tests compare).
void topo_set_open_or_set_joined(bool on);

// Shells: the connected pieces of a mesh.
//
// A shell is the set of triangles reachable from one another over neighbour
// links. The builder floods breadth first from seed triangles found in tree
// order (or finds the same pieces on all cores, see shells_set_flood_only) and writes the 1-based shell number into every triangle's `shell`;
// triangles are in the same shell when their `shell` values are equal. One
// ShellRecord per shell keeps its box, counts, area and seed. The same records
// describe faces (faces.h), and the face builder shares the flood below.
//
// Operations take the context last and answer 1 on success and 0 on failure;
// an error out is set to 1 only when memory ran out, so that a user stop
// (topo_poll_stop) answers 0 without it. Floods use explicit queues, never
// recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"

struct PolygonNode;
struct WalkedTriangles;

// ---- Records ----------------------------------------------------------------------

// One connected piece of a mesh (or one face).
struct ShellRecord {
  int32_t number;        // 1-based
  float box[6];          // box of its triangles
  int32_t tri_count;
  double area;
  int32_t open_count;    // triangles with fewer than three neighbours
  TopoTriangle* first;   // seed triangle
  TriCell* tris;
  PolygonNode* gaps;     // gap curves
  int32_t dup_count;     // -1 in a new record
  int32_t overlap_count;
  int32_t isect_count;
  int32_t kind;          // 1 ordinary, 3 offset, 4 hollowing; 0 before the first triangle
  int32_t texture;
  PolygonNode* outline;
  int32_t outline_count;
  int32_t low_id;        // smallest triangle id added (0 before the first); sort tie-break
};

struct ShellArray {
  int32_t capacity;
  int32_t count;
  ShellRecord* records;
};

// Appends a new record (all zero, dup_count -1, empty box) and answers it, or
// null when memory runs out (the array is then unchanged). Room for 10 at
// first, then growing by half the capacity (at least 10). Record pointers
// change when the array grows.
ShellRecord* shell_array_add(ShellArray* array);
// Frees the record array (not the records' lists) and empties the array.
void shell_array_release(ShellArray* array);

// ---- Building ---------------------------------------------------------------------

// Numbers all shells of the context's mesh into *shells (whose previous
// records the caller has released; the array is reset to empty). set_mode 1
// keeps each flood inside its seed's triangle set; callers use 0. Marks are
// clear afterwards. 1; 0 on a stop or (with *err = 1) exhausted memory.
int shells_build(int set_mode, ShellArray* shells, int* err, MeshContext* ctx);
// shells_build with set mode 0 that, when it numbers on all cores (see
// shells_set_flood_only), also counts the triangles with three neighbours
// into *linked (-1 otherwise) and, asked to by a true *reset_normals, does
// what tree_reset_normals would do to the triangles when no hollowing
// triangle is met; *reset_normals tells afterwards whether it did. walked:
// the tree's triangles as the weld kept them (topo_prepare_vertices_walked),
// taken when still the tree's instead of collecting them again; emptied.
int shells_build_counting(ShellArray* shells, int32_t* linked, bool* reset_normals, int* err,
                          MeshContext* ctx, WalkedTriangles* walked = nullptr);
// The builder's flood shared with faces_build: with faces set, each seed gets a
// fresh modification stamp as its set number, the flood crosses only edges
// that toptri_can_cross allows, members take the set number and shell of the
// triangle they were reached from, and every member's record is pushed on the
// face's `tris`.
int shells_flood_build(int set_mode, int faces, ShellArray* shells, int* err, MeshContext* ctx);
// shells_build numbers on all cores when every neighbour link runs both ways
// and no triangle is an offset or hollowing one: the same shells, seeds and
// records as the flood, with each area summed in tree order over fixed runs
// of triangles. 1 makes it flood always (tests compare the two).
void shells_set_flood_only(int on);
// The pieces' seeds found on all cores, a list per run of triangles (on by
// default); off: one pass in tree order (tests compare the two).
void shells_set_seeds_on_all_cores(bool on);

// Adds one triangle to a record: box, triangle count, area, open count and the
// duplicate, overlap and intersection counts.
void shell_add_triangle(ShellRecord* shell, const TopoTriangle* t);
// shell_add_triangle for tris[0..n); a long run on all cores, with the same
// box (first of equal extremes kept) and counts; the area is summed from the
// smallest triangle up, so that it does not follow the order of tris.
// Without with_area the area stays as it is (a record nothing orders or
// reads by its area).
void shell_add_triangles(ShellRecord* shell, TopoTriangle* const* tris, std::size_t n,
                         bool with_area = true);
// shell_add_triangles with a long run's area summed in chunks in order, not
// sorted: *bound (>= 0) then tells how far it may lie from the sorted sum
// that shell_add_triangles gives, and is negative when an area is not a
// finite number >= 0 (the record's area then means nothing). A short run
// takes the sorted sum (*bound 0).
void shell_add_triangles_near_area(ShellRecord* shell, TopoTriangle* const* tris, std::size_t n,
                                   double* bound);
// The area shell_add_triangles adds for tris[0..n), the sorted sum.
double shell_triangles_area(TopoTriangle* const* tris, std::size_t n);
// Kind update with the triangle from which a member was reached (the seed for
// the seed): an ordinary triangle makes the kind 1 for good; otherwise a
// hollowing triangle (bit 41) gives 4 and an offset one (bit 2) 3.
void shell_update_kind(ShellRecord* shell, const TopoTriangle* t);

// ---- Sorting ----------------------------------------------------------------------

// Numbers the shells (fresh from a build: record k has number k + 1) by their
// smallest triangle id, which a triangle keeps through Verify, saving and
// loading, rather than by where the build's walk met them first; shells
// without ids come last, ties in build order. Every triangle of the tree
// takes its shell's new number, on all cores; the records stay in place.
void shells_number_by_low_id(ShellArray* shells, MeshContext* ctx);

// Largest area first; equal areas: more triangles first, then the lower
// smallest triangle id. Answers 1.
int shells_sort_by_area(ShellArray* shells);
// Texture number ascending; records of one texture keep their order. Answers 1.
int shells_sort_by_texture(ShellArray* shells);

// ---- Release ----------------------------------------------------------------------

// Frees every record's tris list, gap and outline polygons, then the records;
// the count becomes 0.
void shells_free(ShellArray* shells, MeshContext* ctx);

// ---- Tests on shells ----------------------------------------------------------------

// 1 when the shell has at most one triangle, or total_area is above 0 and the
// shell's share of it is below 1e-6.
int shell_is_negligible(const ShellRecord* shell, double total_area);
// Shells with gap curves; when none has any, shells with open triangles.
// *count (may be null) receives the same number.
int shells_open_count(const ShellArray* shells, int* count);
// Each offset or hollowing shell (kind 3, 4) that is not negligible takes the
// number of the last other shell whose box holds its box (its triangles are
// relabelled); one that no shell encloses becomes ordinary (kind 1). Answers 1.
int shells_merge_inner(ShellArray* shells, MeshContext* ctx);
// Pushes on the first record's tris every triangle whose group equals that of
// its seed. 1; 0 with *err = 1 on exhausted memory.
int shell_collect_group(ShellArray* shells, int* err, MeshContext* ctx);
// 1 when the shell (its triangles and gap curves) is an open patch spanned by
// its gap curves.
int shell_is_patch(const TriCell* tris, const PolygonNode* gaps);
// The same for the triangles of recs (null entries and records without a
// triangle passed over), in this order.
int shell_records_are_patch(TriRecord* const* recs, std::size_t n, const PolygonNode* gaps);
// Decides for a triangle-model object (ICKTXT with a mesh context in header
// word 26) whether the shell's gaps (bit 31 -> 32) and inverted normals (bit
// 33 -> 34) count as errors; other records are left alone.
void shell_set_relevance(int32_t* record, const ShellRecord* shell);
// Appends a shell of the given kind seeded by the list's first triangle (only
// the seed enters box, counts and area) and writes its number into the
// `shell` of every listed triangle. 1; 0 with *err = 1 on exhausted memory.
int shell_from_list(int kind, ShellArray* shells, const TriCell* list, int* err);
// 3 when the seed is an offset triangle (bit 2), 4 when a hollowing one (bit
// 41), else 1. Answers 1 (0 without a seed; *kind 1).
int shell_kind_of(const ShellRecord* shell, int* kind);

// ---- Seed search over the tree ----------------------------------------------------------

// Depth-first walk (left before right) over the leaf cells not yet stamped in
// the current visit stamp, resumable between floods: each call stamps and
// answers the next such cell, null at the end. A leaf left with no unstamped
// cell gets `done` = exhausted_value; nothing else of the tree changes.
class TreeSeedCursor {
 public:
  void start(TreeNode* root, uint32_t exhausted_value);
  TriCell* next(MeshContext* ctx);

 private:
  std::vector<TreeNode*> stack_;
  TreeNode* leaf_ = nullptr;
  TriCell* cell_ = nullptr;
  uint32_t exhausted_ = 0;
};

// Calls fn(TopoTriangle*) once for each triangle of the tree, with a fresh
// visit stamp; explicit stack. fn answers false to end the walk.
template <class Fn>
void tree_for_each_triangle(TreeNode* root, MeshContext* ctx, Fn&& fn) {
  tree_walk_records(root, ctx, nullptr, [&](TriRecord* r) { return fn(r->topo); });
}

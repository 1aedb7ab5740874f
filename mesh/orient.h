// Triangle normals, shell orientation, inverted normals and thin walls.
//
// After topology building every triangle needs a unit normal, and the
// triangles of each shell must run consistently with their normals pointing
// out of the solid. An orientation pass takes one seed per connected piece,
// turns it outward by casting a ray through the mesh (an odd crossing count
// along the normal means the normal points inward), and spreads the seed's
// orientation over the neighbour links breadth first. A neighbour pair met
// with both triangles already oriented but running the same way over their
// shared edge is inconsistent: both get status bit 33 (inverted normal) and the
// edge goes into the run state's inconsistent table.
//
// Status bits: 0 normal valid (during a pass also "oriented"), 9 degenerate,
// 27 multi edge, 33 inverted normal, 37 thin wall, 41 hollowing triangle, 49
// flip parity (toggled by every toptri_flip). Callers clear bit 0 with
// tree_reset_normals before a pass.
//
// Operations take the context last; 1 for success, 0 on a user stop
// (topo_poll_stop) or, with *err = 1, exhausted memory. Triangles already
// flipped stay flipped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/shells.h"
#include "mesh/triangles.h"

struct MeshContext;
struct RepairRunState;
struct TreeNode;

// ---- Normals ------------------------------------------------------------------------

// Plane of t. Without compute only bit 0 is set and *count raised. Otherwise
// the normal comes from the first corner whose edge directions are not nearly
// parallel (|cos| < 0.996), else from the widest corner's height when that
// height reaches the point tolerance: stored with bit 0 set, bit 9 cleared,
// *count raised, answer 1. A triangle with neither is degenerate: bit 9 and
// bit 0 set, zero normal, answer 0. count may be null; other is not read.
int toptri_compute_plane(TopoTriangle* t, int compute, int* count, const TopoTriangle* other,
                         MeshContext* ctx);
// 1 when b holds a's edge i the opposite way: b's corner at a's corner i
// (within the point tolerance) is preceded in b by the corner at a's corner
// i + 1; 0 otherwise, also when no corner coincides.
int toptri_edge_consistent(const TopoTriangle* a, const TopoTriangle* b, int i);
// Hollowing triangles (bit 41) get a fresh normal and bit 0; every other
// triangle loses bits 0 and 33. Bits 60-62 (the orientation's scratch) are
// cleared on all.
void tree_reset_normals(TreeNode* root);
// tree_clear_marks, tree_clear_flip_parity and tree_reset_normals of ctx's
// tree in one walk (the hollowing triangles' normals in a second one).
void tree_reset_for_kept_orient(MeshContext* ctx);
// Each listed triangle's unit normal recomputed (components below 1e-6 set 0).
void trilist_refresh_normals(TriCell* list);

// ---- Orientation ----------------------------------------------------------------------

// One orientation pass over the tree (run state: orientation mode, flip,
// normal and fine-sliver flags, seed filter; results and inconsistent table),
// then, at error filter level 4, the inverted check.
int orient_mesh(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx);
// The same; ray decisions are skipped when the shells are more than 10,000
// and more than half of them open.
int orient_shells(TreeNode* root, ShellArray* shells, RepairRunState* rs, int* err,
                  MeshContext* ctx);
// Whether orient_shells casts rays for these shells, and orient_shells with
// that answer (for many objects of the same shells, oriented side by side:
// these passes flood one by one, never over a copy of the web).
bool orient_shells_rays(const ShellArray* shells);
int orient_shells_with(TreeNode* root, bool rays, RepairRunState* rs, int* err, MeshContext* ctx);
// Runs of at least n triangles waiting in the flood's queue
// (kOrientParallelLevel unless set) are worked on all cores, when there are
// several, with the result of the one-by-one flood; tests set 1 to send every
// run there (also on one core), or SIZE_MAX for none. Narrower runs cost more
// on all cores than one by one (the flood in order prefetches ahead).
inline constexpr std::size_t kOrientParallelLevel = 8192;
void orient_set_parallel_level(std::size_t n);
// A pass of at least `level` triangles (65536 unless set) floods its shells
// over a copy of the web made on all cores, when on (at start), with the
// result of the flood one by one; a flood the copy cannot take (an
// inconsistent edge, a link out of the tree or to a removed triangle, a
// triangle without corners or oriented before) and every flood of a pass
// whose triangles cannot be numbered one to one are flooded one by one. Tests
// turn it off or set the level 1.
void orient_set_compact_flood(bool on, std::size_t level);
// The copy numbers its triangles by id, or by pool slot when ids are shared
// or sparse; tests set true to number by slot always.
void orient_set_web_by_slot(bool on);
// Floods made over the copy so far by every pass (tests).
std::size_t orient_compact_floods();
// Runs worked on all cores so far by every pass (tests).
std::size_t orient_windows_worked();
// On several cores the flood one by one leaves each reached triangle's turn
// waiting and makes the turns at its end, on all cores, with its planes; on
// one core, or when tests set true, each triangle is turned where it is
// reached (the same result).
void orient_set_turns_at_once(bool on);
// A pass casts its seeds' rays through an index of the tree from its n-th ray
// on (32 unless set), with the answers of the walk through the tree; tests
// set 0 for every ray, SIZE_MAX for none.
void orient_set_ray_index_from(std::size_t n);
// Rays through the index end at their first ambiguous crossing (the seed then
// tries the other way or gives up, the parity unread); tests set true to count
// every crossing all the same.
void orient_set_ray_whole_count(bool on);
// Triangles with bit 33 into *count. Answers 1.
int tree_count_inverted(MeshContext* ctx, int* count);
// An orientation that must leave the triangles as they were (a run without
// correction): bit 49 cleared on every triangle before the pass; afterwards
// each triangle the pass turned an odd number of times is turned back with a
// fresh normal and bit 33 (it faces the other way than its shell). Answers
// the number turned back.
void tree_clear_flip_parity(MeshContext* ctx);
int tree_turn_back_turned(MeshContext* ctx);
// Turns every triangle (its flip parity toggled) with a fresh normal: a
// shell oriented outward then faces into the cavity it bounds.
void tree_turn_all(MeshContext* ctx);

// ---- Thin walls and classification ----------------------------------------------------

// 1 (at start): the probes of the two below pass over whole groups of
// triangles whose normals cannot face them and run on all cores; 0: they walk
// every record whose box meets theirs, one triangle after the other (tests
// compare both ways). The answers are the same.
extern int& normal_probe_grouped;
// Clears bit 37 everywhere (*cleared counts the triangles that had it) and
// gives it to every triangle from one of whose corners a probe of length
// thickness against the normal meets a triangle facing it (*marked). 1; 0 when
// memory runs out or the user stopped (topo_poll_stop; the triangles probed
// before keep their marks). The counters may be null.
int mesh_mark_thin_walls(MeshContext* ctx, float thickness, int* cleared, int* marked);
// 1 when probes of a fifth of the mesh size both ways from the open triangles
// meet facing triangles for more than half of them; 0 also for fewer than
// three triangles. The probes end once the answer is certain. A user stop
// (topo_poll_stop) answers 0 with *stopped (may be null) set.
int mesh_is_thin_shell(MeshContext* ctx, bool* stopped = nullptr);
// *cls: 1 on the mesh (within the point tolerance), 2 inside, 3 outside. 1, or
// 0 with *err = 1 when memory runs out.
int point_classify(const float* point, int* cls, int* err, MeshContext* ctx);

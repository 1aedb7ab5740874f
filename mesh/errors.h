// Triangle error flags, the error filter and the error checker.
//
// The eight status bytes of a TopoTriangle are 64 numbered bits (bit n is bit
// n % 8 of byte n / 8). Besides the triangle's own state they hold the errors
// the verification finds; each pair error has a "substantial" qualifier on the
// next bit:
//   15/16 duplicate, separate shells    17/18 duplicate, in the shell
//   19/20 overlap, separate shells      21/22 overlap, in the shell
//   23/24 intersection, separate shells 25/26 intersection, in the shell
//   27/28 multi edge                    29/30 multi edge, in the shell
//   31/32 at a gap / the gap counts     33/34 inverted normal / it counts
//   35 floating alone, 36 shallow crossing (a contact, or a crossing shallower
//   than crossing_min_depth(), of a triangle crossing nothing deeper; counted
//   in the summary, never filtered), 37 thin wall, 41 hollowing triangle,
//   50 no draft; 0 normal valid, 9 degenerate; 5 and 6 error codes.
// Two triangles are in the same shell when their `shell` values are equal.
//
// The error filter decides which of the set errors count (are shown, coloured
// and counted) under the program-wide settings below. The checker examines
// every pair of triangles whose boxes overlap in the spatial tree and sets the
// duplicate, overlap, intersection, multi-edge, inverted-normal and shallow
// crossing bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/triangles.h"

struct MeshContext;
struct RepairRunState;
struct TreeNode;

// ---- Settings (copied from the settings table at start-up) ------------------------
//
// References to the fields of mesh_kernel() (kernel_values.h).

// Coincident copies: at least this many triangles of the checked list with the
// same three vertex objects in the same order (and the same plane and shell),
// whose pairs with every other triangle are plain, are classified as a group
// at a cost linear in its size, with the results of the pair-by-pair walk.
// Default 8; tests change it to compare both ways.
extern int& check_group_min;

// Leaves of at least this many cells are searched for duplicates by sorting
// their triangles by vertex objects, smaller ones pair by pair; both give the
// same bits. Default 16; tests change it to compare both ways.
extern int& duplicate_sort_min;

// 1: a whole pair without a common edge is not tested for crossing when its
// two triangles are sure to carry that intersection bit at its turn (a
// crossing pair found earlier in the list gave it to them), as the test
// could change nothing then; 0 tests every pair. The same bits and counts.
// Default 1; tests change it to compare both ways.
extern int& check_skip_crossed;

// 1 (with check_skip_crossed): a walk passes over a sighted pair whose
// outcome is sure to be nothing, from a table of the listed triangles'
// corners, normals and shells and the crossings recorded, without reading
// the partner: a whole pair without a common edge, neither folding onto the
// other (normals apart, or planes apart for a pair without a common corner),
// not linked, and both sure to carry the intersection bit of its kind by its
// turn. 0 takes every pair to its tests. The same bits and counts. Default 1;
// tests change it to compare both ways.
extern int& check_pass_fixed;

// Whether the pairs of a large edge fan's members with the triangles listed
// after them that meet the members only inside an angle about the fan's edge
// (each crossed by an earlier member) are found through those angles instead
// of walked one by one: the pairs left out come to nothing. The same bits and
// counts. Default 1; tests turn it off to compare.
extern int& check_fan_windows;

// Error filter level 1-4; any other value lets nothing through. Default 2.
extern int& STG_ED_ERROR_FILTER;
// Error-size factor: the checker sets error_distance = point_tolerance x factor
// and error_min_size = error_distance / 10. Default 100.
extern int& STG_ED_ERROR_FILTER_COEFF;
// 1 selects the in-shell rule set of the filter, other values the full one. Default 2.
extern int& STG_ED_REPAIR_TYPE;

// Tests: the settings back to their defaults.
void error_settings_reset();
// Tests: false tests every pair of two classes of copies (triangles on the
// same vertex objects in the same order, with one plane) one by one, as
// before; true (the default) takes such a pair's facts from a table.
void checker_class_facts(bool on);
// Tests: the places of each thread's table of the facts of pairs of two
// classes (a power of two at least places; a pair of two other classes at
// the same place takes it over); 0 keeps every pair of classes met, as
// before; SIZE_MAX the size at start. The same bits and counts. Answers the
// setting before.
std::size_t checker_class_fact_places(std::size_t places);
// Tests: the checker's tasks (256 triangles each) whose pair facts are held
// before they are applied in list order, their room kept for the next ones;
// SIZE_MAX (at start) holds four per core, at least 64, and more after tasks
// of few facts (up to every task between two stop polls); 0 holds every task
// between two stop polls (1024), each with room of its own, as before. The
// same bits and counts. Answers the setting before.
std::size_t checker_result_window(std::size_t tasks);
// Tests: false walks every window's triangles in list order; true (the
// default) walks them in the leaf index's order until a crossing was
// recorded (the whole tree checked), their facts still applied in list
// order. The same bits and counts.
void checker_walks_by_index(bool on);
// Tests: false reads every record in reach of a walk; true (the default)
// passes over those whose boxes start below the walker's on axis 0 where the
// whole tree is listed and the list's boxes start in list order (all listed
// before the walker). The same bits and counts.
void checker_rising_walks(bool on);
// true lets rising walks go where the list's boxes do not start in list
// order, each passing over the boxes that start below all those listed from
// its place on; false (the default) walks so only where they do. The same
// bits and counts.
void checker_rising_floors(bool on);
// Tests: how many checks have walked so since the program started.
std::size_t checker_rising_checks();

// ---- Bits -----------------------------------------------------------------------------

// Codes 5, 6, 15, 17, 19, 21, 23, 25, 31, 35 set the bit of that number on the
// record's triangle; 27 sets bits 27 and 29; other codes change nothing. Answers 1.
int status_set_error(TriRecord* rec, int code, RepairRunState* rs);
// Any of bits 5, 6, 15, 17, 19, 21, 23, 25, 27, 29, 31.
int toptri_shows_error(const TopoTriangle* t);
// Any of bits 15, 17, 19, 21, 23, 25, 27, 29, 31, 33. (toptri_has_error, bits
// 15-29 odd, is in triangles.h.)
inline int toptri_has_link_error(const TopoTriangle* t) {
  constexpr uint64_t kLinkMask = [] {
    uint64_t m = 0;
    for (int b : {TRI_BIT_DUPLICATE, TRI_BIT_DUPLICATE_IN_SHELL, TRI_BIT_OVERLAP,
                  TRI_BIT_OVERLAP_IN_SHELL, TRI_BIT_INTERSECT, TRI_BIT_INTERSECT_IN_SHELL,
                  TRI_BIT_MULTI_EDGE, TRI_BIT_MULTI_EDGE_IN_SHELL, TRI_BIT_GAP,
                  TRI_BIT_INVERTED_NORMAL})
      m |= uint64_t{1} << b;
    return m;
  }();
  return t && (toptri_status_word(t) & kLinkMask) ? 1 : 0;
}
// Clears bit 15 and bits 16-26; answers t.
TopoTriangle* toptri_clear_pair_errors(TopoTriangle* t);

// ---- Filter ---------------------------------------------------------------------------

// 1 when t counts as erroneous under the current settings. context 1, 2 or 3
// (3 leaves gaps out); bit 0-63 asks about that bit only (0 when t lacks it),
// -1 about any.
int tri_matches_error_filter(const TopoTriangle* t, int context, int bit);

// ---- Checker --------------------------------------------------------------------------

// Triangles newly given a pair flag by tripair_classify.
struct PairFlagCounts {
  std::size_t duplicates = 0;
  std::size_t overlaps = 0;
  std::size_t intersections = 0;
};

// Classifies one pair (a examined against b): duplicate, else overlap, else
// intersection, with the in-shell or separate-shell bits; with shared_edge, a
// pair that is none of these adds to a's per-edge counters (edge_counters[i]
// for each edge of a that b also has) and a neighbour pair whose shared edge
// runs the same way in both gets bit 33 on both. Answers 1, or 0 when memory
// ran out in the intersection test.
int tripair_classify(TopoTriangle* a, TopoTriangle* b, int overlap_mode, int shared_edge,
                     int edge_counters[3], PairFlagCounts* counts);
// The checker over every triangle of the tree, or those whose boxes overlap box
// (6 floats, may be null). 1; 0 with *err = 1 when memory ran out, 0 without it
// when the user stopped.
int mesh_check_errors(int overlap_mode, int shared_edge, int* err, const float* box,
                      MeshContext* ctx);
// The checker over the triangles that currently count (filter context 3, any
// bit), within rec's box when rec is given.
int mesh_recheck_errors(int overlap_mode, int shared_edge, int* err, TriRecord* rec,
                        MeshContext* ctx);

// Triangles of a mesh carrying each kind of pair error, each triangle counted
// once per kind.
struct MeshPairErrorCounts {
  std::size_t triangles = 0;      // triangles examined
  std::size_t duplicates = 0;     // bit 15 or 17
  std::size_t overlapping = 0;    // bit 19 or 21
  std::size_t intersecting = 0;   // bit 23 or 25
  std::size_t multi_edge = 0;     // bit 27 or 29
  std::size_t inverted = 0;       // bit 33
};
// The checker over a built context (tree and topology), then the counts. 1;
// 0 on exhausted memory (*err = 1) or a stop.
int mesh_count_pair_errors(MeshContext* ctx, MeshPairErrorCounts* out, int* err,
                           int overlap_mode = 0, int shared_edge = 1);

// ---- Model-record summary ---------------------------------------------------------------

// Clears the summary bits (header words 36-37) and the 14 counters from word 41.
int record_errors_clear(int32_t* rec);
// Adds one triangle to the summary.
int record_errors_add(int32_t* rec, const TopoTriangle* t);
// Clears the summary and adds every triangle of the mesh; answers the number of
// triangles that pass the filter (context 1, any bit).
int record_errors_summarise(int32_t* rec, MeshContext* ctx);

// ---- Tree passes --------------------------------------------------------------------------

// Releases the run state's removed duplicates, clears bits 15 and 17 everywhere,
// then gives bit 15 to both triangles of every pair with the same three vertex
// objects found in one leaf (unless one of them already has it): leaf by leaf,
// each triangle first met there and still without the bit pairs with the
// first later cell of the leaf whose triangle has its vertices and lacks it.
int tree_mark_duplicates(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx);
// Error code 27 (bits 27 and 29) on every triangle with bit 27.
int tree_promote_multi_edges(TreeNode* root, RepairRunState* rs, MeshContext* ctx);

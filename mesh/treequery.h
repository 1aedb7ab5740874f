// Walks over the spatial tree that select, count or reset triangles.
//
// Every walk starts at a node and skips nodes outside its scope (a box walk:
// nodes whose box does not overlap the query box; a point walk: nodes whose box
// does not hold the point; closed intervals, three coordinates). Walks marked
// "stamp" take each TriRecord once per visit stamp: the caller increments
// ctx->visit_stamp first unless the walk says it does so itself. Walks marked
// "mark" also skip triangles whose mark is not 0 and set mark = 1 on what they
// collect, so that a triangle is collected once until the marks are cleared.
//
// Collectors push a new cell (one reference) at the head of *list and add 1 to
// *count (count may be null); they answer 1, or 0 with *err = 1 (err may be
// null) when memory runs out. A null node is an empty tree.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/triangles.h"

struct MeshContext;
struct TreeNode;

// ---- Collecting walks -----------------------------------------------------------

// Whole, stamp: triangles for which the run state's filter answers 0 or 1; all
// when there is no run state or no filter.
int tree_collect_filtered_walk(TreeNode* node, TriCell** list, int* count, int* err,
                               MeshContext* ctx);
// Whole, stamp: group == group.
int tree_collect_group(TreeNode* node, int32_t group, TriCell** list, int* count, int* err,
                       MeshContext* ctx);
// Point (the vertex), stamp: triangles with v as a corner; a triangle using v at
// two corners is pushed twice.
int tree_collect_vertex_users(TreeNode* node, const MeshVertex* v, TriCell** list, int* count,
                              int* err, MeshContext* ctx);
// Only the first leaf (left before right) holding the vertex is scanned;
// increments visit_stamp itself.
int tree_collect_vertex_users_first_leaf(TreeNode* node, const MeshVertex* v, TriCell** list,
                                         int* count, int* err, MeshContext* ctx);
// Point, stamp: triangles with a corner equal to p within tolerance.
int tree_collect_near_point(TreeNode* node, const float* p, TriCell** list, int* count, int* err,
                            MeshContext* ctx);
// Whole, stamp: triangles showing an error (bits 5, 6, 15, 17, 19, 21, 23, 25,
// 27, 29, 31) that match the cut kind (toptri_matches_kind).
int tree_collect_error_kind(TreeNode* node, int kind, TriCell** list, int* count, int* err,
                            MeshContext* ctx);
// Whole, stamp and mark: triangles passing the error filter (context 3, any bit).
int tree_collect_error_filtered(TreeNode* node, TriCell** list, int* count, int* err,
                                MeshContext* ctx);
// Box (whole when box is null), stamp: the same filter.
int tree_collect_error_filtered_in_box(TreeNode* node, const float* box, TriCell** list,
                                       int* count, int* err, MeshContext* ctx);
// Whole, stamp and mark: bit 23 or 25.
int tree_collect_intersecting(TreeNode* node, TriCell** list, int* count, int* err,
                              MeshContext* ctx);
// Whole, stamp and mark: the named status bit.
int tree_collect_bit15(TreeNode* node, TriCell** list, int* count, int* err, MeshContext* ctx);
int tree_collect_bit31(TreeNode* node, TriCell** list, int* count, int* err, MeshContext* ctx);
int tree_collect_bit27(TreeNode* node, TriCell** list, int* count, int* err, MeshContext* ctx);
int tree_collect_bit19(TreeNode* node, TriCell** list, int* count, int* err, MeshContext* ctx);
int tree_collect_bit6(TreeNode* node, TriCell** list, int* count, int* err, MeshContext* ctx);
int tree_collect_bit5(TreeNode* node, TriCell** list, int* count, int* err, MeshContext* ctx);

// ---- Counting and measuring walks ------------------------------------------------

// Whole, stamp: triangles whose set_id == set.
int tree_count_set(TreeNode* node, int32_t set, MeshContext* ctx);
// Whole, stamp: extends box by every corner of the triangles of the set.
void tree_box_of_set(TreeNode* node, int32_t set, float* box, MeshContext* ctx);
// Whole, stamp: adds the triangles with bit 25 to *counter.
void tree_count_bit25(TreeNode* node, int* counter, MeshContext* ctx);
// Whole, stamp: adds the triangles with bit 49 to *with, the others to *without.
void tree_count_bit49(TreeNode* node, int* with, int* without, MeshContext* ctx);
// Whole, stamp: over triangles with bit 33 adds the area to *sum and 1 to *count.
void tree_sum_inverted_area(TreeNode* node, double* sum, int* count, MeshContext* ctx);
// Box: triangles having the edge a-b (vertex pointers, either direction), of the
// given shell (-1: all). Each triangle is taken once by its mark: one whose mark
// is below stamp_value is taken and its mark set to stamp_value.
int tree_count_edge_users(TreeNode* node, const float* box, const MeshVertex* a,
                          const MeshVertex* b, int32_t shell, int32_t stamp_value,
                          MeshContext* ctx);
// Box, stamp: the same with the edge given by two points within tolerance.
int tree_count_edge_users_tol(TreeNode* node, const float* box, const float* a, const float* b,
                              int32_t shell, MeshContext* ctx);
// Whether a leaf of ctx's tree holds a record of t (searched in t's box widened
// by the tolerance).
int toptri_in_tree(const TopoTriangle* t, MeshContext* ctx);

// The leaves under node in walk order (left before right).
std::vector<TreeNode*> tree_leaves_in_order(TreeNode* node);

// ---- Changing walks ---------------------------------------------------------------

// Box, stamp: shell = b for every triangle whose shell is a.
void tree_relabel_shell(TreeNode* node, const float* box, int32_t a, int32_t b, MeshContext* ctx);
// Whole; increments visit_stamp itself: every corner vertex's mark = 0.
void tree_clear_vertex_marks(TreeNode* node, MeshContext* ctx);
// Whole, no stamp.
void tree_clear_cut_links(TreeNode* node);       // edge_cuts = null
void tree_clear_marks(TreeNode* node);           // mark = 0
void tree_clear_marks_ctx(MeshContext* ctx);     // the same over ctx's tree
void tree_clear_groups(TreeNode* node);          // group = 0
// Whole, stamp: status bits cleared.
void tree_clear_mark(TreeNode* node, MeshContext* ctx);           // 31
void tree_clear_edge_errors(TreeNode* node, MeshContext* ctx);    // 27, 29
void tree_clear_overlaps(TreeNode* node, MeshContext* ctx);       // 19, 21
void tree_clear_intersections(TreeNode* node, MeshContext* ctx);  // 23, 25
void tree_clear_duplicates(TreeNode* node, MeshContext* ctx);     // 15, 17
void tree_clear_bit6(TreeNode* node, MeshContext* ctx);
void tree_clear_bit5(TreeNode* node, MeshContext* ctx);
// On each listed triangle.
void trilist_clear_intersections(TriCell* list);  // bits 23, 25
void trilist_clear_duplicates(TriCell* list);     // bits 15, 17
void trilist_clear_marks(TriCell* list);          // mark = 0
